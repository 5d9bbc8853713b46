// The 16-step pattern value as the TD-3-MO stores it, and its editable step view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qarn::domain
{
    /** One of the sixteen stored entries. The tie and rest bytes of entry i belong to step i; the
        note, accent and slide of entry k belong to the k-th step whose tie and rest bytes are equal.
        The low 7 bits of the note byte are the pitch (0-48 = C0-C4, MIDI note = pitch + 12); bit 7
        only ever comes from the unit and passes through unchanged. */
    struct PatternEntry
    {
        std::uint8_t note = 0;
        std::uint8_t accent = 0;
        std::uint8_t slide = 0;
        std::uint8_t tie = 0;
        std::uint8_t rest = 0;

        bool operator== (const PatternEntry&) const noexcept = default;
    };

    /** A unit memory address: group 0-3 and pattern 0-15 (shown as 1-4 and 1-16).
        Memory slot = group * 16 + pattern. */
    struct PatternLocation
    {
        std::int32_t group = 0;
        std::int32_t pattern = 0;

        bool operator== (const PatternLocation&) const noexcept = default;
    };

    /** One pattern. Default construction gives sixteen C0 notes (every byte 0), which is what the
        decoders start from; the system's empty pattern is makeEmptyPattern(). All sixteen steps
        always exist: the step count only says how many of them play. */
    struct Pattern
    {
        std::array<PatternEntry, 16> entries {};
        std::int32_t stepCount = 16;
        bool triplet = false;
        std::optional<PatternLocation> location;

        /** Compares every entry byte for byte (spare entries included), the step count, the
            triplet flag and the location. */
        bool operator== (const Pattern&) const noexcept = default;
    };

    enum class StepState : std::int32_t
    {
        note = 0,
        tie = 1,
        rest = 2
    };

    /** One step of the editable view. noteIndex is the entry the step holds, -1 for none; note,
        accent and slide are copies of that entry's bytes (0 when the step holds none). */
    struct PatternStep
    {
        StepState state = StepState::rest;
        std::int32_t noteIndex = -1;
        std::uint8_t note = 0;
        std::uint8_t accent = 0;
        std::uint8_t slide = 0;

        /** States are compared; note, accent and slide only for note steps; noteIndex never. */
        bool operator== (const PatternStep& other) const noexcept
        {
            if (state != other.state)
                return false;
            if (state != StepState::note)
                return true;
            return note == other.note && accent == other.accent && slide == other.slide;
        }
    };

    using PatternSteps = std::array<PatternStep, 16>;

    /** One sounding note: steps first to last, its note byte (bit 7 included), and whether it
        begins with a tie that continues no earlier span. */
    struct NoteSpan
    {
        std::int32_t first = 0;
        std::int32_t last = 0;
        std::uint8_t pitch = 0;
        bool startsWithTie = false;

        bool operator== (const NoteSpan&) const noexcept = default;
    };

    /** Sixteen rests of C2, step count 16, straight, no location. */
    Pattern makeEmptyPattern() noexcept;

    /** Audio-thread safe: works on fixed-size values only. */
    PatternSteps unpackSteps (const Pattern& pattern) noexcept;

    /** Replaces the steps of the base pattern. A step whose state did not change keeps its tie and
        rest bytes exactly; entries past the last held one keep their bytes. */
    Pattern packSteps (Pattern base, const PatternSteps& steps) noexcept;

    /** The sounding notes over all sixteen steps, ordered by first step. Allocates its list. */
    std::vector<NoteSpan> noteSpans (const Pattern& pattern);

    /** How many steps play: the step count held to 1-16, whatever a file or the unit put there. */
    [[nodiscard]] std::int32_t playingLength (const Pattern& pattern) noexcept;

    Pattern withStepCount (Pattern pattern, std::int32_t count) noexcept;
    Pattern withTriplet (Pattern pattern, bool triplet) noexcept;

    /** Every step a rest; step count, triplet flag and location kept. */
    Pattern clearSteps (Pattern pattern) noexcept;

    /** clearSteps, then step count 16 and straight timing; location kept. */
    Pattern resetToEmpty (Pattern pattern) noexcept;

    /** Note steps among the playing steps whose pitch (bit 7 cleared) lies below C1. */
    std::int32_t countNotesBelowC1 (const Pattern& pattern) noexcept;
}
