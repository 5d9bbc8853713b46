// The catalog of pedal types: lookups, display names, records and factories.
#include <gtest/gtest.h>

#include "sound/stomp/AmpPedal.h"
#include "sound/stomp/ChainsawPedal.h"
#include "sound/stomp/EqPedal.h"
#include "sound/stomp/FilterPedal.h"
#include "sound/stomp/FoldPedal.h"
#include "sound/stomp/GlitchPedal.h"
#include "sound/stomp/IronPedal.h"
#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/PushPedal.h"
#include "sound/stomp/RodentPedal.h"
#include "sound/stomp/TapePedal.h"
#include "sound/stomp/WarmPedal.h"

#include <string>
#include <typeinfo>

using namespace stomp;

// Position and id are tied: entry i holds id i + 1. The tests that join a table to the catalog by
// index, or that count ids from 1 to 15, lean on this order.
TEST (PedalCatalog, ListsFifteenTypesInIdOrderWithStablePointers)
{
    const auto first = pedalCatalog();
    const auto second = pedalCatalog();
    ASSERT_EQ (first.size(), 15u);
    // The entries are pointers, so this compares addresses: both calls must hand out the very same
    // records, not equal copies.
    EXPECT_EQ (first, second);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (first[i]->id, static_cast<int> (i + 1));
}

TEST (PedalCatalog, FindsOnlyTheIdsItHolds)
{
    // Ids start at 1, so 0, one past the last and a negative id must all give null rather than the
    // nearest record.
    EXPECT_EQ (findPedalType (0), nullptr);
    EXPECT_EQ (findPedalType (16), nullptr);
    EXPECT_EQ (findPedalType (-1), nullptr);
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_NE (findPedalType (15), nullptr);
    EXPECT_STREQ (findPedalType (15)->name, "EQ");
}

// Display names are wider than lookups: id 0 has no record yet reads "Empty", and an id the
// catalog lacks keeps its number in the text, so 16 and -1 stay distinguishable.
TEST (PedalCatalog, DisplayNamesCoverEmptyKnownAndUnknownIds)
{
    const struct
    {
        int id;
        const char* text;
    } cases[] = {
        { 0, "Empty" },
        { 7, "Glitch" },
        { 16, "Pedal 16 (not in this version)" },
        { 31, "Pedal 31 (not in this version)" },
        { -1, "Pedal -1 (not in this version)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (pedalDisplayName (c.id), juce::String (c.text));
    }
}

// Rows are matched to records by index, so the table needs one row per record in id order. A new
// pedal type needs its row at the same position.
TEST (PedalCatalog, RecordsCarryTheirNamesKnobsColoursCategoriesAndClasses)
{
    const struct
    {
        const char* name;
        const char* driveLabel;
        const char* characterLabel;
        const char* category;
        std::uint32_t colour;
        // A std::type_info cannot be copied, hence the reference. It stays valid because typeid
        // objects live until the program ends.
        const std::type_info& pedalClass;
    } expected[] = {
        { "Rodent", "Drive", "Slew", "Distortions", 0xFFD9A35F, typeid (dsp::RodentPedal) },
        { "Chainsaw", "Drive", "Teeth", "Extreme", 0xFFE05252, typeid (dsp::ChainsawPedal) },
        { "Fold", "Drive", "Folds", "Extreme", 0xFF4FD1C5, typeid (dsp::FoldPedal) },
        { "Warm", "Drive", "Tone", "Distortions", 0xFFD4A373, typeid (dsp::WarmPedal) },
        { "Tape", "Drive", "Wear", "Distortions", 0xFFC9A66B, typeid (dsp::TapePedal) },
        { "Iron", "Drive", "Core", "Distortions", 0xFF8D99AE, typeid (dsp::IronPedal) },
        { "Glitch", "Drive", "Gap", "Extreme", 0xFF06D6A0, typeid (dsp::GlitchPedal) },
        { "Tweed", "Drive", "Tone", "Amps", 0xFFE6C07B, typeid (dsp::AmpPedal) },
        { "Chime", "Drive", "Tone", "Amps", 0xFF7FB7BE, typeid (dsp::AmpPedal) },
        { "Stack", "Drive", "Tone", "Amps", 0xFFC8A45D, typeid (dsp::AmpPedal) },
        { "Lead", "Drive", "Tone", "Amps", 0xFFE76F51, typeid (dsp::AmpPedal) },
        { "Modern", "Drive", "Tone", "Amps", 0xFFD62839, typeid (dsp::AmpPedal) },
        { "Push", "Drive", "Freq", "Utilities", 0xFFB8C0CC, typeid (dsp::PushPedal) },
        { "Filter", "Reso", "Cutoff", "Utilities", 0xFFE9C46A, typeid (dsp::FilterPedal) },
        { "EQ", "Low", "Mid", "Utilities", 0xFF81B29A, typeid (dsp::EqPedal) },
    };

    const auto catalog = pedalCatalog();
    for (size_t i = 0; i < catalog.size(); ++i)
    {
        const auto& type = *catalog[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_STREQ (type.name, e.name);
        EXPECT_STREQ (type.driveLabel, e.driveLabel);
        EXPECT_STREQ (type.characterLabel, e.characterLabel);
        EXPECT_STREQ (type.category, e.category);
        EXPECT_EQ (type.colour, e.colour);

        // Each help text explains its own knob: it starts with the knob's label.
        EXPECT_EQ (std::string (type.driveHelp).rfind (std::string (e.driveLabel) + ": ", 0), 0u) << type.driveHelp;
        // rfind with position 0 can match only at the very start, so a result of 0 means the help
        // begins with, for example, "Core: "; a label found later in the text does not count.
        EXPECT_EQ (std::string (type.characterHelp).rfind (std::string (e.characterLabel) + ": ", 0), 0u) << type.characterHelp;

        // Two pedals from one factory must be separate objects, since each slot's pedal keeps its
        // own running state.
        auto a = type.create();
        auto b = type.create();
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_NE (a.get(), b.get());
        // typeid on a dereferenced polymorphic pointer gives the class actually built. The five
        // amps share one class, so this cannot tell them apart; EachAmpTypeBuildsItsOwnModel does.
        EXPECT_EQ (typeid (*a), e.pedalClass);
        // The rate a pedal reports before anyone has called prepare().
        EXPECT_EQ (a->getSampleRate(), 48000.0);
    }
}

TEST (PedalCatalog, OnlyTheEqTakesTheThirdKnob)
{
    for (const auto* type : pedalCatalog())
    {
        SCOPED_TRACE (type->name);
        if (type->id == 15)
        {
            EXPECT_STREQ (type->levelLabel, "High");
            EXPECT_STREQ (type->levelHelp,
                          "High: cut or boost above about 5 kHz, in dB. 0 dB is flat (this pedal uses the slot's third knob as its High band, so it has no Level)");
        }
        else
        {
            // Null, not an empty string, is how a record says that it gives the third knob no text
            // of its own.
            EXPECT_EQ (type->levelLabel, nullptr);
            EXPECT_EQ (type->levelHelp, nullptr);
        }
    }
}

TEST (PedalCatalog, EachAmpTypeBuildsItsOwnModel)
{
    const dsp::AmpModel* models[] = { &dsp::tweedAmp, &dsp::chimeAmp, &dsp::stackAmp, &dsp::leadAmp, &dsp::modernAmp };
    for (int id = 8; id <= 12; ++id)
    {
        SCOPED_TRACE (id);
        const auto pedal = findPedalType (id)->create();
        // Casting to a reference throws if the factory built another class, which fails the test
        // instead of reading a null.
        const auto& model = dynamic_cast<const dsp::AmpPedal&> (*pedal).getModel();
        // Ids 8 to 12 map to indices 0 to 4, so the array must keep the catalog's order.
        const auto* wanted = models[id - 8];
        // Comparing values instead of addresses lets the pedal hold either a copy of its model or
        // a reference to it.
        EXPECT_EQ (model.stages, wanted->stages);
        EXPECT_EQ (model.gainMaxDb, wanted->gainMaxDb);
        EXPECT_EQ (model.cabinetHz, wanted->cabinetHz);
    }
}
