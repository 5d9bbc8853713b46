// The desktop's launcher on a stand-in xdg-open: the address reaches it as one argument, its end
// says whether anything opened, a missing opener or file opens nothing, and one still running at
// the limit on the clock counts as opened.
#include <gtest/gtest.h>

#include "platform/Launcher.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <optional>

using namespace qarn::platform;

namespace
{
    /** A folder holding an xdg-open of the given shell body, for the launcher's search path. */
    juce::File opener (const juce::File& home, const juce::String& body)
    {
        const auto bin = home.getChildFile ("bin");
        const auto script = bin.getChildFile ("xdg-open");
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE (bin.createDirectory());
        // The line end is given explicitly: with a CR after it the first line would name an
        // interpreter "/bin/sh\r" that does not exist, and the script would not start.
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
        return bin;
    }

    /** The outcome once it came: the launcher's timer and the posted call run meanwhile. */
    std::optional<bool> outcomeOf (XdgOpenLauncher& launcher, const std::function<void (XdgOpenLauncher&, Launcher::Outcome)>& hand)
    {
        // Stays empty until the outcome is told, which keeps "not told" apart from "told that
        // nothing opened".
        std::optional<bool> told;
        hand (launcher, [&told] (bool opened)
              { told = opened; });
        EXPECT_FALSE (told.has_value()) << "told only after the call returned";
        (void) qarn::test::dispatchUntil ([&]
                                          { return told.has_value(); });
        return told;
    }
}

TEST (XdgOpenLauncher, HandsTheAddressOverAsOneArgumentAndTellsHowTheOpenerEnded)
{
    qarn::test::TempHome home;
    // Blanks, quotes, a semicolon and $(id) in one name: if the path went through a shell it would
    // be split or changed, and the script would not see it as it is.
    const auto file = home.home().getChildFile ("a b $(id) ';rm x'.pdf");
    ASSERT_TRUE (file.replaceWithText ("%PDF"));
    const auto args = home.home().getChildFile ("args");

    // The first script writes the count of its arguments and then each one on a line of its own.
    // The last one ends by a signal and so has no exit code of its own, which must count as not
    // opened like the exit code 4.
    const struct
    {
        const char* name;
        juce::String body;
        bool opened;
    } cases[] = {
        { "handed on", "printf '%s\\n' \"$#\" \"$@\" > '" + args.getFullPathName() + "'", true },
        { "failed", "exit 4", false },
        { "killed", "kill -KILL $$", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        XdgOpenLauncher launcher (clock, opener (home.home(), c.body).getFullPathName());
        const auto told = outcomeOf (launcher, [&file] (XdgOpenLauncher& l, Launcher::Outcome o)
                                     { l.openFile (file, std::move (o)); });
        ASSERT_TRUE (told.has_value());
        EXPECT_EQ (*told, c.opened);
        // The child must be collected by the time the outcome has been told, also when it was
        // killed.
        EXPECT_EQ (launcher.runningChildren(), 0);
    }
    // Can wait until after the loop, since the other two scripts do not write the file. The 1 is
    // the argument count.
    EXPECT_EQ (args.loadFileAsString(), "1\n" + file.getFullPathName() + "\n");

    ManualClock clock;
    XdgOpenLauncher launcher (clock, opener (home.home(), "printf '%s\\n' \"$#\" \"$@\" > '" + args.getFullPathName() + "'").getFullPathName());
    const auto told = outcomeOf (launcher, [] (XdgOpenLauncher& l, Launcher::Outcome o)
                                 { l.openUrl (juce::URL ("mailto:support@kalvex.audio"), std::move (o)); });
    EXPECT_EQ (told, std::optional<bool> (true));
    EXPECT_EQ (args.loadFileAsString(), "1\nmailto:support@kalvex.audio\n");
}

TEST (XdgOpenLauncher, WithoutAnOpenerOrAFileNothingOpens)
{
    qarn::test::TempHome home;
    ManualClock clock;
    // The folder is the launcher's whole search path, so an xdg-open installed on the machine
    // running the test is not found.
    const auto empty = home.home().getChildFile ("empty");
    ASSERT_TRUE (empty.createDirectory());
    XdgOpenLauncher missing (clock, empty.getFullPathName());
    EXPECT_EQ (outcomeOf (missing, [] (XdgOpenLauncher& l, Launcher::Outcome o)
                          { l.openUrl (juce::URL ("https://kalvex.audio"), std::move (o)); }),
               std::optional<bool> (false));
    EXPECT_EQ (missing.runningChildren(), 0) << "nothing started";

    // This opener would succeed, so false can come from the missing file alone.
    XdgOpenLauncher present (clock, opener (home.home(), "exit 0").getFullPathName());
    EXPECT_EQ (outcomeOf (present, [&home] (XdgOpenLauncher& l, Launcher::Outcome o)
                          { l.openFile (home.home().getChildFile ("no such manual.pdf"), std::move (o)); }),
               std::optional<bool> (false));
    EXPECT_EQ (present.runningChildren(), 0);
}

TEST (XdgOpenLauncher, AnOpenerStillRunningAtTheLimitCountsAsOpened)
{
    qarn::test::TempHome home;
    // The script loops for as long as this file exists, which lets the test decide when the child
    // ends.
    const auto flag = home.home().getChildFile ("running");
    ASSERT_TRUE (flag.create());
    ManualClock clock;
    // The script ends with code 3, which would count as a failure if its end were the outcome.
    // That makes the true told at the limit distinct from the one an ordinary end would give.
    XdgOpenLauncher launcher (clock, opener (home.home(), "while [ -e '" + flag.getFullPathName() + "' ]; do sleep 0.05; done; exit 3").getFullPathName());

    // A list and not a single value, so that a second telling would be seen.
    std::vector<bool> told;
    launcher.openUrl (juce::URL ("https://kalvex.audio"), [&told] (bool opened)
                      { told.push_back (opened); });
    launcher.poll();
    // The outcome arrives as a posted message, so the queue has to be emptied before an empty list
    // proves anything.
    qarn::test::dispatchPendingMessages();
    EXPECT_TRUE (told.empty()) << "the clock has not moved";
    EXPECT_EQ (launcher.runningChildren(), 1);

    // Moves the manual clock right up to the limit, so reaching it is enough and no real time has
    // to pass.
    clock.advance (XdgOpenLauncher::waitMs);
    launcher.poll();
    qarn::test::dispatchPendingMessages();
    EXPECT_EQ (told, std::vector<bool> { true });

    // Its later end is not told, and the child is reaped.
    ASSERT_TRUE (flag.deleteFile());
    // The child notices within about 0.05 s of real time that the file is gone. The launcher goes
    // on watching it after the outcome, or it would stay behind as a zombie.
    EXPECT_TRUE (qarn::test::dispatchUntil ([&]
                                            { return launcher.runningChildren() == 0; }));
    qarn::test::dispatchPendingMessages();
    EXPECT_EQ (told, std::vector<bool> { true });
}
