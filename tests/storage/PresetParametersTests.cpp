// Applying presets to the parameter tree and capturing them from it.
#include <gtest/gtest.h>

#include "storage/FactoryPresetTables.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetParameters.h"
#include "support/ParametersFixture.h"

using namespace qarn::presets;

namespace
{
    // Hands back a pointer into the caller's vector, or null when the name is absent. The vector
    // must outlive the pointer, which is why the tests store the result of factoryPresets in a
    // local before searching it.
    const Preset* findPreset (const std::vector<Preset>& presets, const char* name)
    {
        for (const auto& p : presets)
            if (p.name == name)
                return &p;
        return nullptr;
    }

    /** Counts the gestures and value changes the host is told about, and keeps the ids changed. */
    struct HostSpy : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0, changes = 0;
        juce::StringArray changed;
        juce::AudioProcessor& processor;

        // Registers with the processor here and unregisters in the destructor, so a spy has to be
        // declared after its processor and go out of scope first.
        explicit HostSpy (juce::AudioProcessor& p)
            : processor (p) { processor.addListener (this); }
        ~HostSpy() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
        {
            ++changes;
            // The callback carries only an index, so the id is looked up through the processor's
            // parameter list. A parameter without an id is recorded as "?", which makes a
            // comparison against expected ids fail visibly.
            const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p->getParameters()[index]);
            changed.add (withId != nullptr ? withId->paramID : juce::String ("?"));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    };
}

TEST (PresetIds, EachKindCoversItsOwnParameters)
{
    // Order matters as well as size. Index 29 being stompSlot6Level means the six slots fill the
    // first 30 places with five ids each, and the remaining eight end with stompSplit.
    const auto board = parameterIdsForKind (Kind::board);
    ASSERT_EQ (board.size(), 38);
    EXPECT_EQ (board[0], "stompSlot1Type");
    EXPECT_EQ (board[29], "stompSlot6Level");
    EXPECT_EQ (board[36], "stompDcBlock");
    EXPECT_EQ (board[37], "stompSplit");

    EXPECT_EQ (parameterIdsForKind (Kind::synth).size(), 12);
    EXPECT_EQ (parameterIdsForKind (Kind::effects).size(), 25);

    // 78 is the sum of the parts: 12 synth, 25 effects, 3 kick and 38 board ids. The kick ids sit
    // at 37 to 39, right after as many places as synth and effects need together.
    const auto everything = parameterIdsForKind (Kind::everything);
    ASSERT_EQ (everything.size(), 78);
    EXPECT_EQ (everything[37], "kickStyle");
    EXPECT_EQ (everything[38], "kickDecay");
    EXPECT_EQ (everything[39], "kickLevel");
    // A kind outside the enum falls back to the widest list instead of giving an empty one.
    EXPECT_EQ (parameterIdsForKind (static_cast<Kind> (7)), everything);

    // Ids that no preset may carry. Checking the widest list is the strictest test, as it holds
    // the most ids.
    for (const char* never : { "tempo", "previewOn", "kickOn", "playPattern", "midiOut", "midiOutChannel", "incomingMidi",
                               "midiOutStyle", "fxBypass", "stompOversampling", "stompOn" })
    {
        SCOPED_TRACE (never);
        EXPECT_FALSE (everything.contains (never));
    }

    // No id twice in the widest list.
    auto unique = everything;
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), everything.size());
}

TEST (ApplyPreset, SetsItsKindAndReportsWhatItLeftOver)
{
    // Each row gives the values put into a preset, the report expected back and the plain values
    // expected in the tree. Rows cover three outcomes for an id: applied, skipped silently, or
    // left alone and named in the report. Reported ids keep their order and repeats, so futureKnob
    // given twice is named twice. Out-of-range input still applies: 6.4 for fxDelayTime snaps to
    // 6, 5 for fxDelayFeedback stops at 0.9, and -3 for eqLowCut rises to 20.
    const struct
    {
        const char* name;
        Kind kind;
        std::vector<ParamValue> values;
        const char* report;
        std::vector<std::pair<const char*, float>> after;   // plain values expected afterwards
    } cases[] = {
        { "an effects id in a synth preset is left alone", Kind::synth, { { "cutoff", 800 }, { "fxDrive", 0.9f } }, "Not applied (unknown to this version): fxDrive", { { "cutoff", 800 }, { "fxDrive", 0.5f } } },
        { "an id from a newer version", Kind::synth, { { "futureKnob", 1 }, { "glide", 100 }, { "futureKnob", 2 } }, "Not applied (unknown to this version): futureKnob, futureKnob", { { "glide", 100 } } },
        { "the on switches and model keys are skipped without a word", Kind::everything, { { "kickOn", 1 }, { "fxBypass", 1 }, { "previewOn", 0 }, { "model:filter303", 0 }, { "model:filter303Version", 2 }, { "model:distortion303", 1 }, { "model:distortionVoicing", 1 } }, "", { { "kickOn", 0 }, { "fxBypass", 0 }, { "previewOn", 1 } } },
        { "a missing id keeps its value", Kind::synth, { { "glide", 200 } }, "", { { "glide", 200 }, { "oscRetrigger", 1 } } },
        { "a synth preset never touches the kick", Kind::synth, { { "kickLevel", -20 } }, "Not applied (unknown to this version): kickLevel", { { "kickLevel", -9 } } },
        { "values are clamped and snapped", Kind::effects, { { "fxDelayTime", 6.4f }, { "fxDelayFeedback", 5 }, { "eqLowCut", -3 } }, "", { { "fxDelayTime", 6 }, { "fxDelayFeedback", 0.9f }, { "eqLowCut", 20 } } },
        { "the cutoff goes to the top of its range", Kind::synth, { { "cutoff", 20000 } }, "", { { "cutoff", 12000 } } },
        { "a repeated id is applied twice and the last stays", Kind::board, { { "stompSplit", 2 }, { "stompSplit", 5 } }, "", { { "stompSplit", 5 } } },
        { "the kick belongs to everything presets", Kind::everything, { { "kickStyle", 0 }, { "kickDecay", 300 }, { "kickLevel", -12 }, { "stompSlot3Type", 7 } }, "", { { "kickStyle", 0 }, { "kickDecay", 300 }, { "kickLevel", -12 }, { "stompSlot3Type", 7 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh tree for each row, so an id that the preset must not touch is compared with its
        // starting value, such as -9 for kickLevel.
        qarn::test::ParameterTree processor;
        EXPECT_EQ (applyPreset ({ "P", c.kind, c.values, false, {}, {} }, processor.tree), c.report);

        for (const auto& [id, value] : c.after)
            EXPECT_NEAR (processor.plain (id), value, 1e-3f * std::max (1.0f, std::abs (value))) << id;
    }
}

TEST (ApplyPreset, TellsTheHostEachValueAsOneGesture)
{
    qarn::test::ParameterTree processor;
    // Set before the spy exists, so this change is not counted and moving glide from 100 to 300 is
    // a real change.
    processor.set ("glide", 100);
    HostSpy spy (processor.host);

    const auto report = applyPreset ({ "P", Kind::synth, { { "glide", 300 }, { "cutoff", 900 }, { "fxDrive", 1 }, { "kickOn", 1 } }, false, {}, {} },
                                     processor.tree);

    EXPECT_EQ (report, "Not applied (unknown to this version): fxDrive");
    // Four values go in but only glide and cutoff belong to the synth kind. The reported fxDrive
    // and the silently skipped kickOn must not open a gesture.
    EXPECT_EQ (spy.begins, 2);
    EXPECT_EQ (spy.ends, 2);
    EXPECT_EQ (spy.changed, (juce::StringArray { "glide", "cutoff" }));
}

TEST (CapturePreset, TakesTheCurrentPlainValuesOfItsKind)
{
    // Counts are the id lists without their "model:" keys: synth 12 less 2, effects 25 less 2,
    // everything 78 less 4. The board has none and stays at 38.
    const struct
    {
        Kind kind;
        int count;
    } counts[] = {
        { Kind::synth, 10 },
        { Kind::effects, 23 },
        { Kind::board, 38 },
        { Kind::everything, 74 },
        { static_cast<Kind> (9), 74 },
    };

    for (const auto& c : counts)
    {
        SCOPED_TRACE ((int) c.kind);
        qarn::test::ParameterTree processor;
        const auto preset = capturePreset (processor.tree, c.kind, "Mine");
        EXPECT_EQ ((int) preset.values.size(), c.count);
        EXPECT_EQ (preset.name, "Mine");
        // The kind is stored as given, so the out-of-range 9 captures the widest list yet still
        // reads back as 9.
        EXPECT_EQ (preset.kind, c.kind);
        EXPECT_FALSE (preset.factory);
        EXPECT_TRUE (preset.file.isEmpty() && preset.category.isEmpty());
        for (const auto& v : preset.values)
            EXPECT_FALSE (v.id.startsWith ("model:"));
    }

    // Values are plain and snapped: the tempo is not captured, a choice comes back as its index.
    qarn::test::ParameterTree processor;
    processor.set ("fxDelayTime", 3);
    processor.set ("eqMidGain", -4.5f);
    const auto effects = capturePreset (processor.tree, Kind::effects, "E");
    // Dereferences the search result directly, so it may only be asked for ids that an effects
    // capture contains.
    const auto find = [&effects] (const char* id)
    {
        return std::find_if (effects.values.begin(), effects.values.end(), [id] (const ParamValue& v)
                             { return v.id == id; })
            ->value;
    };
    EXPECT_EQ (find ("fxDelayTime"), 3.0f);
    EXPECT_NEAR (find ("eqMidGain"), -4.5f, 1e-4f);
}

TEST (CapturePreset, AfterApplyingDotted8thGivesItsValuesBack)
{
    qarn::test::ParameterTree processor;
    const auto effects = factoryPresets (Kind::effects);
    const auto* dotted = findPreset (effects, "Dotted 8th");
    ASSERT_NE (dotted, nullptr);
    EXPECT_EQ (applyPreset (*dotted, processor.tree), "");

    const auto captured = capturePreset (processor.tree, Kind::effects, "Dotted 8th");
    // A capture leaves model keys out, so the two that belong to effects are removed before the
    // lists are compared.
    auto ids = effectsParameterIds();
    ids.removeString ("model:distortion303");
    ids.removeString ("model:distortionVoicing");

    ASSERT_EQ ((int) captured.values.size(), ids.size());
    for (size_t i = 0; i < captured.values.size(); ++i)
    {
        EXPECT_EQ (captured.values[i].id, ids[(int) i]);
        // The same index is used in all three lists, so this also requires the built-in preset to
        // list its plain ids in capture order, with no model key in between.
        EXPECT_EQ (captured.values[i].id, dotted->values[i].id);
        EXPECT_NEAR (captured.values[i].value, dotted->values[i].value, 1e-4f * std::max (1.0f, std::abs (dotted->values[i].value)));
    }
}

TEST (ApplyPreset, EveryBuiltInPresetAppliesWholeAndCapturesBack)
{
    // Every built-in value lies within its parameter's range and on its step: applying then
    // capturing gives it back, and nothing is left over.
    for (auto kind : { Kind::synth, Kind::effects, Kind::board, Kind::everything })
    {
        for (const auto& preset : factoryPresets (kind))
        {
            SCOPED_TRACE (preset.name + " " + kindFileWord (kind));
            qarn::test::ParameterTree processor;
            EXPECT_EQ (applyPreset (preset, processor.tree), "");

            const auto captured = capturePreset (processor.tree, kind, preset.name);
            // A separate position in the capture, because model keys in the preset are passed over
            // and have no counterpart there.
            size_t c = 0;
            for (const auto& value : preset.values)
            {
                if (value.id.startsWith ("model:"))
                    continue;
                // Stops the test before indexing past the end when the preset has more plain
                // values than the capture.
                ASSERT_LT (c, captured.values.size());
                EXPECT_EQ (captured.values[c].id, value.id);
                EXPECT_NEAR (captured.values[c].value, value.value, 1e-4f * std::max (1.0f, std::abs (value.value))) << value.id;
                ++c;
            }
            // Catches the opposite case: a captured parameter that the preset fails to set would
            // leave the position short of the end.
            EXPECT_EQ (c, captured.values.size());
        }
    }
}

TEST (ApplyPreset, AnEverythingPresetSetsTheWholeBoard)
{
    qarn::test::ParameterTree processor;
    // Moves two board parameters away from zero, so the zeros expected after Init prove that it
    // writes them.
    processor.set ("stompSlot2Type", 12);
    processor.set ("stompOutput", 6);

    const auto everything = factoryPresets (Kind::everything);
    const auto* foldAcid = findPreset (everything, "Fold acid");
    ASSERT_NE (foldAcid, nullptr);
    EXPECT_EQ (applyPreset (*foldAcid, processor.tree), "");
    EXPECT_EQ (processor.plain ("stompSplit"), 1.0f);
    EXPECT_EQ (processor.plain ("stompSlot1Type"), 3.0f);   // Fold

    const auto* init = findPreset (everything, "Init");
    // Applied to the same tree on purpose: Init has to clear the split and first slot left by Fold
    // acid, not merely match a fresh tree.
    EXPECT_EQ (applyPreset (*init, processor.tree), "");
    EXPECT_EQ (processor.plain ("stompSplit"), 0.0f);
    EXPECT_EQ (processor.plain ("stompSlot1Type"), 0.0f);
    EXPECT_EQ (processor.plain ("stompSlot2Type"), 0.0f);
    EXPECT_NEAR (processor.plain ("stompOutput"), 0.0f, 1e-4f);
    EXPECT_EQ (processor.plain ("kickStyle"), 1.0f);
}
