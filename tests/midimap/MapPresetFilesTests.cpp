// Map files and the preset folder: where the folder lies, preset file names that stay in it,
// listing, saving, writing failures and every refusal of the file reader.
#include <gtest/gtest.h>

#include "MappingBuilders.h"
#include "midimap/MapPresetFiles.h"
#include "midimap/MidiMapTree.h"
#include "support/TempHome.h"

using namespace qarn;
using qarn::test::mapping;

namespace
{
    // One entry listens on any channel and has no port, the other has a channel, a port and a port
    // name, so a round trip through a file covers both forms.
    const std::vector<MidiMapping> twoMappings { mapping (0, 74, "param:cutoff", "", "", "cutoff"),
                                                 mapping (2, 71, "ui:pattern.undo", "usb-9", "Pads", "undo") };

    // Paths are built below the temporary home. folder() only names a place and makes nothing,
    // which lets tests check that the code under test leaves it unmade or makes it itself.
    struct MapFilesFixture : testing::Test
    {
        juce::File folder() const { return home.home().getChildFile ("maps"); }

        // Takes a pointer and a size instead of a string, so that zero bytes and broken UTF-8
        // reach the file as they are. It makes the folder first, because the data could not be
        // written without it.
        juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
        {
            const auto file = folder().getChildFile (name);
            folder().createDirectory();
            file.replaceWithData (data, size);
            return file;
        }

        juce::File writeText (const juce::String& name, const juce::String& text) const
        {
            return writeBytes (name, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        qarn::test::TempHome home;
    };
}

// Asking for the folder must have no side effect: the path is compared first, then the folder is
// checked to be still absent.
TEST_F (MapFilesFixture, TheFolderLiesInTheDocumentsFolderAndIsNotMade)
{
    EXPECT_EQ (midiMapsFolder(), home.home().getChildFile ("Documents/Vantorel/MIDI maps"));
    EXPECT_FALSE (midiMapsFolder().exists());

    // A documents folder named in the user's folder settings is followed.
    home.home().getChildFile ("Papers").createDirectory();
    // The lookup has to expand $HOME inside the quoted value, and the new setting takes effect on
    // the next call, so the earlier answer must not be kept.
    ASSERT_TRUE (home.configHome().getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ (midiMapsFolder(), home.home().getChildFile ("Papers/Vantorel/MIDI maps"));
}

TEST_F (MapFilesFixture, WithoutADocumentsFolderThereIsNoFolderAndNothingIsWritten)
{
    // An empty working folder acts as a trap: a path that wrongly became relative would leave a
    // file or folder here, and the count at the end would no longer be 0.
    const auto workingFolder = home.home().getChildFile ("cwd");
    ASSERT_TRUE (workingFolder.createDirectory());
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (workingFolder.setAsCurrentWorkingDirectory());

    // An empty HOME and a relative one both give no absolute documents folder. The checks in the
    // loop are EXPECTs, so a failure still reaches the line that restores the working folder.
    for (const char* badHome : { "", "relative/home" })
    {
        SCOPED_TRACE (badHome);
        setenv ("HOME", badHome, 1);

        EXPECT_EQ (midiMapsFolder(), juce::File());
        const auto saved = saveMapPreset (midiMapsFolder(), "Pads", twoMappings, "", "");
        EXPECT_FALSE (saved.saved);
        // With no folder there is no full path to show, so the sentence carries the bare file
        // name, already completed with its extension.
        EXPECT_EQ (saved.error, "Could not write Pads.vntrmap: the documents folder cannot be found.");
    }

    (void) previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // An empty HOME joined with "/Documents" would name this folder at the root of the file
    // system, so it is checked separately from the working folder.
    EXPECT_FALSE (juce::File ("/Documents").exists());
}

TEST_F (MapFilesFixture, PresetNamesAreTrimmedMadeLegalAndNeverLeaveTheFolder)
{
    // Blanks are trimmed from the ends first and illegal characters are taken out afterwards. That
    // is why "what? <really> *|\"" keeps the blank before the removed tail and becomes "what
    // really .vntrmap". Dots are legal and stay, so ".." plus ".vntrmap" gives three dots in a
    // row, an ordinary file name and no step up to the parent.
    const struct
    {
        const char* name;
        const char* fileName;   // "" for no file
    } cases[] = {
        { "My controller", "My controller.vntrmap" },
        { "  Launch XL \t", "Launch XL.vntrmap" },
        { "a/b:c", "abc.vntrmap" },
        { "../../escape", "....escape.vntrmap" },
        { "..", "...vntrmap" },
        { ".", "..vntrmap" },
        { "/etc/passwd", "etcpasswd.vntrmap" },
        { "\\\\server\\share", "servershare.vntrmap" },
        { "C:\\Windows", "CWindows.vntrmap" },
        { "~", "~.vntrmap" },
        { "~root", "~root.vntrmap" },
        { "~/x", "~x.vntrmap" },
        { "what? <really> *|\"", "what really .vntrmap" },
        { "   ", "" },
        { "", "" },
        { "/\\:*?", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = mapPresetFile (folder(), c.name);

        // An empty juce::File is how mapPresetFile says that the name left nothing to use. Callers
        // have to test for it before writing.
        if (juce::String (c.fileName).isEmpty())
        {
            EXPECT_EQ (file, juce::File());
            continue;
        }

        EXPECT_EQ (file.getFileName(), c.fileName);
        // Comparing the parent catches what the file name alone would not: a name that reads
        // correctly but was resolved somewhere else, as can happen with a leading tilde.
        EXPECT_EQ (file.getParentDirectory(), folder());
    }

    // A good name without a folder also gives no file, where joining the two could have produced a
    // relative path.
    EXPECT_EQ (mapPresetFile (juce::File(), "My controller"), juce::File());
}

// Three saves go to one preset name, so the test covers both the round trip and the replacing of
// an existing file.
TEST_F (MapFilesFixture, SavedPresetsAreListedAndReadBackWithTheirPort)
{
    // The blanks around the name are trimmed, so this save and the later ones under "Pads" reach
    // the same file.
    const auto saved = saveMapPreset (folder(), " Pads ", twoMappings, "usb-1", "Knobs");
    ASSERT_TRUE (saved.saved) << saved.error;
    EXPECT_EQ (saved.error, "");
    EXPECT_EQ (saved.file, folder().getChildFile ("Pads.vntrmap"));

    MidiMapFile read;
    // The reader returns its error sentence, and an empty string means success. That is why the
    // result is compared with "" before the value is looked at.
    ASSERT_EQ (readMidiMapFile (saved.file, read), "");
    EXPECT_EQ (read, (MidiMapFile { twoMappings, "usb-1", "Knobs" }));

    // Saved again without a controller input: replaced, and no root port any more; a name given
    // without an identifier is kept as it came.
    ASSERT_TRUE (saveMapPreset (folder(), "Pads", { twoMappings[0] }, "", "Knobs").saved);
    // The same object is read into again. It still holds two mappings and "usb-1", so the
    // comparison also shows that reading replaces the old content and does not add to it.
    ASSERT_EQ (readMidiMapFile (saved.file, read), "");
    EXPECT_EQ (read, (MidiMapFile { { twoMappings[0] }, "", "Knobs" }));
    ASSERT_TRUE (saveMapPreset (folder(), "Pads", { twoMappings[0] }, "", "").saved);
    ASSERT_EQ (readMidiMapFile (saved.file, read), "");
    EXPECT_EQ (read, (MidiMapFile { { twoMappings[0] }, "", "" }));
    // After three saves the listing holds a single file, so replacing left no second copy behind
    // under the map extension.
    EXPECT_EQ (findMapPresetFiles (folder()), (std::vector<juce::File> { saved.file }));
}

TEST_F (MapFilesFixture, ANameThatLeavesNothingSavesNothing)
{
    // Trimming leaves "?", and removing the illegal character leaves nothing. The result is not
    // saved but has no error either, which sets an unusable name apart from a failed write. The
    // folder must not be made for it.
    const auto saved = saveMapPreset (folder(), "  ?  ", twoMappings, "", "");
    EXPECT_FALSE (saved.saved);
    EXPECT_EQ (saved.error, "");
    EXPECT_FALSE (folder().exists());
}

TEST_F (MapFilesFixture, ANameStartingWithATildeIsSavedInTheFolderNotTheWorkingFolder)
{
    // juce::File::getChildFile takes "~nobody-here.vntrmap" for a home folder of a user that
    // does not exist and leaves it relative to the working folder.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto elsewhere = home.home().getChildFile ("work");
    elsewhere.createDirectory();
    // The working folder belongs to the whole process. It is put back right after the save and
    // before the first ASSERT, since a failed ASSERT leaves the test and would hand the changed
    // folder to later tests.
    elsewhere.setAsCurrentWorkingDirectory();

    const auto saved = saveMapPreset (folder(), "~nobody-here", twoMappings, "", "");

    workingFolder.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (saved.saved) << saved.error;
    EXPECT_EQ (saved.file.getParentDirectory(), folder());
    EXPECT_EQ (findMapPresetFiles (folder()), (std::vector<juce::File> { saved.file }));
    EXPECT_EQ (saved.file.getFileName(), "~nobody-here.vntrmap");
    // The file was already found in the preset folder. This also rules out a second copy or a
    // stray folder in the working folder.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MapFilesFixture, WithoutAFolderASaveFailsWithItsSentenceAndAListingIsEmpty)
{
    const auto saved = saveMapPreset (juce::File(), "My controller", twoMappings, "", "");
    EXPECT_FALSE (saved.saved);
    EXPECT_EQ (saved.error, "Could not write My controller.vntrmap: the documents folder cannot be found.");
    // A listing treats no folder at all and a folder that is not made yet alike: both are simply
    // empty, without an error.
    EXPECT_TRUE (findMapPresetFiles (juce::File()).empty());
    EXPECT_TRUE (findMapPresetFiles (folder()).empty());   // not made yet
}

TEST_F (MapFilesFixture, AFailedWriteNamesThePathAndLeavesNoFile)
{
    // The folder's place is taken by a file, so the folder cannot be made.
    ASSERT_TRUE (folder().replaceWithText ("in the way"));
    const auto file = folder().getChildFile ("Pads.vntrmap");

    // The writer gives the full path in its sentence, so the user can see which place failed. The
    // save below has to pass on the same sentence unchanged.
    EXPECT_EQ (writeMidiMapFile (file, midiMapToValueTree (twoMappings)), "Could not write " + file.getFullPathName() + ".");
    EXPECT_FALSE (file.exists());

    const auto saved = saveMapPreset (folder(), "Pads", twoMappings, "", "");
    EXPECT_FALSE (saved.saved);
    EXPECT_EQ (saved.error, "Could not write " + file.getFullPathName() + ".");
}

TEST_F (MapFilesFixture, AnExportedMapIsJuceDefaultXmlAndReadsBackWithoutPort)
{
    // Nothing has made the folder at this point, so the successful write shows that
    // writeMidiMapFile makes the missing parent folders itself.
    const auto file = folder().getChildFile ("Vantorel MIDI map.vntrmap");
    ASSERT_EQ (writeMidiMapFile (file, midiMapToValueTree (twoMappings)), "");
    EXPECT_EQ (file.loadFileAsString(), midiMapToValueTree (twoMappings).toXmlString());

    MidiMapFile read;
    ASSERT_EQ (readMidiMapFile (file, read), "");
    // Only the port at the root is empty, because the tree was built from the list alone. The
    // second mapping keeps its own "usb-9" and "Pads".
    EXPECT_EQ (read, (MidiMapFile { twoMappings, "", "" }));
}

TEST_F (MapFilesFixture, ListingTakesOnlyMapFilesDirectlyInTheFolderSortedByPathIgnoringCase)
{
    // The content "x" is no map at all, yet the files are listed. The listing goes by the file
    // name and does not open the files, so a broken preset shows up and is refused only when it is
    // read.
    for (const auto* name : { "b.vntrmap", "A.vntrmap", "c.vntrmap", "notes.txt", "map.vntrmap.bak", ".hidden.vntrmap" })
        writeText (name, "x");
    folder().getChildFile ("sub").createDirectory();
    folder().getChildFile ("sub/d.vntrmap").replaceWithText ("x");
    // A folder may carry the map extension too. It must be left out, as it could not be read as a
    // map.
    folder().getChildFile ("folder.vntrmap").createDirectory();

    std::vector<juce::String> names;
    for (const auto& file : findMapPresetFiles (folder()))
        names.push_back (file.getFileName());

    // The hidden file is part of the result. "notes.txt" and "map.vntrmap.bak" are not, because
    // the name has to end with the extension.
    EXPECT_EQ (names, (std::vector<juce::String> { ".hidden.vntrmap", "A.vntrmap", "b.vntrmap", "c.vntrmap" }));
}

struct FileRefusal
{
    const char* name;
    // A std::string holds its own length, so a row may contain zero bytes. A plain char pointer
    // would end at the first one.
    std::string bytes;
    const char* error;   // with "map.vntrmap" as the file's name
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FileRefusal. Printing only the name keeps the generated texts, some of them half a million
// characters long, out of the test output.
void PrintTo (const FileRefusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

// Joins the temporary home of the fixture with the parameter of each row. TEST_P needs both in one
// class.
class ReadMidiMapFileRefusals : public MapFilesFixture, public testing::WithParamInterface<FileRefusal>
{
};

TEST_P (ReadMidiMapFileRefusals, GiveOneSentenceAndLeaveOutUntouched)
{
    const auto file = writeBytes ("map.vntrmap", GetParam().bytes.data(), GetParam().bytes.size());
    // Filled beforehand with values that none of the rows contain, so a reader that cleared or
    // partly filled it before refusing would be caught.
    MidiMapFile out { twoMappings, "kept", "kept" };

    EXPECT_EQ (readMidiMapFile (file, out), GetParam().error);
    EXPECT_EQ (out, (MidiMapFile { twoMappings, "kept", "kept" }));
}

namespace
{
    // The elements are left open on purpose. The expected sentence speaks of depth and not of
    // broken XML, so the depth has to be judged before the end of the text is reached.
    std::string deeplyNested()
    {
        std::string text = "<MidiMap>";
        for (int i = 0; i < 100000; ++i)
            text += "<Map>";
        return text;
    }

    /** JUCE's parser reads "</Map>" as an unknown entity's name and parses it as elements, so
        every <Map> here nests one level deeper. */
    std::string nestedBehindEntities()
    {
        std::string text = "<MidiMap>";
        for (int i = 0; i < 100000; ++i)
            text += "<Map>&</Map>;";
        return text + "</MidiMap>";
    }

    // The Binary row gives its length of 5, because the literal starts with a zero byte and would
    // otherwise become an empty string. In EndsInsideACharacter, 0xf0 starts a UTF-8 character of
    // four bytes but the file stops there. BadEntry has a cc of 128, one above the limit, and its
    // sentence counts entries from 1.
    const FileRefusal fileRefusals[] = {
        { "Empty", "", "map.vntrmap is not an XML file." },
        { "Text", "cutoff = CC 74\n", "map.vntrmap is not an XML file." },
        { "CutShort", "<?xml version=\"1.0\"?>\n<MidiMap><Map channel=\"0\"", "map.vntrmap is not an XML file." },
        { "Binary", std::string ("\x00\x01\xff\xfe\x80", 5), "map.vntrmap is not an XML file." },
        { "EndsInsideACharacter", "cutoff \xf0", "map.vntrmap is not an XML file." },
        { "DocumentType", "<!DOCTYPE MidiMap SYSTEM \"other.vntrmap\"><MidiMap/>",
          "map.vntrmap declares a document type, which a MIDI map never does." },
        { "DeeplyNested", deeplyNested(), "map.vntrmap nests its elements too deeply to be a MIDI map." },
        { "NestedBehindEntities", nestedBehindEntities(), "map.vntrmap is not an XML file." },
        // JUCE's parser skips this instruction again each time it meets the text after it.
        { "InstructionBeforeText", "<MidiMap><?p?>text</MidiMap>", "map.vntrmap is not an XML file." },
        { "ForeignXml", "<VantorelPreset name=\"x\"/>", "Not a MIDI map: expected <MidiMap>, found <VantorelPreset>." },
        { "BadEntry", "<MidiMap port=\"p\"><Map channel=\"0\" cc=\"128\" target=\"param:cutoff\"/></MidiMap>",
          "MIDI map entry 1: cc is \"128\"; it should be 0 to 127." },
    };
}

// The row names become part of the test names, so they have to be unique and may hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P (MapPresetFiles, ReadMidiMapFileRefusals, testing::ValuesIn (fileRefusals),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

// A file that cannot be opened gets the same sentence as one without XML, so callers need no
// separate check that it exists.
TEST_F (MapFilesFixture, AMissingFileIsNotAnXmlFile)
{
    MidiMapFile out;
    EXPECT_EQ (readMidiMapFile (folder().getChildFile ("gone.vntrmap"), out), "gone.vntrmap is not an XML file.");
}

TEST_F (MapFilesFixture, FilesWithByteOrderMarksRead)
{
    const auto text = midiMapToValueTree (twoMappings).toXmlString();
    const auto utf8 = "\xef\xbb\xbf" + text.toStdString();
    // FF FE marks UTF-16 with the low byte first, so the loop writes each character in that order:
    // "M" (0x4D) becomes 4D 00. Two bytes per character are enough here because the text is plain
    // ASCII. A character above 0xFFFF would need a surrogate pair.
    auto utf16 = std::string ("\xff\xfe");
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        utf16 += static_cast<char> (*p & 0xff);
        utf16 += static_cast<char> ((*p >> 8) & 0xff);
    }

    for (const auto& bytes : { utf8, utf16 })
    {
        MidiMapFile read;
        // The text was made for UTF-8 and is only recoded, so for the second file the byte order
        // mark has to decide the encoding. Both rounds write to the same file name, and the second
        // replaces the first.
        ASSERT_EQ (readMidiMapFile (writeBytes ("bom.vntrmap", bytes.data(), bytes.size()), read), "");
        EXPECT_EQ (read.mappings, twoMappings);
    }
}
