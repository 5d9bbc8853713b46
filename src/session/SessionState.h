// The session of one processor: everything that travels with the host project.
#pragma once

#include "domain/Pattern.h"
#include "domain/Scales.h"
#include "domain/StepLocks.h"
#include "domain/ToolSettings.h"
#include "midimap/MidiMapping.h"
#include "sound/CalibrationValues.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qarn
{
    /** A slot's own scale; absent when the slot has none. */
    using SlotScale = std::optional<domain::ScaleSpec>;

    /** Where a slot's pattern came from. A saved session names the unit and a file ("unit",
        "file"); none is only ever asked for, to forget a source. */
    enum class SlotOrigin : std::int32_t
    {
        none = 0,
        unit = 1,
        file = 2
    };

    /** The origin of the number callers have used for it: 0 none, 1 the unit, 2 a file; nothing
        for any other number. */
    [[nodiscard]] constexpr std::optional<SlotOrigin> slotOriginOf (int number) noexcept
    {
        if (number < 0 || number > 2)
            return std::nullopt;
        return static_cast<SlotOrigin> (number);
    }

    /** Where a slot's pattern came from, kept as it came in (with the slot's mutes applied), so
        that later edits show. */
    struct SlotSource
    {
        SlotOrigin origin = SlotOrigin::none;
        domain::Pattern pattern;

        bool operator== (const SlotSource&) const noexcept = default;
    };

    /** A slot change for the audio thread to make at the end of the playing pattern. Serials count
        from 1; a slot of -1 cancels whatever was queued. */
    struct QueuedSlotChange
    {
        std::int32_t serial = 0;
        std::int32_t slot = -1;
        domain::Pattern pattern = domain::makeEmptyPattern();   // the slot's pattern with its mutes

        bool operator== (const QueuedSlotChange&) const noexcept = default;
    };

    constexpr int slotCount = 64;

    /** Slot s of a new session: sixteen rests of C2 at location {s / 16, s % 16}. Callers pass 0-63. */
    domain::Pattern initialSlotPattern (int slot) noexcept;

    // What the session keeps of a value a caller hands in: the nearest value the saved session's
    // reader accepts, so that a session the system writes always reads back.

    /** Step count held to 1-16, every flag byte 1 when set and 0 when not; note bytes as they are. */
    domain::Pattern storablePattern (domain::Pattern pattern) noexcept;
    /** Each band held to -1..4; unset bands stay unset. */
    std::array<std::int8_t, 16> storableBands (std::array<std::int8_t, 16> bands) noexcept;
    /** The root taken modulo 12, the mask cut to its twelve degrees. */
    SlotScale storableScale (SlotScale scale) noexcept;
    /** Bits past step 16 cleared. */
    std::uint32_t storableStepMask (std::uint32_t mask) noexcept;
    domain::StepLocks storableLocks (domain::StepLocks locks) noexcept;

    /** The whole session model, a plain value copied and assigned member by member. The processor
        keeps one and reads or writes it only under its main lock; the audio thread never sees it.
        parameters is filled only in copies made for saving and by the session reader; copying
        shares the tree, as juce::ValueTree does. */
    struct SessionState
    {
        /** A MIDI clock output: "@td3" the unit's output, "@tb03" the TB-03's, anything else a
            MIDI output's identifier. name is what the ports panel shows. */
        struct ClockTarget
        {
            juce::String identifier;
            juce::String name;

            bool operator== (const ClockTarget&) const = default;
        };

        SessionState();

        juce::String midiInputIdentifier, midiInputName;
        juce::String controllerInputIdentifier, controllerInputName;
        juce::String notesInputIdentifier, notesInputName;
        std::int32_t notesInChannel = 0;      // 0 any, 1-16
        std::int32_t controllerChannel = 0;   // 0 any, 1-16
        juce::String midiOutputIdentifier, midiOutputName;
        juce::String patternPortIdentifier, patternPortName;
        bool clockOut = false;
        std::int32_t clockDelayMs = 0;   // -100 to 300
        std::vector<ClockTarget> clockTargets { { "@td3", "TD-3-MO midi out" } };
        juce::String tb03InputIdentifier, tb03InputName;
        juce::String tb03OutputIdentifier, tb03OutputName;
        bool sendToTd3 = false, sendToTb03 = false, tb03Controller = false, td3Controller = false, td3ReceivesTb03 = false;

        juce::String presetName { "Init" };
        std::int32_t presetKind = 2;   // 0 synth, 1 effects, 2 everything
        bool presetModified = false;
        juce::String boardPreset;
        bool boardPresetModified = false;

        CalibrationValues calibration { 30.0f, 12000.0f, 0.0f, 5.0f, 0.0f, 2.0f };
        CalibrationValues calibrationDecidedFor;   // meaningful only while calibrationDecided
        bool calibrationDecided = false;
        bool filter303 = false;
        bool distortion303 = false;
        std::int32_t filter303Version = 1;    // 1-4
        std::int32_t distortionVoicing = 1;   // 1-2
        bool modelLocked = false;

        bool patternStopped = false;
        bool changeAtEnd = false;
        std::uint32_t panelColour = 0;   // ARGB; 0 = none chosen

        domain::Pattern editedPattern;   // the current slot's live content
        std::array<domain::Pattern, slotCount> slots;
        std::array<bool, slotCount> slotFilled {};
        std::int32_t currentSlot = 0;
        std::array<SlotScale, slotCount> slotScales {};
        std::uint64_t scaleUnsetSlots = 0;                                // bit s: slot s's scale is unset
        std::array<std::array<std::int8_t, 16>, slotCount> octaveBands;   // -1 to 4, 127 unset
        std::array<domain::StepLocks, slotCount> locks {};
        std::array<std::uint32_t, slotCount> muteMasks {};   // bit k = step k
        std::array<std::optional<SlotSource>, slotCount> slotSources {};

        domain::ToolSettings toolSettings;
        std::vector<MidiMapping> mappings;
        juce::ValueTree parameters;

        /** Every field; the parameter trees by content. */
        bool operator== (const SessionState& other) const;
    };
}
