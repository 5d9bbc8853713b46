// A program runner for tests: it runs nothing, logs every call and gives the answers a test
// scripted, in order.
#pragma once

#include "platform/ProgramRunner.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace qarn::platform
{
    /** Threads: any; calls are logged and answered under one lock, the effects outside it. */
    class ScriptedProgramRunner final : public ProgramRunner
    {
    public:
        struct Call
        {
            juce::StringArray arguments;
            double timeLimitMs = 0.0;
        };

        struct Answer
        {
            ProgramResult result;
            /** Runs inside the call before it returns, on the caller's thread: it may change
                what the program would have changed (a mount table) or move a manual clock. */
            std::function<void()> effect;
        };

        /** Queues the answer to the next call that has none yet. */
        void answer (Answer next);

        /** A program that ran and ended with the exit code and output. */
        static ProgramResult ran (int exitCode, const juce::String& output = {});

        /** The calls so far, in order. */
        [[nodiscard]] std::vector<Call> calls() const;

        using ProgramRunner::run;
        /** The next scripted answer; without one, a program that was not started. */
        ProgramResult run (const juce::StringArray& arguments, double timeLimitMs, const std::atomic<bool>& abandon) override;

    private:
        mutable std::mutex lock;
        std::deque<Answer> answers;
        std::vector<Call> log;
    };
}
