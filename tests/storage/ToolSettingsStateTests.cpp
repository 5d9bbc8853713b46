// The "Editor" element of the tool settings: its exact text, percents, the strict reader, the
// older keys, and the saved defaults of new instances.
#include <gtest/gtest.h>

#include "StorageTestFiles.h"
#include "storage/ToolSettingsState.h"

#include <cmath>
#include <limits>

using qarn::domain::ToolSettings;

namespace
{
    // The values are stored as text, the form they have after being read from XML, so the reader
    // has to parse them and not just take over a number.
    juce::ValueTree editorWith (std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        juce::ValueTree element ("Editor");
        for (const auto& [name, text] : attributes)
            element.setProperty (name, text, nullptr);
        return element;
    }

    /** Reads the attributes over the factory defaults. */
    ToolSettings readOverDefaults (const juce::ValueTree& element)
    {
        // Attributes missing from the element keep what the target already holds, so starting from
        // a fresh ToolSettings fills the gaps with factory values.
        ToolSettings settings;
        juce::String error;
        // This is an EXPECT because an ASSERT can be used only in functions that return nothing.
        // The settings are returned even after a failure.
        EXPECT_TRUE (qarn::readToolSettings (element, settings, error)) << error;
        return settings;
    }
}

TEST (ToolSettingsState, TheFactoryDefaultsHaveTheirExactTextAndReadBackExactly)
{
    // The whole text is compared, so the order of the attributes counts as well as their values. A
    // share such as 0.2 appears as 20, and a switch as 0 or 1.
    EXPECT_EQ (qarn::toolDefaultsText (ToolSettings()),
               "<Editor scaleRoot=\"0\" scaleMask=\"4095\" weight0=\"100\" octave0=\"20\" weight1=\"100\" octave1=\"20\" "
               "weight2=\"100\" octave2=\"20\" weight3=\"100\" octave3=\"20\" weight4=\"100\" octave4=\"20\" weight5=\"100\" "
               "octave5=\"20\" weight6=\"100\" octave6=\"20\" weight7=\"100\" octave7=\"20\" weight8=\"100\" octave8=\"20\" "
               "weight9=\"100\" octave9=\"20\" weight10=\"100\" octave10=\"20\" weight11=\"100\" octave11=\"20\" "
               "density=\"100\" ties=\"0\" slides=\"25\" accents=\"2\" roots=\"12\" randomOctaves=\"28\" foldScale=\"0\" "
               "byDegree=\"0\" scaleGlobal=\"0\" fitNotes=\"1\" rootTransposes=\"1\" evolve=\"30\" evolveKeepRoots=\"1\"/>");

    const auto read = qarn::readToolDefaultsText (qarn::toolDefaultsText (ToolSettings()));
    // The ASSERT keeps the next line from reading an empty optional.
    ASSERT_TRUE (read.settings.has_value()) << read.error;
    EXPECT_EQ (*read.settings, ToolSettings());
    EXPECT_TRUE (read.error.isEmpty());
}

TEST (ToolSettingsState, FractionsAreWrittenAsWholePercents)
{
    // Values are limited to 0 to 1 and rounded to whole percents: 0.125 is 12.5 percent and
    // becomes 13, while 1.7 becomes 100. A value that is not a number becomes 0, as it would pass
    // through ordinary comparisons unnoticed.
    const struct
    {
        double fraction;
        int percent;
        double readBack;
    } cases[] = {
        { 0.125, 13, 0.13 },
        { 0.02, 2, 0.02 },
        { 0.333, 33, 0.33 },
        { 1.7, 100, 1.0 },
        { -0.1, 0, 0.0 },
        { 0.994, 99, 0.99 },
        { 0.995, 100, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        ToolSettings settings;
        // One value goes into the weights and into the randomizer, to show that both parts are
        // written by the same rule.
        settings.weight[4] = c.fraction;
        settings.randomizer.density = c.fraction;
        const auto element = qarn::writeToolSettings (settings);
        EXPECT_EQ (element["weight4"].toString(), juce::String (c.percent));
        EXPECT_EQ (element["density"].toString(), juce::String (c.percent));

        const auto read = readOverDefaults (element);
        // The comparison is exact, so the reader has to give the very double that 0.13 stands for,
        // as 13 / 100.0 does.
        EXPECT_EQ (read.weight[4], c.readBack);
        EXPECT_EQ (read.randomizer.density, c.readBack);
    }
}

TEST (ToolSettingsState, ValuesTheReaderWouldRefuseAreWrittenInsideItsRanges)
{
    // Each row spoils one field. Roots wrap around the octave, so 13 becomes 1 and -1 becomes 11.
    // Masks lose their extra bits: 0xf0f1 keeps 0x0f1, which is 241, and 0xff keeps 63. If no
    // octave row remains, as with 0 or 0xc0, 8 is written, since the reader refuses 0.
    const struct
    {
        const char* name;
        std::function<void (ToolSettings&)> change;
        const char* attribute;
        const char* text;
    } cases[] = {
        { "root above B", [] (ToolSettings& t)
          { t.scaleRoot = 13; },
          "scaleRoot", "1" },
        { "negative root", [] (ToolSettings& t)
          { t.scaleRoot = -1; },
          "scaleRoot", "11" },
        { "mask bits above the twelve", [] (ToolSettings& t)
          { t.scaleMask = 0xf0f1; },
          "scaleMask", "241" },
        { "octave rows beyond bit 5", [] (ToolSettings& t)
          { t.randomizer.randomOctaves = 0xff; },
          "randomOctaves", "63" },
        { "no octave row", [] (ToolSettings& t)
          { t.randomizer.randomOctaves = 0; },
          "randomOctaves", "8" },
        { "only the rows that mean nothing", [] (ToolSettings& t)
          { t.randomizer.randomOctaves = 0xc0; },
          "randomOctaves", "8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The settings start afresh in each round, so a change from one row does not carry over to
        // the next.
        ToolSettings settings;
        c.change (settings);
        const auto element = qarn::writeToolSettings (settings);
        EXPECT_EQ (element[c.attribute].toString(), c.text);

        ToolSettings read;
        juce::String error;
        // What was written must also be accepted by the strict reader, otherwise a saved state
        // could not be opened again.
        EXPECT_TRUE (qarn::readToolSettings (element, read, error)) << error;
    }
}

TEST (ToolSettingsState, AbsentAttributesKeepTheTargetRoundedToWholePercents)
{
    ToolSettings target;
    target.weight[0] = 0.333;
    target.randomizer.octave[11] = 1.7;
    target.evolve = 0.125;
    target.scaleRoot = 7;
    juce::String error;
    // The element has no attributes, so whatever changes in the target comes from the rounding
    // alone.
    ASSERT_TRUE (qarn::readToolSettings (juce::ValueTree ("Editor"), target, error)) << error;
    EXPECT_EQ (target.weight[0], 0.33);
    // 1.7 is 170 whole percent, so rounding leaves it as it is. Reading does not limit a kept
    // value to 1, whereas writing limited a density of 1.7 to 100.
    EXPECT_EQ (target.randomizer.octave[11], 1.7);
    // 12.5 percent is rounded up to 13, as it is when written.
    EXPECT_EQ (target.evolve, 0.13);
    EXPECT_EQ (target.scaleRoot, 7);
}

//==============================================================================
namespace
{
    // One row holds an attribute, the text that spoils it and the full sentence expected. The name
    // becomes part of the test's name, so it must be unique and made of letters and digits.
    struct ToolRefusal
    {
        const char* name;
        const char* attribute;
        const char* text;
        const char* error;
    };

    // GoogleTest finds this function through the type's own namespace, so it has to stay beside
    // the struct. Without it a failure would print the raw bytes of the row.
    void PrintTo (const ToolRefusal& refusal, std::ostream* os)
    {
        *os << refusal.name;
    }

    // The rows take the first number outside a range, such as 12 for a root from 0 to 11, or a
    // text that is no plain whole number. "+1" is refused for its sign although its value would
    // fit.
    const ToolRefusal toolRefusals[] = {
        { "RootTwelve", "scaleRoot", "12", "Session state: property \"scaleRoot\" in <Editor> should be a whole number from 0 to 11 but is \"12\"" },
        { "MaskAbove", "scaleMask", "4096", "Session state: property \"scaleMask\" in <Editor> should be a whole number from 0 to 4095 but is \"4096\"" },
        { "WeightAbove", "weight3", "101", "Session state: property \"weight3\" in <Editor> should be a whole number from 0 to 100 but is \"101\"" },
        { "OctaveShareNegative", "octave11", "-1", "Session state: property \"octave11\" in <Editor> should be a whole number from 0 to 100 but is \"-1\"" },
        { "DensityAbove", "density", "101", "Session state: property \"density\" in <Editor> should be a whole number from 0 to 100 but is \"101\"" },
        { "TiesWord", "ties", "some", "Session state: property \"ties\" in <Editor> should be a whole number from 0 to 100 but is \"some\"" },
        { "EvolveFraction", "evolve", "50.5", "Session state: property \"evolve\" in <Editor> should be a whole number from 0 to 100 but is \"50.5\"" },
        { "RandomOctavesZero", "randomOctaves", "0", "Session state: property \"randomOctaves\" in <Editor> should be a whole number from 1 to 63 but is \"0\"" },
        { "RandomOctaves64", "randomOctaves", "64", "Session state: property \"randomOctaves\" in <Editor> should be a whole number from 1 to 63 but is \"64\"" },
        { "OctDownAbove", "octDown", "101", "Session state: property \"octDown\" in <Editor> should be a whole number from 0 to 100 but is \"101\"" },
        { "OctUpWithPlus", "octUp", "+1", "Session state: property \"octUp\" in <Editor> should be a whole number from 0 to 100 but is \"+1\"" },
        { "FoldNotesTwoThoughUnused", "foldNotes", "2", "Session state: property \"foldNotes\" in <Editor> should be a whole number from 0 to 1 but is \"2\"" },
        { "FoldScaleTwo", "foldScale", "2", "Session state: property \"foldScale\" in <Editor> should be a whole number from 0 to 1 but is \"2\"" },
        { "KeepRootsWord", "evolveKeepRoots", "yes", "Session state: property \"evolveKeepRoots\" in <Editor> should be a whole number from 0 to 1 but is \"yes\"" },
    };

    class ToolSettingsRefusals : public testing::TestWithParam<ToolRefusal>
    {
    };
}

TEST_P (ToolSettingsRefusals, GiveTheSentenceAndLeaveTheSavedDefaultsUntouched)
{
    // The element starts complete and valid, so the one spoiled attribute is the sole cause of the
    // refusal. The older keys are not written by default and are added here; they are checked even
    // though "randomOctaves" is present.
    auto element = qarn::writeToolSettings (ToolSettings());
    element.setProperty (GetParam().attribute, GetParam().text, nullptr);

    ToolSettings scratch;
    juce::String error;
    EXPECT_FALSE (qarn::readToolSettings (element, scratch, error));
    EXPECT_EQ (error, GetParam().error);

    // The same element goes through the reader of saved defaults, which must pass on the sentence
    // unchanged. It returns no settings at all, so a caller cannot pick up half-read ones.
    const auto saved = qarn::readSavedToolDefaults (element);
    EXPECT_FALSE (saved.settings.has_value());
    EXPECT_EQ (saved.error, GetParam().error);
}

// The generator uses the row's name in place of a running number, so a failure names the refusal
// it belongs to.
INSTANTIATE_TEST_SUITE_P (ToolSettingsState, ToolSettingsRefusals, testing::ValuesIn (toolRefusals),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST (ToolSettingsState, OlderOctaveChancesGiveTheRowMaskWhenItIsAbsent)
{
    // The mask starts from 8, the middle row. A downward chance above 0 adds 4 and an upward one
    // adds 16, so down only gives 12, up only 24 and both 28. The size of the chance does not
    // matter. If one key is present, the missing one counts as 0; if both are missing, the default
    // of 28 stays.
    const struct
    {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        int mask;
    } cases[] = {
        { "down only", { { "octDown", "50" }, { "octUp", "0" } }, 12 },
        { "up only", { { "octUp", "10" } }, 24 },
        { "both", { { "octDown", "1" }, { "octUp", "100" } }, 28 },
        { "both at 0", { { "octDown", "0" }, { "octUp", "0" } }, 8 },
        { "neither", {}, 28 },
        { "the row mask wins", { { "octDown", "50" }, { "randomOctaves", "33" } }, 33 },
        { "fold notes is only checked", { { "foldNotes", "1" } }, 28 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readOverDefaults (editorWith (c.attributes));
        EXPECT_EQ (read.randomizer.randomOctaves, c.mask);

        // The mask is put back to its default in a copy, so that the comparison covers all the
        // other fields and shows that the older keys changed nothing else.
        auto rest = read;
        rest.randomizer.randomOctaves = ToolSettings().randomizer.randomOctaves;
        EXPECT_EQ (rest, ToolSettings());
    }
}

TEST (ToolSettingsState, EveryFieldAtTheEndsOfItsRangeReadsBack)
{
    ToolSettings top;
    top.scaleRoot = 11;
    top.scaleMask = 4095;
    // These three switches are off by default and the other three on, so top ends with all of them
    // on.
    top.scaleGlobal = top.foldScale = top.byDegree = true;
    top.weight.fill (1.0);
    // The braces give the five shares, the row mask and an empty octave array. The octaves have to
    // be filled after this line, because it resets them.
    top.randomizer = { 1.0, 1.0, 1.0, 1.0, 1.0, 63, {} };
    top.randomizer.octave.fill (1.0);
    top.evolve = 1.0;

    ToolSettings bottom;
    bottom.scaleMask = 0;
    bottom.fitNotes = bottom.rootTransposes = bottom.evolveKeepRoots = false;
    bottom.weight.fill (0.0);
    // The lowest row mask is 1, not 0, because 0 would be written as 8 and not read back equal.
    // The empty braces already set the octave shares to 0.
    bottom.randomizer = { 0.0, 0.0, 0.0, 0.0, 0.0, 1, {} };
    bottom.evolve = 0.0;

    ToolSettings mixed;
    for (size_t i = 0; i < 12; ++i)
    {
        // Each index gets its own whole percent, 0 to 99 here and 99 down to 88 for the octaves,
        // so swapped or shifted attributes would show up. Whole percents survive the rounding,
        // which the exact comparison needs.
        mixed.weight[i] = static_cast<double> (i * 9) / 100.0;
        mixed.randomizer.octave[i] = static_cast<double> (99 - i) / 100.0;
    }

    for (const auto& settings : { top, bottom, mixed })
    {
        const auto read = qarn::readSavedToolDefaults (qarn::writeToolSettings (settings));
        ASSERT_TRUE (read.settings.has_value()) << read.error;
        EXPECT_EQ (*read.settings, settings);
    }
}

TEST (ToolSettingsState, SavedDefaultsOfAnotherKindAreRefusedAndTheFactoryDefaultsStay)
{
    // Text that cannot be read as XML gives an element without a name, hence the "<>" in the
    // sentences. In the last row the root is valid and the density is not, and still nothing is
    // returned.
    const struct
    {
        const char* name;
        juce::String text;
        const char* error;
    } cases[] = {
        { "a pattern", "<Pattern stepCount=\"16\"/>", "Saved defaults: expected <Editor>, found <Pattern>" },
        { "not XML", "scaleRoot=3", "Saved defaults: expected <Editor>, found <>" },
        { "empty", "", "Saved defaults: expected <Editor>, found <>" },
        { "nested too deep", "<Editor>" + qarn::test::deeplyNested (5000), "Saved defaults: expected <Editor>, found <>" },
        { "an instruction before text, which hangs JUCE's parser", "<Editor><?p?>text</Editor>", "Saved defaults: expected <Editor>, found <>" },
        { "an entity", "<!DOCTYPE a [<!ENTITY y \"1\"> <!ENTITY x \"abcd&x;\">]><Editor scaleRoot=\"&x;\"/>",
          "Saved defaults: expected <Editor>, found <>" },
        { "a refused value", "<Editor scaleRoot=\"3\" density=\"200\"/>",
          "Session state: property \"density\" in <Editor> should be a whole number from 0 to 100 but is \"200\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = qarn::readToolDefaultsText (c.text);
        EXPECT_FALSE (read.settings.has_value());
        EXPECT_EQ (read.error, c.error);
    }

    // An invalid tree has no type name, so it gives the same sentence as unreadable text.
    const auto none = qarn::readSavedToolDefaults (juce::ValueTree());
    EXPECT_FALSE (none.settings.has_value());
    EXPECT_EQ (none.error, "Saved defaults: expected <Editor>, found <>");

    // A partial element is accepted: the two attributes given are taken over, and the randomizer
    // keeps its factory values.
    const auto read = qarn::readToolDefaultsText ("<Editor scaleRoot=\"3\" byDegree=\"1\"/>");
    ASSERT_TRUE (read.settings.has_value()) << read.error;
    EXPECT_EQ (read.settings->scaleRoot, 3);
    EXPECT_TRUE (read.settings->byDegree);
    EXPECT_EQ (read.settings->randomizer, ToolSettings().randomizer);
}
