// The seeded randomiser: generating, reshaping, re-pitching and evolving patterns within a scale.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/Pattern.h"
#include "domain/RandomizerSettings.h"
#include "domain/Scales.h"

#include <cstdint>
#include <optional>

namespace qarn::domain
{
    /** Makes and changes patterns by chance. Counter-based: every random number is a function of
        the caller's 64-bit seed, an index (normally the step) and a channel, so there is no
        generator state and no order of draws. The same seed, settings, scale, weights and input
        give the same pattern on every machine, and turning one dial only changes the decisions
        that read it, so turning it back restores the earlier pattern.

        Every pattern operation works on the playing steps (step count held to 1-16) only and packs
        its result over its input, so step count, triplet flag, location and the steps past the
        step count stay. Pure functions; they never fail and may run on any thread. The results
        depend on exact IEEE double arithmetic: the file is built without floating-point
        contraction, and never with -ffast-math.

        Random channels: 0 whether a step sounds (and the tie lane), 2 the degree, 3 the octave,
        6-9 the per-step part of the tie, slide, accent and root lane thresholds, 10-13 (at index
        64) the rotation of those lanes' templates, 14 octave changes when reshaping; evolving
        reads 9-15 for its own decisions. */
    struct PatternRandomizer
    {
        PatternRandomizer() = delete;

        /** The lanes a threshold is drawn for. */
        static constexpr std::int32_t tieLane = 0, slideLane = 1, accentLane = 2, rootLane = 3;

        /** The output function of the SplitMix64 generator, modulo 2^64. */
        [[nodiscard]] static std::uint64_t splitMix64 (std::uint64_t z) noexcept;

        /** A number in [0, 1) from the seed, index and channel. index * 16 + channel wraps as a
            signed 32-bit number, so every index and channel gives a defined result. */
        [[nodiscard]] static double randomUnit (std::uint64_t seed, std::int32_t index, std::int32_t channel) noexcept;

        /** The threshold in [0, 1) a lane's dial must exceed to set its flag at the step. A
            16-step template, rotated by 0-2 steps once per seed and lane, puts the thresholds of
            favoured positions low, so a dial of 1/3 sets only those and a dial of 1 sets all. The
            root lane's threshold at step 0 is 0, so any root dial makes the first note a root. */
        [[nodiscard]] static double laneThreshold (std::uint64_t seed, std::int32_t step, std::int32_t lane) noexcept;

        /** The scale degree x falls on when the enabled degrees are laid end to end by weight;
            0 when no enabled degree has a weight above 0. */
        [[nodiscard]] static std::int32_t pickWeightedDegree (double x, const ScaleSpec& scale, const NoteWeights& weights) noexcept;

        /** Like pickWeightedDegree with the root left out (every other degree weighted 1 when
            none has a weight); 0 when the root is the only enabled degree, -1 with no scale set. */
        [[nodiscard]] static std::int32_t pickNonRootDegree (double x, const ScaleSpec& scale, const NoteWeights& weights) noexcept;

        /** The root when the roots dial beats the step's root-lane threshold, else a weighted pick with x. */
        [[nodiscard]] static std::int32_t drawDegree (std::uint64_t seed, std::int32_t step, double x, double roots,
                                                      const ScaleSpec& scale, const NoteWeights& weights) noexcept;

        /** The pitch 0-48 of the degree in an octave row chosen with x: the home row 2 unless x
            falls within the degree's octave share, then one of the other allowed rows that hold
            the degree; without row 2 allowed, any allowed row that holds it (row 2 when none). */
        [[nodiscard]] static std::int32_t chooseOctavePitch (std::int32_t degree, double x, const ScaleSpec& scale,
                                                             const RandomizerSettings& settings) noexcept;

        /** The pitch count scale notes away in the direction (+1 up, -1 down), counting only
            degrees with a weight above 0; nothing when that leaves 0-48, or for a direction of 0.
            A count of 0 or less gives the pitch itself. */
        [[nodiscard]] static std::optional<std::int32_t> moveByDegrees (std::int32_t pitch, std::int32_t direction,
                                                                        std::int32_t count, const ScaleSpec& scale,
                                                                        const NoteWeights& weights) noexcept;

        /** The share 0-1 of the steps that lowering a dial from old to now affects. */
        [[nodiscard]] static double dialDecrease (double old, double now) noexcept;

        /** The share 0-1 of the steps that raising a dial from old to now affects. */
        [[nodiscard]] static double dialIncrease (double old, double now) noexcept;

        /** A whole new line over the playing steps from the five dials. A tie only follows a
            sounding step, so a step after a rest that sounds is always a note. */
        [[nodiscard]] static Pattern generateFromDials (const Pattern& pattern, std::uint64_t seed,
                                                        const RandomizerSettings& settings, const ScaleSpec& scale,
                                                        const NoteWeights& weights) noexcept;

        /** The base reshaped by how far each dial of now lies from old: removed and added notes,
            ties, flags, roots and octaves move only where the dial change reaches. The base comes
            back unchanged when the two settings are equal, whatever the seed. */
        [[nodiscard]] static Pattern shapePattern (const Pattern& base, std::uint64_t seed, const RandomizerSettings& old,
                                                   const RandomizerSettings& now, const ScaleSpec& scale,
                                                   const NoteWeights& weights) noexcept;

        /** Redraws one lane of the playing note steps against the probability: kind 0 ties (the
            existing ties resolved first: a tie after a note becomes that note, an orphan tie a
            rest), 1 slides, 2 accents. Flags are overwritten both ways. Another kind changes nothing. */
        [[nodiscard]] static Pattern randomizeLane (const Pattern& pattern, std::uint64_t seed, std::int32_t kind,
                                                    double probability) noexcept;

        /** Every playing step becomes a note of a freshly drawn degree in its octave row (rows as
            stepOctaveRows gives them); ties and rests that become notes have no accent or slide. */
        [[nodiscard]] static Pattern randomizeAllNotes (const Pattern& pattern, std::uint64_t seed, const ScaleSpec& scale,
                                                        const NoteWeights& weights, const OctaveRows& rows,
                                                        double roots) noexcept;

        /** The same new pitches as randomizeAllNotes, for the playing note steps only. */
        [[nodiscard]] static Pattern randomizeNotePitches (const Pattern& pattern, std::uint64_t seed,
                                                           const ScaleSpec& scale, const NoteWeights& weights,
                                                           const OctaveRows& rows, double roots) noexcept;

        /** Each playing note up to C4 keeps its degree and moves to an allowed octave row drawn
            uniformly among those that hold it; with none allowed it stays. */
        [[nodiscard]] static Pattern randomizeOctaves (const Pattern& pattern, std::uint64_t seed, std::int32_t root,
                                                       const RandomizerSettings& settings) noexcept;

        /** One evolve step: notes move to neighbouring scale degrees, jump octaves, lose or gain
            accents and slides, drop out, and rests fill in next to earlier notes, more often the
            larger the amount (held to 0-1; 0 or less, or NaN, changes nothing). With keepRoots,
            notes on the root neither move nor drop, though their flags may flip. */
        [[nodiscard]] static Pattern mutatePattern (const Pattern& pattern, std::uint64_t seed, double amount,
                                                    bool keepRoots, const ScaleSpec& scale,
                                                    const NoteWeights& weights) noexcept;
    };
}
