// The fifteen pedal types with their knobs, help texts, colours and factories.
#include "sound/stomp/PedalCatalog.h"

#include "sound/stomp/AmpPedal.h"
#include "sound/stomp/ChainsawPedal.h"
#include "sound/stomp/EqPedal.h"
#include "sound/stomp/FilterPedal.h"
#include "sound/stomp/FoldPedal.h"
#include "sound/stomp/GlitchPedal.h"
#include "sound/stomp/IronPedal.h"
#include "sound/stomp/PushPedal.h"
#include "sound/stomp/RodentPedal.h"
#include "sound/stomp/TapePedal.h"
#include "sound/stomp/WarmPedal.h"

namespace stomp
{

    namespace
    {

        /** Menu category by id alone: the amps, then the utilities, then the extreme pedals; the rest are
            distortions. */
        const char* categoryFor (int id) noexcept
        {
            // The ids tested here and below do not overlap, so the order of the tests does not
            // matter.
            if (id >= 8 && id <= 12)
                return "Amps";
            // This has no upper bound: a new pedal numbered 16 or higher lands here unless it gets
            // a test of its own above.
            if (id >= 13)
                return "Utilities";
            if (id == 2 || id == 3 || id == 7)
                return "Extreme";
            // Reached by 1, 4, 5 and 6 in the present table, and by any id below 1.
            return "Distortions";
        }

        // Wraps construction in a callable, so building the catalogue creates no pedals; each call
        // makes a new, independent one owned by the caller. PedalClass must derive from dsp::Pedal
        // and be constructible without arguments.
        template <typename PedalClass>
        std::function<std::unique_ptr<dsp::Pedal>()> factory()
        {
            return []
            { return std::make_unique<PedalClass>(); };
        }

        // The amp types share one class and differ only in the model handed to its constructor,
        // which is why they cannot use factory().
        std::function<std::unique_ptr<dsp::Pedal>()> ampFactory (const dsp::AmpModel& model)
        {
            // The capture refers to the caller's model itself and does not copy it. The model must
            // therefore outlive the catalogue, which lasts until the program ends; a temporary
            // passed here would leave the factory with a dangling reference.
            return [&model]
            { return std::make_unique<dsp::AmpPedal> (model); };
        }

        const char* const ampToneHelp = "Tone: the top, cut or boosted";

        // Builds the table by value, so that the categories can still be filled in before the list
        // becomes const.
        std::vector<PedalType> makeCatalog()
        {
            // The id in front is the number a slot holds, so renumbering a row would turn slots
            // set to it into another pedal. Ids must be unique, since a lookup stops at the first
            // match, and 0 is taken by the empty slot. Row order is the order pedalCatalog() hands
            // out. The name after the factory labels the first knob, which is why Filter says Reso
            // there; only EQ also names the third knob and gives it a help text.
            std::vector<PedalType> list {
                { 1, "Rodent", "Slew",
                  "Drive: the gain into the clipper, from a rough edge to a square wave",
                  "Slew: how fast the pedal can move. Low is tight and bright; high is slow and choked, the squashed scream of a resonant sweep",
                  0xFFD9A35Fu, factory<dsp::RodentPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 2, "Chainsaw", "Teeth",
                  "Drive: a lot of gain, always. From thick to a wall of noise",
                  "Teeth: how deep the pedal's fixed boosts cut in: lows, a hard midrange and the top, with a scoop between. All the way up is the buzzsaw",
                  0xFFE05252u, factory<dsp::ChainsawPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 3, "Fold", "Folds",
                  "Drive: how far the wave is pushed over the top, where it folds back on itself",
                  "Folds: how many times the wave is folded, from one to six. Every fold adds new harmonics, and resonance turns into something metallic",
                  0xFF4FD1C5u, factory<dsp::FoldPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 4, "Warm", "Tone",
                  "Drive: the gain into a soft clip that works on the mids and leaves the lows alone",
                  "Tone: the top, from dark to open",
                  0xFFD4A373u, factory<dsp::WarmPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 5, "Tape", "Wear",
                  "Drive: level onto the tape. It gives way softly, and the louder it is hit the duller it gets",
                  "Wear: how tired the tape is: less top, and less still when it is driven",
                  0xFFC9A66Bu, factory<dsp::TapePedal>(), "Drive", nullptr, nullptr, nullptr },
                { 6, "Iron", "Core",
                  "Drive: how hard the lows are pushed into saturation. Everything above Core passes clean",
                  "Core: the frequency below which the pedal saturates, from 60 to 500 Hz. Thickens kicks and basslines without touching the top",
                  0xFF8D99AEu, factory<dsp::IronPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 7, "Glitch", "Gap",
                  "Drive: level into the pedal",
                  "Gap: the sound is XORed, bit by bit, with itself a moment ago: this is how long ago, from 0.02 to 3 ms. Digital, harsh and never the same twice",
                  0xFF06D6A0u, factory<dsp::GlitchPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 8, "Tweed", "Tone",
                  "Drive: the amp's volume. A small 50s combo: clean, then a fat, loose blues crunch that gives way when hit",
                  ampToneHelp, 0xFFE6C07Bu, ampFactory (dsp::tweedAmp), "Drive", nullptr, nullptr, nullptr },
                { 9, "Chime", "Tone",
                  "Drive: the amp's volume. Bright and glassy, breaking up into a jangling crunch",
                  ampToneHelp, 0xFF7FB7BEu, ampFactory (dsp::chimeAmp), "Drive", nullptr, nullptr, nullptr },
                { 10, "Stack", "Tone",
                  "Drive: the amp's volume. A big British stack: crunch into a roaring classic-rock drive",
                  ampToneHelp, 0xFFC8A45Du, ampFactory (dsp::stackAmp), "Drive", nullptr, nullptr, nullptr },
                { 11, "Lead", "Tone",
                  "Drive: the preamp gain. Hot-rodded: thick mids, long sustain, a singing lead",
                  ampToneHelp, 0xFFE76F51u, ampFactory (dsp::leadAmp), "Drive", nullptr, nullptr, nullptr },
                { 12, "Modern", "Tone",
                  "Drive: the preamp gain. Modern metal: tight lows, scooped mids, a wall of saturation",
                  ampToneHelp, 0xFFD62839u, ampFactory (dsp::modernAmp), "Drive", nullptr, nullptr, nullptr },
                { 13, "Push", "Freq",
                  "Drive: the boost, clean: up to 12 dB overall and 18 dB more at the peak",
                  "Freq: where the peak is, from 150 Hz to 5 kHz. Put it on a resonance to make the next pedal tear at exactly that",
                  0xFFB8C0CCu, factory<dsp::PushPedal>(), "Drive", nullptr, nullptr, nullptr },
                { 14, "Filter", "Cutoff",
                  "Reso: the resonance at the cutoff, from none to a sharp peak",
                  "Cutoff: everything above it is taken away, from 60 Hz to 18 kHz. Tame the fizz between two pedals, or sweep it",
                  0xFFE9C46Au, factory<dsp::FilterPedal>(), "Reso", nullptr, nullptr, nullptr },
                { 15, "EQ", "Mid",
                  "Low: cut or boost below about 120 Hz, up to 12 dB either way. The middle of the knob is flat",
                  "Mid: cut or boost around 1 kHz, up to 12 dB either way. The middle of the knob is flat",
                  0xFF81B29Au, factory<dsp::EqPedal>(), "Low", "High",
                  "High: cut or boost above about 5 kHz, in dB. 0 dB is flat (this pedal uses the slot's third knob as its High band, so it has no Level)",
                  nullptr },
            };

            // The rows leave the category null, so this pass must run before anyone reads it.
            for (auto& type : list)
                type.category = categoryFor (type.id);

            return list;
        }

    }   // namespace

    // Callers get a reference to the one shared table, so addresses of its entries stay valid and
    // can be compared for identity.
    const std::vector<PedalType>& buildPedalCatalog()
    {
        // Built on the first call only; the language makes concurrent first calls wait for that
        // one initialisation. Being const, the vector never reallocates, which keeps pointers to
        // its elements good.
        static const std::vector<PedalType> catalog = makeCatalog();
        return catalog;
    }

    // Returns a new vector on every call, so it allocates and does not belong on the audio thread.
    // The pointers lead into the shared table, not into the returned vector, and the caller must
    // not delete them.
    std::vector<const PedalType*> pedalCatalog()
    {
        const auto& catalog = buildPedalCatalog();
        std::vector<const PedalType*> pointers;
        pointers.reserve (catalog.size());
        // The loop variable has to be a reference: with a copy, every stored pointer would aim at
        // a local that is gone after its iteration.
        for (const auto& type : catalog)
            pointers.push_back (&type);
        return pointers;
    }

    // A linear search that also allocates, through pedalCatalog(). The result outlives the
    // temporary list it was found in because it points into the static table.
    const PedalType* findPedalType (int id)
    {
        for (const auto* type : pedalCatalog())
            if (type->id == id)
                return type;
        // Reached for 0 as well as for unknown ids, so callers must check for null before using
        // the result.
        return nullptr;
    }

    juce::String pedalDisplayName (int id)
    {
        // Tested before the lookup because the table has no row for 0; otherwise an empty slot
        // would be shown as an unknown pedal.
        if (id == 0)
            return "Empty";
        if (const auto* type = findPedalType (id))
            return type->name;
        // A slot can keep an id the catalogue lacks, so the number stays visible: 42 gives "Pedal
        // 42 (not in this version)". The id must become a juce::String first, as adding an int to
        // the literal would only move its pointer.
        return "Pedal " + juce::String (id) + " (not in this version)";
    }

}   // namespace stomp
