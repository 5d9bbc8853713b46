// The unit strip: its layout at ordinary and too small sizes, the Alt mode with its captions and
// tooltips, the keys, lamps and tooltips that follow the unit's readiness, the status line, the
// error dialog shown once per error, the write-target menu, and what survives the strip.
#include "UnitStripFixture.h"

#include "domain/PatternDump.h"
#include "librarian/formats/FormatTexts.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelPalette.h"
#include "ui/support/RepaintCounter.h"

using namespace qarn::test;
using qarn::ui::PanelPalette;
using R = juce::Rectangle<int>;

namespace
{
    class UnitStripTest : public UnitStripFixture
    {
    };

    // The strip appends a blank line, "Last: " and the status line to this text. With an empty
    // status the tooltip is this text alone.
    const char* const fixedPatternTooltip = "The slot being edited: read it from the unit or send it; open a .vntr, .syx or .seq into it, save "
                                            "it; MIDI files: export or import it, or export every used slot.";

    // The request takes the group and the pattern counted from 0, with 16 patterns to a group:
    // slot 26 gives 1 and 10, slot 5 gives 0 and 5.
    std::vector<std::uint8_t> requestFor (int slot)
    {
        return qarn::domain::patternDumpRequest (slot / 16, slot % 16).value();
    }

    // The label in the heading is the memory slot to be sent, not the target on the unit. A menu
    // without rows gives false before its first row is looked at.
    bool isWriteTargetMenu (const TestMenus::Shown& shown, const juce::String& label)
    {
        return ! shown.rows.empty() && shown.rows.front().header && shown.rows.front().text == "Write slot " + label + " to the TD-3-MO, replacing:";
    }
}

TEST_F (UnitStripTest, LaysOutTheKeyColumnTheTwoBlocksTheGroovesAndTheGrid)
{
    // From left to right, the key column ends at 86, the blocks run from 104 to 276 (84 + 4 + 84 =
    // 172), and the grid takes the rest from 294: 698 - 294 = 404. Both gaps are 18 px wide and
    // hold a vertical groove.
    auto& s = makeStrip (698, 82);

    // (82 - 8) / 3 = 24 high, 4 apart.
    EXPECT_EQ (s.patternKey.getBounds(), R (0, 0, 86, 24));
    EXPECT_EQ (s.bankKey.getBounds(), R (0, 28, 86, 24));
    EXPECT_EQ (s.midiKey.getBounds(), R (0, 56, 86, 24));
    // Each block is 36 high, a caption of 16 with keys of 20 right under it. The first ends at 38
    // and the second starts at 45, and the horizontal groove at 41, half the strip's height, lies
    // between them.
    EXPECT_EQ (s.td3Caption.getBounds(), R (104, 2, 172, 16));
    EXPECT_EQ (s.td3PatternKey.getBounds(), R (104, 18, 84, 20));
    EXPECT_EQ (s.td3BankKey.getBounds(), R (192, 18, 84, 20));
    EXPECT_EQ (s.tb03Caption.getBounds(), R (104, 45, 172, 16));
    EXPECT_EQ (s.tb03PatternKey.getBounds(), R (104, 61, 84, 20));
    EXPECT_EQ (s.tb03BankKey.getBounds(), R (192, 61, 84, 20));
    EXPECT_EQ (s.getMemoryGrid().getBounds(), R (294, 0, 404, 82));
    // These two keys have no place in the layout but still exist: their enabled state follows the
    // unit's readiness, and the readiness test calls sendKey's onClick.
    EXPECT_FALSE (s.readKey.isVisible());
    EXPECT_FALSE (s.sendKey.isVisible());
    EXPECT_TRUE (s.readKey.getBounds().isEmpty());

    // The strip fills nothing: the board's panel colour shows between the grooves.
    const auto image = writeSnapshot (board, "unit-strip-698x82");
    // The last argument is false for a vertical groove and true for a horizontal one.
    EXPECT_TRUE (grooveAt (image, 94, 40, false));
    EXPECT_TRUE (grooveAt (image, 284, 20, false));
    EXPECT_TRUE (grooveAt (image, 200, 41, true));
    EXPECT_TRUE (pixelNear (image, 94, 2, PanelPalette::panel)) << "the grooves stop 4 px from the edges";
    EXPECT_TRUE (pixelNear (image, 94, 79, PanelPalette::panel));
    EXPECT_TRUE (pixelNear (image, 100, 41, PanelPalette::panel)) << "the horizontal groove spans the blocks only";
    EXPECT_TRUE (pixelNear (image, 280, 41, PanelPalette::panel));
}

TEST_F (UnitStripTest, SizesTooSmallForTheLayoutGiveNoNegativeSize)
{
    // The sizes sit around the layout's limits: 60 is narrower than the 86 px key column, 293 and
    // 294 lie on either side of the grid's left edge, and heights of 8 or less leave nothing for
    // three keys after the two 4 px gaps (8 - 8 = 0, 5 - 8 = -3).
    const R sizes[] = { R (0, 0, 0, 0), R (0, 0, 60, 5), R (0, 0, 293, 82), R (0, 0, 294, 82), R (0, 0, 900, 1), R (0, 0, 300, 8) };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.toString());
        auto& s = makeStrip (size.getWidth(), size.getHeight());
        for (auto* child : s.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The grid's width stops at 0: a strip of 293 gives 0 and not -1, 300 gives 6 and 900
        // gives 606.
        EXPECT_EQ (s.getMemoryGrid().getWidth(), juce::jmax (0, size.getWidth() - 294));
        EXPECT_LE (s.patternKey.getWidth(), size.getWidth());
        // One pixel more each way keeps the image from being empty for a strip of 0 x 0. Nothing
        // is compared afterwards; the painting just has to get through.
        juce::Image image (juce::Image::ARGB, size.getWidth() + 1, size.getHeight() + 1, true);
        juce::Graphics g (image);
        s.paintEntireComponent (g, false);
    }
}

TEST_F (UnitStripTest, HoldingAltTurnsTheKeysToLoadingAndAClickThenReads)
{
    auto& s = makeStrip();
    ASSERT_TRUE (s.isUnitReady());
    EXPECT_EQ (s.td3Caption.getText(), "Send to TD-3/MO");
    EXPECT_EQ (s.tb03Caption.getText(), "Send to TB-03");
    // This is the interval of the watch's own timer. holdAlt calls timerCallback itself, so the
    // test does not have to wait for a tick.
    EXPECT_EQ (s.getAltWatch().getTimerInterval(), 50);

    auto& repaints = RepaintCounter::attachTo (s);
    // Each take gives the repaints since the one before, so this first one discards those of the
    // set-up.
    repaints.take();
    holdAlt (s, false);
    EXPECT_EQ (repaints.take(), 0) << "a tick without a change of Alt repaints nothing";

    holdAlt (s, true);
    EXPECT_TRUE (s.isAltLoadMode());
    EXPECT_EQ (s.td3Caption.getText(), "Load from TD-3/MO");
    EXPECT_EQ (s.tb03Caption.getText(), "Load from TB-03");
    EXPECT_EQ (s.td3BankKey.getTooltip(), "Read all 64 from the TD-3/MO into the memory (as bank > read all). Let go of Alt to send.");
    EXPECT_GT (repaints.take(), 0);

    // A click through the window, Alt still held, reads the current slot; no write-target
    // menu comes up.
    OnDesktop shown (board);
    holdAlt (s, true);
    EXPECT_TRUE (s.isAltLoadMode()) << "the live read keeps the held Alt";
    processor().selectSlot (5);
    driver.click (s.td3PatternKey, { 40, 10 }, UiDriver::alt);
    UiDriver::pumpPending();
    EXPECT_EQ (s.getDeviceController().runState(), DeviceRunState::ReadingSlot);
    EXPECT_TRUE (menus.shown.empty());
    ASSERT_TRUE (runUntilQuiet (s.getDeviceController()));
    ASSERT_EQ (unit.received().size(), 1u);
    EXPECT_EQ (unit.received()[0].bytes, requestFor (5));

    // The TB-03 keys run the loading hooks; let go of Alt and they save again. The click's
    // release let go of the modifiers and the watch's own timer may have seen it while the read
    // ran, so Alt is held again first.
    holdAlt (s, true);
    // One list shared by the four hooks records the order as well as which of them ran, so a hook
    // run twice or in the wrong mode shows in the comparison at the end.
    std::vector<juce::String> ran;
    s.onOpenFromTb03 = [&ran]
    { ran.push_back ("open"); };
    s.onReadAllTb03 = [&ran]
    { ran.push_back ("read all"); };
    s.onSaveToTb03 = [&ran]
    { ran.push_back ("save"); };
    s.onSendAllTb03 = [&ran]
    { ran.push_back ("send all"); };
    // triggerClick posts the click, so the queue is emptied before Alt is let go. Otherwise both
    // clicks would arrive in the saving mode and record "save" and "send all".
    s.tb03PatternKey.triggerClick();
    s.tb03BankKey.triggerClick();
    UiDriver::pumpPending();
    holdAlt (s, false);
    EXPECT_EQ (s.td3Caption.getText(), "Send to TD-3/MO");
    s.tb03PatternKey.triggerClick();
    s.tb03BankKey.triggerClick();
    UiDriver::pumpPending();
    EXPECT_EQ (ran, (std::vector<juce::String> { "open", "read all", "save", "send all" }));

    // With the hooks left empty the keys do nothing.
    s.onSaveToTb03 = nullptr;
    s.tb03PatternKey.triggerClick();
    UiDriver::pumpPending();
    EXPECT_EQ (ran.size(), 4u);
}

TEST_F (UnitStripTest, TheDeviceKeyTooltipsNameTheCurrentSlotInBothModes)
{
    auto& s = editorStrip();
    processor().selectSlot (0);
    UiDriver::pumpPending();
    EXPECT_TRUE (s.td3PatternKey.getTooltip().contains ("1-A1"));

    // 47 / 16 = 2 and 47 % 16 = 15 make this the last pattern of group 3, 3-B8. Alt has not
    // changed since the first check, so the new slot alone must bring new tooltips.
    processor().selectSlot (47);
    UiDriver::pumpPending();
    EXPECT_EQ (s.td3PatternKey.getTooltip(),
               "Send slot 3-B8 to the TD-3/MO (as pattern > send): it shows what changes and asks first. Hold Alt to load instead.");
    EXPECT_EQ (s.tb03PatternKey.getTooltip(), "Save slot 3-B8 into one of the TB-03's patterns (as pattern > save to TB-03): it asks which, "
                                              "copies the BACKUP folder first. Hold Alt to load instead.");
    holdAlt (s, true);
    EXPECT_EQ (s.td3PatternKey.getTooltip(), "Read slot 3-B8 from the TD-3/MO (as pattern > read). Let go of Alt to send.");
    EXPECT_EQ (s.tb03PatternKey.getTooltip(),
               "Open one of the TB-03's patterns into slot 3-B8 (as pattern > open from TB-03). Let go of Alt to send.");
    // JUCE keeps the current modifiers in a static that the whole program shares, so Alt left down
    // here could turn the next test's strip to loading.
    holdAlt (s, false);
}

//==============================================================================
namespace
{
    /** One state of the unit connection and the controller, and what the strip shows for it. */
    struct ReadinessCase
    {
        const char* name;
        bool outputOpen, inputOpen;
        DeviceRunState run;   // any but SendAllWriting
        bool pending;         // a request of its own waits on the link
        // The lamp is not the opposite of ready. Reading or writing one slot makes the unit busy
        // and leaves the lamp dark; it lights for the runs that go through the whole bank.
        bool ready, bankLamp;
    };

    // Ready needs three things at once: both ports open, the controller idle and no reply awaited
    // on the link. The last row has an idle controller and is still not ready, because the link
    // has to be asked as well.
    const ReadinessCase readinessCases[] = {
        { "BothOpenAndIdle", true, true, DeviceRunState::Idle, false, true, false },
        { "OutputOnly", true, false, DeviceRunState::Idle, false, false, false },
        { "InputOnly", false, true, DeviceRunState::Idle, false, false, false },
        { "NeitherOpen", false, false, DeviceRunState::Idle, false, false, false },
        { "ReadingOneSlot", true, true, DeviceRunState::ReadingSlot, true, false, false },
        { "WritingOneSlot", true, true, DeviceRunState::WritingSlot, true, false, false },
        { "ReadingAll", true, true, DeviceRunState::ReadingAll, true, false, true },
        { "BackingUp", true, true, DeviceRunState::BackingUp, true, false, true },
        { "SendAllReadingTheUnit", true, true, DeviceRunState::SendAllReading, true, false, true },
        { "IdleWithARequestPending", true, true, DeviceRunState::Idle, true, false, false },
    };

    // GoogleTest finds this function by the argument's type and prints the case's name in a
    // failure, where it would otherwise print the struct's raw bytes.
    void PrintTo (const ReadinessCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class UnitStripReadiness : public UnitStripFixture,
                               public testing::WithParamInterface<ReadinessCase>
    {
    };
}

TEST_P (UnitStripReadiness, EnablesTheTd3KeysAndLightsTheLamps)
{
    const auto& c = GetParam();
    auto& s = makeStrip();
    auto& controller = s.getDeviceController();
    // makeStrip has opened both ports, so a case closes the ones it wants closed.
    if (! c.inputOpen)
        controller.chooseInput (-1);
    if (! c.outputOpen)
        controller.chooseOutput (-1);

    // pending is tested last in this chain because it is true for the runs as well. Reached on its
    // own, it stands for an idle controller with a request on the link.
    if (c.run == DeviceRunState::ReadingSlot)
        controller.readCurrentSlot();
    else if (c.run == DeviceRunState::WritingSlot)
        controller.writeSlot (0, 0);
    else if (c.run == DeviceRunState::ReadingAll)
        controller.readAll();
    else if (c.run == DeviceRunState::BackingUp)
        controller.backup (home.home().getChildFile ("backups").getFullPathName());
    else if (c.run == DeviceRunState::SendAllReading)
    {
        // Slot 0 gets the pattern of slot 1 and so differs from the unit, which gives Send all
        // something to send.
        processor().setSlotPattern (0, Td3moSimulator::initialPattern (1), "Edit");
        controller.sendAll();
    }
    else if (c.pending)
    {
        // Sent on the link directly and not through the controller, whose run state therefore
        // stays Idle while the link waits for the reply.
        ASSERT_TRUE (link().sendRequest (requestFor (3), qarn::device::patternDump));
    }
    UiDriver::pumpPending();
    // This test takes no turn, so the processor's clock stands still and each run is held at its
    // start while the keys and lamps are checked.
    ASSERT_EQ (controller.runState(), c.run);
    ASSERT_EQ (link().isWaitingForReply(), c.pending);

    EXPECT_EQ (s.isUnitReady(), c.ready);
    for (auto* key : { &s.td3PatternKey, &s.td3BankKey, &s.readKey, &s.sendKey })
        EXPECT_EQ (key->isEnabled(), c.ready) << key->getButtonText();
    // The TB-03's keys work on its files and not through these ports, so they stay enabled in
    // every case, as do the bank key and the grid.
    EXPECT_TRUE (s.tb03PatternKey.isEnabled());
    EXPECT_TRUE (s.tb03BankKey.isEnabled());
    EXPECT_TRUE (s.bankKey.isEnabled());
    EXPECT_TRUE (s.getMemoryGrid().isEnabled());

    const auto both = c.outputOpen && c.inputOpen;
    // The two lamps say different things: the bank lamp shows a run over the whole bank, and the
    // midi lamp shows that both ports are chosen, so it stays lit while the unit is busy.
    EXPECT_EQ (s.bankKey.getToggleState(), c.bankLamp);
    EXPECT_EQ (s.midiKey.getToggleState(), both);
    EXPECT_FALSE (s.patternKey.getToggleState());
    EXPECT_EQ (s.midiKey.getTooltip(), both ? juce::String ("MIDI in: TD-3-MO, out: TD-3-MO. Click to change.")
                                            : juce::String ("The TD-3-MO's MIDI ports are not both chosen. Click to choose them."));

    // A click on a disabled key by MIDI is harmless: the controller checks again.
    if (! c.ready)
    {
        // The unit may already have received the request of the case's own run, so the check is
        // that the count does not grow, not that it is zero. The onClick calls below go past the
        // button's own test for being enabled.
        const auto before = unit.received().size();
        s.td3BankKey.onClick();
        s.sendKey.onClick();
        UiDriver::pumpPending();
        EXPECT_EQ (unit.received().size(), before);
        EXPECT_TRUE (menus.shown.empty());
    }
}

// GoogleTest allows letters, digits and underscores in these names, which is why the cases are
// named without spaces.
INSTANTIATE_TEST_SUITE_P (UnitStrip, UnitStripReadiness, testing::ValuesIn (readinessCases),
                          [] (const testing::TestParamInfo<ReadinessCase>& row)
                          { return std::string (row.param.name); });

//==============================================================================
TEST_F (UnitStripTest, TheStatusLineLeadsWithTheProgressWhileReadAllRuns)
{
    auto& r = makeStrip();
    auto& reader = r.getDeviceController();
    // With Alt held the bank key starts Read all; without it the same key would start Send all.
    holdAlt (r, true);
    r.td3BankKey.onClick();
    // Five turns of 10 ms are far too few for 64 patterns from a unit with 10 ms latency, so the
    // run is caught under way.
    for (int i = 0; i < 5; ++i)
        turn();
    ASSERT_EQ (reader.runState(), DeviceRunState::ReadingAll);
    EXPECT_TRUE (r.bankKey.getToggleState());

    const auto progress = reader.progressText();
    ASSERT_TRUE (progress.startsWith ("Read all: "));
    // Progress and status are joined by three spaces. The grid's note and the tooltip must carry
    // the same line, so it is built once and compared with each.
    const auto line = progress + "   " + reader.statusText();
    EXPECT_EQ (r.statusLine(), line);
    EXPECT_EQ (r.getMemoryGrid().unitNote, line);
    EXPECT_EQ (r.patternKey.getTooltip(), juce::String (fixedPatternTooltip) + "\n\nLast: " + line);

    // At the end the question comes as a dialog on the strip's top-level; the line is the status.
    ASSERT_TRUE (runUntilQuiet (reader));
    ASSERT_TRUE (reader.isQuestionOpen());
    auto* question = newestDialogOn (board);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getButtonTexts()[1], "Cancel");
    // Button 0 accepts, as button 1 is "Cancel". Slot 9 is compared below as a sample of what the
    // read brought into the memory.
    answer (*question, 0);
    UiDriver::pumpPending();
    EXPECT_EQ (reader.runState(), DeviceRunState::Idle);
    EXPECT_FALSE (r.bankKey.getToggleState());
    EXPECT_EQ (r.statusLine(), reader.statusText());
    EXPECT_EQ (r.getMemoryGrid().unitNote, reader.statusText());
    EXPECT_EQ (processor().getSlotPattern (9).entries, Td3moSimulator::initialPattern (9).entries);
    holdAlt (r, false);
}

TEST_F (UnitStripTest, AGridMessageBecomesThePlainStatus)
{
    auto& s = makeStrip();
    ASSERT_NE (s.getMemoryGrid().onMessage, nullptr);
    // Calls the hook as the grid would. The text goes to the controller as a status without the
    // error mark, and from there it comes back to the grid as its note.
    s.getMemoryGrid().onMessage ("Copied 1-A1.");
    UiDriver::pumpPending();
    EXPECT_EQ (s.getDeviceController().statusText(), "Copied 1-A1.");
    EXPECT_FALSE (s.getDeviceController().statusIsError());
    EXPECT_EQ (s.getMemoryGrid().unitNote, "Copied 1-A1.");

    // Status texts of any length reach the note and the tooltip whole.
    const auto longText = juce::String::repeatedString ("word ", 2000);
    s.getDeviceController().setStatus (longText, true);
    UiDriver::pumpPending();
    // The note puts "! " before an error. The tooltip is checked by its ending, since the fixed
    // text and "Last: " stand before the status.
    EXPECT_EQ (s.getMemoryGrid().unitNote, "! " + longText);
    EXPECT_TRUE (s.patternKey.getTooltip().endsWith (longText));
    s.getDeviceController().setStatus ({}, false);
    UiDriver::pumpPending();
    EXPECT_EQ (s.patternKey.getTooltip(), fixedPatternTooltip);
}

//==============================================================================
TEST_F (UnitStripTest, AFailedWriteShowsOneDialogUntilAStatusWithoutError)
{
    auto& s = editorStrip();
    auto& controller = s.getDeviceController();
    auto& window = editor();
    ASSERT_TRUE (s.isUnitReady());
    Td3moSimulator::Faults ignored;
    ignored.ignoreWrite = true;   // the read-back then differs
    unit.setSlotFaults (0, ignored);
    processor().selectSlot (0);
    // The memory has to differ from what unit slot 0 holds. With equal contents the ignored write
    // would read back as correct and no error would come.
    processor().setSlotPattern (0, Td3moSimulator::initialPattern (1), "Edit");
    UiDriver::pumpPending();

    // The write asks for its target, reads the unit slot, asks before writing, then fails.
    s.td3PatternKey.triggerClick();
    UiDriver::pumpPending();
    ASSERT_FALSE (menus.shown.empty());
    // Id 1 is unit slot 0, the one that ignores writes.
    menus.choose (1);
    // runUntilQuiet returns at an open question as well as at idle. This call gets as far as the
    // write's question, and the one after the answer runs to the end of the read-back.
    ASSERT_TRUE (runUntilQuiet (controller));
    ASSERT_TRUE (controller.isQuestionOpen());
    auto* question = newestDialogOn (window);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getButtonTexts().size(), 2);
    answer (*question, 0);
    ASSERT_TRUE (runUntilQuiet (controller));
    UiDriver::pumpPending();
    ASSERT_TRUE (controller.statusIsError()) << controller.statusText();

    // Counts by title, so another dialog on the window, such as the write's question, is not taken
    // for an error.
    const auto countErrors = [&window]
    {
        int n = 0;
        for (auto* dialog : dialogsOn (window))
            n += dialog->getTitle() == "The TD-3-MO" ? 1 : 0;
        return n;
    };
    ASSERT_EQ (countErrors(), 1);
    auto* error = newestDialogOn (window);
    EXPECT_EQ (error->getMessage(), s.statusLine());
    EXPECT_EQ (error->getButtonTexts(), juce::StringArray ("OK"));
    // The strip remembers the text it showed last. While the status keeps that text, no second
    // dialog comes.
    EXPECT_EQ (s.lastShownError, s.statusLine());
    EXPECT_TRUE (s.getMemoryGrid().unitNote.startsWith ("! "));
    answer (*error, 0);

    // The same error again shows nothing; after a plain status it shows once more.
    const auto text = controller.statusText();
    // Refreshing the strip and setting the same text again are two ways for a known error to come
    // round, and both must stay quiet. A status without an error empties lastShownError, so the
    // same failure is reported anew after it.
    s.refreshUnitState();
    controller.setStatus (text, true);
    UiDriver::pumpPending();
    EXPECT_EQ (countErrors(), 0);
    controller.setStatus ("Ready.", false);
    UiDriver::pumpPending();
    EXPECT_TRUE (s.lastShownError.isEmpty());
    controller.setStatus (text, true);
    UiDriver::pumpPending();
    EXPECT_EQ (countErrors(), 1);
}

TEST_F (UnitStripTest, AnErrorOutsideAWindowWaitsForTheWindow)
{
    auto& s = makeStrip();
    s.getDeviceController().setStatus ("The unit did not answer.", true);
    UiDriver::pumpPending();
    EXPECT_TRUE (dialogsOn (board).empty());
    // The error must not be marked as shown while there is no window for its dialog; otherwise the
    // later attempt would take it for an old one and drop it.
    EXPECT_TRUE (s.lastShownError.isEmpty());
    EXPECT_TRUE (s.getRetry().isTimerRunning());

    // Before 100 ms on the clock the retry does nothing; once the strip is in a window the error
    // shows there.
    auto& window = editor();
    window.addAndMakeVisible (board);
    // 99 ms is too early and 99 + 1 = 100 is enough, so the limit itself counts as due. The
    // callback is called by hand, so the test sets both the clock and the tick.
    processorClock.advance (99.0);
    s.getRetry().timerCallback();
    EXPECT_TRUE (dialogsOn (window).empty());
    processorClock.advance (1.0);
    s.getRetry().timerCallback();
    EXPECT_FALSE (s.getRetry().isTimerRunning());
    ASSERT_EQ (dialogsOn (window).size(), 1u);
    EXPECT_EQ (dialogsOn (window)[0]->getTitle(), "The TD-3-MO");
    EXPECT_EQ (s.lastShownError, "The unit did not answer.");
    // The board belongs to the fixture and not to the window, so it is taken out again before
    // either of them goes.
    window.removeChildComponent (&board);
}

//==============================================================================
TEST_F (UnitStripTest, TheWriteTargetMenuOffersTheSamePlaceFirstAndEverySlotByGroup)
{
    const auto menu = qarn::ui::UnitStrip::writeTargetMenu (0);
    auto& s = makeStrip();
    std::vector<int> chosen;
    // The call opens the menu and returns; the callback gets the unit slot, not the menu id, once
    // the menu is answered.
    s.chooseWriteTarget (0, [&chosen] (int unitSlot)
                         { chosen.push_back (unitSlot); });
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& shown = menus.shown.back();
    EXPECT_EQ (shown.target.getComponent(), &s);
    ASSERT_TRUE (isWriteTargetMenu (shown, "1-A1"));

    const auto& rows = shown.rows;
    // The entry at the top has the same id as the slot's own item in the sub-menu, so both choose
    // slot 0. It carries no tick, and its text has one space before the bracket where the
    // sub-menu's has two.
    EXPECT_EQ (rows[1].id, 1);
    EXPECT_EQ (rows[1].text, "1-A1 (same place)");
    EXPECT_FALSE (rows[1].ticked);

    // Four group sub-menus, the memory slot's ticked, each with sections A and B.
    std::vector<std::pair<juce::String, bool>> groups;
    for (const auto& row : rows)
        if (row.depth == 0 && row.text.startsWith ("Group "))
            groups.emplace_back (row.text, row.ticked);
    EXPECT_EQ (groups, (std::vector<std::pair<juce::String, bool>> { { "Group 1", true }, { "Group 2", false }, { "Group 3", false }, { "Group 4", false } }));
    int items = 0;
    for (const auto& row : rows)
    {
        if (row.depth != 1 || row.header)
            continue;
        ++items;
        // Ids start at 1 because JUCE gives 0 for a dismissed menu, so slot n has the id n + 1 and
        // the 64 slots use 1 to 64.
        const auto n = row.id - 1;
        EXPECT_EQ (row.text, n == 0 ? qarn::slotLabel (0) + "  (same place)" : qarn::slotLabel (n));
        EXPECT_EQ (row.ticked, n == 0);
        EXPECT_TRUE (row.enabled);
    }
    EXPECT_EQ (items, 64);
    const auto second = std::find_if (rows.begin(), rows.end(), [] (const MenuRow& row)
                                      { return row.text == "Group 2"; });
    ASSERT_NE (second, rows.end());
    // The menu is recorded as a flat list in which a group's rows follow the group itself: heading
    // "A" at +1, its eight patterns at +2 to +9, then heading "B" at +10.
    EXPECT_TRUE (std::next (second, 1)->header);
    EXPECT_EQ (std::next (second, 1)->text, "A");
    EXPECT_EQ (std::next (second, 10)->text, "B");

    // 2-B3 is unit slot 26.
    const auto target = shown.row ("2-B3");
    ASSERT_TRUE (target.has_value());
    menus.choose (target->id);
    EXPECT_EQ (chosen, std::vector<int> { 26 });

    // Dismissed, or an id that names no slot: nothing is chosen.
    for (const int id : { 0, 65, -3 })
    {
        s.chooseWriteTarget (0, [&chosen] (int unitSlot)
                             { chosen.push_back (unitSlot); });
        menus.choose (id);
    }
    EXPECT_EQ (chosen.size(), 1u);

    // Slots outside 0-63 are held to the nearest end.
    for (const auto& [slot, label] : { std::pair { -5, "1-A1" }, std::pair { 99, "4-B8" } })
    {
        // An empty callback is allowed here, so the valid answer below must not try to call it.
        s.chooseWriteTarget (slot, {});
        EXPECT_TRUE (isWriteTargetMenu (menus.shown.back(), label)) << slot;
        menus.choose (1);
    }
}

TEST_F (UnitStripTest, ADismissedTargetMenuWritesNothing)
{
    auto& s = makeStrip();
    s.td3PatternKey.triggerClick();
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_TRUE (isWriteTargetMenu (menus.shown[0], "1-A1"));
    menus.choose (0);
    // A turn gives a request sent in error the time to reach the unit before its inbox is checked.
    turn();
    EXPECT_TRUE (unit.received().empty());
    EXPECT_EQ (s.getDeviceController().runState(), DeviceRunState::Idle);
}

TEST_F (UnitStripTest, TheMidiSendTargetAsksForTheUnitSlotAsThePatternKeyDoes)
{
    auto& s = editorStrip();
    auto& window = editor();
    processor().selectSlot (26);
    UiDriver::pumpPending();

    // The menu opened by the key serves as the reference. It is dismissed so that nothing starts,
    // and its rows are then compared one by one with those of the menu opened over MIDI.
    s.td3PatternKey.triggerClick();
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 1u);
    menus.choose (0);

    window.midiControl ("ui:unit.send", 1.0f, true);
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 2u);
    EXPECT_TRUE (isWriteTargetMenu (menus.shown[1], "2-B3"));
    EXPECT_EQ (menus.shown[1].target.getComponent(), &s);
    ASSERT_EQ (menus.shown[1].rows.size(), menus.shown[0].rows.size());
    for (std::size_t i = 0; i < menus.shown[0].rows.size(); ++i)
    {
        EXPECT_EQ (menus.shown[1].rows[i].id, menus.shown[0].rows[i].id);
        EXPECT_EQ (menus.shown[1].rows[i].text, menus.shown[0].rows[i].text);
        EXPECT_EQ (menus.shown[1].rows[i].ticked, menus.shown[0].rows[i].ticked);
    }
    menus.choose (0);

    // "ui:unit.read" reads the current slot; while the unit is busy no target is driven.
    window.midiControl ("ui:unit.read", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (s.getDeviceController().runState(), DeviceRunState::ReadingSlot);
    // The read has just begun, so this control is dropped and not kept for later: no third menu
    // comes, and after the read the unit has received one request.
    window.midiControl ("ui:unit.send", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (menus.shown.size(), 2u);
    ASSERT_TRUE (runUntilQuiet (s.getDeviceController()));
    ASSERT_EQ (unit.received().size(), 1u);
    EXPECT_EQ (unit.received()[0].bytes, requestFor (26));
}

//==============================================================================
TEST_F (UnitStripTest, AnAnswerAfterTheStripIsGoneDoesNothing)
{
    // The write-target menu answered late.
    {
        auto& s = makeStrip();
        s.td3PatternKey.triggerClick();
        UiDriver::pumpPending();
        ASSERT_EQ (menus.shown.size(), 1u);
        // The strip goes while its menu is still open, and the answer comes afterwards. Id 1 would
        // start a write to unit slot 0 if the callback did not notice that the strip has gone.
        strip.reset();
        menus.choose (1);
        turn();
        EXPECT_TRUE (unit.received().empty());
    }

    // The write's question answered after the strip went.
    {
        auto& s = makeStrip();
        processor().setSlotPattern (0, Td3moSimulator::initialPattern (2), "Edit");
        s.td3PatternKey.triggerClick();
        UiDriver::pumpPending();
        menus.choose (1);
        ASSERT_TRUE (runUntilQuiet (s.getDeviceController()));
        // The question sits on the board and not on the strip, so it outlives the strip and can
        // still be answered.
        auto* question = newestDialogOn (board);
        ASSERT_NE (question, nullptr);
        // The unit slot has already been read before the question, so the count is not zero. It is
        // taken here and must not grow after the answer.
        const auto asked = unit.received().size();
        strip.reset();
        answer (*question, 0);
        // Five turns leave time for a write to arrive. The unit's own bytes are then compared as
        // well, which would show a changed slot whatever the count says.
        for (int i = 0; i < 5; ++i)
            turn();
        EXPECT_EQ (unit.received().size(), asked) << "nothing is written";
        EXPECT_EQ (unit.slotBytes (0), Td3moSimulator::initialDump (0));
    }

    // The retry of an error outside a window, after the strip went.
    {
        auto& s = makeStrip();
        s.getDeviceController().setStatus ("No reply.", true);
        UiDriver::pumpPending();
        ASSERT_TRUE (s.getRetry().isTimerRunning());
        strip.reset();
        // 200 ms is past the 100 ms that the retry waits, so a retry that had outlived the strip
        // would be due now.
        processorClock.advance (200.0);
        UiDriver::pumpPending();
        EXPECT_TRUE (dialogsOn (board).empty());
    }
}
