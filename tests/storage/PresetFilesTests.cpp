// Preset files: the text the writer gives, the reader's checks, file names and folder listing.
#include <gtest/gtest.h>

#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "storage/PresetParameters.h"
#include "storage/StorageTestFiles.h"
#include "support/ParametersFixture.h"
#include "support/TempHome.h"

using namespace qarn::presets;

namespace
{
    // The attributes and children are pasted in as they are, without escaping or checking, so a
    // test can leave out an attribute or break the content on purpose. Without params the root
    // element is empty.
    juce::String presetText (const juce::String& rootAttributes, const juce::String& params = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VantorelPreset " + rootAttributes + ">" + params + "</VantorelPreset>\n";
    }

    // Takes the value as text instead of a number, so that cases such as "500Hz" or " 500 " reach
    // the reader unchanged.
    juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<Param id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    juce::String synthPreset (const juce::String& params)
    {
        return presetText ("version=\"1\" kind=\"synth\" name=\"Test\"", params);
    }

    // On a refused file the reader's sentence goes into the failure message and an empty list
    // comes back, so a caller that compares the list can go on without touching an empty optional.
    std::vector<ParamValue> readValues (const juce::File& file, const qarn::test::ParameterTree& processor)
    {
        const auto read = readPresetFile (file, processor.tree);
        EXPECT_TRUE (read.preset.has_value()) << read.error;
        return read.preset.has_value() ? read.preset->values : std::vector<ParamValue>();
    }

    class PresetFileTest : public testing::Test
    {
    protected:
        // Must stay the first member: members are initialised in the order they are declared, and
        // scratch is built from this home.
        qarn::test::TempHome home;
        qarn::test::ParameterTree processor;
        // Just a path; the tests create the folder by writing into it.
        juce::File scratch = home.home().getChildFile ("scratch");
    };
}

TEST (PresetKinds, HaveTheirWordsAndTakeAnyOtherValueAsEverything)
{
    // A kind has three different words, and they are not interchangeable: the board is "board" in
    // the file but "Pedalboard" as a folder, and everything is "all", "All" and "Everything". The
    // reader refuses the folder and display spellings, so writing the wrong word would make a file
    // that cannot be read back. The cases 7 and -1 lie outside the named kinds.
    const struct
    {
        int kind;
        const char* fileWord;
        const char* folder;
        const char* display;
    } cases[] = {
        { 0, "synth", "Synth", "Synth" },
        { 1, "effects", "Effects", "Effects" },
        { 2, "all", "All", "Everything" },
        { 3, "board", "Pedalboard", "Pedalboard" },
        { 7, "all", "All", "Everything" },
        { -1, "all", "All", "Everything" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto kind = static_cast<Kind> (c.kind);
        EXPECT_EQ (kindFileWord (kind), c.fileWord);
        EXPECT_EQ (kindFolderWord (kind), c.folder);
        EXPECT_EQ (kindDisplayName (kind), c.display);
    }
}

TEST_F (PresetFileTest, TheInitSynthPresetIsWrittenExactlyAndReadsBack)
{
    const auto init = factoryPresets (Kind::synth).front();
    // Pins the file format byte for byte: CRLF line ends, a blank line after the declaration, two
    // spaces of indent, and the parameters in list order. The model keys are ordinary Param
    // elements.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<VantorelPreset version=\"1\" kind=\"synth\" name=\"Init\">\r\n"
        "  <Param id=\"waveform\" value=\"0\"/>\r\n"
        "  <Param id=\"glide\" value=\"60\"/>\r\n"
        "  <Param id=\"cutoff\" value=\"500\"/>\r\n"
        "  <Param id=\"resonance\" value=\"0.6\"/>\r\n"
        "  <Param id=\"envAmount\" value=\"0.5\"/>\r\n"
        "  <Param id=\"decay\" value=\"400\"/>\r\n"
        "  <Param id=\"accent\" value=\"0.5\"/>\r\n"
        "  <Param id=\"level\" value=\"-6\"/>\r\n"
        "  <Param id=\"oscRetrigger\" value=\"1\"/>\r\n"
        "  <Param id=\"outInvert\" value=\"0\"/>\r\n"
        "  <Param id=\"model:filter303\" value=\"1\"/>\r\n"
        "  <Param id=\"model:filter303Version\" value=\"4\"/>\r\n"
        "</VantorelPreset>\r\n";

    EXPECT_EQ (presetToXml (init), expected);

    const auto file = scratch.getChildFile ("Init.vntrpreset");
    juce::String error;
    ASSERT_TRUE (savePreset (init, file, error)) << error;

    // Read as raw bytes so that the line ends are compared as they lie on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);

    const auto read = readPresetFile (file, processor.tree).preset;
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Init");
    EXPECT_EQ (read->kind, Kind::synth);
    // This preset already carries both model keys, so the reader has nothing to complete and the
    // lists agree exactly.
    EXPECT_EQ (read->values, init.values);
    // The reader takes name, kind and values from the text. Whether a preset is built in, its file
    // and its category are not stored, so they come back as false and empty, even for a preset
    // that started as a built-in one.
    EXPECT_FALSE (read->factory);
    EXPECT_TRUE (read->file.isEmpty());
    EXPECT_TRUE (read->category.isEmpty());
}

TEST_F (PresetFileTest, ValuesAreWrittenWithUpToSixDecimals)
{
    // Rounding happens at the sixth decimal and trailing zeros after the point are dropped:
    // 0.123456789 becomes 0.123457, and 0.70000005, a drive that occurs in the effects table,
    // becomes 0.7. Zeros before the point stay, as in 12000. Negative zero and -0.0000001 both
    // have to come out as "0" without a sign.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        { 0.6f, "0.6" },
        { 500.0f, "500" },
        { -6.0f, "-6" },
        { 0.0f, "0" },
        { -0.0f, "0" },
        { 0.123456789f, "0.123457" },
        { -0.0000001f, "0" },
        { 12000.0f, "12000" },
        { 0.70000005f, "0.7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Preset preset { "N", Kind::synth, { { "cutoff", c.value } }, false, {}, {} };
        // Parsed back so that the attribute's text can be compared; comparing numbers would not
        // show a "-0" or superfluous zeros.
        const auto xml = juce::parseXML (presetToXml (preset));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("Param")->getStringAttribute ("value"), c.text);
    }
}

TEST_F (PresetFileTest, EveryPresetTheSystemWritesReadsBack)
{
    // Every built-in preset of every kind, and each kind captured from the tree, under names that
    // need escaping in XML and hold letters outside ASCII.
    std::vector<Preset> written;
    for (auto kind : { Kind::synth, Kind::effects, Kind::everything, Kind::board })
    {
        for (auto preset : factoryPresets (kind))
            written.push_back (preset);
        // The name holds the five characters XML reserves, a two-byte UTF-8 letter and a tab. All
        // of them have to survive in the name attribute, although the file name made from it drops
        // several.
        written.push_back (capturePreset (processor.tree, kind, juce::String::fromUTF8 ("Captured <\"&'> B\xc3\xa4ss\ttab")));
    }

    for (const auto& preset : written)
    {
        SCOPED_TRACE (preset.name + " " + kindFileWord (preset.kind));
        // Uses the real preset folder under the temporary home, so the way from display name to
        // file name is exercised too.
        const auto file = presetFileFor (preset.kind, preset.name);
        juce::String error;
        ASSERT_TRUE (savePreset (preset, file, error)) << error;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // A line feed without a carriage return before it would mean that part of the text skipped
        // the CRLF line ends.
        EXPECT_FALSE (qarn::test::hasLoneLineFeed (bytes));

        const auto result = readPresetFile (file, processor.tree);
        const auto& read = result.preset;
        ASSERT_TRUE (read.has_value()) << result.error;
        // The reader trims the name, so the expected name has to be trimmed as well.
        EXPECT_EQ (read->name, preset.name.trim());
        EXPECT_EQ (read->kind, preset.kind);

        // Older-file completion adds nothing to what the system writes itself, except the model
        // keys a plain capture leaves to the processor.
        auto expected = preset.values;
        // The order of these two additions matters for an everything preset: the reader appends
        // the filter key before the distortion key, and the loop below compares ids by position.
        if (! preset.factory && (preset.kind == Kind::synth || preset.kind == Kind::everything))
            expected.push_back ({ "model:filter303", 0.0f });
        if (! preset.factory && (preset.kind == Kind::effects || preset.kind == Kind::everything))
            expected.push_back ({ "model:distortion303", 0.0f });

        // Stops on a different length, because the loop indexes both lists.
        ASSERT_EQ (read->values.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (read->values[i].id, expected[i].id);
            // Six decimals lose up to 0.0000005, so the values cannot be compared exactly. For
            // values above 1 the allowance grows with the value, because a float's own steps get
            // coarser: for 12000 it is 0.012.
            EXPECT_NEAR (read->values[i].value, expected[i].value, 1e-6 * std::max (1.0f, std::abs (expected[i].value)));
        }
    }
}

//==============================================================================
struct PresetRefusal
{
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores and must not repeat.
    const char* name;
    juce::String text;
    juce::String error;
};

// GoogleTest finds this overload through the argument's type and uses it to print the parameter.
// Without it the output could fill with the raw contents of a case, one of which holds more than
// two million characters.
void PrintTo (const PresetRefusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

class PresetReaderRefuses : public testing::TestWithParam<PresetRefusal>
{
protected:
    qarn::test::TempHome home;
    qarn::test::ParameterTree processor;
};

TEST_P (PresetReaderRefuses, WithItsSentenceAndNoPreset)
{
    // Goes through a real file instead of the text reader, so refusals that depend on the file,
    // such as its size, are covered by the same path.
    const auto file = qarn::test::writeBytes (home.home().getChildFile ("p.vntrpreset"), GetParam().text);
    const auto read = readPresetFile (file, processor.tree);
    EXPECT_FALSE (read.preset.has_value());
    // Compared as a whole sentence: it quotes the offending value as written in the file, so a
    // change of wording has to be made here too.
    EXPECT_EQ (read.error, GetParam().error);
}

// The one sentence for input that is not recognised as a preset at all, whatever the cause: no
// XML, another root element, too deep, too large, or no file.
const juce::String notAPreset = "not a Vantorel preset (no <VantorelPreset>)";

// Cases up to "HugeFile" fail before any attribute is looked at and share one sentence; later ones
// get a sentence naming the attribute or parameter. "Truncated" is cut after 60 characters, inside
// the root tag's version attribute, so no root element is complete. "HugeFile" is a well-formed
// preset around a comment of 2 MiB, so its size is what refuses it. "LaterValueBad" shows that one
// bad value refuses the whole file even when those before it are good. For a known parameter,
// 1e999 is reported as out of range, not as something other than a number.
INSTANTIATE_TEST_SUITE_P (PresetFile, PresetReaderRefuses, testing::ValuesIn (std::vector<PresetRefusal> {
                                                               { "Empty", "", notAPreset },
                                                               { "PlainText", "Bass line for Friday\n", notAPreset },
                                                               { "Truncated", synthPreset (param ("cutoff", "500")).substring (0, 60), notAPreset },
                                                               { "OtherProgramsXml", "<?xml version=\"1.0\"?><MidiMap version=\"1\"/>", notAPreset },
                                                               { "DeeplyNested", qarn::test::deeplyNested (200000), notAPreset },
                                                               { "NestedInsidePreset", "<VantorelPreset version=\"1\" kind=\"synth\" name=\"x\">" + qarn::test::deeplyNested (100), notAPreset },
                                                               // JUCE's parser skips this instruction again each time it meets the text after it.
                                                               { "InstructionBeforeText", synthPreset ("<?p?>text" + param ("cutoff", "500")), notAPreset },
                                                               { "HugeFile", synthPreset ("<!--" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "-->"), notAPreset },
                                                               { "VersionTwo", presetText ("version=\"2\" kind=\"synth\" name=\"N\""), "preset format version \"2\" (this version reads 1)" },
                                                               { "VersionMissing", presetText ("kind=\"synth\" name=\"N\""), "preset format version \"\" (this version reads 1)" },
                                                               { "VersionNotANumber", presetText ("version=\"one\" kind=\"synth\" name=\"N\""), "preset format version \"one\" (this version reads 1)" },
                                                               { "KindCapitalised", presetText ("version=\"1\" kind=\"Synth\" name=\"N\""), "kind \"Synth\" (should be synth, effects or all)" },
                                                               { "KindMissing", presetText ("version=\"1\" name=\"N\""), "kind \"\" (should be synth, effects or all)" },
                                                               { "KindDisplayName", presetText ("version=\"1\" kind=\"Everything\" name=\"N\""), "kind \"Everything\" (should be synth, effects or all)" },
                                                               { "NameOfSpaces", presetText ("version=\"1\" kind=\"synth\" name=\"   \""), "it has no name" },
                                                               { "NameMissing", presetText ("version=\"1\" kind=\"synth\""), "it has no name" },
                                                               { "ValueWithUnit", synthPreset (param ("cutoff", "500Hz")), "parameter \"cutoff\" has value \"500Hz\", which is not a number" },
                                                               { "ValueMissing", synthPreset ("<Param id=\"cutoff\"/>"), "parameter \"cutoff\" has value \"\", which is not a number" },
                                                               { "ValueIsText", synthPreset (param ("glide", "fast")), "parameter \"glide\" has value \"fast\", which is not a number" },
                                                               { "LaterValueBad", synthPreset (param ("cutoff", "500") + param ("glide", "1,5")), "parameter \"glide\" has value \"1,5\", which is not a number" },
                                                               { "BelowRange", synthPreset (param ("cutoff", "29.999")), "parameter \"cutoff\" is 29.999, outside 30 to 12000" },
                                                               { "AboveRange", synthPreset (param ("level", "6.01")), "parameter \"level\" is 6.01, outside -48 to 6" },
                                                               { "Infinite", synthPreset (param ("cutoff", "1e999")), "parameter \"cutoff\" is 1e999, outside 30 to 12000" },
                                                               { "ChoiceOutOfRange", synthPreset (param ("waveform", "2")), "parameter \"waveform\" is 2, outside 0 to 1" },
                                                               { "FilterVersionHalf", synthPreset (param ("model:filter303Version", "2.5")), "\"model:filter303Version\" is 2.5, should be 1, 2, 3 or 4 (which 303 filter)" },
                                                               { "FilterVersionFive", synthPreset (param ("model:filter303Version", "5")), "\"model:filter303Version\" is 5, should be 1, 2, 3 or 4 (which 303 filter)" },
                                                               { "VoicingZero", synthPreset (param ("model:distortionVoicing", "0")), "\"model:distortionVoicing\" is 0, should be 1 (1.1.0's distortion) or 2 (highs into the clipper)" },
                                                               { "FilterHalf", synthPreset (param ("model:filter303", "0.5")), "\"model:filter303\" is 0.5, should be 0 (classic) or 1 (303)" },
                                                               { "DistortionTwo", synthPreset (param ("model:distortion303", "2")), "\"model:distortion303\" is 2, should be 0 (classic) or 1 (303)" },
                                                           }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST_F (PresetFileTest, RandomBytesAreRefusedWithTheOneSentence)
{
    // The seed fixes the bytes, and the size grows with it from 97 to 1940, so a failing seed can
    // be run again with the same input.
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto file = qarn::test::writeBytes (scratch.getChildFile ("random.vntrpreset"),
                                                  qarn::test::randomBytes ((size_t) (seed * 97), seed));
        const auto read = readPresetFile (file, processor.tree);
        EXPECT_FALSE (read.preset.has_value());
        EXPECT_EQ (read.error, notAPreset);
    }
}

TEST_F (PresetFileTest, AFolderOrMissingFileIsNotAPreset)
{
    // A path with nothing there, an existing folder, and a File without any path: none may crash,
    // and all get the same sentence as foreign content.
    for (const auto& file : { scratch.getChildFile ("missing.vntrpreset"), home.home(), juce::File() })
    {
        const auto read = readPresetFile (file, processor.tree);
        EXPECT_FALSE (read.preset.has_value());
        EXPECT_EQ (read.error, notAPreset);
    }
}

TEST_F (PresetFileTest, ReaderAcceptsWhatTheRulesAllow)
{
    // Beyond what is accepted, the cases fix what is added to older files. Missing keys go to the
    // end in the order filter303, distortion303, fxDistMix, and the kind decides which apply:
    // synth gets the first, effects the last two, everything all three, a board none. The 303
    // filter version is not filled in. A value inside the tolerance is kept as it is: 29.99995 is
    // not raised to 30.
    const struct
    {
        const char* name;
        juce::String text;
        // The complete list in file order, with the additions after it, so a lost duplicate or a
        // changed order fails as well.
        std::vector<ParamValue> values;
    } cases[] = {
        { "root name in another case, name trimmed, no Param at all",
          "<vantorelpreset version=\"1\" kind=\"synth\" name=\"  Bass  \"/>",
          { { "model:filter303", 0 } } },
        { "spaces around a value",
          synthPreset (param ("cutoff", " 500 ")),
          { { "cutoff", 500 }, { "model:filter303", 0 } } },
        { "just inside the tolerance below the range",
          synthPreset (param ("cutoff", "29.99995")),
          { { "cutoff", 29.99995f }, { "model:filter303", 0 } } },
        { "an id the tree does not know, of any size",
          synthPreset (param ("futureKnob", "1e30")),
          { { "futureKnob", 1e30f }, { "model:filter303", 0 } } },
        { "a repeated id is kept twice, other elements ignored",
          synthPreset (param ("glide", "80") + "<Note x=\"1\"/>" + param ("glide", "90")),
          { { "glide", 80 }, { "glide", 90 }, { "model:filter303", 0 } } },
        { "model keys present are not added again",
          synthPreset (param ("model:filter303", "1") + param ("model:filter303Version", "3")),
          { { "model:filter303", 1 }, { "model:filter303Version", 3 } } },
        { "an older effects file gets the classic distortion and full mix",
          presetText ("version=\"1\" kind=\"effects\" name=\"Old\"", param ("fxDistOn", "1") + param ("fxDrive", "0.4")),
          { { "fxDistOn", 1 }, { "fxDrive", 0.4f }, { "model:distortion303", 0 }, { "fxDistMix", 1 } } },
        { "an older everything file gets the classic filter first",
          presetText ("version=\"1\" kind=\"all\" name=\"Old\"", param ("fxDistOn", "0")),
          { { "fxDistOn", 0 }, { "model:filter303", 0 }, { "model:distortion303", 0 }, { "fxDistMix", 1 } } },
        { "an effects file with its mix keeps it",
          presetText ("version=\"1\" kind=\"effects\" name=\"New\"", param ("fxDistOn", "1") + param ("fxDistMix", "0.5")),
          { { "fxDistOn", 1 }, { "fxDistMix", 0.5f }, { "model:distortion303", 0 } } },
        { "a board file gets nothing added", presetText ("version=\"1\" kind=\"board\" name=\"B\"", param ("stompSplit", "2")), { { "stompSplit", 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = qarn::test::writeBytes (scratch.getChildFile ("ok.vntrpreset"), c.text);
        EXPECT_EQ (readValues (file, processor), c.values);
    }
}

//==============================================================================
// A value just inside the tolerance was accepted, then written at six decimals just outside it,
// so the saved copy was refused. Values are now held as six decimals keep them.
TEST_F (PresetFileTest, ValuesAreReadAsTheWriterKeepsThemSoASavedCopyReadsBack)
{
    // At six decimals 1.0000999 becomes 1.0001, which is the step over the edge described above.
    // It therefore has to be refused on the first read and not after it has been saved.
    const auto outside = readPresetText (presetText ("version=\"1\" kind=\"effects\" name=\"x\"", param ("fxDistMix", "1.0000999")), processor.tree);
    EXPECT_FALSE (outside.preset.has_value());
    EXPECT_TRUE (outside.error.contains ("fxDistMix")) << outside.error;

    const auto result = readPresetText (presetText ("version=\"1\" kind=\"effects\" name=\"x\"", param ("eqLowCut", "123.45678912") + param ("fxDistMix", "0.1234567")),
                                        processor.tree);
    const auto& read = result.preset;
    ASSERT_TRUE (read.has_value()) << result.error;
    // 123.45678912 is first rounded to 123.456789, and the nearest 32-bit float to that is written
    // here as 123.456787f. The expected value is thus the float, not the decimal text.
    EXPECT_EQ (read->values[0].value, 123.456787f);
    EXPECT_EQ (read->values[1].value, 0.123457f);

    const auto again = readPresetText (presetToXml (*read), processor.tree);
    ASSERT_TRUE (again.preset.has_value()) << again.error;
    // Compares whole presets. The first read appended the missing distortion model key, and the
    // second finds it in the text and adds nothing, so reading and writing settle after one pass.
    EXPECT_EQ (*again.preset, *read);

    // An id the tree does not know has no range: beyond the float range its value was held as
    // infinite and written as "inf".
    const auto huge = readPresetText (synthPreset (param ("notAParameter", "1e39")), processor.tree);
    // The largest float is about 3.4e38, so 1e39 does not fit, whereas the 1e30 given to an
    // unknown id in an earlier test is kept.
    EXPECT_FALSE (huge.preset.has_value());
    EXPECT_EQ (huge.error, "parameter \"notAParameter\" has value \"1e39\", which is not a number");
}

TEST (PresetFileName, IsSanitisedFromTheDisplayName)
{
    // Characters outside the allowed set are removed, not replaced, so "a/b:c" becomes "abc" and a
    // path loses its separators but keeps its dots. Spaces at the ends are trimmed, the rest is
    // cut to 80 characters, and if nothing remains the stem is "Preset". Some literals are split
    // in two because a hex escape takes in all hex digits after it: "\x01bell" would swallow the b
    // and the e.
    const struct
    {
        juce::String name;
        juce::String stem;
    } cases[] = {
        { "", "Preset" },
        { "   ", "Preset" },
        { "/\\:*?\"<>|", "Preset" },
        { juce::String::fromUTF8 ("\xc3\x84\xc3\xb6\xc3\xbc"), "Preset" },
        { "a/b:c", "abc" },
        { juce::String::fromUTF8 ("\xc3\x84"
                                  "bc"),
          "bc" },
        { "  Acid 303 (dub) & more, #2 'b'+c_d-e.f  ", "Acid 303 (dub) & more, #2 'b'+c_d-e.f" },
        { "../../etc/passwd", "....etcpasswd" },
        { "..\\..\\evil", "....evil" },
        { "..", ".." },
        { "tab\tnew\nline\x01"
          "bell\x7f"
          "del",
          "tabnewlinebelldel" },
        { juce::String::repeatedString ("x", 100), juce::String::repeatedString ("x", 80) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (sanitizePresetFileName (c.name), c.stem);
    }
}

TEST (PresetFileName, NeverLeavesTheKindsFolder)
{
    // Has to exist before the first call to presetFolder, which finds the documents folder through
    // the home folder.
    qarn::test::TempHome home;
    const auto documents = home.home().getChildFile ("Documents");

    for (auto kind : { Kind::synth, Kind::effects, Kind::everything, Kind::board })
    {
        const auto folder = presetFolder (kind);
        EXPECT_EQ (folder, documents.getChildFile ("Vantorel/Presets").getChildFile (kindFolderWord (kind)));

        // Names that would climb out of or replace the folder if used as a path. The last is 180
        // characters long; without its slashes 120 dots are left, which are cut to 80. The one of
        // two control characters leaves nothing and falls back to "Preset".
        for (const auto& name : { juce::String ("../../x"), juce::String (".."), juce::String ("."), juce::String ("/abs/path"),
                                  juce::String ("..\\..\\y"), juce::String ("\x01\x02"), juce::String::repeatedString ("../", 60) })
        {
            SCOPED_TRACE (name);
            const auto file = presetFileFor (kind, name);
            // Comparing the direct parent is stricter than asking whether the file is somewhere
            // below the folder: no subfolder may arise from the name either.
            EXPECT_EQ (file.getParentDirectory(), folder);
            EXPECT_TRUE (file.getFileName().endsWith (".vntrpreset"));

            juce::String error;
            // Really saved, with an empty value list, so that the check after the loops can look
            // at what reached the disk.
            ASSERT_TRUE (savePreset ({ name, kind, {}, false, {}, {} }, file, error)) << error;
            EXPECT_TRUE (file.existsAsFile());
        }
    }

    // Nothing landed anywhere but in the four kind folders.
    for (const auto& path : qarn::test::treeBelow (home.home()))
        EXPECT_TRUE (path == "Documents" || path == "Documents/Vantorel" || path.startsWith ("Documents/Vantorel/Presets") || path.startsWith (".config"))
            << path;
}

//==============================================================================
TEST_F (PresetFileTest, SavingReplacesAnExistingFileAndReportsWhatItCouldNotDo)
{
    const Preset first { "First", Kind::synth, { { "cutoff", 100 } }, false, {}, {} };
    const Preset second { "Second", Kind::synth, { { "cutoff", 200 } }, false, {}, {} };
    // Neither of the two folders exists yet, so the first save also has to create them.
    const auto file = scratch.getChildFile ("deep/er/x.vntrpreset");
    juce::String error;

    ASSERT_TRUE (savePreset (first, file, error)) << error;
    ASSERT_TRUE (savePreset (second, file, error)) << error;
    // The second preset's 200 instead of the first's 100 shows that the old content was replaced.
    EXPECT_EQ (readValues (file, processor).front().value, 200.0f);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);   // no temporary left

    // A file where the folder should be.
    const auto blocker = qarn::test::writeBytes (scratch.getChildFile ("blocker"), "x");
    // A plain file stands where a parent folder is needed, which fails for any user, whereas a
    // folder without write permission would not stop an administrator. The message names the
    // folder that could not be made, not the preset file.
    EXPECT_FALSE (savePreset (first, blocker.getChildFile ("Synth/x.vntrpreset"), error));
    EXPECT_EQ (error, "could not make the folder " + blocker.getChildFile ("Synth").getFullPathName());

    // A folder with something in it where the file should be: left as it was.
    const auto occupied = scratch.getChildFile ("occupied.vntrpreset");
    qarn::test::writeBytes (occupied.getChildFile ("keep.txt"), "keep");
    // Saving must not remove a folder to make room for the file, so the content is checked
    // afterwards as well as the refusal.
    EXPECT_FALSE (savePreset (first, occupied, error));
    EXPECT_EQ (error, "could not write " + occupied.getFullPathName());
    EXPECT_TRUE (occupied.getChildFile ("keep.txt").existsAsFile());
}

//==============================================================================
TEST_F (PresetFileTest, ListingKeepsOnlyFilesOfItsKindSortedByName)
{
    const auto synth = presetFolder (Kind::synth);
    // Together with the next file this shows the sorting: case is ignored and numbers are compared
    // by value, so "bass 9" comes before "Bass 10". A plain character comparison would put them
    // the other way round.
    qarn::test::writeBytes (synth.getChildFile ("b.vntrpreset"), presetText ("version=\"1\" kind=\"synth\" name=\"Bass 10\""));
    qarn::test::writeBytes (synth.getChildFile ("a.vntrpreset"), presetText ("version=\"1\" kind=\"synth\" name=\"bass 9\""));
    // Has no name attribute, so the listing shows the file's stem, although the reader would
    // refuse the file for having no name.
    qarn::test::writeBytes (synth.getChildFile ("Stem only.vntrpreset"), presetText ("version=\"1\" kind=\"synth\""));
    // The listing does not look at the format version, so a file of a newer version stays visible
    // and the reason for refusing it appears when it is opened.
    qarn::test::writeBytes (synth.getChildFile ("newer.vntrpreset"), presetText ("version=\"2\" kind=\"synth\" name=\"Newer\""));
    // From here on nothing may be listed: other kinds and a missing kind, another root element
    // with a matching kind, text that is not XML, deep nesting, random bytes, the wrong extension,
    // and a valid preset in a subfolder, which is not searched.
    qarn::test::writeBytes (synth.getChildFile ("fx.vntrpreset"), presetText ("version=\"1\" kind=\"effects\" name=\"Fx\""));
    qarn::test::writeBytes (synth.getChildFile ("board.vntrpreset"), presetText ("version=\"1\" kind=\"board\" name=\"Board\""));
    qarn::test::writeBytes (synth.getChildFile ("nokind.vntrpreset"), presetText ("version=\"1\" name=\"No kind\""));
    qarn::test::writeBytes (synth.getChildFile ("map.vntrpreset"), "<MidiMap kind=\"synth\" name=\"Map\"/>");
    qarn::test::writeBytes (synth.getChildFile ("notes.vntrpreset"), "just some text");
    qarn::test::writeBytes (synth.getChildFile ("deep.vntrpreset"), qarn::test::deeplyNested (100000));
    qarn::test::writeBytes (synth.getChildFile ("random.vntrpreset"), qarn::test::randomBytes (4000, 7));
    qarn::test::writeBytes (synth.getChildFile ("other.xml"), presetText ("version=\"1\" kind=\"synth\" name=\"Xml\""));
    qarn::test::writeBytes (synth.getChildFile ("sub/inner.vntrpreset"), presetText ("version=\"1\" kind=\"synth\" name=\"Inner\""));

    const auto listed = scanPresetFolder (Kind::synth);
    std::vector<juce::String> names;
    for (const auto& p : listed)
    {
        names.push_back (p.name);
        EXPECT_EQ (p.kind, Kind::synth);
        // Listing fills in name, kind and file but no values; to get them the file has to be read
        // through the path in p.file.
        EXPECT_TRUE (p.values.empty());
        EXPECT_FALSE (p.factory);
        EXPECT_TRUE (p.category.isEmpty());
        EXPECT_EQ (juce::File (p.file).getParentDirectory(), synth);
    }
    EXPECT_EQ (names, (std::vector<juce::String> { "bass 9", "Bass 10", "Newer", "Stem only" }));

    // Listed, but a file of a newer version still fails when it is read.
    const auto newer = std::find_if (listed.begin(), listed.end(), [] (const Preset& p)
                                     { return p.name == "Newer"; });
    const auto newerRead = readPresetFile (juce::File (newer->file), processor.tree);
    EXPECT_FALSE (newerRead.preset.has_value());
    EXPECT_EQ (newerRead.error, "preset format version \"2\" (this version reads 1)");

    EXPECT_EQ (scanPresetFolder (Kind::board).size(), 0u);   // its folder does not exist
}

//==============================================================================
TEST (PresetFolders, WithoutADocumentsFolderNothingIsWrittenAndNothingListed)
{
    qarn::test::TempHome home;
    // Built from home, so it has to be declared after it. An unusable home path taken as relative
    // would put files in the working folder; starting from an empty one makes that visible at the
    // end.
    const qarn::test::ScopedWorkingFolder workingFolder (home.home().getChildFile ("cwd"));

    // An empty home and a relative one: neither gives an absolute documents folder.
    for (const char* badHome : { "", "relative/home" })
    {
        SCOPED_TRACE (badHome);
        setenv ("HOME", badHome, 1);

        EXPECT_EQ (presetFolder (Kind::synth), juce::File());
        // The missing folder is passed on as an empty File, without joining the file name to it,
        // so the save below can recognise the case and give its own sentence.
        EXPECT_EQ (presetFileFor (Kind::synth, "Bass"), juce::File());

        juce::String error;
        EXPECT_FALSE (savePreset ({ "Bass", Kind::synth, {}, false, {}, {} }, presetFileFor (Kind::synth, "Bass"), error));
        EXPECT_EQ (error, "could not make the folder (the documents folder could not be found)");
        EXPECT_TRUE (scanPresetFolder (Kind::synth).empty());
    }

    EXPECT_TRUE (workingFolder.isEmpty());
    // An empty home with "/Documents" appended would name a folder at the root of the disk.
    EXPECT_FALSE (juce::File ("/Documents").exists());
}
