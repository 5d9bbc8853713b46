// What the synth's cutoff, env mod and accent knobs cover: the six value boxes of the project's
// filter calibration, the calibration preset menu, saving one's own preset, and the question the
// editor asks when a project's calibration is not the user's default. Message thread.
#pragma once

#include "sound/CalibrationValues.h"
#include "storage/CalibrationFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Edits the project's calibration. Every accepted change applies at once (the audio thread
        hears it while a box is dragged); it is saved as the user's default once no mouse button
        is held on a box. The values live in the processor; the boxes follow it every 250 ms. */
    class CalibrationPanel : public juce::Component,
                             private juce::Timer
    {
    public:
        /** One value box: increment and decrement keys that also drag vertically, and an amber
            text box on the left that takes typed values. */
        class ValueBox : public juce::Slider
        {
        public:
            ValueBox();

            /** The look makes the text box and the keys anew: none of them takes the keyboard
                focus on a click. */
            void lookAndFeelChanged() override;
        };

        /** A name, a low and a high value box, and their labels. */
        struct Row
        {
            juce::Label name;
            ValueBox low, high;
            juce::Label lowLabel { {}, "low" }, highLabel { {}, "high" };
        };

        explicit CalibrationPanel (VantorelAudioProcessor& processor);
        ~CalibrationPanel() override;

        /** Applies the six boxes: the low ends limited by the high ends (cutoff low at most
            0.9 x high), nothing when the result does not validate; saved as the user's default
            when a drag has just ended or no mouse button is held on a box. */
        void applyValues (bool dragEnded);

        /** Shows the project's calibration in the boxes and the preset key. */
        void refreshFromProcessor();

        /** The 250 ms poll: refreshes when the project's calibration no longer matches the boxes. */
        void timerCallback() override;

        void resized() override;

        Row& cutoffRow() noexcept { return rows[0]; }
        Row& envRow() noexcept { return rows[1]; }
        Row& accentRow() noexcept { return rows[2]; }
        juce::TextButton& getPresetKey() noexcept { return presetKey; }
        juce::TextButton& getSaveKey() noexcept { return saveKey; }
        juce::Label& getDescription() noexcept { return description; }
        const CalibrationValues& getShownValues() const noexcept { return shownValues; }

    private:
        void setUpBox (ValueBox& box, double minimum, double maximum, double step, double centre, bool frequency,
                       const juce::String& tooltip);
        bool mouseHeldOnABox() const;

        VantorelAudioProcessor& processor;
        Row rows[3];
        juce::Label presetCaption { {}, "preset" };
        juce::Label description;
        juce::TextButton presetKey;
        juce::TextButton saveKey { "save as..." };
        CalibrationValues shownValues;
        bool updating = false;
        bool dragging = false;        // a box reports a gesture (drag, key click, typed value)
        bool changedInDrag = false;   // a value changed since that gesture began

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
    };

    /** The box texts: below 999.5 Hz whole hertz ("995 Hz"), from there kHz with up to two
        decimals ("1 kHz", "1.05 kHz"). */
    juce::String calibrationFrequencyText (double hz);

    /** A typed frequency: the number it starts with, times 1000 when it holds a "k" in either
        case ("2.5k", "2.5 kHz" and "2500" all give 2500); nothing when it starts with no number. */
    std::optional<double> calibrationFrequencyFromText (const juce::String& text);

    /** The values described, then " (" + the name of the first factory or user calibration that
        matches them + ")" when one does. */
    juce::String describeCalibrationWithName (const CalibrationValues& values);

    /** The preset menu's items; each item's id is the position of its action in actions (from
        1). anchor is the preset key: the actions that open dialogs do nothing once it is gone. */
    void addCalibrationMenuItems (juce::PopupMenu& menu, std::vector<std::function<void()>>& actions,
                                  VantorelAudioProcessor& processor, juce::Component& anchor);

    /** The preset key's click: the menu at the key; a chosen item runs its action. */
    void showCalibrationMenu (VantorelAudioProcessor& processor, juce::Component& presetKey);

    /** Asks for a name and saves the project's calibration, as it was when asked, as a preset of
        one's own in the calibration folder, asking before it replaces a file. */
    void saveCalibrationAs (juce::Component* anchor, VantorelAudioProcessor& processor);

    /** Writes the preset; a failure shows "Calibration not saved" with the reason. */
    void writeCalibrationPreset (juce::Component* anchor, const juce::String& name, const CalibrationValues& values,
                                 const juce::File& file);

    /** Asks, then moves the preset's file into the trash; see moveUserFileToTrash. */
    void confirmDeleteCalibrationPreset (juce::Component* anchor, const CalibrationPreset& preset);

    /** Makes the calibration folder when missing and shows it in the file manager. */
    void showCalibrationFolder();

    /** When the project's calibration differs from the user's default and the project has not
        kept its own against that default: asks whether to keep the project's or use the default.
        Only a press of a button decides; Escape, or a question that cannot be shown, changes
        nothing and records no choice, so the question comes again next time. */
    void askCalibrationChoice (VantorelAudioProcessor& processor, juce::Component* anchor);
}
