// Drives a whole run of the program in-process, as its user and its peer would.
//
// A game runs inside modal loops (the game window's, a message box's), so a test cannot wait
// in a straight line: the handler that showed the game window returns only at the end of the
// run. A test is therefore written as a coroutine, a script, that suspends on a condition
// (co_await Until(...)). A timer resumes it once the condition holds; timers fire inside every
// nested loop, so the script goes on whichever loop is running. The script never calls
// anything that may open a modal loop itself: it posts such actions (post), so that they run
// in a frame of their own and the script stays resumable.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>

class TScript
{
public:
    struct promise_type
    {
        std::function<bool()> until; // what the script waits for
        std::exception_ptr exception;

        TScript get_return_object()
        {
            return TScript(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using THandle = std::coroutine_handle<promise_type>;

    explicit TScript(THandle coroutine) : handle(coroutine) {}
    TScript(TScript &&other) noexcept : handle(std::exchange(other.handle, {})) {}
    TScript(const TScript &) = delete;
    ~TScript()
    {
        if (handle)
            handle.destroy();
    }

    bool done() const { return handle.done(); }
    // Resumes the script when what it waits for holds.
    void step()
    {
        if (handle.done())
            return;
        auto &promise = handle.promise();
        if (promise.until && !promise.until())
            return;
        promise.until = nullptr;
        handle.resume();
    }
    std::exception_ptr exception() const { return handle.promise().exception; }

private:
    THandle handle;
};

// co_await Until(condition): suspends the script until the condition holds.
struct Until
{
    std::function<bool()> condition;

    bool await_ready() const { return condition(); }
    void await_suspend(TScript::THandle handle) { handle.promise().until = condition; }
    void await_resume() const {}
};

// co_await pause(ms): lets the event loops run for a while.
inline Until pause(int milliseconds)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return Until{[clock, milliseconds] { return clock->elapsed() >= milliseconds; }};
}

// co_await Yield(): lets the event loops run once before the script goes on.
inline Until Yield()
{
    return Until{[checked = false]() mutable { return std::exchange(checked, true); }};
}

// Runs action from the event loop, in a frame of its own.
inline void post(std::function<void()> action)
{
    QTimer::singleShot(0, qApp, std::move(action));
}

// Every message box shown, in order, and the top-most one still open.
class TMessageLog : public QObject
{
public:
    QStringList Shown;

    TMessageLog() { qApp->installEventFilter(this); }
    ~TMessageLog() override { qApp->removeEventFilter(this); }

    // The message box on top, if one is open and not acknowledged yet.
    static QMessageBox *top()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && box->isVisible() ? box : nullptr;
    }

    // Presses OK on the top-most message box.
    static void acknowledge()
    {
        if (QMessageBox *box = top())
            box->button(QMessageBox::Ok)->click();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                Shown << box->text();
        return false;
    }
};

// Failure checks inside a script: they record the failure with QtTest and end the script.
#define SCRIPT_VERIFY(condition)                                                                   \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(condition), #condition, "", __FILE__, __LINE__))     \
            co_return;                                                                             \
    } while (false)

#define SCRIPT_COMPARE(actual, expected)                                                           \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            co_return;                                                                             \
    } while (false)

// Waits for the next message box and checks its text; leaves it open.
#define SCRIPT_EXPECT_MESSAGE(expected)                                                            \
    do {                                                                                           \
        co_await Until{[] { return TMessageLog::top() != nullptr; }};                              \
        SCRIPT_COMPARE(TMessageLog::top()->text(), QString(expected));                             \
    } while (false)

// Waits for the next message box, checks its text and presses OK.
#define SCRIPT_ACKNOWLEDGE(expected)                                                               \
    do {                                                                                           \
        SCRIPT_EXPECT_MESSAGE(expected);                                                           \
        TMessageLog::acknowledge();                                                                \
        co_await Yield();                                                                          \
    } while (false)

// Runs a whole run: starts the script from the main loop, then the main loop itself, which
// returns when the run ends. A script that fails, or a run that outlasts the time limit, ends
// the run at once. Returns true when the script ran to its end and the run ended by itself.
inline bool runScript(TScript &script, int timeLimitMs = 20000)
{
    bool timedOut = false;
    bool forced = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        script.step();
        if (script.done() && (QTest::currentTestFailed() || script.exception()) && !forced) {
            forced = true;
            QCoreApplication::quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        qWarning("the run did not end within %d ms", timeLimitMs);
        // What the run was left waiting on, if a message box held it: quitting closes it.
        if (QMessageBox *box = TMessageLog::top())
            qWarning("a message box was open: %s", qUtf8Printable(box->text()));
        QCoreApplication::quit();
    });
    poll.start();
    limit.start(timeLimitMs);
    QApplication::exec();
    poll.stop();
    // The script's last step may wait only for the loops to run once more.
    for (int step = 0; step < 3 && !script.done(); ++step)
        script.step();
    if (script.exception())
        std::rethrow_exception(script.exception());
    if (!script.done())
        qWarning("the run ended before the script did");
    return script.done() && !timedOut && !forced;
}

// co_await arrived(socket, n): waits until n bytes can be read from the socket.
inline Until arrived(QTcpSocket &socket, qint64 Count)
{
    return Until{[&socket, Count] { return socket.bytesAvailable() >= Count; }};
}
