// The sound preset record and its kinds.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qarn::presets
{
    /** Which part of the sound a preset holds. Stored as its integer in the session state; any
        value outside 0-3 is read as everything by the kind mappings. */
    enum class Kind : int
    {
        synth = 0,
        effects = 1,
        everything = 2,
        board = 3
    };

    /** The four keys a preset stores the sound model under, beside the parameter ids: the 303
        filter on (0 or 1) and its version (1-4), the 303 distortion on (0 or 1) and its voicing (1-2). */
    namespace modelKey
    {
        inline constexpr const char* filter303 = "model:filter303";
        inline constexpr const char* filter303Version = "model:filter303Version";
        inline constexpr const char* distortion303 = "model:distortion303";
        inline constexpr const char* distortionVoicing = "model:distortionVoicing";
    }

    /** One stored value: a parameter id (or one of the four "model:" keys) and the plain value in
        the parameter's own units (Hz, ms, dB, choice index, 0 or 1), never the normalised one. */
    struct ParamValue
    {
        juce::String id;
        float value = 0.0f;

        bool operator== (const ParamValue&) const noexcept = default;
    };

    /** One preset, copied by value. Values keep their stored order; an id may appear twice. */
    struct Preset
    {
        juce::String name;
        Kind kind = Kind::everything;
        std::vector<ParamValue> values;
        bool factory = false;
        juce::String file;       // full path of a listed user preset; empty for built-in ones
        juce::String category;   // menu group of a built-in preset; empty for user presets

        bool operator== (const Preset&) const = default;
    };

    /** The word stored in a preset file's "kind" attribute: "synth", "effects", "all", "board". */
    [[nodiscard]] juce::String kindFileWord (Kind kind);

    /** The name shown to the user: "Synth", "Effects", "Everything", "Pedalboard". */
    [[nodiscard]] juce::String kindDisplayName (Kind kind);

    /** The folder word under "Presets": "Synth", "Effects", "All", "Pedalboard". */
    [[nodiscard]] juce::String kindFolderWord (Kind kind);
}
