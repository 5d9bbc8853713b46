// The sound model and calibration of the session, and the current sound preset: applying,
// stepping, Init, and what marks a preset modified.
#include "ProcessorFixture.h"

#include "storage/CalibrationFiles.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"

using qarn::presets::Kind;
using qarn::presets::Preset;

namespace
{
    using SoundPresets = ProcessorFixture;

    Preset preset (const char* name, Kind kind, std::vector<qarn::presets::ParamValue> values)
    {
        Preset made;
        made.name = name;
        made.kind = kind;
        made.values = std::move (values);
        made.factory = true;
        return made;
    }

    struct Model
    {
        bool filter303;
        int version;
        bool distortion303;
        int voicing;

        bool operator== (const Model&) const = default;
    };

    Model modelOf (VantorelAudioProcessor& p)
    {
        const auto& s = ProcessorTestAccess::session (p);
        return { s.filter303, s.filter303Version, s.distortion303, s.distortionVoicing };
    }

    /** A parameter moved the way a host or a panel moves it. */
    void move (VantorelAudioProcessor& p, const char* id, float normalised)
    {
        auto* parameter = parameterById (p, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }
}

TEST_F (SoundPresets, PresetModelKeysSetTheModelAndMissingOrOutOfRangeNumbersAreHeld)
{
    const struct
    {
        const char* name;
        std::vector<qarn::presets::ParamValue> values;
        Model model;
    } cases[] = {
        { "filter on, no version: version 1", { { "model:filter303", 1.0f } }, { true, 1, false, 2 } },
        { "filter off keeps the version", { { "model:filter303", 0.0f }, { "model:filter303Version", 2.0f } }, { false, 4, false, 2 } },
        { "version above 4", { { "model:filter303", 1.0f }, { "model:filter303Version", 9.0f } }, { true, 4, false, 2 } },
        { "version rounds halves to even", { { "model:filter303", 1.0f }, { "model:filter303Version", 2.5f } }, { true, 2, false, 2 } },
        { "distortion without voicing: 1", { { "model:distortion303", 1.0f } }, { true, 4, true, 1 } },
        { "voicing set even with the distortion off", { { "model:distortion303", 0.0f }, { "model:distortionVoicing", 1.2f } }, { true, 4, false, 1 } },
        { "no model keys: nothing", { { "cutoff", 900.0f } }, { true, 4, false, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qarn::test::TempHome caseHome;
        auto caseProcessor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        (void) caseProcessor->applyPreset (preset ("P", Kind::everything, c.values));
        EXPECT_TRUE (modelOf (*caseProcessor) == c.model);
        EXPECT_EQ (caseProcessor->getCurrentPreset(), (qarn::PresetStatus { "P", Kind::everything, false }));
    }
}

TEST_F (SoundPresets, ALockedModelIgnoresPresetsAndInit)
{
    p().setModelLocked (true);
    ASSERT_TRUE (p().isModelLocked());
    const auto before = modelOf (p());

    (void) p().applyPreset (preset ("Locked", Kind::synth, { { "cutoff", 900.0f }, { "model:filter303", 0.0f } }));
    EXPECT_TRUE (modelOf (p()) == before);
    EXPECT_FLOAT_EQ (plainValueOf (p(), "cutoff"), 900.0f) << "the parameters still move";

    p().setDistortion303 (true);   // the user may still change it
    p().initSound (true, true, true);
    EXPECT_TRUE (modelOf (p()).distortion303);
    EXPECT_FLOAT_EQ (plainValueOf (p(), "cutoff"), 500.0f);
}

TEST_F (SoundPresets, OnlyParametersTheCurrentPresetCoversMarkItModifiedOnce)
{
    const struct
    {
        const char* name;
        Kind kind;
        const char* moved;
        bool modified;
    } cases[] = {
        { "synth preset, cutoff", Kind::synth, "cutoff", true },
        { "synth preset, drive", Kind::synth, "fxDrive", false },
        { "effects preset, drive", Kind::effects, "fxDrive", true },
        { "effects preset, cutoff", Kind::effects, "cutoff", false },
        { "everything preset, kick level", Kind::everything, "kickLevel", true },
        { "everything preset, tempo (no kind covers it)", Kind::everything, "tempo", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qarn::test::TempHome caseHome;
        auto caseProcessor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        (void) caseProcessor->applyPreset (preset ("Current", c.kind, {}));
        ProcessorTestAccess::forgetHostDirtyRequest (*caseProcessor);

        move (*caseProcessor, c.moved, 0.3f);
        move (*caseProcessor, c.moved, 0.7f);
        caseProcessor->pumpTick();
        EXPECT_EQ (caseProcessor->getCurrentPreset().modified, c.modified);
        EXPECT_EQ (ProcessorTestAccess::hostDirtyRequested (*caseProcessor), c.modified);
    }
}

TEST_F (SoundPresets, APresetMadeCurrentRightAfterAChangeIsNotModifiedByTheNextPump)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    (void) p->applyPreset (preset ("Before", Kind::synth, {}));
    move (*p, "cutoff", 0.2f);
    // Saving captures the settings of this moment and makes that preset current before the pump
    // has seen the change.
    p->setCurrentPreset (p->capturePresetWithModel (Kind::synth, "Saved"));
    p->pumpTick();
    EXPECT_EQ (p->getCurrentPreset(), (qarn::PresetStatus { "Saved", Kind::synth, false }));

    move (*p, "cutoff", 0.6f);
    p->pumpTick();
    EXPECT_TRUE (p->getCurrentPreset().modified) << "a later change still counts";
}

TEST_F (SoundPresets, ModelChangesMarkOnlyPresetsTheFieldBelongsTo)
{
    const struct
    {
        const char* name;
        Kind kind;
        bool filterField;
        bool modified;
    } cases[] = {
        { "filter under a synth preset", Kind::synth, true, true },
        { "filter under an effects preset", Kind::effects, true, false },
        { "distortion under a synth preset", Kind::synth, false, false },
        { "distortion under an everything preset", Kind::everything, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qarn::test::TempHome caseHome;
        auto caseProcessor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        (void) caseProcessor->applyPreset (preset ("Current", c.kind, {}));
        if (c.filterField)
            caseProcessor->setFilter303 (false);
        else
            caseProcessor->setDistortion303 (true);
        EXPECT_EQ (caseProcessor->getCurrentPreset().modified, c.modified);
    }
}

TEST_F (SoundPresets, TheFilterSerialRisesForTheFilterAndTheCalibrationOnly)
{
    const auto serial = p().getSoundModelSerial();
    p().setFilter303 (true);   // unchanged, still counted
    EXPECT_EQ (p().getSoundModelSerial(), serial + 1);
    p().setFilter303Version (4);   // unchanged: nothing
    p().setDistortion303 (true);
    p().setDistortionVoicing (1);
    EXPECT_EQ (p().getSoundModelSerial(), serial + 1);
    p().setFilter303Version (0);   // held to 1
    EXPECT_EQ (ProcessorTestAccess::session (p()).filter303Version, 1);
    EXPECT_EQ (p().getSoundModelSerial(), serial + 2);
}

TEST_F (SoundPresets, ABoardPresetMarksTheEverythingPresetAndAnEverythingPresetWithBoardValuesClearsTheBoard)
{
    (void) p().applyPreset (preset ("All", Kind::everything, {}));
    (void) p().applyPreset (preset ("Board", Kind::board, { { "stompOn", 1.0f } }));
    EXPECT_EQ (p().getBoardPresetName(), "Board");
    EXPECT_TRUE (p().getCurrentPreset().modified);
    EXPECT_EQ (p().getCurrentPreset().name, "All") << "a board preset never becomes the sound preset";

    ProcessorTestAccess::settleBoardPresetTouch (p());
    EXPECT_FALSE (p().isBoardPresetModified());

    (void) p().applyPreset (preset ("All again", Kind::everything, { { "stompMix", 0.5f } }));
    EXPECT_EQ (p().getBoardPresetName(), "");
    EXPECT_EQ (p().getCurrentPreset(), (qarn::PresetStatus { "All again", Kind::everything, false }));
}

TEST_F (SoundPresets, SteppingWrapsAtBothEndsAndAnUnknownNameStartsAtTheEnds)
{
    const auto list = qarn::presets::factoryPresets (Kind::synth);
    ASSERT_GE (list.size(), 2u);
    const auto& first = list.front();
    const auto& last = list.back();

    const struct
    {
        const char* name;
        juce::String current;
        int direction;
        juce::String expected;
    } cases[] = {
        { "next after the last is the first", last.name, 1, first.name },
        { "before the first is the last", first.name, -1, last.name },
        { "unknown name, next", "No such preset", 1, first.name },
        { "unknown name, previous", "No such preset", -1, last.name },
        { "next after the first", first.name, 1, list[1].name },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p().setCurrentPreset (preset (c.current.toRawUTF8(), Kind::synth, {}));
        EXPECT_TRUE (p().stepPreset (c.direction));
        EXPECT_EQ (p().getCurrentPreset().name, c.expected);
        EXPECT_FALSE (p().getCurrentPreset().modified);
    }
}

TEST_F (SoundPresets, SteppingStartsFromTheLaterOfTwoPresetsWithTheCurrentName)
{
    const auto factory = qarn::presets::factoryPresets (Kind::effects);
    ASSERT_FALSE (factory.empty());

    // A user preset named like the first built-in one comes after every built-in one.
    auto mine = preset (factory.front().name.toRawUTF8(), Kind::effects, { { "fxDrive", 0.9f } });
    mine.factory = false;
    juce::String error;
    const auto target = qarn::presets::presetFileFor (Kind::effects, mine.name);
    ASSERT_NE (target, juce::File());
    ASSERT_TRUE (qarn::presets::savePreset (mine, target, error)) << error;

    p().setCurrentPreset (preset (factory.front().name.toRawUTF8(), Kind::effects, {}));
    EXPECT_TRUE (p().stepPreset (1));
    EXPECT_EQ (p().getCurrentPreset().name, factory.front().name) << "from the user preset on to the first built-in one";
    EXPECT_NE (plainValueOf (p(), "fxDrive"), 0.9f);

    // A user preset is listed without its values and read again when it is stepped to.
    p().setCurrentPreset (preset (factory.back().name.toRawUTF8(), Kind::effects, {}));
    EXPECT_TRUE (p().stepPreset (1));
    EXPECT_NEAR (plainValueOf (p(), "fxDrive"), 0.9f, 1.0e-6f);
}

TEST_F (SoundPresets, InitResetsTheChosenGroupsAndAllThreeMakeInitCurrent)
{
    (void) p().applyPreset (preset ("Bass", Kind::synth, { { "cutoff", 2000.0f } }));
    move (p(), "fxDrive", 0.9f);

    p().initSound (true, false, false);
    EXPECT_FLOAT_EQ (plainValueOf (p(), "cutoff"), 500.0f);
    EXPECT_NEAR (plainValueOf (p(), "fxDrive"), 0.9f, 1.0e-4f) << "effects were not asked for";
    EXPECT_TRUE (p().getCurrentPreset().modified) << "the synth preset no longer sounds as loaded";

    p().setDistortion303 (true);
    p().initSound (true, true, true);
    EXPECT_EQ (p().getCurrentPreset(), (qarn::PresetStatus { "Init", Kind::everything, false }));
    EXPECT_FLOAT_EQ (plainValueOf (p(), "fxDrive"), 0.5f);
    EXPECT_TRUE (modelOf (p()) == (Model { true, 4, false, 2 }));
    p().pumpTick();
    EXPECT_FALSE (p().getCurrentPreset().modified) << "Init's own moves do not count";
}

TEST_F (SoundPresets, ACapturedPresetEndsWithTheModelKeysOfItsKind)
{
    p().setDistortion303 (true);
    const struct
    {
        Kind kind;
        std::vector<juce::String> keys;
    } cases[] = {
        { Kind::synth, { "model:filter303", "model:filter303Version" } },
        { Kind::effects, { "model:distortion303", "model:distortionVoicing" } },
        { Kind::everything, { "model:filter303", "model:filter303Version", "model:distortion303", "model:distortionVoicing" } },
    };
    for (const auto& c : cases)
    {
        const auto captured = p().capturePresetWithModel (c.kind, "Mine");
        ASSERT_GE (captured.values.size(), c.keys.size());
        std::vector<juce::String> tail;
        for (auto i = captured.values.size() - c.keys.size(); i < captured.values.size(); ++i)
            tail.push_back (captured.values[i].id);
        EXPECT_EQ (tail, c.keys);
        EXPECT_EQ (captured.values.back().value, c.kind == Kind::synth ? 4.0f : 2.0f);
    }
}

TEST_F (SoundPresets, ACalibrationThatDoesNotValidateIsRefusedAndACommittedOneBecomesTheDefault)
{
    const auto before = p().getCalibration();
    p().setCalibration ({ 5000.0f, 100.0f, 0.0f, 1.0f, 0.0f, 2.0f }, true);   // low above high
    EXPECT_EQ (p().getCalibration(), before);

    const qarn::CalibrationValues live { 120.0f, 3000.0f, 0.0f, 2.0f, 0.0f, 1.0f };
    const auto serial = p().getSoundModelSerial();
    p().setCalibration (live, false);
    EXPECT_EQ (p().getCalibration(), live);
    EXPECT_EQ (p().getSoundModelSerial(), serial + 1);
    EXPECT_FALSE (p().defaultCalibrationFile().existsAsFile()) << "a live value is not saved";
    EXPECT_TRUE (p().calibrationDiffersFromDefault());

    p().setCalibration (live, true);
    EXPECT_EQ (p().defaultCalibrationValues(), live);
    EXPECT_FALSE (p().calibrationDiffersFromDefault());
    const auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (next->getCalibration(), live);
}

TEST_F (SoundPresets, ASessionCalibrationDiffersFromTheDefaultUntilTheSessionDecides)
{
    auto& session = ProcessorTestAccess::session (p());
    session.calibration = { 200.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 2.0f };   // as a restored session may hold
    session.calibrationDecided = false;
    EXPECT_TRUE (p().calibrationDiffersFromDefault());

    p().decideForDefaultCalibration();
    EXPECT_FALSE (p().calibrationDiffersFromDefault());
    EXPECT_EQ (session.calibration, (qarn::CalibrationValues { 200.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 2.0f }));

    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_EQ (p().defaultCalibrationValues(), qarn::fallbackDefaultCalibration());
    p().setCalibration ({ 120.0f, 3000.0f, 0.0f, 2.0f, 0.0f, 1.0f }, true);   // saved nowhere, and nothing breaks
}

// The setter accepted cutoffs that the session then stored as two equal ones.
TEST_F (SoundPresets, TheSetterHoldsACalibrationAsItIsStoredSoTheSessionOpensAgain)
{
    const auto before = p().getCalibration();
    p().setCalibration ({ 100.0f, 100.00001f, 0.0f, 1.0f, 0.0f, 2.0f }, false);
    EXPECT_EQ (p().getCalibration(), before) << "equal cutoffs once stored";

    p().setCalibration ({ 123.45678f, 3000.0f, 0.123456f, 2.0f, 0.0f, 1.0f }, true);
    const qarn::CalibrationValues stored { 123.4568f, 3000.0f, 0.1235f, 2.0f, 0.0f, 1.0f };
    EXPECT_EQ (p().getCalibration(), stored);
    EXPECT_EQ (p().defaultCalibrationValues(), stored);

    const auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto block = stateOf (p());
    next->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_TRUE (next->takeStateProblem().isEmpty());
    EXPECT_EQ (next->getCalibration(), stored);
}
