// The pattern editor panel's construction, refresh, play-position tick, layout, painting and
// panel edits.
#include "ui/pattern/PatternEditor.h"

#include "domain/NoteEdits.h"
#include "domain/OctaveRows.h"
#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        constexpr int clockResyncTicks = 15;   // 240 ms, counted in 16 ms ticks
        constexpr int childPollTicks = 4;      // 64 ms, counted in 16 ms ticks
        constexpr int maxTopHeight = 82, bandGap = 12, lampHeight = 22, lampPadding = 46;
        constexpr int transportColumn = 96, stepsColumn = 134, stepsBoxWidth = 84, stepsBoxHeight = 24;
        // The record row ends where the bar ends: 36 + 28 = 64. Change the three together.
        constexpr int barHeight = 64, recordRowY = 36, recordRowHeight = 28;
        constexpr int maxToolsHeight = 118, toolsGap = 14, octaveBlock = 74, blockGap = 13, frameInset = 5;

        // A click on such a control leaves the keyboard focus where it was, so typing keeps going
        // to the component that had it.
        void noFocus (juce::Component& c)
        {
            c.setWantsKeyboardFocus (false);
            c.setMouseClickGrabsKeyboardFocus (false);
        }

        /** Takes min (n, what is left) off the left of the row and returns it. */
        juce::Rectangle<int> take (juce::Rectangle<int>& row, int n)
        {
            // With 50 pixels left, asking for 134 gives 50 and leaves an empty row. In a narrow
            // panel the later columns thus shrink to nothing and do not run past the edge.
            return row.removeFromLeft (juce::jmin (n, row.getWidth()));
        }

        int lampWidth (const LampButton& lamp)
        {
            return labelTextWidth (lamp.getButtonText()) + lampPadding;
        }
    }

    //==============================================================================
    PatternEditor::PatternEditor (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        // The panel fills its whole area, so the window paints nothing under it.
        setOpaque (true);
        // Comes before the views are added, which decides the stacking: children added later lie
        // in front, so the transport bar covers the steps control.
        buildChildren();
        fileActions.connectTo (unitStrip);
        unitStrip.onMidiMap = [this]
        {
            // Looked up at each click and not copied here, since the hook can only be set once the
            // panel has been constructed.
            if (onShowMidiMap != nullptr)
                onShowMidiMap();
        };
        markLearnTargets();

        for (auto* view : std::initializer_list<juce::Component*> { &transportBar, &unitStrip, &octaveGrid, &roll, &accentLane, &slideLane,
                                                                    &tieLane, &muteLane, &toolsPanel })
            addAndMakeVisible (*view);

        // The grid only reports the click; the tools panel makes the change, as it does for the
        // two randomize hooks of the grid and the lanes.
        octaveGrid.onOctaveNameClicked = [this] (int row)
        { toolsPanel.toggleAllowedOctave (row); };
        octaveGrid.onRandomize = [this]
        { toolsPanel.rerollOctaves(); };
        toolsPanel.onClearPattern = [this]
        { clearPattern(); };
        roll.onToggleFold = [this]
        { toggleFoldScale(); };
        // The tools panel's reset keeps step count and triplet, unlike the hidden reset button,
        // which runs resetPattern and gives 16 straight steps.
        toolsPanel.onResetPattern = [this]
        { clearPatternAndOctaves(); };
        transportBar.onRecordingFinished = [this] (std::vector<domain::Pattern> patterns)
        { fileActions.showRecordingResult (std::move (patterns)); };

        // The tools panel counts its lanes 0 ties, 1 slides, 2 accents.
        accentLane.attachReroll (toolsPanel.accentsBox, [this]
                                 { toolsPanel.rerollLane (2); });
        slideLane.attachReroll (toolsPanel.slidesBox, [this]
                                { toolsPanel.rerollLane (1); });
        tieLane.attachReroll (toolsPanel.tiesBox, [this]
                              { toolsPanel.rerollLane (0); });

        // One tick serves the panel and the transport bar's and tools panel's polls, so that a
        // resting window wakes once for all three; the unit strip takes Alt from the shared Alt
        // watcher instead of a poll of its own.
        transportBar.stopTimer();
        // From here on timerCallback of this panel calls the poll of both. Without those calls
        // neither would poll again.
        toolsPanel.stopTimer();
        unitStrip.getAltWatch().stopTimer();
        altMode->addChangeListener (this);

        processor.addChangeListener (this);
        // Fills the views for the first time, after every hook and listener is in place; later
        // ones come from the processor's broadcasts.
        refresh();
        startTimer (playingTickMs);
    }

    PatternEditor::~PatternEditor()
    {
        // Both broadcasters can outlive the panel, the Alt watcher because its ownership is
        // shared. Left registered, the panel would be called after its end. The timer is stopped
        // here too, while the children that its tick uses still exist.
        altMode->removeChangeListener (this);
        processor.removeChangeListener (this);
        stopTimer();
    }

    void PatternEditor::buildChildren()
    {
        undoButton.onClick = [this]
        { processor.undo(); };
        redoButton.onClick = [this]
        { processor.redo(); };
        clearButton.onClick = [this]
        { clearPattern(); };
        resetButton.onClick = [this]
        { resetPattern(); };
        for (auto* key : { &undoButton, &redoButton, &clearButton, &resetButton })
        {
            noFocus (*key);
            addChildComponent (*key);
        }

        // Whole steps from 1 to 16, so the control itself cannot produce a count of zero.
        stepsSlider.setRange (1.0, 16.0, 1.0);
        stepsSlider.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        stepsSlider.setScrollWheelEnabled (false);
        stepsSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, stepsBoxWidth, stepsBoxHeight);
        stepsSlider.setTooltip ("Steps: how many steps play. Click - or +, or a step number over the roll. Steps past it are kept.");
        // Runs for changes made by the user or a controller. The refresh sets the value silently,
        // so it does not come back through here as an edit.
        stepsSlider.onValueChange = [this]
        { applyStepCount(); };
        addAndMakeVisible (stepsSlider);

        tripletButton.onClick = [this]
        { toggleTriplet(); };
        tripletButton.setClickingTogglesState (false);   // the lamp shows the pattern's flag only
        tripletButton.setTooltip ("Switches triplet timing (8th-note triplets: 3 steps per beat instead of 4). Only the flag changes: the "
                                  "step count stays as it is. The unit's own triplet patterns all have 12 steps.");
        addAndMakeVisible (tripletButton);

        dawSyncButton.setTooltip ("On: the pattern follows the DAW: it plays and pauses with the DAW's transport, at the DAW's position. "
                                  "Off: the DAW's play and stop are ignored; the pattern runs on its own play, pause and stop keys, at "
                                  "the DAW's tempo.");
        // The attachment keeps lamp and parameter equal in both directions, so this lamp needs no
        // click handler and no line in refresh. The attachments are declared after their buttons
        // and so are destroyed first, while the buttons they listen to still exist.
        dawSyncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.getParameterTree(),
                                                                                                    "playPattern", dawSyncButton);
        noFocus (dawSyncButton);

        const auto openMidiFlyout = [this]
        { unitStrip.showFlyout (2); };
        // Only one of the two lamps is ever added to the panel. The clock lamp has no parameter
        // behind it, so it is set by hand here and kept in line by the tick.
        if (processor.isPlugin())
        {
            addAndMakeVisible (dawSyncButton);
        }
        else
        {
            clockOutButton.setTooltip ("Send MIDI clock (and start / stop) to the outputs chosen in the midi flyout (send clock > to:), "
                                       "following play, stop and the tempo. The same switch as send clock there. Right-click or "
                                       "Alt-click to open the midi flyout.");
            clockOutButton.setToggleState (processor.isClockOutOn(), juce::dontSendNotification);
            // The handler runs after the click has flipped the lamp, so the toggle state read here
            // is already the new one.
            clockOutButton.onClick = [this]
            { processor.setClockOut (clockOutButton.getToggleState()); };
            clockOutButton.onRightClick = openMidiFlyout;
            noFocus (clockOutButton);
            addAndMakeVisible (clockOutButton);
        }

        midiOutButton.setTooltip ("Send the pattern as MIDI notes, in time, to play another instrument (the midi flyout says where and on "
                                  "which channel). The same switch as \"send pattern data as realtime midi\" there. Right-click or "
                                  "Alt-click to open the midi flyout.");
        midiOutAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.getParameterTree(), "midiOut",
                                                                                                    midiOutButton);
        noFocus (midiOutButton);
        midiOutButton.onRightClick = openMidiFlyout;
        addAndMakeVisible (midiOutButton);
    }

    // Gives each control an id and a caption for MIDI learn. Ids that begin with "param:" carry
    // the same parameter names as the attachments in buildChildren; those that begin with "ui:"
    // stand for panel actions without a parameter.
    void PatternEditor::markLearnTargets()
    {
        midi::setMidiTarget (undoButton, "ui:pattern.undo", "undo");
        midi::setMidiTarget (redoButton, "ui:pattern.redo", "redo");
        midi::setMidiTarget (clearButton, "ui:pattern.clear", "clear");
        midi::setMidiTarget (resetButton, "ui:pattern.reset", "reset");
        midi::setMidiTarget (tripletButton, "ui:pattern.triplet", "triplet");
        midi::setMidiTarget (stepsSlider, "ui:pattern.steps", "steps");
        midi::setMidiTarget (dawSyncButton, "param:playPattern", "daw sync");
        midi::setMidiTarget (midiOutButton, "param:midiOut", "midi out");
        midi::setMidiTarget (roll.getFoldButton(), "ui:roll.fold", "fold to scale (F)");

        for (auto* lane : { &accentLane, &slideLane, &tieLane })
        {
            // The plural name goes into both ids and both captions: a lane that returns "ties"
            // gets "ui:tools.reroll.ties" for its dice and "ui:lanes.reset.ties" for its reset
            // key.
            const auto plural = lane->pluralName();
            midi::setMidiTarget (lane->getDice(), "ui:tools.reroll." + plural, "randomize " + plural);
            midi::setMidiTarget (lane->getResetKey(), "ui:lanes.reset." + plural, "reset " + plural);
        }
    }

    // The same test as in buildChildren, so the layout places the lamp that was added.
    LampButton& PatternEditor::syncOrClockLamp() noexcept
    {
        return processor.isPlugin() ? dawSyncButton : clockOutButton;
    }

    //==============================================================================
    void PatternEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
    {
        // The panel listens to two sources only, so whatever is not the Alt watcher is the
        // processor. A press of Alt changes no pattern data and does not need a full refresh.
        if (source == altMode.get())
            unitStrip.setAltLoadMode (altMode->isAltDown());
        else
            refresh();
    }

    // Pulls the whole state of the current slot and pushes it to every view, whatever the change
    // was. A new view that shows slot data must be fed here, or it will go stale on undo and on a
    // change of slot.
    void PatternEditor::refresh()
    {
        const auto pattern = processor.getEditedPattern();
        const auto tools = processor.getToolSettings();
        const auto slot = processor.getCurrentSlot();
        const auto bands = processor.getOctaveBands (slot);

        // Note spans that start with a note take their computed rows; the write-back makes no
        // undo step, and its broadcast brings one more refresh that finds nothing to change.
        const auto newBands = domain::fixNoteRows (pattern, bands, tools.scaleRoot);
        // The comparison ends the cycle: a write broadcasts, the broadcast refreshes, and the next
        // pass finds equal bands. Writing without it would refresh for ever.
        if (newBands != bands)
            processor.setOctaveBands (slot, newBands);

        const domain::ScaleSpec scale { tools.scaleRoot, tools.scaleMask };
        roll.setScale (scale, tools.foldScale);
        roll.setSnapToScale (tools.fitNotes);
        // During a gesture the roll keeps the bands it has, so that its rows do not change under
        // the drag. The octave grid gets the new ones in any case.
        if (! roll.isGestureRunning())
            roll.setOctaveBands (newBands);
        roll.setPattern (pattern);

        octaveGrid.setScale (scale);
        octaveGrid.setOctaveBands (newBands);
        octaveGrid.setRandomizerSettings (tools.randomizer);
        octaveGrid.setPattern (pattern);

        const auto locks = processor.getLocks (slot);
        roll.showLocks (locks);
        octaveGrid.setLocks (locks);
        for (auto* lane : { &accentLane, &slideLane, &tieLane })
            lane->setLocks (locks);
        for (auto* lane : { &accentLane, &slideLane, &tieLane })
            lane->setPattern (pattern);

        const auto mutes = processor.getMuteMask (slot);
        muteLane.setPattern (pattern, mutes);
        roll.setMuteMask (mutes);

        toolsPanel.showToolSettings (tools);
        toolsPanel.showUnsetPrompt (processor.isSlotScaleUnset (slot));
        toolsPanel.notePatternChanged (pattern);

        unitStrip.updateForCurrentSlot();

        // Sent silently, because a notification would run applyStepCount and treat the slot's own
        // value as a user's edit.
        if (static_cast<int> (stepsSlider.getValue()) != pattern.stepCount)
            stepsSlider.setValue (pattern.stepCount, juce::dontSendNotification);
        tripletButton.setToggleState (pattern.triplet, juce::dontSendNotification);

        // Read on every refresh, since each edit, undo or change of slot can alter what the
        // history offers.
        undoButton.setEnabled (processor.canUndo());
        redoButton.setEnabled (processor.canRedo());
    }

    // Time is counted in units of 16 ms, whatever the timer's rate: at 16 ms a call adds 1, at 66
    // ms it adds 66 / 16 = 4. The lower limit of 1 covers a call made while the timer is stopped
    // and its interval is 0.
    void PatternEditor::timerCallback()
    {
        // A resting tick stands for as many 16 ms ticks as it lasts.
        const auto ticks = juce::jmax (1, getTimerInterval() / playingTickMs);
        // The counter grows only while the lamp is visible, which it is in the standalone program
        // alone; in a plug-in the test stops at its first half.
        if (clockOutButton.isVisible() && (clockTicks += ticks) >= clockResyncTicks)
        {
            // Keeps the remainder so the average rate holds: at rest the count goes 4, 8, 12, 16,
            // the lamp is checked, and the next round starts from 1.
            clockTicks %= clockResyncTicks;
            // The midi fly-out switches clock out too.
            const auto on = processor.isClockOutOn();
            // Silent, so that showing the switch does not set it again through the click handler.
            if (on != clockOutButton.getToggleState())
                clockOutButton.setToggleState (on, juce::dontSendNotification);
        }

        // The audio thread and the pump write these; the getters read atomics.
        const auto position = processor.getPlayPosition();
        // The cast drops the fraction, so 5.7 is step 5. The sign is tested first because the cast
        // would also turn -0.5 into step 0.
        auto step = position < 0.0 ? -1 : static_cast<int> (position);
        // While nothing plays, step recording borrows the play column to show where the next note
        // goes. If neither applies, the step stays -1 and no column shows.
        if (step < 0 && processor.isRecording() && processor.getRecordMode() == RecordMode::step)
            step = processor.getStepRecordPosition();

        roll.setPlayStep (step);
        octaveGrid.setPlayStep (step);
        for (auto* lane : { &accentLane, &slideLane, &tieLane })
            lane->setPlayStep (step);
        muteLane.setPlayStep (step);

        // Every fourth tick while playing, and every tick at rest, since a resting tick already
        // counts as 4.
        if ((childPolls += ticks) >= childPollTicks)
        {
            childPolls %= childPollTicks;
            transportBar.timerCallback();
            toolsPanel.timerCallback();
        }

        // Nothing moves while no play column shows: the tick rests until one does.
        const auto wanted = step >= 0 ? playingTickMs : restingTickMs;
        // The timer is restarted only when the rate must change. The first test keeps a call made
        // after stopTimer from starting it again. At rest, a play column can appear up to one 66
        // ms tick late.
        if (isTimerRunning() && getTimerInterval() != wanted)
            startTimer (wanted);
    }

    //==============================================================================
    void PatternEditor::resized()
    {
        // The order matters: layOutTopBand sets topHeight, and layOutViews starts from it.
        layOutTopBand (getWidth());
        layOutViews (getWidth(), getHeight());
    }

    void PatternEditor::layOutTopBand (int width)
    {
        topHeight = juce::jmin (getHeight(), maxTopHeight);
        topSeparators.clear();

        auto& syncOrClock = syncOrClockLamp();
        // The column fits the widest caption, while each lamp below keeps a width of its own.
        const auto lampColumn = juce::jmax (lampWidth (tripletButton), lampWidth (midiOutButton), lampWidth (syncOrClock));

        auto band = juce::Rectangle<int> (0, 0, width, topHeight);
        // Moves the band on by 24 pixels and notes the x in the middle for paint. After the 96
        // pixel transport column the line is at 108 and the steps column starts at 120.
        const auto separator = [this, &band]
        {
            take (band, bandGap);
            topSeparators.push_back (band.getX());
            take (band, bandGap);
        };
        take (band, transportColumn);
        separator();
        const auto steps = take (band, stepsColumn);
        separator();
        const auto lamps = take (band, lampColumn);
        separator();
        // The unit strip takes whatever width is left, so it is the first to shrink in a narrow
        // panel.
        unitStrip.setBounds (band);

        // The bar spans the transport and steps columns; it lets clicks through to the steps
        // control below it where it has no key.
        const auto ty = (topHeight - barHeight) / 2;
        // The bar runs from the panel's left edge to the end of the steps column: 96 + 24 + 134 =
        // 254 when there is room.
        const auto barWidth = steps.getRight();
        transportBar.setBounds (0, ty, barWidth, barHeight);
        stepsSlider.setBounds (steps.getX(), ty + recordRowY, stepsColumn, recordRowHeight);
        // Worked out in panel coordinates, then moved into the bar's own. With the bar at y 9 the
        // row at y 45 becomes y 36 inside it.
        transportBar.setRecordRowBounds (
            juce::Rectangle<int> (transportBar.getX(), ty + recordRowY, juce::jmin (steps.getRight(), transportColumn), recordRowHeight)
                .translated (-transportBar.getX(), -transportBar.getY()));

        // Each lamp is centred in a third of the band. At a height of 82 the centres round to 14,
        // 41 and 68, so the lamps start at y 3, 30 and 57.
        const auto rowHeight = static_cast<float> (topHeight) / 3.0f;
        LampButton* const rows[] = { &tripletButton, &syncOrClock, &midiOutButton };
        for (int k = 0; k < 3; ++k)
        {
            const auto y = juce::roundToInt ((static_cast<float> (k) + 0.5f) * rowHeight) - lampHeight / 2;
            rows[k]->setBounds (lamps.getX(), y, lampWidth (*rows[k]), lampHeight);
        }
    }

    void PatternEditor::layOutViews (int width, int height)
    {
        // Divides the height below the top band. At a panel height of 600 there are 518: the tools
        // panel takes 118 at the bottom, and after gaps of 12 and 14 the middle keeps 374 for the
        // octave grid, the roll and the lanes.
        const auto below = height - topHeight;
        const auto toolsHeight = juce::jmin (juce::jmax (below - bandGap, 0), maxToolsHeight);
        toolsPanel.setBounds (0, height - toolsHeight, width, toolsHeight);

        const auto y0 = topHeight + bandGap;
        const auto middle = juce::jmax (below - bandGap - toolsHeight - toolsGap, 0);
        // Lanes grow with the panel but stay at least 12 high: a middle of 374 gives (374 - 141) /
        // 17 = 13 in whole pixels.
        const auto laneHeight = juce::jmax (12, (middle - 141) / 17);
        const auto inner = width - 2 * frameInset;

        auto left = middle;
        // From here each block takes its share of what is left: the octave grid first, then the
        // lanes, then the roll. A panel that is too low therefore squeezes the roll first, and no
        // height becomes negative.
        const auto oh = juce::jmin (left, octaveBlock);
        left -= oh;
        const juce::Rectangle<int> octaveFrame (frameInset, y0 + frameInset, inner, juce::jmax (oh - 5, 0));
        // The grid sits 2 pixels inside its frame at top and bottom: at full size 65 high in a
        // frame of 69.
        octaveGrid.setBounds (frameInset, y0 + 7, inner, juce::jmax (oh - 9, 0));

        left -= juce::jmin (left, blockGap);
        // Four lanes and 5 pixels over: with lanes of 13 that is 57, and the frame inside it is
        // 52, exactly four lanes.
        const auto lb = juce::jmin (left, 4 * laneHeight + 5);
        left -= lb;
        // Measured up from the bottom of the middle, so the lanes stay next to the tools panel
        // whatever height the roll gets.
        const auto laneBlockY = y0 + middle - lb;
        const juce::Rectangle<int> laneFrame (frameInset, laneBlockY, inner, juce::jmax (lb - 5, 0));
        auto lanes = laneFrame;
        for (auto* lane : { &accentLane, &slideLane, &tieLane })
            lane->setBounds (lanes.removeFromTop (juce::jmin (laneHeight, lanes.getHeight())));
        // The mute lane gets what the three step lanes leave, including nothing at all when the
        // block is cut short.
        muteLane.setBounds (lanes);

        left -= juce::jmin (left, blockGap);
        // With a middle of 374 the roll is left 217 and is 207 high, from y 186 to 393, 18 above
        // the lane frame at 411.
        const juce::Rectangle<int> rollFrame (frameInset, y0 + oh + blockGap + frameInset, inner, juce::jmax (left - 10, 0));
        roll.setBounds (rollFrame);

        // paint and paintOverChildren read only these rectangles, so a view moved above must have
        // its frame moved with it.
        frames = { octaveFrame, rollFrame, laneFrame };
    }

    void PatternEditor::paint (juce::Graphics& g)
    {
        // Must cover the whole area: the panel is declared opaque, so nothing behind it is painted
        // first.
        g.fillAll (findPanelColour (this));

        // A dark line with a light one a pixel to its right reads as a cut groove. The added
        // halves put both on pixel centres and keep them sharp.
        for (const auto x : topSeparators)
        {
            const auto top = 10.0f, bottom = static_cast<float> (topHeight - 2);
            g.setColour (P::grooveDark);
            g.drawLine (static_cast<float> (x) + 0.5f, top, static_cast<float> (x) + 0.5f, bottom, 1.0f);
            g.setColour (P::grooveLight);
            g.drawLine (static_cast<float> (x) + 1.5f, top, static_cast<float> (x) + 1.5f, bottom, 1.0f);
        }

        drawGroove (g, 8.0f, static_cast<float> (getWidth() - 8), static_cast<float> (topHeight + 5));

        const auto box = [&g] (juce::Colour colour, float corner, int x, int y, int w, int h)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (juce::Rectangle<int> (x, y, juce::jmax (w, 0), juce::jmax (h, 0)).toFloat(), corner);
        };
        // Four boxes, each painted over the one before, so their order makes the rim. The light
        // one lies a pixel lower than the dark one of equal size and shows only as a thin
        // highlight along the bottom.
        for (const auto& r : frames)
        {
            box (P::grooveLight, 7.0f, r.getX() - 6, r.getY() - 5, r.getWidth() + 12, r.getHeight() + 12);
            box (P::grooveDark.darker (0.3f), 7.0f, r.getX() - 6, r.getY() - 6, r.getWidth() + 12, r.getHeight() + 12);
            box (P::well, 6.0f, r.getX() - 5, r.getY() - 5, r.getWidth() + 10, r.getHeight() + 10);
            box (P::gridBackground, 4.0f, r.getX() - 2, r.getY() - 2, r.getWidth() + 4, r.getHeight() + 4);
        }
    }

    // Runs after the children are painted, which lets the divider cross the views themselves;
    // drawn in paint, it would be hidden under them.
    void PatternEditor::paintOverChildren (juce::Graphics& g)
    {
        // The line is 72 pixels from the roll's left edge, x 77 in the panel. The shadow ends at
        // x0 + 0.5, just where the light strip begins.
        const auto x0 = static_cast<float> (roll.getX() + 72);
        for (const auto& r : frames)
        {
            const auto y = static_cast<float> (r.getY() + 3);
            const auto h = juce::jmax (static_cast<float> (r.getHeight() - 6), 0.0f);
            g.setColour (P::dividerShadow);
            g.fillRect (juce::Rectangle<float> (x0 - 1.0f, y, 1.5f, h));
            g.setColour (P::dividerLight);
            g.fillRect (juce::Rectangle<float> (x0 + 0.5f, y, 1.0f, h));
        }
    }

    //==============================================================================
    void PatternEditor::clearPattern()
    {
        // Starts from the slot's own state so that the octave bands survive. Steps, locks and
        // mutes go in a single applyEdit, and one undo brings all three back.
        auto state = processor.getSlotEditState();
        state.locks = {};
        state.muteMask = 0;
        processor.applyEdit (domain::clearSteps (processor.getEditedPattern()), state, "Clear");
        processor.setSlotScaleUnset (processor.getCurrentSlot(), false);
    }

    void PatternEditor::clearPatternAndOctaves()
    {
        auto state = processor.getSlotEditState();
        state.locks = {};
        state.muteMask = 0;
        // The one difference in the state from clearPattern: each band goes back to unset, so
        // later notes start without a stored octave.
        state.octaveBands.fill (domain::unsetOctaveBand);
        processor.applyEdit (domain::clearSteps (processor.getEditedPattern()), state, "Clear, octaves too");
        processor.setSlotScaleUnset (processor.getCurrentSlot(), false);
    }

    void PatternEditor::toggleTriplet()
    {
        const auto pattern = processor.getEditedPattern();
        // Named for the state the click leads to, so it is chosen from the flag before the flip.
        const auto description = pattern.triplet ? "Triplet off" : "Triplet on";
        const auto flipped = domain::withTriplet (pattern, ! pattern.triplet);
        // Taken before the new pattern is set: recordPatternChange gets the old one as its
        // starting point and would otherwise be handed the flipped pattern.
        const auto before = processor.getEditedPattern();
        processor.setEditedPattern (flipped);
        processor.recordPatternChange (before, description);
    }

    void PatternEditor::applyStepCount()
    {
        const auto n = static_cast<int> (stepsSlider.getValue());
        const auto pattern = processor.getEditedPattern();
        // Choosing the count the slot already has ends here, before anything reaches the history.
        if (n <= 0 || n == pattern.stepCount)
            return;
        processor.editPattern (domain::withStepCount (pattern, juce::jmin (n, 16)), "Set step count to " + juce::String (n));
    }

    void PatternEditor::toggleFoldScale()
    {
        // The settings are read, changed in one field and written back whole, so the other tool
        // settings keep their values. No pattern edit is made.
        auto tools = processor.getToolSettings();
        tools.foldScale = ! tools.foldScale;
        processor.setToolSettings (tools);
    }
}
