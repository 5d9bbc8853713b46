// The result of a pass recording, shown by the pattern editor. Message thread.
#include "ui/pattern/PatternEditor.h"

#include "ui/shell/PanelDialog.h"

namespace qarn::ui
{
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
