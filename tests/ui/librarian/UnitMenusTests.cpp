// The unit strip's "pattern", "bank" and "midi" fly-outs in the real editor: their rows for the
// unit's states, the restore row, the warning line, the sizes, the call-out box's life, and rows
// whose action runs only after the box has closed and only while the strip exists.
#include "UnitMenusFixture.h"

#include "ui/ports/MidiPortsPanel.h"

namespace qarn::test
{
    namespace
    {
        using device::DeviceRunState;

        // Compared word for word with the rows' lines, so a change of wording in the strip has to
        // be made here too. In the cases below, busy goes with open ports and a running transfer,
        // and noPorts with a closed input.
        constexpr auto busy = "Busy: wait for the current operation to finish.";
        constexpr auto noPorts = "Choose the unit's MIDI ports first (midi).";

        /** The pattern list's rows for slot 2-B3; reason replaces the lines of read and send. */
        std::vector<RowSeen> patternRowsFor (bool ready, const juce::String& reason)
        {
            // The unit's rows keep their key text in both states and change the line beside it.
            // With ready false, "read 2-B3" is still listed, disabled, and shows the reason where
            // its explanation was.
            const auto unitLine = [&] (const juce::String& line)
            { return ready ? line : reason; };
            // A row with an empty key text is a heading; it counts as a row and is listed as
            // enabled. The order matters beyond this comparison: other tests take row 3 for
            // restore, row 4 for the .syx dump and key 11 for "open...", counted from 0 with the
            // headings.
            return {
                { "", "Behringer TD-3-MO", true },
                { "read 2-B3", unitLine ("Group 2, pattern 11 from the unit into this slot. Undoable."), ready },
                { "send 2-B3", unitLine ("This slot to the unit's group 2, pattern 11. Asks first; reads back to check."), ready },
                { "restore", "Only after a write that did not verify.", false },
                { "save .syx...", "Slot 2-B3 as a 123-byte dump. Byte for byte as it came in (when unedited).", true },
                { "save .seq...", "Slot 2-B3 as a SynthTribe .seq file.", true },
                { "", "Roland TB-03", true },
                { "open from TB-03...", "One of the 96 patterns in the TB-03's BACKUP folder (the TB-03 drive) into slot 2-B3. Undoable. Nothing on the TB-03 changes.", true },
                { "save to TB-03...", "Slot 2-B3 into one of the TB-03's patterns: that one file is replaced, after the whole BACKUP folder is copied.", true },
                { "save .PRM...", "Slot 2-B3 as a TB-03 pattern file, anywhere.", true },
                { "", "Vantorel", true },
                { "open...", "A .vntr, .syx, SynthTribe .seq or TB-03 .PRM into slot 2-B3. Undoable. Nothing is sent to the unit.", true },
                { "save .vntr...", "Slot 2-B3 as Vantorel's own file: its dump, byte for byte, with its scale, root and octaves.", true },
                { "", "MIDI files", true },
                { "import .mid...", "A MIDI file's notes into slot 2-B3 (one bar). Several bars: into the slots after it too.", true },
                { "export .mid...", "Slot 2-B3 as a MIDI file, to play with other instruments in your DAW.", true },
                { "export all .mid...", "Every used slot as a MIDI file in a folder you choose, and all of them in one file.", true },
            };
        }

        // canLoad is separate from ready because loading a file needs no ports. With the input
        // closed the three unit rows are off and "load backup..." stays on, while a running Read
        // all or Backup turns it off as well.
        std::vector<RowSeen> bankRowsFor (bool ready, const juce::String& reason, bool canLoad)
        {
            const auto unitLine = [&] (const juce::String& line)
            { return ready ? line : reason; };
            // "read all" and "send all" each appear twice, at rows 1 and 2 for the TD-3-MO and at
            // rows 5 and 6 for the TB-03. A search by key text has to settle which of the two it
            // means.
            return {
                { "", "Behringer TD-3-MO", true },
                { "read all", unitLine ("All 64 from the unit into the memory. Asks if edits would be replaced; undoable per slot."), ready },
                { "send all", unitLine ("Every used slot that differs from the unit. Reads all first (automatic backup), asks once, writes each and reads it back."), ready },
                { "save backup...", unitLine ("All 64 from the unit into a new folder, in a place you choose. Nothing else changes."), ready },
                { "", "Roland TB-03", true },
                { "read all", "Sections A and B of all four TB-03 groups (from its BACKUP folder) into the memory, each slot undoable. Section C stays on the TB-03.", true },
                { "send all", "Every used slot that differs into its sections A and B, after the BACKUP folder is copied. Asks once. Then press [TAP] on the TB-03.", true },
                { "", "Vantorel", true },
                { "save memory...", "All 64 slots as they are here, edits included, in one .vntr file with their scales. No unit needed.", true },
                { "load backup...", "A .vntr memory file, or a backup's all.syx, into the memory, each slot undoable. Nothing is sent to the unit.", canLoad },
            };
        }

        class UnitMenusTest : public UnitMenusFixture
        {
        };
    }

    // Each case reaches its state before the fly-outs open, since the rows are expected to show
    // the state at that moment, and then both lists are compared whole with the tables above.
    TEST_F (UnitMenusTest, RowsFollowTheUnitsStateWhenTheFlyOutOpens)
    {
        const struct
        {
            const char* name;
            bool inputOpen;
            DeviceRunState run;   // started before the fly-outs open
            bool ready;
            const char* reason;
            bool canLoad;
        } cases[] = {
            { "ready", true, DeviceRunState::Idle, true, "", true },
            { "input not chosen", false, DeviceRunState::Idle, false, noPorts, true },
            { "during Read all", true, DeviceRunState::ReadingAll, false, busy, false },
            { "during Backup", true, DeviceRunState::BackingUp, false, busy, false },
        };
        // Plugged in before the first editor exists, because the controller looks for the unit's
        // ports when it is made.
        plugUnitIn();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A fresh processor and editor each time; the controller finds the unit's ports.
            closeEditor();
            // The editor is closed first because a JUCE editor refers to its processor and must
            // not outlive it. The memory and the device connection belong to the processor, so a
            // new one keeps one case's state out of the next.
            processorInstance.reset();
            // Slots count from 0, 16 to a group and 8 to a section: 26 / 16 = 1 is group 2, and 26
            // % 16 = 10 is pattern 11, the third of section B, hence 2-B3.
            processor().selectSlot (26);
            openEditor();
            ASSERT_TRUE (controller().unitPortsOpen());
            // -1 chooses no input. The output is left alone, so this case shows that one open port
            // is not enough.
            if (! c.inputOpen)
                controller().chooseInput (-1);
            if (c.run == DeviceRunState::ReadingAll)
                controller().readAll();
            else if (c.run == DeviceRunState::BackingUp)
                controller().backup ({});
            UiDriver::pumpPending();
            ui::PanelDialog::closeAll (*editor);
            // These two checks are on the set-up. If the run had not started or the ports were in
            // another state, the comparison of the rows would say nothing about the case named in
            // the trace.
            ASSERT_EQ (controller().runState(), c.run);
            ASSERT_EQ (strip().isUnitReady(), c.ready);

            const auto* pattern = open (1);
            ASSERT_NE (pattern, nullptr);
            EXPECT_EQ (pattern->getTitleLabel().getText(), "pattern  (slot 2-B3)");
            EXPECT_EQ (rowsOf (*pattern), patternRowsFor (c.ready, c.reason));

            // Opening the bank list replaces the pattern list, so pattern must not be used from
            // here on.
            const auto* bank = open (0);
            ASSERT_NE (bank, nullptr);
            EXPECT_EQ (bank->getTitleLabel().getText(), "all 64 patterns");
            EXPECT_FALSE (bank->getWarningLabel().isVisible());
            EXPECT_EQ (rowsOf (*bank), bankRowsFor (c.ready, c.reason, c.canLoad));
        }
    }

    TEST_F (UnitMenusTest, RestoreRowOffersTheSlotOfAWriteThatDidNotVerify)
    {
        plugUnitIn();
        // The unit changes what it stores in slot 5, so the read-back after the write differs and
        // the controller keeps a restore point. Slot 5 is the sixth pattern of group 1, section A:
        // 1-A6.
        unit->setSlotFaults (5, { .changeOnStore = true });
        processor().selectSlot (5);
        openEditor();

        // Opens the list anew for each look, so the row shows the controller's state at the time
        // of the call. The row is returned as a copy and does not depend on the list staying open.
        const auto restoreRow = [this]
        {
            const auto rows = rowsOf (*open (1));
            return rows[3];
        };
        EXPECT_EQ (restoreRow(), (RowSeen { "restore", "Only after a write that did not verify.", false }));

        // The write goes through the strip's target menu and its question, as the user makes it.
        strip().closeFlyout();
        controller().writeCurrentSlot();
        ASSERT_FALSE (menus.shown.empty());
        // Menu ids are the unit slot plus 1, since 0 stands for a dismissed menu: 6 is slot 5, the
        // one with the fault.
        menus.choose (6);
        // The first run stops at the write's question; button 0 goes ahead, and the second run
        // lasts until the write and its check are over.
        ASSERT_TRUE (runUntilQuiet());
        ASSERT_EQ (dialogs().size(), 1u);
        dialogs().front()->buttonPressed (0);
        ASSERT_TRUE (runUntilQuiet());
        ASSERT_TRUE (controller().hasRestorePoint());
        ASSERT_TRUE (controller().statusIsError());
        // The failed write also raises an error dialog in the window, which is closed before the
        // fly-out is opened again.
        ui::PanelDialog::closeAll (*editor);

        EXPECT_EQ (restoreRow(), (RowSeen { "restore 1-A6", "Puts that slot back to exactly what it held before the write that did not verify.", true }));

        // Without open ports the row stays titled for the slot but cannot run.
        controller().chooseInput (-1);
        UiDriver::pumpPending();
        EXPECT_EQ (restoreRow(), (RowSeen { "restore 1-A6", "Puts that slot back to exactly what it held before the write that did not verify.", false }));
    }

    TEST_F (UnitMenusTest, ErrorStatusShowsAsAWarningOnThePatternListOnly)
    {
        plugUnitIn();
        openEditor();
        // The warning line adds 20 px, from 656 to 676. An error with an empty text gets no line,
        // and the long text of 200 times 10 characters gets the same 20 px, so the line does not
        // grow with its text.
        const struct
        {
            const char* name;
            juce::String status;
            bool error;
            bool warned;
            int patternHeight;
        } cases[] = {
            { "an error", "No reply within 3000 ms.", true, true, 676 },
            { "a plain status", "Ready.", false, false, 656 },
            { "an empty error", "", true, false, 656 },
            { "a long error", juce::String::repeatedString ("No reply. ", 200), true, true, 676 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            controller().setStatus (c.status, c.error);
            UiDriver::pumpPending();
            ui::PanelDialog::closeAll (*editor);

            const auto* pattern = open (1);
            EXPECT_EQ (pattern->getWarningLabel().isVisible(), c.warned);
            if (c.warned)
            {
                EXPECT_EQ (pattern->getWarningLabel().getText(), "! " + c.status);
                // 20 px less than the list's 460, also for the text of 2000 characters: a long
                // message must not widen the list.
                EXPECT_EQ (pattern->getWarningLabel().getWidth(), 440);
            }
            EXPECT_EQ (pattern->getBounds().getWidth(), 460);
            EXPECT_EQ (pattern->getHeight(), c.patternHeight);

            // The same status is still set, an error in three of the four cases. The bank list
            // shows none of it and keeps its height of 396.
            const auto* bank = open (0);
            EXPECT_FALSE (bank->getWarningLabel().isVisible());
            EXPECT_EQ (bank->getWidth(), 460);
            EXPECT_EQ (bank->getHeight(), 396);
        }
    }

    TEST_F (UnitMenusTest, FlyOutSitsInTheEditorNextToItsKeyUntilDismissed)
    {
        openEditor();
        open (1);
        // A reference to the strip's own member, so it follows whichever fly-out is open through
        // the rest of the test, while a pointer to one box would be left dangling.
        auto& flyout = strip().flyout;
        ASSERT_NE (flyout.box, nullptr);
        EXPECT_EQ (flyout.boxPointer.getComponent(), flyout.box.get());
        EXPECT_EQ (flyout.box->getParentComponent(), editor.get());
        EXPECT_TRUE (flyout.box->isCurrentlyModal());
        EXPECT_EQ (flyout.content->getParentComponent(), flyout.box.get());
        // The box points at the "pattern" key: it touches the key's area in the window.
        const auto keyArea = editor->getLocalArea (&strip().patternKey, strip().patternKey.getLocalBounds());
        // Both rectangles are in the editor's coordinates, since the box's bounds are relative to
        // its parent, the editor. The 2 px allow for a small gap between box and key.
        EXPECT_TRUE (flyout.box->getBounds().expanded (2).intersects (keyArea));

        // Escape ends it; the box and its content go.
        juce::Component::SafePointer<juce::Component> content (flyout.content.get());
        // The key goes straight to the box, so the test needs no keyboard focus. The box is taken
        // down by posted messages, hence the pump before the checks.
        flyout.box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        UiDriver::pumpPending();
        EXPECT_EQ (flyout.box, nullptr);
        EXPECT_EQ (flyout.boxPointer, nullptr);
        EXPECT_EQ (content, nullptr);

        // A which that names no fly-out only closes the open one.
        open (0);
        ASSERT_NE (flyout.box, nullptr);
        // 0, 1 and 2 are bank, pattern and midi; 3 is the first number past them.
        strip().showFlyout (3);
        UiDriver::pumpPending();
        EXPECT_EQ (flyout.box, nullptr);
        EXPECT_EQ (flyout.content, nullptr);
    }

    TEST_F (UnitMenusTest, BankKeyWhileThePatternFlyOutIsOpenReplacesIt)
    {
        openEditor();
        open (1);
        // Held weakly because the click below destroys this box, and a plain pointer could not be
        // asked about that afterwards.
        juce::Component::SafePointer<juce::CallOutBox> oldBox (strip().flyout.box.get());
        ASSERT_NE (oldBox, nullptr);

        // The click outside the box ends its modal state and still reaches the key.
        click (strip().bankKey);
        ASSERT_NE (shownList(), nullptr);
        EXPECT_EQ (shownList()->getTitleLabel().getText(), "all 64 patterns");
        EXPECT_EQ (oldBox, nullptr);
        // Kept to compare the box's identity once the queue has run. A late callback that closed
        // whatever fly-out is open, and not just its own, would fail the checks below.
        auto* newBox = strip().flyout.box.get();
        ASSERT_NE (newBox, nullptr);

        // The old box's modal callback comes late and leaves the new fly-out alone.
        UiDriver::pumpPending();
        EXPECT_EQ (strip().flyout.box.get(), newBox);
        EXPECT_TRUE (newBox->isVisible());
        EXPECT_TRUE (newBox->isCurrentlyModal());
        ASSERT_NE (shownList(), nullptr);
        EXPECT_EQ (shownList()->getTitleLabel().getText(), "all 64 patterns");
    }

    TEST_F (UnitMenusTest, RowActionRunsAfterTheBoxHasClosedAndOnlyWhileTheStripExists)
    {
        openEditor();
        int runs = 0;
        bool boxClosedWhenRun = false;
        // The hook looks at the box at the moment it runs, because a check after the pump could
        // not tell the order. Two outcomes count as closed: the box is already deleted, or it
        // still exists but is neither visible nor modal.
        strip().onOpen = [&]
        {
            ++runs;
            auto* box = strip().flyout.boxPointer.getComponent();
            boxClosedWhenRun = box == nullptr || (! box->isVisible() && ! box->isCurrentlyModal());
        };

        open (1);
        click (keyOf ("open..."));
        EXPECT_EQ (runs, 0);   // posted, after the box's dismissal
        UiDriver::pumpPending();
        EXPECT_EQ (runs, 1);
        EXPECT_TRUE (boxClosedWhenRun);
        EXPECT_EQ (strip().flyout.box, nullptr);
        EXPECT_EQ (strip().flyout.content, nullptr);

        // The editor closes between the click and the posted action: nothing runs.
        open (1);
        click (keyOf ("open..."));
        // Closing the editor destroys the strip with the action still posted. runs is 1 from the
        // first half, so an action that outlived the strip would make it 2.
        closeEditor();
        EXPECT_EQ (runs, 1);
    }

    TEST_F (UnitMenusTest, RowWithAnEmptyHookClosesTheFlyOutAndDoesNothingElse)
    {
        openEditor();
        // An empty hook is a permitted state. The row stays enabled and its click still closes the
        // fly-out, so the hook has to be tested for being empty when the action runs.
        strip().onSaveSeq = nullptr;
        strip().onSendAllTb03 = nullptr;
        for (const auto& [which, name] : { std::pair { 1, "save .seq..." }, std::pair { 0, "send all" } })
        {
            SCOPED_TRACE (name);
            open (which);
            // The TB-03's "send all" is the second key of that name on the bank list.
            auto* list = shownList();
            juce::TextButton* key = nullptr;
            // getKey gives null for a heading. The loop does not stop at the first match: on the
            // bank list "send all" matches at row 2 and again at row 6, and the later one wins.
            for (std::size_t i = 0; i < list->getRows().size(); ++i)
                if (auto* k = list->getKey (i); k != nullptr && k->getButtonText() == name)
                    key = k;
            ASSERT_NE (key, nullptr);
            EXPECT_TRUE (key->isEnabled());
            // Together with the empty chooser, menu and dialog lists, an unchanged run state shows
            // that the click did not end up in another action, such as the TD-3-MO's own "send
            // all".
            const auto sentBefore = controller().runState();
            click (*key);
            UiDriver::pumpPending();
            EXPECT_EQ (strip().flyout.box, nullptr);
            EXPECT_TRUE (choosers.asked.empty());
            EXPECT_TRUE (menus.shown.empty());
            EXPECT_TRUE (dialogs().empty());
            EXPECT_EQ (controller().runState(), sentBefore);
        }
    }

    TEST_F (UnitMenusTest, TdRowsRunTheControllerAndCheckAgainWhenTheyRun)
    {
        plugUnitIn();
        processor().selectSlot (26);
        openEditor();

        // "read 2-B3" asks the unit for group 2, pattern 11.
        open (1);
        click (keyOf ("read 2-B3"));
        UiDriver::pumpPending();
        EXPECT_EQ (controller().runState(), DeviceRunState::ReadingSlot);
        ASSERT_TRUE (runUntilQuiet());
        ASSERT_FALSE (unit->received().empty());
        EXPECT_EQ (unit->received().back().bytes, (std::vector<std::uint8_t> { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x01, 0x0a, 0xf7 }));

        // Enabled when the list opened, but the unit is busy when the action runs: nothing starts.
        open (0);
        // The key is fetched and checked while the unit is idle, and the backup is then started
        // behind the open list. This makes the state change between opening and clicking, which a
        // check made on opening cannot cover.
        auto& readAll = keyOf ("read all");
        ASSERT_TRUE (readAll.isEnabled());
        controller().backup ({});
        ASSERT_EQ (controller().runState(), DeviceRunState::BackingUp);
        click (readAll);
        UiDriver::pumpPending();
        // A read that had started would show as ReadingAll; BackingUp means the click was turned
        // down and the backup goes on.
        EXPECT_EQ (controller().runState(), DeviceRunState::BackingUp);
    }

    TEST_F (UnitMenusTest, SavedDumpIsTheUnitsOwnBytesOnlyWhileTheSlotIsUnedited)
    {
        // The ".syx" row promises the bytes as they came in only for an unedited slot: an edited
        // one is encoded afresh.
        plugUnitIn();
        openEditor();
        open (1);
        click (keyOf ("read 1-A1"));
        ASSERT_TRUE (runUntilQuiet());
        // The reference for the saved file is what the simulated unit holds in slot 0, which is
        // 1-A1, the slot just read.
        const auto fromUnit = unit->slotBytes (0);

        // One trip through the row: the click posts the action, the first pump brings up the file
        // chooser, and the second lets the save finish before the file is read back.
        const auto saveAs = [this] (const juce::String& name)
        {
            const auto file = home.home().getChildFile (name);
            open (1);
            EXPECT_EQ (keyOf ("save .syx...").isEnabled(), true);
            click (keyOf ("save .syx..."));
            UiDriver::pumpPending();
            choosers.answer ({ file });
            UiDriver::pumpPending();
            ui::PanelDialog::closeAll (*editor);
            juce::MemoryBlock block;
            EXPECT_TRUE (file.loadFileAsData (block));
            // The bytes are copied into the vector because block owns them and ends with the
            // lambda.
            return std::vector<std::uint8_t> (static_cast<const std::uint8_t*> (block.getData()),
                                              static_cast<const std::uint8_t*> (block.getData()) + block.getSize());
        };
        EXPECT_EQ (saveAs ("unedited.syx"), fromUnit);

        auto edited = processor().getSlotPattern (0);
        // Flipping the bit changes the step whatever the unit sent. Setting it to 1 could leave
        // the pattern as it was, and the two files might then agree.
        edited.entries[0].accent ^= 1;
        processor().setSlotPattern (0, edited, "Test");
        UiDriver::pumpPending();
        const auto saved = saveAs ("edited.syx");
        // The fresh encoding has the same length, so a comparison of sizes would not notice the
        // edit; the bytes have to differ.
        EXPECT_EQ (saved.size(), fromUnit.size());
        EXPECT_NE (saved, fromUnit);
        // The row's text is the same after an edit, which is why it carries the condition "when
        // unedited".
        EXPECT_EQ (rowsOf (*open (1))[4].description, "Slot 1-A1 as a 123-byte dump. Byte for byte as it came in (when unedited).");
    }

    TEST_F (UnitMenusTest, MidiFlyOutShowsThePortsPanelWhoseMapKeyRunsTheHookAfterClosing)
    {
        openEditor();
        int maps = 0;
        bool closedWhenRun = false;
        strip().onMidiMap = [&]
        {
            ++maps;
            // The content is tested first, so the box is not touched once the fly-out has been
            // cleared.
            closedWhenRun = strip().flyout.content == nullptr || ! strip().flyout.box->isVisible();
        };
        // open gives back an action list, and the midi fly-out holds a ports panel instead. Null
        // is therefore the right result, and the panel is reached through the strip.
        EXPECT_EQ (open (2), nullptr);
        auto* panel = dynamic_cast<device::MidiPortsPanel*> (strip().flyout.content.get());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), device::MidiPortsPanel::panelWidth);
        EXPECT_EQ (strip().flyout.box->getParentComponent(), editor.get());

        click (panel->getMidiMapButton());
        UiDriver::pumpPending();
        EXPECT_EQ (maps, 1);
        EXPECT_TRUE (closedWhenRun);
        EXPECT_EQ (strip().flyout.box, nullptr);
    }

    TEST_F (UnitMenusTest, StripOutsideAWindowHostsTheBoxItselfAndGoesWithItOpen)
    {
        auto loose = std::make_unique<ui::UnitStrip> (processor());
        // At no size at all, and for which values that name no fly-out, nothing breaks.
        for (const auto which : { 0, 1, 2, -1, 3 })
        {
            SCOPED_TRACE (which);
            loose->showFlyout (which);
            UiDriver::pumpPending();
            // 0, 1 and 2 each replace the fly-out before them, -1 closes the one that 2 left open,
            // and 3 finds none open.
            EXPECT_EQ (loose->flyout.box != nullptr, which >= 0 && which <= 2);
            if (loose->flyout.box != nullptr)
            {
                EXPECT_GE (loose->flyout.box->getWidth(), 0);
            }
        }
        loose->setBounds (0, 0, 1000, 80);
        loose->showFlyout (1);
        UiDriver::pumpPending();
        ASSERT_NE (loose->flyout.box, nullptr);
        // In an editor the box is a child of the editor. This strip has no parent, so it holds the
        // box itself.
        EXPECT_EQ (loose->flyout.box->getParentComponent(), loose.get());

        // Destroyed with the fly-out open and a row's action posted.
        int runs = 0;
        loose->onOpen = [&runs]
        { ++runs; };
        auto* list = dynamic_cast<ActionList*> (loose->flyout.content.get());
        ASSERT_NE (list, nullptr);
        // Checked before the click, so a change in the row order fails here and does not run
        // another row's action.
        ASSERT_EQ (list->getKey (11)->getButtonText(), "open...");
        list->getKey (11)->onClick();   // posts the dismissal and the action
        // The strip goes before the queue is pumped, so the posted action meets a strip that no
        // longer exists. An action holding a plain pointer to it would use freed memory.
        loose.reset();
        UiDriver::pumpPending();
        EXPECT_EQ (runs, 0);
    }

    //==============================================================================
    TEST_F (UnitMenusTest, SnapshotsOfTheListsShowRowsGroovesAndTheWarning)
    {
        plugUnitIn();
        processor().selectSlot (26);
        openEditor();
        // The error gives the pattern list its warning line for the snapshot; the bank list stays
        // without one.
        controller().setStatus ("No reply within 3000 ms.", true);
        UiDriver::pumpPending();
        ui::PanelDialog::closeAll (*editor);

        const auto panel = ui::PanelPalette::panel;
        for (const auto which : { 1, 0 })
        {
            auto* list = open (which);
            ASSERT_NE (list, nullptr);
            const auto image = writeSnapshot (*list, juce::String (which == 1 ? "pattern" : "bank") + "-flyout-460x" + juce::String (list->getHeight()));
            ASSERT_FALSE (list->getGrooves().empty());
            for (const auto y : list->getGrooves())
            {
                // x = 5 lies beside the groove and x = 30 on it. The three pixels from y - 1 to y
                // + 1 must hold one darker and one lighter than the panel, which tells a groove
                // from a plain line.
                EXPECT_TRUE (pixelNear (image, 5, y, panel)) << y;
                EXPECT_LT (darkestIn (image, { 30, y - 1, 1, 3 }).getPerceivedBrightness(), panel.getPerceivedBrightness());
                EXPECT_GT (brightestIn (image, { 30, y - 1, 1, 3 }).getPerceivedBrightness(), panel.getPerceivedBrightness());
            }
            if (which == 1)
            {
                // The darkest pixel in the label is taken for its text. Red more than 40 above
                // green means red ink, where a grey would have the two about equal.
                const auto ink = darkestIn (image, list->getWarningLabel().getBounds());
                EXPECT_GT (ink.getRed(), ink.getGreen() + 40);
            }
        }

        // The whole window with the pattern fly-out open beside its key.
        open (1);
        writeSnapshot (*editor, "editor-pattern-flyout-1120x904");
    }
}
