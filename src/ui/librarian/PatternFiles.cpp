// The shared texts and choosers of the pattern file actions.
#include "ui/librarian/PatternFiles.h"

#include "domain/Mutes.h"
#include "processor/LogSink.h"
#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"

namespace qarn::ui
{
    juce::StringArray buttonsWithCancel (const juce::String& label)
    {
        return { label, "Cancel" };
    }

    // Eight notes with shown at 6 give six lines and then "... and 2 more". The remainder is taken
    // only when there are more notes than shown, so the unsigned subtraction cannot wrap.
    juce::String formatNoteList (const std::vector<std::string>& notes, std::size_t shown)
    {
        juce::String text;
        for (std::size_t i = 0; i < notes.size() && i < shown; ++i)
            text << "\n- " << fromReader (notes[i]);
        if (notes.size() > shown)
            text << "\n- ... and " << static_cast<int> (notes.size() - shown) << " more (all in the log)";
        return text;
    }

    // Converts the notes and hands them to the juce::StringArray overload, which does the check
    // for an empty list and the writing.
    void logNoteList (const juce::String& heading, const std::vector<std::string>& notes)
    {
        juce::StringArray lines;
        for (const auto& note : notes)
            lines.add (fromReader (note));
        logNoteList (heading, lines);
    }

    void logNoteList (const juce::String& heading, const juce::StringArray& notes)
    {
        if (notes.isEmpty())
            return;
        // Heading and notes go to the log in a single write call, and its result is deliberately
        // dropped.
        juce::StringArray lines { heading };
        for (const auto& note : notes)
            lines.add ("- " + note);
        (void) logging::LogSink::shared()->write (lines);
    }

    FileChooserRequest makeOpenPatternChooser (const juce::File& start)
    {
        // The .prm extension is listed in both cases because the TB-03's files end in .PRM and
        // some systems' file filters distinguish case.
        return { "Open a pattern (.vntr, .syx, SynthTribe .seq or TB-03 .PRM)", start, "*.vntr;*.syx;*.seq;*.prm;*.PRM",
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    }

    FileChooserRequest makeImportMidiChooser (const juce::File& start)
    {
        return { "Import a MIDI file", start, "*.mid;*.midi",
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    }

    juce::String patternFileStem (const domain::Pattern& pattern)
    {
        if (! pattern.location)
            return "pattern";
        // Locations count from 0 and names from 1: group 0, pattern 4 gives "group1_pattern05".
        // The two digits make the files of a group sort in pattern order.
        return "group" + juce::String (pattern.location->group + 1) + "_pattern" + juce::String (pattern.location->pattern + 1).paddedLeft ('0', 2);
    }

    juce::String mutedStepsNote (VantorelAudioProcessor& processor, const juce::String& report)
    {
        // Both reads take the main lock; only the message thread changes either between them.
        const auto muted = domain::audibleMutedSteps (processor.getEditedPattern(), processor.getSlotEditState().muteMask);
        if (muted == 0)
            return report;

        juce::StringArray steps;
        // Bit 0 stands for step 1, so a mask of 0x0011 is listed as "1, 5".
        for (int step = 0; step < 16; ++step)
            if (((muted >> step) & 1u) != 0)
                steps.add (juce::String (step + 1));

        auto text = "Muted steps (" + steps.joinIntoString (", ") + ") are saved as rests, as you hear them; in Vantorel they stay muted.";
        if (report.isNotEmpty())
            text << "\n\n"
                 << report;
        return text;
    }

    double exportTempoFrom (const std::atomic<float>* tempo) noexcept
    {
        return tempo != nullptr ? static_cast<double> (tempo->load()) : 120.0;
    }
}
