// The pattern file actions against what they cannot trust: answers that come after the pattern
// editor panel is gone, and names inside files, which never become paths.
#include "ui/librarian/FileActionsFixture.h"

#include "domain/PatternText.h"
#include "librarian/formats/SeqFile.h"
#include "librarian/formats/VntrFile.h"

using namespace qarn;
using namespace qarn::test;

using PatternFileBadInput = FileActionsTest;

TEST_F (PatternFileBadInput, AnswersAfterThePanelIsGoneDoNothing)
{
    start (sketch ("24 26"));
    Bytes all;
    for (const auto& p : { sketch ("30"), sketch ("31") })
    {
        const auto dump = dumpOf (p);
        all.insert (all.end(), dump.begin(), dump.end());
    }
    write ("two.syx", all);
    write ("one.syx", dumpOf (sketch ("33")));
    write ("taken.syx", { 9 });
    const auto before = processor().getEditedPattern();

    // The save chooser, the open chooser, the pattern menu and the replace question, each
    // answered once the panel that asked is deleted.
    const std::function<void()> answers[] = {
        [this]
        {
            panel->fileActions.saveSyxFile();
            panel.reset();
            choose (fileIn ("late.syx"));
        },
        [this]
        {
            panel->fileActions.showOpenPatternChooser();
            panel.reset();
            choose (fileIn ("one.syx"));
        },
        [this]
        {
            open (fileIn ("two.syx"));
            ASSERT_FALSE (menus.shown.empty());
            panel.reset();
            menus.choose (1);
        },
        [this]
        {
            panel->fileActions.saveSyxFile();
            choose (fileIn ("taken"));
            auto* question = dialog();
            ASSERT_NE (question, nullptr);
            panel.reset();
            answer (*question, 0);
        },
    };
    for (std::size_t i = 0; i < std::size (answers); ++i)
    {
        SCOPED_TRACE (i);
        panel = std::make_unique<ui::PatternEditor> (processor());
        panel->fileActions.lastFolder = folder;
        board.addAndMakeVisible (*panel);
        answers[i]();
        EXPECT_EQ (processor().getEditedPattern(), before);
        EXPECT_FALSE (processor().canUndo());
        EXPECT_FALSE (fileIn ("late.syx").exists());
        EXPECT_EQ (contentsOf (fileIn ("taken.syx")), Bytes { 9 });
        EXPECT_TRUE (noDialog());
    }
}

TEST_F (PatternFileBadInput, NamesInsideAFileNeverBecomePaths)
{
    // A header naming other folders, and a container entry whose slot cannot be one.
    const SeqHeader header { u"../../outside/evil", u"C:\\Windows\\x" };
    open (write ("odd.seq", *writeSeqFile (sketch ("24"), {}, header).bytes));
    ASSERT_TRUE (noDialog());

    panel->fileActions.saveSeqFile();
    EXPECT_EQ (choosers.asked.back().request.folder, fileIn ("group1_pattern01.seq"));
    choose (fileIn ("group1_pattern01.seq"));
    EXPECT_TRUE (noDialog());

    juce::Array<juce::File> everything;
    home.home().findChildFiles (everything, juce::File::findFilesAndDirectories, true);
    for (const auto& found : everything)
        EXPECT_FALSE (found.getFileName().containsIgnoreCase ("evil") || found.getFileName().containsIgnoreCase ("Windows")) << found.getFullPathName();
    const auto read = readSeqFile (contentsOf (fileIn ("group1_pattern01.seq")));
    ASSERT_TRUE (read.value.has_value()) << read.error;
    EXPECT_EQ (read.value->deviceName, header.deviceName);

    // A slot number that names no slot refuses the container, with the reader's sentence.
    const std::string text = "slot=64\noctaves=127,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127\n";
    const auto file = handMadeVntr (text, {}, true);
    const auto refused = readVntrFile (file);
    ASSERT_FALSE (refused.error.empty());
    open (write ("slot64.vntr", file));
    EXPECT_TRUE (showsOne ("Nothing opened", "slot64.vntr could not be read, so the editor is unchanged.\n\n" + juce::String (refused.error)));
}

TEST_F (PatternFileBadInput, ALaterChooserClosesTheEarlierOneAndThePanelClosesItsOwn)
{
    start (sketch ("24 26"));
    panel->fileActions.lastFolder = folder;
    panel->fileActions.saveSyxFile();
    panel->fileActions.showOpenPatternChooser();
    ASSERT_EQ (choosers.asked.size(), 2u);
    EXPECT_TRUE (choosers.asked[0].closed());
    EXPECT_FALSE (choosers.asked[1].closed());

    // An answer of the closed chooser, had it come, writes nothing; the open one answers.
    choosers.asked[0].onResult ({ fileIn ("late.syx") });
    UiDriver::pumpPending();
    EXPECT_FALSE (fileIn ("late.syx").exists());
    choose (write ("one.syx", dumpOf (sketch ("33"))));
    EXPECT_TRUE (domain::samePattern (processor().getEditedPattern(), sketch ("33")));

    // The panel takes the chooser it shows with it.
    panel->fileActions.exportMidiFile();
    ASSERT_EQ (choosers.asked.size(), 3u);
    EXPECT_FALSE (choosers.asked[2].closed());
    panel.reset();
    EXPECT_TRUE (choosers.asked[2].closed());
}
