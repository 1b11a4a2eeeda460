// Reports how long after its launch a program first showed a window.
//
// The launcher passes its CLOCK_MONOTONIC reading, taken just before it starts the process, in
// XO_BENCH_LAUNCH_NS, so the figure covers loading and linking as well as main(). A widget's
// window is on the screen once the first expose event that finds it exposed has been
// handled: the widgets paint and flush the window synchronously inside that event.
#pragma once

#include "BenchClock.h"

#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bench {

// TApplication is any QApplication; its notify() decides what the probe sees.
template <class TApplication> class TShownProbe : public TApplication
{
public:
    using TApplication::TApplication;

    bool notify(QObject *Receiver, QEvent *Event) override
    {
        const bool expose = Event->type() == QEvent::Expose;
        const bool result = TApplication::notify(Receiver, Event);
        if (expose) {
            auto *window = qobject_cast<QWindow *>(Receiver);
            if (window && window->isExposed())
                Report(*window);
        }
        return result;
    }

private:
    // Prints the time and the window's title, then ends the process at once: what follows
    // the first showing is no part of the figure.
    static void Report(const QWindow &Window)
    {
        const long long shown = MonotonicNs();
        const char *launch = std::getenv("XO_BENCH_LAUNCH_NS");
        const long long elapsed = launch ? shown - std::atoll(launch) : -1;
        std::printf("shown_ns %lld\ntitle %s\n", elapsed, Window.title().toUtf8().constData());
        std::fflush(stdout);
        _exit(0);
    }
};

} // namespace bench
