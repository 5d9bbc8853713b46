// The desktop's launcher on xdg-open, the logging one, and the switch between them.
#include "platform/Launcher.h"

#include "platform/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

// POSIX leaves this declaration to the program; through it the started program gets this process's
// environment.
extern char** environ;

namespace qarn::platform
{
    namespace
    {
        /** The desktop's launcher, made on first use and gone with JUCE's shut-down, before the
            message thread's timers. */
        class DesktopLauncher final : public juce::DeletedAtShutdown
        {
        public:
            DesktopLauncher() = default;
            // Clears the static pointer, so that it does not dangle once JUCE has deleted the
            // object at shut-down.
            ~DesktopLauncher() override { clearSingletonInstance(); }

            XdgOpenLauncher launcher { Clock::machine() };

            // This variant takes no lock, so getInstance() belongs on one thread.
            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DesktopLauncher)
        };

        // The outcome is posted and never called from inside openUrl() or openFile(), so a caller
        // has returned from those before it hears the answer. An empty outcome posts nothing.
        void tell (Launcher::Outcome outcome, bool opened)
        {
            if (outcome != nullptr)
                juce::MessageManager::callAsync ([outcome = std::move (outcome), opened]
                                                 { outcome (opened); });
        }

        /** Starts program with the one argument in a session of its own (a terminal's Ctrl+C
            does not reach what it opens), reading nothing; 0 when it could not be started. */
        int spawnInOwnSession (const juce::String& program, const juce::String& argument)
        {
            // The argument list needs writable characters, hence the local copies. No shell reads
            // them, so blanks and quotes in an address stay part of the single argument.
            auto path = program.toStdString();
            auto text = argument.toStdString();
            char* arguments[] = { path.data(), text.data(), nullptr };

            posix_spawn_file_actions_t actions;
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_init (&actions);
            posix_spawnattr_init (&attributes);
            posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            // A child inherits the signal mask of the thread that starts it; the empty set makes
            // sure that no signal begins blocked in the program.
            sigset_t none;
            sigemptyset (&none);
            posix_spawnattr_setsigmask (&attributes, &none);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

            pid_t pid = 0;
            // posix_spawn does not search PATH, so the program must come as a found path. It
            // returns the error number itself, with 0 for success.
            const auto failed = posix_spawn (&pid, path.c_str(), &actions, &attributes, arguments, environ);
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);
            return failed == 0 ? static_cast<int> (pid) : 0;
        }
    }

    JUCE_IMPLEMENT_SINGLETON (DesktopLauncher)

    Launcher& Launcher::active()
    {
        // A replacement goes first, and while there is one this call does not create the desktop's
        // launcher.
        if (auto* launcher = Replacement<Launcher>::current())
            return *launcher;
        return DesktopLauncher::getInstance()->launcher;
    }

    //==============================================================================
    XdgOpenLauncher::XdgOpenLauncher (const Clock& c, juce::String path)
        : clock (c),
          searchPath (path.isNotEmpty() ? std::move (path) : ChildProcessRunner::defaultSearchPath())
    {
    }

    XdgOpenLauncher::~XdgOpenLauncher()
    {
        // Runs still in the list are dropped without their outcomes being told; the programs
        // themselves are not stopped.
        stopTimer();
    }

    void XdgOpenLauncher::openUrl (const juce::URL& url, Outcome outcome)
    {
        // True keeps the URL's GET parameters in the text.
        launch (url.toString (true), std::move (outcome));
    }

    void XdgOpenLauncher::openFile (const juce::File& file, Outcome outcome)
    {
        if (! file.exists())
        {
            tell (std::move (outcome), false);
            return;
        }
        launch (file.getFullPathName(), std::move (outcome));
    }

    void XdgOpenLauncher::revealFile (const juce::File& file)
    {
        file.revealToUser();
    }

    void XdgOpenLauncher::launch (const juce::String& address, Outcome outcome)
    {
        const auto program = ChildProcessRunner::findProgram ("xdg-open", searchPath);
        // A missing xdg-open, an empty address and a failed start all end as 0, so one test covers
        // the three.
        const auto pid = program.isNotEmpty() && address.isNotEmpty() ? spawnInOwnSession (program, address) : 0;
        if (pid <= 0)
        {
            tell (std::move (outcome), false);
            return;
        }

        runs.push_back ({ pid, clock.nowMs(), std::move (outcome) });
        // One timer serves all runs: a second launch joins the list without restarting the
        // interval, and poll() stops the timer once the list is empty.
        if (! isTimerRunning())
            startTimer (pollMs);
    }

    void XdgOpenLauncher::poll()
    {
        const auto now = clock.nowMs();
        for (auto run = runs.begin(); run != runs.end();)
        {
            int status = 0;
            // WNOHANG returns at once: 0 while the program runs, its process number once it has
            // ended, -1 on an error. Collecting the status also keeps the ended child from staying
            // behind as a zombie.
            const auto ended = ::waitpid (static_cast<pid_t> (run->pid), &status, WNOHANG);
            if (ended != 0)
            {
                // Ended (or, should another have reaped it, gone without a word): opened only
                // with status 0.
                const auto opened = ended == static_cast<pid_t> (run->pid) && WIFEXITED (status) && WEXITSTATUS (status) == 0;
                // For a run already reported at the time limit the outcome is empty, so nothing is
                // told twice.
                tell (std::move (run->outcome), opened);
                run = runs.erase (run);
                continue;
            }

            // Still handing the address on after the limit: a program has it in front.
            if (run->outcome != nullptr && now - run->startedMs >= waitMs)
                tell (std::exchange (run->outcome, nullptr), true);
            // A run past the limit stays in the list without its outcome, because its process
            // still has to be collected when it ends.
            ++run;
        }

        if (runs.empty())
            stopTimer();
    }

    //==============================================================================
    void LoggingLauncher::openUrl (const juce::URL& url, Outcome outcome)
    {
        calls.push_back ({ Kind::url, url.toString (true) });
        // The preset answer takes the same posted route as a real launch, so callers see the same
        // order of events.
        tell (std::move (outcome), answer);
    }

    void LoggingLauncher::openFile (const juce::File& file, Outcome outcome)
    {
        // Recorded whether or not the file exists, unlike XdgOpenLauncher, which answers false for
        // a missing one.
        calls.push_back ({ Kind::file, file.getFullPathName() });
        tell (std::move (outcome), answer);
    }

    void LoggingLauncher::revealFile (const juce::File& file)
    {
        calls.push_back ({ Kind::reveal, file.getFullPathName() });
    }
}
