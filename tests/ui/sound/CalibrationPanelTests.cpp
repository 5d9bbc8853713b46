// The calibration panel on the real processor: box texts and typed values, the limits between
// the ends, live drags and the one write of the default, the preset key and menu, saving,
// replacing and deleting one's own presets, and the calibration question.
#include "ui/support/UiFixture.h"

#include "support/ScopedEnvironment.h"
#include "ui/sound/CalibrationPanel.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::CalibrationValues;
using qarn::test::UiDriver;

namespace
{
    // The values are pairs of low and high end: cutoff in Hz, then env mod, then accent, both in
    // octaves. This one reads 100 Hz to 2.5 kHz, 0 to 1 and 0 to 2.
    const CalibrationValues vantorel { 100.0f, 2500.0f, 0.0f, 1.0f, 0.0f, 2.0f };
    // Three factory presets hold exactly these values, which makes them the case for "the first
    // match wins".
    const CalibrationValues tb303 { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f };
    const CalibrationValues devilFish { 125.0f, 5000.0f, 0.0f, 6.0f, 0.0f, 2.0f };
    // These match no factory preset, so a name can come only from a file a test writes.
    const CalibrationValues ownValues { 180.0f, 3300.0f, 0.4f, 2.2f, 0.3f, 1.7f };

    // Goes through the program's own save function, so the file has its real name and format.
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    juce::File writeUserCalibration (const juce::String& name, const CalibrationValues& values)
    {
        const auto file = qarn::calibrationFileFor (name);
        juce::String error;
        EXPECT_TRUE (qarn::saveCalibrationFile (name, values, file, error)) << error;
        return file;
    }

    // Parses what is on disk, so a test sees what was written and not what the panel or processor
    // remembers.
    std::optional<qarn::CalibrationPreset> readBack (const juce::File& file)
    {
        return qarn::readCalibrationFile (file.loadFileAsString()).preset;
    }
}

// Puts the panel on a board, which also carries the dialogs it opens. Members are built in order
// and destroyed in reverse: the data folder is redirected before the panel exists, and the panel
// goes before its board.
class CalibrationPanelTest : public qarn::test::UiFixture
{
protected:
    // 600 by 250 is the size that the layout numbers and the snapshot below count on.
    CalibrationPanelTest()
    {
        board.setSize (600, 250);
        board.addAndMakeVisible (panel);
        panel.setBounds (board.getLocalBounds());
    }

    ~CalibrationPanelTest() override
    {
        // Runs while board and panel still exist, so a dialog left open by a failed test is closed
        // before its owner goes.
        PanelDialog::closeAll (board);
    }

    juce::File defaultFile() { return processor().defaultCalibrationFile(); }

    /** The default file's values; nothing while it is missing. */
    std::optional<CalibrationValues> savedDefault()
    {
        // The check comes first so that "no file was written" can be told from "a file with these
        // values", which the tests for single writes depend on.
        if (! defaultFile().existsAsFile())
            return std::nullopt;
        return qarn::loadDefaultCalibration (defaultFile());
    }

    // Must name the same place as the redirected data folder below, since deletion is checked by
    // looking in here.
    juce::File trashFolder() const { return home.home().getChildFile (".local/share/Trash"); }

    // Points the desktop's data folder into the test's home, so files moved to the trash never
    // reach that of the person running the tests.
    qarn::test::ScopedEnvironment dataHome { "XDG_DATA_HOME", home.home().getChildFile (".local/share").getFullPathName().toRawUTF8() };
    qarn::test::Board board;
    CalibrationPanel panel { processor() };
};

TEST_F (CalibrationPanelTest, BoxesShowFrequenciesAndOctavesAndReadKilohertz)
{
    auto& low = panel.cutoffRow().low;
    // Rounding comes before the choice of unit: 999.4 becomes 999 and stays in Hz, while 999.5
    // becomes 1000 and is shown as "1 kHz", never "1000 Hz". Trailing zeros are dropped, so 2500
    // gives "2.5 kHz".
    const struct
    {
        double hz;
        const char* text;
    } shown[] = { { 20.0, "20 Hz" }, { 995.0, "995 Hz" }, { 999.4, "999 Hz" }, { 999.5, "1 kHz" }, { 1000.0, "1 kHz" }, { 1050.0, "1.05 kHz" }, { 2500.0, "2.5 kHz" }, { 12340.0, "12.34 kHz" }, { 20000.0, "20 kHz" } };
    for (const auto& c : shown)
        EXPECT_EQ (low.getTextFromValue (c.hz), c.text) << c.hz;
    EXPECT_EQ (panel.envRow().high.getTextFromValue (1.0), "1.0 oct");

    // A k in either case multiplies by 1000, with or without a space or "Hz" after it: "1.5k" is
    // 1500. Without a k the number is taken as Hz, and blanks around it are ignored.
    const struct
    {
        const char* typed;
        double hz;
    } read[] = { { "1.5k", 1500.0 }, { "2.5 kHz", 2500.0 }, { "2.5K", 2500.0 }, { "2500", 2500.0 }, { " 3000 Hz", 3000.0 } };
    for (const auto& c : read)
        EXPECT_EQ (panel.cutoffRow().high.getValueFromText (c.typed), c.hz) << c.typed;
}

TEST_F (CalibrationPanelTest, TypedValuesApplyAndTextsWithoutANumberChangeNothing)
{
    qarn::test::OnDesktop window (board);
    auto& high = panel.cutoffRow().high;
    auto* box = qarn::test::textBoxOf (high);
    ASSERT_NE (box, nullptr);

    // One entry runs the whole way: the text is read as 1500, reaches the processor, is written
    // back into the box in the usual form and is saved as the default.
    qarn::test::typeIntoLabel (*box, "1.5k");
    EXPECT_EQ (processor().getCalibration().cutoffHighHz, 1500.0f);
    EXPECT_EQ (box->getText(), "1.5 kHz");
    ASSERT_TRUE (savedDefault().has_value()) << "a typed value is saved as the default";
    EXPECT_EQ (savedDefault()->cutoffHighHz, 1500.0f);

    // "abc" used to read as 0: the box went to its minimum and the default file was written.
    ASSERT_TRUE (defaultFile().deleteFile());
    // The default file has just been removed, so the check after the loop catches a write by any
    // of the refused entries.
    const auto before = processor().getCalibration();
    // None of these starts with a number: "k5" has its digit after a letter, "Hz" and "oct" are
    // bare units, and "-" is a sign alone. Each must leave box, processor and file as they were.
    const struct
    {
        juce::Slider* box;
        const char* typed;
    } refused[] = { { &high, "abc" }, { &high, "k5" }, { &high, "" }, { &panel.cutoffRow().low, "Hz" }, { &panel.envRow().high, "oct" }, { &panel.accentRow().low, "-" } };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.typed);
        auto* label = qarn::test::textBoxOf (*c.box);
        // Taken anew each time, because the cases use boxes with different values.
        const auto shownBefore = label->getText();
        qarn::test::typeIntoLabel (*label, c.typed);
        EXPECT_EQ (label->getText(), shownBefore) << "the box shows its value again";
        EXPECT_EQ (processor().getCalibration(), before);
    }
    EXPECT_FALSE (defaultFile().exists());
}

TEST_F (CalibrationPanelTest, LowEndsAreLimitedByTheHighEnds)
{
    processor().setCalibration (vantorel, false);
    // The processor was changed directly, so the rows must be brought up to date before the limits
    // between them mean anything.
    panel.refreshFromProcessor();

    // The high end goes first because the limit follows it: with 2000 the low end may reach 0.9 x
    // 2000 = 1800, so the 1900 asked for becomes 1800.
    panel.cutoffRow().high.setValue (2000.0, juce::sendNotificationSync);
    panel.cutoffRow().low.setValue (1900.0, juce::sendNotificationSync);
    EXPECT_EQ (processor().getCalibration().cutoffLowHz, 1800.0f) << "at most 0.9 x high";
    EXPECT_EQ (panel.cutoffRow().low.getValue(), 1800.0) << "the box snaps back";

    // Octave rows have no 0.9 margin: low may equal high. Asking for 5 with high at 3 gives 3, and
    // high itself is not pushed up.
    panel.envRow().high.setValue (3.0, juce::sendNotificationSync);
    panel.envRow().low.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (processor().getCalibration().envLowOct, 3.0f);
    EXPECT_EQ (processor().getCalibration().envHighOct, 3.0f);
    EXPECT_EQ (panel.envRow().low.getValue(), 3.0);

    panel.accentRow().high.setValue (1.0, juce::sendNotificationSync);
    // The same rule on the accent row: 2.5 asked, 1.0 given.
    panel.accentRow().low.setValue (2.5, juce::sendNotificationSync);
    EXPECT_EQ (processor().getCalibration().accentLowOct, 1.0f);
}

TEST_F (CalibrationPanelTest, ADragChangesTheSoundLiveAndWritesTheDefaultOnceOnRelease)
{
    qarn::test::OnDesktop window (board);
    // With no file at the start, its mere existence later tells that something was written.
    defaultFile().deleteFile();
    const auto start = processor().getCalibration().cutoffHighHz;

    auto* plus = qarn::test::stepKeyOf (panel.cutoffRow().high, true);
    ASSERT_NE (plus, nullptr);
    const auto centre = plus->getLocalBounds().getCentre();

    driver.press (*plus, centre);
    float previous = start;
    for (int step = 1; step <= 4; ++step)
    {
        // Each step goes 12 pixels further up from the press, 12, 24, 36 and 48, and upward means
        // a larger value.
        driver.dragTo (*plus, centre.translated (0, -12 * step));
        const auto now = processor().getCalibration().cutoffHighHz;
        // The first 12 pixels need not change the value yet. From the second step on each move
        // must raise it.
        if (step > 1)
        {
            EXPECT_GT (now, previous) << "the value moves with the drag, step " << step;
        }
        previous = now;
        EXPECT_FALSE (defaultFile().exists()) << "nothing is written while the button is held, step " << step;
    }
    // Released exactly where the last drag ended, 4 x 12 = 48 pixels up, so the release itself
    // adds no movement.
    driver.release (*plus, centre.translated (0, -48));

    ASSERT_TRUE (savedDefault().has_value()) << "the release writes the default";
    EXPECT_EQ (savedDefault()->cutoffHighHz, processor().getCalibration().cutoffHighHz);
    EXPECT_GT (processor().getCalibration().cutoffHighHz, start);

    // The file is removed again and everything pending is run, timer included. A second, delayed
    // write would bring it back.
    ASSERT_TRUE (defaultFile().deleteFile());
    UiDriver::pumpPending();
    panel.timerCallback();
    EXPECT_FALSE (defaultFile().exists()) << "the release wrote it once, and nothing writes it again";

    // A plain click on "+" is one step and one write.
    const auto before = processor().getCalibration().cutoffHighHz;
    // One step of the cutoff's "+" is 50 Hz. The file was deleted just above, so finding it
    // afterwards proves that the click made its own write.
    driver.click (*plus, centre);
    EXPECT_EQ (processor().getCalibration().cutoffHighHz, before + 50.0f);
    ASSERT_TRUE (savedDefault().has_value());
    EXPECT_EQ (savedDefault()->cutoffHighHz, before + 50.0f);
}

TEST_F (CalibrationPanelTest, PresetKeyNamesTheCalibration)
{
    const struct
    {
        const char* name;
        CalibrationValues values;
        const char* text;
    } cases[] = {
        { "the built-in default", vantorel, "Vantorel (factory default)  v" },
        { "the first of three equal factory calibrations", tb303, "TB-303  v" },
        { "a factory calibration", devilFish, "TD-3-MO / Devil Fish  v" },
        { "values of no preset", ownValues, "your own values  v" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor().setCalibration (c.values, false);
        // The timer callback is how the panel notices a calibration set elsewhere. The test calls
        // it directly instead of waiting.
        panel.timerCallback();
        EXPECT_EQ (panel.getPresetKey().getButtonText(), c.text);
        // The boxes hold doubles and the calibration floats. A value such as 1.7f is about
        // 0.00000005 away from 1.7 as a double, so an exact comparison could fail.
        EXPECT_NEAR (panel.cutoffRow().low.getValue(), c.values.cutoffLowHz, 1.0e-4);
        EXPECT_NEAR (panel.accentRow().high.getValue(), c.values.accentHighOct, 1.0e-4);
    }

    // The processor already holds these values from the last case. The new file alone turns "your
    // own values" into "Mine".
    writeUserCalibration ("Mine", ownValues);
    processor().setCalibration (ownValues, false);
    panel.refreshFromProcessor();
    EXPECT_EQ (panel.getPresetKey().getButtonText(), "Mine  v");
}

TEST_F (CalibrationPanelTest, MenuListsFactoryAndOwnPresetsAndTicksTheFirstMatch)
{
    qarn::test::OnDesktop window (board);
    processor().setCalibration (tb303, false);

    driver.click (panel.getPresetKey(), panel.getPresetKey().getLocalBounds().getCentre());
    ASSERT_EQ (menus.shown.size(), 1u);
    {
        // The reference stays within this block, because the next click adds another menu to the
        // same container.
        const auto& menu = menus.shown.back();
        EXPECT_EQ (menu.target.getComponent(), &panel.getPresetKey());
        ASSERT_TRUE (menu.row ("Factory").has_value());
        EXPECT_TRUE (menu.row ("Factory")->header);
        EXPECT_FALSE (menu.row ("Yours").has_value()) << "no header without presets of one's own";

        juce::StringArray texts, ticked;
        for (const auto& item : menu.items())
        {
            texts.add (item.text);
            if (item.ticked)
                ticked.add (item.text);
        }
        // The whole list in order, so an entry that is added, lost or moved shows up here.
        EXPECT_EQ (texts, juce::StringArray ({ "Vantorel  - the factory default", "TB-303", "TD-3", "TB-03", "TD-3-MO / Devil Fish",
                                               "Vantorel wide (before 1.1.0)", "Save calibration as a preset...",
                                               "Delete one of yours", "Show the presets folder" }));
        // Same rule as for the key's text: where several presets are equal, the first one is
        // ticked and the others are not.
        EXPECT_EQ (ticked, juce::StringArray ({ "TB-303" })) << "TD-3 and TB-03 hold the same values";
        // The entry is present but greyed out while there is nothing of one's own to delete.
        EXPECT_FALSE (menu.row ("Delete one of yours")->enabled);
    }
    // 0 is the result of a menu closed without a choice.
    menus.choose (0);

    // Own presets, beside files that do not read: those are left out.
    writeUserCalibration ("Bright", devilFish);
    // Two names ending in numbers tell natural order from plain text order, which would put "mine
    // 10" before "mine 2" because 1 sorts before 2.
    writeUserCalibration ("mine 2", ownValues);
    writeUserCalibration ("mine 10", vantorel);
    const auto folder = qarn::calibrationFolder();
    // Three ways not to be a preset: XML that breaks off, sound XML of another kind, and 4 MiB of
    // text. None may appear in the menu or stop the others from being listed.
    ASSERT_TRUE (folder.getChildFile ("Broken.vntrcal").replaceWithText ("<VantorelCalibration version=\"1\" name=\"Broken\""));
    ASSERT_TRUE (folder.getChildFile ("Foreign.vntrcal").replaceWithText ("<MidiMap/>"));
    ASSERT_TRUE (folder.getChildFile ("Huge.vntrcal").replaceWithText (juce::String::repeatedString ("x", 4 << 20)));

    // Now "mine 2" is the one preset with these values. "Bright" equals a factory calibration and
    // "mine 10" equals the built-in default.
    processor().setCalibration (ownValues, false);
    driver.click (panel.getPresetKey(), panel.getPresetKey().getLocalBounds().getCentre());
    const auto& menu = menus.shown.back();
    ASSERT_TRUE (menu.row ("Yours").has_value());
    juce::StringArray yours, deletable, ticked;
    // Rows of depth 1 are those inside the delete submenu. Ticks are collected at every depth, so
    // the single tick expected below also shows that the submenu's copy of "mine 2" has none.
    for (const auto& row : menu.rows)
    {
        if (row.header || row.separator)
            continue;
        if (row.depth == 1)
            deletable.add (row.text);
        if (row.ticked)
            ticked.add (row.text);
    }
    EXPECT_EQ (deletable, juce::StringArray ({ "Bright", "mine 2", "mine 10" })) << "natural order; broken files left out";
    EXPECT_EQ (ticked, juce::StringArray ({ "mine 2" }));
    EXPECT_TRUE (menu.row ("Delete one of yours")->enabled);

    // Choosing a preset applies it and saves it as the default.
    menus.choose (menu.row ("TD-3-MO / Devil Fish")->id);
    // The choice has to reach both the sound and the default file; the key's text follows at the
    // next timer tick.
    EXPECT_TRUE (processor().getCalibration().matches (devilFish));
    ASSERT_TRUE (savedDefault().has_value());
    EXPECT_TRUE (savedDefault()->matches (devilFish));
    panel.timerCallback();
    // "Bright" holds the same values, yet the factory name is shown, since factory presets are
    // looked at first.
    EXPECT_EQ (panel.getPresetKey().getButtonText(), "TD-3-MO / Devil Fish  v");
}

TEST_F (CalibrationPanelTest, ShowTheFolderMakesItAndHandsItToTheFileManager)
{
    qarn::test::OnDesktop window (board);
    const auto folder = qarn::calibrationFolder();
    // Guards the test's premise: if the folder existed already, finding it afterwards would prove
    // nothing.
    ASSERT_FALSE (folder.exists());

    driver.click (panel.getPresetKey(), panel.getPresetKey().getLocalBounds().getCentre());
    menus.choose (menus.shown.back().row ("Show the presets folder")->id);

    EXPECT_TRUE (folder.isDirectory());
    // The launcher records the request instead of opening a window, so the test can check what was
    // asked for and with which path.
    ASSERT_EQ (launcher.calls.size(), 1u);
    EXPECT_EQ (launcher.calls[0].kind, qarn::platform::LoggingLauncher::Kind::reveal);
    EXPECT_EQ (launcher.calls[0].target, folder.getFullPathName());
}

TEST_F (CalibrationPanelTest, SaveAsWritesOnePresetAndAsksBeforeReplacing)
{
    processor().setCalibration (ownValues, false);
    panel.refreshFromProcessor();
    // Runs the key's handler directly, without a pointer, so the board need not be on the desktop.
    panel.getSaveKey().onClick();

    auto* prompt = qarn::test::newestDialogOn (board);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTitle(), "Save the calibration as a preset");
    // The prompt describes the values that will be saved, which is why they must be those of the
    // moment it opened.
    EXPECT_EQ (prompt->getMessage(), ownValues.describe() + ".");
    EXPECT_EQ (prompt->getButtonTexts(), juce::StringArray ({ "Save", "Cancel" }));
    ASSERT_NE (prompt->getTextField(), nullptr);
    EXPECT_EQ (prompt->getTextField()->getText(), "My calibration");

    // The values are the ones shown when the prompt opened.
    processor().setCalibration (vantorel, false);
    // Answers count buttons from the left, so 0 is "Save". The processor now holds other values
    // than the prompt does, and the file must follow the prompt.
    qarn::test::answer (*prompt, 0);
    const auto file = qarn::calibrationFolder().getChildFile ("My calibration.vntrcal");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (readBack (file)->values.matches (ownValues));
    EXPECT_EQ (qarn::test::newestDialogOn (board), nullptr) << "success shows nothing";

    // The same name again asks; Cancel keeps the file, Replace writes the values of now.
    for (const auto replace : { false, true })
    {
        SCOPED_TRACE (replace ? "Replace" : "Cancel");
        panel.getSaveKey().onClick();
        // The proposed name is accepted unchanged, so the file from above is in the way and a
        // second dialog follows the first.
        qarn::test::answer (*qarn::test::newestDialogOn (board), 0);
        auto* question = qarn::test::newestDialogOn (board);
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle(), "Replace the calibration preset?");
        EXPECT_EQ (question->getMessage(),
                   "A calibration named \"My calibration\" is already there (" + file.getFullPathName() + "). Replace it with this one?");
        EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Replace", "Cancel" }));
        qarn::test::answer (*question, replace ? 0 : 1);
        // Cancel comes first on purpose: the file still holds the old values while the processor
        // has new ones, so the two outcomes differ. After a Replace, a Cancel would leave the same
        // content either way.
        EXPECT_TRUE (readBack (file)->values.matches (replace ? vantorel : ownValues));
    }
}

TEST_F (CalibrationPanelTest, NamesOfAnyCharactersStayInsideTheFolder)
{
    const auto folder = qarn::calibrationFolder();
    // Separators and other characters a file name should not have are dropped: "../x" becomes
    // "..x", which is a plain name and no longer a path. If nothing is left, as with "/", the stem
    // is "Calibration". Blanks at the ends go, non-ASCII characters are dropped with the spaces
    // around them kept, and 300 letters are cut to 80.
    const struct
    {
        juce::String typed;
        juce::String stem;
    } cases[] = {
        { "../x", "..x" },
        { "/", "Calibration" },
        { "  Wide open  ", "Wide open" },
        { "a/b\\c:d*e?f", "abcdef" },
        { juce::String::fromUTF8 ("Br\xc3\xbc"
                                  "cke \xe2\x86\x92 303"),
          "Brcke  303" },
        { juce::String::repeatedString ("n", 300), juce::String::repeatedString ("n", 80) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        panel.getSaveKey().onClick();
        auto* prompt = qarn::test::newestDialogOn (board);
        ASSERT_NE (prompt, nullptr);
        prompt->getTextField()->setText (c.typed, false);
        qarn::test::answer (*prompt, 0);
        // If a file with that stem is already there, the question is answered with "Replace" so
        // that the loop can go on.
        if (auto* question = qarn::test::newestDialogOn (board))
            qarn::test::answer (*question, 0);

        const auto file = folder.getChildFile (c.stem + ".vntrcal");
        ASSERT_TRUE (file.existsAsFile());
        // This is the check that a typed path did not climb out: the file's parent must be the
        // preset folder itself.
        EXPECT_EQ (file.getParentDirectory(), folder);
        // The stem may be shortened, but the name inside is not: the 300 letters are all there,
        // although the file name has 80.
        EXPECT_EQ (readBack (file)->name, c.typed.trim()) << "the file keeps the name as typed";
    }

    // A name of blanks, or Cancel, writes nothing.
    const auto count = folder.getNumberOfChildFiles (juce::File::findFiles);
    // Button 0 tries to save a name of blanks, button 1 cancels a good one. Both must close
    // without a further dialog and leave the number of files as it was.
    for (const auto button : { 0, 1 })
    {
        panel.getSaveKey().onClick();
        auto* prompt = qarn::test::newestDialogOn (board);
        prompt->getTextField()->setText (button == 0 ? "   " : "Something", false);
        qarn::test::answer (*prompt, button);
        EXPECT_EQ (qarn::test::newestDialogOn (board), nullptr);
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), count);
}

TEST_F (CalibrationPanelTest, AFolderThatCannotBeMadeGivesCalibrationNotSaved)
{
    // The obstacle is a plain file where the parent folder should be. That stops the folder from
    // being made for every user, while withdrawn permissions would not stop root.
    const auto presets = qarn::calibrationFolder().getParentDirectory();
    // The level above must exist, or the obstructing file could not be written.
    ASSERT_TRUE (presets.getParentDirectory().createDirectory());
    ASSERT_TRUE (presets.replaceWithText ("a file where the folder belongs"));

    panel.getSaveKey().onClick();
    qarn::test::answer (*qarn::test::newestDialogOn (board), 0);

    auto* message = qarn::test::newestDialogOn (board);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Calibration not saved");
    EXPECT_EQ (message->getMessage(), "\"My calibration\": could not make the folder " + qarn::calibrationFolder().getFullPathName() + ".");
    EXPECT_EQ (message->getButtonTexts(), juce::StringArray ({ "OK" }));
    // The obstacle is still there: saving must not remove a file to make room for its folder.
    EXPECT_TRUE (presets.existsAsFile());
}

TEST_F (CalibrationPanelTest, DeleteMovesTheFileIntoTheTrash)
{
    qarn::test::OnDesktop window (board);
    const auto file = writeUserCalibration ("Bright", devilFish);

    driver.click (panel.getPresetKey(), panel.getPresetKey().getLocalBounds().getCentre());
    // A copy, so the row found in it stays valid whatever happens to the recorded menus.
    const auto rows = menus.shown.back().rows;
    // "Bright" stands in the menu twice, once to be applied and once inside the delete submenu.
    // Depth 1 picks the one that deletes.
    const auto deleteRow = std::find_if (rows.begin(), rows.end(), [] (const auto& r)
                                         { return r.depth == 1 && r.text == "Bright"; });
    ASSERT_NE (deleteRow, rows.end());
    menus.choose (deleteRow->id);

    auto* question = qarn::test::newestDialogOn (board);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "Delete the calibration preset?");
    EXPECT_EQ (question->getMessage(), "Delete \"Bright\" (" + file.getFullPathName() + ")? It goes to the bin.");
    EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Delete", "Cancel" }));

    qarn::test::answer (*question, 1);
    EXPECT_TRUE (file.existsAsFile()) << "Cancel keeps it";

    // The second round calls the function directly, with the same preset as the menu row, and this
    // time confirms.
    confirmDeleteCalibrationPreset (&panel.getPresetKey(), { "Bright", devilFish, file, false });
    qarn::test::answer (*qarn::test::newestDialogOn (board), 0);
    EXPECT_FALSE (file.exists());
    // The freedesktop trash keeps the file itself in "files" and a record of the same name plus
    // ".trashinfo" in "info". Both are needed for a file manager to offer restoring it.
    EXPECT_TRUE (trashFolder().getChildFile ("files/Bright.vntrcal").existsAsFile());
    const auto info = trashFolder().getChildFile ("info/Bright.vntrcal.trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    EXPECT_TRUE (info.loadFileAsString().startsWith ("[Trash Info]"));
    EXPECT_TRUE (info.loadFileAsString().contains ("Bright.vntrcal"));
    EXPECT_EQ (qarn::test::newestDialogOn (board), nullptr) << "a deletion that worked says nothing";
}

TEST_F (CalibrationPanelTest, ATrashThatCannotBeMadeLeavesTheFileAndSaysSo)
{
    // JUCE's move to the bin fails on Linux without a trash, and the file was then deleted for good.
    const auto file = writeUserCalibration ("Keep me", ownValues);
    ASSERT_TRUE (trashFolder().getParentDirectory().createDirectory());
    // With a file in the trash's place neither of its folders can be made, so the move must fail.
    ASSERT_TRUE (trashFolder().replaceWithText ("a file where the trash belongs"));

    confirmDeleteCalibrationPreset (&panel.getPresetKey(), { "Keep me", ownValues, file, false });
    qarn::test::answer (*qarn::test::newestDialogOn (board), 0);

    // The point of the test: a failed move must not end in a lost file.
    EXPECT_TRUE (file.existsAsFile());
    auto* message = qarn::test::newestDialogOn (board);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Not deleted");
    // The text after the colon gives the reason and is left open; the test fixes the file named
    // and the wording before it.
    EXPECT_TRUE (message->getMessage().startsWith ("Could not move " + file.getFullPathName() + " to the trash: "));
    EXPECT_EQ (message->getButtonTexts(), juce::StringArray ({ "OK" }));
    // Closes the message, so that the last check below can expect no dialog at all.
    qarn::test::answer (*message, 0);

    // A file gone before Delete is pressed is left alone, without a word.
    ASSERT_TRUE (file.deleteFile());
    confirmDeleteCalibrationPreset (&panel.getPresetKey(), { "Keep me", ownValues, file, false });
    qarn::test::answer (*qarn::test::newestDialogOn (board), 0);
    EXPECT_EQ (qarn::test::newestDialogOn (board), nullptr);
}

TEST_F (CalibrationPanelTest, MenuAnswersAfterThePanelIsGoneDoNothing)
{
    // A panel of its own, because the fixture's must outlive the test body.
    auto shortLived = std::make_unique<CalibrationPanel> (processor());
    board.addAndMakeVisible (*shortLived);
    // Two clicks open two menus, one for each of the two answers given after the panel is gone.
    shortLived->getPresetKey().onClick();
    shortLived->getPresetKey().onClick();
    // The ids are read while the panel lives; afterwards they are used like answers that arrive
    // late.
    const auto id = menus.shown.back().row ("TD-3-MO / Devil Fish")->id;
    const auto saveId = menus.shown.back().row ("Save calibration as a preset...")->id;
    shortLived.reset();

    const auto before = processor().getCalibration();
    // Saving would open a prompt and the preset would change the sound. Both handlers must notice
    // that their panel no longer exists.
    menus.choose (saveId);
    menus.choose (id);
    EXPECT_EQ (processor().getCalibration(), before);
    EXPECT_EQ (qarn::test::newestDialogOn (board), nullptr);
}

TEST_F (CalibrationPanelTest, LayoutFollowsTheRowsAndNeverGoesNegative)
{
    // Across the row: name to 76, low box 112 to 302, 14 pixels of gap, label 316 to 356, high box
    // 356 to 546. At this width (600 - 162) / 2 would be 219, so the boxes stop at 190.
    EXPECT_EQ (panel.cutoffRow().name.getBounds(), juce::Rectangle<int> (0, 0, 76, 32));
    EXPECT_EQ (panel.cutoffRow().low.getBounds(), juce::Rectangle<int> (112, 0, 190, 32));
    EXPECT_EQ (panel.cutoffRow().highLabel.getBounds(), juce::Rectangle<int> (316, 0, 40, 32));
    EXPECT_EQ (panel.cutoffRow().high.getBounds(), juce::Rectangle<int> (356, 0, 190, 32));
    // The third row starts at 84, which is two steps of 42: a row height of 32 and a gap of 10.
    EXPECT_EQ (panel.accentRow().low.getBounds(), juce::Rectangle<int> (112, 84, 190, 32));
    EXPECT_EQ (panel.getSaveKey().getBounds(), juce::Rectangle<int> (480, 120, 120, 32));
    // The save key keeps its 120 pixels at the right edge, and the preset key fills the rest up to
    // a gap of 12: 480 - 12 - 76 = 392.
    EXPECT_EQ (panel.getPresetKey().getBounds(), juce::Rectangle<int> (76, 120, 392, 32));
    EXPECT_EQ (panel.getDescription().getBounds(), juce::Rectangle<int> (0, 164, 600, 86));

    panel.setSize (400, 250);   // d = (400 - 162) / 2 = 119; the high box takes what is left
    // The low box ends at 112 + 119 = 231. Gap and label bring the high box to 285, which leaves
    // 400 - 285 = 115 for it, slightly less than 119.
    EXPECT_EQ (panel.cutoffRow().low.getWidth(), 119);
    EXPECT_EQ (panel.cutoffRow().high.getBounds(), juce::Rectangle<int> (285, 0, 115, 32));

    // Both sizes are smaller than the fixed parts of a row. At width 50 the formula alone would
    // give (50 - 162) / 2 = -56, so it has to be limited.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (50, 10) })
    {
        panel.setSize (size.x, size.y);
        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

TEST_F (CalibrationPanelTest, SnapshotShowsAmberValuesInBlackBoxes)
{
    processor().setCalibration (vantorel, false);
    panel.refreshFromProcessor();
    const auto image = qarn::test::writeSnapshot (board, "calibration-600x250");

    // The text box's position is relative to its slider. Adding the slider's own gives board
    // coordinates, because the panel starts at the board's corner.
    const auto textBox = qarn::test::textBoxOf (panel.cutoffRow().high)->getBounds() + panel.cutoffRow().high.getPosition();
    // Three pixels in from the corner is past the border and before the text, so it shows the bare
    // background.
    EXPECT_TRUE (qarn::test::pixelNear (image, textBox.getX() + 3, textBox.getY() + 3, PanelPalette::black));
    // The border is left out by two pixels, so the brightest pixel found belongs to the digits.
    // Strong red with weak blue is what tells amber from white.
    const auto brightest = qarn::test::brightestIn (image, textBox.reduced (2));
    EXPECT_GT (brightest.getRed(), 0xc0) << "amber text";
    EXPECT_LT (brightest.getBlue(), 0x90);
    EXPECT_TRUE (qarn::test::pixelNear (image, 598, 248, PanelPalette::panel)) << "the panel draws no background";
}

//==============================================================================
class CalibrationQuestionTest : public qarn::test::UiFixture
{
protected:
    // Project and default differ from the start, which is what makes the question due. The editor
    // is a member and is therefore already open when this body runs.
    CalibrationQuestionTest()
    {
        processor().setCalibration (vantorel, false);
        setDefault (devilFish);
    }

    ~CalibrationQuestionTest() override
    {
        // One test destroys the editor itself, so there may be none left to close dialogs on.
        if (editor != nullptr)
            PanelDialog::closeAll (*editor);
    }

    // A void function, as ASSERT requires. The default goes through the real file, where the
    // processor finds it.
    void setDefault (const CalibrationValues& values)
    {
        juce::String error;
        ASSERT_TRUE (qarn::saveDefaultCalibration (values, processor().defaultCalibrationFile(), error)) << error;
    }

    // Gives the dialog, or null when nothing was asked; the tests use null as the answer "no
    // question". The editor must still exist, since it is dereferenced here.
    PanelDialog* ask()
    {
        askCalibrationChoice (processor(), editor.get());
        return qarn::test::newestDialogOn (*editor);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor = makeEditor (1120, 904);
};

TEST_F (CalibrationQuestionTest, AsksWithBothCalibrationsNamed)
{
    auto* question = ask();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "Filter calibration");
    EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Keep this project's", "Use my default" }));
    // The project's calibration is named before the default, in the same order as the buttons, so
    // each button can be matched to its values.
    EXPECT_EQ (question->getMessage(),
               "This project uses its own filter calibration: cutoff 100 Hz - 2.5 kHz, env mod 0 - 1 oct, accent 0 - 2 oct "
               "(Vantorel).\n\nYour default is now: cutoff 125 Hz - 5 kHz, env mod 0 - 6 oct, accent 0 - 2 oct (TD-3-MO / "
               "Devil Fish).\n\nKeep this project's, so it sounds as it did, or use your default? The knobs stay where they are "
               "either way; the sound changes if you switch. (options > Filter and distortion changes it later.)");
    EXPECT_EQ (describeCalibrationWithName (ownValues), ownValues.describe()) << "no name when nothing matches";
}

TEST_F (CalibrationQuestionTest, NoQuestionWhenTheProjectMatchesItsDefault)
{
    setDefault (vantorel);
    EXPECT_EQ (ask(), nullptr);
}

TEST_F (CalibrationQuestionTest, EscapeOrNoWindowDecidesNothingAndAsksAgain)
{
    // Escape answers with the last button, which used to replace the project's calibration.
    auto* question = ask();
    ASSERT_NE (question, nullptr);
    // The key goes straight to the dialog, and true means that it took it. The pump then lets the
    // closing dialog deliver its result.
    EXPECT_TRUE (question->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    UiDriver::pumpPending();
    EXPECT_EQ (qarn::test::newestDialogOn (*editor), nullptr);
    EXPECT_TRUE (processor().getCalibration().matches (vantorel));
    // Neither choice may be stored: "keep" would silence the question for good against this
    // default, and "use" would change the sound.
    EXPECT_TRUE (processor().calibrationDiffersFromDefault()) << "no choice is recorded";

    // Without a window there is nobody to ask, which must count as undecided too and not as either
    // answer.
    askCalibrationChoice (processor(), nullptr);
    EXPECT_TRUE (processor().getCalibration().matches (vantorel));
    EXPECT_TRUE (processor().calibrationDiffersFromDefault());

    EXPECT_NE (ask(), nullptr) << "it asks again next time";
}

TEST_F (CalibrationQuestionTest, UseMyDefaultTakesTheDefault)
{
    auto* question = ask();
    ASSERT_NE (question, nullptr);
    // triggerClick() posts its click as a message, so nothing has happened until the queue is
    // pumped.
    question->getButton (1)->triggerClick();
    UiDriver::pumpPending();

    EXPECT_TRUE (processor().getCalibration().matches (devilFish));
    // Project and default are equal now, so there is no longer a reason to ask.
    EXPECT_FALSE (processor().calibrationDiffersFromDefault());
    EXPECT_EQ (ask(), nullptr);
}

TEST_F (CalibrationQuestionTest, KeepThisProjectsHoldsUntilTheDefaultChanges)
{
    // Keeping is remembered together with the default it was decided against, here the Devil Fish
    // values.
    qarn::test::answer (*ask(), 0);
    EXPECT_TRUE (processor().getCalibration().matches (vantorel));
    EXPECT_EQ (ask(), nullptr) << "kept against this same default";

    // The project still has its own values, but the default is no longer the one that was
    // declined, so the earlier answer does not cover it.
    setDefault (tb303);
    EXPECT_NE (ask(), nullptr) << "a new default asks again";
}

TEST_F (CalibrationQuestionTest, AnAnswerAfterTheEditorIsGoneDoesNothing)
{
    auto* question = ask();
    ASSERT_NE (question, nullptr);
    // The button is pressed, but pending messages run only after the editor is gone. The late
    // answer must then leave the project's calibration alone.
    question->buttonPressed (1);
    editor.reset();
    UiDriver::pumpPending();
    EXPECT_TRUE (processor().getCalibration().matches (vantorel));
}

TEST_F (CalibrationQuestionTest, TheWindowAsksOnce300MsAfterItOpensAndOnlyWhileItShows)
{
    // makeEditor returns the base type, while the look for the question belongs to the derived
    // one. release() hands ownership to the new pointer, so the window is still deleted exactly
    // once.
    const auto windowNow = [this]
    { return std::unique_ptr<VantorelAudioProcessorEditor> (static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 904).release())); };
    // Checks the title too, so another dialog on the window is not taken for the question.
    const auto questionOn = [] (juce::Component& window)
    {
        auto* dialog = qarn::test::newestDialogOn (window);
        return dialog != nullptr && dialog->getTitle() == "Filter calibration";
    };

    {
        auto window = windowNow();
        qarn::test::OnDesktop shown (*window);
        // 299 and then 1 more millisecond test the limit from both sides. The look is called by
        // hand at each moment, as the clock moves only when told to.
        processorClock.advance (299);
        window->lookForCalibrationQuestion();
        EXPECT_FALSE (questionOn (*window)) << "not before 300 ms";
        processorClock.advance (1);
        window->lookForCalibrationQuestion();
        ASSERT_TRUE (questionOn (*window));
        PanelDialog::closeAll (*window);
        // The question was closed without an answer, so it would still be due. Its absence shows
        // that a window asks just once.
        processorClock.advance (300);
        window->lookForCalibrationQuestion();
        EXPECT_FALSE (questionOn (*window)) << "once per window";
    }
    {
        // Hidden when the 300 ms are up: no question, then or later.
        auto window = windowNow();
        // The window is not on the desktop yet when its time is up. That uses up its one look, so
        // showing it afterwards and waiting again brings nothing.
        processorClock.advance (300);
        window->lookForCalibrationQuestion();
        EXPECT_FALSE (questionOn (*window));
        qarn::test::OnDesktop shown (*window);
        processorClock.advance (300);
        window->lookForCalibrationQuestion();
        EXPECT_FALSE (questionOn (*window));
    }
    {
        // Closed sooner: its look never comes, and no question reaches a later window early.
        windowNow().reset();
        // The time passes after the first window is gone. A count shared between windows would
        // already be at 300 ms and make the next one ask at once.
        processorClock.advance (300);
        UiDriver::pumpPending();
        auto window = windowNow();
        qarn::test::OnDesktop shown (*window);
        window->lookForCalibrationQuestion();
        EXPECT_FALSE (questionOn (*window)) << "the new window counts its own 300 ms";
    }
}
