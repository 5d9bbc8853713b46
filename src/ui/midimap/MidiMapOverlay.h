// The MIDI map: the editor's mapping mode over the whole editor. It veils the editor, outlines
// every learnable control, labels the mapped ones with their controller, learns on a click,
// forgets on a right-click, and holds the buttons for clearing, exporting, importing and the
// map presets in a bar across the top. All mapping changes go through the processor; the
// overlay owns nothing but its view. Message thread.
#pragma once

#include "midimap/MidiMapping.h"
#include "ui/kit/PaintCache.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    struct FileChooserRequest;

    /** One learnable control as the overlay shows it; bounds in the overlay's coordinates. */
    struct MapTarget
    {
        juce::String target;
        juce::String name;
        juce::Rectangle<int> bounds;
    };

    /** The 1-based position of the first device whose identifier is identifier (only when that
        is not empty), else of the first whose name is name (only when that is not empty); -1
        when neither finds one. */
    [[nodiscard]] int findPortIndex (const juce::Array<juce::MidiDeviceInfo>& devices,
                                     const juce::String& identifier, const juce::String& name);

    /** Built by the editor over its whole area, at most one at a time; the editor deletes it
        in onClose. Closing it, or deleting it, ends any learning. Answers of menus, choosers and
        dialogs that arrive after it is gone do nothing.

        Over the editor it is opaque: it keeps the veiled picture of the window below it with its
        marks in an image and draws that. The window tells it where anything below repaints (the
        map watches the window's repaints while it lives), and that part is painted again; the
        marks' key (every target's place, name and mapping, and the control being learned) makes
        the whole picture new when it changes. While learning, the tick repaints only the
        blinking mark. */
    class MidiMapOverlay : public juce::Component,
                           public juce::ChangeListener,
                           public juce::Timer
    {
    public:
        static constexpr int barHeight = 52;
        /** Blink and status period, ms. */
        static constexpr int tickMs = 400;
        /** Presets menu ids: built-in maps from 1, the user's files from 100. */
        static constexpr int firstUserPresetId = 100, noUserPresetsId = 99, savePresetId = 900, showFolderId = 901;

        /** editor is the window the map lies over: its learnable controls are the ones outlined. */
        MidiMapOverlay (VantorelAudioProcessor& processor, juce::Component& editor);
        ~MidiMapOverlay() override;

        /** Set by the owner, which deletes the overlay in it; always called from a posted call. */
        std::function<void()> onClose;

        /** Ends learning, then posts the call of onClose. */
        void close();

        /** Posts the call of onClose; nothing when the overlay is gone by then. */
        void closeAsync();

        /** Builds the status line and shows it when it differs from the line shown. */
        juce::String statusText();

        /** The preset question's first choice, no controller input: the host's track then listens
            in a DAW, the MIDI inputs of the audio settings in the standalone program. */
        juce::String noInputChoice() const;

        /** The editor's learnable controls that show here, in collection order. */
        std::vector<MapTarget> collectTargets();
        /** The area of the map a control's learn mark covers: its box and its label. */
        static juce::Rectangle<int> learnMarkArea (const MapTarget& control);

        /** The smallest target holding the point; the earlier one on equal areas. */
        std::optional<MapTarget> targetAt (juce::Point<int> point);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void parentHierarchyChanged() override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseMove (const juce::MouseEvent& event) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        void timerCallback() override;

        // The buttons' actions.
        void confirmClearAll();
        void exportMap();
        void exportChosen (const juce::File& chosen);
        void importMap();
        void importChosen (const juce::File& chosen);
        void showPresetsMenu();
        void askPresetName();
        void savePreset (int button, const juce::String& text);

        juce::Rectangle<int> getTopBar() const noexcept { return topBar; }
        const juce::Label& getHelpLabel() const noexcept { return helpLabel; }
        const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
        juce::TextButton& getDoneButton() noexcept { return doneButton; }
        juce::TextButton& getExportButton() noexcept { return exportButton; }
        juce::TextButton& getImportButton() noexcept { return importButton; }
        juce::TextButton& getClearAllButton() noexcept { return clearAllButton; }
        juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
        bool isBlinking() const noexcept { return blink; }

    private:
        struct PresetChoice;
        class WindowWatch;

        /** The targets that show, without asking whether the editor shows (a paint knows it does). */
        std::vector<MapTarget> collectShowingTargets();
        /** What the marks show: every target's place, id and mapping text, and the learn target. */
        void addMarksToKey (PaintKey& key, const std::vector<MapTarget>& targets);
        /** The veil, the marks and the bar, over whatever the graphics hold. */
        void paintMarks (juce::Graphics& g, const std::vector<MapTarget>& targets);
        /** The editor as it shows under the map: its own paint and every child below the map. */
        void paintWindowBelow (juce::Graphics& g);
        void watchWindow();
        void stopWatchingWindow();
        /** The learn mark of the control being learned, when it shows; empty otherwise. */
        juce::Rectangle<int> learningMarkArea();

        void presetChosen (int id, const PresetChoice& choice);
        void offerMapPreset (const juce::String& name, const std::vector<MidiMapping>& entries,
                             const juce::String& description, const juce::String& savedPort,
                             const juce::String& savedPortName);
        void useMapPreset (int button, int choice, const std::vector<MidiMapping>& entries,
                           const juce::Array<juce::MidiDeviceInfo>& devices);
        /** Asks for a map file; the answer (an empty file when cancelled) goes to chosen while
            the overlay exists. */
        void chooseMapFile (const FileChooserRequest& request, void (MidiMapOverlay::*chosen) (const juce::File&));
        /** "Not saved" with the writer's sentence. */
        void showNotSaved (const juce::String& error);

        VantorelAudioProcessor& processor;
        juce::Component& editor;
        const bool inDaw;
        juce::Rectangle<int> topBar;
        juce::Label helpLabel, statusLabel;
        juce::TextButton doneButton { "done" }, exportButton { "export..." }, importButton { "import..." },
            clearAllButton { "clear all" }, presetsButton { "presets..." };
        bool blink = false;
        WindowWatch* watch = nullptr;   // owned by the editor as its cached image
        juce::Image picture;            // the window below, veiled and marked, at pictureScale
        int pictureScale = 0;
        juce::RectangleList<int> stalePicture;
        PaintKey marksKey, scratchKey;
        PaintKey shownMarks;   // what the marks showed at the last change news

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapOverlay)
    };
}
