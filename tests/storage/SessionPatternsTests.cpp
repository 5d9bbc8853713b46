// The pattern content of the session state: the pattern element, how the reader settles the
// current slot and the edited pattern, sessions from before the memory and the per-slot scales,
// and the per-slot elements' accepted forms.
#include <gtest/gtest.h>

#include "SessionStateTestData.h"
#include "storage/SessionPatterns.h"

#include <functional>

using qarn::SessionState;
using qarn::domain::Pattern;
using qarn::domain::PatternLocation;
using qarn::test::throughHost;

namespace
{
    // A ValueTree is a handle on shared data, so an edit made through the returned child changes
    // the tree it came from. When there is no such child the handle is invalid.
    juce::ValueTree child (const juce::ValueTree& tree, const char* type)
    {
        return tree.getChildWithName (type);
    }

    /** A new session's tree with the root's "Pattern" replaced, and "Memory" left out when asked. */
    juce::ValueTree treeWithEditedPattern (const Pattern& pattern, bool withMemory)
    {
        auto tree = qarn::writeSessionState (SessionState());
        // The position is kept so that the replacement goes back where the old "Pattern" stood and
        // the order of the elements stays as written.
        const auto index = tree.indexOf (child (tree, "Pattern"));
        tree.removeChild (index, nullptr);
        tree.addChild (qarn::writePatternElement (pattern), index, nullptr);
        if (! withMemory)
            tree.removeChild (child (tree, "Memory"), nullptr);
        return tree;
    }

    // A refusal is recorded as a failure, but the test carries on with a default session instead
    // of dereferencing an empty result, so further failures may follow from the first one.
    SessionState read (const juce::ValueTree& tree)
    {
        const auto result = throughHost (tree);
        EXPECT_TRUE (result.value.has_value()) << result.error;
        return result.value.value_or (SessionState());
    }

    // Gives sixteen rising notes, base to base + 15, with every other field 0. No entry equals the
    // empty pattern's { 24, 0, 0, 0, 1 }, so the result cannot be taken for an empty pattern. The
    // base must stay at 240 or below, or the cast to eight bits wraps.
    Pattern notes (int base)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        for (size_t i = 0; i < pattern.entries.size(); ++i)
            pattern.entries[i] = { static_cast<std::uint8_t> (base + static_cast<int> (i)), 0, 0, 0, 0 };
        return pattern;
    }
}

TEST (SessionPatterns, APatternWritesBothLocationAttributesOrNeither)
{
    auto located = notes (10);
    located.location = PatternLocation { 2, 13 };
    const auto withLocation = qarn::writePatternElement (located);
    EXPECT_EQ (withLocation["locationGroup"].toString(), "2");
    EXPECT_EQ (withLocation["locationPattern"].toString(), "13");

    const auto without = qarn::writePatternElement (notes (10));
    EXPECT_FALSE (without.hasProperty ("locationGroup") || without.hasProperty ("locationPattern"));
    EXPECT_EQ (without.getNumChildren(), 16);

    // The three patterns cover a pattern with a location, one without, and a varied one. The
    // comparison takes in the location, so a missing one must come back missing and not as 0/0.
    for (const auto& pattern : { located, notes (10), qarn::test::variedPattern (250, 1, true) })
    {
        const auto read = qarn::readPatternElement (qarn::writePatternElement (pattern), qarn::domain::makeEmptyPattern());
        ASSERT_TRUE (read.pattern.has_value()) << read.error;
        EXPECT_EQ (*read.pattern, pattern);
    }
}

TEST (SessionPatterns, StepsReadOverTheEmptyPatternAndOtherChildrenAreSkipped)
{
    auto element = qarn::writePatternElement (notes (0));
    // Step 1 loses all its attributes. Before that it was { 0, 0, 0, 0, 0 }, so the { 24, 0, 0, 0,
    // 1 } expected below can only come from the pattern passed in as the fallback.
    element.getChild (0).removeAllProperties (nullptr);
    element.getChild (1).setProperty ("pitch", "60", nullptr);
    // The stray child goes in between the steps. Were it counted, the later steps would shift by
    // one or the count would be 17; note 15 at entry 15 shows neither happens.
    element.addChild (juce::ValueTree ("Comment"), 5, nullptr);

    const auto read = qarn::readPatternElement (element, qarn::domain::makeEmptyPattern());
    ASSERT_TRUE (read.pattern.has_value()) << read.error;
    EXPECT_EQ (read.pattern->entries[0], (qarn::domain::PatternEntry { 24, 0, 0, 0, 1 }));
    EXPECT_EQ (read.pattern->entries[1].note, 60);
    EXPECT_EQ (read.pattern->entries[15].note, 15);
    EXPECT_FALSE (read.pattern->location.has_value());
}

TEST (SessionPatterns, TheRootPatternWinsOverTheMemoryCopyOfTheCurrentSlot)
{
    auto session = qarn::test::richSession();
    auto tree = qarn::writeSessionState (session);
    // Only the root pattern is replaced; the memory's copy of slot 5 keeps its old notes. The two
    // now disagree, and the new pattern has no location, so the reader has to take slot 5 from
    // currentSlot.
    const auto index = tree.indexOf (child (tree, "Pattern"));
    tree.removeChild (index, nullptr);
    tree.addChild (qarn::writePatternElement (notes (7)), index, nullptr);

    const auto restored = read (tree);
    EXPECT_EQ (restored.currentSlot, 5);
    EXPECT_EQ (restored.slots[5], qarn::test::atSlot (notes (7), 5));
    EXPECT_EQ (restored.editedPattern, restored.slots[5]);
    EXPECT_TRUE (restored.slotFilled[5]);
}

TEST (SessionPatterns, WithoutMemoryTheEditedPatternNamesTheCurrentSlot)
{
    // The slot is group * 16 + pattern: 2 * 16 + 3 = 35 and 3 * 16 + 15 = 63. Without a location
    // it is slot 0. The slot counts as filled when the pattern has a location or differs from the
    // empty one, so just the third case leaves it unfilled.
    const struct
    {
        const char* name;
        Pattern edited;
        int slot;
        bool filled;
    } cases[] = {
        { "located at group 2, pattern 3", []
          { auto p = notes (3); p.location = PatternLocation { 2, 3 }; return p; }(),
          35, true },
        { "the empty pattern located", []
          { auto p = qarn::domain::makeEmptyPattern(); p.location = PatternLocation { 3, 15 }; return p; }(),
          63, true },
        { "the empty pattern without location", qarn::domain::makeEmptyPattern(), 0, false },
        { "notes without location", notes (40), 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto restored = read (treeWithEditedPattern (c.edited, false));
        EXPECT_EQ (restored.currentSlot, c.slot);
        EXPECT_EQ (restored.slotFilled[static_cast<size_t> (c.slot)], c.filled);

        // The restored pattern carries its slot's location even if the tree had none: "notes
        // without location" comes back at group 0, pattern 0.
        auto expected = c.edited;
        expected.location = PatternLocation { c.slot / 16, c.slot % 16 };
        EXPECT_EQ (restored.editedPattern, expected);
        EXPECT_EQ (restored.slots[static_cast<size_t> (c.slot)], expected);
    }
}

TEST (SessionPatterns, EverySlotHasItsOwnLocationWhateverTheFileSaid)
{
    auto session = qarn::test::richSession();
    session.slots[9] = qarn::test::atSlot (notes (5), 9);
    session.slotFilled[9] = true;
    auto tree = qarn::writeSessionState (session);

    auto memory = child (tree, "Memory");
    // The loop variable is a copy of the handle, not of the slot, so these removals reach the tree
    // itself.
    for (auto slot : memory)
    {
        slot.getChildWithName ("Pattern").removeProperty ("locationGroup", nullptr);
        slot.getChildWithName ("Pattern").removeProperty ("locationPattern", nullptr);
    }
    // The first memory slot now claims group 3, pattern 15, which is slot 63, while its index says
    // otherwise. The index has to win.
    memory.getChild (0).getChildWithName ("Pattern").setProperty ("locationGroup", "3", nullptr);
    memory.getChild (0).getChildWithName ("Pattern").setProperty ("locationPattern", "15", nullptr);
    // Group 1 covers slots 16 to 31, so the root pattern's location now contradicts the current
    // slot 5, which wins while "Memory" is present.
    child (tree, "Pattern").setProperty ("locationGroup", "1", nullptr);

    const auto restored = read (tree);
    for (int slot = 0; slot < qarn::slotCount; ++slot)
        EXPECT_EQ (restored.slots[static_cast<size_t> (slot)].location, (PatternLocation { slot / 16, slot % 16 })) << slot;
    EXPECT_EQ (restored.editedPattern, restored.slots[5]);
    // Slot 9 was stripped of its location, so its notes can only have found their place through
    // the index.
    EXPECT_EQ (restored.slots[9].entries, notes (5).entries);
}

TEST (SessionPatterns, UnsetFlagsSkipEmptyPiecesAndSpaces)
{
    // Order, spaces, empty pieces and a leading zero make no difference: each text sets bits 3 and
    // 5, which is 8 + 32 = 40.
    for (const auto* text : { "3,5", "3,,5", " 3 , 5 ", ",5,3,", "03,5" })
    {
        SCOPED_TRACE (text);
        auto tree = qarn::writeSessionState (SessionState());
        child (tree, "Scales").setProperty ("unset", text, nullptr);
        EXPECT_EQ (read (tree).scaleUnsetSlots, (std::uint64_t { 1 } << 3) | (std::uint64_t { 1 } << 5));
    }

    auto tree = qarn::writeSessionState (SessionState());
    child (tree, "Scales").setProperty ("unset", "", nullptr);
    EXPECT_EQ (read (tree).scaleUnsetSlots, 0u);
}

TEST (SessionPatterns, ASessionWithoutScalesGivesTheToolScaleToTheSlotsInUse)
{
    auto session = SessionState();
    session.slotFilled[7] = session.slotFilled[40] = true;
    // Slot 12 is current but not filled. It still counts as in use, next to the filled slots 7 and
    // 40.
    session.currentSlot = 12;
    // The root pattern is what the current slot is read from, so the edited pattern has to match
    // slot 12.
    session.editedPattern = session.slots[12];

    // Mask 4095 has all twelve bits set. With root 0 it counts as no scale, but with root 2 it is
    // kept as one, and so is the partial mask 0x0ab5 at root 0.
    const struct
    {
        int root;
        int mask;
        bool expectsScale;
    } cases[] = { { 2, 4095, true }, { 0, 4095, false }, { 0, 0x0ab5, true } };
    for (const auto& [root, mask, expectsScale] : cases)
    {
        SCOPED_TRACE (juce::String (root) + " " + juce::String (mask));
        session.toolSettings.scaleRoot = root;
        session.toolSettings.scaleMask = static_cast<std::uint16_t> (mask);
        auto tree = qarn::writeSessionState (session);
        tree.removeChild (child (tree, "Scales"), nullptr);

        const auto restored = read (tree);
        for (int slot = 0; slot < qarn::slotCount; ++slot)
        {
            const bool inUse = slot == 7 || slot == 40 || slot == 12;
            const qarn::SlotScale expected = inUse && expectsScale ? qarn::SlotScale { qarn::domain::ScaleSpec { root, static_cast<std::uint16_t> (mask) } }
                                                                   : std::nullopt;
            EXPECT_EQ (restored.slotScales[static_cast<size_t> (slot)], expected) << slot;
        }
        EXPECT_EQ (restored.scaleUnsetSlots, 0u);
    }
}

TEST (SessionPatterns, OctaveBandsReadFromTheirLeadingNumber)
{
    auto tree = qarn::writeSessionState (SessionState());
    // "x" becomes 127, " 4 " is trimmed, "1-2" stops at 1, and "-" and "-0" both give 0.
    child (tree, "Octaves").appendChild (juce::ValueTree ("Slot", { { "index", "4" }, { "bands", "-1,x, 4 ,-,1-2,0,x,x,x,x,x,x,x,x,3,-0" } }), nullptr);
    const auto restored = read (tree);
    EXPECT_EQ (restored.octaveBands[4], (std::array<std::int8_t, 16> { -1, 127, 4, 0, 1, 0, 127, 127, 127, 127, 127, 127, 127, 127, 3, 0 }));
    EXPECT_EQ (restored.octaveBands[5], SessionState().octaveBands[5]);
}

TEST (SessionPatterns, LocksRestoreOnlyThePlanesThatArePresent)
{
    auto tree = qarn::writeSessionState (SessionState());
    // Just the accent plane is given: its first and last digits set bits 0 and 15, which is
    // 0x8001. The other planes stay 0, and the child named "Other" is skipped.
    tree.appendChild (juce::ValueTree ("Locks", {}, { juce::ValueTree ("Slot", { { "index", "2" }, { "accent", "1000000000000001" } }), juce::ValueTree ("Other") }),
                      nullptr);
    const auto restored = read (tree);
    EXPECT_EQ (restored.locks[2], (qarn::domain::StepLocks { 0, 0x8001, 0, 0, 0 }));
}

TEST (SessionPatterns, SourcesKeepTheirOwnLocationAndOrigin)
{
    auto session = SessionState();
    // A source keeps the location it was saved with. This one says group 1, pattern 2, which is
    // slot 18, and is held for slot 63; the other has none and must not gain one.
    auto fromFile = notes (20);
    fromFile.location = PatternLocation { 1, 2 };
    session.slotSources[0] = qarn::SlotSource { qarn::SlotOrigin::unit, notes (10) };
    session.slotSources[63] = qarn::SlotSource { qarn::SlotOrigin::file, fromFile };

    const auto tree = qarn::writeSessionState (session);
    // The sources are written in slot order, so slot 0 is the first child and slot 63 the second.
    EXPECT_EQ (child (tree, "Sources").getChild (0)["origin"].toString(), "unit");
    EXPECT_EQ (child (tree, "Sources").getChild (1)["origin"].toString(), "file");

    const auto restored = read (tree);
    EXPECT_EQ (restored.slotSources[0], session.slotSources[0]);
    EXPECT_EQ (restored.slotSources[63], session.slotSources[63]);
    EXPECT_FALSE (restored.slotSources[1].has_value());
}

TEST (SessionPatterns, ParameterValuesAreCheckedButNotMatched)
{
    // Neither an unknown id nor a value held as an int stops the read, and the tree comes back
    // with the same content.
    auto parameters = qarn::test::parameterTree ({ { "noSuchParameter", 0.5 } });
    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "level" }, { "value", 3 } }), nullptr);
    const auto kept = qarn::readParameterValues (parameters);
    ASSERT_TRUE (kept.value.has_value()) << kept.error;
    EXPECT_TRUE (kept.value->isEquivalentTo (parameters));

    parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "" }, { "value", 3 } }), nullptr);
    const auto refused = qarn::readParameterValues (parameters);
    EXPECT_FALSE (refused.value.has_value());
    EXPECT_EQ (refused.error, "Session state: parameter \"\" has value \"3\", which is not a number.");
}

TEST (SessionPatterns, ASessionWithoutPerSlotElementsKeepsTheDefaults)
{
    auto tree = qarn::writeSessionState (qarn::test::richSession());
    // "Scales" is left in place on purpose: its absence would not give defaults but hand the tool
    // scale to the slots in use.
    for (const auto* type : { "Octaves", "Locks", "Mutes", "Sources", "MidiMap", "Parameters" })
        tree.removeChild (child (tree, type), nullptr);

    const auto restored = read (tree);
    const SessionState fresh;
    EXPECT_EQ (restored.octaveBands, fresh.octaveBands);
    EXPECT_EQ (restored.locks, fresh.locks);
    EXPECT_EQ (restored.muteMasks, fresh.muteMasks);
    EXPECT_EQ (restored.slotSources, fresh.slotSources);
    EXPECT_TRUE (restored.mappings.empty());
    // Without the element the parameters stay an invalid tree, not an empty one.
    EXPECT_FALSE (restored.parameters.isValid());
}
