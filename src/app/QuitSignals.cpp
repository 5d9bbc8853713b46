/*
 * Turns SIGINT and SIGTERM into a callback on JUCE's event loop. The handler only writes a byte to
 * a pipe; the loop then calls drain(), which runs the callback outside signal context. The write
 * end is shared file-wide, so one object at a time can serve the signals.
 */
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qarn::app
{
    namespace
    {
        volatile std::sig_atomic_t writeEnd = -1;

        void onSignal (int)
        {
            const auto fd = static_cast<int> (writeEnd);
            if (fd >= 0)
            {
                const char byte = 1;
                [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
            }
        }

        void route (int signal, void (*handler) (int))
        {
            struct sigaction action
            {
            };
            action.sa_handler = handler;
            sigemptyset (&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction (signal, &action, nullptr);
        }
    }

    QuitSignals::QuitSignals (std::function<void()> callback)
        : onQuitRequest (std::move (callback))
    {
        if (::pipe (pipeEnds) != 0)
            return;
        // Non-blocking at both ends: a full pipe can't stall the handler, and drain() stops once
        // the pipe is empty.
        for (const auto fd : pipeEnds)
        {
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        }
        writeEnd = pipeEnds[1];
        juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int)
                                                  { drain(); });
        route (SIGINT, onSignal);
        route (SIGTERM, onSignal);
    }

    QuitSignals::~QuitSignals()
    {
        if (pipeEnds[0] < 0)
            return;
        // Default handling returns first, so no later signal writes to a closed or reused
        // descriptor.
        route (SIGINT, SIG_DFL);
        route (SIGTERM, SIG_DFL);
        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
    }

    void QuitSignals::drain()
    {
        char bytes[16];
        bool any = false;
        // Twenty queued bytes take two reads, 16 and 4, yet give one callback.
        while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
            any = true;
        if (any && onQuitRequest)
            onQuitRequest();
    }
}
