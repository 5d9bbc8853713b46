// What the pattern editor's file actions share: the question buttons, the list of a reader's
// notes, the open and import choosers, the default name of a saved pattern and the sentence on
// muted steps. Message thread.
#pragma once

#include "domain/Pattern.h"
#include "ui/kit/Seams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** {label, "Cancel"}: the cancelling choice last. */
    [[nodiscard]] juce::StringArray buttonsWithCancel (const juce::String& label);

    /** The first shown notes as lines "\n- " + note, then, for more than shown,
        "\n- ... and " + the number left + " more (all in the log)"; no notes give nothing. */
    [[nodiscard]] juce::String formatNoteList (const std::vector<std::string>& notes, std::size_t shown = 6);

    /** Writes the heading, then every note as "- " + note, to the process's log, each a dated line:
        the whole list that formatNoteList promises is "all in the log". Nothing for no notes; a
        log that cannot be written changes nothing. */
    void logNoteList (const juce::String& heading, const std::vector<std::string>& notes);
    void logNoteList (const juce::String& heading, const juce::StringArray& notes);

    /** "Open a pattern (.vntr, .syx, SynthTribe .seq or TB-03 .PRM)" at start. */
    [[nodiscard]] FileChooserRequest makeOpenPatternChooser (const juce::File& start);

    /** "Import a MIDI file" at start. */
    [[nodiscard]] FileChooserRequest makeImportMidiChooser (const juce::File& start);

    /** "group1_pattern01" to "group4_pattern16" from the pattern's location; "pattern" without one. */
    [[nodiscard]] juce::String patternFileStem (const domain::Pattern& pattern);

    /** The report with the sentence on the current slot's audible muted steps put in front (and a
        blank line between when the report is not empty); the report alone when none is muted. */
    [[nodiscard]] juce::String mutedStepsNote (VantorelAudioProcessor& processor, const juce::String& report);

    /** The tempo the MIDI files are written at, in beats per minute: the parameter's value, or
        120 when there is no such parameter (nullptr). */
    [[nodiscard]] double exportTempoFrom (const std::atomic<float>* tempo) noexcept;
}
