// The tools column of the pattern editor: randomizer buttons and dials, shift and transposition,
// the twelve scale notes with their weights and octave shares, and the scale section with its
// menu, root, switches and the prompt for a pattern that came without a scale.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/Pattern.h"
#include "domain/ToolSettings.h"
#include "midimap/LearnTargets.h"
#include "platform/Clock.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/Knob.h"
#include "ui/kit/LampButton.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/DiceButton.h"
#include "ui/pattern/NumberBox.h"
#include "ui/pattern/ShuffleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qarn::ui
{
    /** One strip, the full width of the pattern editor, of five sections from left to right: the
        four randomizer buttons, the randomizer dials, the shift arrows, the twelve scale notes and
        the scale section.

        The panel owns no pattern and no settings: it shows a copy of the processor's tool
        settings, hands every change back through setToolSettings and then shows what
        getToolSettings returns. The pattern editor panel brings it up to date after each change
        broadcast, in this order: showToolSettings (getToolSettings()), showUnsetPrompt (whether
        the current slot's scale is unset), notePatternChanged (the edited pattern).

        Every random result comes from a 64-bit seed through the domain's pure randomizer, and the
        panel keeps the seed of the line it made, so the dials redraw that line live with other
        settings; every candidate keeps the current slot's locked aspects. Threads: message
        thread only; every processor call takes the main lock inside. */
    class ToolsPanel : public juce::Component,
                       public juce::Timer
    {
    public:
        //==============================================================================
        /** One scale note's on/off key, labelled with the note k semitones above the root. Any
            mouse button and a MIDI press flip it, then call onToggle. */
        class NoteToggle : public juce::Component,
                           public juce::SettableTooltipClient,
                           public midi::Controllable
        {
        public:
            NoteToggle() = default;

            std::function<void()> onToggle;
            bool on = true;
            juce::String noteName;

            /** Flips the toggle on a press; any other value does nothing. */
            void setFromMidi (float value, bool press) override;
            void mouseDown (const juce::MouseEvent& e) override;
            void paint (juce::Graphics& g) override;

        private:
            void flip();

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteToggle)
        };

        /** The root box: items "C" to "B" (ids 1-12), and in the MIDI-learn menu the twelve roots
            the notes may have been written on, to move them to this root. */
        class RootBox : public juce::ComboBox,
                        public midi::MenuExtras
        {
        public:
            RootBox() = default;

            /** The note (0-11) chosen among the learn menu's items. */
            std::function<void (int note)> onShiftFrom;

            /** A heading and twelve items; the current root's and, while the box is disabled,
                every item is disabled. */
            void addMenuItems (juce::PopupMenu& menu, int firstItemId) override;
            /** index 0-11 calls onShiftFrom; anything else is ignored. */
            void menuItemChosen (int index) override;
            bool hasMenuItems() override { return true; }

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootBox)
        };

        /** The scale box, which tells the panel when its menu is about to open. */
        class ScaleBox : public juce::ComboBox
        {
        public:
            ScaleBox() = default;

            /** Runs before the menu opens, so that the panel can bring its items up to date. */
            std::function<void()> onMenuOpening;

            void showPopup() override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleBox)
        };

        /** The question over the scale section for a pattern that came from the unit or a file
            without a root or scale. Its buttons only answer the processor, whose change hides it. */
        class UnsetPrompt : public juce::Component,
                            public juce::SettableTooltipClient
        {
        public:
            explicit UnsetPrompt (VantorelAudioProcessor& processor);

            /** The menu of the twelve roots the pattern may have been written on. */
            void showWrittenOnMenu();

            void paint (juce::Graphics& g) override;
            void resized() override;

        private:
            VantorelAudioProcessor& processor;
            juce::Label titleLabel;
            juce::TextButton rootAnswerButton { "1. its original root..." };
            juce::TextButton keepKeyButton { "2. ignore its root" };
            juce::TextButton keepNotesButton { "3. ignore all" };
            juce::TextButton dontAskButton { "don't ask again" };

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnsetPrompt)
        };

    private:
        const platform::Clock& clock;   // ends the number boxes' MIDI runs

    public:
        //==============================================================================
        /** The clock is the one the number boxes end their MIDI runs on. */
        explicit ToolsPanel (VantorelAudioProcessor& processor, const platform::Clock& clock = platform::Clock::machine());
        ~ToolsPanel() override;

        /** Set by the pattern editor panel: the notes die's Alt action, and the pattern die's. */
        std::function<void()> onClearPattern;
        std::function<void()> onResetPattern;

        /** The lane amounts (0-100). The step lanes place and show them; the panel only wires them. */
        NumberBox slidesBox { 25, clock };
        NumberBox tiesBox { 0, clock };
        NumberBox accentsBox { 2, clock };

        //==============================================================================
        // State the pattern editor panel hands over after every change broadcast.

        /** Copies the settings into the panel and every control, without notifications; repaints
            a control only when what it shows changed. */
        void showToolSettings (const domain::ToolSettings& settings);

        /** Shows or hides the unset-scale prompt; while it shows, the scale box, root box and the
            global, snap, follow-root and fold switches are disabled. */
        void showUnsetPrompt (bool show);

        /** The edited pattern after a change: a pattern the panel did not make itself re-bases the
            randomizer and ends the shift run. */
        void notePatternChanged (const domain::Pattern& pattern);

        //==============================================================================
        // Scale menu and user scales.

        /** Refills the scale box when the user scales differ from those it was built from. */
        void buildScaleMenu();
        /** Before the scale box's menu opens: reads the stored user scales again, since another
            instance or the standalone may have changed them, and rebuilds the menu when they did. */
        void scaleMenuOpening();
        /** The scale box id that shows the mask: a built-in scale (1-N), a user scale (200 + its
            position) or the custom item (100). */
        int scaleIdForMask (std::uint16_t mask);
        /** The scale box's change: a built-in or user scale sets the mask; the two commands open
            their dialog or menu once the current event is over. */
        void scaleChosen();
        void showSaveUserScaleDialog();
        /** Stores the mask (captured when the dialog opened) under the trimmed name, cut to 40
            characters, replacing every scale of that name; button 0 is "Save". */
        void saveUserScale (int button, const juce::String& text, std::uint16_t mask);
        void showDeleteUserScaleMenu();
        void deleteUserScale (const juce::String& name);

        //==============================================================================
        // Shift and transposition.

        /** kind 0 rotates the played steps, kind 1 transposes the played notes (by scale degree
            with "by scale" on); direction -1 or +1. One undo step when the pattern changed. */
        void shiftOrTranspose (int kind, int direction);
        /** Back to the pattern before the current run of shifts, as one undo step. */
        void resetShifts();
        /** Enables revert while it would change something; dims the weights while they cannot
            change the pattern on screen. */
        void updateControlStates();

        //==============================================================================
        // Randomizer.

        void randomizePattern();
        void generatePattern();
        void shuffleNotes();
        void undoShuffle();
        void evolvePattern();
        void backToBeforeEvolving();
        void evolveAmountChanged();
        void beginEvolveAmountGesture();
        void endEvolveAmountGesture();

        /** The density and roots knobs and the lane amounts moved. */
        void dialsChanged();
        void weightChanged (int note, int value);
        void octaveShareChanged (int note, int value);
        /** Sets every in-scale weight (or share) at once. */
        void setAllWeights (int value);
        void setAllOctaveShares (int value);
        void beginDialGesture();
        void endDialGesture();
        /** Switches the randomizer's octave row (-1..4) on or off; one row always stays on. */
        void toggleAllowedOctave (int row);

        /** Redraws the pattern on screen from its base, its seed and the current settings; live
            writes without an undo step (a drag), else one undo step. */
        void reshapeFromDials (bool live);
        /** Keeps the pattern as it is and makes it the base the dials reshape. */
        void setOnlyRebase();

        /** Redraws one lane of the played steps: kind 0 ties, 1 slides, 2 accents. */
        void rerollLane (int kind);
        /** Moves every played note to an allowed octave row. */
        void rerollOctaves();

        //==============================================================================
        void resized() override;
        void paint (juce::Graphics& g) override;
        /** The 66 ms watch of Shift+Alt, which only changes the display. */
        void timerCallback() override;

    private:
        using Pattern = domain::Pattern;
        using Draw = std::function<Pattern (const Pattern& current, std::uint64_t seed)>;

        struct Drawn
        {
            Pattern pattern;
            std::uint64_t seed = 0;
        };

        void saveAndShowSettings();
        void rootChosen();
        void noteToggled (int k);
        void endBoxGesture (const juce::String& description);

        Pattern keepLocked (const Pattern& candidate) const;
        Pattern evolveFrom (const Pattern& base, std::uint64_t seed) const;
        Drawn drawUntilChanged (const Pattern& current, const Draw& draw) const;
        void commit (const Pattern& result, const juce::String& description);
        Pattern drawNotes (bool allNotes, const Pattern& pattern, std::uint64_t seed, const domain::OctaveRows& rows, double roots) const;
        void drawNotesLine (bool allNotes, const juce::String& description);
        void setEveryInScale (std::array<double, 12>& values, juce::OwnedArray<NumberBox>& boxes, int value);
        void bindSwitch (LampButton& button, bool domain::ToolSettings::*field);
        domain::OctaveRows currentOctaveRows (const Pattern& pattern) const;
        void rebaseRandomizer (const Pattern& pattern);
        void afterDialMove (bool live);
        juce::String dialsDescription() const;

        VantorelAudioProcessor& processor;
        domain::ToolSettings toolSettings;
        std::unique_ptr<UnsetPrompt> unsetPrompt;
        bool promptShown = false;
        bool updatingControls = false;

        juce::Label rootLabel, noteHintLabel;
        ScaleBox scaleBox;
        RootBox rootBox;
        juce::OwnedArray<NoteToggle> noteToggles;
        juce::OwnedArray<NumberBox> weightBoxes;
        LampButton foldButton { "fold to scale" };
        LampButton globalButton { "global scale" };
        LampButton snapButton { "snap to\nscale" };
        LampButton followRootButton { "follow\nroot" };
        juce::StringArray userScaleSignature;

        juce::TextButton shiftLeftButton { "<" }, shiftRightButton { ">" }, shiftDownButton { "v" }, shiftUpButton { "^" };
        juce::TextButton revertButton { "revert" };
        LampButton byDegreeButton { "by scale" };

        DiceButton randomizePatternButton { 6, "pattern" };
        ShuffleButton shuffleNotesButton { "notes", 0 };
        DiceButton randomizeNotesButton { 5, "notes" };
        Knob densityKnob { "density", PanelPalette::blue, "0", "10" };
        Knob rootsKnob { "roots", PanelPalette::blue, "0", "10" };
        ShuffleButton evolveButton { "evolve", 1 };
        Knob evolveAmountKnob { "evolve", PanelPalette::blue, "0", "10" };
        LampButton keepRootsButton { "keep\nroots" };

        // Evolve: a run lasts while its last result is on screen.
        std::optional<Pattern> beforeEvolving, evolveBase, lastEvolveResult;
        std::uint64_t evolveSeed = 0;
        Pattern evolveAmountGestureStart;
        bool evolveAmountGestureActive = false;

        juce::OwnedArray<NumberBox> octaveShareBoxes;
        juce::Label weightLabel, octaveLabel, setOnlyHint;
        bool setOnlyMode = false;
        std::vector<int> grooveXs;
        std::array<int, 4> scaleGrooveLine {};   // x1, y, x2, y

        // The shift run: engaged from the first press until something else changes the pattern.
        std::optional<Pattern> patternBeforeShifts, lastShiftResult;

        // Randomizer: what the pattern on screen is, and what the dials redraw it from.
        Pattern shapeBase;
        domain::RandomizerSettings shapeBaseSettings;
        std::uint64_t shapeSeed = 1;
        bool randomLine = false;
        std::uint64_t randomLineSeed = 0;
        Pattern randomLineBase;
        std::optional<Pattern> lastSeenPattern;
        Pattern dialGestureStart;
        bool notesLine = false;
        bool notesLineAllNotes = false;
        Pattern notesLineSource;
        std::vector<Pattern> shuffleHistory;   // oldest first, at most 100
        std::uint64_t notesLineSeed = 0;
        domain::OctaveRows notesLineOctaveRows {};
        bool dialGestureActive = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolsPanel)
    };
}
