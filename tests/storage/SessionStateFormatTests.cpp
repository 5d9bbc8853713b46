// The session state tree: its frame and root attributes, the device set-up and calibrations,
// the attribute readers, the strict reader's refusals, the host's binary wrapper and round trips.
#include <gtest/gtest.h>

#include "SessionStateCompare.h"
#include "SessionStateTestData.h"
#include "StorageTestFiles.h"
#include "storage/StateProperties.h"
#include "textio/GuardedXml.h"

#include <functional>

using qarn::SessionState;
using qarn::test::throughHost;

namespace
{
    // Calls can be chained to reach deeper elements, and an edit to the result lands in the
    // original tree. A mistyped type gives an invalid handle, on which an edit has no effect on
    // the tree.
    juce::ValueTree child (const juce::ValueTree& tree, const char* type)
    {
        return tree.getChildWithName (type);
    }

    /** The same tree under another root name. */
    juce::ValueTree renamed (const juce::ValueTree& tree, const char* type)
    {
        // A tree's type is set when it is made and cannot be changed, so a new root gets the
        // properties and copies of the children. Later edits to the copy leave the given tree
        // alone.
        juce::ValueTree copy (type);
        copy.copyPropertiesAndChildrenFrom (tree, nullptr);
        return copy;
    }

    // Each call writes a new tree, so a test may edit what it gets without changing what the next
    // case starts from.
    juce::ValueTree richTree()
    {
        return qarn::writeSessionState (qarn::test::richSession());
    }

    // The names come in the order the tree holds them. Joined into one text, they let a single
    // comparison check both which attributes there are and their order.
    juce::StringArray attributeNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());
        return names;
    }

    // One entry for each child, repeated types included, in the order of the children.
    juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;
        for (const auto& c : tree)
            types.add (c.getType().toString());
        return types;
    }

    // Writes the session, sends it through the host's block and reads it again. The ASSERT leaves
    // just this helper, so the calling test goes on to its next case. A difference shows up as the
    // name of a field, because firstDifference gives an empty text for equal sessions.
    void expectReadsBack (const SessionState& session)
    {
        const auto result = throughHost (qarn::writeSessionState (session));
        ASSERT_TRUE (result.value.has_value()) << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        EXPECT_EQ (qarn::test::firstDifference (*result.value, session), "");
    }
}

//==============================================================================
TEST (SessionStateRoundTrip, ANewSessionReadsBackEqualThroughTheHostsBlock)
{
    // A new session has no parameter tree and no filled slots, so this also covers reading when
    // the optional elements are not there.
    expectReadsBack (SessionState());
}

TEST (SessionStateRoundTrip, EveryFieldAtTheEndsOfItsRangeReadsBackUnchanged)
{
    {
        // Each case has its own block so that its trace ends with it and does not label the
        // failures of the next.
        SCOPED_TRACE ("top");
        expectReadsBack (qarn::test::sessionAtTheTop());
    }
    {
        SCOPED_TRACE ("bottom");
        expectReadsBack (qarn::test::sessionAtTheBottom());
    }
    {
        SCOPED_TRACE ("rich");
        expectReadsBack (qarn::test::richSession());
    }
}

TEST (SessionStateRoundTrip, ATreeInMemoryReadsLikeOneThatWentThroughXml)
{
    // In XML every attribute turns into text, while a tree in memory keeps the types the writer
    // stored. Leaving throughHost out shows that the readers take the writer's values in that form
    // too.
    const auto session = qarn::test::sessionAtTheTop();
    const auto result = qarn::readSessionState (qarn::writeSessionState (session));
    ASSERT_TRUE (result.value.has_value()) << result.error;
    EXPECT_EQ (qarn::test::firstDifference (*result.value, session), "");
}

TEST (SessionStateRoundTrip, TheLegacyRootReadsExactlyLikeTheCurrentOne)
{
    const auto tree = richTree();
    const auto current = throughHost (tree);
    // The legacy result is compared with the result for the current root, not with the session, so
    // the test states just that the root's name makes no difference.
    const auto legacy = throughHost (renamed (tree, "FerobindState"));
    ASSERT_TRUE (current.value.has_value() && legacy.value.has_value()) << legacy.error;
    EXPECT_EQ (qarn::test::firstDifference (*legacy.value, *current.value), "");
}

TEST (SessionStateRoundTrip, ReadingNeverChangesTheTreeItWasGiven)
{
    const auto tree = richTree();
    // The tree being const would not stop a change, since the reader could alter the shared data
    // through a copy of the handle. So a deep copy is taken first and the content compared after
    // the read.
    const auto before = tree.createCopy();
    (void) qarn::readSessionState (tree);
    EXPECT_TRUE (tree.isEquivalentTo (before));
}

//==============================================================================
TEST (SessionStateWriter, PutsTheRootAttributesAndChildrenInTheirOrder)
{
    auto session = qarn::test::richSession();
    // The colour is set here because panelColour is written only when the session has one; a new
    // session's tree lacks the attribute.
    session.panelColour = 0xff336699;
    const auto tree = qarn::writeSessionState (session);

    EXPECT_EQ (tree.getType().toString(), "VantorelState");
    EXPECT_EQ (attributeNames (tree).joinIntoString (" "),
               "version panelColour presetName presetKind presetModified boardPreset boardPresetModified filter303 "
               "filter303Version distortion303 distortionVoicing modelLocked");
    // The rich session has something to write for each optional element, so the full list appears.
    // "CalibrationDecidedFor", "Locks", "Mutes", "Sources", "MidiMap" and "Parameters" are missing
    // from a new session's tree.
    EXPECT_EQ (childTypes (tree).joinIntoString (" "),
               "Device Calibration CalibrationDecidedFor Pattern Memory Scales Octaves Locks Mutes Sources MidiMap Editor "
               "Parameters");
    EXPECT_EQ (attributeNames (child (tree, "Device")).joinIntoString (" "),
               "midiInputIdentifier midiInputName midiOutputIdentifier midiOutputName patternPortIdentifier patternPortName "
               "clockOut clockDelayMs patternStopped changeAtEnd notesInChannel controllerChannel controllerInputIdentifier "
               "controllerInputName notesInputIdentifier notesInputName tb03InputIdentifier tb03InputName "
               "tb03OutputIdentifier tb03OutputName sendToTd3 sendToTb03 tb03Controller td3Controller td3ReceivesTb03");
    EXPECT_EQ (childTypes (child (tree, "Device")).joinIntoString (" "), "ClockTargets");
}

TEST (SessionStateWriter, ANewSessionWritesOnlyTheElementsThatAreAlwaysThere)
{
    const auto tree = qarn::writeSessionState (SessionState());
    // "Scales" is written even with nothing in it, because the reader takes a tree without it as a
    // session from before the per-slot scales and gives the tool scale to the slots in use.
    EXPECT_EQ (childTypes (tree).joinIntoString (" "), "Device Calibration Pattern Memory Scales Octaves Editor");
    EXPECT_FALSE (tree.hasProperty ("panelColour"));

    // One line without a header makes it possible to compare plain pieces of text, and with them
    // the order of the attributes and the exact form of each number.
    const auto xml = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    EXPECT_TRUE (xml.startsWith ("<VantorelState version=\"1\" presetName=\"Init\" presetKind=\"2\" presetModified=\"0\" "
                                 "boardPreset=\"\" boardPresetModified=\"0\" filter303=\"0\" filter303Version=\"1\" "
                                 "distortion303=\"0\" distortionVoicing=\"1\" modelLocked=\"0\"><Device midiInputIdentifier=\"\""))
        << xml;
    EXPECT_TRUE (xml.contains ("<ClockTargets><Target identifier=\"@td3\" name=\"TD-3-MO midi out\"/></ClockTargets>"));
    EXPECT_TRUE (xml.contains ("<Calibration cutoffLowHz=\"30\" cutoffHighHz=\"12000\" envLowOct=\"0\" envHighOct=\"5\" "
                               "accentLowOct=\"0\" accentHighOct=\"2\"/>"));
    // The edited pattern carries the location of slot 0 even in a new session. Its steps are rests
    // at pitch 24, the entry that step attributes fall back to when they are missing.
    EXPECT_TRUE (xml.contains ("<Pattern stepCount=\"16\" triplet=\"0\" locationGroup=\"0\" locationPattern=\"0\">"
                               "<Step pitch=\"24\" accent=\"0\" slide=\"0\" tie=\"0\" rest=\"1\"/>"));
    // No slot is filled, so "Memory" has its currentSlot and no children.
    EXPECT_TRUE (xml.contains ("<Memory currentSlot=\"0\"/><Scales/><Octaves/><Editor "));
}

TEST (SessionStateWriter, PanelColoursAreEightLowerCaseHexDigits)
{
    // The reader takes exactly eight digits, so small values need their zeros in front: 1 is
    // written as "00000001". Colours above 0x7fffffff, such as 0xffabcdef, do not fit a signed int
    // and check that the value stays unsigned both ways.
    const struct
    {
        std::uint32_t colour;
        const char* text;
    } cases[] = {
        { 0xffabcdef, "ffabcdef" },
        { 0x00ab12cd, "00ab12cd" },
        { 0x00000001, "00000001" },
        { 0xffffffff, "ffffffff" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        SessionState session;
        session.panelColour = c.colour;
        const auto tree = qarn::writeSessionState (session);
        EXPECT_EQ (tree["panelColour"].toString(), c.text);
        EXPECT_EQ (throughHost (tree).value->panelColour, c.colour);
    }
}

TEST (SessionStateWriter, CalibrationNumbersHaveAtMostFourDecimalsAndNoTrailingZeros)
{
    // Whole numbers lose their point, 250.0 giving "250", and the last value is rounded, not cut:
    // 0.123456 becomes "0.1235" and not "0.1234".
    const auto element = qarn::writeCalibrationElement ("Calibration", { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 0.123456f });
    EXPECT_EQ (element.getType().toString(), "Calibration");
    EXPECT_EQ (attributeNames (element).joinIntoString (" "),
               "cutoffLowHz cutoffHighHz envLowOct envHighOct accentLowOct accentHighOct");

    const char* texts[] = { "250", "2500", "0.5", "3", "0", "0.1235" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (element.getProperty (element.getPropertyName (i)).toString(), texts[i]) << i;

    // These values need no more than one decimal, so they come back exactly. A value like 0.123456
    // would return as 0.1235 and not compare equal.
    const auto read = qarn::readCalibrationElement (qarn::writeCalibrationElement ("Calibration", { 250, 2500, 0.5f, 3, 0, 2 }));
    ASSERT_TRUE (read.values.has_value()) << read.error;
    // The parentheses around the braced value keep its commas from being taken as separators
    // between the macro's arguments.
    EXPECT_EQ (*read.values, (qarn::CalibrationValues { 250, 2500, 0.5f, 3, 0, 2 }));
}

// The model can hold values its reader refuses; the writer keeps every one of them inside the
// reader's ranges, so that one stray value never makes a whole saved session unreadable.
TEST (SessionStateWriter, ValuesTheReaderWouldRefuseAreWrittenAtTheNearestValueItAccepts)
{
    SessionState s;
    // Out-of-range numbers go to the nearer end of the reader's range: 3 becomes 2, version 9
    // becomes 4, voicing 0 becomes 1, channels 17 and -1 become 16 and 0, and a delay of 1000
    // becomes 300.
    s.presetKind = 3;
    s.filter303Version = 9;
    s.distortionVoicing = 0;
    s.notesInChannel = 17;
    s.controllerChannel = -1;
    s.clockDelayMs = 1000;
    // A clock output without an identifier has no nearest valid form, so it is dropped and the one
    // after it is kept.
    s.clockTargets = { { "", "nameless" }, { "@tb03", "TB-03" } };
    // 70 is written as 63, which makes slot 63 the current one. That is why the slot damaged below
    // is also the one copied into the edited pattern.
    s.currentSlot = 70;
    s.slots[63].stepCount = 0;
    // Location 9/40 does not survive either, since a slot's pattern takes its location from the
    // slot: 63 gives group 3, pattern 15.
    s.slots[63].location = qarn::domain::PatternLocation { 9, 40 };
    s.slotFilled[63] = true;
    s.editedPattern = s.slots[63];
    // Roots wrap round the twelve notes and are not pushed to the end of the range: 14 becomes 2
    // and -1 becomes 11. Masks keep their low twelve bits, so 0xffff gives 4095 and 0x1001 gives
    // 1.
    s.slotScales[1] = qarn::domain::ScaleSpec { 14, 0xffff };
    s.slotScales[2] = qarn::domain::ScaleSpec { -1, 0x1001 };
    // Bands go to the nearer of -1 and 4, so 126 becomes 4 and -128 becomes -1. 127 is left alone
    // because it stands for a step without a band.
    s.octaveBands[1] = { 5, -2, 126, -128, 4, -1, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    // A slot has sixteen steps, so the bits from 16 upwards are left out. 0xffff0000 and the mute
    // mask 0xfffe0000 become nothing at all, and 0x00030001 keeps its bit 0.
    s.locks[1].note = 0xffff0000;
    s.locks[2].tie = 0x00030001;
    s.muteMasks[1] = 0xfffe0000;
    // The reader knows the origins "unit" and "file" and no others. A source with origin none, or
    // with the undefined value 7, therefore is not written, even though its pattern is good.
    s.slotSources[1] = qarn::SlotSource { qarn::SlotOrigin::none, qarn::domain::makeEmptyPattern() };
    s.slotSources[2] = qarn::SlotSource { static_cast<qarn::SlotOrigin> (7), qarn::domain::makeEmptyPattern() };
    auto longSource = qarn::domain::makeEmptyPattern();
    // This source has a valid origin, so it is kept and just its step count is brought down, from
    // 40 to 16.
    longSource.stepCount = 40;
    s.slotSources[3] = qarn::SlotSource { qarn::SlotOrigin::file, longSource };
    // The pitch may be anything up to 255, so 200 stays. The four switches after it become 1 for
    // any of the values 2, 255, 9 and 3.
    s.slots[4].entries[0] = { 200, 2, 255, 9, 3 };
    s.slotFilled[4] = true;
    // Two of the six survive. Channel 17, the number 128 and the target without a prefix are
    // dropped, and so is "Again", because its target is taken by then. The first entry, refused
    // for its channel, does not use up "param:cutoff", so the second one may have it.
    s.mappings = { { 17, 1, "param:cutoff", "", "", "" }, { 1, 2, "param:cutoff", "Cutoff", "", "" }, { 1, 3, "cutoff", "", "", "" }, { 2, 4, "param:cutoff", "Again", "", "" }, { 3, 128, "param:decay", "", "", "" }, { 4, 5, "ui:pattern.undo", "Undo", "", "" } };

    const auto result = throughHost (qarn::writeSessionState (s));
    ASSERT_TRUE (result.value.has_value()) << result.error;
    const auto& r = *result.value;

    EXPECT_EQ (r.presetKind, 2);
    EXPECT_EQ (r.filter303Version, 4);
    EXPECT_EQ (r.distortionVoicing, 1);
    EXPECT_EQ (r.notesInChannel, 16);
    EXPECT_EQ (r.controllerChannel, 0);
    EXPECT_EQ (r.clockDelayMs, 300);
    EXPECT_EQ (r.clockTargets, (std::vector<SessionState::ClockTarget> { { "@tb03", "TB-03" } }));
    EXPECT_EQ (r.currentSlot, 63);
    EXPECT_EQ (r.slots[63].stepCount, 1);
    // Both copies went through the same corrections, so they agree after the read as they did
    // before the write.
    EXPECT_EQ (r.editedPattern, r.slots[63]);
    EXPECT_EQ (r.slotScales[1], (qarn::domain::ScaleSpec { 2, 4095 }));
    EXPECT_EQ (r.slotScales[2], (qarn::domain::ScaleSpec { 11, 1 }));
    EXPECT_EQ (r.octaveBands[1], (std::array<std::int8_t, 16> { 4, -1, 4, -1, 4, -1, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (r.locks[1], qarn::domain::StepLocks {});
    EXPECT_EQ (r.locks[2].tie, 1u);
    EXPECT_EQ (r.muteMasks[1], 0u);
    EXPECT_FALSE (r.slotSources[1].has_value());
    EXPECT_FALSE (r.slotSources[2].has_value());
    EXPECT_EQ (r.slotSources[3]->pattern.stepCount, 16);
    EXPECT_EQ (r.slots[4].entries[0], (qarn::domain::PatternEntry { 200, 1, 1, 1, 1 }));
    EXPECT_EQ (r.mappings, (std::vector<qarn::MidiMapping> { { 1, 2, "param:cutoff", "Cutoff", "", "" },
                                                             { 4, 5, "ui:pattern.undo", "Undo", "", "" } }));

    // Nothing the mapping reader takes leaves no "MidiMap" at all.
    SessionState unusable;
    // Channel 99 makes the one mapping unusable. The session has to stay readable without it.
    unusable.mappings = { { 99, 1, "param:cutoff", "", "", "" } };
    const auto tree = qarn::writeSessionState (unusable);
    EXPECT_FALSE (child (tree, "MidiMap").isValid());
    EXPECT_TRUE (throughHost (tree).value.has_value());
}

//==============================================================================
TEST (SessionStateProperties, ParseWholeNumberTakesIntsAndPlainDigitTextsOnly)
{
    // Texts may have nine digits at most, and 999999999 fits an int, so no text can overflow. The
    // limit counts digits and not value, so "0000000001" is refused. 4294967301 is 2^32 + 5: cut
    // down to an int it would pass as 5, so the range has to be checked first.
    const struct
    {
        const char* name;
        // The var keeps its type, and the type decides: -7 as an int is taken while "-1" as text
        // is not, and neither 1.0 nor true is converted.
        juce::var value;
        std::optional<int> expected;
    } cases[] = {
        { "int", 42, 42 },
        { "negative int", -7, -7 },
        { "64-bit int inside int", juce::int64 { 5 }, 5 },
        { "64-bit int beyond int", juce::int64 { 4294967301 }, std::nullopt },
        { "digits", "123", 123 },
        { "leading zeros", "007", 7 },
        { "nine digits", "999999999", 999999999 },
        { "ten digits", "0000000001", std::nullopt },
        { "empty", "", std::nullopt },
        { "sign", "-1", std::nullopt },
        { "plus", "+1", std::nullopt },
        { "space", " 1", std::nullopt },
        { "point", "1.0", std::nullopt },
        { "floating-point value", 1.0, std::nullopt },
        { "boolean value", true, std::nullopt },
        { "void", juce::var(), std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qarn::parseWholeNumber (c.value), c.expected);
    }
}

TEST (SessionStateProperties, AttributeReadersGiveTheAbsentValueWhenAbsentAndSayWhatIsWrong)
{
    // Most attributes are text, as after XML, while "flag" and "number" hold a real bool and int,
    // as a tree built in memory may.
    juce::ValueTree element ("Thing", { { "n", "12" }, { "big", "13" }, { "on", "1" }, { "off", "0" }, { "two", "2" }, { "flag", true }, { "word", "hi" }, { "number", 5 } });

    // The absent value 99 lies outside 0 to 5 and is still returned, so it is not checked against
    // the range. The caller has to pass one that makes sense.
    EXPECT_EQ (qarn::readWholeNumber (element, "missing", 0, 5, 99).value, 99);
    // An invalid tree reads as one with no attributes, so a caller can pass on an optional child
    // without checking that it exists.
    EXPECT_EQ (qarn::readWholeNumber (juce::ValueTree(), "n", 0, 5, 99).value, 99);
    EXPECT_EQ (qarn::readWholeNumber (element, "n", 0, 12, 99).value, 12);
    // A value that is present but wrong gives an error and does not fall back to the absent value,
    // so bad data does not turn into a default without notice.
    const auto big = qarn::readWholeNumber (element, "big", 0, 12, 12);
    EXPECT_FALSE (big.value.has_value());
    EXPECT_EQ (big.error, "Session state: property \"big\" in <Thing> should be a whole number from 0 to 12 but is \"13\"");

    EXPECT_EQ (qarn::readBoolProperty (element, "on", false).value, true);
    EXPECT_EQ (qarn::readBoolProperty (element, "off", true).value, false);
    // A real bool is taken here, although parseWholeNumber refuses one.
    EXPECT_EQ (qarn::readBoolProperty (element, "flag", false).value, true);
    const auto two = qarn::readBoolProperty (element, "two", false);
    EXPECT_FALSE (two.value.has_value());
    EXPECT_EQ (two.error, "Session state: property \"two\" in <Thing> should be a whole number from 0 to 1 but is \"2\"");

    EXPECT_EQ (qarn::readTextProperty (element, "missing", "kept").value, juce::String ("kept"));
    EXPECT_EQ (qarn::readTextProperty (element, "word", "kept").value, juce::String ("hi"));
    // Text is not made out of a number. After XML this hardly arises, because attributes come in
    // as text; it matters for trees built in memory.
    const auto number = qarn::readTextProperty (element, "number", "kept");
    EXPECT_FALSE (number.value.has_value());
    EXPECT_EQ (number.error, "Session state: property \"number\" in <Thing> should be text but holds \"5\"");
    EXPECT_EQ (qarn::describeProperty (element, "x"), "property \"x\" in <Thing>");
}

TEST (SessionStateProperties, ChainedReadsStoreInOrderAndStopAtTheFirstRefusal)
{
    const juce::ValueTree element ("Thing", { { "n", "12" }, { "big", "13" }, { "on", "1" }, { "two", "2" }, { "word", "hi" } });

    // The starting values tell a read that was refused or skipped from one that stored something:
    // big must still be 7 and word still "kept".
    int n = 0, big = 7;
    bool on = false, two = false;
    juce::String word = "kept";
    qarn::PropertyReads reads (element);
    // "n" is stored, "big" is refused, and nothing after it is stored. "two" is wrong as well, but
    // the error stays that of "big", and the good values of "on" and "word" are left unread.
    reads.wholeNumber ("n", 0, 12, n).wholeNumber ("big", 0, 12, big).boolean ("two", two).boolean ("on", on).text ("word", word);

    EXPECT_FALSE (reads.passed());
    EXPECT_EQ (reads.error(), "Session state: property \"big\" in <Thing> should be a whole number from 0 to 12 but is \"13\"");
    EXPECT_EQ (n, 12);
    EXPECT_EQ (big, 7);
    EXPECT_FALSE (on);
    EXPECT_EQ (word, "kept");

    qarn::PropertyReads clean (element);
    // The variable's present value serves as the absent value. The first text read sets word to
    // "hi", and the read of "missing" then leaves it so. Variables must therefore hold their
    // defaults before the chain starts.
    EXPECT_TRUE (clean.boolean ("on", on).text ("word", word).text ("missing", word).passed());
    EXPECT_TRUE (clean.error().isEmpty());
    EXPECT_TRUE (on);
    EXPECT_EQ (word, "hi");
}

//==============================================================================
namespace
{
    // One row of the table: an edit that spoils a readable tree, and the whole sentence the reader
    // must answer with.
    struct Refusal
    {
        // It also becomes part of the test's name, so it has to be unique and made of letters and
        // digits, without spaces.
        const char* name;
        // The edited tree is returned and not just changed in place, because a row that renames
        // the root has to hand back another tree.
        std::function<juce::ValueTree (juce::ValueTree)> edit;   // gets the rich session's tree
        const char* error;
    };

    // GoogleTest finds this by the type of its argument and prints the row's name with a failure.
    // Without it, the parameter would be shown as raw bytes.
    void PrintTo (const Refusal& refusal, std::ostream* os)
    {
        *os << refusal.name;
    }

    /** The first element of each type along the path, from the root. */
    juce::ValueTree elementAt (juce::ValueTree element, const std::vector<const char*>& path)
    {
        // An empty path gives the root itself. Where several children share a type the first is
        // taken, so { "Memory", "Slot" } reaches the rich session's slot 5, the number seen in
        // many of the sentences.
        for (auto* type : path)
            element = element.getChildWithName (type);
        return element;
    }

    /** An edit that sets one attribute of the element at the path, as text. */
    std::function<juce::ValueTree (juce::ValueTree)> set (std::vector<const char*> path, const char* name, const char* text)
    {
        // The lambda outlives this call, so it captures by copy. The path is copied whole, but
        // name and text are copied as pointers and must point to string literals or something else
        // that lives as long as the table.
        return [=] (juce::ValueTree root)
        {
            elementAt (root, path).setProperty (name, juce::String::fromUTF8 (text), nullptr);
            return root;
        };
    }

    // Taking an attribute away is not the same as setting it to an empty text: some attributes
    // then get a default, while others, such as "version" or a slot's index, are required.
    std::function<juce::ValueTree (juce::ValueTree)> remove (std::vector<const char*> path, const char* name)
    {
        return [=] (juce::ValueTree root)
        {
            elementAt (root, path).removeProperty (name, nullptr);
            return root;
        };
    }

    /** An edit that changes the tree any other way. */
    std::function<juce::ValueTree (juce::ValueTree)> with (std::function<void (juce::ValueTree&)> change)
    {
        // The change gets the root by reference and can reach any element through child handles.
        // The same root is returned, so this does not suit an edit that needs another root.
        return [=] (juce::ValueTree root)
        {
            change (root);
            return root;
        };
    }

    // The step counts from 0, while the reader's sentences count from 1: step 2 here is reported
    // as "(step 3)".
    juce::ValueTree stepOf (juce::ValueTree pattern, int step)
    {
        return pattern.getChild (step);
    }

    // Each row starts from its own copy of the rich session's tree, so apart from the
    // newer-version row with its bad presetKind, the named fault is what the reader meets first.
    // That row shows the version is checked before anything else. The sentences are compared
    // whole, so a change of wording in a reader has to be made here too.
    const Refusal refusals[] = {
        // The frame.
        { "AnotherRoot", [] (juce::ValueTree r)
          { return renamed (r, "PLUGIN_STATE"); },
          "Session state: expected <VantorelState> but found <PLUGIN_STATE>. This is not Vantorel data." },
        { "NoVersion", remove ({}, "version"), "Session state: <VantorelState> has no \"version\" property" },
        { "NoVersionInLegacyRoot", [] (juce::ValueTree r)
          { r.removeProperty ("version", nullptr); return renamed (r, "FerobindState"); },
          "Session state: <FerobindState> has no \"version\" property" },
        { "VersionZero", set ({}, "version", "0"), "Session state: \"version\" should be a whole number from 1 upwards but is \"0\"" },
        { "VersionNegative", set ({}, "version", "-1"), "Session state: \"version\" should be a whole number from 1 upwards but is \"-1\"" },
        { "VersionWord", set ({}, "version", "one"), "Session state: \"version\" should be a whole number from 1 upwards but is \"one\"" },
        { "VersionLeadingSpace", set ({}, "version", " 1"), "Session state: \"version\" should be a whole number from 1 upwards but is \" 1\"" },
        { "VersionTenDigits", set ({}, "version", "0000000001"),
          "Session state: \"version\" should be a whole number from 1 upwards but is \"0000000001\"" },
        { "VersionNewer", set ({}, "version", "2"),
          "Session state: saved by a newer Vantorel (state version 2; this build reads up to 1). Update the plugin to open this session's settings." },
        { "NewerEvenWhenEverythingElseIsWrong", with ([] (juce::ValueTree& r)
                                                      { r.setProperty ("version", "7", nullptr); r.setProperty ("presetKind", "9", nullptr); }),
          "Session state: saved by a newer Vantorel (state version 7; this build reads up to 1). Update the plugin to open this session's settings." },

        // Root attributes.
        { "PanelColourSevenDigits", set ({}, "panelColour", "fff0000"), "Session state: panelColour should be 8 hex digits (AARRGGBB) but is \"fff0000\"" },
        { "PanelColourNineDigits", set ({}, "panelColour", "ffff00000"), "Session state: panelColour should be 8 hex digits (AARRGGBB) but is \"ffff00000\"" },
        { "PanelColourNotHex", set ({}, "panelColour", "ff00ff0g"), "Session state: panelColour should be 8 hex digits (AARRGGBB) but is \"ff00ff0g\"" },
        { "PresetKindThree", set ({}, "presetKind", "3"),
          "Session state: property \"presetKind\" in <VantorelState> should be a whole number from 0 to 2 but is \"3\"" },
        { "PresetKindWithPlus", set ({}, "presetKind", "+1"),
          "Session state: property \"presetKind\" in <VantorelState> should be a whole number from 0 to 2 but is \"+1\"" },
        { "PresetKindWithPoint", set ({}, "presetKind", "1.0"),
          "Session state: property \"presetKind\" in <VantorelState> should be a whole number from 0 to 2 but is \"1.0\"" },
        { "PresetKindTenDigits", set ({}, "presetKind", "0000000001"),
          "Session state: property \"presetKind\" in <VantorelState> should be a whole number from 0 to 2 but is \"0000000001\"" },
        { "SwitchOfTwo", set ({}, "presetModified", "2"),
          "Session state: property \"presetModified\" in <VantorelState> should be a whole number from 0 to 1 but is \"2\"" },
        { "Filter303VersionZero", set ({}, "filter303Version", "0"),
          "Session state: property \"filter303Version\" in <VantorelState> should be a whole number from 1 to 4 but is \"0\"" },
        { "Filter303VersionFive", set ({}, "filter303Version", "5"),
          "Session state: property \"filter303Version\" in <VantorelState> should be a whole number from 1 to 4 but is \"5\"" },
        { "DistortionVoicingThree", set ({}, "distortionVoicing", "3"),
          "Session state: property \"distortionVoicing\" in <VantorelState> should be a whole number from 1 to 2 but is \"3\"" },
        { "ModelLockedWord", set ({}, "modelLocked", "true"),
          "Session state: property \"modelLocked\" in <VantorelState> should be a whole number from 0 to 1 but is \"true\"" },

        // Calibrations.
        { "CalibrationValueMissing", remove ({ "Calibration" }, "envHighOct"),
          "Session state: property \"envHighOct\" in <Calibration> should be a number but is \"\"" },
        { "CalibrationValueWithUnit", set ({ "Calibration" }, "cutoffLowHz", " 250 Hz"),
          "Session state: property \"cutoffLowHz\" in <Calibration> should be a number but is \" 250 Hz\"" },
        { "CalibrationValueBeyondFloat", set ({ "Calibration" }, "cutoffHighHz", "1e999"),
          "Session state: <Calibration> does not hold together: a value that is not a number" },
        { "CalibrationValueJustBeyondFloat", set ({ "Calibration" }, "envLowOct", "-1e39"),
          "Session state: <Calibration> does not hold together: a value that is not a number" },
        { "CalibrationCutoffsEqual", with ([] (juce::ValueTree& r)
                                           { child (r, "Calibration").setProperty ("cutoffLowHz", "1000", nullptr);
                                                                     // Both ends are 1000 now. Each is a good number on
                                                                     // its own, so what refuses them is the rule that low
                                                                     // lies strictly below high.
                                                                     child (r, "Calibration").setProperty ("cutoffHighHz", "1000", nullptr); }),
          "Session state: <Calibration> does not hold together: cutoff low (1 kHz) not below high (1 kHz)" },
        { "DecidedCalibrationOutOfRange", set ({ "CalibrationDecidedFor" }, "accentHighOct", "4.5"),
          "Session state: <CalibrationDecidedFor> does not hold together: accent 0 - 4.5 oct (0 to 4, low not above high)" },

        // Device.
        { "NotesChannelSeventeen", set ({ "Device" }, "notesInChannel", "17"),
          "Session state: property \"notesInChannel\" in <Device> should be a whole number from 0 to 16 but is \"17\"" },
        { "ControllerChannelNegative", set ({ "Device" }, "controllerChannel", "-1"),
          "Session state: property \"controllerChannel\" in <Device> should be a whole number from 0 to 16 but is \"-1\"" },
        { "ClockOutTwo", set ({ "Device" }, "clockOut", "2"),
          "Session state: property \"clockOut\" in <Device> should be a whole number from 0 to 1 but is \"2\"" },
        { "RoutingSwitchWord", set ({ "Device" }, "td3ReceivesTb03", "on"),
          "Session state: property \"td3ReceivesTb03\" in <Device> should be a whole number from 0 to 1 but is \"on\"" },
        { "ClockDelayBelow", set ({ "Device" }, "clockDelayMs", "-101"),
          "Session state: property \"clockDelayMs\" in <Device> should be a whole number of ms from -100 to 300 but is \"-101\"" },
        { "ClockDelayAbove", set ({ "Device" }, "clockDelayMs", "301"),
          "Session state: property \"clockDelayMs\" in <Device> should be a whole number of ms from -100 to 300 but is \"301\"" },
        { "ClockDelayLoneMinus", set ({ "Device" }, "clockDelayMs", "-"),
          "Session state: property \"clockDelayMs\" in <Device> should be a whole number of ms from -100 to 300 but is \"-\"" },
        { "ClockDelayTwoMinuses", set ({ "Device" }, "clockDelayMs", "--5"),
          "Session state: property \"clockDelayMs\" in <Device> should be a whole number of ms from -100 to 300 but is \"--5\"" },
        { "ClockDelayPlus", set ({ "Device" }, "clockDelayMs", "+5"),
          "Session state: property \"clockDelayMs\" in <Device> should be a whole number of ms from -100 to 300 but is \"+5\"" },
        { "ClockOutputOfAnotherName", with ([] (juce::ValueTree& r)
                                            { child (child (r, "Device"), "ClockTargets").appendChild (juce::ValueTree ("Output"), nullptr); }),
          "Session state: <Output> in <ClockTargets> is not a clock output" },
        { "ClockOutputWithoutIdentifier", with ([] (juce::ValueTree& r)
                                                { child (child (r, "Device"), "ClockTargets").getChild (0).removeProperty ("identifier", nullptr); }),
          "Session state: a clock output in <ClockTargets> has no identifier" },

        // The edited pattern.
        { "PatternWithOnlyAGroup", remove ({ "Pattern" }, "locationPattern"),
          "Session state: <Pattern> has only one of locationGroup and locationPattern; both or neither." },
        { "PatternWithOnlyAPatternNumber", remove ({ "Pattern" }, "locationGroup"),
          "Session state: <Pattern> has only one of locationGroup and locationPattern; both or neither." },
        { "PatternGroupFour", set ({ "Pattern" }, "locationGroup", "4"),
          "Session state: property \"locationGroup\" in <Pattern> should be a whole number from 0 to 3 but is \"4\"" },
        { "PatternStepCountZero", set ({ "Pattern" }, "stepCount", "0"),
          "Session state: property \"stepCount\" in <Pattern> should be a whole number from 1 to 16 but is \"0\"" },
        { "PatternWithFifteenSteps", with ([] (juce::ValueTree& r)
                                           { child (r, "Pattern").removeChild (3, nullptr); }),
          "Session state: <Pattern> has 15 <Step> elements; it must have exactly 16." },
        { "PatternWithSeventeenSteps", with ([] (juce::ValueTree& r)
                                             { child (r, "Pattern").appendChild (juce::ValueTree ("Step"), nullptr); }),
          "Session state: <Pattern> has 17 <Step> elements; it must have exactly 16." },
        { "PitchAbove255", with ([] (juce::ValueTree& r)
                                 { stepOf (child (r, "Pattern"), 2).setProperty ("pitch", "256", nullptr); }),
          "Session state: property \"pitch\" in <Step> should be a whole number from 0 to 255 but is \"256\" (step 3)" },
        { "AccentWord", with ([] (juce::ValueTree& r)
                              { stepOf (child (r, "Pattern"), 15).setProperty ("accent", "yes", nullptr); }),
          "Session state: property \"accent\" in <Step> should be a whole number from 0 to 1 but is \"yes\" (step 16)" },

        // Memory.
        { "CurrentSlot64", set ({ "Memory" }, "currentSlot", "64"),
          "Session state: property \"currentSlot\" in <Memory> should be a whole number from 0 to 63 but is \"64\"" },
        { "MemorySlotWithoutIndex", remove ({ "Memory", "Slot" }, "index"), "Session state: a <Slot> in <Memory> has no \"index\"." },
        { "MemorySlot64", set ({ "Memory", "Slot" }, "index", "64"),
          "Session state: property \"index\" in <Slot> should be a whole number from 0 to 63 but is \"64\"" },
        { "MemorySlotTwice", with ([] (juce::ValueTree& r)
                                   { child (r, "Memory").appendChild (child (child (r, "Memory"), "Slot").createCopy(), nullptr); }),
          "Session state: <Memory> has slot 5 twice." },
        { "MemorySlotWithoutPattern", with ([] (juce::ValueTree& r)
                                            { child (child (r, "Memory"), "Slot").removeAllChildren (nullptr); }),
          "Session state: <Slot index=\"5\"> holds no <Pattern>." },
        { "MemorySlotWithABadStep", with ([] (juce::ValueTree& r)
                                          { stepOf (child (child (child (r, "Memory"), "Slot"), "Pattern"), 1).setProperty ("tie", "-1", nullptr); }),
          "Session state: property \"tie\" in <Step> should be a whole number from 0 to 1 but is \"-1\" (step 2) (memory slot 5)" },

        // Scales.
        { "UnsetSlot64", set ({ "Scales" }, "unset", "3, 64"), "Session state: <Scales unset=\"3, 64\"> has \"64\", not a slot 0-63." },
        { "UnsetSlotNegative", set ({ "Scales" }, "unset", "-1,3"), "Session state: <Scales unset=\"-1,3\"> has \"-1\", not a slot 0-63." },
        { "UnsetSlotWord", set ({ "Scales" }, "unset", "3,five"), "Session state: <Scales unset=\"3,five\"> has \"five\", not a slot 0-63." },
        { "ScaleWithoutMask", remove ({ "Scales", "Scale" }, "scaleMask"), "Session state: a <Scale> in <Scales> needs index, scaleRoot and scaleMask." },
        { "ScaleRootTwelve", set ({ "Scales", "Scale" }, "scaleRoot", "12"),
          "Session state: property \"scaleRoot\" in <Scale> should be a whole number from 0 to 11 but is \"12\"" },
        { "ScaleMaskAbove", set ({ "Scales", "Scale" }, "scaleMask", "4096"),
          "Session state: property \"scaleMask\" in <Scale> should be a whole number from 0 to 4095 but is \"4096\"" },
        { "ScaleTwice", with ([] (juce::ValueTree& r)
                              { child (r, "Scales").appendChild (child (child (r, "Scales"), "Scale").createCopy(), nullptr); }),
          "Session state: <Scales> has slot 5 twice." },

        // Octaves.
        { "OctavesWithoutIndex", remove ({ "Octaves", "Slot" }, "index"), "Session state: a <Slot> in <Octaves> needs an index." },
        { "OctavesTwice", with ([] (juce::ValueTree& r)
                                { child (r, "Octaves").appendChild (child (child (r, "Octaves"), "Slot").createCopy(), nullptr); }),
          "Session state: <Octaves> has slot 5 twice." },
        { "FifteenBands", set ({ "Octaves", "Slot" }, "bands", "x,x,x,x,x,x,x,x,x,x,x,x,x,x,x"),
          "Session state: <Octaves> slot 5 has 15 bands; it must have 16 (\"x\" for none)." },
        { "NoBands", remove ({ "Octaves", "Slot" }, "bands"), "Session state: <Octaves> slot 5 has 0 bands; it must have 16 (\"x\" for none)." },
        { "BandUpperCaseX", set ({ "Octaves", "Slot" }, "bands", "x,X,x,x,x,x,x,x,x,x,x,x,x,x,x,x"),
          "Session state: <Octaves> slot 5 step 2 is \"X\"; it should be -1 to 4, or x." },
        { "BandFive", set ({ "Octaves", "Slot" }, "bands", "x,x,x,x,x,x,x,x,x,x,x,x,x,x,x, 5"),
          "Session state: <Octaves> slot 5 step 16 is \"5\"; it should be -1 to 4, or x." },
        { "BandMinusTwo", set ({ "Octaves", "Slot" }, "bands", "-2,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x"),
          "Session state: <Octaves> slot 5 step 1 is \"-2\"; it should be -1 to 4, or x." },
        { "BandEmpty", set ({ "Octaves", "Slot" }, "bands", "x,,x,x,x,x,x,x,x,x,x,x,x,x,x,x"),
          "Session state: <Octaves> slot 5 step 2 is \"\"; it should be -1 to 4, or x." },
        { "BandWithAPoint", set ({ "Octaves", "Slot" }, "bands", "x,x,1.5,x,x,x,x,x,x,x,x,x,x,x,x,x"),
          "Session state: <Octaves> slot 5 step 3 is \"1.5\"; it should be -1 to 4, or x." },

        // Locks and mutes.
        { "LocksWithoutIndex", remove ({ "Locks", "Slot" }, "index"), "Session state: a <Slot> in <Locks> needs an index." },
        { "LocksTwice", with ([] (juce::ValueTree& r)
                              { child (r, "Locks").appendChild (child (child (r, "Locks"), "Slot").createCopy(), nullptr); }),
          "Session state: <Locks> has slot 5 twice." },
        { "LockOfFifteen", set ({ "Locks", "Slot" }, "accent", "000000000000000"),
          "Session state: <Locks> slot 5 accent is \"000000000000000\"; it should be 16 of 0 or 1." },
        { "LockWithATwo", set ({ "Locks", "Slot" }, "octave", "0000000020000000"),
          "Session state: <Locks> slot 5 octave is \"0000000020000000\"; it should be 16 of 0 or 1." },
        { "MutesWithoutIndex", remove ({ "Mutes", "Slot" }, "index"), "Session state: a <Slot> in <Mutes> needs an index." },
        { "MutesIndexWord", set ({ "Mutes", "Slot" }, "index", "five"),
          "Session state: property \"index\" in <Slot> should be a whole number from 0 to 63 but is \"five\"" },
        { "MutesTwice", with ([] (juce::ValueTree& r)
                              { child (r, "Mutes").appendChild (child (child (r, "Mutes"), "Slot").createCopy(), nullptr); }),
          "Session state: <Mutes> has slot 5 twice." },
        { "MutesWithoutSteps", remove ({ "Mutes", "Slot" }, "steps"), "Session state: <Mutes> slot 5 steps is \"\"; it should be 16 of 0 or 1." },
        { "MutesOfSeventeen", set ({ "Mutes", "Slot" }, "steps", "11000000000000000"),
          "Session state: <Mutes> slot 5 steps is \"11000000000000000\"; it should be 16 of 0 or 1." },

        // Sources.
        { "SourceWithoutAttributes", with ([] (juce::ValueTree& r)
                                           { child (child (r, "Sources"), "Source").removeAllProperties (nullptr); }),
          "Session state: a <Source> in <Sources> needs an index." },
        { "SourceWithoutIndex", remove ({ "Sources", "Source" }, "index"), "Session state: a <Source> in <Sources> needs an index." },
        { "SourceTwice", with ([] (juce::ValueTree& r)
                               { child (r, "Sources").appendChild (child (child (r, "Sources"), "Source").createCopy(), nullptr); }),
          "Session state: <Sources> has slot 5 twice." },
        { "SourceOriginCapital", set ({ "Sources", "Source" }, "origin", "Unit"),
          "Session state: <Source index=\"5\"> origin is \"Unit\"; it should be \"unit\" or \"file\"." },
        { "SourceOriginWithSpaces", set ({ "Sources", "Source" }, "origin", " unit "),
          "Session state: <Source index=\"5\"> origin is \" unit \"; it should be \"unit\" or \"file\"." },
        { "SourceWithoutOrigin", remove ({ "Sources", "Source" }, "origin"),
          "Session state: <Source index=\"5\"> origin is \"\"; it should be \"unit\" or \"file\"." },
        { "SourceWithoutPattern", with ([] (juce::ValueTree& r)
                                        { child (child (r, "Sources"), "Source").removeAllChildren (nullptr); }),
          "Session state: <Source index=\"5\"> holds no <Pattern>." },
        { "SourceWithABadPattern", set ({ "Sources", "Source", "Pattern" }, "triplet", "3"),
          "Session state: property \"triplet\" in <Pattern> should be a whole number from 0 to 1 but is \"3\" (source of slot 5)" },

        // The mappings.
        { "MappingChannelSeventeen", set ({ "MidiMap", "Map" }, "channel", "17"),
          "Session state: MIDI map entry 1: channel is \"17\"; it should be 0 (any) to 16." },
        { "MappingOfAnotherName", with ([] (juce::ValueTree& r)
                                        { child (r, "MidiMap").appendChild (juce::ValueTree ("Other"), nullptr); }),
          "Session state: MIDI map entry 3 is <Other>, expected <Map>." },
        { "TargetMappedTwice", with ([] (juce::ValueTree& r)
                                     { child (r, "MidiMap").getChild (1).setProperty ("target", "param:cutoff", nullptr); }),
          "Session state: MIDI map: \"param:cutoff\" is mapped twice." },

        // The tool settings and the parameter values.
        { "DensityAbove", set ({ "Editor" }, "density", "101"),
          "Session state: property \"density\" in <Editor> should be a whole number from 0 to 100 but is \"101\"" },
        { "ParameterWithAComma", set ({ "Parameters", "PARAM" }, "value", "1,5"),
          "Session state: parameter \"cutoff\" has value \"1,5\", which is not a number." },
        { "ParameterWord", set ({ "Parameters", "PARAM" }, "value", "abc"), "Session state: parameter \"cutoff\" has value \"abc\", which is not a number." },
        { "ParameterWithoutValue", remove ({ "Parameters", "PARAM" }, "value"), "Session state: parameter \"cutoff\" has value \"\", which is not a number." },
        { "ParameterWithoutId", remove ({ "Parameters", "PARAM" }, "id"), "Session state: parameter \"\" has value \"0.5\", which is not a number." },
    };

    // The fixture holds no state; the row that GetParam returns is all a test needs.
    class SessionStateRefusals : public testing::TestWithParam<Refusal>
    {
    };
}

TEST_P (SessionStateRefusals, GiveTheSentenceAndNoSession)
{
    // The tree is written anew for each row, so no edit carries over to another.
    const auto tree = GetParam().edit (richTree());
    const auto result = throughHost (tree);
    EXPECT_FALSE (result.value.has_value());
    // The table's sentences are UTF-8 bytes, as is the text that set stores, so both are decoded
    // in the same way before they are compared.
    EXPECT_EQ (result.error, juce::String::fromUTF8 (GetParam().error));

    // A tree handed over in memory is refused the same way.
    const auto inMemory = qarn::readSessionState (tree);
    // The table's edits store text, the form values have after XML, so the sentence must be the
    // same without the trip through the host's block.
    EXPECT_FALSE (inMemory.value.has_value());
    EXPECT_EQ (inMemory.error, juce::String::fromUTF8 (GetParam().error));
}

// The last argument names each test after its row. GoogleTest does not accept two tests of one
// name, nor a name with spaces in it.
INSTANTIATE_TEST_SUITE_P (SessionStateReader, SessionStateRefusals, testing::ValuesIn (refusals),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST (SessionStateReader, TheBaseOfTheRefusalTableReads)
{
    // If the rich tree itself were refused, every row would fail with that one sentence. This test
    // then shows the cause directly.
    ASSERT_TRUE (throughHost (richTree()).value.has_value()) << throughHost (richTree()).error;
}

TEST (SessionStateReader, AnEmptyTreeHasNothingToRead)
{
    // An invalid tree has no root name to report, so it gets a sentence of its own and not the one
    // about an unexpected root.
    const auto result = qarn::readSessionState (juce::ValueTree());
    EXPECT_FALSE (result.value.has_value());
    EXPECT_EQ (result.error, "Session state: nothing to read (the tree is empty)");
}

TEST (SessionStateReader, ValuesOnlyATreeInMemoryCanHoldAreRefusedToo)
{
    // 4294967297 is 2^32 + 1 and would pass as version 1 if it were cut down to an int. The
    // boolean shows as "1" in its sentence and is refused all the same, because the type counts
    // and not the printed form.
    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> change;
        const char* error;
    } cases[] = {
        { "number as text", [] (juce::ValueTree& r)
          { r.setProperty ("presetName", 5, nullptr); },
          "Session state: property \"presetName\" in <VantorelState> should be text but holds \"5\"" },
        { "floating-point whole number", [] (juce::ValueTree& r)
          { r.setProperty ("presetKind", 1.0, nullptr); },
          "Session state: property \"presetKind\" in <VantorelState> should be a whole number from 0 to 2 but is \"1.0\"" },
        { "64-bit version beyond int", [] (juce::ValueTree& r)
          { r.setProperty ("version", juce::int64 { 4294967297 }, nullptr); },
          "Session state: \"version\" should be a whole number from 1 upwards but is \"4294967297\"" },
        { "boolean parameter value", [] (juce::ValueTree& r)
          { child (child (r, "Parameters"), "PARAM").setProperty ("value", true, nullptr); },
          "Session state: parameter \"cutoff\" has value \"1\", which is not a number." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = richTree();
        c.change (tree);
        // The trees go straight to the reader. On the way through XML the number 5 would become
        // the text "5", a valid preset name, and the case would be lost.
        const auto result = qarn::readSessionState (tree);
        EXPECT_FALSE (result.value.has_value());
        EXPECT_EQ (result.error, c.error);
    }

    // Booleans and ints made in memory are what the readers expect of switches and numbers.
    auto tree = richTree();
    // The counterpart to the cases above: a real bool for a switch, and a negative int for the
    // delay, the one whole number here whose range goes below 0.
    tree.setProperty ("presetModified", true, nullptr);
    child (tree, "Device").setProperty ("clockDelayMs", -40, nullptr);
    const auto result = qarn::readSessionState (tree);
    ASSERT_TRUE (result.value.has_value()) << result.error;
    EXPECT_TRUE (result.value->presetModified);
    EXPECT_EQ (result.value->clockDelayMs, -40);
}

TEST (SessionStateReader, AcceptsTheFormsThePartsAllow)
{
    // Leading zeros do not count, so "004" is 4 and "-007" is -7. An empty "ClockTargets" means no
    // clock outputs, while a missing "Device" brings back the default ones, so the two must not be
    // treated alike.
    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> change;
        // Where this just returns true, the case asks no more than that the tree is read;
        // otherwise it checks the value the changed form has to give.
        std::function<bool (const SessionState&)> holds;
    } cases[] = {
        { "version with a leading zero", [] (juce::ValueTree& r)
          { r.setProperty ("version", "01", nullptr); },
          [] (auto&)
          { return true; } },
        { "unknown root attribute and child", [] (juce::ValueTree& r)
          { r.setProperty ("futureThing", "x", nullptr); r.appendChild (juce::ValueTree ("Future"), nullptr); },
          [] (auto&)
          { return true; } },
        { "upper-case hex colour", [] (juce::ValueTree& r)
          { r.setProperty ("panelColour", "FFAB12CD", nullptr); },
          [] (const SessionState& s)
          { return s.panelColour == 0xffab12cd; } },
        { "switches 1 and 0", [] (juce::ValueTree& r)
          { r.setProperty ("filter303", "1", nullptr); r.setProperty ("modelLocked", "0", nullptr); },
          [] (const SessionState& s)
          { return s.filter303 && ! s.modelLocked; } },
        { "whole number with leading zeros", [] (juce::ValueTree& r)
          { r.setProperty ("filter303Version", "004", nullptr); },
          [] (const SessionState& s)
          { return s.filter303Version == 4; } },
        { "clock delay -100", [] (juce::ValueTree& r)
          { child (r, "Device").setProperty ("clockDelayMs", "-100", nullptr); },
          [] (const SessionState& s)
          { return s.clockDelayMs == -100; } },
        { "clock delay 300", [] (juce::ValueTree& r)
          { child (r, "Device").setProperty ("clockDelayMs", "300", nullptr); },
          [] (const SessionState& s)
          { return s.clockDelayMs == 300; } },
        { "clock delay -007", [] (juce::ValueTree& r)
          { child (r, "Device").setProperty ("clockDelayMs", "-007", nullptr); },
          [] (const SessionState& s)
          { return s.clockDelayMs == -7; } },
        { "notes channel 16", [] (juce::ValueTree& r)
          { child (r, "Device").setProperty ("notesInChannel", "16", nullptr); },
          [] (const SessionState& s)
          { return s.notesInChannel == 16; } },
        { "clock output without name", [] (juce::ValueTree& r)
          { child (child (r, "Device"), "ClockTargets").getChild (0).removeProperty ("name", nullptr); },
          [] (const SessionState& s)
          { return s.clockTargets == std::vector<SessionState::ClockTarget> { { "@td3", "" } }; } },
        { "no clock outputs", [] (juce::ValueTree& r)
          { child (child (r, "Device"), "ClockTargets").removeAllChildren (nullptr); },
          [] (const SessionState& s)
          { return s.clockTargets.empty(); } },
        { "no device", [] (juce::ValueTree& r)
          { r.removeChild (child (r, "Device"), nullptr); },
          [] (const SessionState& s)
          { return s.clockTargets == SessionState().clockTargets && s.notesInChannel == 0; } },
        { "no calibrations", [] (juce::ValueTree& r)
          { r.removeChild (child (r, "Calibration"), nullptr); r.removeChild (child (r, "CalibrationDecidedFor"), nullptr); },
          [] (const SessionState& s)
          { return s.calibration == qarn::CalibrationValues { 30, 12000, 0, 5, 0, 2 } && ! s.calibrationDecided; } },
        { "calibration number with spaces and an exponent", [] (juce::ValueTree& r)
          { child (r, "Calibration").setProperty ("cutoffHighHz", " 1.2e4 ", nullptr); },
          [] (const SessionState& s)
          { return s.calibration.cutoffHighHz == 12000.0f; } },
        { "parameter values 0.5 and -12 and an unknown id", [] (juce::ValueTree& r)
          {
              // The rich session has two parameters. Adding one with an unknown id and one element
              // of another type makes four, and all four are kept. The value " 1e-3 " shows that
              // spaces and an exponent are allowed.
              auto parameters = child (r, "Parameters");
              parameters.getChild (1).setProperty ("value", "-12", nullptr);
              parameters.appendChild (juce::ValueTree ("PARAM", { { "id", "noSuchParameter" }, { "value", " 1e-3 " } }), nullptr);
              parameters.appendChild (juce::ValueTree ("Other"), nullptr); },
          [] (const SessionState& s)
          { return s.parameters.getNumChildren() == 4 && s.parameters.getChild (3).hasType ("Other"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = richTree();
        c.change (tree);
        const auto result = throughHost (tree);
        // This asserts because the line after it uses the session, which is not there after a
        // refusal.
        ASSERT_TRUE (result.value.has_value()) << result.error;
        EXPECT_TRUE (c.holds (*result.value));
    }
}

//==============================================================================
TEST (SessionStateData, RefusesBlocksThatAreNotTheBinaryXmlForm)
{
    // The size in the sentence is that of the whole block, with the wrapper's bytes counted in,
    // and not the length of the XML text.
    const auto notXml = [] (int size)
    { return "Session state: " + juce::String (size) + " bytes from the host are not Vantorel XML (bad magic number or unparseable)"; };

    // One real byte gives a pointer that is not null, so a size of 0 or below is tested apart from
    // a null pointer. Either one is enough to be refused, and the size is reported as it was
    // passed.
    char byte = 'V';
    EXPECT_EQ (qarn::readSessionStateData (nullptr, 0).error, "Session state: the host passed no data (0 bytes)");
    EXPECT_EQ (qarn::readSessionStateData (nullptr, 100).error, "Session state: the host passed no data (100 bytes)");
    EXPECT_EQ (qarn::readSessionStateData (&byte, 0).error, "Session state: the host passed no data (0 bytes)");
    EXPECT_EQ (qarn::readSessionStateData (&byte, -5).error, "Session state: the host passed no data (-5 bytes)");

    // These bytes have the length of a real block but do not start with the magic number.
    const std::vector<char> hundred (100, 'a');
    EXPECT_EQ (qarn::test::readBlock (hundred).error, notXml (100));

    const auto random = qarn::test::randomBytes (65536, 7);
    EXPECT_EQ (qarn::test::readBlock (random).error, notXml (65536));

    // An empty text still takes 9 bytes: 4 for the magic number, 4 for the length and 1 for the
    // zero at the end.
    auto noText = qarn::test::wrappedText ("");
    EXPECT_EQ (qarn::test::readBlock (noText).error, notXml (9));

    auto header = qarn::test::wrappedText ("<VantorelState version=\"1\"/>");
    // Eight bytes are the header alone. The length in it promises a text of which nothing is
    // there.
    header.resize (8);
    EXPECT_EQ (qarn::test::readBlock (header).error, notXml (8));

    auto negativeLength = qarn::test::wrappedText ("<VantorelState version=\"1\"/>");
    // Byte 7 is the highest byte of the little-endian length, so 0x80 sets the sign bit and the
    // length reads as negative.
    negativeLength[7] = static_cast<char> (0x80);
    EXPECT_EQ (qarn::test::readBlock (negativeLength).error, notXml (static_cast<int> (negativeLength.size())));

    // The header is right and the whole text is there, but <Device> is not closed, so the parser
    // is what turns it down.
    const auto unparseable = qarn::test::wrappedText ("<VantorelState version=\"1\"><Device></VantorelState>");
    EXPECT_EQ (qarn::test::readBlock (unparseable).error, notXml (static_cast<int> (unparseable.size())));
}

// JUCE's parser takes a text cut after any attribute of the root as a whole document, so that a
// block cut short read as a session with nearly everything at its defaults.
TEST (SessionStateData, EveryCutOfASavedBlockIsRefusedWithoutASession)
{
    const auto block = qarn::test::hostBlock (richTree());
    const auto* bytes = static_cast<const char*> (block.getData());

    // Steps of 7 sample the block without trying each length, and the longest cut is at least
    // three bytes short of the whole.
    for (size_t cut = 1; cut + 2 < block.getSize(); cut += 7)
    {
        // Copied into an allocation of exactly that size, so that a read past it is caught.
        const std::vector<char> truncated (bytes, bytes + cut);
        const auto result = qarn::test::readBlock (truncated);
        // The assert stops at the first cut that gives a session and prints where it was, instead
        // of reporting the same failure for many lengths.
        ASSERT_FALSE (result.value.has_value()) << cut;
        ASSERT_TRUE (result.error.startsWith ("Session state: ")) << cut;
    }
}

// Larger than any state the system writes: refused before the text is copied out of the block.
TEST (SessionStateData, ABlockLargerThanAnyStateIsRefusedUnread)
{
    const std::string root = "<VantorelState version=\"1\"/>";
    // Spaces after the root are valid XML, so they bring the text to exactly the allowed size
    // without changing what it says.
    const auto atTheBound = qarn::test::wrappedText (root + std::string (qarn::maxXmlTextBytes - root.size(), ' '));
    EXPECT_TRUE (qarn::test::readBlock (atTheBound).value.has_value());

    // One space more is refused. The sentence gives the size of the whole block: 33554432 + 1
    // bytes of text and 9 of wrapper make 33554442.
    const auto over = qarn::test::wrappedText (root + std::string (qarn::maxXmlTextBytes - root.size() + 1, ' '));
    EXPECT_EQ (qarn::test::readBlock (over).error, "Session state: " + juce::String (static_cast<juce::int64> (over.size())) + " bytes from the host are more than any Vantorel state holds (at most 33554432 bytes of XML)");
}

TEST (SessionStateData, TheXmlOfAnotherProgramIsNotVantorelData)
{
    // The text is well formed, declaration and all, so it gets past the parser and is refused by
    // its root's name and not as unreadable bytes.
    const auto result = qarn::test::readBlock (qarn::test::wrappedText ("<?xml version=\"1.0\"?>\n<PluginState version=\"1\"><PARAM id=\"x\"/></PluginState>"));
    EXPECT_EQ (result.error, "Session state: expected <VantorelState> but found <PluginState>. This is not Vantorel data.");
}

TEST (SessionStateData, ALargeBlockOfGarbageBehindTheMagicNumberIsRefused)
{
    auto block = qarn::test::wrappedText ("<VantorelState version=\"1\">");
    const auto garbage = qarn::test::randomBytes (8 * 1024 * 1024, 11);
    // The garbage goes in before the last byte, so the block still ends with its terminating zero.
    block.insert (block.end() - 1, garbage.begin(), garbage.end());
    // The wrapper wrote the length of the short text. It has to be set again to the new size less
    // the 8 header bytes and the final zero, or the header would not cover the garbage.
    const auto length = static_cast<juce::uint32> (block.size() - 9);
    std::memcpy (block.data() + 4, &length, 4);

    const auto result = qarn::test::readBlock (block);
    EXPECT_FALSE (result.value.has_value());
    // Only the start of the sentence is checked, as it does not matter which of the checks turns
    // the garbage down.
    EXPECT_TRUE (result.error.startsWith ("Session state: ")) << result.error;
}

// A text whose last byte starts a multi-byte sequence made JUCE's unwrapping read past the end
// of the host's block; the address sanitizer build shows it.
TEST (SessionStateData, ASequenceCutByTheEndOfTheBlockIsNotReadPast)
{
    const juce::String text ("<Other/>");
    // Eight bytes of header and nine of text. "<Other/>" fills eight of the nine, and the last is
    // set below. The vector has exactly this size, so that a read beyond it can be caught.
    std::vector<char> block (8 + 9);
    const juce::uint32 header[] = { 0x21324356, 9 };
    std::memcpy (block.data(), header, 8);
    std::memcpy (block.data() + 8, text.toRawUTF8(), 8);
    // In UTF-8, 0xf0 announces a sequence of four bytes. It stands in the last byte of the block,
    // so the other three would lie outside it.
    block.back() = static_cast<char> (0xf0);

    const auto result = qarn::test::readBlock (block);
    // The sentence names <Other>, so the text before the broken sequence was still read and
    // parsed.
    EXPECT_EQ (result.error, "Session state: expected <VantorelState> but found <Other>. This is not Vantorel data.");
}

// JUCE's parser expands an entity that names itself until the stack runs out, so that a crafted
// session (or preset, or calibration) file crashed the program.
TEST (SessionStateData, AnEntityThatExpandsItselfIsRefusedInsteadOfCrashing)
{
    // The entity x contains itself, and the attribute refers to it, which is what would set off
    // the expansion. Defining it alone would not be enough.
    const juce::String text ("<!DOCTYPE a [<!ENTITY y \"1\"> <!ENTITY x \"abcd&x;\">]><VantorelState version=\"1\" presetName=\"&x;\"/>");
    const auto result = qarn::test::readBlock (qarn::test::wrappedText (text));
    EXPECT_FALSE (result.value.has_value());
    // Just the end of the sentence is compared, which leaves out the number of bytes.
    EXPECT_TRUE (result.error.endsWith ("bytes from the host are not Vantorel XML (bad magic number or unparseable)"));
}

TEST (SessionStateData, DeepNestingIsRefusedBeforeTheParserSeesIt)
{
    // With 100000 levels, a parser that calls itself for each one would run out of stack, so a
    // test that ends at all shows that the text was stopped earlier.
    const auto text = "<VantorelState version=\"1\">" + qarn::test::deeplyNested (100000);
    const auto result = qarn::test::readBlock (qarn::test::wrappedText (text));
    EXPECT_FALSE (result.value.has_value());
    EXPECT_TRUE (result.error.endsWith ("are not Vantorel XML (bad magic number or unparseable)"));
}

// JUCE's parser skips an instruction inside an element again each time it meets the text after
// it, and nests a level for each unknown entity whose name holds markup or each tag whose "/>"
// a comment hides; none of these reaches it.
TEST (SessionStateData, TextsThatHangOrCrashTheParserAreNotVantorelXml)
{
    // With so many copies, a parser that nests one level for each would run out of stack; a few
    // would be parsed without trouble and show nothing.
    const auto repeated = [] (const char* part)
    { return juce::String::repeatedString (part, 100000); };
    const juce::String texts[] = { "<VantorelState version=\"1\"><?p?>text</VantorelState>",
                                   "<VantorelState version=\"1\">" + repeated ("<a>&</a>;") + "</VantorelState>",
                                   "<VantorelState version=\"1\">" + repeated ("<a <!-- /> -->>") + "</VantorelState>" };
    // If one of these did reach the parser, the run would hang or crash and not report a failed
    // expectation.
    for (const auto& text : texts)
    {
        const auto block = qarn::test::wrappedText (text);
        const auto result = qarn::test::readBlock (block);
        EXPECT_FALSE (result.value.has_value());
        EXPECT_EQ (result.error, "Session state: " + juce::String (block.size()) + " bytes from the host are not Vantorel XML (bad magic number or unparseable)");
    }
}

TEST (SessionStateData, WhatXmlCanSayAndATreeCannotIsReadOrRefusedWhole)
{
    // Text content has no place in a tree and is dropped on the way.
    const auto withText = qarn::test::readBlock (qarn::test::wrappedText ("<VantorelState version=\"1\">some text<Device clockOut=\"1\">more</Device></VantorelState>"));
    // The attribute of <Device> has to be read although text stands both before the element and
    // inside it.
    ASSERT_TRUE (withText.value.has_value()) << withText.error;
    EXPECT_TRUE (withText.value->clockOut);

    // JUCE turns a "base64:" attribute in its own encoding into binary data, which is neither
    // text nor a number.
    const auto encoded = juce::MemoryBlock ("hi", 2).toBase64Encoding();
    // The prefix is not part of the property's name, so the reader meets "presetName" with binary
    // data in it. The sentence is compared up to the quote, because what follows is a rendering of
    // that data.
    const auto binaryName = qarn::test::readBlock (qarn::test::wrappedText ("<VantorelState version=\"1\" base64:presetName=\"" + encoded + "\"/>"));
    EXPECT_FALSE (binaryName.value.has_value());
    EXPECT_TRUE (binaryName.error.startsWith ("Session state: property \"presetName\" in <VantorelState> should be text but holds \""));

    // The same holds for the version, which is checked before the other attributes. Binary data is
    // neither an int nor a text of digits.
    const auto binaryVersion = qarn::test::readBlock (qarn::test::wrappedText ("<VantorelState base64:version=\"" + encoded + "\"/>"));
    EXPECT_FALSE (binaryVersion.value.has_value());
    EXPECT_TRUE (binaryVersion.error.startsWith ("Session state: \"version\" should be a whole number from 1 upwards but is \""));
}

TEST (SessionStateData, DuplicatedElementsReadTheFirstAndDuplicatedSlotsAreRefused)
{
    auto tree = richTree();
    auto second = child (tree, "Device").createCopy();
    // 99 lies outside 0 to 16 and would be refused if it were read. The session comes back with
    // the first element's 0, so the second "Device" is neither used nor checked. Repeated slots
    // are different: the table above has them refused.
    second.setProperty ("notesInChannel", "99", nullptr);
    tree.appendChild (second, nullptr);
    const auto result = throughHost (tree);
    ASSERT_TRUE (result.value.has_value()) << result.error;
    EXPECT_EQ (result.value->notesInChannel, 0);
}
