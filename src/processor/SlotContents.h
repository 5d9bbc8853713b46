// Everything one memory slot holds beside its undo history, as one record.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"
#include "domain/StepLocks.h"
#include "session/SessionState.h"

#include <optional>
#include <string>
#include <utility>

namespace qarn
{
    /** A slot's whole contents: what the slot operations move between slots, and what one of
        their undo steps gives back together. */
    struct SlotContents
    {
        /** As stored, the mutes not applied; for the current slot the edited pattern. */
        domain::Pattern pattern;
        /** Octave bands, locks and mute mask. */
        domain::SlotEditState edit;
        SlotScale scale;
        bool scaleUnset = false;
        std::optional<SlotSource> source;
        std::optional<domain::CarriedDumpBytes> carriedBytes;
        /** The two header texts of the sequence file the pattern was opened from. */
        std::optional<std::pair<std::wstring, std::wstring>> seqHeaderTexts;

        bool operator== (const SlotContents&) const = default;
    };
}
