// The MIDI ports panel behind the unit strip's "midi" fly-out: the TD-3-MO's and the TB-03's ports
// and what each unit is sent, the clock's outputs and delay, where the pattern's own notes go, the
// incoming notes and the controller input of the MIDI mapping. Message thread.
#pragma once

#include "session/SessionState.h"
#include "ui/kit/LampButton.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::device
{
    class DeviceController;

    /** Shows and changes every MIDI port and routing switch the system uses with the hardware and
        with controllers. It keeps no setting of its own: everything it shows is read from the
        processor and the device controller, at construction and on the controller's change
        messages, and every change goes straight to them. In a DAW (the processor's wrapper type is
        neither standalone nor undefined, decided at construction) the rows whose routing goes
        through the host are disabled or left out, with tooltips that say why.

        A device list keeps the devices it was last filled from until its next refresh, so a choice
        always takes the device its item showed, whatever was plugged or unplugged meanwhile. A
        refresh that finds the same items leaves a list alone (an open list stays open); one that
        finds other items closes the list's open menu before it rebuilds it.

        The panel sizes itself (panelWidth by panelHeight, dawPanelHeight in a DAW); its owner shows
        it inside a juce::CallOutBox, which takes that size. "MIDI map..." dismisses the call-out
        box the panel sits in and then, from a posted call, runs the openMidiMap hook.

        Threads: message thread only. The processor and the controller must outlive the panel. */
    class MidiPortsPanel : public juce::Component,
                           public juce::ChangeListener
    {
    public:
        static constexpr int panelWidth = 761;
        static constexpr int panelHeight = 518;
        static constexpr int dawPanelHeight = 488;   // without the TB-03's clock-out row

        // Item ids of the lists.
        static constexpr int firstItemId = 1;         // "(none)", the pattern port's settings or DAW entry, the track
        static constexpr int firstDeviceId = 2;       // device k of the list's devices is k + 2
        static constexpr int notConnectedId = 9999;   // the saved port that is not among the devices
        static constexpr int omniId = 17;             // "omni (every channel)"; channels 1-16 are their numbers
        static constexpr int dawChannelId = 99;       // "set by the DAW (sent on 1)", in a DAW only

        enum class List
        {
            td3Input,
            td3Output,
            tb03Input,
            tb03Output,
            patternPort,
            patternChannel,
            style,
            notesPort,
            notesChannel,
            mode,
            controllerPort,
            controllerChannel
        };

        enum class Lamp
        {
            td3SendPattern,
            td3ControllerMode,
            td3ClockOut,       // not added in a DAW
            receiveFromTb03,   // enabled while the TD-3-MO's controller mode is on
            tb03SendPattern,
            tb03ControllerMode,
            tb03ClockOut,   // not added in a DAW
            sendClock,      // hidden in a DAW
            midiOut         // "send pattern data as realtime midi", bound to "midiOut"
        };

        enum class Section
        {
            td3,
            tb03,
            clock,
            patternOut,
            incomingNotes,
            controller
        };

        /** The explanatory lines; mappingCount is the controller section's "No controls mapped.". */
        enum class Note
        {
            td3,
            tb03,
            clock,
            mappingCount
        };

        /** Builds every control from the processor and the controller and listens to the
            controller. openMidiMap is what "MIDI map..." runs after closing the call-out box; it may
            be empty. */
        MidiPortsPanel (DeviceController& controller, VantorelAudioProcessor& processor, std::function<void()> openMidiMap);

        /** Stops listening to the controller. An answer to a menu still open is then ignored. */
        ~MidiPortsPanel() override;

        /** Decided at construction by the processor's wrapper type. */
        bool isInDaw() const noexcept { return inDaw; }

        /** The controller changed: the TD-3-MO lists and their enabled state, the pattern-out port,
            the TB-03 lists, the other-outputs caption and the clock-out lamps, in that order. */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        //==============================================================================
        // Refreshes; each sets its selections without notification, so no handler runs.

        /** The TD-3-MO lists from the controller's lists and open ports; enabled while it is not busy. */
        void refreshUnitPorts();
        /** The pattern-out port from the controller's outputs and the saved pattern port. */
        void refreshPatternOutPort();
        /** The TB-03 lists from the system's devices and the saved TB-03 ports. */
        void refreshTb03Ports();
        /** The controller port list, and outside a DAW the notes port list. */
        void refreshInputPorts();

        //==============================================================================
        // Clock outputs.

        /** Adds the target {identifier, name} at the end of the clock's targets (on) or removes
            every target with that identifier (off). Switching one on also switches the clock on. */
        void setClockTarget (const juce::String& identifier, const juce::String& name, bool on);
        /** The two clock-out lamps from the targets. */
        void refreshClockOutButtons();
        /** The other-outputs caption, then the clock-out lamps. */
        void refreshOtherOutputsButton();
        /** The menu of the system's other outputs and of unplugged targets; it opens again after
            each choice until it is closed without one. */
        void showOtherOutputsMenu();

        //==============================================================================
        juce::ComboBox& getList (List list) noexcept { return lists[index (list)]; }
        juce::Label& getListLabel (List list) noexcept { return listLabels[index (list)]; }
        ui::LampButton& getLamp (Lamp lamp) noexcept { return *lamps[index (lamp)]; }
        juce::Label& getHeader (Section section) noexcept { return headers[index (section)]; }
        juce::Label& getNote (Note note) noexcept { return notes[index (note)]; }
        juce::TextButton& getRescanButton() noexcept { return rescanButton; }
        juce::TextButton& getOtherOutputsButton() noexcept { return otherOutputsButton; }
        juce::TextButton& getMidiMapButton() noexcept { return midiMapButton; }
        juce::Slider& getDelaySlider() noexcept { return delaySlider; }
        juce::Label& getDelayLabel() noexcept { return delayLabel; }

        /** The separators as the last layout placed them: the vertical one first. */
        const std::vector<juce::Rectangle<int>>& getSeparators() const noexcept { return separators; }

    private:
        using ClockTarget = SessionState::ClockTarget;

        template <typename Enum>
        static constexpr std::size_t index (Enum e) noexcept
        {
            return static_cast<std::size_t> (e);
        }

        void buildControls();
        void connectHandlers();
        void applyDawDifferences();
        void buildChannelAndModeLists();

        // Handlers.
        void unitPortChosen (bool input);
        void tb03PortChosen (bool input);
        void patternPortChosen();
        void inputPortChosen (bool controllerPort);
        void routingSwitched (Lamp lamp);
        void otherOutputChosen (int result, const std::vector<ClockTarget>& entries);
        void midiMapClicked();

        DeviceController& controller;
        VantorelAudioProcessor& processor;
        const std::function<void()> openMidiMap;
        const bool inDaw;

        // The devices each list was last filled from; a choice takes its device from them.
        juce::Array<juce::MidiDeviceInfo> unitInputsShown, unitOutputsShown, patternOutDevices;
        juce::Array<juce::MidiDeviceInfo> tb03InputDevices, tb03OutputDevices, inputDevices;

        // Set while a refresh rebuilds the lists; the matching handlers then do nothing.
        bool refreshingInputs = false, refreshingPatternOut = false, refreshingTb03 = false;

        std::vector<juce::Rectangle<int>> separators;

        std::array<juce::Label, 6> headers;
        std::array<juce::Label, 4> notes;
        std::array<juce::ComboBox, 12> lists;
        std::array<juce::Label, 12> listLabels;
        std::array<std::unique_ptr<ui::LampButton>, 9> lamps;
        juce::TextButton rescanButton { "rescan" };
        juce::TextButton otherOutputsButton;
        juce::TextButton midiMapButton { "MIDI map..." };
        juce::Slider delaySlider;
        juce::Label delayLabel;

        // After the controls they bind, so that they go first.
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> midiOutBinding;
        std::unique_ptr<juce::ComboBoxParameterAttachment> styleBinding;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPortsPanel)
    };

    /** The "midi" fly-out: builds a new panel and shows it in a juce::CallOutBox pointing at the
        anchor (its screen bounds), on the desktop. The box owns the panel and deletes both when it
        closes (a click outside it, Escape, or "MIDI map..."). openMidiMap is the panel's hook. */
    juce::CallOutBox& showMidiPortsCallOut (DeviceController& controller, VantorelAudioProcessor& processor,
                                            juce::Component& anchor, std::function<void()> openMidiMap);
}
