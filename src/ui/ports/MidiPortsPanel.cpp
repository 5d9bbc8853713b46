// The MIDI ports panel's controls with their texts, its construction, layout and drawing, and the
// "MIDI map..." key.
#include "ui/ports/MidiPortsPanel.h"

#include "processor/PluginProcessor.h"
#include "transfers/DeviceController.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ParameterAttachments.h"

namespace qarn::device
{
    namespace
    {
        using List = MidiPortsPanel::List;
        using Lamp = MidiPortsPanel::Lamp;
        using Section = MidiPortsPanel::Section;
        using Note = MidiPortsPanel::Note;

        // The left column spans x 10 to 360 (10 + 350) and the right one starts at 380, with the
        // vertical line at 370 in the gap between. Change these four values together, or a wider
        // left column runs into the line.
        constexpr int contentLeft = 10;
        constexpr int contentTop = 8;
        constexpr int leftColumnWidth = 350;
        constexpr int separatorX = 370;
        constexpr int rightColumnX = 380;
        constexpr int rowLabelWidth = 70;
        constexpr int lampHeight = 22;
        constexpr int lampGap = 12;
        // Equals contentLeft + rowLabelWidth (10 + 70), so lamps and the rescan button start at
        // the same x as the lists, whose labels take the first 70 px of a row.
        constexpr int lampRowX = 80;
        constexpr int delayMaxWidth = 120;
        constexpr int midiMapMaxWidth = 110;
        // Of the 8-bit type on purpose: juce::Colour::withAlpha takes either a uint8 or a float,
        // and a plain int would be ambiguous. 0x73 is 115 of 255, about 45 % opaque.
        constexpr juce::uint8 separatorAlpha = 0x73;

        // buildControls() pairs these texts with the headers by position, so the order must be
        // that of Section, and there must be a text for each header.
        const char* const headerTexts[] = { "Behringer TD-3-MO", "Roland TB-03", "Clock", "Pattern out", "Incoming notes", "Controller / remote" };

        // Indexed like the lists themselves: input and output of the first unit, input and output
        // of the second, then port, channel and style for Pattern out, port, channel and mode for
        // Incoming notes, and port and channel for the controller. A new list needs its entry here
        // and in listTips at the same position.
        const char* const listLabelTexts[] = { "midi in", "midi out", "midi in", "midi out", "port", "channel",
                                               "style", "port", "channel", "mode", "port", "channel" };

        // In the order of Lamp, matched by position with lampTips. The line break in the fourth
        // text makes that lamp two lines high, and resized() gives it the full height of its row.
        const char* const lampTexts[] = { "send pattern", "controller mode", "clock out", "receive from\nTB-03", "send pattern",
                                          "controller mode", "clock out", "send clock", "send pattern data as realtime midi" };

        // The position is the choice and the position + 1 its item id. The list is attached to the
        // parameter "midiOutStyle", so the order here must follow the parameter's choices.
        const char* const styleTexts[] = { "like a TD-3 (velocity 112 / 80)", "like a TB-03 (velocity 127 / 64)",
                                           "like a TB-03, slides also as CC 102" };

        // The position must equal the integer value of the incoming MIDI mode, because
        // buildChannelAndModeLists() selects item value + 1. Reordering these texts alone would
        // show the wrong mode.
        const char* const modeTexts[] = { "notes play the preview synth", "notes transpose the pattern",
                                          "notes pass through to MIDI out", "notes choose the pattern (C1 = 1-A1)" };

        // Tooltips as the standalone program shows them; the DAW's follow.
        namespace tip
        {
            const char* const td3Input = "The MIDI input the TD-3-MO sends on.";
            const char* const td3Output = "The MIDI output the TD-3-MO listens on.";
            const char* const rescan = "List the MIDI ports again (after plugging the unit in). Where no port is chosen, one named TD-3-MO is chosen for you.";
            const char* const td3SendPattern = "Send the pattern's notes to the TD-3-MO on its midi out, as a TD-3 sends them (accents velocity 112, others 80), on the channel under Pattern out. Needs 'send pattern data as realtime midi' on. With the TB-03's on as well, both play.";
            const char* const td3ControllerMode = "Controller mode: Vantorel's cutoff sends CC 74 to the TD-3-MO as it moves, so its filter follows the screen (the TD-3-MO takes no other knob over MIDI). Switching it on sends it at once. The cutoff knob shows a blue ring while it is on.";
            const char* const td3ClockOut = "MIDI clock (and start / stop) to the TD-3-MO on its midi out. Never sent twice to one port: if the TB-03 or another output is the same port, it gets the clock once.";
            const char* const receiveFromTb03 = "Receive from TB-03: with both machines in controller mode, a cutoff turned on the TB-03 is sent on to the TD-3-MO too, so both filters move together. Off: the TB-03's knob moves Vantorel's cutoff only. Moves made in Vantorel go to both either way.";
            const char* const tb03Input = "The MIDI input the TB-03 sends on. Its cutoff, resonance, env mod, decay and accent knobs then move Vantorel's (its CCs 74, 71, 12, 75, 16, any channel). Its notes are ignored.";
            const char* const tb03Output = "The MIDI output the TB-03 listens on: the pattern's notes when 'send pattern' is on, the clock when chosen for it, and controller mode's CCs.";
            const char* const tb03SendPattern = "Send the pattern's notes to the TB-03 on its midi out, as a TB-03 sends them (accents velocity 127, others 64, a slide's note ending 20 ms into the next; CC 102 too if the style under Pattern out says so), on the channel under Pattern out. Needs 'send pattern data as realtime midi' on.";
            const char* const tb03ControllerMode = "Controller mode: Vantorel's cutoff, resonance, env mod, decay and accent send the TB-03's CCs for them (74, 71, 12, 75, 16) as they move, so the TB-03 follows the screen. Switching it on sends all five at once. Moves that came from the TB-03's own knobs are not sent back. The five knobs show a purple ring while it is on.";
            const char* const tb03ClockOut = "MIDI clock (and start / stop) to the TB-03 on its midi out. Never sent twice to one port.";
            const char* const sendClock = "Send MIDI clock (and start / stop) to the unit on the midi out, following play / stop and the tempo. Set the TD-3-MO to follow MIDI / USB clock for it to listen.";
            const char* const delay = "Sends the clock, and the pattern on its own port, later (+) or earlier (-) than the audio is computed, to line them up with what you hear. Raise it if the unit is ahead of the kick; lower it if it is behind.";
            const char* const otherOutputs = "Other outputs that get the clock as well (the machines have their own clock out switches above). One that is unplugged stays ticked and gets the clock again when it is back (from the next start).";
            const char* const midiOut = "Send the pattern as MIDI notes, in time with the DAW, to play another instrument: to the DAW, or to a port (below). Accents are velocity 112, other notes 80; a slide overlaps the next note.";
            const char* const patternPort = "Where the pattern's MIDI goes. DAW: the MIDI output chosen in Options > Audio/MIDI Settings. A port: straight to that MIDI output, on the channel below. Timed like the MIDI clock: use delay above to line it up with what you hear.";
            const char* const patternChannel = "The MIDI channel the pattern is sent on, to the DAW or to the port above. Omni: on all 16 channels at once.";
            const char* const style = "How the pattern's notes are sent. Like a TD-3: accents velocity 112, other notes 80, a slide overlaps the next note by a moment. Like a TB-03, as the TB-03 sends its own: accents 127, others 64, a slide overlaps the next note by 20 ms; and, if chosen, CC 102 at 127 while notes slide and 0 when they stop.";
            const char* const notesPort = "A MIDI input for note data, such as a keyboard. Its notes do what 'mode' says, as notes from the track do (those still count too). (none): the track only.";
            const char* const notesChannel = "The channel incoming notes are taken from, the track's and the port's. Omni: any.";
            // The note range covers 64 patterns, 99 - 36 + 1, which is 4 groups of A and B with 8
            // each: note 36 is 1-A1, 37 is 1-A2 and 99 is 4-B8. If the mapping of notes to
            // patterns changes, this text has to change with it.
            const char* const mode = "What MIDI notes coming in do (from the track, or the port above): play the preview synth; transpose the pattern (hold a key; middle C, MIDI note 60, plays it as written; always at once); go on to MIDI out unchanged; or choose the pattern: C1 (MIDI 36) plays 1-A1, C#1 1-A2, up to D#6 (99) for 4-B8, at once or at the end of the pattern, as the options menu says.";
            const char* const controllerPort = "A MIDI controller's input, for the MIDI mapping (MIDI map...). Its CCs move the mapped controls, as CCs from the DAW do. The unit's own ports above are not used for this.";
            const char* const controllerChannel = "The channel the controller's CCs are taken from. Omni: any. (A mapping learnt on one channel still answers only to that channel.)";
            const char* const midiMap = "Map knobs and buttons on a MIDI controller to Vantorel's controls, and export or import those mappings. The controller's CCs come from the DAW (or, in the standalone, its MIDI input settings), not from the unit's port above.";

            // The texts from here on replace the ones above only when the panel runs in a plug-in.
            // applyDawDifferences() sets those for the send and controller lamps, the second
            // unit's output and the pattern port, and buildChannelAndModeLists() sets the
            // remaining three.
            const char* const dawSendPattern = "In a DAW the pattern's notes go to the DAW; route them to the unit there. This is for the standalone.";
            const char* const dawTd3ControllerMode = "Controller mode: Vantorel's cutoff sends CC 74 as it moves, straight to the TD-3-MO's midi out above (or to the DAW, when it is not connected or while the DAW renders). Switching it on sends it at once. The cutoff knob shows a blue ring while it is on.";
            const char* const dawTb03Output = "The MIDI output the TB-03 listens on. In a DAW: for controller mode's CCs, sent straight to it (the pattern's notes still go through the DAW). (none): the CCs go to the DAW.";
            const char* const dawTb03ControllerMode = "Controller mode: Vantorel's cutoff, resonance, env mod, decay and accent send the TB-03's CCs (74, 71, 12, 75, 16) as they move, straight to its midi out above (or to the DAW, when none is set or while the DAW renders). Switching it on sends all five at once. Moves from the TB-03's own knobs are not sent back. The five knobs show a purple ring while it is on.";
            const char* const dawPatternPort = "In a DAW the pattern's MIDI goes to the DAW, which keeps it in time with everything else. To play a hardware synth, route it there: a MIDI track with Vantorel as its input and the synth's port as its output (in Logic, Vantorel MIDI on an External Instrument track). Choosing a port here is for the standalone.";
            const char* const dawPatternChannel = "In a DAW the pattern is sent on channel 1 and the DAW sets the channel: the MIDI track's output channel (in Live, MIDI To; in Logic, the External Instrument's channel).";
            const char* const dawNotesPort = "In a DAW the notes come from the track; choose their input and channel in the DAW.";
            const char* const dawNotesChannel = "In a DAW Vantorel takes notes on every channel; the track decides which reach it.";
        }

        // Parallel to listLabelTexts: entry i explains lists[i]. The compiler can't catch a swap,
        // since all entries have the same type.
        const char* const listTips[] = { tip::td3Input, tip::td3Output, tip::tb03Input, tip::tb03Output, tip::patternPort, tip::patternChannel,
                                         tip::style, tip::notesPort, tip::notesChannel, tip::mode, tip::controllerPort, tip::controllerChannel };

        const char* const lampTips[] = { tip::td3SendPattern, tip::td3ControllerMode, tip::td3ClockOut, tip::receiveFromTb03, tip::tb03SendPattern,
                                         tip::tb03ControllerMode, tip::tb03ClockOut, tip::sendClock, tip::midiOut };

        juce::String mappingCountText (std::size_t count)
        {
            // Zero gets its own sentence, 1 the singular and anything above it the plural: 1 gives
            // "1 control mapped." and 12 gives "12 controls mapped."
            if (count == 0)
                return "No controls mapped.";
            return juce::String (static_cast<juce::int64> (count)) + (count == 1 ? " control mapped." : " controls mapped.");
        }

        /** "omni (every channel)" as 17 first, then the 16 channels; the channel (0: omni) selected. */
        void fillChannelList (juce::ComboBox& list, int channel)
        {
            // Omni can't use its stored value 0 as an item id, because a ComboBox reserves 0 for
            // "nothing selected". It gets omniId instead, while the ids 1 to 16 are the channel
            // numbers themselves.
            list.addItem ("omni (every channel)", MidiPortsPanel::omniId);
            for (int c = 1; c <= 16; ++c)
                list.addItem ("channel " + juce::String (c), c);
            // A stored channel outside 1 to 16 is pulled to the nearer end, so 20 shows as channel
            // 16 and the list is never left without a selection. No notification is sent, so
            // filling the list doesn't count as a choice by the user.
            list.setSelectedId (channel == 0 ? MidiPortsPanel::omniId : juce::jlimit (1, 16, channel), juce::dontSendNotification);
        }

        /** A lamp's bounds in a row: its preferred width, 22 high and centred in the row. */
        juce::Rectangle<int> lampIn (const ui::LampButton& lamp, int x, juce::Rectangle<int> row)
        {
            // In a row 24 high the lamp sits 1 px below the row's top, and in one 26 high 2 px
            // below. The row's own x and width are ignored; the caller passes x.
            return { x, row.getY() + (row.getHeight() - lampHeight) / 2, lamp.getPreferredWidth(), lampHeight };
        }
    }

    //==============================================================================
    MidiPortsPanel::MidiPortsPanel (DeviceController& deviceController, VantorelAudioProcessor& hub, std::function<void()> openMap)
        : controller (deviceController),
          processor (hub),
          openMidiMap (std::move (openMap)),
          inDaw (hub.isPlugin())
    {
        // The processor and the controller are held by reference and must outlive the panel. inDaw
        // is settled in the initialiser list because buildControls() already decides by it.
        JUCE_ASSERT_MESSAGE_THREAD
        buildControls();
        // Must come after buildControls(), which creates the lamps that getLamp() hands out. The
        // initial states below are set without notification, so a click handler isn't run just
        // because the panel opens.
        connectHandlers();

        // The routing switches as the session holds them.
        getLamp (Lamp::td3SendPattern).setToggleState (processor.getSendToTd3(), juce::dontSendNotification);
        getLamp (Lamp::td3ControllerMode).setToggleState (processor.getTd3Controller(), juce::dontSendNotification);
        getLamp (Lamp::receiveFromTb03).setToggleState (processor.getTd3ReceivesTb03(), juce::dontSendNotification);
        getLamp (Lamp::tb03SendPattern).setToggleState (processor.getSendToTb03(), juce::dontSendNotification);
        getLamp (Lamp::tb03ControllerMode).setToggleState (processor.getTb03Controller(), juce::dontSendNotification);
        // Runs after buildControls() because it overwrites tooltips set there.
        applyDawDifferences();

        refreshTb03Ports();

        // Clock.
        getLamp (Lamp::sendClock).setToggleState (processor.isClockOutOn(), juce::dontSendNotification);
        refreshClockOutButtons();
        // Receiving from the second unit depends on the first unit's controller mode, so the lamp
        // can be clicked only while that mode is on. It reads the lamp's toggle state and
        // therefore has to follow the lines that set it. Disabling leaves the stored switch as it
        // is.
        getLamp (Lamp::receiveFromTb03).setEnabled (getLamp (Lamp::td3ControllerMode).getToggleState());
        refreshOtherOutputsButton();
        delaySlider.setSliderStyle (juce::Slider::IncDecButtons);
        delaySlider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
        // The range must be set before the value: a new juce::Slider runs from 0 to 10 and would
        // clip a stored delay of 40 ms to 10, and one of -20 ms to 0.
        delaySlider.setRange (-100.0, 300.0, 1.0);
        delaySlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 64, 24);
        delaySlider.setTextValueSuffix (" ms");
        delaySlider.setValue (processor.getClockDelayMs(), juce::dontSendNotification);
        if (inDaw)
        {
            // buildControls() has already made these visible, so they are hidden again here. They
            // stay children of the panel and still get bounds in resized().
            getLamp (Lamp::sendClock).setVisible (false);
            delaySlider.setVisible (false);
            delayLabel.setVisible (false);
            otherOutputsButton.setVisible (false);
            // Replaces the standalone text from buildControls(), so that the section says where
            // the clock comes from once its controls are hidden.
            getNote (Note::clock).setText ("In a DAW, the DAW sends MIDI clock (its MIDI sync settings).", juce::dontSendNotification);
        }

        refreshInputPorts();

        // The lamp follows the parameter "midiOut" through this attachment, so its state isn't
        // read from the processor as the routing switches' are. The binding is a member because
        // the link lasts only as long as the attachment object.
        midiOutBinding = ui::makeButtonAttachment (processor.getParameterTree(), "midiOut", getLamp (Lamp::midiOut));
        refreshPatternOutPort();
        buildChannelAndModeLists();

        getNote (Note::mappingCount).setText (mappingCountText (processor.getMappings().size()), juce::dontSendNotification);

        // Registered once the controls exist, since the callback refreshes them. The unit's ports
        // are then filled directly below, without waiting for a first change message.
        controller.addChangeListener (this);
        refreshUnitPorts();

        // Comes last because setSize() calls resized() at once, and that uses the lamps and their
        // preferred widths. The plug-in has its own height: its left column leaves out the second
        // unit's clock row, 30 px with its gap.
        setSize (panelWidth, inDaw ? dawPanelHeight : panelHeight);
    }

    MidiPortsPanel::~MidiPortsPanel()
    {
        // Without this the controller would keep a pointer to the deleted panel and call it at the
        // next change.
        controller.removeChangeListener (this);
    }

    void MidiPortsPanel::buildControls()
    {
        for (std::size_t i = 0; i < headers.size(); ++i)
        {
            headers[i].setText (headerTexts[i], juce::dontSendNotification);
            headers[i].setFont (juce::Font (14.0f, juce::Font::bold));
            // A juce::Label keeps 5 px free on either side by default. Without the border its text
            // starts exactly at the column's x, in line with the other controls.
            headers[i].setBorderSize ({});
            addAndMakeVisible (headers[i]);
        }

        // Only three notes have a fixed text. The constructor writes the mapping count later, and
        // in a plug-in it also replaces the clock note.
        getNote (Note::td3).setText ("No port chosen: one named TD-3-MO is used. A port you choose is kept.", juce::dontSendNotification);
        getNote (Note::tb03).setText ("Its knobs move Vantorel's cutoff, resonance, env mod, decay and accent.", juce::dontSendNotification);
        getNote (Note::clock).setText ("Each machine must be set to follow MIDI / USB clock.", juce::dontSendNotification);
        for (auto& note : notes)
        {
            note.setFont (juce::Font (12.0f));
            note.setColour (juce::Label::textColourId, ui::PanelPalette::inkSecondary);
            note.setBorderSize ({});
            addAndMakeVisible (note);
        }

        for (std::size_t i = 0; i < lists.size(); ++i)
        {
            // The label, the tooltip and the list share one index. The lists get their items
            // later, from the refresh methods and buildChannelAndModeLists().
            listLabels[i].setText (listLabelTexts[i], juce::dontSendNotification);
            listLabels[i].setFont (juce::Font (13.0f));
            listLabels[i].setBorderSize ({});
            addAndMakeVisible (listLabels[i]);
            lists[i].setTooltip (listTips[i]);
            addAndMakeVisible (lists[i]);
        }

        for (std::size_t i = 0; i < lamps.size(); ++i)
        {
            // Until this has run the lamp pointers are empty, which is why the constructor calls
            // buildControls() before anything that uses getLamp().
            lamps[i] = std::make_unique<ui::LampButton> (lampTexts[i]);
            lamps[i]->setTooltip (lampTips[i]);
            // In a plug-in the two clock out lamps are created but never added to the panel, so
            // they aren't shown, and code that sets their state or bounds needs no check of its
            // own.
            const auto clockOut = i == index (Lamp::td3ClockOut) || i == index (Lamp::tb03ClockOut);
            if (! (clockOut && inDaw))
                addAndMakeVisible (*lamps[i]);
        }

        rescanButton.setTooltip (tip::rescan);
        addAndMakeVisible (rescanButton);
        otherOutputsButton.setTooltip (tip::otherOutputs);
        addAndMakeVisible (otherOutputsButton);
        midiMapButton.setTooltip (tip::midiMap);
        addAndMakeVisible (midiMapButton);
        delaySlider.setTooltip (tip::delay);
        addAndMakeVisible (delaySlider);
        delayLabel.setText ("delay", juce::dontSendNotification);
        delayLabel.setFont (juce::Font (13.0f));
        // Right-aligned so that the word stands next to the slider however much space the clock
        // lamp leaves between them.
        delayLabel.setJustificationType (juce::Justification::centredRight);
        delayLabel.setBorderSize ({});
        addAndMakeVisible (delayLabel);
    }

    void MidiPortsPanel::applyDawDifferences()
    {
        if (! inDaw)
            return;
        // The session's switches keep their state and the lamps still show it; they just can't be
        // clicked here.
        for (const auto lamp : { Lamp::td3SendPattern, Lamp::tb03SendPattern })
        {
            getLamp (lamp).setEnabled (false);
            getLamp (lamp).setTooltip (tip::dawSendPattern);
        }
        // This list stays enabled, as controller mode uses the port in a plug-in too. Only its
        // explanation changes.
        getList (List::tb03Output).setTooltip (tip::dawTb03Output);
        getList (List::patternPort).setEnabled (false);
        getList (List::patternPort).setTooltip (tip::dawPatternPort);
        // The controller lamps also stay usable; the new texts tell where the CCs go in a plug-in.
        getLamp (Lamp::td3ControllerMode).setTooltip (tip::dawTd3ControllerMode);
        getLamp (Lamp::tb03ControllerMode).setTooltip (tip::dawTb03ControllerMode);
    }

    void MidiPortsPanel::buildChannelAndModeLists()
    {
        // Pattern out: channels first, omni last; in a DAW the DAW sets it.
        auto& patternChannel = getList (List::patternChannel);
        // Filled by hand rather than with fillChannelList(), which would put omni at the top.
        for (int c = 1; c <= 16; ++c)
            patternChannel.addItem ("channel " + juce::String (c), c);
        patternChannel.addItem ("omni (every channel)", omniId);
        const auto outChannel = processor.getMidiOutChannel();
        // The stored 0 stands for omni and is translated to omniId; 1 to 16 are used as they are,
        // so a stored 5 selects "channel 5".
        patternChannel.setSelectedId (outChannel == 0 ? omniId : outChannel, juce::dontSendNotification);
        if (inDaw)
        {
            // This item exists only in a plug-in. Selecting it without notification changes what
            // is shown and leaves the stored channel alone, so the standalone program finds it
            // unchanged.
            patternChannel.addItem ("set by the DAW (sent on 1)", dawChannelId);
            patternChannel.setSelectedId (dawChannelId, juce::dontSendNotification);
            patternChannel.setEnabled (false);
            patternChannel.setTooltip (tip::dawPatternChannel);
        }

        auto& style = getList (List::style);
        for (int i = 0; i < 3; ++i)
            style.addItem (styleTexts[i], i + 1);
        // The items have to be in the list before it is attached, because the attachment shows the
        // parameter's current value by selecting one of them.
        styleBinding = ui::makeComboAttachment (processor.getParameterTree(), "midiOutStyle", style);

        auto& mode = getList (List::mode);
        for (int i = 0; i < 4; ++i)
            mode.addItem (modeTexts[i], i + 1);
        // ComboBox ids start at 1 and the modes at 0, hence the + 1: mode 2, "notes pass through
        // to MIDI out", is item 3. Code that reads the selection back has to subtract it again.
        mode.setSelectedId (static_cast<int> (processor.getIncomingMidiMode()) + 1, juce::dontSendNotification);

        auto& notesChannel = getList (List::notesChannel);
        fillChannelList (notesChannel, processor.getNotesInChannel());
        if (inDaw)
        {
            auto& notesPort = getList (List::notesPort);
            // The disabled list would otherwise have nothing fitting to show, so it gets one item
            // naming the track as the source.
            notesPort.addItem ("the track (DAW)", firstItemId);
            notesPort.setSelectedId (firstItemId, juce::dontSendNotification);
            notesPort.setEnabled (false);
            notesPort.setTooltip (tip::dawNotesPort);

            // Shown as omni; the stored channel keeps its value for the standalone.
            notesChannel.setSelectedId (omniId, juce::dontSendNotification);
            notesChannel.setEnabled (false);
            notesChannel.setTooltip (tip::dawNotesChannel);
        }

        // The same in both programs: controller CCs can be limited to a channel in a plug-in as
        // well, so this list is never disabled here.
        fillChannelList (getList (List::controllerChannel), processor.getControllerChannel());
    }

    //==============================================================================
    void MidiPortsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // The message doesn't say what changed, so all four refreshes run each time. They must
        // therefore give the right result when nothing has changed for them.
        refreshUnitPorts();
        refreshPatternOutPort();
        refreshTb03Ports();
        refreshOtherOutputsButton();
    }

    //==============================================================================
    void MidiPortsPanel::resized()
    {
        // The list is rebuilt on each layout. Without clearing it, paint() would go on drawing the
        // lines of earlier sizes.
        separators.clear();
        separators.push_back ({ separatorX, contentTop, 1, juce::jmax (0, getHeight() - 2 * contentTop) });

        // What is left after the right column's start and a margin of 10 px: a width of 700 would
        // give 310. The lower limit of 0 keeps a very narrow panel from producing negative widths.
        const auto rightWidth = juce::jmax (0, getWidth() - contentLeft - rightColumnX);
        auto place = [this] (List list, juce::Rectangle<int> row)
        {
            // The row is passed by value, so cutting 70 px off for the label doesn't alter the
            // caller's rectangle. The list takes the rest, 280 px in the left column.
            getListLabel (list).setBounds (row.removeFromLeft (rowLabelWidth));
            getList (list).setBounds (row);
        };

        // The left column: one cursor from the top; a separator's own pixel lies inside the gap
        // after it.
        int y = contentTop;
        auto row = [&y] (int gap, int height, int x, int width)
        {
            // Each call moves the shared cursor past the gap and the row, so the order of calls is
            // the order on screen, and an inserted row pushes down everything after it. The first
            // header gets y 8 to 28 and the first list, after a gap of 4, y 32 to 58.
            y += gap;
            const juce::Rectangle<int> r (x, y, width, height);
            y += height;
            return r;
        };
        auto left = [&row] (int gap, int height)
        { return row (gap, height, contentLeft, leftColumnWidth); };
        auto separator = [this, &y] (int x, int width)
        {
            // The cursor stops on the line and isn't moved past it. With the first note ending at
            // 202 the line lies at 209, and the next header's gap of 8 puts it at 217, which
            // leaves 7 clear pixels on both sides.
            y += 7;
            separators.push_back ({ x, y, width, 1 });
        };

        getHeader (Section::td3).setBounds (left (0, 20));
        // This row and the two after it are kept in variables because the right column is lined up
        // with them further down.
        const auto td3InputRow = left (4, 26);
        place (List::td3Input, td3InputRow);
        const auto td3OutputRow = left (6, 26);
        place (List::td3Output, td3OutputRow);
        const auto rescanRow = left (6, 24);
        rescanButton.setBounds (lampRowX, rescanRow.getY(), 80, rescanRow.getHeight());

        const auto td3LampRow = left (6, 24);
        auto& td3Send = getLamp (Lamp::td3SendPattern);
        td3Send.setBounds (lampIn (td3Send, lampRowX, td3LampRow));
        auto& td3Mode = getLamp (Lamp::td3ControllerMode);
        // Depends on the send lamp's right edge, so that lamp must have its bounds first. The same
        // holds for the second unit's pair.
        td3Mode.setBounds (lampIn (td3Mode, td3Send.getRight() + lampGap, td3LampRow));
        const auto td3ClockRow = left (6, 24);
        auto& td3Clock = getLamp (Lamp::td3ClockOut);
        td3Clock.setBounds (lampIn (td3Clock, lampRowX, td3ClockRow));
        auto& receive = getLamp (Lamp::receiveFromTb03);
        // Stands under the controller mode lamp, which it depends on, and takes the row's full 24
        // px for its two lines of text instead of lampHeight.
        receive.setBounds (td3Mode.getX(), td3ClockRow.getY(), receive.getPreferredWidth(), td3ClockRow.getHeight());
        getNote (Note::td3).setBounds (left (2, 20));
        separator (contentLeft, leftColumnWidth);

        getHeader (Section::tb03).setBounds (left (8, 20));
        place (List::tb03Input, left (4, 26));
        place (List::tb03Output, left (6, 26));
        const auto tb03LampRow = left (6, 24);
        auto& tb03Send = getLamp (Lamp::tb03SendPattern);
        tb03Send.setBounds (lampIn (tb03Send, lampRowX, tb03LampRow));
        auto& tb03Mode = getLamp (Lamp::tb03ControllerMode);
        tb03Mode.setBounds (lampIn (tb03Mode, tb03Send.getRight() + lampGap, tb03LampRow));
        auto& tb03Clock = getLamp (Lamp::tb03ClockOut);
        // left() is called only inside the condition, so a plug-in spends no space on this row.
        // The first unit's clock row is kept there, because the receive lamp shares it.
        if (! inDaw)
            tb03Clock.setBounds (lampIn (tb03Clock, lampRowX, left (6, 24)));
        getNote (Note::tb03).setBounds (left (2, 18));
        separator (contentLeft, leftColumnWidth);

        getHeader (Section::clock).setBounds (left (8, 20));
        const auto clockRow = left (4, 26);
        auto& sendClock = getLamp (Lamp::sendClock);
        sendClock.setBounds (lampIn (sendClock, contentLeft, clockRow));
        const auto delayWidth = juce::jmin (delayMaxWidth, leftColumnWidth);
        // Aligned to the column's right edge at 360, so with 120 px the slider starts at x 240.
        delaySlider.setBounds (clockRow.getRight() - delayWidth, clockRow.getY(), delayWidth, clockRow.getHeight());
        const auto delayLabelX = sendClock.getRight() + lampGap;
        // The label fills the space between the clock lamp and the slider. If a wide lamp leaves
        // none, the width becomes 0 rather than negative.
        delayLabel.setBounds (delayLabelX, clockRow.getY(), juce::jmax (0, delaySlider.getX() - delayLabelX), clockRow.getHeight());
        otherOutputsButton.setBounds (left (6, 24));
        getNote (Note::clock).setBounds (left (2, 18));

        // The right column: its first rows stand level with the TD-3-MO's.
        auto right = [&row, rightWidth] (int gap, int height)
        { return row (gap, height, rightColumnX, rightWidth); };
        // Placed from contentTop directly because the cursor is still at the bottom of the left
        // column.
        getHeader (Section::patternOut).setBounds (rightColumnX, contentTop, rightWidth, 20);
        auto& midiOut = getLamp (Lamp::midiOut);
        midiOut.setBounds (lampIn (midiOut, rightColumnX, td3InputRow.withX (rightColumnX)));
        place (List::patternPort, td3OutputRow.withX (rightColumnX).withWidth (rightWidth));
        // Sets the cursor back up to the rescan row, y 96, so the channel list follows the port
        // list, which ends at 90, with the usual gap of 6. Hence the gap of 0 in the next call.
        // From here on separator() and right() work on the right column.
        y = rescanRow.getY();
        place (List::patternChannel, right (0, 26));
        place (List::style, right (6, 26));
        separator (rightColumnX, rightWidth);

        getHeader (Section::incomingNotes).setBounds (right (8, 20));
        place (List::notesPort, right (4, 26));
        place (List::notesChannel, right (6, 26));
        place (List::mode, right (6, 26));
        separator (rightColumnX, rightWidth);

        getHeader (Section::controller).setBounds (right (8, 20));
        place (List::controllerPort, right (4, 26));
        place (List::controllerChannel, right (6, 26));
        auto mapRow = right (6, 26);
        // removeFromLeft() shortens mapRow, so the count below gets what the button leaves, less 8
        // px. In a column narrower than 110 px the button takes the whole row.
        midiMapButton.setBounds (mapRow.removeFromLeft (juce::jmin (midiMapMaxWidth, mapRow.getWidth())));
        getNote (Note::mappingCount).setBounds (mapRow.withTrimmedLeft (8));
    }

    void MidiPortsPanel::paint (juce::Graphics& g)
    {
        g.fillAll (ui::findPanelColour (this));
        // The ink is derived from the panel's own colour and then thinned by separatorAlpha, so
        // the lines stay weaker than the texts.
        g.setColour (ui::inkOnPanel (this, ui::PanelPalette::inkSecondary).withAlpha (separatorAlpha));
        for (const auto& separator : separators)
            g.fillRect (separator);
    }

    //==============================================================================
    void MidiPortsPanel::midiMapClicked()
    {
        // The copy outlives the panel, which the owner deletes once the call-out box has closed.
        const auto open = openMidiMap;
        // Searches upwards because the panel isn't necessarily a direct child of the box. If there
        // is no call-out box above it, nothing is closed and the overlay still opens.
        for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        {
            if (auto* box = dynamic_cast<juce::CallOutBox*> (parent))
            {
                // dismiss() only posts a message, so the box and this panel are still alive for
                // the rest of the method.
                box->dismiss();
                break;
            }
        }
        // Posted after the box's own closing message, so the overlay opens once the box is gone.
        if (open)
            juce::MessageManager::callAsync (open);
    }

    //==============================================================================
    juce::CallOutBox& showMidiPortsCallOut (DeviceController& controller, VantorelAudioProcessor& processor,
                                            juce::Component& anchor, std::function<void()> openMidiMap)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto panel = std::make_unique<MidiPortsPanel> (controller, processor, std::move (openMidiMap));
        // The box takes ownership of the panel and deletes itself after it is dismissed, so a
        // caller must not keep the returned reference beyond that. With no parent given the box
        // goes on the desktop, which is why the anchor is passed in screen coordinates.
        return juce::CallOutBox::launchAsynchronously (std::move (panel), anchor.getScreenBounds(), nullptr);
    }
}
