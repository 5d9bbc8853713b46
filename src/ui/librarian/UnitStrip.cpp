// The unit strip: construction, layout, painting, Alt mode, the unit state and the write-target
// menu.
#include "ui/librarian/UnitStrip.h"

#include "librarian/formats/FormatTexts.h"
#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"
#include "ui/librarian/PatternFiles.h"
#include "ui/ports/PortNames.h"

namespace qarn::ui
{
    namespace
    {
        using device::DeviceRunState;

        // The widths depend on each other. The fly-out keys end at 86, the device blocks run from
        // 104 to 104 + 172 = 276, and the grid starts at 294, which leaves room for grooves at 94
        // and 284. Two 84 pixel keys set 88 apart fill the block exactly (88 + 84 = 172), so a
        // change to one number usually needs a change to its neighbours.
        constexpr int keyColumnWidth = 86, grooveGap = 8, blockX = 104, blockWidth = 172, gridX = 294;
        constexpr int captionHeight = 16, keyY = 18, keyWidth = 84, keyHeight = 20, keyStep = 88;
        constexpr int altWatchMs = 50, retryMs = 100;
        constexpr int slotCount = 64;

        const char* const patternTooltip = "The slot being edited: read it from the unit or send it; open a .vntr, .syx or .seq into it, save "
                                           "it; MIDI files: export or import it, or export every used slot.";
        const char* const bankTooltip = "All 64 patterns at once: read them all or send every changed one; save a backup or load one. Lit "
                                        "while one of those runs.";

        // Names the runs that go over the whole bank; refreshUnitState lights the bank key from
        // it. A new run state of that kind has to be added here, or the key stays dark while it
        // runs.
        bool isBankRun (DeviceRunState state)
        {
            return state == DeviceRunState::ReadingAll || state == DeviceRunState::BackingUp || state == DeviceRunState::SendAllReading || state == DeviceRunState::SendAllWriting;
        }

        // refreshUnitState runs on every change the controller reports, so a text that is already
        // in place is not set again.
        void setTooltipIfChanged (juce::SettableTooltipClient& client, const juce::String& text)
        {
            if (client.getTooltip() != text)
                client.setTooltip (text);
        }
    }

    //==============================================================================
    UnitStrip::AltWatch::AltWatch (UnitStrip& owner)
        : strip (&owner)
    {
    }

    void UnitStrip::AltWatch::timerCallback()
    {
        // The key is polled, not awaited as a key event, because key events go to the component
        // with the keyboard focus and the device keys refuse it. While Alt does not change,
        // setAltLoadMode returns at once, so most ticks cost next to nothing.
        strip->setAltLoadMode (juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown());
    }

    UnitStrip::Retry::Retry (UnitStrip& owner)
        : strip (owner)
    {
    }

    void UnitStrip::Retry::schedule()
    {
        // At most one retry is pending. Calls made while the timer runs keep the first due time,
        // so a stream of refreshes cannot keep pushing it back.
        if (isTimerRunning())
            return;
        dueMs = strip.processor.getClock().nowMs() + retryMs;
        startTimer (retryMs);
    }

    void UnitStrip::Retry::timerCallback()
    {
        // The timer only wakes this up; the processor's clock decides. If that clock has not
        // reached dueMs, the timer keeps running and the next tick asks again.
        if (strip.processor.getClock().nowMs() < dueMs)
            return;
        // Stopped before the refresh, because refreshUnitState may call schedule again, and
        // schedule does nothing while the timer runs. In the other order the new request would be
        // ignored and the timer then stopped, and a waiting error would not be shown.
        stopTimer();
        strip.refreshUnitState();
    }

    //==============================================================================
    UnitStrip::UnitStrip (VantorelAudioProcessor& owner)
        : processor (owner),
          controller (owner),
          patternKeyTooltip (patternTooltip),
          grid (owner)
    {
        // Drawn from its picture between changes: the controls repaint what they change. It fills
        // its area in the panel colour, so its picture is opaque and nothing is painted under it.
        setOpaque (true);
        PaintCache::attachTo (*this);
        readKey.onClick = [this]
        { controller.readCurrentSlot(); };
        sendKey.onClick = [this]
        { controller.writeCurrentSlot(); };
        midi::setMidiTarget (readKey, "ui:unit.read", "read");
        midi::setMidiTarget (sendKey, "ui:unit.send", "send (asks first)");
        for (auto* key : { &readKey, &sendKey })
        {
            // These two are added hidden and resized gives them no bounds. Their actions are the
            // two halves of clickTd3Pattern, each reachable on its own whatever the Alt mode.
            key->setWantsKeyboardFocus (false);
            addChildComponent (*key);
        }

        const std::pair<LampButton*, int> flyoutKeys[] = { { &patternKey, 1 }, { &bankKey, 0 }, { &midiKey, 2 } };
        for (const auto& [key, which] : flyoutKeys)
        {
            // The toggle state is a lamp that refreshUnitState sets from the device's state, so a
            // click must not flip it.
            key->setClickingTogglesState (false);
            // The init-capture makes a copy of which under the same name, since before C++20 a
            // lambda cannot name a structured binding in a plain capture.
            key->onClick = [this, which = which]
            { showFlyout (which); };
            addAndMakeVisible (*key);
        }
        patternKey.setTooltip (patternKeyTooltip);
        bankKey.setTooltip (bankTooltip);

        for (auto* caption : { &td3Caption, &tb03Caption })
        {
            caption->setFont (juce::Font (12.0f, juce::Font::bold));
            caption->setColour (juce::Label::textColourId, PanelPalette::ink);
            caption->setJustificationType (juce::Justification::centredLeft);
            caption->setBorderSize ({});
            caption->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*caption);
        }
        // The four device keys go through click methods that look at altLoadMode when they are
        // pressed, so one key serves both directions without its handler being swapped.
        td3PatternKey.onClick = [this]
        { clickTd3Pattern(); };
        td3BankKey.onClick = [this]
        { clickTd3Bank(); };
        tb03PatternKey.onClick = [this]
        { clickTb03Pattern(); };
        tb03BankKey.onClick = [this]
        { clickTb03Bank(); };
        midi::setMidiTarget (td3PatternKey, "ui:unit.td3.pattern", "send pattern to TD-3/MO (Alt: load)");
        midi::setMidiTarget (td3BankKey, "ui:unit.td3.bank", "send bank to TD-3/MO (Alt: load)");
        midi::setMidiTarget (tb03PatternKey, "ui:unit.tb03.pattern", "send pattern to TB-03 (Alt: load)");
        midi::setMidiTarget (tb03BankKey, "ui:unit.tb03.bank", "send bank to TB-03 (Alt: load)");
        for (auto* key : { &td3PatternKey, &td3BankKey, &tb03PatternKey, &tb03BankKey })
        {
            // Neither the Tab key nor a click moves the keyboard focus onto these keys.
            key->setWantsKeyboardFocus (false);
            key->setMouseClickGrabsKeyboardFocus (false);
            addAndMakeVisible (*key);
        }

        // Differs from false, so the captions and tooltips are set once.
        altLoadMode = true;
        setAltLoadMode (false);

        altWatch.startTimer (altWatchMs);

        grid.onMessage = [this] (const juce::String& text)
        { controller.setStatus (text, false); };
        addAndMakeVisible (grid);

        // The dialog goes on the strip's editor; an answer after the controller is gone does
        // nothing, since the controller's own result holds only a weak reference to it.
        controller.confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& okText,
                                     std::function<void (bool)> result)
        {
            // Only button 0, the one labelled okText, counts as yes. buttonsWithCancel puts Cancel
            // second, so that answer reaches the controller as false.
            PanelDialog::show (this, title, text, buttonsWithCancel (okText), [result] (int button)
                               {
                                   if (result != nullptr)
                                       result (button == 0); });
        };
        // Unlike confirm, which passes on a refusal as false, this gives no answer at all when the
        // menu is dismissed: chosen is then not called.
        controller.chooseTarget = [this] (int memorySlot, std::function<void (int)> chosen)
        { chooseWriteTarget (memorySlot, std::move (chosen)); };
        controller.addChangeListener (this);

        // Gives the grid, tooltips and lamps their first state without waiting for a change
        // message. The strip has no parent yet, so an error already standing at this point is left
        // to the retry timer.
        updateForCurrentSlot();
    }

    UnitStrip::~UnitStrip()
    {
        // The strip stops listening first, so that no change message sets off a refresh while it
        // is being taken down. The fly-out and both timers, which all work on the strip, are ended
        // next, before the members are destroyed.
        controller.removeChangeListener (this);
        closeFlyout();
        altWatch.stopTimer();
        retry.stopTimer();
    }

    //==============================================================================
    bool UnitStrip::isUnitReady() const
    {
        // A waiting reply is checked apart from the run state, as an idle controller alone does
        // not mean that the link is free. Both ports must be open, so one chosen port leaves the
        // unit not ready.
        const auto& link = processor.getDeviceConnection();
        return link.isOutputOpen() && link.isInputOpen() && controller.runState() == DeviceRunState::Idle && ! link.isWaitingForReply();
    }

    // Has to run whenever the current slot changes. The device keys' tooltips name the slot, and
    // refreshUnitState alone does not renew them.
    void UnitStrip::updateForCurrentSlot()
    {
        grid.refreshSlotViews();
        applyDeviceKeyTooltips();
        refreshUnitState();
    }

    juce::String UnitStrip::statusLine() const
    {
        const auto progress = controller.progressText();
        const auto running = controller.runState() != DeviceRunState::Idle || processor.getDeviceConnection().isWaitingForReply();
        // Progress goes in front only while something is running, so a progress text left over
        // from a finished run is not shown.
        if (progress.isNotEmpty() && running)
            return progress + "   " + controller.statusText();
        return controller.statusText();
    }

    // Works everything out again from the link and the controller and keeps only lastShownError
    // between calls, so it can be called at any time and as often as needed. The change listener,
    // the retry timer and updateForCurrentSlot all end up here.
    void UnitStrip::refreshUnitState()
    {
        const auto ready = isUnitReady();
        // The TB-03 keys are left out on purpose: that unit is reached through its drive, so the
        // state of the MIDI ports says nothing about it.
        for (auto* key : { &td3PatternKey, &td3BankKey, &readKey, &sendKey })
            key->setEnabled (ready);

        const auto& link = processor.getDeviceConnection();
        const auto portsOpen = link.isOutputOpen() && link.isInputOpen();
        const auto state = controller.runState();
        // Without a notification only the lamp changes; the key's click handler, which would open
        // a fly-out, does not run.
        bankKey.setToggleState (isBankRun (state), juce::dontSendNotification);
        midiKey.setToggleState (portsOpen, juce::dontSendNotification);
        patternKey.setToggleState (false, juce::dontSendNotification);

        setTooltipIfChanged (midiKey, portsOpen ? "MIDI in: " + device::portDisplayName (link.inputDevice().name) + ", out: " + device::portDisplayName (link.outputDevice().name) + ". Click to change."
                                                : juce::String ("The TD-3-MO's MIDI ports are not both chosen. Click to choose them."));

        const auto line = statusLine();
        const auto isError = controller.statusIsError();
        grid.unitNote = isError ? "! " + line : line;
        setTooltipIfChanged (patternKey, line.isEmpty() ? patternKeyTooltip : patternKeyTooltip + "\n\nLast: " + line);

        if (! isError)
        {
            // Forgetting the last error here lets the same text open a dialog again if it returns
            // after a good status.
            lastShownError = {};
            return;
        }
        // The dialog waits until the run is over and no reply is due, and opens once for each
        // error text. Without the comparison, every further change message would open it again for
        // the same error.
        if (state != DeviceRunState::Idle || link.isWaitingForReply() || line == lastShownError)
            return;
        if (findParentComponentOfClass<juce::AudioProcessorEditor>() == nullptr)
        {
            // Not in a window yet: nothing is stored, so the error shows once the strip is.
            retry.schedule();
            return;
        }
        // Stored before the dialog opens, so a refresh that comes in while it is up finds the
        // error already shown.
        lastShownError = line;
        PanelDialog::show (this, "The TD-3-MO", line, { "OK" }, nullptr);
    }

    void UnitStrip::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        refreshUnitState();
    }

    //==============================================================================
    void UnitStrip::setAltLoadMode (bool alt)
    {
        // This early return is what allows AltWatch to call every 50 ms without setting texts and
        // repainting each time.
        if (alt == altLoadMode)
            return;
        altLoadMode = alt;
        td3Caption.setText (alt ? "Load from TD-3/MO" : "Send to TD-3/MO", juce::dontSendNotification);
        tb03Caption.setText (alt ? "Load from TB-03" : "Send to TB-03", juce::dontSendNotification);
        applyDeviceKeyTooltips();
        repaint();
    }

    // The texts depend on both the mode and the current slot, so setAltLoadMode and
    // updateForCurrentSlot each call this. A further caller that changes either has to do the
    // same.
    void UnitStrip::applyDeviceKeyTooltips()
    {
        const auto label = slotLabel (processor.getCurrentSlot());
        if (altLoadMode)
        {
            setTooltipIfChanged (td3PatternKey, "Read slot " + label + " from the TD-3/MO (as pattern > read). Let go of Alt to send.");
            setTooltipIfChanged (td3BankKey, "Read all 64 from the TD-3/MO into the memory (as bank > read all). Let go of Alt to send.");
            setTooltipIfChanged (tb03PatternKey, "Open one of the TB-03's patterns into slot " + label + " (as pattern > open from TB-03). Let go of Alt to send.");
            setTooltipIfChanged (tb03BankKey, "Read the TB-03's sections A and B into the memory (as bank > read all, TB-03). Let go of Alt "
                                              "to send.");
            return;
        }
        setTooltipIfChanged (td3PatternKey, "Send slot " + label + " to the TD-3/MO (as pattern > send): it shows what changes and asks first. Hold Alt to "
                                                                   "load instead.");
        setTooltipIfChanged (td3BankKey, "Send every used slot that differs to the TD-3/MO (as bank > send all): a backup first, then it "
                                         "asks once. Hold Alt to load instead.");
        setTooltipIfChanged (tb03PatternKey, "Save slot " + label + " into one of the TB-03's patterns (as pattern > save to TB-03): it asks which, copies "
                                                                    "the BACKUP folder first. Hold Alt to load instead.");
        setTooltipIfChanged (tb03BankKey, "Save every used slot that differs into the TB-03's sections A and B (as bank > send all, "
                                          "TB-03): the BACKUP folder is copied first, then it asks once. Hold Alt to load instead.");
    }

    void UnitStrip::clickTd3Pattern()
    {
        // The stored mode is used and not the live state of the Alt key, so a click does what the
        // captions on screen say, even if Alt changed since the last poll.
        if (altLoadMode)
            controller.readCurrentSlot();
        else
            controller.writeCurrentSlot();
    }

    void UnitStrip::clickTd3Bank()
    {
        if (altLoadMode)
            controller.readAll();
        else
            controller.sendAll();
    }

    void UnitStrip::clickTb03Pattern()
    {
        // A copy: the hook may replace itself while it runs.
        const auto action = altLoadMode ? onOpenFromTb03 : onSaveToTb03;
        // An unset hook makes the key do nothing.
        if (action != nullptr)
            action();
    }

    void UnitStrip::clickTb03Bank()
    {
        // Copied for the same reason as in clickTb03Pattern.
        const auto action = altLoadMode ? onReadAllTb03 : onSendAllTb03;
        if (action != nullptr)
            action();
    }

    //==============================================================================
    juce::PopupMenu UnitStrip::writeTargetMenu (int memorySlot)
    {
        // An out-of-range slot is moved to the nearest real one: -1 becomes 0 and 70 becomes 63,
        // so the labels below stay valid.
        const auto s = juce::jlimit (0, slotCount - 1, memorySlot);
        juce::PopupMenu menu;
        menu.addSectionHeader ("Write slot " + slotLabel (s) + " to the TD-3-MO, replacing:");
        // The same slot appears here as a shortcut and again, ticked, within its group. Both carry
        // the id s + 1 and so give the same answer. Ids start at 1 because a JUCE menu reports 0
        // when it is dismissed.
        menu.addItem (s + 1, slotLabel (s) + " (same place)", true, false);

        for (int group = 0; group < 4; ++group)
        {
            juce::PopupMenu sub;
            for (int k = 0; k < 16; ++k)
            {
                // Each group's 16 patterns are split under two headers, A before the first eight
                // and B before the rest. Headers carry no id, so they do not shift the numbering.
                if (k == 0 || k == 8)
                    sub.addSectionHeader (k == 0 ? "A" : "B");
                // Group index 2 with k = 5 is slot 2 * 16 + 5 = 37 and gets the id 38.
                const auto n = group * 16 + k;
                sub.addItem (n + 1, n == s ? slotLabel (n) + "  (same place)" : slotLabel (n), true, n == s);
            }
            // The group holding the slot is ticked as well, so it can be found before a submenu is
            // opened: slot 37 gives 37 / 16 = 2, which is "Group 3".
            menu.addSubMenu ("Group " + juce::String (group + 1), sub, true, nullptr, s / 16 == group);
        }
        return menu;
    }

    // Returns without waiting for the choice. chosen gets a unit slot counted from 0, and only if
    // the strip still exists when the menu closes.
    void UnitStrip::chooseWriteTarget (int memorySlot, std::function<void (int unitSlot)> chosen)
    {
        showMenuAsync (writeTargetMenu (memorySlot), juce::PopupMenu::Options().withTargetComponent (this),
                       [safe = juce::Component::SafePointer<UnitStrip> (this), chosen = std::move (chosen)] (int result)
                       {
                           // Ids outside 1-64 are no unit slot: nothing is written.
                           if (safe == nullptr || result <= 0 || result > slotCount || chosen == nullptr)
                               return;
                           // Takes back the 1 that writeTargetMenu added: id 38 is slot 37.
                           chosen (result - 1);
                       });
    }

    //==============================================================================
    void UnitStrip::resized()
    {
        const auto w = getWidth(), h = getHeight();

        const auto keyColumn = juce::jmin (w, keyColumnWidth);
        // Three keys and the two gaps of 4 between them fill the height: at 68 each key is (68 -
        // 8) / 3 = 20 high, with tops at 0, 24 and 48. The lower limit keeps a strip under 8
        // pixels from producing a negative height.
        const auto flyoutKeyHeight = juce::jmax (0, (h - 8) / 3);
        auto y = 0;
        for (auto* key : { &patternKey, &bankKey, &midiKey })
        {
            key->setBounds (0, y, keyColumn, flyoutKeyHeight);
            y += flyoutKeyHeight + 4;
        }

        firstGrooveX = keyColumnWidth + grooveGap;
        // The lower block starts 2 pixels below the middle and its keys end 38 pixels further
        // down. At a height of 80 that is 42 + 38 = 80, the least at which they fit completely.
        const auto half = juce::jmax (0, h / 2);
        const auto placeBlock = [] (int x, int top, juce::Label& caption, juce::TextButton& pattern, juce::TextButton& bank)
        {
            caption.setBounds (x, top + 2, blockWidth, captionHeight);
            pattern.setBounds (x, top + keyY, keyWidth, keyHeight);
            bank.setBounds (x + keyStep, top + keyY, keyWidth, keyHeight);
        };
        placeBlock (blockX, 0, td3Caption, td3PatternKey, td3BankKey);
        placeBlock (blockX, half + 2, tb03Caption, tb03PatternKey, tb03BankKey);

        // paint draws from these stored positions, so they must be set here together with the
        // blocks they separate.
        grooveLeft = blockX;
        grooveRight = blockX + blockWidth;
        grooveY = half;
        secondGrooveX = grooveRight + grooveGap;

        // The grid takes whatever is left to the right of the blocks; its width is 0 when the
        // strip is no wider than 294.
        grid.setBounds (gridX, 0, juce::jmax (0, w - gridX), juce::jmax (0, h));
    }

    void UnitStrip::paint (juce::Graphics& g)
    {
        // The constructor declared the strip opaque, so the whole area has to be filled here; JUCE
        // paints nothing beneath it.
        g.fillAll (findPanelColour (this));
        const auto top = 4.0f, bottom = static_cast<float> (getHeight() - 4);
        // The vertical grooves stop 4 pixels short of both edges, so a strip of 8 pixels or less
        // gets none. A position of 0 is taken as not laid out, and that groove is skipped, as is
        // the horizontal one below.
        if (bottom > top)
            for (auto x : { firstGrooveX, secondGrooveX })
                if (x != 0)
                    drawVerticalGroove (g, static_cast<float> (x), top, bottom);
        if (grooveY != 0)
            drawGroove (g, static_cast<float> (grooveLeft), static_cast<float> (grooveRight), static_cast<float> (grooveY));
    }
}
