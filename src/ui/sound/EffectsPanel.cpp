// The effects panel's controls and bindings, its poll, layout and painting, and its overlay.
#include "ui/sound/EffectsPanel.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ParameterAttachments.h"
#include "ui/sound/PresetMenu.h"

#include <iterator>
#include <optional>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Width of a knob in the distortion and delay boxes, in pixels. In the EQ box it is the
        // upper limit, since nine knobs share what the switch's column leaves there.
        constexpr int knobWidth = 70;
        constexpr int band = 20;   // the section title's band at the top of each box

        /** The 18 distortion types, in the order of the choices of "fxDistType". */
        const char* const distortionTypes[] = { "soft clip", "overdrive", "tube", "hard clip", "fuzz", "fold",
                                                "rectify", "crush", "tape", "sine", "pedal od", "pedal dist",
                                                "muffler", "desk", "crossover", "slew", "half rectify", "harmonic" };

        // Describes the types under the names and in the order of distortionTypes, so a type
        // added, renamed or moved there needs the same change in this text.
        const char* const typeTooltip =
            "Distortion type. soft clip: smooth; overdrive: a diode's lopsided bite; tube: warm, strong even harmonics; hard "
            "clip: flat-topped; fuzz: near-square; fold: folds back on itself as drive rises; rectify: an octave up blended "
            "in; crush: fewer bits and a lower sample rate; tape: gentle and rounded; sine: glassy; pedal od: mids pushed "
            "into a soft clip, lows kept clean (in the spirit of a green overdrive pedal); pedal dist: treble pushed into a "
            "hard clip (in the spirit of a classic distortion pedal); muffler: soft, and darker as drive rises (inspired by "
            "the TD-3-MO's own); desk: an overloaded mixer channel, the lows thickening with the rest; crossover: the wave "
            "drops out near zero, spitty; slew: the wave cannot move fast, dull then growling; half rectify: half the wave "
            "folded away, an octave up and lopsided; harmonic: only the 2nd and 3rd harmonics added.";

        // Gives a key its tooltip and keeps the keyboard focus away from it. A focused JUCE button
        // answers Return, so a key that took the focus on a click could be pressed again by
        // accident.
        void setUpKey (juce::Button& key, const juce::String& tooltip)
        {
            key.setTooltip (tooltip);
            key.setWantsKeyboardFocus (false);
            // Needed besides the line above: a click on a component that does not want the focus
            // may still hand it to a parent that does, such as the CardOverlay around the panel.
            key.setMouseClickGrabsKeyboardFocus (false);
        }

        // Lights or darkens a lamp to match a state held elsewhere. The change goes out without a
        // notification, so showing a state is never taken for a click that would set it again.
        void showLamp (juce::Button& lamp, bool lit)
        {
            if (lamp.getToggleState() != lit)
                lamp.setToggleState (lit, juce::dontSendNotification);
        }
    }

    //==============================================================================
    EffectsPanel::EffectsPanel (VantorelAudioProcessor& owner)
        : shown303 (! owner.getSoundModelLive().distortion303.load()),
          processor (owner),
          drive ("drive", P::red, "0", "10"),
          tone ("tone", P::red, "dark", "bright"),
          distortionMix ("mix", P::knobCap, "dry", "wet"),
          delayTime ("time", P::red, "1/32", "1/2"),
          feedback ("feedback", P::red, "0", "90"),
          delayMix ("mix", P::knobCap, "dry", "wet"),
          highPass ("high-pass", P::red, "20", "2k"),
          lowPass ("low-pass", P::red, "500", "20k"),
          lowCut ("low cut", P::red, "20", "1k"),
          lowFreq ("low freq", P::red, "40", "500"),
          lowGain ("low", P::knobCap, "-15", "+15"),
          midFreq ("mid freq", P::red, "100", "8k"),
          midGain ("mid", P::knobCap, "-15", "+15"),
          midQ ("mid Q", P::red, "wide", "narrow"),
          highFreq ("high freq", P::red, "1k", "12k"),
          highGain ("high", P::knobCap, "-15", "+15"),
          highCut ("high cut", P::red, "1k", "20k")
    {
        auto& tree = processor.getParameterTree();

        // One row per knob, in the order getKnobs returns them. The rows hold references to the
        // member knobs, so the loop below binds and sets up the members themselves.
        const struct
        {
            Knob& knob;
            // The parameter's id. The same id behind "param:" names the knob's MIDI target, so the
            // two cannot drift apart.
            const char* id;
            const char* learnName;
            // Where a double-click or an Alt-click puts the slider, in the slider's own units:
            // 20000.0 for the high cut means 20 kHz, its off position. With nullopt both gestures
            // are switched off for that knob.
            std::optional<double> returnValue;
            const char* tooltip;
        } knobs[] = {
            { drive, "fxDrive", "drive", 0.5, "Distortion drive: how hard the synth is pushed into the type above. The level is matched as you turn it (approximately), so it changes the sound more than the loudness." },
            { tone, "fxDistTone", "distortion tone", 0.6, "Distortion tone: a low-pass after the clipper, from dark to bright." },
            { distortionMix, "fxDistMix", "distortion mix", 1.0, "Distortion mix: the clean sound blended with the distorted one, dry to wet (wet: the distortion alone, as before). Lined up in time, so a blend keeps the clean low end and attack under the grit." },
            { delayTime, "fxDelayTime", "delay time", std::nullopt, "Delay time, in notes of the tempo the pattern plays at (D: dotted, T: triplet). 1/8D, a dotted eighth, is the classic acid echo." },
            { feedback, "fxDelayFeedback", "delay feedback", std::nullopt, "Delay feedback: how many times it repeats, up to 90 %." },
            { delayMix, "fxDelayMix", "delay mix", std::nullopt, "Delay mix: from dry to wet, at an even loudness (equal power). The echoes are also turned down as feedback rises, so the delay does not make the synth much louder." },
            { highPass, "fxDelayHighPass", "delay high-pass", std::nullopt, "Delay high-pass: takes the low end out of the echoes, more with each repeat." },
            { lowPass, "fxDelayTone", "delay low-pass", std::nullopt, "Delay low-pass: takes the top off the echoes, more with each repeat." },
            { lowCut, "eqLowCut", "EQ low cut", 20.0, "EQ low cut: takes out everything below it, 12 dB an octave. At 20 Hz: off." },
            { lowFreq, "eqLowShelfFreq", "EQ low freq", std::nullopt, "EQ low shelf: where the lows start." },
            { lowGain, "eqLowShelfGain", "EQ low", 0.0, "EQ low shelf: lows up or down, up to 15 dB." },
            { midFreq, "eqMidFreq", "EQ mid freq", std::nullopt, "EQ mid: the frequency it lifts or cuts." },
            { midGain, "eqMidGain", "EQ mid", 0.0, "EQ mid: up or down, up to 15 dB." },
            { midQ, "eqMidQ", "EQ mid Q", 1.0, "EQ mid: how wide (left) or narrow (right) a band." },
            { highFreq, "eqHighShelfFreq", "EQ high freq", std::nullopt, "EQ high shelf: where the highs start." },
            { highGain, "eqHighShelfGain", "EQ high", 0.0, "EQ high shelf: highs up or down, up to 15 dB." },
            { highCut, "eqHighCut", "EQ high cut", 20000.0, "EQ high cut: takes out everything above it, 12 dB an octave. At 20 kHz: off." },
        };
        for (const auto& k : knobs)
        {
            auto binding = makeSliderAttachment (tree, k.id, k.knob.slider);
            // A knob without a binding gets no MIDI target, so learning is not offered for a
            // control that moves no parameter.
            if (binding != nullptr)
                midi::setMidiTarget (k.knob, juce::String ("param:") + k.id, k.learnName);
            // A null binding is stored as well, which keeps the positions in knobBindings equal to
            // the rows of the table.
            knobBindings.push_back (std::move (binding));
            // The binding returns every knob to its default; only some return at all.
            k.knob.slider.setDoubleClickReturnValue (k.returnValue.has_value(), k.returnValue.value_or (0.0),
                                                     juce::ModifierKeys::altModifier);
            k.knob.slider.setTooltip (k.tooltip);
            k.knob.updateValueText();
            addAndMakeVisible (k.knob);
        }
        // The three distortion knobs get a menu item that runs the same toggleSoundModel as a
        // right-click on the 303 lamp.
        for (auto* knob : { &drive, &tone, &distortionMix })
            addSoundModelMenuItem (*knob, false, [this]
                                   { toggleSoundModel(); });

        // One row per switch that follows a parameter directly. The 303 lamp and the effects lamp
        // are set up apart further down: the first shows a flag of the sound model, the second
        // shows its parameter inverted.
        const struct
        {
            LampButton& lamp;
            const char* id;
            const char* learnName;
            const char* tooltip;
        } lamps[] = {
            { distortionLamp, "fxDistOn", "distortion on", "Distortion on or off. On the synth only; the kick stays clean." },
            { delayLamp, "fxDelayOn", "delay on", "Delay on or off. On the synth only; the kick stays dry. Off lets the echoes fade out." },
            { pingPongLamp, "fxDelayPingPong", "delay ping-pong", "Ping-pong: the echoes go left, then right, then left. Off: in the middle." },
            { preFilterLamp, "fxDistPre", "distortion pre filter", "Where the distortion sits. Lit: before the synth's filter (pre): the filter shapes the distorted sound, and its resonance stays clean. Off: after the filter (post): the resonant peak itself is driven into the clipper, as a pedal after a 303 does, and screams. In 303 distortion mode it is always after." },
            { eqLamp, "eqOn", "EQ on", "EQ on or off. After the distortion, before the delay; on the synth only." },
        };
        for (const auto& l : lamps)
        {
            auto binding = makeButtonAttachment (tree, l.id, l.lamp);
            if (binding != nullptr)
                midi::setMidiTarget (l.lamp, juce::String ("param:") + l.id, l.learnName);
            // Compared by address, as the rows refer to the member lamps. The EQ lamp's binding
            // has a member of its own; the other four go into lampBindings in table order.
            if (&l.lamp == &eqLamp)
                eqLampBinding = std::move (binding);
            else
                lampBindings.push_back (std::move (binding));
            setUpKey (l.lamp, l.tooltip);
            addAndMakeVisible (l.lamp);
        }

        // The id is the position plus one, because a JUCE combo box keeps id 0 for "nothing
        // selected". onChosen below takes the one off again: "pedal od" stands at position 10, has
        // id 11 and sends the value 10. A blank name would be left out without moving the ids
        // after it.
        for (int i = 0; i < static_cast<int> (std::size (distortionTypes)); ++i)
            if (juce::String name (distortionTypes[i]); name.isNotEmpty())
                typeBox.addItem (name, i + 1);
        typeBox.setTooltip (typeTooltip);
        typeBox.setWantsKeyboardFocus (false);
        typeBox.setMouseClickGrabsKeyboardFocus (false);
        // Made after the items are in, since a combo box can select only an item it already holds.
        typeBinding = makeComboAttachment (tree, "fxDistType", typeBox);
        if (typeBinding != nullptr)
        {
            // The box's menu shows the choice before it reports it, so the attachment hears no
            // change: the choice goes to the parameter as one gesture, which the binding shows.
            typeBox.onChosen = [this] (int id)
            { processor.setParameterPlainValue ("fxDistType", static_cast<float> (id - 1)); };
            midi::setMidiTarget (typeBox, "param:fxDistType", "distortion type");
        }
        addAndMakeVisible (typeBox);

        // A click must not flip the lamp by itself: the processor's flag is the state, and
        // timerCallback lights the lamp from it. A change made elsewhere therefore shows here too,
        // at the next poll.
        lamp303.setClickingTogglesState (false);
        setUpKey (lamp303, "303 mode for the distortion: as a pedal after a 303, always after the filter, the whole sound into one "
                           "clipper, its level not evened out. Off: Vantorel's own. Right-click or Alt-click for the filter and "
                           "distortion page.");
        lamp303.onClick = [this]
        {
            // Negates the live flag instead of the lamp's state, which may lag behind the flag by
            // up to one poll.
            processor.setDistortion303 (! processor.getSoundModelLive().distortion303.load());
            // Polls at once, so the lamp and the pre filter switch answer the click without
            // waiting up to 250 ms.
            timerCallback();
        };
        lamp303.onRightClick = [this]
        { toggleSoundModel(); };
        addAndMakeVisible (lamp303);

        title.setText ("effects", juce::dontSendNotification);
        title.setFont (juce::Font (20.0f, juce::Font::bold));
        title.setColour (juce::Label::textColourId, P::ink);
        // The title takes no presses, so a press on it falls through to what lies beneath, just as
        // on an empty part of the panel.
        title.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (title);

        presetLabel.setFont (juce::Font (14.0f));
        presetLabel.setJustificationType (juce::Justification::centredRight);
        presetLabel.setColour (juce::Label::textColourId, P::ink);
        presetLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (presetLabel);

        setUpKey (presetsKey, "Effects presets: distortion, EQ and delay together, factory ones and your own. Presets for "
                              "everything are on the presets key under the Vantorel name.");
        setUpKey (resetKey, "The effects as a new instance has them: distortion, EQ and delay off, every knob back (the 303 mode "
                            "lock is kept).");
        setUpKey (closeKey, "Close the effects (or Esc, or the fx lamp again). They keep playing.");
        // The menu gets one kind, effects, while the label beside the key also names a loaded
        // preset of the kind everything; see timerCallback.
        presetsKey.onClick = [this]
        { showPresetMenu (presetsKey, processor, { presets::Kind::effects }); };
        resetKey.onClick = [this]
        { processor.initSound (false, true, false); };
        closeKey.onClick = [this]
        {
            // Posted, because closing can end in the deletion of the panel and with it of this
            // key, whose click handler is still running here. The SafePointer covers a panel that
            // has gone before the message arrives.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EffectsPanel> (this)]
                                             {
                // onClose is read when the message arrives, not when the key is clicked.
                // EffectsOverlay's handler merely posts a further call, so the panel still exists
                // when this one returns.
                if (safe != nullptr && safe->onClose != nullptr)
                    safe->onClose(); });
        };
        for (auto* key : { &presetsKey, &resetKey, &closeKey })
            addAndMakeVisible (key);

        // As with the 303 lamp, a click does not flip this lamp; the parameter's answer through
        // effectsBinding does.
        effectsLamp.setClickingTogglesState (false);
        setUpKey (effectsLamp, "All the effects on or off at once (off: bypassed, their settings kept). The fx lamp shows it.");
        // onClick uses effectsBinding without a null check, so both are set up only when the
        // parameter exists. Without it the lamp is still shown but a click does nothing.
        if (tree.getParameter ("fxBypass") != nullptr)
        {
            // Lit while the effects play: the parameter says bypassed at 1.
            effectsBinding = makeParameterAttachment (tree, "fxBypass", [this] (float bypass)
                                                      { showLamp (effectsLamp, bypass < 0.5f); });
            // Lamp and parameter are opposites, so the lamp's present state is already the new
            // bypass value: a lit lamp (effects playing) sends 1, bypassed, and the binding then
            // darkens it; a dark one sends 0. The whole change is one gesture for the host.
            effectsLamp.onClick = [this]
            { effectsBinding->setValueAsCompleteGesture (effectsLamp.getToggleState() ? 1.0f : 0.0f); };
            midi::setMidiTarget (effectsLamp, "param:fxBypass", "effects on (bypass)");
        }
        addAndMakeVisible (effectsLamp);

        // The constructor starts shown303 as the opposite of the live flag, so this first call
        // finds a difference and sets both the 303 lamp and the pre filter switch, whichever mode
        // is on.
        timerCallback();
        startTimer (250);
        // Comes last because it runs resized at once, which reads the lamps' preferred widths. The
        // height is the one EffectsOverlay gives its card; the width is that of a card in an
        // overlay 916 px wide.
        setSize (892, 306);
    }

    EffectsPanel::~EffectsPanel()
    {
        // No poll may run while the members it reads and writes are being destroyed.
        stopTimer();
    }

    // The knobs from left to right, box by box: distortion, delay, EQ. The pointers lead to
    // members and hold as long as the panel lives.
    std::vector<Knob*> EffectsPanel::getKnobs()
    {
        return { &drive, &tone, &distortionMix, &delayTime, &feedback, &delayMix, &highPass, &lowPass, &lowCut,
                 &lowFreq, &lowGain, &midFreq, &midGain, &midQ, &highFreq, &highGain, &highCut };
    }

    // Hands the request to the owner; without a handler nothing happens.
    void EffectsPanel::toggleSoundModel()
    {
        if (onToggleSoundModel != nullptr)
            onToggleSoundModel();
    }

    // Brings up to date what no parameter binding covers: the preset label and the 303 mode. It
    // runs every 250 ms, from the constructor and after a click on the 303 lamp, and it compares
    // before it writes, so a poll without a change leaves the controls alone.
    void EffectsPanel::timerCallback()
    {
        const auto status = processor.getCurrentPreset();
        // A preset of another kind says nothing about the effects, so the label stays empty for
        // it, as it does when no preset has a name.
        const auto showsPreset = status.name.isNotEmpty() && (status.kind == presets::Kind::effects || status.kind == presets::Kind::everything);
        const auto text = showsPreset ? status.name + (status.modified ? " *" : "") : juce::String();
        if (presetLabel.getText() != text)
            presetLabel.setText (text, juce::dontSendNotification);

        // shown303 is the mode the controls show now. The flag is loaded once, so the test and the
        // updates below work with the same value.
        if (const auto mode303 = processor.getSoundModelLive().distortion303.load(); mode303 != shown303)
        {
            shown303 = mode303;
            // In 303 mode the distortion always sits after the filter; the switch keeps its value.
            preFilterLamp.setEnabled (! mode303);
            showLamp (lamp303, mode303);
        }
    }

    //==============================================================================
    void EffectsPanel::placeKnobs (std::initializer_list<Knob*> knobs, int x, int y, int width, int height)
    {
        for (auto* knob : knobs)
        {
            knob->setBounds (x, y, width, height);
            // The knobs stand edge to edge: three of 70 px from x = 172 start at 172, 242 and 312
            // and end at 382.
            x += width;
        }
    }

    // Works from the outside in: header, the three boxes, then the controls in each box. paint
    // reads the stored boxes and the 303 lamp's position. Sizes are held at zero or above, so a
    // very small panel gives empty areas instead of negative ones. The examples below are for the
    // 892 x 306 size set in the constructor.
    void EffectsPanel::resized()
    {
        const auto w = getWidth(), h = getHeight();

        // Header: title and effects lamp at the left, the preset label and three keys at the right.
        const auto header = juce::jmax (0, juce::jmin (h, 44));
        title.setBounds (12, 9, juce::jmax (0, juce::jmin (w - 32, 130) + 4), 26);
        effectsLamp.setBounds (title.getRight(), (header - 22) / 2, effectsLamp.getPreferredWidth(), 22);

        // The keys are placed from the right edge inwards, 8 px apart: close at x = 848, reset at
        // 776, presets at 692.
        const auto closeX = w - 16 - 28;
        const auto resetX = closeX - 8 - 64;
        const auto presetsX = resetX - 8 - 76;
        closeKey.setBounds (closeX, 9, 28, 26);
        resetKey.setBounds (resetX, 9, 64, 26);
        presetsKey.setBounds (presetsX, 9, 76, 26);
        const auto labelRight = presetsX - 8;
        // The label takes the room between the effects lamp and the presets key, up to 260 px, and
        // shrinks to nothing when they meet. With the lamp ending at 246 there are 438 px free, so
        // the label is 260 wide and starts at 424.
        const auto labelWidth = juce::jlimit (0, 260, labelRight - effectsLamp.getRight());
        presetLabel.setBounds (labelRight - labelWidth, 9, labelWidth, 26);

        // The three boxes: EQ along the bottom, distortion and delay side by side above it.
        const auto m = juce::jmax (0, juce::jmin (w - 16, 860));
        const auto left = (w - m) / 2;
        // What the header and a 10 px margin at the bottom leave: 306 - 10 - 44 = 252.
        const auto body = juce::jmax (0, h - 10 - header);
        // Half the body less half of the 8 px gap between the rows. From 252 the EQ gets 122 and
        // the upper row 252 - 122 - 8 = 122 as well; an odd body gives its spare pixel to the
        // upper row.
        const auto eqHeight = juce::jmax (0, juce::jmin (body, body / 2 - 4));
        const auto upperHeight = juce::jmax (0, body - eqHeight - 8);
        // 366 is what the distortion box's contents need: 156 for the switches and the type box,
        // then three knobs of 70.
        const auto distortionWidth = juce::jmin (m, 366);

        eqBox = { left, header + body - eqHeight, m, eqHeight };
        distortionBox = { left, header, distortionWidth, upperHeight };
        // The delay box takes the rest after a 16 px gap: 860 - 366 - 16 = 478. paint draws the
        // vertical groove in the middle of that gap.
        delayBox = { distortionBox.getRight() + 16, header, juce::jmax (0, m - distortionWidth - 16), upperHeight };

        // The part of a box below its title band: a box from y = 44 and 122 high leaves y = 64 and
        // 102 high. The limit keeps the result within a box lower than the band.
        const auto inside = [] (juce::Rectangle<int> box)
        { return box.withTrimmedTop (juce::jmin (band, box.getHeight())); };

        // Distortion: the 303 lamp on the box's top edge, the switches over the type box, three knobs.
        // The lamp stands 5 px above the box, so that its key and the key's shadow end above the
        // title's groove at the box's top + 16 instead of resting on it.
        {
            const auto lampWidth = juce::jmin (lamp303.getPreferredWidth(), distortionBox.getWidth());
            lamp303.setBounds (distortionBox.getRight() - 6 - lampWidth, distortionBox.getY() - 5, lampWidth, 18);

            const auto area = inside (distortionBox);
            // 56 is the height of the stack: a 22 px switch, an 8 px gap and the 26 px type box.
            // Centred in 102 it starts 23 px down, at y = 87.
            const auto top = area.getY() + (area.getHeight() - 56) / 2;
            distortionLamp.setBounds (area.getX(), top, distortionLamp.getPreferredWidth(), 22);
            preFilterLamp.setBounds (distortionLamp.getRight() + 10, top, preFilterLamp.getPreferredWidth(), 22);
            typeBox.setBounds (area.getX(), top + 30, 150, 26);
            placeKnobs ({ &drive, &tone, &distortionMix }, area.getX() + 156, area.getY(), knobWidth, area.getHeight());
        }

        // Delay: the two switches in a column, then five knobs.
        {
            const auto area = inside (delayBox);
            // The column is as wide as the ping-pong lamp's text plus 54. The five knobs need 350
            // of the 478 px, so the column fits while it is at most 128, which is a text of 74 px.
            const auto column = labelTextWidth (pingPongLamp.getButtonText()) + 54;
            const auto top = area.getY() + (area.getHeight() - 52) / 2;
            delayLamp.setBounds (area.getX(), top, delayLamp.getPreferredWidth(), 22);
            pingPongLamp.setBounds (area.getX(), top + 30, pingPongLamp.getPreferredWidth(), 22);
            placeKnobs ({ &delayTime, &feedback, &delayMix, &highPass, &lowPass }, area.getX() + column, area.getY(), knobWidth,
                        area.getHeight());
        }

        // EQ: the switch centred in its column, then nine knobs sharing the rest.
        {
            const auto area = inside (eqBox);
            // Limited to the area's width, so the share worked out for the knobs below never
            // becomes negative.
            const auto column = juce::jmin (area.getWidth(), labelTextWidth (eqLamp.getButtonText()) + 56);
            const auto lampWidth = juce::jmin (eqLamp.getPreferredWidth(), column);
            eqLamp.setBounds (area.getX() + (column - lampWidth) / 2, area.getY() + (area.getHeight() - 22) / 2, lampWidth, 22);

            Knob* const eqKnobs[] = { &lowCut, &lowFreq, &lowGain, &midFreq, &midGain, &midQ, &highFreq, &highGain, &highCut };
            // Whole pixels: up to 8 left over stay empty at the right. With a column of 86, each
            // knob has 774 / 9 = 86 px, is 70 wide and stands 8 px into its share.
            const auto share = (area.getWidth() - column) / 9;
            const auto width = juce::jmin (knobWidth, share);
            for (int i = 0; i < 9; ++i)
                eqKnobs[i]->setBounds (area.getX() + column + i * share + (share - width) / 2, area.getY(), width, area.getHeight());
        }
    }

    // Draws the titles and grooves and fills no background: in EffectsOverlay the card painted by
    // CardOverlay shows through.
    void EffectsPanel::paint (juce::Graphics& g)
    {
        const auto titleInk = inkOnPanel (this, P::inkSecondary);
        const struct
        {
            juce::Rectangle<int> box;
            const char* name;
        } boxes[] = { { distortionBox, "distortion" }, { delayBox, "delay" }, { eqBox, "eq" } };

        for (const auto& b : boxes)
        {
            g.setColour (titleInk);
            // The title has the top 14 px of its box, the groove follows at 16 and the controls
            // begin at 20, so the three do not overlap.
            drawFittedLabel (g, *this, b.name, b.box.withHeight (juce::jmin (14, b.box.getHeight())).toFloat(),
                             juce::Font (12.0f, juce::Font::bold), juce::Justification::centred);

            const auto x1 = static_cast<float> (b.box.getX() + 6);
            auto x2 = static_cast<float> (b.box.getRight() - 6);
            // The 303 lamp stands at the right end of this box's title band, so the groove stops 4
            // px before it.
            if (b.box == distortionBox)
                x2 = static_cast<float> (lamp303.getX() - 4);
            // In a narrow box the lamp can leave no room for a groove, and then none is drawn.
            if (x2 > x1)
                drawGroove (g, x1, x2, static_cast<float> (b.box.getY() + 16));
        }

        drawVerticalGroove (g, static_cast<float> (delayBox.getX() - 8), static_cast<float> (delayBox.getY()),
                            static_cast<float> (delayBox.getBottom()));
    }

    //==============================================================================
    EffectsOverlay::EffectsOverlay (VantorelAudioProcessor& processor)
        : panel (processor)
    {
        // The close key thus takes the same way out as Escape or a press beside the card: a posted
        // call that runs the overlay's own onClose, in which the owner deletes overlay and panel.
        panel.onClose = [this]
        { closeAsync (this); };
        addAndMakeVisible (panel);
    }

    EffectsOverlay::~EffectsOverlay() = default;

    void EffectsOverlay::resized()
    {
        // 306 is the height the panel's layout is worked out for: 44 for the header, 252 for the
        // boxes and 10 below them. Change it together with the setSize call in the panel's
        // constructor.
        placeCard (panel, 306);
    }
}
