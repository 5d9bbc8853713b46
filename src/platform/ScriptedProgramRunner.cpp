// The scripted program runner.
#include "platform/ScriptedProgramRunner.h"

namespace qarn::platform
{
    // Plays back queued answers, first in, first out, and logs each call before answering it. One
    // lock covers both the log entry and the taking of the answer, so concurrent calls get answers
    // in the order they are logged. A call that finds the queue empty reports a program that was
    // not started.
    void ScriptedProgramRunner::answer (Answer next)
    {
        const std::scoped_lock hold (lock);
        answers.push_back (std::move (next));
    }

    ProgramResult ScriptedProgramRunner::ran (int exitCode, const juce::String& output)
    {
        ProgramResult result;
        result.started = true;
        result.finished = true;
        result.exitCode = exitCode;
        result.output = output;
        return result;
    }

    std::vector<ScriptedProgramRunner::Call> ScriptedProgramRunner::calls() const
    {
        // The copy is made under the lock, so other threads may go on logging while the caller
        // reads it.
        const std::scoped_lock hold (lock);
        return log;
    }

    ProgramResult ScriptedProgramRunner::run (const juce::StringArray& arguments, double timeLimitMs, const std::atomic<bool>&)
    {
        Answer next;

        {
            const std::scoped_lock hold (lock);
            log.push_back ({ arguments, timeLimitMs });

            if (answers.empty())
            {
                next.result.error = "No answer was scripted for " + arguments.joinIntoString (" ") + ".";
                return next.result;
            }

            next = std::move (answers.front());
            answers.pop_front();
        }

        // The lock is released by now, so an effect may itself call answer() or calls() without
        // deadlocking.
        if (next.effect)
            next.effect();

        return next.result;
    }
}
