// The built-in scale list and the scale arithmetic on pitches and patterns.
#include "domain/Scales.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace qarn::domain
{
    namespace
    {
        constexpr std::int64_t topPitch = 48;   // C4, the highest pitch a pattern holds
        // Degrees run 0-11, so contains never reads bits 12-15; isScaleSet applies this mask to
        // ignore them in the same way.
        constexpr std::uint16_t pitchClassBits = 0x0fff;

        // Pitches are widened so that no argument, however far out, can overflow on the way.
        std::int64_t degreeOf (std::int32_t root, std::int64_t pitch) noexcept
        {
            // The remainder takes the sign of its left operand in C++, so a pitch below the root
            // needs the + 12: root 9 and pitch 0 give -9, then 3. The second remainder brings sums
            // of 12 or more back to 0-11.
            return ((pitch - root) % 12 + 12) % 12;
        }

        // Turns the pitch into a degree and tests that bit of the mask. With the low 12 bits clear
        // it is false for each pitch, which is why searches built on it end empty-handed when no
        // scale is set.
        bool contains (const ScaleSpec& scale, std::int64_t pitch) noexcept
        {
            return ((scale.mask >> degreeOf (scale.root, pitch)) & 1u) != 0;
        }

        // Drops bit 7 of the note byte. The result is 0-127, so it can lie above topPitch.
        std::int32_t pitchOf (const PatternStep& step) noexcept
        {
            return step.note & 0x7f;
        }

        std::vector<ScaleInfo> buildScaleTable()
        {
            struct Row
            {
                const char* name;
                const char* category;
                std::vector<std::int32_t> degrees;
            };

            // Rows are written as degrees and turned into masks below: Major sets bits 0, 2, 4, 5,
            // 7, 9 and 11, giving 0x0AB5. findScaleByMask returns a position in this list, so
            // inserting or moving a row changes the indices it gives for the rows after it.
            const Row rows[] = {
                { "Chromatic", "Basic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
                { "Major", "Basic", { 0, 2, 4, 5, 7, 9, 11 } },
                { "Minor", "Basic", { 0, 2, 3, 5, 7, 8, 10 } },
                { "Harmonic minor", "Basic", { 0, 2, 3, 5, 7, 8, 11 } },
                { "Dorian", "Modes", { 0, 2, 3, 5, 7, 9, 10 } },
                { "Phrygian", "Modes", { 0, 1, 3, 5, 7, 8, 10 } },
                { "Lydian", "Modes", { 0, 2, 4, 6, 7, 9, 11 } },
                { "Mixolydian", "Modes", { 0, 2, 4, 5, 7, 9, 10 } },
                { "Minor pentatonic", "Pentatonic and blues", { 0, 3, 5, 7, 10 } },
                { "Major pentatonic", "Pentatonic and blues", { 0, 2, 4, 7, 9 } },
                { "Blues", "Pentatonic and blues", { 0, 3, 5, 6, 7, 10 } },
                { "Locrian", "Modes", { 0, 1, 3, 5, 6, 8, 10 } },
                { "Melodic minor", "Basic", { 0, 2, 3, 5, 7, 9, 11 } },
                { "Major blues", "Pentatonic and blues", { 0, 2, 3, 4, 7, 9 } },
                { "Egyptian", "Pentatonic and blues", { 0, 2, 5, 7, 10 } },
                { "Goa / Phrygian dominant (Hijaz)", "Trance and acid", { 0, 1, 4, 5, 7, 8, 10 } },
                { "Hungarian minor", "Eastern European", { 0, 2, 3, 6, 7, 8, 11 } },
                { "Hungarian major", "Eastern European", { 0, 3, 4, 6, 7, 9, 10 } },
                { "Romanian minor (Ukrainian Dorian)", "Eastern European", { 0, 2, 3, 6, 7, 9, 10 } },
                { "Gypsy", "Eastern European", { 0, 2, 3, 6, 7, 8, 10 } },
                { "Arabic / double harmonic (Bhairav)", "Middle Eastern", { 0, 1, 4, 5, 7, 8, 11 } },
                { "Persian", "Middle Eastern", { 0, 1, 4, 5, 6, 8, 11 } },
                { "Raga Todi", "Indian", { 0, 1, 3, 6, 7, 8, 11 } },
                { "Raga Marwa", "Indian", { 0, 1, 4, 6, 7, 9, 11 } },
                { "Raga Purvi", "Indian", { 0, 1, 4, 6, 7, 8, 11 } },
                { "Hirajoshi", "Japanese", { 0, 2, 3, 7, 8 } },
                { "In-sen", "Japanese", { 0, 1, 5, 7, 10 } },
                { "Iwato", "Japanese", { 0, 1, 5, 6, 10 } },
                { "Kumoi", "Japanese", { 0, 2, 3, 7, 9 } },
                { "Pelog (approx.)", "Japanese", { 0, 1, 3, 7, 8 } },
                { "Whole tone", "Symmetric and other", { 0, 2, 4, 6, 8, 10 } },
                { "Diminished (half-whole)", "Symmetric and other", { 0, 1, 3, 4, 6, 7, 9, 10 } },
                { "Diminished (whole-half)", "Symmetric and other", { 0, 2, 3, 5, 6, 8, 9, 11 } },
                { "Neapolitan minor", "Symmetric and other", { 0, 1, 3, 5, 7, 8, 11 } },
                { "Neapolitan major", "Symmetric and other", { 0, 1, 3, 5, 7, 9, 11 } },
                { "Enigmatic", "Symmetric and other", { 0, 1, 4, 6, 8, 10, 11 } },
                { "Prometheus", "Symmetric and other", { 0, 2, 4, 6, 9, 10 } },
            };

            std::vector<ScaleInfo> table;
            table.reserve (std::size (rows));
            for (const auto& row : rows)
                table.push_back ({ row.name, maskFromDegrees (row.degrees), row.category });
            return table;
        }
    }

    const std::vector<ScaleInfo>& scaleTable()
    {
        // A function-local static: its initialisation runs once, and concurrent first callers wait for it.
        static const std::vector<ScaleInfo> table = buildScaleTable();
        return table;
    }

    std::int32_t findScaleByMask (std::uint16_t mask)
    {
        const auto& table = scaleTable();
        // The distance from the start of the table is the index: 0x0FFF finds Chromatic at 0.
        const auto found = std::find_if (table.begin(), table.end(), [mask] (const ScaleInfo& row)
                                         { return row.mask == mask; });
        return found == table.end() ? -1 : static_cast<std::int32_t> (found - table.begin());
    }

    std::uint16_t maskFromDegrees (const std::vector<std::int32_t>& degrees) noexcept
    {
        std::uint32_t mask = 0;
        // The range check also keeps the shift valid, since shifting by a negative or too large
        // amount is undefined. A repeated degree sets the same bit again and does no harm.
        for (const auto degree : degrees)
            if (degree >= 0 && degree < 12)
                mask |= 1u << degree;
        return static_cast<std::uint16_t> (mask);
    }

    std::string pitchClassName (std::int32_t index)
    {
        static constexpr std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // With a root of 0, degreeOf is a modulo that never goes negative, so the index stays
        // inside the twelve names: 25 gives 1, "C#".
        return names[static_cast<std::size_t> (degreeOf (0, index))];
    }

    bool isScaleSet (const ScaleSpec& scale) noexcept
    {
        // Bits 12-15 alone do not make a scale: 0xF000 counts as unset.
        return (scale.mask & pitchClassBits) != 0;
    }

    std::int32_t scaleDegree (const ScaleSpec& scale, std::int32_t pitch) noexcept
    {
        return static_cast<std::int32_t> (degreeOf (scale.root, pitch));
    }

    bool isInScale (const ScaleSpec& scale, std::int32_t pitch) noexcept
    {
        return contains (scale, pitch);
    }

    std::int32_t degreeWeight (const ScaleSpec& scale, std::int32_t pitch) noexcept
    {
        // Only the distance above the root is weighed; the mask is not read, so a pitch outside
        // the scale gets a weight too. With root 2, pitch 9 is degree 7 and weighs 3.
        switch (degreeOf (scale.root, pitch))
        {
        case 0: return 4;
        case 7: return 3;
        case 3:
        case 4: return 2;
        default: return 1;
        }
    }

    std::int32_t stepInScale (const ScaleSpec& scale, std::int32_t pitch, std::int32_t direction) noexcept
    {
        // A direction of 0 would probe the same pitch for ever.
        if (direction == 0)
            return -1;

        // The first probe outside 0-48 ends the search, even if later ones would come into range:
        // pitch -2 with direction 1 probes -1 and gives -1. A direction of 2 tests every second
        // pitch, so in C major 4 skips 5 and finds 12. The 64-bit counter keeps the additions from
        // overflowing.
        for (auto q = std::int64_t { pitch } + direction; q >= 0 && q <= topPitch; q += direction)
            if (contains (scale, q))
                return static_cast<std::int32_t> (q);

        return -1;
    }

    std::int32_t snapToScale (const ScaleSpec& scale, std::int32_t pitch, std::int32_t highest) noexcept
    {
        if (! isScaleSet (scale))
            return pitch;

        // Searches outwards, starting with the pitch itself at d = 0. Testing up before down at
        // each distance is what settles a tie upwards: in C major, pitch 1 gives 2 although 0 is
        // just as near.
        for (std::int64_t d = 0; d <= 12; ++d)
        {
            const auto up = pitch + d;
            if (up <= highest && contains (scale, up))
                return static_cast<std::int32_t> (up);

            const auto down = pitch - d;
            if (down >= 0 && contains (scale, down))
                return static_cast<std::int32_t> (down);
        }

        return pitch;
    }

    // Finds the nearest scale pitch on each side, then applies one rule after another; each later
    // rule runs only when the earlier ones left a tie. It reads steps and changes nothing, so the
    // caller stores the result.
    std::int32_t foldIntoScale (const PatternSteps& steps, std::int32_t count, std::int32_t index,
                                std::int32_t pitch, const ScaleSpec& scale) noexcept
    {
        // A pitch already in the scale is kept wherever it lies: 60 in C major stays 60, though it
        // is above topPitch.
        if (! isScaleSet (scale) || contains (scale, pitch))
            return pitch;

        std::int64_t lower = 0;
        std::int64_t upper = 0;
        bool hasLower = false;
        bool hasUpper = false;
        // Each side keeps its first hit, hence its nearest, and the loop goes on until both sides
        // have one or 12 semitones are covered.
        for (std::int64_t d = 1; d <= 12 && ! (hasLower && hasUpper); ++d)
        {
            if (! hasLower && pitch - d >= 0 && contains (scale, pitch - d))
            {
                lower = pitch - d;
                hasLower = true;
            }
            if (! hasUpper && pitch + d <= topPitch && contains (scale, pitch + d))
            {
                upper = pitch + d;
                hasUpper = true;
            }
        }

        if (! hasLower && ! hasUpper)
            return pitch;
        // Near the bottom there may be nothing below: pitch 0 in D major moves up to 1.
        if (! hasLower)
            return static_cast<std::int32_t> (upper);
        // Near the top topPitch bars the upper side: pitch 48 in D major would reach 49, so it
        // moves down to 47.
        if (! hasUpper)
            return static_cast<std::int32_t> (lower);

        const auto low = static_cast<std::int32_t> (lower);
        const auto high = static_cast<std::int32_t> (upper);
        // Unequal distances settle it at once: in C minor pentatonic, pitch 1 is one semitone from
        // 0 and two from 3, so it goes to 0.
        if (pitch - low != high - pitch)
            return pitch - low < high - pitch ? low : high;

        // The upper bound keeps step indices within 0-15, and the lower one keeps wrap below from
        // dividing by zero.
        const auto n = std::clamp (count, 1, 16);
        const auto isNote = [&steps] (std::int32_t k)
        { return steps[static_cast<std::size_t> (k)].state == StepState::note; };
        const auto pitchAt = [&steps] (std::int32_t k)
        { return pitchOf (steps[static_cast<std::size_t> (k)]); };

        // Which of the two pitch classes the rest of the pattern already leans on.
        std::int32_t lowUses = 0;
        std::int32_t highUses = 0;
        for (std::int32_t k = 0; k < n; ++k)
        {
            // The note being moved has no vote, and neither do notes outside the scale, since
            // their pitch classes match neither candidate.
            if (k == index || ! isNote (k) || ! contains (scale, pitchAt (k)))
                continue;
            // The two tests are separate because both can hold: with a single-note scale the
            // candidates may be 6 below and 6 above, an octave apart, and then each use counts for
            // both and the tie stands.
            if (pitchAt (k) % 12 == low % 12)
                ++lowUses;
            if (pitchAt (k) % 12 == high % 12)
                ++highUses;
        }
        if (lowUses != highUses)
            return lowUses > highUses ? low : high;

        // The nearest note steps before and after, wrapping within the playing steps; index itself
        // is never probed when it lies among them.
        const auto wrap = [n] (std::int64_t k)
        { return static_cast<std::int32_t> ((k % n + n) % n); };
        // Pitches are never negative, so -1 can mark a neighbour not yet found. Starting j at 1
        // and stopping before n probes the other playing steps once each; with n = 8 and index 0,
        // the backward search begins at step 7.
        std::int32_t previous = -1;
        std::int32_t next = -1;
        for (std::int32_t j = 1; j < n && previous < 0; ++j)
            if (isNote (wrap (std::int64_t { index } - j)))
                previous = pitchAt (wrap (std::int64_t { index } - j));
        for (std::int32_t j = 1; j < n && next < 0; ++j)
            if (isNote (wrap (std::int64_t { index } + j)))
                next = pitchAt (wrap (std::int64_t { index } + j));

        // Skipped when the pattern has no other playing note. Otherwise the smaller total leap
        // wins: for pitch 1 between 0 and 2, with neighbours 4 and 7, low costs 4 + 7 = 11 and
        // high 2 + 5 = 7, so 2 is taken.
        if (previous >= 0 && next >= 0)
        {
            const auto lowDistance = std::abs (previous - low) + std::abs (next - low);
            const auto highDistance = std::abs (previous - high) + std::abs (next - high);
            if (lowDistance != highDistance)
                return lowDistance < highDistance ? low : high;
        }

        // The strict comparison gives equal weights to the upper pitch. In C major, pitch 1 goes
        // to 0 (weight 4 against 1), while pitch 10 lies between 9 and 11, both weight 1, and goes
        // to 11.
        return degreeWeight (scale, low) > degreeWeight (scale, high) ? low : high;
    }

    Pattern fitToScale (const Pattern& pattern, const ScaleSpec& scale) noexcept
    {
        if (! isScaleSet (scale))
            return pattern;

        // The folds below read only context and write only to working. Were they to share one
        // copy, an early move would alter the votes and neighbours seen by later notes.
        const auto context = unpackSteps (pattern);
        auto working = context;
        const auto n = playingLength (pattern);
        bool changed = false;

        for (std::int32_t i = 0; i < n; ++i)
        {
            const auto& step = context[static_cast<std::size_t> (i)];
            if (step.state != StepState::note)
                continue;

            const auto pitch = pitchOf (step);
            const auto folded = foldIntoScale (context, n, i, pitch, scale);
            if (folded != pitch && folded >= 0)
            {
                // The whole byte is replaced, so a moved note loses bit 7, while a note already in
                // the scale keeps its byte in working as it was.
                working[static_cast<std::size_t> (i)].note = static_cast<std::uint8_t> (folded);
                changed = true;
            }
        }

        // With nothing moved, the pattern is returned as it came in, without a round trip through
        // packSteps.
        return changed ? packSteps (pattern, working) : pattern;
    }
}
