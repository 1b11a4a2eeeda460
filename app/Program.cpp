#include "Program.h"

#include "AppIdentity.h"
#include "GameClient.h"
#include "GameServer.h"
#include "Main.h"
#include "SocketLayer.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStyleFactory>
#include <QThread>

#include <utility>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("xo-net"));
    // The desktop entry's base name: under Wayland it is the windows' app id, by which the
    // compositor finds the entry and its icon.
    setDesktopFileName(applicationId());
    setWindowIcon(applicationIcon());
    // One look on every platform, so that the windows' colours and sizes hold.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The run ends when the setup window closes, not when the last visible window does:
    // the setup window is hidden for the whole game.
    setQuitOnLastWindowClosed(false);
    // The socket layer's queued events show their errors as the event loop shows an escaped one.
    SetErrorReport(showErrorMessage);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {

int openMessages = 0;                    // message boxes open, nested in one another
QList<QPointer<QDialog>> closingWindows; // game windows whose close waits for those boxes
bool runEnding = false;

void closeWaitingWindows()
{
    if (openMessages > 0 || runEnding)
        return;
    const auto windows = std::exchange(closingWindows, {});
    for (const QPointer<QDialog> &window : windows)
        if (window)
            window->close();
}

void showBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    ++openMessages;
    box.exec();
    --openMessages;
    if (openMessages == 0 && !closingWindows.isEmpty())
        QMetaObject::invokeMethod(qApp, closeWaitingWindows, Qt::QueuedConnection);
}

} // namespace

void ShowMessage(const QString &text)
{
    showBox(QMessageBox::NoIcon, QStringLiteral("Крестики-нолики"), text);
}

void showErrorMessage(const QString &text)
{
    showBox(QMessageBox::Critical, QStringLiteral("Ошибка"), text);
}

void endRun()
{
    runEnding = true;
    closingWindows.clear();
    // exit() ends every running loop, innermost first, and makes any later exec() return at
    // once. quit() would also send the windows close events, and deliver part of its work
    // asynchronously. With no loop running there is nothing to end.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void closeGameWindow(QDialog *gameWindow)
{
    closingWindows.append(gameWindow);
    QMetaObject::invokeMethod(qApp, closeWaitingWindows, Qt::QueuedConnection);
}

void takeOver(QDialog *gameWindow)
{
    Form1->hide();
    gameWindow->exec();
    // Once the run is ending the modal loop returns without closing the window: hide it here.
    gameWindow->hide();
}

TProgramWindows::TProgramWindows()
{
    runEnding = false;
    new TForm1();
    new TForm2();
    new TForm3();
}

TProgramWindows::~TProgramWindows()
{
    // No socket handler may run while the windows go: each window's socket layer drops its
    // connections' signals before it closes them.
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    ReleaseServerField();
    ReleaseClientField();
}

int runProgram()
{
    TProgramWindows windows;
    Form1->show();
    QApplication::exec();
    return 0;
}
