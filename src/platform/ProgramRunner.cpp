// Running programs as child processes.
#include "platform/ProgramRunner.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qarn::platform
{
    namespace
    {
        /** How often a running program is looked at, in ms of real time. */
        constexpr int pollIntervalMs = 5;
        /** How long a killed program is waited for, so it leaves no zombie behind, in polls. */
        constexpr int reapPolls = 400;

        // The regular-file check is needed because folders commonly pass the X_OK test too. stat
        // follows symbolic links, so a link to an executable counts.
        bool isExecutableFile (const juce::String& path)
        {
            struct stat info
            {
            };
            return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.toRawUTF8(), X_OK) == 0;
        }

        ProgramResult notStarted (const juce::String& sentence)
        {
            ProgramResult result;
            result.error = sentence;
            return result;
        }
    }

    // Forwards to the overload a subclass supplies with a flag that stays false, so only the time
    // limit can cut the run short.
    ProgramResult ProgramRunner::run (const juce::StringArray& arguments, double timeLimitMs)
    {
        static const std::atomic<bool> never { false };
        return run (arguments, timeLimitMs, never);
    }

    ChildProcessRunner::ChildProcessRunner (const Clock& c, juce::String path)
        : clock (c),
          searchPath (std::move (path))
    {
    }

    juce::String ChildProcessRunner::defaultSearchPath()
    {
        // A PATH that is set but empty is taken as it is, and then no program is found by bare
        // name; the fallback is for an unset one.
        const auto* path = std::getenv ("PATH");
        return path != nullptr ? juce::String (juce::CharPointer_UTF8 (path)) : juce::String ("/usr/local/bin:/usr/bin:/bin");
    }

    juce::String ChildProcessRunner::findProgram (const juce::String& program, const juce::String& path)
    {
        if (program.isEmpty())
            return {};

        // A path is never searched for in the folders: "/usr/bin/tool" is checked directly, while
        // "./tool" gives an empty result.
        if (program.containsChar ('/'))
            return program.startsWithChar ('/') && isExecutableFile (program) ? program : juce::String();

        // Only absolute folders: an empty or relative entry would run whatever lies in the
        // working folder.
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
            if (folder.startsWithChar ('/'))
                if (const auto candidate = folder.trimCharactersAtEnd ("/") + "/" + program; isExecutableFile (candidate))
                    return candidate;

        return {};
    }

    ProgramResult ChildProcessRunner::run (const juce::StringArray& arguments, double timeLimitMs, const std::atomic<bool>& abandon)
    {
        if (arguments.isEmpty())
            return notStarted ("No program was given to run.");

        const auto& program = arguments[0];

        // juce::ChildProcess leaves empty arguments out, which would shift the ones after them.
        for (const auto& argument : arguments)
            if (argument.isEmpty())
                return notStarted ("An empty argument cannot be passed to " + program + ".");

        const auto path = findProgram (program, searchPath);

        if (path.isEmpty())
            return notStarted (program + " is not installed.");

        // Only the first argument changes. As an absolute path it needs no second search, so the
        // file that was checked is the one started.
        auto command = arguments;
        command.set (0, path);

        // Taken before the start, so the time spent starting counts too. With the clock at 1000
        // and a limit of 5000, the run is cut at 6000.
        const double deadline = clock.nowMs() + timeLimitMs;
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return notStarted (program + " could not be started.");

        ProgramResult result;
        result.started = true;

        while (process.isRunning())
        {
            // Looked at only while the program runs: one that has already ended is reported as
            // finished even if abandon is set by then.
            if (abandon.load() || clock.nowMs() >= deadline)
            {
                process.kill();

                // At most 400 polls of 5 ms, so 2 seconds. Counting polls rather than reading the
                // clock ends the wait even when a test's clock stands still.
                for (int poll = 0; poll < reapPolls && process.isRunning(); ++poll)
                    juce::Thread::sleep (pollIntervalMs);

                // Here started is true, finished is false, the exit code stays -1 and the output
                // is empty.
                return result;
            }

            juce::Thread::sleep (pollIntervalMs);
        }

        // Reached only when the program ended by itself; a nonzero exit code still counts as
        // finished.
        result.finished = true;
        result.exitCode = static_cast<int> (process.getExitCode());
        result.output = process.readAllProcessOutput();
        return result;
    }
}
