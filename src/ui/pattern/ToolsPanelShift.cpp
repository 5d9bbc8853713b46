// The tools panel's shift arrows and revert: rotating the played steps, transposing the played
// notes by semitones or scale degrees, and going back to before a run of such presses.
#include "ui/pattern/ToolsPanel.h"

#include "domain/NoteEdits.h"
#include "processor/ScaleShift.h"

namespace qarn::ui
{
    void ToolsPanel::shiftOrTranspose (int kind, int direction)
    {
        const auto current = processor.getEditedPattern();

        // A run goes on while the pattern is still what its last press made.
        const auto runGoesOn = patternBeforeShifts.has_value() && lastShiftResult.has_value() && current == *lastShiftResult;
        if (! runGoesOn)
            patternBeforeShifts = current;

        Pattern result = current;
        juce::String description;
        if (kind == 0)
        {
            // Whole steps, so a note keeps its byte (bit 7 included) when it only moves in time.
            if (direction != 0)
                result = domain::rotateSteps (current, direction);
            description = direction >= 1 ? "Shift right" : "Shift left";
        }
        else if (toolSettings.byDegree)
        {
            result = domain::transposeByDegrees (current, scaleOf (toolSettings), direction);
            description = direction >= 1 ? "Transpose up a degree" : "Transpose down a degree";
        }
        else
        {
            result = domain::transposeInRange (current, direction);
            description = direction >= 1 ? "Transpose up" : "Transpose down";
        }

        lastShiftResult = result;

        const auto before = processor.getEditedPattern();
        processor.setEditedPattern (result);
        processor.recordPatternChange (before, description);
        updateControlStates();
    }

    void ToolsPanel::resetShifts()
    {
        if (! patternBeforeShifts.has_value())
            return;

        // The restored pattern is the run's last result, so the run survives the change broadcast.
        lastShiftResult = patternBeforeShifts;
        processor.editPattern (*patternBeforeShifts, "Reset shifts");
        updateControlStates();
    }
}
