// The editor window of the processor: the content of the plug-in's window and of the standalone
// program's main window. Message thread.
#pragma once

#include "processor/AudioOutputNews.h"
#include "processor/MidiMappings.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Knob.h"
#include "ui/kit/PanelLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class AboutPanel;
    class EffectsOverlay;
    class EffectsPanel;
    class MidiLearnCatcher;
    class MidiMapOverlay;
    class PedalboardOverlay;
    class MonitorStrip;
    class PatternEditor;
    class PresetBar;
    class SoundModelOverlay;
    class SynthPanel;
}

/** Builds the whole screen out of the panels, holds them for its whole life and lays them out in
    three bands: the title row, the sound row and the pattern editor. It owns the overlays that
    open over the lower part of the window (at most one of the filter and distortion page, the
    effects page and the pedal board), the MIDI map and the about page, and veils the strip
    above an open lower overlay except for a lit cut-out around the key that opened it.

    The window carries the panel colour in its "qarnPanelColour" property, which every panel finds
    by looking upward, and follows the process-wide panel-colour news. */
class VantorelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public qarn::MidiControlListener,
                                     private juce::ChangeListener,
                                     private juce::Timer
{
public:
    explicit VantorelAudioProcessorEditor (VantorelAudioProcessor& owner);
    ~VantorelAudioProcessorEditor() override;

    static constexpr int minimumWidth = 1100, minimumHeight = 824;
    static constexpr int maximumWidth = 2400, maximumHeight = 1800;
    static constexpr int initialWidth = 1120, initialHeight = 904;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The size limits follow the window the editor is put into. */
    void parentHierarchyChanged() override;

    /** Escape closes the open lower overlay (a drag on the pedal board ends first); Space starts
        and stops the pattern in the standalone program; Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y
        redo. Everything else is left to others. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** The pointing hand over the title block. */
    void mouseMove (const juce::MouseEvent& e) override;
    /** A click on the title block (not a drag) opens the about page. */
    void mouseUp (const juce::MouseEvent& e) override;

    /** Stores the processor's panel colour in "qarnPanelColour" and repaints, when it changed. */
    void syncPanelColour();

    //==============================================================================
    // The options menu and what it switches.

    void showOptionsMenu();
    juce::PopupMenu buildOptionsMenu();
    void handleOptionsMenuResult (int id);
    /** The tooltip window exists exactly while tooltips are on (always without a settings file). */
    void updateTooltipWindow();
    /** The local manual with the desktop's program for it, else the online manual; when no
        program opens that, the window offers its address to copy. */
    void openManual();
    /** Opens the about page over the whole window; nothing when one is open. */
    void openAboutPanel();
    bool isInTitleBlock (juce::Point<int> position) const;

    //==============================================================================
    // Overlays. Opening one of the three lower overlays closes the other two first.

    void toggleSoundModelOverlay();
    void closeSoundModelOverlay();
    /** Sets the hooks by which a panel reaches the overlays: the strip's effects and pedals keys,
        the panels' filter and distortion controls. The window builds its own panels so; a test
        that builds one on its own does the same. The window must outlive the panel. */
    void connectPanel (qarn::ui::MonitorStrip& strip);
    void connectPanel (qarn::ui::SynthPanel& panel);
    void connectPanel (qarn::ui::EffectsPanel& panel);
    void toggleEffectsOverlay();
    void closeEffectsOverlay();
    /** Closes the pedal-board overlay when open; otherwise, with a pedal board, opens it over the
        overlay area, closing the other lower overlays first. */
    void togglePedalboardOverlay();
    void closePedalboardOverlay();
    /** Opens the MIDI map over the whole window; nothing when it is open. */
    void openMidiMapOverlay();
    void closeMidiMapOverlay();
    /** Brings an open lower overlay to the front under the veil, the MIDI map and the about page,
        and gives it the keyboard focus when the window shows. */
    void raiseOverlay (juce::Component& overlay);
    /** Places the veil and its cut-out for the open lower overlay, or hides the veil. */
    void layoutOverlays();
    /** (0, pattern editor's y + 84, width, the rest of the height). */
    juce::Rectangle<int> overlayArea() const;

    //==============================================================================
    // MIDI control of on-screen controls. The processor hands over every mapped controller
    // value whose target is not a parameter; all of this runs on the message thread.

    /** Drives the last control in the window whose "midiTarget" is target, as the user would:
        a control with its own MIDI behaviour gets the value; a slider (or a knob's) moves to
        value (0-1) of its length inside one gesture; a button clicks on a press (the value rose
        through 64); a choice box picks among its items with ids below 400. Nothing while the
        MIDI map is open, for an unknown target, a disabled control or a value outside 0-1. */
    void midiControl (const juce::String& target, float value, bool press) override;
    /** Ends the gesture of the slider MIDI moves: its drag-end callback, once. */
    void endMidiGesture();
    /** The slider a MIDI gesture moves now, or null. */
    juce::Slider* getMidiDrivenSlider() const noexcept { return midiSlider.getComponent(); }

    /** A MIDI gesture ends this long after its last value, in ms. */
    static constexpr double midiGestureEndMs = 400.0;
    /** How often the gesture's end is looked for, in ms. */
    static constexpr int midiGestureTickMs = 100;

    /** The gesture timer's tick, also called by tests after moving the processor's clock. */
    void timerCallback() override;

    //==============================================================================
    // Sharing new mappings with the other instances of the process and with new ones.

    /** Looks at the processor's mapping-change count and, when it moved since the last look,
        shares the mappings as the remembered choice says or asks. Waits (the count stays
        unseen) while the MIDI map is open, while learning or while a dialog is open. */
    void offerMappingShare();
    /** The question with its three answers and its "remember" tick box. */
    void askMappingShare();

    /** The watch on the mapping-change count: a tick offers the share at most once every
        mappingWatchMs of the processor's clock. */
    class MappingWatch : public juce::Timer
    {
    public:
        explicit MappingWatch (VantorelAudioProcessorEditor& window);
        /** Also called by tests after moving the processor's clock. */
        void timerCallback() override;

    private:
        VantorelAudioProcessorEditor& owner;
        double lastLookMs;   // on the processor's clock
    };
    MappingWatch& getMappingWatch() noexcept { return mappingWatch; }
    /** The calibration question's look, as its timer makes it; nothing once it has looked. */
    void lookForCalibrationQuestion();

    /** How often the mapping-change count is looked at, in ms of the processor's clock. */
    static constexpr int mappingWatchMs = 300;
    /** How often the watch's timer wakes it to read the clock, in ms: a third of the period, so
        a look comes at most this late and a resting window wakes seldom for it. */
    static constexpr int mappingWatchTickMs = mappingWatchMs / 3;

    //==============================================================================
    // What the tests and the other panels look at.

    qarn::ui::SoundModelOverlay* getSoundModelOverlay() const noexcept { return soundModelOverlay.get(); }
    qarn::ui::EffectsOverlay* getEffectsOverlay() const noexcept { return effectsOverlay.get(); }
    qarn::ui::PedalboardOverlay* getPedalboardOverlay() const noexcept { return pedalboardOverlay.get(); }
    qarn::ui::MidiMapOverlay* getMidiMapOverlay() const noexcept { return midiMapOverlay.get(); }
    qarn::ui::AboutPanel* getAboutPanel() const noexcept { return aboutPanel.get(); }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getSubtitleLabel() noexcept { return subtitleLabel; }
    juce::Rectangle<int> getWordmarkArea() const noexcept { return wordmarkArea; }
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }
    qarn::ui::SynthPanel& getSynthPanel() noexcept { return *synthPanel; }
    qarn::ui::MonitorStrip& getMonitorStrip() noexcept { return *monitorStrip; }
    qarn::ui::PatternEditor& getPatternEditor() noexcept { return *patternEditor; }
    qarn::ui::PresetBar& getPresetBar() noexcept { return *presetBar; }
    qarn::ui::MidiLearnCatcher& getLearnCatcher() noexcept { return *learnCatcher; }
    int getUpperGrooveY() const noexcept { return upperGrooveY; }

    /** The veil over the strip above an open lower overlay. It takes no clicks: they reach what
        lies under it, so a click on the lit key closes its overlay again. */
    class TopDim : public juce::Component
    {
    public:
        TopDim();
        void paint (juce::Graphics& g) override;

        /** In the veil's own coordinates; empty for none. */
        juce::Rectangle<int> cutOut;
    };
    TopDim& getTopDim() noexcept { return topDim; }

    /** The line across the top of the window while the standalone program's audio runs on its
        silent device; hidden otherwise. */
    juce::Label& getAudioOutputLine() noexcept { return audioOutputLine; }
    static constexpr int audioOutputLineHeight = 24;

    /** The size limits: the window's own, held to what fits, with the frame around the editor,
        into the work area of the screen the window lies on, and never below the minimum. While
        one edge is stretched the opposite one stays, so the stretched edge stops at the work
        area's. */
    class ScreenFit : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit ScreenFit (VantorelAudioProcessorEditor& window);
        /** Fits the limits to the screen as the window lies now, for a stretch of the edges named. */
        void fit (bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight);
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;

    private:
        VantorelAudioProcessorEditor& owner;
    };

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    template <typename Overlay>
    void openLowerOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)());
    template <typename Overlay>
    void dropLowerOverlay (std::unique_ptr<Overlay>& overlay);
    template <typename Overlay>
    void toggleLowerOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)());
    /** The dialogs the processor has kept for the window: a state it could not read and a
        settings file it moved aside, each shown once. */
    void showStoredProblems();
    /** Shows or hides the line on the missing audio output as the news says, and lays out again
        when that changed. */
    void syncAudioOutputLine();
    /** Shares the mappings and shows the sentence of a file that could not be written. */
    void shareMappingAndTell (bool alsoOpenInstances);

    std::shared_ptr<qarn::ui::PanelLookAndFeelInstall> look;
    VantorelAudioProcessor& processorRef;
    juce::Label titleLabel, subtitleLabel;
    juce::Rectangle<int> wordmarkArea;
    juce::TextButton optionsButton { "options" };
    std::unique_ptr<qarn::ui::SynthPanel> synthPanel;
    std::unique_ptr<qarn::ui::MonitorStrip> monitorStrip;
    std::unique_ptr<qarn::ui::PatternEditor> patternEditor;
    std::unique_ptr<qarn::ui::PresetBar> presetBar;
    int upperGrooveY = 0;
    std::unique_ptr<qarn::ui::MidiLearnCatcher> learnCatcher;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<qarn::ui::AboutPanel> aboutPanel;
    std::unique_ptr<qarn::ui::MidiMapOverlay> midiMapOverlay;
    std::unique_ptr<qarn::ui::EffectsOverlay> effectsOverlay;
    std::unique_ptr<qarn::ui::SoundModelOverlay> soundModelOverlay;
    std::unique_ptr<qarn::ui::PedalboardOverlay> pedalboardOverlay;
    TopDim topDim;
    ScreenFit screenFit { *this };
    qarn::ui::FocusReturnAfterDialogs focusReturn { *this };
    qarn::ui::KnobEdgeDrag knobEdgeDrag;
    std::shared_ptr<juce::ChangeBroadcaster> panelColourNews;   // the process-wide panel-colour news
    juce::Component::SafePointer<juce::Slider> midiSlider;      // the slider a MIDI gesture moves
    double lastMidiValueMs = 0.0;                               // on the processor's clock
    int lastSeenMappingCount = 0;                               // the processor's mapping-change count
    MappingWatch mappingWatch { *this };

    // Whether the standalone program's audio runs on its silent device, and the line that says so.
    std::shared_ptr<qarn::AudioOutputNews> audioOutputNews;
    juce::Label audioOutputLine;

    /** Asks for the calibration once, calibrationQuestionDelayMs on the processor's clock after
        the window opened, when the window shows by then; owned, so nothing outlives the window. */
    class CalibrationQuestion final : private juce::Timer
    {
    public:
        explicit CalibrationQuestion (VantorelAudioProcessorEditor& window);
        ~CalibrationQuestion() override { stopTimer(); }
        /** The timer's look, also made through lookForCalibrationQuestion by tests that move
            the clock. */
        void check();

    private:
        void timerCallback() override { check(); }
        VantorelAudioProcessorEditor& window;
        double dueMs = 0.0;
        bool looked = false;   // the one look is made: shown or not, nothing more is asked
    };
    std::unique_ptr<CalibrationQuestion> calibrationQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessorEditor)
};
