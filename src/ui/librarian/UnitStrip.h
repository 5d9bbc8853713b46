// The unit strip of the pattern editor's top band: the "pattern", "bank" and "midi" fly-out keys,
// the TD-3-MO and TB-03 blocks of direct keys, and the memory grid; it owns the device controller
// that runs every transfer with the TD-3-MO and answers that controller's questions.
#pragma once

#include "transfers/DeviceController.h"
#include "ui/kit/LampButton.h"
#include "ui/kit/Seams.h"
#include "ui/librarian/MemoryGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** The band through which the user reaches the hardware and the pattern memory: from left to
        right the fly-out key column, the TD-3-MO block over the TB-03 block (a caption and the
        keys "Pattern" and "Bank" each, sending, or loading while Alt is held), and the memory grid
        filling the rest.

        The strip turns the device controller's state into the keys' enabled states, the lamps,
        the tooltips and one error dialog per distinct error. The pattern editor panel builds one
        strip, owns it, fills its hooks once after construction and calls updateForCurrentSlot
        after every change broadcast of the processor. An empty hook does nothing.

        Members are declared in the order they are built; the destructor first stops listening to
        the controller, closes the fly-out and stops the Alt watch, so no broadcast and no tick
        reaches a half-destroyed strip, and the controller goes last among the parts.

        Threads: message thread only. */
    class UnitStrip : public juce::Component,
                      public juce::ChangeListener
    {
    public:
        /** The action hooks: the pattern file actions (PatternFileActions::connectTo fills them)
            and the MIDI map; the fly-out rows and the TB-03 keys run them. */
        std::function<void()> onOpen, onSaveSyx, onSaveSeq, onSaveVntr, onSaveMemory, onMidiMap, onExportMidi, onExportAllMidi,
            onImportMidi, onSavePrm, onOpenFromTb03, onSaveToTb03, onReadAllTb03, onSendAllTb03;

        explicit UnitStrip (VantorelAudioProcessor& processor);
        ~UnitStrip() override;

        VantorelAudioProcessor& getProcessor() const noexcept { return processor; }
        device::DeviceController& getDeviceController() noexcept { return controller; }
        MemoryGrid& getMemoryGrid() noexcept { return grid; }

        /** Opens one of the fly-outs in a juce::CallOutBox pointing at its key, inside the editor
            window (the strip's top-level component outside one): 0 the bank list, 1 the pattern
            list, 2 the MIDI ports panel. Any other which only closes the open fly-out.

            The open fly-out goes first. The rows are built once, from the current slot,
            readiness, the restore point and the controller's last status at this moment; each
            action checks its own conditions again when it runs, after the box has closed, and
            does nothing once the strip is gone. */
        void showFlyout (int which);
        /** Closes the open fly-out, if any, and deletes its box and content. */
        void closeFlyout();

        /** The unit connection has its output and its input open, the controller is idle and no
            request waits for its reply. The TD-3-MO keys and fly-out rows follow it; the TB-03
            keys, the fly-out keys and the grid never do. */
        bool isUnitReady() const;

        /** Refreshes the memory grid and the slot-dependent tooltips, then the unit state. */
        void updateForCurrentSlot();

        /** Derives the keys' enabled states, the lamps, the "midi" tooltip, the status line (in
            the grid's note and the "pattern" tooltip) and the error dialog from the controller. */
        void refreshUnitState();

        /** Switches the device keys between sending (false) and loading (true). */
        void setAltLoadMode (bool alt);
        bool isAltLoadMode() const noexcept { return altLoadMode; }

        /** Asks which unit slot the memory slot is written over; chosen gets it (0-63) unless the
            menu is dismissed or the strip is gone by then. */
        void chooseWriteTarget (int memorySlot, std::function<void (int unitSlot)> chosen);

        /** The write-target menu of a memory slot (clamped to 0-63): item id n + 1 writes over
            unit slot n. */
        static juce::PopupMenu writeTargetMenu (int memorySlot);

        /** The status line that the grid and the "pattern" tooltip show last. */
        juce::String statusLine() const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        /** Polls the live modifier keys every 50 ms and puts the strip in Alt mode while Alt is
            down. */
        class AltWatch : public juce::Timer
        {
        public:
            explicit AltWatch (UnitStrip& strip);

            /** Reads the live modifier keys (on Linux the keyboard flags are those of
                juce::ModifierKeys::currentModifiers, which tests set). */
            void timerCallback() override;

        private:
            UnitStrip* strip;
        };

        /** Runs refreshUnitState again 100 ms (on the processor's clock) after an error found the
            strip outside a window; one retry waits at a time. */
        class Retry : public juce::Timer
        {
        public:
            explicit Retry (UnitStrip& strip);

            void schedule();
            void timerCallback() override;

        private:
            UnitStrip& strip;
            double dueMs = 0.0;
        };

    private:
        VantorelAudioProcessor& processor;
        device::DeviceController controller;

    public:
        /** The "pattern" key's fixed part; the last status line is added to it. */
        juce::String patternKeyTooltip;
        /** The error text the dialog last showed; empty once a status without error came. */
        juce::String lastShownError;

    private:
        MemoryGrid grid;

    public:
        /** Carry the "ui:unit.read" and "ui:unit.send" targets; never shown. */
        juce::TextButton readKey, sendKey;

        /** The fly-out keys, also the fly-outs' anchors; a click opens the fly-out and never
            toggles the lamp. */
        LampButton patternKey { "pattern" }, bankKey { "bank" }, midiKey { "midi" };

        /** The open fly-out and the last file chooser shown; at most one fly-out at a time. A
            new chooser closes the last one, whose answer then never comes. */
        struct Flyout
        {
            std::unique_ptr<ShownChooser> chooser;
            std::unique_ptr<juce::Component> content;
            std::unique_ptr<juce::CallOutBox> box;
            juce::Component::SafePointer<juce::CallOutBox> boxPointer;
        } flyout;

    private:
        // Groove positions from resized; 0 skips a groove.
        int firstGrooveX = 0, secondGrooveX = 0;
        int grooveLeft = 0, grooveRight = 0, grooveY = 0;

    public:
        juce::Label td3Caption, tb03Caption;
        juce::TextButton td3PatternKey { "Pattern" }, td3BankKey { "Bank" }, tb03PatternKey { "Pattern" }, tb03BankKey { "Bank" };

        AltWatch& getAltWatch() noexcept { return altWatch; }
        Retry& getRetry() noexcept { return retry; }

    private:
        void applyDeviceKeyTooltips();
        void clickTd3Pattern();
        void clickTd3Bank();
        void clickTb03Pattern();
        void clickTb03Bank();

        bool altLoadMode = false;
        AltWatch altWatch { *this };
        Retry retry { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitStrip)
    };
}
