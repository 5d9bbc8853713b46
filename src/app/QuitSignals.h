// SIGINT and SIGTERM as quit requests of the running application, on the message thread. Linux.
#pragma once

#include <functional>

namespace qarn::app
{
    /** While it exists, SIGINT and SIGTERM no longer end the process (JUCE's own SIGINT handling
        quits without the application's quit request, so nothing would be saved): each one runs
        onQuitRequest on the message thread. The signal handler only writes one byte into a pipe
        that the message loop watches. One at a time per process. */
    class QuitSignals
    {
    public:
        explicit QuitSignals (std::function<void()> onQuitRequest);
        ~QuitSignals();

        QuitSignals (const QuitSignals&) = delete;
        QuitSignals& operator= (const QuitSignals&) = delete;

    private:
        void drain();

        std::function<void()> onQuitRequest;
        int pipeEnds[2] { -1, -1 };
    };
}
