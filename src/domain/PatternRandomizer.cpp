// The seeded randomiser. Every decision reads its own (index, channel) draw; no std:: random
// distribution is used, so results are the same on every standard library.
#include "domain/PatternRandomizer.h"

#include <algorithm>
#include <cmath>

namespace qarn::domain
{
    namespace
    {
        using Self = PatternRandomizer;

        constexpr std::int32_t topPitch = 48;
        // Row numbers count octaves from the root, so row 2 starts at root + 24: pitch 24 for root
        // C, 33 for root A.
        constexpr std::int32_t homeOctave = 2;
        constexpr std::int32_t highestOctave = 4;   // bit 5 of randomOctaves; bits 6 and 7 name no row

        // Converts an index for the arrays. A negative index would wrap to a huge one, so callers
        // must pass 0 or more.
        std::size_t at (std::int32_t index) noexcept
        {
            return static_cast<std::size_t> (index);
        }

        /** The 32 bits read as a signed number, without the conversion C++17 leaves to the compiler. */
        std::int32_t asSigned32 (std::uint32_t bits) noexcept
        {
            // From 0x80000000 up, 2^32 is subtracted in 64 bits, where the result fits: 0xffffffff
            // becomes 4294967295 - 4294967296 = -1.
            return bits >= 0x80000000u ? static_cast<std::int32_t> (static_cast<std::int64_t> (bits) - 0x100000000ll)
                                       : static_cast<std::int32_t> (bits);
        }

        // Takes 64 bits so that callers can add root, row and degree without the sum overflowing
        // before it is tested.
        bool isPitch (std::int64_t pitch) noexcept
        {
            return pitch >= 0 && pitch <= topPitch;
        }

        /** Any pitch brought into 0-48 with its pitch class kept. */
        std::uint8_t folded (std::int32_t pitch) noexcept
        {
            return static_cast<std::uint8_t> (foldPitch (pitch, 0, 0));
        }

        // The bit number must be 0-31, since a larger shift is undefined. Callers pass degrees
        // 0-11 or row + 1, which is 0-5.
        bool hasBit (std::uint32_t bits, std::int32_t bit) noexcept
        {
            return ((bits >> static_cast<std::uint32_t> (bit)) & 1u) != 0;
        }

        bool isEnabled (const ScaleSpec& scale, std::int32_t degree) noexcept
        {
            return hasBit (scale.mask, degree);
        }

        /** Bit row + 1 of an octave set allows octave row row (-1 to 4). */
        bool allowsRow (std::uint8_t allowed, std::int32_t row) noexcept
        {
            return hasBit (allowed, row + 1);
        }

        // NaN and negative weights count as 0.
        double usableWeight (double weight) noexcept
        {
            return weight > 0.0 ? weight : 0.0;
        }

        // Uses the same two conditions as pickWeightedDegree, an enabled degree and a weight above
        // 0, so a false result means that function would fall back to degree 0.
        bool hasDrawableDegree (const ScaleSpec& scale, const NoteWeights& weights) noexcept
        {
            for (std::int32_t d = 0; d < 12; ++d)
                if (isEnabled (scale, d) && weights[at (d)] > 0.0)
                    return true;
            return false;
        }

        /** trunc (value), held to 0 .. count - 1 (value is expected in [0, count)). */
        std::int32_t pickIndex (double value, std::int32_t count) noexcept
        {
            // Written as a negated comparison so that NaN lands here as well, because converting
            // NaN to an integer is undefined.
            if (! (value > 0.0))
                return 0;
            // Catches a value that rounding has pushed up to count. For count 3, 2.7 gives 2 here
            // and 1.2 gives 1 below.
            if (value >= static_cast<double> (count - 1))
                return count - 1;
            return static_cast<std::int32_t> (value);
        }

        /** The octave rows, in rising order, that the allowed set permits and that hold the degree
            within 0-48. Rows run from -1 (0 for root C) up to the last one whose root lies at or
            below C4, and never past row 4. */
        struct OctaveChoice
        {
            // Six places suffice for rows -1 to 4. Only the first count of them are filled.
            std::array<std::int32_t, 6> rows {};
            std::int32_t count = 0;
        };

        OctaveChoice octaveCandidates (std::int32_t root, std::int32_t degree, std::uint8_t allowed,
                                       std::optional<std::int32_t> excluded) noexcept
        {
            OctaveChoice choice;
            // With root C, row -1 would hold pitches -12 to -1, all out of range. With root A (9)
            // it is partly usable: degree 3 gives 9 - 12 + 3 = 0.
            for (std::int32_t row = root == 0 ? 0 : -1; row <= highestOctave; ++row)
            {
                // Later rows are only higher, so the search can stop. For root 1, row 4 would
                // start at 49; C4 is then degree 11 of row 3, 1 + 36 + 11 = 48.
                if (std::int64_t { root } + 12 * row > topPitch)
                    break;
                // An empty optional equals no row, so passing nullopt excludes nothing.
                if (row == excluded || ! allowsRow (allowed, row))
                    continue;
                // A row may hold some degrees and not others: for root C, row 4 holds degree 0
                // (48) but not degree 1 (49).
                if (! isPitch (std::int64_t { root } + 12 * row + degree))
                    continue;
                choice.rows[at (choice.count++)] = row;
            }
            return choice;
        }

        double shareOf (const OctaveChances& shares, std::int32_t degree) noexcept
        {
            // The second modulo brings negative degrees into 0-11: -1 gives 11.
            return shares[at (((degree % 12) + 12) % 12)];
        }

        // Starts from a fresh step, so accent and slide are off and no stored entry is referred
        // to.
        PatternStep noteStep (std::uint8_t pitch) noexcept
        {
            PatternStep step;
            step.state = StepState::note;
            step.note = pitch;
            return step;
        }

        /** The pitch moved by count degrees, trying the other direction when the first fails. */
        std::optional<std::int32_t> moveEitherWay (std::int32_t pitch, std::int32_t direction, std::int32_t count,
                                                   const ScaleSpec& scale, const NoteWeights& weights) noexcept
        {
            // Both attempts start from the same pitch with the same count. The result is empty
            // only when neither direction works.
            if (auto moved = Self::moveByDegrees (pitch, direction, count, scale, weights))
                return moved;
            return Self::moveByDegrees (pitch, -direction, count, scale, weights);
        }

        Pattern redrawPitches (const Pattern& pattern, std::uint64_t seed, const ScaleSpec& scale,
                               const NoteWeights& weights, const OctaveRows& rows, double roots, bool everyStep) noexcept
        {
            auto steps = unpackSteps (pattern);
            const auto n = playingLength (pattern);

            for (std::int32_t i = 0; i < n; ++i)
            {
                auto& step = steps[at (i)];
                if (! everyStep && step.state != StepState::note)
                    continue;

                // Uses the same draw channel and root rule as generateFromDials, so for equal
                // seed, scale, weights and roots a step gets the same degree from both.
                const auto degree = Self::drawDegree (seed, i, Self::randomUnit (seed, i, 2), roots, scale, weights);
                const auto pitch = static_cast<std::uint8_t> (foldPitch (degree, rows[at (i)], scale.root));

                // An existing note keeps its accent and slide and changes only its pitch, while a
                // tie or rest becomes a new note with both off.
                if (step.state != StepState::note)
                    step = noteStep (pitch);
                else
                    step.note = pitch;
            }

            return packSteps (pattern, steps);
        }

        /** The octave holding most of the playing notes up to C4, the lowest on a tie, 2 for none. */
        std::int32_t homeOctaveOf (const PatternSteps& steps, std::int32_t n, std::int32_t root) noexcept
        {
            // Rows and their counts are kept as parallel lists. At most sixteen steps play, so
            // sixteen places hold even the case where every note has its own row.
            std::array<std::int32_t, 16> octaves {};
            std::array<std::int32_t, 16> counts {};
            std::size_t distinct = 0;

            for (std::int32_t i = 0; i < n; ++i)
            {
                const auto& step = steps[at (i)];
                const auto pitch = step.note & 0x7f;
                // Notes above C4 do not vote, because the shaping step leaves their pitch and
                // octave alone too.
                if (step.state != StepState::note || pitch > topPitch)
                    continue;

                const auto octave = octaveRowOf (pitch, root);
                std::size_t k = 0;
                while (k < distinct && octaves[k] != octave)
                    ++k;
                if (k == distinct)
                    octaves[distinct++] = octave;
                ++counts[k];
            }

            auto home = homeOctave;
            std::int32_t best = 0;
            // best starts at 0, so the first row found replaces the default 2. With two notes each
            // in rows 3 and 1, the counts tie and row 1 wins.
            for (std::size_t k = 0; k < distinct; ++k)
                if (counts[k] > best || (counts[k] == best && octaves[k] < home))
                {
                    best = counts[k];
                    home = octaves[k];
                }
            return home;
        }
    }

    std::uint64_t PatternRandomizer::splitMix64 (std::uint64_t z) noexcept
    {
        // The SplitMix64 mixing step. Unsigned arithmetic wraps by definition, so the result is
        // the same on every platform; changing a constant or a shift would change what every seed
        // produces.
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    double PatternRandomizer::randomUnit (std::uint64_t seed, std::int32_t index, std::int32_t channel) noexcept
    {
        // index * 16 + channel as a signed 32-bit number: computed unsigned so that it wraps
        // instead of overflowing, then read back as signed and widened with its sign.
        const std::int64_t key = asSigned32 (static_cast<std::uint32_t> (index) * 16u + static_cast<std::uint32_t> (channel));

        // The key is mixed before the seed is applied, and the result mixed again, so neighbouring
        // steps and channels do not give related numbers.
        const auto h = splitMix64 (splitMix64 (static_cast<std::uint64_t> (key)) ^ seed);
        // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
        // result is at least 0 and below 1.
        return static_cast<double> (h >> 11) * 0x1.0p-53;
    }

    // Gives the dial level at which a lane's event switches on at this step; callers compare with
    // dial > threshold. The level depends on seed, step and lane alone, so raising a dial adds
    // events without moving those already there.
    double PatternRandomizer::laneThreshold (std::uint64_t seed, std::int32_t step, std::int32_t lane) noexcept
    {
        // With threshold 0, any roots setting above 0 puts the root on the first step.
        if (lane == rootLane && step == 0)
            return 0.0;

        // Sorts the steps into three bands, with six steps in band 0, four in band 1 and six in
        // band 2. A low dial reaches band 0 first.
        static constexpr std::array<std::int32_t, 16> favoured { 0, 2, 1, 0, 2, 1, 0, 2, 0, 2, 1, 0, 2, 1, 0, 2 };

        // Channel arithmetic wraps like randomUnit's, so any lane number is defined.
        const auto channel = [lane] (std::uint32_t offset)
        { return asSigned32 (static_cast<std::uint32_t> (lane) + offset); };

        // Drawn once for the whole lane, at index 64, which lies outside the step numbers 0-15. It
        // shifts the band table by 0, 1 or 2 steps, so seeds do not all favour the same positions.
        const auto rotation = std::min (static_cast<std::int64_t> (3.0 * randomUnit (seed, 64, channel (10))), std::int64_t { 2 });
        // Adding 16 keeps the position from going negative: step 0 with rotation 2 gives -2, then
        // 14.
        const auto position = ((std::int64_t { step } - rotation) % 16 + 16) % 16;
        const auto band = favoured[static_cast<std::size_t> (position)];

        // Each band covers a third of the dial, and the draw orders the steps inside it. A dial of
        // 0.3 can reach only band 0 steps, since band 1 starts at 1/3.
        return (randomUnit (seed, step, channel (6)) + band) / 3.0;
    }

    std::int32_t PatternRandomizer::pickWeightedDegree (double x, const ScaleSpec& scale, const NoteWeights& weights) noexcept
    {
        double total = 0.0;
        for (std::int32_t d = 0; d < 12; ++d)
            if (isEnabled (scale, d))
                total += usableWeight (weights[at (d)]);

        // Nothing is enabled with a usable weight, so the root is returned, even if the mask
        // leaves it out.
        if (total <= 0.0)
            return 0;

        // Walks the weights as lengths laid end to end. With weight 1 on degree 0 and 3 on degree
        // 7, x = 0.5 gives 2: degree 0 uses up 1, and the remaining 1 falls inside degree 7.
        auto remaining = total * x;
        std::int32_t last = 0;
        for (std::int32_t d = 0; d < 12; ++d)
        {
            const auto weight = weights[at (d)];
            if (! isEnabled (scale, d) || ! (weight > 0.0))
                continue;
            if (remaining < weight)
                return d;
            remaining -= weight;
            last = d;
        }
        // Reached when rounding, or an x of 1 or more, leaves a remainder past the final weight.
        // It then picks the last degree that could be drawn, not one that is disabled or weighted
        // 0.
        return last;
    }

    std::int32_t PatternRandomizer::pickNonRootDegree (double x, const ScaleSpec& scale, const NoteWeights& weights) noexcept
    {
        // A result of -1 means no degree is available. The caller acts only on results above 0.
        if (! isScaleSet (scale))
            return -1;

        auto others = weights;
        others[0] = 0.0;
        // When no degree but the root carries weight, the others are given equal weights. The
        // scale mask still applies, so a scale of the root alone ends with 0 from
        // pickWeightedDegree.
        if (! hasDrawableDegree (scale, others))
            std::fill (others.begin() + 1, others.end(), 1.0);

        return pickWeightedDegree (x, scale, others);
    }

    std::int32_t PatternRandomizer::drawDegree (std::uint64_t seed, std::int32_t step, double x, double roots,
                                                const ScaleSpec& scale, const NoteWeights& weights) noexcept
    {
        // The root rule comes before the weights and ignores them, so a root can be placed even
        // when its own weight is 0.
        if (roots > laneThreshold (seed, step, rootLane))
            return 0;
        return pickWeightedDegree (x, scale, weights);
    }

    std::int32_t PatternRandomizer::chooseOctavePitch (std::int32_t degree, double x, const ScaleSpec& scale,
                                                       const RandomizerSettings& settings) noexcept
    {
        // Home is left out of the candidates because it is handled as the default: the octave
        // changes only if one of the branches below picks another row.
        const auto others = octaveCandidates (scale.root, degree, settings.randomOctaves, homeOctave);
        const auto k = others.count;
        const bool homeAllowed = allowsRow (settings.randomOctaves, homeOctave);
        auto octave = homeOctave;

        if (homeAllowed)
        {
            const auto share = std::clamp (shareOf (settings.octave, degree), 0.0, 1.0);
            // One draw serves twice. Below share it decides to leave home, and x / share spreads
            // it over the whole range again to choose the row: share 0.5, x 0.2 and three rows
            // give 1.2, so index 1. With share 0 the comparison fails before the division.
            if (k > 0 && x < share)
                octave = others.rows[at (pickIndex (x / share * k, k))];
        }
        else if (k > 0)
        {
            // With home not permitted the share has no say, and the draw is spread evenly over the
            // permitted rows. If there are none, the note stays in the home octave all the same.
            octave = others.rows[at (pickIndex (k * x, k))];
        }

        return foldPitch (degree, octave, scale.root);
    }

    std::optional<std::int32_t> PatternRandomizer::moveByDegrees (std::int32_t pitch, std::int32_t direction,
                                                                  std::int32_t count, const ScaleSpec& scale,
                                                                  const NoteWeights& weights) noexcept
    {
        // A count of 0 or less returns the pitch as it came, without testing it against the range
        // or the scale.
        if (count <= 0)
            return pitch;

        // One semitone at a time: only the sign of the direction counts. stepInScale gives -1 for
        // a direction of 0 and once the search leaves 0-48, so the walk always ends.
        const std::int32_t unit = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
        std::int32_t found = 0;
        for (auto p = pitch;;)
        {
            p = stepInScale (scale, p, unit);
            if (p < 0)
                return std::nullopt;
            // Degrees weighted 0 are passed over without being counted, so count 2 means the
            // second weighted degree reached, which may lie further than two scale steps away.
            if (weights[at (scaleDegree (scale, p))] > 0.0 && ++found == count)
                return p;
        }
    }

    // The share of the old setting that was taken away: 0.8 to 0.6 gives 0.25, so about a quarter
    // of the existing events should go. An unchanged or raised dial gives 0.
    double PatternRandomizer::dialDecrease (double old, double now) noexcept
    {
        if (now >= old)
            return 0.0;
        if (old <= 0.0)
            return 1.0;
        return (old - now) / old;
    }

    // The share of the remaining room that was filled: 0.2 to 0.6 gives 0.4 / 0.8 = 0.5, so about
    // half of the steps without the event should gain it.
    double PatternRandomizer::dialIncrease (double old, double now) noexcept
    {
        if (now <= old)
            return 0.0;
        // Avoids dividing by zero or by a negative room when the old setting already stood at the
        // top.
        if (old >= 1.0)
            return 1.0;
        return (now - old) / (1.0 - old);
    }

    Pattern PatternRandomizer::generateFromDials (const Pattern& pattern, std::uint64_t seed,
                                                  const RandomizerSettings& settings, const ScaleSpec& scale,
                                                  const NoteWeights& weights) noexcept
    {
        auto steps = unpackSteps (pattern);
        const auto n = playingLength (pattern);
        const bool drawable = hasDrawableDegree (scale, weights);
        bool sounding = false;

        for (std::int32_t i = 0; i < n; ++i)
        {
            auto& step = steps[at (i)];

            // Rest when the draw reaches the density: 0 makes every playing step a rest, 1 makes
            // none, as the draw stays below 1.
            if (randomUnit (seed, i, 0) >= settings.density)
            {
                step.state = StepState::rest;
                sounding = false;
                continue;
            }

            // A tie needs something to continue, so it is considered only while a note sounds; the
            // first step can therefore never become one. sounding stays true, which lets ties
            // follow one another.
            if (sounding && settings.ties > laneThreshold (seed, i, tieLane))
            {
                step.state = StepState::tie;
                continue;
            }

            const auto degree = drawable ? drawDegree (seed, i, randomUnit (seed, i, 2), settings.roots, scale, weights) : 0;
            // Replaces the whole step, so the accent and slide set below do not depend on what the
            // step held before.
            step = noteStep (static_cast<std::uint8_t> (chooseOctavePitch (degree, randomUnit (seed, i, 3), scale, settings)));
            step.accent = settings.accents > laneThreshold (seed, i, accentLane) ? 1 : 0;
            step.slide = settings.slides > laneThreshold (seed, i, slideLane) ? 1 : 0;
            sounding = true;
        }

        return packSteps (pattern, steps);
    }

    Pattern PatternRandomizer::shapePattern (const Pattern& base, std::uint64_t seed, const RandomizerSettings& old,
                                             const RandomizerSettings& now, const ScaleSpec& scale,
                                             const NoteWeights& weights) noexcept
    {
        if (old == now)
            return base;

        // Decisions about what a step was read this untouched copy, while changes go to work.
        // Otherwise a step altered earlier in the walk could be mistaken for original content.
        const auto reference = unpackSteps (base);
        auto work = reference;
        const auto n = playingLength (base);
        const auto root = scale.root;

        // For each dial at most one of the pair is above 0, so a single call either adds or
        // removes a given kind of event.
        const auto densityDown = dialDecrease (old.density, now.density);
        const auto densityUp = dialIncrease (old.density, now.density);
        const auto tiesDown = dialDecrease (old.ties, now.ties);
        const auto tiesUp = dialIncrease (old.ties, now.ties);
        const auto accentsDown = dialDecrease (old.accents, now.accents);
        const auto accentsUp = dialIncrease (old.accents, now.accents);
        const auto slidesDown = dialDecrease (old.slides, now.slides);
        const auto slidesUp = dialIncrease (old.slides, now.slides);
        const auto rootsDown = dialDecrease (old.roots, now.roots);
        const auto rootsUp = dialIncrease (old.roots, now.roots);

        const auto home = homeOctaveOf (reference, n, root);

        bool sounding = false;   // a note sounds into this step
        bool dropped = false;    // the last note or rest step was a note this walk removed
        // The starting value is not heard: lastPitch is read only while sounding is true, and
        // sounding becomes true only right after lastPitch is set at the end of the loop.
        std::uint8_t lastPitch = 24;

        for (std::int32_t i = 0; i < n; ++i)
        {
            const auto& ref = reference[at (i)];
            auto& step = work[at (i)];
            const auto r0 = randomUnit (seed, i, 0);
            const auto r2 = randomUnit (seed, i, 2);
            const auto r3 = randomUnit (seed, i, 3);
            bool checkTie = false;

            if (ref.state == StepState::tie)
            {
                // The note this tie held is gone, so the tie becomes a rest. Left alone, it would
                // continue nothing.
                if (dropped || ! sounding)
                {
                    step.state = StepState::rest;
                    sounding = false;
                    continue;
                }
                // The same threshold read from the other end: ties that need the highest dial
                // break first. With tiesDown 0.25, those with a threshold above 0.75 go.
                if (! (tiesDown > 1.0 - laneThreshold (seed, i, tieLane)))
                    continue;
                // A broken tie strikes the held pitch again as a separate note, with accent and
                // slide off until the lane tests below.
                step = noteStep (lastPitch);
                checkTie = true;
            }
            else if (ref.state == StepState::rest)
            {
                dropped = false;
                // The density draw also decides which rests fill, the lowest draws first. The new
                // note is made with the new settings, as generateFromDials would make it.
                if (! (densityUp > r0))
                {
                    sounding = false;
                    continue;
                }
                const auto degree = drawDegree (seed, i, r2, now.roots, scale, weights);
                step = noteStep (static_cast<std::uint8_t> (chooseOctavePitch (degree, r3, scale, now)));
                checkTie = sounding;
            }
            else
            {
                dropped = false;
                // Notes with the lowest draws are removed first. The dropped flag then takes along
                // the ties that followed the note.
                if (densityDown > r0)
                {
                    step.state = StepState::rest;
                    dropped = true;
                    sounding = false;
                    continue;
                }
                checkTie = sounding;
            }

            // A note tied over leaves the walk here, so lastPitch still names the note that goes
            // on sounding.
            if (checkTie && tiesUp > laneThreshold (seed, i, tieLane))
            {
                step.state = StepState::tie;
                continue;
            }

            const auto accentThreshold = laneThreshold (seed, i, accentLane);
            // One threshold drives both directions: an unaccented step gains its accent when
            // accentsUp exceeds it, an accented one loses it when accentsDown exceeds 1 minus it.
            if (step.accent != 0 ? accentsDown > 1.0 - accentThreshold : accentsUp > accentThreshold)
                step.accent = step.accent != 0 ? 0 : 1;

            const auto slideThreshold = laneThreshold (seed, i, slideLane);
            if (step.slide != 0 ? slidesDown > 1.0 - slideThreshold : slidesUp > slideThreshold)
                step.slide = step.slide != 0 ? 0 : 1;

            // Limited to steps that were notes in the base. A filled rest was already drawn with
            // the new roots setting, and a broken tie should keep the pitch it was holding.
            if (ref.state == StepState::note && (step.note & 0x7f) <= topPitch)
            {
                const std::int32_t pitch = step.note & 0x7f;
                const auto a = laneThreshold (seed, i, rootLane);
                const auto degree = scaleDegree (scale, pitch);

                if (degree != 0)
                {
                    // Going down by the degree lands on the root just below. That can leave the
                    // range: pitch 2 with root 9 has degree 5 and gives -3, which folding brings
                    // back as an A.
                    if (rootsUp > a)
                        step.note = folded (pitch - degree);
                }
                else if (rootsDown > 0.0 && rootsDown >= 1.0 - a)
                {
                    // The test above uses >= so that a full decrease, rootsDown 1, also reaches
                    // step 0, whose threshold is 0. It asks for rootsDown above 0 as well, because
                    // a threshold rounded up to 1 would otherwise pass with the dial unmoved.
                    const auto other = pickNonRootDegree (r2, scale, weights);
                    if (other > 0)
                        step.note = folded (pitch + other);
                }
            }

            if (ref.state == StepState::note && (step.note & 0x7f) <= topPitch)
            {
                // Read again on purpose: the root change above may have given the note another
                // degree and octave.
                const std::int32_t pitch = step.note & 0x7f;
                const auto degree = scaleDegree (scale, pitch);
                const auto octave = octaveRowOf (pitch, root);
                const auto up = dialIncrease (old.octave[at (degree)], now.octave[at (degree)]);
                const auto down = dialDecrease (old.octave[at (degree)], now.octave[at (degree)]);
                const auto u = randomUnit (seed, i, 14);

                if (up > u)
                {
                    const auto others = octaveCandidates (root, degree, now.randomOctaves, octave);
                    // Candidates already lie within 0-48, so no folding is needed: root 0, row 3,
                    // degree 7 gives 43.
                    if (others.count > 0)
                        step.note = static_cast<std::uint8_t> (root + 12 * others.rows[at (pickIndex (others.count * r3, others.count))] + degree);
                }
                else if (octave != home && down > 1.0 - u && isPitch (std::int64_t { root } + 12 * home + degree))
                {
                    // Lowering an octave chance brings strays back to the base pattern's most used
                    // row, not to a fixed octave, so the line keeps its register.
                    step.note = static_cast<std::uint8_t> (root + 12 * home + degree);
                }
            }

            lastPitch = step.note;
            sounding = true;
        }

        return packSteps (base, work);
    }

    Pattern PatternRandomizer::randomizeLane (const Pattern& pattern, std::uint64_t seed, std::int32_t kind,
                                              double probability) noexcept
    {
        // Any other kind, the root lane included, leaves the pattern unchanged.
        if (kind != tieLane && kind != slideLane && kind != accentLane)
            return pattern;

        auto steps = unpackSteps (pattern);
        const auto n = playingLength (pattern);

        if (kind == tieLane)
        {
            // Walking in order, the step before a tie is already resolved, so it is the nearest
            // earlier step that is not a tie.
            for (std::int32_t i = 0; i < n; ++i)
            {
                auto& step = steps[at (i)];
                if (step.state != StepState::tie)
                    continue;
                // Existing ties are undone first, so the result depends on the new probability and
                // not on the old ties. A note followed by two ties becomes three notes of one
                // pitch; a tie with no note before it becomes a rest.
                if (i > 0 && steps[at (i - 1)].state == StepState::note)
                    step = noteStep (steps[at (i - 1)].note);
                else
                    step.state = StepState::rest;
            }

            for (std::int32_t i = 1; i < n; ++i)
            {
                auto& step = steps[at (i)];
                // The previous step may be a note or a tie made a moment ago, so chains can form.
                // A rest before the step rules a tie out, and step 0 is not visited at all.
                if (step.state == StepState::note && steps[at (i - 1)].state != StepState::rest && probability > laneThreshold (seed, i, tieLane))
                    step.state = StepState::tie;
            }

            return packSteps (pattern, steps);
        }

        for (std::int32_t i = 0; i < n; ++i)
        {
            auto& step = steps[at (i)];
            if (step.state != StepState::note)
                continue;
            // Overwrites the old flag in both directions. With the same seed, a higher probability
            // keeps the steps already chosen and adds others, because the thresholds do not move.
            const std::uint8_t set = probability > laneThreshold (seed, i, kind) ? 1 : 0;
            (kind == slideLane ? step.slide : step.accent) = set;
        }

        return packSteps (pattern, steps);
    }

    Pattern PatternRandomizer::randomizeAllNotes (const Pattern& pattern, std::uint64_t seed, const ScaleSpec& scale,
                                                  const NoteWeights& weights, const OctaveRows& rows, double roots) noexcept
    {
        // The final true turns playing rests and ties into notes as well; randomizeNotePitches
        // passes false and leaves them.
        return redrawPitches (pattern, seed, scale, weights, rows, roots, true);
    }

    Pattern PatternRandomizer::randomizeNotePitches (const Pattern& pattern, std::uint64_t seed, const ScaleSpec& scale,
                                                     const NoteWeights& weights, const OctaveRows& rows, double roots) noexcept
    {
        return redrawPitches (pattern, seed, scale, weights, rows, roots, false);
    }

    Pattern PatternRandomizer::randomizeOctaves (const Pattern& pattern, std::uint64_t seed, std::int32_t root,
                                                 const RandomizerSettings& settings) noexcept
    {
        auto steps = unpackSteps (pattern);
        const auto n = playingLength (pattern);
        // All twelve mask bits are set, so each pitch counts as in the scale and its degree is
        // simply its distance above the root in semitones.
        const ScaleSpec key { root, 0x0fff };

        for (std::int32_t i = 0; i < n; ++i)
        {
            auto& step = steps[at (i)];
            const std::int32_t pitch = step.note & 0x7f;
            if (step.state != StepState::note || pitch > topPitch)
                continue;

            const auto degree = scaleDegree (key, pitch);
            // Nothing is excluded, so the note's present row can be drawn again and the note may
            // stay where it is.
            const auto rows = octaveCandidates (root, degree, settings.randomOctaves, std::nullopt);
            if (rows.count == 0)
                continue;

            const auto row = rows.rows[at (pickIndex (rows.count * randomUnit (seed, i, 3), rows.count))];
            const auto moved = root + 12 * row + degree;
            // A note that stays keeps its byte, bit 7 included.
            if (moved != pitch)
                step.note = static_cast<std::uint8_t> (moved);
        }

        return packSteps (pattern, steps);
    }

    Pattern PatternRandomizer::mutatePattern (const Pattern& pattern, std::uint64_t seed, double amount, bool keepRoots,
                                              const ScaleSpec& scale, const NoteWeights& weights) noexcept
    {
        const auto c = std::clamp (amount, 0.0, 1.0);
        // c scales every chance below, so at 0 no change could happen and the pattern is returned
        // as it came.
        if (! (c > 0.0))
            return pattern;

        const auto reference = unpackSteps (pattern);
        auto work = reference;
        const auto n = playingLength (pattern);

        for (std::int32_t i = 0; i < n; ++i)
        {
            const auto& ref = reference[at (i)];
            auto& step = work[at (i)];
            // Asking for the same channel twice within a step gives the same number, so each
            // independent decision needs a channel of its own.
            const auto draw = [seed, i] (std::int32_t channel)
            { return randomUnit (seed, i, channel); };
            const std::int32_t direction = draw (10) < 0.5 ? -1 : 1;

            if (ref.state == StepState::rest)
            {
                // At full amount about 6 rests in 100 are filled. Channel 15 also decides the
                // removal of notes further down, which cannot clash because a step is either a
                // rest or a note.
                if (! (draw (15) < 0.06 * c))
                    continue;

                // Fill next to the nearest earlier note that is a plain pitch.
                for (auto j = i - 1; j >= 0; --j)
                {
                    const auto& earlier = reference[at (j)];
                    // Looks at the original steps, so a fill made earlier in this walk does not
                    // lead to another. The whole byte is compared, which also passes over notes
                    // with bit 7 set.
                    if (earlier.state != StepState::note || earlier.note > topPitch)
                        continue;
                    if (const auto filled = moveEitherWay (earlier.note, direction, 1, scale, weights))
                        step = noteStep (static_cast<std::uint8_t> (*filled));
                    // Only the nearest suitable note is tried. If it can move in neither
                    // direction, the rest stays.
                    break;
                }
                continue;
            }

            if (ref.state == StepState::tie || ref.note > topPitch)
                continue;

            const bool isRoot = scaleDegree (scale, ref.note) == 0;
            // Protects roots from removal, movement and octave jumps. The accent and slide flips
            // after this block still apply to them.
            if (! (keepRoots && isRoot))
            {
                // A note held by a following tie is not removed, since the tie would lose the note
                // it continues.
                const bool heldOn = i + 1 < n && reference[at (i + 1)].state == StepState::tie;
                if (! heldOn && draw (15) < 0.06 * c)
                {
                    step.state = StepState::rest;
                    continue;
                }

                if (draw (9) < 0.5 * c)
                {
                    // Four moves in five go one degree, the rest two. At full amount about half of
                    // the notes move.
                    const std::int32_t count = draw (11) < 0.8 ? 1 : 2;
                    if (const auto moved = moveEitherWay (step.note, direction, count, scale, weights))
                        step.note = static_cast<std::uint8_t> (*moved);
                }

                if (draw (12) < 0.08 * c)
                {
                    // Reads the channel that set direction, so a degree move and an octave jump
                    // tend the same way. The jump starts from the moved pitch, and turns round at
                    // the edge: 40 + 12 = 52 is out of range, so 28 is used.
                    const std::int32_t jump = draw (10) >= 0.5 ? 12 : -12;
                    if (isPitch (step.note + jump))
                        step.note = static_cast<std::uint8_t> (step.note + jump);
                    else if (isPitch (step.note - jump))
                        step.note = static_cast<std::uint8_t> (step.note - jump);
                }
            }

            // These are flips, not fresh settings, so repeated mutation can undo earlier changes.
            // At full amount an accent flips on about 15 notes in 100 and a slide on about 12.
            if (draw (13) < 0.15 * c)
                step.accent = step.accent != 0 ? 0 : 1;
            if (draw (14) < 0.12 * c)
                step.slide = step.slide != 0 ? 0 : 1;
        }

        return packSteps (pattern, work);
    }
}
