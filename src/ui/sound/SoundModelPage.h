// The filter and distortion page: classic or 303 filter and which 303 filter, what the knobs
// cover (the calibration panel), classic or 303 distortion and its voicing, and the lock against
// presets; the overlay that holds it on a card; and the two ways other panels reach it.
// Message thread.
#pragma once

#include "ui/kit/LampButton.h"
#include "ui/sound/CalibrationPanel.h"
#include "ui/sound/CardOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class Knob;

    /** Shows the processor's sound model and changes it only through the processor's setters; a
        250 ms poll shows changes made elsewhere (presets, a restored state, Init). It draws no
        background of its own. */
    class SoundModelPage : public juce::Component,
                           private juce::Timer
    {
    public:
        /** A list box whose choice is reported every time one is made, the shown one too (a
            plain juce::ComboBox reports changes only). Its menu opens through the menu seam. */
        class ChoiceBox : public juce::ComboBox
        {
        public:
            /** The chosen item's id; runs after the box shows it. */
            std::function<void (int id)> onChosen;

            /** Shows the item and reports it, as a choice from the menu does. */
            void choose (int id);

            void showPopup() override;
        };

        explicit SoundModelPage (VantorelAudioProcessor& processor);
        ~SoundModelPage() override;

        /** The close key's call, made from a posted call while the page still exists. */
        std::function<void()> onClose;

        /** Brings lamps, lock, boxes and the version block's opacity in line with the processor;
            each only when it differs. The 250 ms timer runs it, and so does every action. */
        void timerCallback() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        LampButton& getLockLamp() noexcept { return lockLamp; }
        juce::TextButton& getCloseKey() noexcept { return closeKey; }
        LampButton& getFilterClassicLamp() noexcept { return filterClassicLamp; }
        LampButton& getFilter303Lamp() noexcept { return filter303Lamp; }
        juce::Label& getVersionHeading() noexcept { return versionHeading; }
        juce::Label& getVersionHelp() noexcept { return versionHelp; }
        ChoiceBox& getVersionBox() noexcept { return versionBox; }
        CalibrationPanel& getCalibrationPanel() noexcept { return calibrationPanel; }
        LampButton& getDistortionClassicLamp() noexcept { return distortionClassicLamp; }
        LampButton& getDistortion303Lamp() noexcept { return distortion303Lamp; }
        ChoiceBox& getVoicingBox() noexcept { return voicingBox; }
        juce::Label& getTitle() noexcept { return title; }

        /** The three columns as the last layout placed them. */
        juce::Rectangle<int> getFilterColumn() const noexcept { return filterBox; }
        juce::Rectangle<int> getKnobsColumn() const noexcept { return knobsBox; }
        juce::Rectangle<int> getDistortionColumn() const noexcept { return distortionBox; }

    private:
        void layOutSideColumn (juce::Rectangle<int> column, LampButton& first, juce::Label& firstCaption, LampButton& second,
                               juce::Label& secondCaption, juce::Label& heading, juce::ComboBox& box, juce::Label& help);

        VantorelAudioProcessor& processor;
        juce::Label title;
        LampButton lockLamp { "lock: presets and Init leave all this as it is" };
        juce::TextButton closeKey { "x" };
        LampButton filterClassicLamp { "classic" };
        LampButton filter303Lamp { "303" };
        juce::Label filterClassicCaption, filter303Caption;
        juce::Label versionHeading, versionHelp;
        ChoiceBox versionBox;
        CalibrationPanel calibrationPanel;
        LampButton distortionClassicLamp { "classic" };
        LampButton distortion303Lamp { "303" };
        juce::Label distortionClassicCaption, distortion303Caption;
        juce::Label voicingHeading, voicingHelp;
        ChoiceBox voicingBox;
        juce::Rectangle<int> filterBox, knobsBox, distortionBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundModelPage)
    };

    /** The page on a card, up to 358 high, over the editor's lower area. */
    class SoundModelOverlay : public CardOverlay
    {
    public:
        explicit SoundModelOverlay (VantorelAudioProcessor& processor);
        ~SoundModelOverlay() override;

        SoundModelPage& getPage() noexcept { return page; }

        void resized() override;

    private:
        SoundModelPage page;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundModelOverlay)
    };

    /** Gives the knob's learn menu one item that runs toggle, which opens or closes the page.
        knobsCover names "what the knobs cover" in its text. */
    void addSoundModelMenuItem (Knob& knob, bool knobsCover, std::function<void()> toggle);
}
