// The transport bar: its keys, the record-mode menu, the two tempo modes, the tick and the
// painting of the transport keys and the record count.
#include "ui/pattern/TransportBar.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // About 15 updates a second. The bar polls the processor at this rate, and the methods
        // that change something call timerCallback themselves to show it sooner.
        constexpr int tickMs = 66;
        // Three keys with their gaps take 99 on the left, and the tempo group takes 134 on the
        // right, so the bar needs a width of 233 to show everything at full size.
        constexpr int keyWidth = 30, keyGap = 3, tempoKeyWidth = 24, sliderWidth = 80;
        constexpr int recordKeyHeight = 28;

        // One text for each way the bar can run: outside a DAW, in a DAW with sync on, and in a
        // DAW with sync off. timerCallback picks between them.
        struct PlayTooltips
        {
            const char* standalone;
            const char* followingDaw;
            const char* ownClockInPlugin;
        };

        // By kind: play, pause, stop.
        constexpr PlayTooltips playTooltips[] = {
            { "Play the pattern on the internal clock (Space).",
              "Play the pattern. While the DAW plays, it follows the DAW and joins on the right step. While the DAW is stopped, it plays on its own at the DAW's tempo, from the DAW's cursor.",
              "Play the pattern on its own, at the DAW's tempo (daw sync is off: the DAW's play and stop are ignored)." },
            { "Pause: stops where it is; play goes on from there.",
              "Pause: silent until the DAW starts again. The pattern also pauses when the DAW stops.",
              "Pause: stops where it is; play goes on from there." },
            { "Stop: back to the start.",
              "Stop: silent, even when the DAW plays, until you press play.",
              "Stop: back to the start." },
        };

        // While recording, the key's only action is to stop, so the mode matters only when idle.
        // The switch has no default, which lets the compiler warn when a mode is added without a
        // text; step leaves the switch and uses the last return.
        const char* recordTooltip (bool recording, RecordMode mode)
        {
            if (recording)
                return "Stop recording.";
            switch (mode)
            {
            case RecordMode::passes:
                return "Record passes (pass): each time the pattern comes round, it is kept as it is then. Edit or randomize while it plays; stop to write the patterns to slots or files.";
            case RecordMode::overdub:
                return "Overdub (ovdb): notes played in while the pattern plays go into it on the nearest step, over what was there. A held note becomes ties; a note played before the last is let go slides into it. One undo step when you stop.";
            case RecordMode::step:
                break;
            }
            return "Step record (step): each note played in is written on the next step, wrapping at the end. The pattern need not play.";
        }

        // These are the same short words that begin the rows of the record-mode menu, so the key
        // and the menu must be changed together.
        const char* modeText (RecordMode mode)
        {
            switch (mode)
            {
            case RecordMode::passes: return "pass";
            case RecordMode::overdub: return "ovdb";
            case RecordMode::step: break;
            }
            return "step";
        }

        // Both calls are needed: a click on a component that does not want the focus can otherwise
        // still move it to a parent, away from whatever was receiving the keys.
        void noFocus (juce::Component& c)
        {
            c.setWantsKeyboardFocus (false);
            c.setMouseClickGrabsKeyboardFocus (false);
        }
    }

    //==============================================================================
    TransportBar::TransportKey::TransportKey (const juce::String& name, int keyKind)
        : juce::Button (name),
          kind (keyKind)
    {
    }

    void TransportBar::TransportKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        // A lit key is also drawn as pressed, so the toggle state shows in shape as well as
        // colour.
        const auto on = getToggleState();
        const auto background = on ? P::lampOn : findColour (juce::TextButton::buttonColourId);
        getLookAndFeel().drawButtonBackground (g, *this, background, highlighted, down || on);

        // isEnabled is false also when a parent is disabled.
        g.setColour (! isEnabled() ? P::inkSecondary : on ? P::black
                                                          : P::ink);
        // The top left corner of a 12 by 12 box in the middle of the key, in which each symbol is
        // drawn. A key of 30 by 28 gives x = 9 and y = 8.
        const auto x = static_cast<float> (getWidth()) / 2.0f - 6.0f;
        const auto y = static_cast<float> (getHeight()) / 2.0f - 6.0f;
        switch (kind)
        {
        case 0:
        {
            juce::Path triangle;
            triangle.addTriangle (x + 1.5f, y, x + 1.5f, y + 12.0f, x + 12.0f, y + 6.0f);
            g.fillPath (triangle);
            break;
        }
        // The bars cover 1 to 4.5 and 7.5 to 11, the same distance either side of the middle at 6.
        case 1:
            g.fillRect (juce::Rectangle<float> (x + 1.0f, y, 3.5f, 12.0f));
            g.fillRect (juce::Rectangle<float> (x + 7.5f, y, 3.5f, 12.0f));
            break;
        case 2:
            g.fillRect (juce::Rectangle<float> (x + 1.0f, y + 1.0f, 10.0f, 10.0f));
            break;
        // Any kind other than 0, 1 and 2 gets the round record dot.
        default:
            g.fillEllipse (x + 0.5f, y + 0.5f, 11.0f, 11.0f);
            break;
        }
    }

    //==============================================================================
    TransportBar::RecordCount::RecordCount()
    {
        // The count lies exactly over the mode key while recording and is for reading only, so it
        // takes no clicks.
        setInterceptsMouseClicks (false, false);
    }

    void TransportBar::RecordCount::setText (const juce::String& newText)
    {
        // timerCallback sets the text on each tick while recording; without this test the label
        // would be repainted about 15 times a second for nothing.
        if (newText == text)
            return;
        text = newText;
        repaint();
    }

    void TransportBar::RecordCount::paint (juce::Graphics& g)
    {
        const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
        // An alpha of 0xe0 is 224 of 255, so the mode key underneath shows through faintly.
        g.setColour (P::gridBackground.withAlpha (static_cast<juce::uint8> (0xe0)));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f);
        g.setColour (P::red);
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 4.0f, 1.5f);
        g.setColour (P::white);
        drawFittedLabel (g, *this, text, { 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) },
                         juce::Font (13.0f, juce::Font::bold), juce::Justification::centred);
    }

    //==============================================================================
    TransportBar::TransportBar (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        // Drawn from its picture between changes: the controls repaint what they change.
        PaintCache::attachTo (*this);
        // The numbers are the values of PatternPlayState: 2 plays, 1 pauses and 0 stops.
        // timerCallback compares against the same numbers to light the keys.
        playKey.onClick = [this]
        { setPlayState (2); };
        pauseKey.onClick = [this]
        { setPlayState (1); };
        stopKey.onClick = [this]
        { setPlayState (0); };
        recordKey.onClick = [this]
        { toggleRecording(); };
        modeKey.onClick = [this]
        { showRecordModeMenu(); };

        modeKey.setTooltip ("What record does, shown here: pass, ovdb (overdub) or step. Click to choose.");
        noFocus (modeKey);
        addAndMakeVisible (modeKey);
        midi::setMidiTarget (modeKey, "ui:transport.recordMode", "record mode menu");

        // Added without being made visible; timerCallback shows it once a recording runs.
        addChildComponent (recordCount);

        tempoSlider.setWantsKeyboardFocus (false);
        // Turning the wheel with the pointer over the slider must not change the tempo.
        tempoSlider.setScrollWheelEnabled (false);
        addAndMakeVisible (tempoSlider);

        tempoDownKey.onClick = [this]
        { stepTempo (-1); };
        tempoUpKey.onClick = [this]
        { stepTempo (+1); };
        tempoDownKey.setTooltip ("One BPM slower.");
        tempoUpKey.setTooltip ("One BPM faster.");

        // The list's type is spelled out because the keys are of different classes and only share
        // the button base.
        for (auto* key : std::initializer_list<juce::Button*> { &playKey, &pauseKey, &stopKey, &recordKey, &tempoDownKey, &tempoUpKey })
        {
            noFocus (*key);
            addAndMakeVisible (*key);
        }

        midi::setMidiTarget (playKey, "ui:transport.play", "play");
        midi::setMidiTarget (pauseKey, "ui:transport.pause", "pause");
        midi::setMidiTarget (stopKey, "ui:transport.stop", "stop");
        midi::setMidiTarget (recordKey, "ui:transport.record", "record");
        // The slider is named as a parameter, with the same id that its attachment uses in
        // setDawTempoMode; the keys are named as actions of the interface.
        midi::setMidiTarget (tempoSlider, "param:tempo", "tempo");
        midi::setMidiTarget (tempoDownKey, "ui:transport.tempoDown", "tempo -");
        midi::setMidiTarget (tempoUpKey, "ui:transport.tempoUp", "tempo +");

        // Where the bar has no child, clicks reach the panel's controls under it.
        setInterceptsMouseClicks (false, true);

        // Called once by hand so that the bar shows the processor's state from the start and not
        // only after the first tick.
        timerCallback();
        startTimer (tickMs);
    }

    TransportBar::~TransportBar()
    {
        // Stopped before the members go, so that no tick can reach a half-destroyed bar.
        stopTimer();
    }

    //==============================================================================
    void TransportBar::setPlayState (int state)
    {
        // The state must be one of the numbers given to the keys in the constructor, as it is cast
        // without a check. The refresh that follows reads the state back, so the keys show what
        // the processor reports, not what was asked for.
        processor.setPatternPlayState (static_cast<PatternPlayState> (state));
        timerCallback();
    }

    // The processor decides which way the key works, not the key's own toggle state, so a
    // recording started or stopped elsewhere is handled correctly.
    void TransportBar::toggleRecording()
    {
        if (! processor.isRecording())
        {
            processor.startRecording();
            timerCallback();
            return;
        }

        // The recorded patterns are returned by the stop call and moved on to the handler; in the
        // other modes, or without a handler, they are dropped here.
        auto patterns = processor.stopRecording();
        timerCallback();
        // Overdub and step recordings are already in the pattern; only passes are handed on.
        if (onRecordingFinished != nullptr && processor.getRecordMode() == RecordMode::passes)
            onRecordingFinished (std::move (patterns));
    }

    void TransportBar::stepTempo (int direction)
    {
        // std::round takes halves away from zero; the slider's range limits the result.
        const auto whole = std::round (tempoSlider.getValue());
        // Steps from the rounded tempo, so the result is a whole number unless the range cuts it:
        // from 119.4 up gives 119 + 1 = 120, from 120.5 up gives 121 + 1 = 122 and down gives 120.
        tempoSlider.setValue (whole + direction, juce::sendNotificationAsync);
    }

    void TransportBar::showRecordModeMenu()
    {
        const auto recording = processor.isRecording();
        const auto current = processor.getRecordMode();

        juce::PopupMenu menu;
        menu.addSectionHeader ("Record");
        const std::pair<RecordMode, const char*> items[] = {
            { RecordMode::passes, "pass: passes (each time the pattern comes round, as it is then)" },
            { RecordMode::overdub, "ovdb: overdub (notes played in go into the pattern as it plays)" },
            { RecordMode::step, "step: step (each note played in on the next step)" },
        };
        // Ids are the mode's number + 1, since 0 is what a dismissed menu returns. While
        // recording, the rows are greyed out but the current mode stays ticked, so the menu can
        // still be read.
        for (const auto& [mode, text] : items)
            menu.addItem (static_cast<int> (mode) + 1, text, ! recording, mode == current);

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&modeKey),
                       [safe = juce::Component::SafePointer<TransportBar> (this)] (int result)
                       {
                           if (result <= 0 || safe == nullptr)
                               return;
                           // Takes off the 1 added to the ids, giving back the mode's number.
                           safe->chooseRecordMode (result - 1);
                       });
    }

    void TransportBar::chooseRecordMode (int mode)
    {
        // A menu opened before a recording started answers too late to change the mode.
        if (! processor.isRecording())
        {
            // A number that stands for no mode gives an empty result, and the mode then stays as
            // it is.
            if (const auto chosen = recordModeOf (mode))
                processor.setRecordMode (*chosen);
            processor.sendChangeMessage();   // also for the mode already current
        }
        // No record state can be -1: idle is 0 and recording is 1000 or more. The refresh below
        // therefore sets the record key, the mode key and the count again even if nothing has
        // changed.
        recordCount.lastAppliedState = -1;
        timerCallback();
    }

    // Called on each tick, but does its work only when the mode differs from the last one applied.
    // Otherwise the attachment would be made anew about 15 times a second and would break off a
    // drag on the slider.
    void TransportBar::setDawTempoMode (bool daw)
    {
        const auto mode = daw ? 1 : 0;
        if (mode == lastTempoMode)
            return;
        lastTempoMode = mode;
        // Forgets the last host tempo, so that the next comparison in timerCallback finds a
        // difference and writes the tempo into the slider after a switch.
        lastHostTempo = -1.0;

        if (daw)
        {
            // The attachment must go before the range changes and before the host's tempo is
            // shown. While it exists, changes of the slider can reach the tempo parameter and
            // overwrite the user's internal tempo.
            tempoAttachment.reset();
            // The range starts at 0 so that the slider can hold a host tempo that is not known; 0
            // is shown as the words below, while 120 is shown as 120.0 BPM.
            tempoSlider.setRange (0.0, 999.0, 0.1);
            tempoSlider.textFromValueFunction = [] (double value)
            {
                return value > 0.0 ? juce::String (value, 1) + " BPM" : juce::String ("DAW tempo");
            };
            // In this mode the slider only displays. The two tempo keys are disabled as well,
            // since stepTempo would set the slider's value and the DAW would not follow.
            tempoSlider.setInterceptsMouseClicks (false, false);
            tempoDownKey.setEnabled (false);
            tempoUpKey.setEnabled (false);
            tempoSlider.setTooltip ("The DAW's tempo. The pattern always plays at it, with or without the DAW playing.");
        }
        else
        {
            // Cleared before the attachment is made, because the attachment installs the
            // parameter's own range and text conversion; clearing afterwards would remove that
            // again.
            tempoSlider.textFromValueFunction = nullptr;
            tempoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.getParameterTree(), "tempo", tempoSlider);
            tempoSlider.setInterceptsMouseClicks (true, true);
            tempoDownKey.setEnabled (true);
            tempoUpKey.setEnabled (true);
            tempoSlider.setTooltip ("Internal clock tempo. Drag, or double-click to type.");
        }
        // A new text function does not change the text already shown, and the value may be the
        // same as before, so the text is made again explicitly.
        tempoSlider.updateText();
    }

    //==============================================================================
    void TransportBar::timerCallback()
    {
        const auto plugin = processor.isPlugin();
        const auto* playPattern = processor.getParameterTree().getRawParameterValue ("playPattern");
        // The parameter is stored as a float, so 0.5 and above counts as on. Outside a DAW, or if
        // the parameter is not found, sync counts as off.
        const auto dawSync = plugin && playPattern != nullptr && playPattern->load() >= 0.5f;

        // Depends on running as a plugin and not on dawSync: with sync off the pattern has its own
        // play and stop but still uses the DAW's tempo.
        setDawTempoMode (plugin);
        if (plugin)
        {
            const auto hostTempo = processor.getHostTempo();
            if (hostTempo != lastHostTempo)
            {
                lastHostTempo = hostTempo;
                // Set without a notification, as this only mirrors the host. The comparison above
                // keeps an unchanged tempo from being written on each tick.
                tempoSlider.setValue (hostTempo, juce::dontSendNotification);
                tempoSlider.updateText();
            }
        }

        const auto playState = static_cast<int> (processor.getPatternPlayState());
        // The keys are touched only when the state has changed. No notification is sent, so
        // lighting a key does not count as pressing it.
        if (playState != lastPlayState)
        {
            lastPlayState = playState;
            playKey.setToggleState (playState == 2, juce::dontSendNotification);
            pauseKey.setToggleState (playState == 1, juce::dontSendNotification);
            stopKey.setToggleState (playState == 0, juce::dontSendNotification);
        }

        // The order must be that of playTooltips: play, pause, stop. It runs opposite to the play
        // states, where stop is 0 and play is 2.
        TransportKey* const playKeys[] = { &playKey, &pauseKey, &stopKey };
        for (int kind = 0; kind < 3; ++kind)
        {
            const auto& texts = playTooltips[kind];
            playKeys[kind]->setTooltip (! plugin ? texts.standalone : dawSync ? texts.followingDaw
                                                                              : texts.ownClockInPlugin);
        }

        const auto recording = processor.isRecording();
        const auto count = processor.getRecordCount();
        const auto mode = processor.getRecordMode();
        // Adding 1000 keeps a recording that has counted nothing yet apart from idle: it gives
        // 1000, not 0. With 12 notes it is 1012, so each new count also passes the test below.
        const auto recordState = recording ? count + 1000 : 0;
        if (recordState != recordCount.lastAppliedState)
        {
            recordCount.lastAppliedState = recordState;
            recordKey.setToggleState (recording, juce::dontSendNotification);
            modeKey.setEnabled (! recording);
            // The count takes the mode key's place while recording, when the mode cannot be
            // changed and the key is disabled.
            recordCount.setVisible (recording);
        }

        // Outside the test above because the mode can change while the record state stays 0, for
        // instance from the menu; the key's text must follow it.
        modeKey.setButtonText (modeText (mode));
        recordKey.setTooltip (recordTooltip (recording, mode));

        if (recording)
        {
            switch (mode)
            {
            case RecordMode::passes:
                recordCount.setText (juce::String (count) + " pat");
                break;
            case RecordMode::overdub:
                recordCount.setText (juce::String (count) + (count == 1 ? " note" : " notes"));
                break;
            case RecordMode::step:
                // Positions count from 0 in the processor and from 1 on the label, so position 0
                // reads step 1.
                recordCount.setText ("step " + juce::String (processor.getStepRecordPosition() + 1));
                break;
            }
        }
    }

    //==============================================================================
    void TransportBar::resized()
    {
        // The row is at most 28 high and sits at the top, even if the bar itself is taller. The
        // record and mode keys are not placed here but in setRecordRowBounds.
        auto row = juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), recordKeyHeight));

        playKey.setBounds (row.removeFromLeft (keyWidth));
        row.removeFromLeft (keyGap);
        pauseKey.setBounds (row.removeFromLeft (keyWidth));
        row.removeFromLeft (keyGap);
        stopKey.setBounds (row.removeFromLeft (keyWidth));
        row.removeFromLeft (keyGap);

        // Taken from the right edge inwards, so the plus key is outermost. The slider comes last
        // and gives way first: a bar 200 wide has 101 left after the play keys, and the slider
        // gets 101 - 54 = 47 instead of 80.
        tempoUpKey.setBounds (row.removeFromRight (tempoKeyWidth));
        row.removeFromRight (2);
        tempoDownKey.setBounds (row.removeFromRight (tempoKeyWidth));
        row.removeFromRight (4);
        tempoSlider.setBounds (row.removeFromRight (sliderWidth));
    }

    // The rectangle is in the bar's own coordinates. At a width of 100, the record key takes 30,
    // the gap 3 and the mode key the remaining 67.
    void TransportBar::setRecordRowBounds (juce::Rectangle<int> r)
    {
        const auto y = r.getY() + (r.getHeight() - recordKeyHeight) / 2;
        const auto a = juce::jmin (r.getWidth(), keyWidth);
        const auto gap = juce::jmin (r.getWidth() - a, keyGap);

        // The key keeps its full size even where the space is narrower and is centred on it: with
        // a width of 20 it starts 5 to the left of the rectangle, and the gap and the mode key get
        // a width of 0.
        recordKey.setBounds (r.getX() + (a - keyWidth) / 2, y, keyWidth, recordKeyHeight);
        modeKey.setBounds (r.getX() + a + gap, y, r.getWidth() - a - gap, recordKeyHeight);
        // Must follow the line that places the mode key, since it copies those bounds.
        recordCount.setBounds (modeKey.getBounds());
    }
}
