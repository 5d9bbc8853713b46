// The child-process runner on real programs: arguments reach them as given, exit codes and
// output come back, and the time limit is read on the injected clock.
#include <gtest/gtest.h>

#include "platform/ProgramRunner.h"
#include "support/TempHome.h"

using namespace qarn::platform;

namespace
{
    /** A clock that moves on by stepMs every time it is read, so a wait ends after a known
        number of looks however fast the machine is. */
    class SteppingClock final : public Clock
    {
    public:
        explicit SteppingClock (double step)
            : stepMs (step) {}

        double nowMs() const noexcept override
        {
            // Returns the reading from before the step: a step of 1000 gives 0, 1000, 2000 and so
            // on.
            const auto now = ms.load();
            ms.store (now + stepMs);
            return now;
        }

    private:
        double stepMs;
        // Mutable because the const nowMs() moves the time on.
        mutable std::atomic<double> ms { 0.0 };
    };

    // About 31 years, so in the tests that pass it the limit never ends the run.
    constexpr double noLimitMs = 1.0e12;
}

TEST (ChildProcessRunner, PassesEachArgumentAsItStandsAndGivesOutputAndExitCode)
{
    ChildProcessRunner runner (Clock::machine());

    // A shell would expand $(id) and split at the semicolon, so the output shows that none came
    // between. printf repeats its format until its arguments run out, which puts one bar after
    // each of the five.
    const auto printed = runner.run ({ "printf", "%s|", "a b", "$(id)", ";rm -rf ~", "'\"", "-b" }, noLimitMs);
    EXPECT_TRUE (printed.started);
    EXPECT_TRUE (printed.finished);
    EXPECT_EQ (printed.exitCode, 0);
    EXPECT_EQ (printed.output, "a b|$(id)|;rm -rf ~|'\"|-b|");

    // A program that ends with a failing code still counts as finished; only the exit code tells
    // the two apart.
    const auto failed = runner.run ({ "false" }, noLimitMs);
    EXPECT_TRUE (failed.finished);
    EXPECT_EQ (failed.exitCode, 1);

    const auto complained = runner.run ({ "ls", "/no/such/folder/at/all" }, noLimitMs);
    EXPECT_TRUE (complained.finished);
    EXPECT_NE (complained.exitCode, 0);
    EXPECT_TRUE (complained.output.contains ("/no/such/folder/at/all")) << complained.output;   // standard error too
}

TEST (ChildProcessRunner, WhatCannotRunGivesASentenceAndStartsNothing)
{
    qarn::test::TempHome home;
    // The file is there but is written as plain text without execute permission, so its existence
    // alone must not be enough.
    const auto notExecutable = home.home().getChildFile ("script");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\n"));

    // printf itself is installed in the fourth row, so its error can only come from the empty
    // argument. The last row has no program name to put in its sentence.
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        juce::String error;
    } cases[] = {
        { "not installed", { "vantorel-no-such-program", "x" }, "vantorel-no-such-program is not installed." },
        { "a relative path", { "bin/true" }, "bin/true is not installed." },
        { "not executable", { notExecutable.getFullPathName() }, notExecutable.getFullPathName() + " is not installed." },
        { "an empty argument", { "printf", "", "x" }, "An empty argument cannot be passed to printf." },
        { "nothing", {}, "No program was given to run." },
    };

    ChildProcessRunner runner (Clock::machine());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = runner.run (c.arguments, noLimitMs);
        EXPECT_FALSE (result.started);
        EXPECT_FALSE (result.finished);
        EXPECT_EQ (result.error, c.error);
    }
}

TEST (ChildProcessRunner, LooksProgramsUpOnlyInAbsoluteFoldersOfTheSearchPath)
{
    // The relative entry and the missing folder are passed over and the search goes on to /bin.
    EXPECT_EQ (ChildProcessRunner::findProgram ("sh", "relative:/no/such:/bin"), "/bin/sh");
    // A slash at the end of an entry is not doubled in the result.
    EXPECT_EQ (ChildProcessRunner::findProgram ("sh", "/bin/"), "/bin/sh");
    // Empty entries and "." would mean the current folder, so they yield nothing.
    EXPECT_EQ (ChildProcessRunner::findProgram ("sh", "::."), "");
    // An absolute program path needs no search path.
    EXPECT_EQ (ChildProcessRunner::findProgram ("/bin/sh", ""), "/bin/sh");

    // The second argument takes the place of the machine's search path, so even a program that is
    // installed is not found.
    ChildProcessRunner runner (Clock::machine(), "/no/such/folder");
    EXPECT_EQ (runner.run ({ "true" }, noLimitMs).error, "true is not installed.");
}

TEST (ChildProcessRunner, KillsAProgramWhenTheTimeLimitPassesOnItsClock)
{
    // Each look at the clock costs 1000 ms, so the limit of 5000 is reached five readings after
    // the first, long before the 600 seconds of sleep are over.
    SteppingClock clock (1000.0);
    ChildProcessRunner runner (clock);

    const auto result = runner.run ({ "sleep", "600" }, 5000.0);

    EXPECT_TRUE (result.started);
    EXPECT_FALSE (result.finished);
}

TEST (ChildProcessRunner, KillsAProgramWhenAbandoned)
{
    ChildProcessRunner runner (Clock::machine());
    // The flag is already set before the run, yet the result still says started: the program is
    // launched first and then killed. With no time limit in play, only this flag can end the wait.
    const std::atomic<bool> abandon { true };

    const auto result = runner.run ({ "sleep", "600" }, noLimitMs, abandon);

    EXPECT_TRUE (result.started);
    EXPECT_FALSE (result.finished);
}
