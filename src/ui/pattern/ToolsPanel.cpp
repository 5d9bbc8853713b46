// The tools panel's construction, layout, painting and Shift+Alt watch, how it shows the tool
// settings, the root, note and switch controls of the scale, and the note toggle.
#include "ui/pattern/ToolsPanel.h"

#include "domain/Scales.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelPalette.h"

#include <cmath>
#include <utility>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Shared by the twelve weight boxes. It is passed through platformShortcutText where it is
        // set, as octaveShareTip is, so the key names are written here in their plain form.
        const char* const weightTip =
            "How often the randomizer picks this note, relative to the others, 0 to 100. 0 = never (still drawable by hand). "
            "Drag up or down, or double-click to type; hold Cmd to set every note at once; hold Shift+Alt (Shift+Option) to "
            "set it without changing the pattern. Dimmed: it does not change the pattern on screen now (that pattern is your "
            "own, not a random line), and applies to the next randomize.";
        const char* const octaveShareTip =
            "How often the randomizer puts this note in another octave (one of those allowed in the octave grid) instead of "
            "the home one, 0 to 100. Drag up or down, or double-click to type; hold Cmd to set every note at once; hold "
            "Shift+Alt (Shift+Option) to set it without changing the pattern. On your own pattern too: turned up, some of "
            "its notes of this name move to another allowed octave; turned down, some go back to the pattern's home octave.";
        // Starts with a space because it is joined straight onto the sentence that describes the
        // slides, ties or accents box.
        const char* const laneTipEnding =
            " Drag up or down, or double-click to type. Hold Shift+Alt (Shift+Option) to set it without changing the "
            "pattern: the next randomize uses it.";

        // The bold flag picks the size as well as the style: 14 px bold or 12 px plain. Colour,
        // font and justification are all set here, so a caller that wants others has to set them
        // after this call, as the constructor does for the hint and row labels.
        void setUpLabel (juce::Label& label, const juce::String& text, juce::Component& parent, bool bold)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (bold ? juce::Font (14.0f, juce::Font::bold) : juce::Font (12.0f, juce::Font::plain));
            label.setColour (juce::Label::textColourId, P::ink);
            label.setJustificationType (juce::Justification::centredLeft);
            label.setVisible (true);
            parent.addAndMakeVisible (label);
        }

        // A click on such a control leaves the keyboard focus where it was, so keys keep going to
        // the component that had them. Both calls are needed: a JUCE component that merely does
        // not want the focus can still pass it on to a parent when clicked.
        void noKeyboardFocus (juce::Component& c)
        {
            c.setWantsKeyboardFocus (false);
            c.setMouseClickGrabsKeyboardFocus (false);
        }

        /** Bounds that never have a negative size: a panel narrower or lower than its layout
            assumes squeezes its controls to nothing instead. */
        juce::Rectangle<int> area (int x, int y, int w, int h)
        {
            // Only the size is clamped; the position is kept as given. A note column 3 px wide
            // asks for a weight box of 3 - 4 = -1 px and gets one of width 0.
            return { x, y, juce::jmax (w, 0), juce::jmax (h, 0) };
        }

        /** A 0-1 setting as a box shows it, 0-100. */
        int boxValue (double v)
        {
            // The finite test comes first because a NaN has no integer to round to; NaN and
            // infinity both show as 0. Rounding comes before the limits: 0.126 gives 13, and 1.2
            // gives 120, which is cut to 100.
            return std::isfinite (v) ? juce::jlimit (0, 100, juce::roundToInt (v * 100.0)) : 0;
        }

        /** The knobs' texts: the value as a whole percentage; a typed number is a percentage. */
        void setUpPercentKnob (Knob& knob, const juce::String& tooltip)
        {
            auto& slider = knob.slider;
            // The slider holds 0 to 1 while its text shows 0 to 100, so the step of 0.01 is one
            // whole percent on screen.
            slider.setRange (0.0, 1.0, 0.01);
            slider.textFromValueFunction = [] (double v)
            { return juce::String (std::isfinite (v) ? juce::roundToInt (v * 100.0) : 0) + " %"; };
            // The function is stored in the slider it refers to, so the captured reference stays
            // valid for as long as the function can be called.
            slider.valueFromTextFunction = [&slider] (const juce::String& text)
            {
                // getDoubleValue reads the number at the start of the text, so "12" and "12 %"
                // both give 0.12. Text without a number reads as 0 and sets the knob to 0.
                const auto v = text.getDoubleValue() / 100.0;
                // The NaN test is separate because jlimit compares, and comparisons with NaN are
                // false, so it would let NaN through. In that case the slider keeps its value; a
                // typed 250 becomes 1.0.
                return std::isnan (v) ? slider.getValue() : juce::jlimit (0.0, 1.0, v);
            };
            slider.setTooltip (tooltip);
            knob.updateValueText();
        }

        void showKnobValue (Knob& knob, double value)
        {
            // Without a notification the slider does not run onValueChange, so showing a setting
            // is not taken for the user turning the knob. The text is then refreshed by a call of
            // its own.
            knob.slider.setValue (value, juce::dontSendNotification);
            knob.updateValueText();
        }
    }

    //==============================================================================
    ToolsPanel::ToolsPanel (VantorelAudioProcessor& p, const platform::Clock& clockToUse)
        : clock (clockToUse),
          processor (p),
          unsetPrompt (std::make_unique<UnsetPrompt> (p))
    {
        // Drawn from its picture between changes: the controls repaint what they change. It fills
        // its area in the panel colour, so its picture is opaque and nothing is painted under it.
        setOpaque (true);
        PaintCache::attachTo (*this);
        // Added as a child but left invisible; showUnsetPrompt decides when it appears. As the
        // first child added it lies below the controls that follow, which is why it has to be
        // brought to the front when shown.
        addChildComponent (*unsetPrompt);

        setUpLabel (rootLabel, "root", *this, true);
        setUpLabel (noteHintLabel,
                    platformShortcutText ("Top: how often each note is chosen. Under it: how often it goes to another octave. Cmd: all at once."),
                    *this, false);
        // Has to follow setUpLabel, which has just given the label the primary ink.
        noteHintLabel.setColour (juce::Label::textColourId, P::inkSecondary);
        noteHintLabel.setMinimumHorizontalScale (0.8f);

        buildScaleMenu();
        scaleBox.setTooltip ("The scale: the roll's rows, snapping, transpose by degree and the randomizer use it. At the bottom of "
                             "the list: your own scales, and saving the current one as yours.");
        scaleBox.onChange = [this]
        { scaleChosen(); };
        scaleBox.onMenuOpening = [this]
        { scaleMenuOpening(); };
        addAndMakeVisible (scaleBox);

        // The item ids run from 1 to 12 because a JUCE combo box uses id 0 for "nothing selected".
        // rootChosen takes the 1 off again, and showToolSettings adds it.
        for (int k = 0; k < 12; ++k)
            rootBox.addItem (juce::String (domain::pitchClassName (k)), k + 1);
        rootBox.setTooltip ("The scale's root: the roll shows one octave, from the root to the root above. Right-click: shift from, "
                            "to move notes written on another root to this one.");
        // Goes straight to the processor with the chosen note; the panel's own copy of the
        // settings is not changed here.
        rootBox.onShiftFrom = [this] (int note)
        { processor.shiftRoot (note); };
        rootBox.onChange = [this]
        { rootChosen(); };
        addAndMakeVisible (rootBox);

        for (int k = 0; k < 12; ++k)
        {
            auto* toggle = noteToggles.add (new NoteToggle());
            // k is captured by value, so each toggle reports its own place. It counts semitones
            // above the scale's root, not above C: with root 2, toggle 0 is pitch class 2. The
            // weight and octave share boxes of the same column use the same k.
            toggle->onToggle = [this, k]
            { noteToggled (k); };
            toggle->setTooltip ("In or out of the scale. Changing one makes the scale User.");
            addAndMakeVisible (*toggle);

            auto* weight = weightBoxes.add (new NumberBox (100, clock));
            weight->setTooltip (platformShortcutText (weightTip));
            // A weight gesture opens with the same call as a dial gesture but closes through
            // endBoxGesture, which is given the name of what was changed. The octave share boxes
            // do the same under their own name. onSetAll passes no k, as the value is not meant
            // for one column.
            weight->onGestureStart = [this]
            { beginDialGesture(); };
            weight->onGestureEnd = [this]
            { endBoxGesture ("Note weights"); };
            weight->onChange = [this, k] (int v)
            { weightChanged (k, v); };
            weight->onSetAll = [this] (int v)
            { setAllWeights (v); };
            addAndMakeVisible (*weight);

            auto* share = octaveShareBoxes.add (new NumberBox (20, clock));
            share->setTooltip (platformShortcutText (octaveShareTip));
            share->onGestureStart = [this]
            { beginDialGesture(); };
            share->onGestureEnd = [this]
            { endBoxGesture ("Octave shares"); };
            share->onChange = [this, k] (int v)
            { octaveShareChanged (k, v); };
            share->onSetAll = [this] (int v)
            { setAllOctaveShares (v); };
            addAndMakeVisible (*share);
        }

        // One loop dresses both row labels. The justification, colour and font are set after
        // setUpLabel, since that call sets all three itself and would undo them.
        for (auto* label : { &weightLabel, &octaveLabel })
        {
            setUpLabel (*label, label == &weightLabel ? "weight" : "octave", *this, false);
            label->setJustificationType (juce::Justification::centredRight);
            label->setColour (juce::Label::textColourId, P::inkSecondary);
            label->setFont (juce::Font (11.0f, juce::Font::plain));
        }

        followRootButton.setTooltip (
            "Follow root. On: changing the root moves every note with it, by the same interval, so the pattern looks the same "
            "on screen in the new key. Off: the notes stay where they are; with snap to scale on, each moves to the nearest note "
            "of the new scale. Switching it on moves notes left at an earlier root to the root shown, at once.");
        bindSwitch (followRootButton, &domain::ToolSettings::rootTransposes);

        for (auto* lamp : { &foldButton, &byDegreeButton, &globalButton, &snapButton, &followRootButton })
        {
            noKeyboardFocus (*lamp);
            addAndMakeVisible (*lamp);
        }

        foldButton.setTooltip ("Show only the scale's rows in the roll (taller). Notes outside the scale are hidden, and counted above the roll.");
        bindSwitch (foldButton, &domain::ToolSettings::foldScale);
        byDegreeButton.setTooltip ("By scale: v and ^ (and the Up / Down keys in the roll) move notes to the next note of the scale "
                                   "instead of a semitone.");
        bindSwitch (byDegreeButton, &domain::ToolSettings::byDegree);
        globalButton.setTooltip ("Global scale. On: one scale for every pattern slot. Off: each slot keeps its own scale, saved with "
                                 "its pattern (a pattern read from the unit or a file starts with none).");
        bindSwitch (globalButton, &domain::ToolSettings::scaleGlobal);
        snapButton.setTooltip (
            "Snap to scale. On: notes you put in the roll, and notes played in (to the preview synth, or recorded), land on the "
            "scale's nearest note; changing the scale or root moves each note to the new scale; switching it on moves the notes "
            "there now (one undo step; a note half way between two is decided by the pattern). Off: notes go where you put or "
            "play them, and stay. Alt while drawing: the other way for that gesture.");
        bindSwitch (snapButton, &domain::ToolSettings::fitNotes);

        // The first argument picks the kind of move, 0 for rotating the steps and 1 for
        // transposing; the second is the direction, -1 for earlier or down and 1 for later or up.
        shiftLeftButton.onClick = [this]
        { shiftOrTranspose (0, -1); };
        shiftRightButton.onClick = [this]
        { shiftOrTranspose (0, 1); };
        shiftDownButton.onClick = [this]
        { shiftOrTranspose (1, -1); };
        shiftUpButton.onClick = [this]
        { shiftOrTranspose (1, 1); };
        shiftLeftButton.setTooltip ("Rotate the played steps one step earlier (wraps).");
        shiftRightButton.setTooltip ("Rotate the played steps one step later (wraps).");
        shiftDownButton.setTooltip ("Transpose down: a semitone, or a scale degree with By degree. Clamped, never wraps.");
        shiftUpButton.setTooltip ("Transpose up: a semitone, or a scale degree with By degree. Clamped, never wraps.");
        revertButton.setTooltip ("Back to the pattern as it was before this run of shifts.");
        revertButton.onClick = [this]
        { resetShifts(); };

        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &shiftLeftButton, &shiftRightButton, &shiftDownButton, &shiftUpButton, &revertButton, &randomizePatternButton,
                 &shuffleNotesButton, &randomizeNotesButton, &evolveButton, &keepRootsButton })
        {
            noKeyboardFocus (*c);
            addAndMakeVisible (*c);
        }

        randomizePatternButton.setTooltip (
            "Randomize the whole pattern: a new random pattern over the played steps, from a new seed. Density, roots, the lanes' "
            "amounts, the weights and octaves then reshape it live. After any other edit they shape your own pattern instead, "
            "from how it is then. Hold Alt (Option) and click to reset instead: the pattern cleared, and every step back in the "
            "home octave.");
        randomizePatternButton.onAction = [this]
        { randomizePattern(); };
        // The callback belongs to the panel's owner and is optional: without one, an Alt click
        // does nothing. It is looked up at the click, so it can be set after construction.
        randomizePatternButton.onAltAction = [this]
        {
            if (onResetPattern != nullptr)
                onResetPattern();
        };
        shuffleNotesButton.setTooltip (
            "Shuffle notes: every note in the roll gets a new note from the scale, the weights and roots, in the octave its step "
            "shows. Steps without a note stay empty; the rhythm, ties, accents and slides stay. One undo step. Hold Alt (Option) "
            "and click to step back through the shuffles, one per click, to the notes before the first.");
        shuffleNotesButton.onAction = [this]
        { shuffleNotes(); };
        shuffleNotesButton.onAltAction = [this]
        { undoShuffle(); };
        randomizeNotesButton.setTooltip (
            "Randomize the notes: a new note on every played step, from the scale, the weights and roots, in the octave each step "
            "shows. Only the notes: ties and rests become notes; the octaves, and the accents and slides on note steps, stay. One "
            "undo step. Hold Alt (Option) and click to clear the pattern instead: every note off, every lock off.");
        randomizeNotesButton.onAction = [this]
        { generatePattern(); };
        // Same arrangement as the reset above: the callback is tested at the click, and an unset
        // one leaves the pattern alone.
        randomizeNotesButton.onAltAction = [this]
        {
            if (onClearPattern != nullptr)
                onClearPattern();
        };

        setUpPercentKnob (densityKnob, "Density: how many steps sound. Hold Shift+Alt (Shift+Option) to set it without changing the "
                                       "pattern: the next randomize uses it.");
        // Density and roots share one set of handlers, and the three lane boxes further down use
        // the same ones. A change to dialsChanged or to the gesture pair therefore affects all
        // five controls.
        for (auto* knob : { &densityKnob, &rootsKnob })
        {
            knob->slider.onValueChange = [this]
            { dialsChanged(); };
            knob->slider.onDragStart = [this]
            { beginDialGesture(); };
            knob->slider.onDragEnd = [this]
            { endDialGesture(); };
        }
        addAndMakeVisible (densityKnob);

        setUpPercentKnob (rootsKnob,
                          "Roots: how many notes are made the root, step 1 first, then the strong steps like the others. The rest "
                          "are picked by the weights, so the root comes up there too: 12 % gives about 30 % of the notes as roots. "
                          "For randomizing, shuffle notes, and notes density adds. Hold Shift+Alt (Shift+Option) to set it without "
                          "changing the pattern.");
        // A double-click goes back to the value a default-constructed RandomizerSettings has, so
        // the default lives in the settings type and is not repeated here.
        rootsKnob.slider.setDoubleClickReturnValue (true, domain::RandomizerSettings {}.roots);
        addAndMakeVisible (rootsKnob);

        evolveButton.setTooltip (
            "Evolve: the pattern drifts a little from what it is, staying in the scale, so it still sounds like itself. How much: "
            "the evolve dial (turn it right after a press to have more or less of that press's changes). Locked notes stay; with "
            "keep roots on, root notes stay too. One undo step per press. Hold Alt (Option) and click to go back to the pattern "
            "before you started evolving.");
        evolveButton.onAction = [this]
        { evolvePattern(); };
        evolveButton.onAltAction = [this]
        { backToBeforeEvolving(); };
        setUpPercentKnob (evolveAmountKnob,
                          "Evolve: how much the evolve button changes. Low: a note or two moves to a neighbouring scale note. High: "
                          "about half the notes move, now and then by an octave, and some accents, slides and rests change. Turned "
                          "right after a press, it redoes that press with more or fewer of the same changes.");
        evolveAmountKnob.slider.setDoubleClickReturnValue (true, domain::ToolSettings {}.evolve);
        // The evolve dial has handlers of its own and stays out of the shared dial ones: turning
        // it reworks the last evolve press, while density and roots shape the randomized line.
        evolveAmountKnob.slider.onValueChange = [this]
        { evolveAmountChanged(); };
        evolveAmountKnob.slider.onDragStart = [this]
        { beginEvolveAmountGesture(); };
        evolveAmountKnob.slider.onDragEnd = [this]
        { endEvolveAmountGesture(); };
        addAndMakeVisible (evolveAmountKnob);
        keepRootsButton.setTooltip ("Keep roots: evolving leaves notes on the root as they are, so the familiar parts of the line "
                                    "survive. Their accents and slides can still change.");
        bindSwitch (keepRootsButton, &domain::ToolSettings::evolveKeepRoots);

        setOnlyHint.setText ("Shift+Alt+drag: set only", juce::dontSendNotification);
        setOnlyHint.setFont (juce::Font (10.5f, juce::Font::plain));
        setOnlyHint.setJustificationType (juce::Justification::centred);
        setOnlyHint.setColour (juce::Label::textColourId, P::inkSecondary);
        setOnlyHint.setTooltip ("Hold Shift+Alt (Shift+Option) while moving density, roots, a weight, an octave share or a lane's "
                                "amount: the setting moves and the pattern on screen does not. The next randomize uses it.");
        addAndMakeVisible (setOnlyHint);

        // Polls the modifier keys every 66 ms, about 15 times a second, through timerCallback.
        // JUCE delivers timer callbacks on the message thread, so with the panel built on that
        // thread none arrives before the constructor has finished.
        startTimer (66);

        slidesBox.setTooltip (juce::String ("How many notes slide into the next, 0 to 100.") + laneTipEnding);
        tiesBox.setTooltip (juce::String ("How many steps hold the note before them, 0 to 100.") + laneTipEnding);
        accentsBox.setTooltip (juce::String ("How many notes are accented, 0 to 100.") + laneTipEnding);
        // The lane boxes get their tooltips and handlers here, but they are neither added as
        // children in this constructor nor placed by resized, unlike the other controls. The
        // number passed to onChange is ignored because dialsChanged takes no argument.
        for (auto* box : { &slidesBox, &tiesBox, &accentsBox })
        {
            box->onChange = [this] (int)
            { dialsChanged(); };
            box->onGestureStart = [this]
            { beginDialGesture(); };
            box->onGestureEnd = [this]
            { endDialGesture(); };
        }

        // Each target has a fixed id and a name to show. The ids do not always follow the
        // control's present name, so look them up here rather than deriving them:
        // ui:tools.transpose, for one, is the follow root switch.
        midi::setMidiTarget (scaleBox, "ui:tools.scale", "scale");
        midi::setMidiTarget (rootBox, "ui:tools.root", "root");
        midi::setMidiTarget (globalButton, "ui:tools.global", "global scale");
        midi::setMidiTarget (snapButton, "ui:tools.snap", "snap to scale");
        midi::setMidiTarget (followRootButton, "ui:tools.transpose", "follow root");
        midi::setMidiTarget (foldButton, "ui:tools.fold", "fold to scale");
        midi::setMidiTarget (shiftLeftButton, "ui:tools.shiftLeft", "shift <");
        midi::setMidiTarget (shiftRightButton, "ui:tools.shiftRight", "shift >");
        midi::setMidiTarget (shiftDownButton, "ui:tools.shiftDown", "shift v");
        midi::setMidiTarget (shiftUpButton, "ui:tools.shiftUp", "shift ^");
        midi::setMidiTarget (revertButton, "ui:tools.revert", "revert");
        midi::setMidiTarget (byDegreeButton, "ui:tools.byDegree", "by scale");
        for (int k = 0; k < 12; ++k)
        {
            // The targets count from 0, the names from 1.
            const auto n = juce::String (k + 1);
            midi::setMidiTarget (*noteToggles[k], "ui:tools.note" + juce::String (k), "note " + n + " in scale");
            midi::setMidiTarget (*weightBoxes[k], "ui:tools.weight" + juce::String (k), "weight " + n);
            midi::setMidiTarget (*octaveShareBoxes[k], "ui:tools.octaveShare" + juce::String (k), "octave share " + n);
        }
        midi::setMidiTarget (densityKnob, "ui:tools.density", "density");
        midi::setMidiTarget (slidesBox, "ui:tools.slides", "slides");
        midi::setMidiTarget (tiesBox, "ui:tools.ties", "ties");
        midi::setMidiTarget (accentsBox, "ui:tools.accents", "accents");
        midi::setMidiTarget (rootsKnob, "ui:tools.roots", "roots");
        midi::setMidiTarget (randomizePatternButton, "ui:tools.randomize", "randomize pattern");
        // Easy to mix up with the next target: ui:tools.randomizeNotes belongs to the shuffle
        // button, and ui:tools.generate to the button that randomizes the notes.
        midi::setMidiTarget (shuffleNotesButton, "ui:tools.randomizeNotes", "shuffle notes");
        midi::setMidiTarget (randomizeNotesButton, "ui:tools.generate", "randomize notes");
        midi::setMidiTarget (evolveButton, "ui:tools.evolve", "evolve");
        midi::setMidiTarget (evolveAmountKnob, "ui:tools.evolveAmount", "evolve amount");
        midi::setMidiTarget (keepRootsButton, "ui:tools.evolveKeepRoots", "evolve: keep roots");

        // The base has to be set before notePatternChanged below, which ends in
        // updateControlStates and compares the current density with the one in shapeBaseSettings.
        shapeBase = processor.getEditedPattern();
        shapeBaseSettings = processor.getToolSettings().randomizer;

        // Before notePatternChanged, because it fills toolSettings, from which updateControlStates
        // reads the density. It also gives the controls their first values without running their
        // change handlers.
        showToolSettings (processor.getToolSettings());
        notePatternChanged (processor.getEditedPattern());
    }

    ToolsPanel::~ToolsPanel()
    {
        // The destructor's body runs before the members are destroyed, so no callback can reach
        // the hint label or the boxes while they go away.
        stopTimer();
    }

    //==============================================================================
    void ToolsPanel::resized()
    {
        // The randomizer, dials and shift sections are placed from the left edge, the scale
        // section from the right, and the twelve notes share what remains between them. The left
        // positions build on d, the button width, so a wider button text pushes the dials, the
        // shift buttons and the start of the notes to the right.
        const auto W = getWidth(), H = getHeight();

        // The list is rebuilt at each resize and read by paint; without clearing it, the grooves
        // of earlier sizes would still be drawn.
        grooveXs.clear();
        const auto innerH = juce::jmax (H - 8, 0);
        // The height of four stacked buttons with three gaps of 3 px. A panel 120 px high has
        // innerH 112 and s = 103 / 4 = 25, which puts the buttons at y 4, 32, 60 and 88.
        const auto s = juce::jmax ((innerH - 9) / 4, 0);

        // Randomizer buttons, stacked.
        int d = 0;
        // The width all four buttons share is the largest one any of them asks for at height s, so
        // their right edges line up.
        for (const auto* b : std::initializer_list<const AltActionButton*> { &evolveButton, &shuffleNotesButton,
                                                                             &randomizeNotesButton, &randomizePatternButton })
            d = juce::jmax (d, b->getIdealWidth (s));
        evolveButton.setBounds (area (2, 4, d, s));
        shuffleNotesButton.setBounds (area (2, s + 7, d, s));
        randomizeNotesButton.setBounds (area (2, 2 * s + 10, d, s));
        randomizePatternButton.setBounds (area (2, 3 * s + 13, d, s));
        grooveXs.push_back (d + 8);

        // Dials.
        const auto K = d + 16;
        densityKnob.setBounds (area (K, 4, 70, innerH - 16));
        rootsKnob.setBounds (area (K + 72, 4, 70, innerH - 16));
        setOnlyHint.setBounds (area (K - 4, innerH - 12, 146, 16));
        evolveAmountKnob.setBounds (area (K + 152, 4, 70, innerH - 22));
        const auto keepW = keepRootsButton.getPreferredWidth();
        // Centred under the 70 px evolve dial. A switch wider than the dial overhangs it equally
        // on both sides: at 90 px the offset is (70 - 90) / 2 = -10.
        keepRootsButton.setBounds (area (K + 152 + (70 - keepW) / 2, innerH - 18, keepW, 22));
        grooveXs.push_back (K + 228);

        // Shift section.
        const auto C = K + 298;
        // C is the centre line of the shift section. Up and down span C - 15 to C + 15, left ends
        // at C - 23 and right starts at C + 23, which leaves 8 px on either side of the middle
        // pair.
        shiftUpButton.setBounds (C - 15, 6, 30, 24);
        shiftDownButton.setBounds (C - 15, 33, 30, 24);
        shiftLeftButton.setBounds (C - 53, 19, 30, 24);
        shiftRightButton.setBounds (C + 23, 19, 30, 24);
        revertButton.setBounds (C - 30, 64, 60, 24);
        const auto byW = byDegreeButton.getPreferredWidth();
        byDegreeButton.setBounds (C - byW / 2, 92, byW, 22);
        grooveXs.push_back (K + 366);
        const auto N0 = K + 374;

        // Scale section, from the right edge.
        const auto X0 = W - 248;
        scaleBox.setBounds (X0, 8, 150, 26);
        snapButton.setBounds (X0 + 158, 8, snapButton.getPreferredWidth(), 26);
        rootLabel.setBounds (X0 + 4, 44, 40, 26);
        rootBox.setBounds (X0 + 46, 44, 104, 26);
        followRootButton.setBounds (X0 + 158, 44, followRootButton.getPreferredWidth(), 26);
        // Covers the scale section from top to bottom, so the prompt lies over the scale controls
        // when it is shown.
        unsetPrompt->setBounds (X0 - 4, 4, 250, innerH);
        // Kept as x1, y1, x2, y2 for paint, which draws a horizontal groove and so reads the two x
        // values and the first y.
        scaleGrooveLine = { X0 + 10, 80, X0 + 232, 80 };
        foldButton.setBounds (X0 + 2, 90, foldButton.getPreferredWidth(), 22);
        const auto globalW = globalButton.getPreferredWidth();
        globalButton.setBounds (X0 + 242 - globalW, 90, globalW, 22);
        grooveXs.push_back (X0 - 8);

        // The twelve notes, in columns of at most 44 px centred between the shift and scale sections.
        const auto avail = juce::jmax (X0 - N0 - 14, 0);
        // The width stays fractional so that rounding errors do not add up over the columns. With
        // 500 px to share, a cell is 41.67 px and the columns start at 0, 42, 83 and 125 from the
        // base. With 700 px the cell is held at 44, and the 172 px left over give a margin of 86
        // on each side.
        const auto cell = juce::jmin (avail / 12.0, 44.0);
        const auto margin = juce::roundToInt ((avail - 12.0 * cell) * 0.5);
        const auto base = N0 + margin;
        const auto columnX = [base, cell] (int k)
        { return base + juce::roundToInt (k * cell); };
        for (int k = 0; k < 12; ++k)
        {
            // Each width is the distance to the next rounded start, not a rounded cell width, so
            // neighbouring columns meet without a gap or an overlap. In the 500 px case the first
            // three are 42, 41 and 42 px wide.
            const auto x = columnX (k), w = columnX (k + 1) - x;
            noteToggles[k]->setBounds (area (x, 6, w, 26));
            weightBoxes[k]->setBounds (area (x + 2, 36, w - 4, 22));
            octaveShareBoxes[k]->setBounds (area (x + 2, 62, w - 4, 22));
        }

        // The row labels sit in the margin left of the first column, so they are shown only when
        // it is wide enough. With 700 px for the notes the margin is 86 and they appear; with 560
        // px it is (560 - 528) / 2 = 16 and they are hidden.
        const auto roomForRowLabels = margin >= 34;
        weightLabel.setVisible (roomForRowLabels);
        octaveLabel.setVisible (roomForRowLabels);
        weightLabel.setBounds (base - 44, 36, 42, 22);
        octaveLabel.setBounds (base - 44, 62, 42, 22);

        noteHintLabel.setBounds (area (N0, 88, avail, 18));
        noteHintLabel.setJustificationType (juce::Justification::centred);

        repaint();
    }

    void ToolsPanel::paint (juce::Graphics& g)
    {
        // An opaque component has to cover its whole area, as JUCE paints nothing beneath it. This
        // fill does that, so it must stay first and unconditional.
        g.fillAll (findPanelColour (this));

        // Marks the controls that can be moved without changing the pattern while the keys are
        // held. The evolve dial is left out, as it has no such mode.
        if (setOnlyMode)
        {
            g.setColour (P::hintOutline);
            for (const juce::Component* c : std::initializer_list<const juce::Component*> { &densityKnob, &rootsKnob, &setOnlyHint })
                g.drawRoundedRectangle (c->getBounds().expanded (1).toFloat(), 4.0f, 2.0f);
            // The first weight box is the top left corner of the two rows and the last octave
            // share box the bottom right one, so their union encloses all twenty-four. The test
            // keeps getFirst from being used on an empty list.
            if (! weightBoxes.isEmpty())
                g.drawRoundedRectangle (weightBoxes.getFirst()->getBounds().getUnion (octaveShareBoxes.getLast()->getBounds()).expanded (3).toFloat(),
                                        4.0f, 2.0f);
        }

        const auto grooveHeight = getHeight() - 12;
        // Each groove is a dark line with a light one directly to its right, so an entry in
        // grooveXs takes up two pixels, x and x + 1.
        for (const auto x : grooveXs)
        {
            if (grooveHeight <= 0)
                break;
            g.setColour (P::grooveDark);
            g.fillRect (x, 6, 1, grooveHeight);
            g.setColour (P::grooveLight);
            g.fillRect (x + 1, 6, 1, grooveHeight);
        }

        // A line that starts at 0, 0 counts as not laid out and is skipped. resized always gives
        // it a y of 80, so after a layout it is drawn even if its x happens to be 0.
        if (scaleGrooveLine[0] != 0 || scaleGrooveLine[1] != 0)
            drawGroove (g, static_cast<float> (scaleGrooveLine[0]), static_cast<float> (scaleGrooveLine[2]),
                        static_cast<float> (scaleGrooveLine[1]));
    }

    void ToolsPanel::timerCallback()
    {
        const auto mods = juce::ModifierKeys::currentModifiers;
        // Being on screen is part of the condition, so the mode ends at the next tick if the panel
        // is hidden while the keys are still held.
        const auto set = mods.isShiftDown() && mods.isAltDown() && isShowing();
        // Without this return the panel would repaint at every tick and its stored picture would
        // be of no use. The text, font and outlines change only when the mode does.
        if (set == setOnlyMode)
            return;

        setOnlyMode = set;
        setOnlyHint.setText (set ? "SET ONLY: pattern stays" : "Shift+Alt+drag: set only", juce::dontSendNotification);
        setOnlyHint.setFont (set ? juce::Font (11.0f, juce::Font::bold) : juce::Font (10.5f, juce::Font::plain));
        setOnlyHint.setColour (juce::Label::textColourId, set ? P::ink : P::inkSecondary);
        repaint();
    }

    //==============================================================================
    void ToolsPanel::showToolSettings (const domain::ToolSettings& settings)
    {
        // The old value is kept and put back at the end, rather than simply clearing the flag, so
        // a call made while an outer update is running leaves that update's flag set. rootChosen
        // and the switch handlers return early while it is true.
        const auto wasUpdating = std::exchange (updatingControls, true);
        // The panel works on its own copy. The handlers edit one field of it and send the whole
        // back through saveAndShowSettings, so it has to be current before the user can touch a
        // control.
        toolSettings = settings;

        // Rebuilt before the selection, since a combo box can select only an id that is in its
        // list.
        buildScaleMenu();
        scaleBox.setSelectedId (scaleIdForMask (toolSettings.scaleMask), juce::dontSendNotification);
        rootBox.setSelectedId (toolSettings.scaleRoot + 1, juce::dontSendNotification);

        for (int k = 0; k < 12; ++k)
        {
            // Bit k of the mask stands for the note k semitones above the root. The major scale is
            // 0xAB5, bits 0, 2, 4, 5, 7, 9 and 11; with root 2 its bit 4 is pitch class 6. The sum
            // k + scaleRoot is handed to pitchClassName unwrapped and can reach 22 for a root of
            // 11.
            const auto inScale = ((toolSettings.scaleMask >> k) & 1) != 0;
            auto& toggle = *noteToggles[k];
            const auto name = juce::String (domain::pitchClassName (k + toolSettings.scaleRoot));
            // Toggles that already show the right name and state are not repainted. A new root
            // changes the names even when the mask is the same, so both are compared.
            if (toggle.on != inScale || toggle.noteName != name)
            {
                toggle.on = inScale;
                toggle.noteName = name;
                toggle.repaint();
            }

            // Weights and octave shares are stored by distance from the root, as the mask is, so
            // they stay with their scale degree when the root changes. A note outside the scale
            // keeps its value in a disabled box and has it again when it is switched back in.
            weightBoxes[k]->setValueSilently (boxValue (toolSettings.weight[static_cast<std::size_t> (k)]));
            weightBoxes[k]->setEnabled (inScale);
            octaveShareBoxes[k]->setValueSilently (boxValue (toolSettings.randomizer.octave[static_cast<std::size_t> (k)]));
            octaveShareBoxes[k]->setEnabled (inScale);
        }

        foldButton.setToggleState (toolSettings.foldScale, juce::dontSendNotification);
        byDegreeButton.setToggleState (toolSettings.byDegree, juce::dontSendNotification);
        globalButton.setToggleState (toolSettings.scaleGlobal, juce::dontSendNotification);
        snapButton.setToggleState (toolSettings.fitNotes, juce::dontSendNotification);
        followRootButton.setToggleState (toolSettings.rootTransposes, juce::dontSendNotification);

        const auto& dials = toolSettings.randomizer;
        showKnobValue (densityKnob, dials.density);
        slidesBox.setValueSilently (boxValue (dials.slides));
        tiesBox.setValueSilently (boxValue (dials.ties));
        accentsBox.setValueSilently (boxValue (dials.accents));
        showKnobValue (rootsKnob, dials.roots);
        showKnobValue (evolveAmountKnob, toolSettings.evolve);
        keepRootsButton.setToggleState (toolSettings.evolveKeepRoots, juce::dontSendNotification);

        // The return to the saved value comes last, after every control is filled.
        updatingControls = wasUpdating;
    }

    void ToolsPanel::saveAndShowSettings()
    {
        // The settings are read back from the processor instead of being shown from the panel's
        // copy, so both the controls and toolSettings end up with what the processor holds after
        // the call.
        processor.setToolSettings (toolSettings);
        showToolSettings (processor.getToolSettings());
    }

    void ToolsPanel::rootChosen()
    {
        // The box may also change while showToolSettings fills it; such a change is no choice by
        // the user and must not be saved again.
        if (updatingControls)
            return;
        const auto id = rootBox.getSelectedId();
        // Id 0 means that nothing is selected. Without this test it would be stored as root -1.
        if (id < 1 || id > 12)
            return;
        toolSettings.scaleRoot = id - 1;
        saveAndShowSettings();
    }

    // Ties a lamp to one bool of the settings through a member pointer, so the switches need no
    // handler each. The button is captured by reference and has to live as long as its own
    // handler, which it does here as a member of the panel. A click saves the whole settings, not
    // just the one field.
    void ToolsPanel::bindSwitch (LampButton& button, bool domain::ToolSettings::*field)
    {
        // The lamp has toggled itself when its click handler runs.
        button.onClick = [this, &button, field]
        {
            if (updatingControls)
                return;
            toolSettings.*field = button.getToggleState();
            saveAndShowSettings();
        };
    }

    void ToolsPanel::noteToggled (int k)
    {
        // The toggles never call this while the panel fills them, so updatingControls is not read.
        const auto bit = static_cast<std::uint16_t> (1u << k);
        // Reads the toggle's new state, which flip has already set. For k = 4 the bit is 16, so
        // switching that note off turns 0xAB5 into 0xAA5. The cast brings the result back to 16
        // bits, because the operators work on int.
        toolSettings.scaleMask = static_cast<std::uint16_t> (noteToggles[k]->on ? (toolSettings.scaleMask | bit) : (toolSettings.scaleMask & ~bit));
        saveAndShowSettings();
    }

    void ToolsPanel::showUnsetPrompt (bool show)
    {
        // Compares both the remembered state and the real visibility, so nothing is done only when
        // the two agree with the request.
        if (show == promptShown && unsetPrompt->isVisible() == show)
            return;

        promptShown = show;
        // The controls that lie under the prompt are disabled while it is up and enabled again
        // when it goes. The note toggles and boxes are outside its area and are not touched.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &scaleBox, &rootBox, &globalButton, &snapButton,
                                                                            &followRootButton, &foldButton })
            c->setEnabled (! show);

        unsetPrompt->setVisible (show);
        // The prompt was the first child added, so the controls added later would otherwise be
        // drawn over it. Passing false brings it forward without taking the keyboard focus.
        if (show)
            unsetPrompt->toFront (false);
    }

    void ToolsPanel::notePatternChanged (const Pattern& pattern)
    {
        // The order matters: the base is brought up to date first, then the shift record is
        // checked, and updateControlStates runs last because it reads the results of both.
        rebaseRandomizer (pattern);

        // A run of shifts lasts while the pattern is exactly what the last shift produced. The
        // notice of that shift itself compares equal and keeps the record; any other pattern ends
        // the run, and revert then has nothing to go back to.
        if (patternBeforeShifts.has_value() && lastShiftResult.has_value() && pattern != *lastShiftResult)
        {
            patternBeforeShifts.reset();
            lastShiftResult.reset();
        }

        updateControlStates();
    }

    void ToolsPanel::updateControlStates()
    {
        // The record is tested before it is read. A run that has come back to its start, such as
        // one step right and then one left, leaves the button disabled because there is nothing to
        // revert.
        revertButton.setEnabled (patternBeforeShifts.has_value() && processor.getEditedPattern() != *patternBeforeShifts);

        // The weights change the pattern on screen only when they draw notes: a line of the
        // randomizer's own, or a density raised above that of the base.
        const auto weightsApply = randomLine || notesLine || toolSettings.randomizer.density > shapeBaseSettings.density;
        // Dimming is separate from the enabled state that showToolSettings sets from the scale: a
        // dimmed weight can still be changed, for the next randomize.
        for (auto* box : weightBoxes)
            box->setDimmed (! weightsApply);
    }

    //==============================================================================
    void ToolsPanel::NoteToggle::flip()
    {
        // The state changes before the callback runs, because noteToggled reads it to decide
        // whether to set or clear the bit.
        on = ! on;
        repaint();
        if (onToggle != nullptr)
            onToggle();
    }

    void ToolsPanel::NoteToggle::setFromMidi (float, bool press)
    {
        // Only the press flips the note. The release is ignored, so a pad pressed and let go
        // changes it once, and the controller's value plays no part.
        if (press)
            flip();
    }

    void ToolsPanel::NoteToggle::mouseDown (const juce::MouseEvent&)
    {
        // Acts as soon as the button goes down, without waiting for the release, and whichever
        // mouse button it is.
        flip();
    }

    void ToolsPanel::NoteToggle::paint (juce::Graphics& g)
    {
        // The key leaves room below it for the bar that marks a note in the scale. At 44 by 26 px,
        // w is 40, h0 is 24 and h is 20: the key covers y 1 to 21 and the bar y 23 to 25.
        const auto w = juce::jmax (getWidth() - 4, 0);
        const auto h0 = juce::jmax (getHeight() - 2, 0);
        const auto h = juce::jmax (h0 - 4, 0);
        const juce::Rectangle<int> key (2, 1, w, h);

        if (on)
        {
            // Each channel a little nearer white: c becomes 255 - (255 - c) x 0.8695652, truncated.
            const auto lift = [] (juce::uint8 c)
            { return static_cast<juce::uint8> (255.0 - (255.0 - c) * 0.8695652); };
            // By that formula a channel of 0 becomes 33, and one of 255 stays as it is. The alpha
            // is carried over unchanged.
            const juce::Colour lighter (lift (P::capBody.getRed()), lift (P::capBody.getGreen()), lift (P::capBody.getBlue()),
                                        P::capBody.getAlpha());
            // Runs straight down from the key's top edge at y 1 to its bottom edge at h + 1,
            // lighter at the top.
            g.setGradientFill (juce::ColourGradient (lighter, 0.0f, 1.0f, P::capBody, 0.0f, static_cast<float> (h + 1), false));
            g.fillRoundedRectangle (key.toFloat(), 3.0f);

            g.setColour (P::white);
            drawFittedLabel (g, *this, noteName, key.toFloat(), juce::Font (13.0f, juce::Font::bold), juce::Justification::centred);

            // The bar is drawn on the panel and not on the key, so its ink is chosen for the
            // panel's colour. It is inset by 4 px from the key at both ends.
            g.setColour (inkOnPanel (this, P::ink));
            g.fillRect (6, h0 - 1, juce::jmax (w - 8, 0), 2);
            return;
        }

        g.setColour (P::grooveDark);
        // The half pixel offsets put the middle of the 1 px outline on pixel centres, so it stays
        // sharp. With the size one less than the key's, its outer edge matches the filled key's,
        // and the toggle does not seem to change size when flipped.
        g.drawRoundedRectangle (2.5f, 1.5f, static_cast<float> (juce::jmax (w - 1, 0)), static_cast<float> (juce::jmax (h - 1, 0)), 3.0f, 1.0f);
        // A note outside the scale has no filled key behind its name, so the text colour is fitted
        // to the panel instead of being the white used on the cap.
        g.setColour (inkOnPanel (this, P::inkSecondary));
        drawFittedLabel (g, *this, noteName, key.toFloat(), juce::Font (13.0f, juce::Font::plain), juce::Justification::centred);
    }
}
