// The fixed list of pedal types a pedal-board slot can hold.
#pragma once

#include "sound/stomp/Pedal.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace stomp
{

    /** One pedal type. The id is what a slot's type parameter stores; 0 is the empty slot and has no
        record. A levelLabel means the pedal takes the slot's third knob as a parameter of its own
        (through Pedal::setLevel), so the chain applies no level gain to that slot. */
    struct PedalType
    {
        std::int32_t id;
        const char* name;
        const char* characterLabel;
        const char* driveHelp;
        const char* characterHelp;
        std::uint32_t colour;                                  // ARGB
        std::function<std::unique_ptr<dsp::Pedal>()> create;   // a new pedal, never null
        const char* driveLabel;
        const char* levelLabel;   // nullptr: the third knob is the slot's level
        const char* levelHelp;    // nullptr unless levelLabel is set
        const char* category;     // "Distortions", "Extreme", "Amps" or "Utilities"
    };

    /** The fifteen records in id order, built once (thread-safe static initialisation) and never changed.
        Only pedalCatalog() calls it. */
    [[nodiscard]] const std::vector<PedalType>& buildPedalCatalog();

    /** Pointers to the fifteen records in id order; they stay valid for the life of the process.
        Any thread but the audio thread: every call allocates the returned vector. */
    [[nodiscard]] std::vector<const PedalType*> pedalCatalog();

    /** The record with this id, or nullptr (0, negative ids, ids the catalog does not hold).
        Any thread but the audio thread (it allocates). */
    [[nodiscard]] const PedalType* findPedalType (int id);

    /** "Empty" for 0, the record's name, or "Pedal <id> (not in this version)" for an id that a newer
        version may know. Any thread but the audio thread. */
    [[nodiscard]] juce::String pedalDisplayName (int id);

}   // namespace stomp
