// The MIDI file and TB-03 actions of the pattern editor in their least form, and the result of a
// pass recording. Message thread.
#include "ui/pattern/PatternEditor.h"

#include "ui/shell/PanelDialog.h"

namespace qarn::ui
{
    // The MIDI file and TB-03 actions do nothing in this build; their fly-out rows are in place.
    void PatternEditor::showImportMidiChooser() {}
    void PatternEditor::importMidiFile (const juce::File&) {}
    void PatternEditor::savePrmFile() {}
    void PatternEditor::exportMidiFile() {}
    void PatternEditor::exportMidiFiles() {}
    void PatternEditor::saveToTb03() {}
    void PatternEditor::withTb03Folder (juce::Component*, std::function<void (const juce::File&)>) {}
    void PatternEditor::chooseTb03PatternToOpen (const juce::File&) {}
    void PatternEditor::confirmTb03ReadAll (juce::Component::SafePointer<juce::Component>, const juce::File&) {}
    void PatternEditor::confirmTb03SendAll (juce::Component::SafePointer<juce::Component>, const juce::File&) {}

    void PatternEditor::showRecordingResult (std::vector<domain::Pattern> patterns)
    {
        const auto withNotes = std::any_of (patterns.begin(), patterns.end(), [] (const domain::Pattern& p)
                                            { return ! domain::noteSpans (p).empty(); });
        if (! withNotes)
        {
            showMessage (this, "Nothing recorded", "The recording kept no pattern with a note, so nothing changed.");
            return;
        }

        const auto count = static_cast<int> (patterns.size());
        // Writing into slots and saving as files are the librarian's; until then every answer
        // leaves the memory as it is.
        PanelDialog::show (this, "Recorded " + juce::String (count) + (count == 1 ? " pattern" : " patterns"),
                           "Write them into memory slots, save them as files, or discard them.",
                           { "Write to slots...", "Save as files...", "Discard" }, [] (int) {});
    }
}
