// Running another program with its arguments and a time limit: udisksctl for ejecting a drive.
// The real form starts a child process; tests script the answers.
#pragma once

#include "platform/Clock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace qarn::platform
{
    /** How a run ended. */
    struct [[nodiscard]] ProgramResult
    {
        /** false: the program was not found or could not be started; error says why. */
        bool started = false;
        /** The program ended by itself within the time limit. false after a start: it was killed
            when the limit passed or the run was abandoned. */
        bool finished = false;
        /** Valid when finished. A program ended by a signal reads as 0 (JUCE's child process
            cannot tell); callers judge success by its effect, not by this alone. */
        int exitCode = -1;
        /** Standard output and standard error together, read as UTF-8, when finished. */
        juce::String output;
        /** One sentence when not started. */
        juce::String error;
    };

    /** Runs a program without a shell: arguments[0] is the program (a name looked up on PATH, or
        a path), the rest reach it one by one, exactly as given, so no argument can change what
        is run. Threads: run() blocks its caller until the program ends, so it is called off the
        message thread; one runner may serve several threads at once. */
    class ProgramRunner
    {
    public:
        virtual ~ProgramRunner() = default;

        /** Runs the program and waits at most timeLimitMs (on the runner's clock) for it to end;
            it is killed when the limit passes or when abandon becomes true. An empty argument is
            refused and nothing runs. */
        virtual ProgramResult run (const juce::StringArray& arguments, double timeLimitMs, const std::atomic<bool>& abandon) = 0;

        ProgramResult run (const juce::StringArray& arguments, double timeLimitMs);
    };

    /** The real runner, on juce::ChildProcess. The program's output is read once it has ended;
        one that writes more than a pipe holds (64 KiB) before it ends waits until its limit. */
    class ChildProcessRunner final : public ProgramRunner
    {
    public:
        /** searchPath: the folders to look for a program name in, separated by ":", as PATH. */
        explicit ChildProcessRunner (const Clock& clock, juce::String searchPath = defaultSearchPath());

        using ProgramRunner::run;
        ProgramResult run (const juce::StringArray& arguments, double timeLimitMs, const std::atomic<bool>& abandon) override;

        /** The absolute path of the program: a name containing "/" as it stands, otherwise the
            first executable file of that name in the search path's absolute folders. Empty when
            there is none. */
        [[nodiscard]] static juce::String findProgram (const juce::String& program, const juce::String& searchPath);

        /** PATH, or the usual system folders when PATH is unset. */
        [[nodiscard]] static juce::String defaultSearchPath();

    private:
        const Clock& clock;
        juce::String searchPath;
    };
}
