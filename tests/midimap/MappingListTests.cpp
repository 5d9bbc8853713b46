// The clash rule, the list operations built on it, the look-ups and the display texts.
#include <gtest/gtest.h>

#include "midimap/MappingList.h"
#include "MappingBuilders.h"

using namespace qarn;
using qarn::test::mapping;
using qarn::test::targetsOf;
using Targets = std::vector<juce::String>;

// Two entries clash when their targets are equal, or when port identifier and cc are equal and the
// channels can meet. Channel 0 stands for any channel, so 0 meets 9 but 3 does not meet 4. Texts
// compare exactly, case included, and the port name plays no part.
TEST (MappingsConflict, SameTargetOrOneControllerChangeReachingBoth)
{
    const struct
    {
        const char* name;
        MidiMapping a, b;
        bool conflict;
    } cases[] = {
        { "same target, nothing else alike", mapping (1, 10, "param:cutoff", "A"), mapping (2, 20, "param:cutoff"), true },
        { "same cc and channel", mapping (3, 74, "t1"), mapping (3, 74, "t2"), true },
        { "any channel against a set one", mapping (0, 74, "t1"), mapping (9, 74, "t2"), true },
        { "a set channel against any", mapping (9, 74, "t1"), mapping (0, 74, "t2"), true },
        { "other channels", mapping (3, 74, "t1"), mapping (4, 74, "t2"), false },
        { "other cc", mapping (0, 74, "t1"), mapping (0, 75, "t2"), false },
        { "other port", mapping (0, 74, "t1", "A"), mapping (0, 74, "t2", "B"), false },
        { "port against none", mapping (0, 74, "t1", "A"), mapping (0, 74, "t2"), false },
        { "port texts differ only in case", mapping (0, 74, "t1", "usb"), mapping (0, 74, "t2", "USB"), false },
        { "targets differ only in case", mapping (1, 1, "param:Cutoff"), mapping (2, 2, "param:cutoff"), false },
        { "port names do not count", mapping (0, 74, "t1", "A", "one"), mapping (0, 74, "t2", "A", "two"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (mappingsConflict (c.a, c.b), c.conflict);
        // The rule has to give the same answer both ways round. The list operations compare old
        // entries with new ones and must not depend on which comes first.
        EXPECT_EQ (mappingsConflict (c.b, c.a), c.conflict);
    }
}

TEST (AddMapping, RemovesOnlyWhatClashesKeepsOrderAndAppends)
{
    std::vector<MidiMapping> list {
        mapping (3, 74, "param:cutoff"),           // same cc, no port, channel 3 against any: goes
        mapping (5, 10, "param:decay"),            // unrelated: stays
        mapping (3, 74, "param:resonance", "X"),   // same cc on port X: stays
        mapping (1, 20, "param:envMod"),           // the new entry's target on another cc: goes
        mapping (2, 30, "param:accent"),           // unrelated: stays
    };

    // The new entry clashes in two different ways at once, by cc with the first entry and by
    // target with the fourth. It does not take over the place of either but goes to the end.
    addMapping (list, mapping (0, 74, "param:envMod"));

    EXPECT_EQ (targetsOf (list), (Targets { "param:decay", "param:resonance", "param:accent", "param:envMod" }));
    // The targets alone would not show a changed channel or cc, so the appended entry is compared
    // as a whole.
    EXPECT_EQ (list.back(), mapping (0, 74, "param:envMod"));
}

TEST (WithoutConflicts, ALaterEntryReplacesEveryEarlierOneItClashesWith)
{
    // Step by step: the third entry removes the first, the fourth finds no other "param:cutoff"
    // and stays, and the fifth removes the second and goes to the end. A duplicate therefore keeps
    // its last place, not its first.
    const std::vector<MidiMapping> list {
        mapping (0, 74, "param:cutoff"),
        mapping (0, 71, "param:resonance"),
        mapping (2, 74, "ui:pattern.undo"),   // clashes with the first
        mapping (0, 12, "param:cutoff"),      // clashes with nothing left: the first is gone already
        mapping (0, 71, "param:resonance"),   // its own duplicate
    };

    EXPECT_EQ (targetsOf (withoutConflicts (list)), (Targets { "ui:pattern.undo", "param:cutoff", "param:resonance" }));

    // These three share cc 1 but do not clash: channels 1 and 2 differ, and the any-channel entry
    // sits on port "P" while the others have none. A list without clashes comes back unchanged and
    // in order.
    const std::vector<MidiMapping> clean { mapping (1, 1, "a"), mapping (2, 1, "b"), mapping (0, 1, "c", "P") };
    EXPECT_TRUE (equalMidiMappings (withoutConflicts (clean), clean));
    EXPECT_TRUE (withoutConflicts ({}).empty());
}

TEST (MappingsWithoutPorts, ClearsPortsFirstSoEntriesOnlyApartByPortNowClash)
{
    // With their ports, t1 and t2 do not clash. Once the ports are cleared, both are cc 74 on any
    // channel and the later one, t2, wins. Looking for clashes before clearing would leave both in
    // the list.
    const std::vector<MidiMapping> list {
        mapping (0, 74, "t1", "A", "Port A"),
        mapping (0, 74, "t2", "B", "Port B"),
        mapping (0, 75, "t3", "B", "Port B"),
    };

    const auto result = mappingsWithoutPorts (list);

    // The expected entries have no port name either, so identifier and name are cleared together.
    EXPECT_TRUE (equalMidiMappings (result, { mapping (0, 74, "t2"), mapping (0, 75, "t3") }));
}

TEST (RemoveMappingsForTarget, ErasesEveryEntryOfTheTargetAndSaysWhetherAnyWent)
{
    // A list read from elsewhere may hold one target twice; both go.
    std::vector<MidiMapping> list { mapping (0, 1, "a"), mapping (0, 2, "b"), mapping (0, 3, "a"), mapping (0, 4, "c") };

    EXPECT_TRUE (removeMappingsForTarget (list, "a"));
    EXPECT_EQ (targetsOf (list), (Targets { "b", "c" }));

    // "A" is not "a", so nothing goes. The next call returns false because both entries went the
    // first time, which lets a caller tell a real change from none.
    EXPECT_FALSE (removeMappingsForTarget (list, "A"));
    EXPECT_FALSE (removeMappingsForTarget (list, "a"));
    EXPECT_EQ (targetsOf (list), (Targets { "b", "c" }));
}

TEST (FindMapping, FirstEntryInListOrderWithCcPortAndChannel)
{
    // The targets are used as labels here and say which entry answered. The order of the list is
    // part of the test, since the first match wins even over a more exact one further on.
    const std::vector<MidiMapping> list {
        mapping (5, 74, "on 5"),
        mapping (0, 74, "any channel"),
        mapping (0, 74, "on port X", "X"),
        mapping (3, 74, "on 3 of port X", "X"),
        mapping (0, 10, "other cc"),
    };

    const struct
    {
        const char* port;
        int channel, cc;
        const char* found;   // nullptr: none
    } cases[] = {
        { "", 5, 74, "on 5" },
        { "", 6, 74, "any channel" },   // the channel-5 entry does not listen there
        { "", 16, 10, "other cc" },
        { "X", 3, 74, "on port X" },   // first in list order, although channel 3 matches exactly further on
        { "X", 1, 10, nullptr },       // port-less entries do not answer a port
        { "Y", 3, 74, nullptr },
        { "x", 3, 74, nullptr },   // port texts compare exactly
        { "", 1, 75, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.port) + " ch " + juce::String (c.channel) + " cc " + juce::String (c.cc));
        const auto* found = findMapping (list, c.port, c.channel, c.cc);
        // Both sides must agree on whether there is a match. As an ASSERT it also ends the test
        // before a null pointer could be used below.
        ASSERT_EQ (found != nullptr, c.found != nullptr);
        if (found != nullptr)
        {
            EXPECT_EQ (found->target, c.found);
        }

        if (juce::String (c.port).isEmpty())
        {
            // The pointers are compared, not the contents, so the port-less look-up must return
            // the very same entry as the general one given an empty port.
            EXPECT_EQ (findPortlessMapping (list, c.channel, c.cc), found);
        }
    }
}

TEST (FindMappingForTarget, FirstEntryOfTheTargetOrNone)
{
    const std::vector<MidiMapping> list { mapping (0, 1, "a"), mapping (0, 2, "b"), mapping (0, 3, "b") };

    ASSERT_NE (findMappingForTarget (list, "b"), nullptr);
    // The result points into the list itself, at the first of the two "b" entries. It is valid
    // only as long as the list is neither changed nor destroyed.
    EXPECT_EQ (findMappingForTarget (list, "b"), &list[1]);
    EXPECT_EQ (findMappingForTarget (list, "B"), nullptr);
    EXPECT_EQ (findMappingForTarget ({}, "a"), nullptr);
}

TEST (EqualMidiMappings, EveryFieldAtEveryPlaceTextsExactly)
{
    const std::vector<MidiMapping> list { mapping (0, 74, "param:cutoff", "P", "Port", "cutoff"), mapping (1, 2, "ui:a.b") };

    EXPECT_TRUE (equalMidiMappings (list, list));
    EXPECT_TRUE (equalMidiMappings ({}, {}));
    // The same entries in another order are not equal, and neither is a list that is merely the
    // beginning of the other.
    EXPECT_FALSE (equalMidiMappings (list, { list[1], list[0] }));
    EXPECT_FALSE (equalMidiMappings (list, { list[0] }));

    auto renamed = list;
    // Name and port name do not count for a clash, but they do count here, so a change of case
    // alone makes the lists differ.
    renamed[0].name = "Cutoff";
    EXPECT_FALSE (equalMidiMappings (list, renamed));

    auto otherPortName = list;
    otherPortName[0].portName = "port";
    EXPECT_FALSE (equalMidiMappings (list, otherPortName));
}

TEST (DescribeMapping, LongAndShortTexts)
{
    const juce::String seventeen ("  Launch Control XL  ");   // 17 letters with two blanks each side
    // Guards the sample itself: the shortened text expected below is right only if the trimmed
    // name is longer than the ten characters that are shown.
    ASSERT_EQ (seventeen.trim().length(), 17);

    // The long text keeps a port name as it came, blanks included. The short one trims it and
    // shows up to ten characters; a longer name is cut to nine and a dot, so "ElevenChars" becomes
    // "ElevenCha." while "TenLetters" stays whole. Without a port name the identifier takes its
    // place, and without an identifier the port name is ignored.
    const struct
    {
        MidiMapping m;
        const char* full;
        const char* shortText;
    } cases[] = {
        { mapping (0, 74, "t"), "CC 74", "CC 74" },
        { mapping (0, 0, "t", "", "ignored without port"), "CC 0", "CC 0" },
        { mapping (16, 127, "t"), "CC 127 ch 16", "CC 127 ch16" },
        { mapping (2, 74, "t", "usb-7", seventeen.toRawUTF8()), "CC 74 ch 2 on   Launch Control XL  ", "CC 74 ch2 @ Launch Co." },
        { mapping (0, 74, "t", "usb-7"), "CC 74 on usb-7", "CC 74 @ usb-7" },
        { mapping (0, 74, "t", "usb-7", "TenLetters"), "CC 74 on TenLetters", "CC 74 @ TenLetters" },
        { mapping (0, 74, "t", "usb-7", "ElevenChars"), "CC 74 on ElevenChars", "CC 74 @ ElevenCha." },
        { mapping (0, 74, "t", " identifier-longer ", ""), "CC 74 on  identifier-longer ", "CC 74 @ identifie." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.full);
        EXPECT_EQ (describeMapping (c.m), c.full);
        EXPECT_EQ (describeMappingShort (c.m), c.shortText);
    }
}
