// The tool settings element, its strict reader and the saved defaults.
#include "storage/ToolSettingsState.h"

#include "storage/SessionStateIds.h"
#include "storage/StateProperties.h"
#include "textio/GuardedXml.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qarn
{
    namespace ids = stateids;

    namespace
    {
        /** Whole percent of a fraction: clamped to 0-1, halves away from zero. A NaN share or
            weight is never drawn, which 0 also says. */
        int percentOf (double fraction)
        {
            // std::clamp passes NaN through, and converting NaN to int is undefined.
            if (std::isnan (fraction))
                return 0;
            // 0.125 gives 13, 1.7 gives 100 and -0.2 gives 0.
            return static_cast<int> (std::round (std::clamp (fraction, 0.0, 1.0) * 100.0));
        }

        void setPercent (juce::ValueTree& element, const juce::Identifier& name, double fraction)
        {
            element.setProperty (name, percentOf (fraction), nullptr);
        }

        /** The octave rows the reader accepts are bits 0-5 (rows -1 to 4), at least one of them.
            Without any row every note is drawn in the home octave, which row 2 alone also says. */
        int storedOctaveRows (std::uint8_t mask)
        {
            // Bits 6 and 7 are dropped: 71 is stored as 7, and 192, which has no other bits,
            // becomes 8, the bit of row 2.
            const auto rows = static_cast<int> (mask & 63u);
            return rows != 0 ? rows : 8;
        }
    }

    juce::ValueTree writeToolSettings (const domain::ToolSettings& settings)
    {
        // Every value below is brought into the range readToolSettings accepts, since a single
        // attribute outside its range would make the reader refuse the whole element. Fractions
        // are stored as whole percents, so 0.333 comes back as 0.33.
        juce::ValueTree element (ids::Editor);
        // The remainder of a negative number is negative in C++, hence the added 12: -1 becomes
        // 11, and 14 becomes 2.
        element.setProperty (ids::scaleRoot, ((settings.scaleRoot % 12) + 12) % 12, nullptr);
        element.setProperty (ids::scaleMask, static_cast<int> (settings.scaleMask & 0x0fffu), nullptr);

        // Weights and octave shares are walked with one index, so their arrays must be at least as
        // long as ids::weights.
        for (size_t i = 0; i < ids::weights.size(); ++i)
        {
            setPercent (element, ids::weights[i], settings.weight[i]);
            setPercent (element, ids::octaveShares[i], settings.randomizer.octave[i]);
        }

        const auto& dials = settings.randomizer;
        setPercent (element, ids::density, dials.density);
        setPercent (element, ids::ties, dials.ties);
        setPercent (element, ids::slides, dials.slides);
        setPercent (element, ids::accents, dials.accents);
        setPercent (element, ids::roots, dials.roots);
        element.setProperty (ids::randomOctaves, storedOctaveRows (dials.randomOctaves), nullptr);

        setSwitch (element, ids::foldScale, settings.foldScale);
        setSwitch (element, ids::byDegree, settings.byDegree);
        setSwitch (element, ids::scaleGlobal, settings.scaleGlobal);
        setSwitch (element, ids::fitNotes, settings.fitNotes);
        setSwitch (element, ids::rootTransposes, settings.rootTransposes);
        setPercent (element, ids::evolve, settings.evolve);
        setSwitch (element, ids::evolveKeepRoots, settings.evolveKeepRoots);
        return element;
    }

    Read<double> readPercentProperty (const juce::ValueTree& element, const juce::Identifier& name, double absent)
    {
        // Only a value far outside 0-1 could leave int here; it is held inside so that the
        // conversion stays defined.
        const auto scaled = std::round (absent * 100.0);
        const int n = std::isnan (scaled) ? 0 : static_cast<int> (std::clamp (scaled, -1.0e9, 1.0e9));

        // A missing attribute yields the absent value rounded to a whole percent, not untouched:
        // 0.333 comes back as 0.33. It is not held to 0-100, so an absent value of 1.5 stays 1.5.
        const auto read = readWholeNumber (element, name, 0, 100, n);
        if (! read.value)
            return refusedRead<double> (read.error);
        return { *read.value / 100.0, {} };
    }

    ToolSettingsRead readToolSettings (const juce::ValueTree& element, const domain::ToolSettings& base)
    {
        // Reading works on a copy of base, and each refusal returns no settings at all, so a
        // caller never receives a half-read mixture.
        auto target = base;
        // The reader stores into an int, while the mask field is narrower; the local holds the
        // value until its range has been checked, after which the cast loses nothing.
        int root = target.scaleRoot;
        int mask = target.scaleMask;
        PropertyReads reads (element);
        if (! reads.wholeNumber (ids::scaleRoot, 0, 11, root).wholeNumber (ids::scaleMask, 0, 4095, mask).passed())
            return { std::nullopt, reads.error() };
        target.scaleRoot = root;
        target.scaleMask = static_cast<std::uint16_t> (mask);

        const auto percent = [&] (const juce::Identifier& name, double& field) -> PropertyReads&
        {
            // The field serves as both absent value and target. After an earlier refusal the
            // attribute is still read, but take ignores the result and keeps the first sentence.
            return reads.take (readPercentProperty (element, name, field), field);
        };

        auto& dials = target.randomizer;
        for (size_t i = 0; i < ids::weights.size(); ++i)
            if (! percent (ids::weights[i], target.weight[i]).passed() || ! percent (ids::octaveShares[i], dials.octave[i]).passed())
                return { std::nullopt, reads.error() };

        const std::pair<const juce::Identifier*, double*> percents[] = {
            { &ids::density, &dials.density },
            { &ids::ties, &dials.ties },
            { &ids::slides, &dials.slides },
            { &ids::accents, &dials.accents },
            { &ids::roots, &dials.roots },
            { &ids::evolve, &target.evolve },
        };
        // The order of the table decides which sentence is reported when several attributes are
        // wrong.
        for (const auto& [name, field] : percents)
            if (! percent (*name, *field).passed())
                return { std::nullopt, reads.error() };

        // The two older chances are read even when the row mask is present, so a malformed one
        // still refuses the element. Without the mask, a down chance of 25 and an up chance of 0
        // give 8 + 4 = 12; with none of the three present, the mask from base stays.
        double octDown = 0.0, octUp = 0.0;
        int rows = dials.randomOctaves;
        bool foldNotes = false;
        percent (ids::octDown, octDown);
        percent (ids::octUp, octUp);
        if (! reads.wholeNumber (ids::randomOctaves, 1, 63, rows).boolean (ids::foldNotes, foldNotes).passed())
            return { std::nullopt, reads.error() };

        // Older sessions kept two chances instead of the row mask: home is always allowed, one
        // row down and one row up when their chance was above 0.
        if (element.hasProperty (ids::randomOctaves))
            dials.randomOctaves = static_cast<std::uint8_t> (rows);
        else if (element.hasProperty (ids::octDown) || element.hasProperty (ids::octUp))
            dials.randomOctaves = static_cast<std::uint8_t> (8 + (octDown > 0.0 ? 4 : 0) + (octUp > 0.0 ? 16 : 0));

        const std::pair<const juce::Identifier*, bool*> switches[] = {
            { &ids::foldScale, &target.foldScale },
            { &ids::byDegree, &target.byDegree },
            { &ids::scaleGlobal, &target.scaleGlobal },
            { &ids::fitNotes, &target.fitNotes },
            { &ids::rootTransposes, &target.rootTransposes },
            { &ids::evolveKeepRoots, &target.evolveKeepRoots },
        };
        for (const auto& [name, field] : switches)
            if (! reads.boolean (*name, *field).passed())
                return { std::nullopt, reads.error() };

        return { target, {} };
    }

    ToolDefaultsRead readSavedToolDefaults (const juce::ValueTree& tree)
    {
        // An invalid tree has an empty type name, so its sentence ends in "found <>".
        if (! tree.isValid() || tree.getType() != ids::Editor)
            return { std::nullopt, "Saved defaults: expected <" + ids::Editor.toString() + ">, found <" + tree.getType().toString() + ">" };

        // Starting from default-constructed settings lets defaults saved without some attribute
        // still load. Refusals from here on begin with sessionStateLead, not with "Saved
        // defaults".
        return readToolSettings (tree, domain::ToolSettings {});
    }

    juce::String toolDefaultsText (const domain::ToolSettings& settings)
    {
        const auto xml = writeToolSettings (settings).createXml();
        return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    ToolDefaultsRead readToolDefaultsText (const juce::String& text)
    {
        const auto xml = parseXmlText (text);
        // Text that does not parse is passed on as an invalid tree, so it is refused by the
        // element check instead of needing an error path of its own.
        return readSavedToolDefaults (xml != nullptr ? treeFromXml (*xml) : juce::ValueTree());
    }
}
