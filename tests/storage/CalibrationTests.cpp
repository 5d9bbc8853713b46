// Calibration defaults, calibration files, the built-in list, the folder and the user's default.
#include <gtest/gtest.h>

#include "storage/CalibrationFiles.h"
#include "storage/SessionStateFormat.h"
#include "storage/StorageTestFiles.h"
#include "support/TempHome.h"

#include <limits>

using qarn::CalibrationValues;

namespace
{
    // Builds a file whose root element closes itself. "/>" occurs just once in the result, since
    // the declaration ends in "?>", so tests can replace "/>" to append attributes or give the
    // root a body.
    juce::String calibrationText (const juce::String& attributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VantorelCalibration " + attributes + "/>\n";
    }

    // The six attributes of a valid file. Each name and value pair occurs once, so replacing one
    // such pair changes that attribute alone.
    const juce::String validValues =
        "cutoffLowHz=\"250\" cutoffHighHz=\"2500\" envLowOct=\"0.5\" envHighOct=\"3\" accentLowOct=\"0\" accentHighOct=\"2\"";

    // Makes a valid file named Mine with one piece of its value attributes swapped; version and
    // name stay out of reach of the replacement. Two empty strings leave the file valid and
    // unchanged. Text that is not found also leaves it valid, so a misspelt attribute in a refusal
    // case shows up as a failing test.
    juce::String withValues (const juce::String& replaceWhat, const juce::String& byWhat)
    {
        return calibrationText ("version=\"1\" name=\"Mine\" " + validValues.replace (replaceWhat, byWhat));
    }

    // The order is cutoff low and high in Hz, then envelope low and high, then accent low and high
    // in octaves. The float parameters let the tables below mix whole numbers and fractions.
    CalibrationValues values (float a, float b, float c, float d, float e, float f)
    {
        return { a, b, c, d, e, f };
    }
}

// Keeps two defaults apart: what a value holds when nothing is given, and what loading falls back
// to when there is no usable default file.
TEST (CalibrationValues, DefaultMadeHoldsTheTB303Values)
{
    EXPECT_EQ (CalibrationValues(), values (250, 2500, 0.5f, 3, 0, 2));
    EXPECT_EQ (qarn::fallbackDefaultCalibration(), values (100, 2500, 0, 1, 0, 2));
}

//==============================================================================
TEST (CalibrationFile, IsWrittenExactlyAndReadsBack)
{
    // The whole layout is fixed here: CRLF line ends, a blank line after the declaration,
    // attributes over two lines with the second aligned under the first, and numbers without
    // trailing zeros.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<VantorelCalibration version=\"1\" name=\"TB-303\" cutoffLowHz=\"250\" cutoffHighHz=\"2500\"\r\n"
        "                     envLowOct=\"0.5\" envHighOct=\"3\" accentLowOct=\"0\" accentHighOct=\"2\"/>\r\n";

    EXPECT_EQ (qarn::calibrationToXml ("TB-303", values (250, 2500, 0.5f, 3, 0, 2)), expected);

    juce::String error;
    const auto read = qarn::readCalibrationFile (expected, error);
    ASSERT_TRUE (read.has_value()) << error;
    EXPECT_EQ (read->name, "TB-303");
    EXPECT_EQ (read->values, values (250, 2500, 0.5f, 3, 0, 2));
    // The reader gets text rather than a path, so it has no file to report and leaves this one
    // empty.
    EXPECT_EQ (read->file, juce::File());

    // Shows the rounding to four decimals: 20.123456 is written as 20.1235 and 0.123456 as 0.1235.
    const auto xml = juce::parseXML (qarn::calibrationToXml ("x", values (20.123456f, 2500, 0.123456f, 3, 0, 2)));
    EXPECT_EQ (xml->getStringAttribute ("cutoffLowHz"), "20.1235");
    EXPECT_EQ (xml->getStringAttribute ("envLowOct"), "0.1235");
}

TEST (CalibrationFile, EveryCalibrationTheSystemWritesReadsBack)
{
    // Has to exist before any path is asked for, because the calibration folder is looked up
    // beneath this temporary home.
    qarn::test::TempHome home;
    auto written = qarn::factoryCalibrations();
    // A hard case added to the built-in ones. The name holds characters that XML must escape and
    // that cannot all stay in a file name, and the values have digits past the fourth decimal or
    // lie just inside a limit: 7.99999 is stored as 8, which is still allowed.
    written.push_back ({ "Mine <\"&'>", values (33.33333f, 19999.99f, 0.0001f, 7.99999f, 0.33333f, 3.99999f), {}, false });

    for (const auto& preset : written)
    {
        SCOPED_TRACE (preset.name);
        // The file name is a cleaned form of the name, so "TD-3-MO / Devil Fish" loses its slash
        // here. The full name survives only inside the file, which is why it is compared after
        // reading.
        const auto file = qarn::calibrationFileFor (preset.name);
        juce::String error;
        ASSERT_TRUE (qarn::saveCalibrationFile (preset.name, preset.values, file, error)) << error;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Looks at the raw bytes on disk, so that a line end changed while saving is noticed as
        // well as one built wrongly in the text.
        EXPECT_FALSE (qarn::test::hasLoneLineFeed (bytes));

        const auto read = qarn::readCalibrationFile (file.loadFileAsString(), error);
        ASSERT_TRUE (read.has_value()) << error;
        EXPECT_EQ (read->name, preset.name);
        // Compares with matches instead of ==, because the file holds rounded values: 33.33333
        // comes back as 33.3333, which is close but not equal.
        EXPECT_TRUE (read->values.matches (preset.values));
    }

    // The default file too, under the name "Default".
    const auto defaultFile = home.home().getChildFile ("settings/Default calibration.vntrcal");
    juce::String error;
    // This save takes no name from the caller, unlike the one for named calibrations, so the
    // reader must find the fixed one.
    ASSERT_TRUE (qarn::saveDefaultCalibration (values (125, 5000, 0, 6, 0, 2), defaultFile, error)) << error;
    EXPECT_EQ (qarn::readCalibrationFile (defaultFile.loadFileAsString(), error)->name, "Default");
    EXPECT_EQ (qarn::loadDefaultCalibration (defaultFile), values (125, 5000, 0, 6, 0, 2));
}

// One input the reader must refuse, with the exact sentence it must give. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores and must be unique in the
// list.
struct CalibrationRefusal
{
    const char* name;
    juce::String text;
    juce::String error;
};

// GoogleTest calls this to describe a parameter. Without it the struct would be printed as raw
// bytes.
void PrintTo (const CalibrationRefusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

class CalibrationReaderRefuses : public testing::TestWithParam<CalibrationRefusal>
{
};

// Runs once for each entry of the list below. Both halves matter: no calibration is returned, and
// the sentence is compared in full, so rewording a message in the reader means changing the list
// too.
TEST_P (CalibrationReaderRefuses, WithItsSentenceAndNoCalibration)
{
    juce::String error;
    EXPECT_FALSE (qarn::readCalibrationFile (GetParam().text, error).has_value());
    EXPECT_EQ (error, GetParam().error);
}

// Shared by the inputs that fail before any attribute is judged: text that does not parse, a
// different root, or a document the reader will not take as a calibration.
const juce::String notACalibration = "not a Vantorel calibration (no <VantorelCalibration>)";

INSTANTIATE_TEST_SUITE_P (CalibrationFile, CalibrationReaderRefuses, testing::ValuesIn (std::vector<CalibrationRefusal> {
                                                                         { "Empty", "", notACalibration },
                                                                         { "PlainText", "cutoff 100 - 2500", notACalibration },
                                                                         { "Truncated", withValues ("", "").substring (0, 70), notACalibration },
                                                                         { "OtherRoot", "<VantorelPreset version=\"1\" kind=\"synth\" name=\"x\"/>", notACalibration },
                                                                         { "DeeplyNested", qarn::test::deeplyNested (200000), notACalibration },
                                                                         // JUCE's parser skips this instruction again each time it meets the text after it.
                                                                         { "InstructionBeforeText", withValues ("", "").replace ("/>", "><?p?>text</VantorelCalibration>"), notACalibration },
                                                                         { "VersionTwo", calibrationText ("version=\"2\" name=\"Mine\" " + validValues), "calibration format version \"2\" (this version reads 1)" },
                                                                         { "VersionMissing", calibrationText ("name=\"Mine\" " + validValues), "calibration format version \"\" (this version reads 1)" },
                                                                         { "VersionSpaced", calibrationText ("version=\" x \" name=\"Mine\" " + validValues), "calibration format version \" x \" (this version reads 1)" },
                                                                         { "NameOfSpaces", calibrationText ("version=\"1\" name=\"  \" " + validValues), "it has no name" },
                                                                         { "NameMissing", calibrationText ("version=\"1\" " + validValues), "it has no name" },
                                                                         { "ValueWithUnit", withValues ("cutoffLowHz=\"250\"", "cutoffLowHz=\"250Hz\""), "cutoffLowHz is \"250Hz\", not a number" },
                                                                         { "ValueMissing", withValues ("envHighOct=\"3\"", ""), "envHighOct is \"\", not a number" },
                                                                         { "ValueEmpty", withValues ("accentHighOct=\"2\"", "accentHighOct=\" \""), "accentHighOct is \"\", not a number" },
                                                                         { "ValueWithComma", withValues ("envLowOct=\"0.5\"", "envLowOct=\"0,5\""), "envLowOct is \"0,5\", not a number" },
                                                                         { "Infinite", withValues ("cutoffHighHz=\"2500\"", "cutoffHighHz=\"1e999\""), "a value that is not a number" },
                                                                         { "OutOfRange", withValues ("cutoffLowHz=\"250\"", "cutoffLowHz=\"19.9\""), "cutoff outside 20 Hz - 20 kHz (20 Hz - 2.5 kHz)" },
                                                                         { "EqualCutoffs", withValues ("cutoffLowHz=\"250\"", "cutoffLowHz=\"2500\""), "cutoff low (2.5 kHz) not below high (2.5 kHz)" },
                                                                         { "EnvTooWide", withValues ("envHighOct=\"3\"", "envHighOct=\"8.01\""), "env mod 0.5 - 8 oct (0 to 8, low not above high)" },
                                                                     }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

// The counterpart of the refusals: the limits 8 and 4 are themselves allowed, and low may equal
// high for the octave pairs, whereas equal cutoffs are refused.
TEST (CalibrationFile, ReaderAcceptsWhatTheRulesAllow)
{
    const struct
    {
        const char* name;
        juce::String text;
        CalibrationValues v;
    } cases[] = {
        { "spaces around a value", withValues ("cutoffLowHz=\"250\"", "cutoffLowHz=\" 250 \""), values (250, 2500, 0.5f, 3, 0, 2) },
        { "root in another case, other attributes and children ignored",
          "<vantorelcalibration version=\"1\" name=\" Mine \" colour=\"red\" " + validValues + "><Extra/></vantorelcalibration>",
          values (250, 2500, 0.5f, 3, 0, 2) },
        { "the edges of the ranges", withValues ("envHighOct=\"3\"", "envHighOct=\"8\"").replace ("accentHighOct=\"2\"", "accentHighOct=\"4\""),
          values (250, 2500, 0.5f, 8, 0, 4) },
        { "equal octave ends", withValues ("envLowOct=\"0.5\"", "envLowOct=\"3\""), values (250, 2500, 3, 3, 0, 2) },
        { "exponent notation", withValues ("cutoffHighHz=\"2500\"", "cutoffHighHz=\"2.5e3\""), values (250, 2500, 0.5f, 3, 0, 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto read = qarn::readCalibrationFile (c.text, error);
        ASSERT_TRUE (read.has_value()) << error;
        // One name serves all cases, so the entry written as " Mine " also proves that spaces
        // around a name are trimmed.
        EXPECT_EQ (read->name, "Mine");
        EXPECT_EQ (read->values, c.v);
    }
}

// The lengths run from 61 to 1220 bytes in steps of 61. Fixed seeds give the same bytes on each
// run, and the seed is printed on failure so that a case can be repeated.
TEST (CalibrationFile, RandomBytesAreRefusedWithTheOneSentence)
{
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        const auto bytes = qarn::test::randomBytes ((size_t) (seed * 61), seed);
        juce::String error;
        EXPECT_FALSE (qarn::readCalibrationFile (juce::String::createStringFromData (bytes.data(), (int) bytes.size()), error));
        EXPECT_EQ (error, notACalibration) << seed;
    }
}

//==============================================================================
TEST (Calibrations, BuiltInListInItsOrder)
{
    const auto list = qarn::factoryCalibrations();
    // Stops the test here if the count is wrong, since the loop below indexes both lists by the
    // same position.
    ASSERT_EQ (list.size(), 6u);

    // The order counts beyond display: TB-303, TD-3 and TB-03 share the same six values, and
    // looking up a name for those values must give TB-303, the first of them.
    const struct
    {
        const char* name;
        CalibrationValues v;
    } expected[] = {
        { "Vantorel", values (100, 2500, 0, 1, 0, 2) },
        { "TB-303", values (250, 2500, 0.5f, 3, 0, 2) },
        { "TD-3", values (250, 2500, 0.5f, 3, 0, 2) },
        { "TB-03", values (250, 2500, 0.5f, 3, 0, 2) },
        { "TD-3-MO / Devil Fish", values (125, 5000, 0, 6, 0, 2) },
        { "Vantorel wide (before 1.1.0)", values (30, 12000, 0, 5, 0, 2) },
    };

    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (list[i].name, expected[i].name);
        EXPECT_EQ (list[i].values, expected[i].v);
        // A built-in entry is marked as factory and has no file, which sets it apart from the
        // entries found in the folder.
        EXPECT_TRUE (list[i].factory);
        EXPECT_EQ (list[i].file, juce::File());
        // validate returns the reason for a refusal, so an empty string means that the values are
        // allowed.
        EXPECT_EQ (list[i].values.validate(), "");
    }
}

TEST (Calibrations, FolderListsValidFilesByTheirNames)
{
    qarn::test::TempHome home;
    const auto folder = qarn::calibrationFolder();
    EXPECT_EQ (folder, home.home().getChildFile ("Documents/Vantorel/Presets/Calibration"));
    EXPECT_TRUE (qarn::scanCalibrationFolder().empty());   // not there yet, and not made by listing
    EXPECT_FALSE (folder.exists());

    // File names and inner names sort in opposite ways on purpose. Listing by file name would put
    // a.vntrcal first, and so would comparing characters, because "1" comes before "9". Only an
    // order that ignores case and reads digits as numbers puts "zeta 9" before "Zeta 10".
    qarn::test::writeBytes (folder.getChildFile ("a.vntrcal"), withValues ("", "").replace ("Mine", "Zeta 10"));
    qarn::test::writeBytes (folder.getChildFile ("z.vntrcal"), withValues ("", "").replace ("Mine", "zeta 9"));
    // A cutoff of 5 Hz is below the 20 Hz limit. Such a file is left out of the list and does not
    // stop the valid ones from being listed.
    qarn::test::writeBytes (folder.getChildFile ("bad.vntrcal"), withValues ("cutoffLowHz=\"250\"", "cutoffLowHz=\"5\""));
    qarn::test::writeBytes (folder.getChildFile ("notes.txt"), "some notes");
    qarn::test::writeBytes (folder.getChildFile ("random.vntrcal"), qarn::test::randomBytes (3000, 3));
    // Valid in itself, so its absence from the result shows that subfolders are not searched.
    qarn::test::writeBytes (folder.getChildFile ("sub/inner.vntrcal"), withValues ("", "").replace ("Mine", "Inner"));

    const auto listed = qarn::scanCalibrationFolder();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "zeta 9");
    EXPECT_EQ (listed[0].file, folder.getChildFile ("z.vntrcal"));
    EXPECT_EQ (listed[1].name, "Zeta 10");
    EXPECT_FALSE (listed[0].factory);
}

TEST (Calibrations, NameForValuesPrefersTheBuiltInOnes)
{
    qarn::test::TempHome home;
    juce::String error;
    // Has the same values as the built-in TB-303, so the lookup has two names to choose from.
    ASSERT_TRUE (qarn::saveCalibrationFile ("My 303", values (250, 2500, 0.5f, 3, 0, 2), qarn::calibrationFileFor ("My 303"), error));
    ASSERT_TRUE (qarn::saveCalibrationFile ("Odd", values (44, 4400, 1, 2, 0.5f, 1), qarn::calibrationFileFor ("Odd"), error));

    EXPECT_EQ (qarn::calibrationNameFor (values (250, 2500, 0.5f, 3, 0, 2)), "TB-303");
    // The lookup allows a small difference: 100.05 Hz still counts as 100 Hz. Further down, 45 Hz
    // against 44 Hz is too far and gives an empty name.
    EXPECT_EQ (qarn::calibrationNameFor (values (100.05f, 2500, 0, 1, 0, 2)), "Vantorel");
    EXPECT_EQ (qarn::calibrationNameFor (values (44, 4400, 1, 2, 0.5f, 1)), "Odd");
    EXPECT_EQ (qarn::calibrationNameFor (values (45, 4400, 1, 2, 0.5f, 1)), "");
}

TEST (CalibrationFileName, IsSanitisedAndNeverLeavesTheFolder)
{
    // Characters that are not allowed are dropped, not replaced, so the slash in the Devil Fish
    // name leaves two spaces behind. If nothing remains, the stem is "Calibration". Dots stay, and
    // a long name is cut to 80 characters.
    const struct
    {
        juce::String name;
        juce::String stem;
    } cases[] = {
        { "", "Calibration" },
        { "   ", "Calibration" },
        { "<>|?*", "Calibration" },
        { "a/b:c", "abc" },
        { "TD-3-MO / Devil Fish", "TD-3-MO  Devil Fish" },
        { "../..", "...." },
        { juce::String::repeatedString ("y", 100), juce::String::repeatedString ("y", 80) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qarn::sanitizeCalibrationFileName (c.name), c.stem) << c.name;

    qarn::test::TempHome home;
    // Names that would climb out of the folder, start at the root, use a backslash or consist of
    // one control character. Each must still give a file directly inside the calibration folder.
    for (const auto& name : { juce::String ("../../../escape"), juce::String ("/etc/x"), juce::String ("..\\y"), juce::String ("\x03") })
    {
        const auto file = qarn::calibrationFileFor (name);
        EXPECT_EQ (file.getParentDirectory(), qarn::calibrationFolder()) << name;
        EXPECT_TRUE (file.getFileName().endsWith (".vntrcal"));
    }
}

//==============================================================================
TEST (DefaultCalibration, LoadFallsBackToTheBuiltInVantorelValues)
{
    qarn::test::TempHome home;
    const auto folder = home.home().getChildFile ("settings");
    const auto fallback = values (100, 2500, 0, 1, 0, 2);

    // Well-formed XML with the right root and name, but a cutoff that is not a number, so the
    // loader must fall back after parsing has succeeded.
    const auto badValue = qarn::test::writeBytes (folder.getChildFile ("bad.vntrcal"),
                                                  withValues ("cutoffHighHz=\"2500\"", "cutoffHighHz=\"x\""));
    // Adds an attribute of 2,097,152 characters to a valid file. The reader ignores attributes it
    // does not know, so the length is all that sets this file apart from a good one.
    const auto huge = qarn::test::writeBytes (folder.getChildFile ("huge.vntrcal"),
                                              withValues ("", "").replace ("/>", " pad=\"" + juce::String::repeatedString ("p", 2 << 20) + "\"/>"));
    // A link to a device that never runs out of bytes. A loader that read until the end of the
    // file would hang here, so it needs a bound on what it reads or a check of what it opens.
    const auto endless = folder.getChildFile ("endless.vntrcal");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (endless, true));

    // Also covers no path at all, a path with nothing there and a folder in place of a file.
    // Loading has no error to return, so each case shows only as the fallback values.
    for (const auto& file : { juce::File(), folder.getChildFile ("missing.vntrcal"), folder, badValue, huge, endless })
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (qarn::loadDefaultCalibration (file), fallback);
    }

    // The control case: these values differ from the fallback, which proves that the loader does
    // read a good file from the same folder.
    const auto good = qarn::test::writeBytes (folder.getChildFile ("good.vntrcal"), withValues ("", ""));
    EXPECT_EQ (qarn::loadDefaultCalibration (good), values (250, 2500, 0.5f, 3, 0, 2));
}

TEST (DefaultCalibration, SaveReturnsItsSentenceInsteadOfFailingSilently)
{
    qarn::test::TempHome home;
    const auto file = home.home().getChildFile ("settings/Default calibration.vntrcal");
    juce::String error;

    // An empty path stands for having no settings folder and gets its own sentence, before any
    // folder is made.
    EXPECT_FALSE (qarn::saveDefaultCalibration (values (100, 2500, 0, 1, 0, 2), juce::File(), error));
    EXPECT_EQ (error, "no settings folder");

    // Cleared so that the sentence checked next can only come from the next call.
    error.clear();
    EXPECT_FALSE (qarn::saveDefaultCalibration (values (3000, 2500, 0, 1, 0, 2), file, error));
    EXPECT_EQ (error, "cutoff low (3 kHz) not below high (2.5 kHz)");
    // The values are checked before anything is written, so a refused save leaves no file behind.
    EXPECT_FALSE (file.exists());

    // An ordinary file stands where the parent folder would have to be, so making that folder
    // fails whatever rights the user has.
    const auto blocker = qarn::test::writeBytes (home.home().getChildFile ("blocker"), "x");
    EXPECT_FALSE (qarn::saveDefaultCalibration (values (100, 2500, 0, 1, 0, 2), blocker.getChildFile ("f.vntrcal"), error));
    EXPECT_EQ (error, "could not make the folder " + blocker.getFullPathName());

    error.clear();
    EXPECT_TRUE (qarn::saveDefaultCalibration (values (30, 12000, 0, 5, 0, 2), file, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (qarn::loadDefaultCalibration (file), values (30, 12000, 0, 5, 0, 2));
}

TEST (Calibrations, WithoutADocumentsFolderNothingIsWrittenAndNothingListed)
{
    qarn::test::TempHome home;
    // Makes an empty folder the current one. If an empty path were ever taken as relative, the
    // stray file would land here, where the last check of this test would find it.
    const qarn::test::ScopedWorkingFolder workingFolder (home.home().getChildFile ("cwd"));
    // With an empty home there is no documents folder to find, and the functions below must pass
    // that on as empty paths.
    setenv ("HOME", "", 1);

    EXPECT_EQ (qarn::calibrationFolder(), juce::File());
    EXPECT_EQ (qarn::calibrationFileFor ("Mine"), juce::File());
    juce::String error;
    // The empty path from calibrationFileFor goes straight into the save, as a caller would do it.
    // The sentence then explains the cause, because there is no folder path to name.
    EXPECT_FALSE (qarn::saveCalibrationFile ("Mine", values (100, 2500, 0, 1, 0, 2), qarn::calibrationFileFor ("Mine"), error));
    EXPECT_EQ (error, "could not make the folder (the documents folder could not be found)");
    EXPECT_TRUE (qarn::scanCalibrationFolder().empty());
    // Matches no built-in calibration, so the lookup must go on to the folder and cope with there
    // being none.
    EXPECT_EQ (qarn::calibrationNameFor (values (41, 4100, 0, 1, 0, 2)), "");

    EXPECT_TRUE (workingFolder.isEmpty());
}

// Two cutoffs that differed only past the fourth decimal were accepted and then written as two
// equal ones, which the same readers refuse: a saved session would not open again. Every reader
// and the setter now hold the values as they are stored.
TEST (CalibrationValues, WhatIsAcceptedIsWhatFourDecimalsKeepSoItAlwaysReadsBack)
{
    // stored is compared only for accepted cases, so refused ones leave it at its default.
    // Rounding can decide either way: 19.99996 becomes 20 and is allowed, 19.99994 becomes 19.9999
    // and is refused. Envelope ends of 1.00004 and 1.00001 are in the wrong order as given, but
    // both become 1 and pass.
    const struct
    {
        const char* name;
        CalibrationValues given;
        bool accepted;
        CalibrationValues stored;
    } cases[] = {
        { "cutoffs equal once rounded", values (100.0f, 100.00001f, 0, 1, 0, 2), false, {} },
        { "cutoffs a fourth decimal apart", values (100.0f, 100.0001f, 0, 1, 0, 2), true, values (100.0f, 100.0001f, 0, 1, 0, 2) },
        { "digits past the fourth", values (123.45678f, 2500, 0.123456f, 1, 0, 2), true, values (123.4568f, 2500, 0.1235f, 1, 0, 2) },
        { "low cutoff rounded up to the bottom", values (19.99996f, 2500, 0, 1, 0, 2), true, values (20, 2500, 0, 1, 0, 2) },
        { "low cutoff rounded below the bottom", values (19.99994f, 2500, 0, 1, 0, 2), false, {} },
        { "high cutoff rounded down to the top", values (250, 20000.00004f, 0, 1, 0, 2), true, values (250, 20000, 0, 1, 0, 2) },
        { "env mod rounded down to the top", values (250, 2500, 0, 8.00004f, 0, 2), true, values (250, 2500, 0, 8, 0, 2) },
        { "accent rounded above the top", values (250, 2500, 0, 1, 0, 4.00006f), false, {} },
        { "env mod low and high equal once rounded", values (250, 2500, 1.00004f, 1.00001f, 0, 2), true, values (250, 2500, 1, 1, 0, 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rounds first and validates afterwards. In the other order 19.99996 would be refused, and
        // cutoffs of 100 and 100.00001 would pass and then be stored as equal.
        EXPECT_EQ (c.given.asStored().validate().isEmpty(), c.accepted);

        // The calibration file: what the reader takes, written again, reads back equal.
        juce::String text = calibrationText ("version=\"1\" name=\"Edge\"");
        juce::ValueTree element ("Calibration");
        // Gives the file text and the session element the same six values, so both readers are
        // held to the same result.
        for (const auto& [attribute, value] : { std::pair { "cutoffLowHz", c.given.cutoffLowHz }, std::pair { "cutoffHighHz", c.given.cutoffHighHz },
                                                std::pair { "envLowOct", c.given.envLowOct }, std::pair { "envHighOct", c.given.envHighOct },
                                                std::pair { "accentLowOct", c.given.accentLowOct }, std::pair { "accentHighOct", c.given.accentHighOct } })
        {
            // Each pass puts one more attribute before the closing "/>", which is still there for
            // the next pass. Nine decimals keep the digits past the fourth, so the rounding is
            // done by the reader and not by this test.
            text = text.replace ("/>", " " + juce::String (attribute) + "=\"" + juce::String (value, 9) + "\"/>");
            element.setProperty (attribute, juce::String (value, 9), nullptr);
        }

        // The session's element, likewise.
        const auto fromSession = qarn::readCalibrationElement (element);
        // Has to stop the test on a mismatch, because the values are dereferenced below whenever
        // the case should be accepted.
        ASSERT_EQ (fromSession.values.has_value(), c.accepted) << fromSession.error;
        EXPECT_EQ (fromSession.error.isEmpty(), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (*fromSession.values, c.stored);
            // Writing and reading once more must change nothing. Exact equality is right here,
            // since the values have already been rounded.
            const auto again = qarn::readCalibrationElement (qarn::writeCalibrationElement ("Calibration", *fromSession.values));
            ASSERT_TRUE (again.values.has_value()) << again.error;
            EXPECT_EQ (*again.values, *fromSession.values);
        }

        juce::String error;
        const auto read = qarn::readCalibrationFile (text, error);
        ASSERT_EQ (read.has_value(), c.accepted) << error;
        // A refused file has no values to compare or write again.
        if (! c.accepted)
            continue;
        EXPECT_EQ (read->values, c.stored);
        // The same round trip through the file format, with the accepted values and the name that
        // was read.
        const auto again = qarn::readCalibrationFile (qarn::calibrationToXml (read->name, read->values), error);
        ASSERT_TRUE (again.has_value()) << error;
        EXPECT_EQ (again->values, read->values);
    }
}
