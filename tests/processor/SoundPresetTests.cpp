// The sound model and calibration of the session, and the current sound preset: applying,
// stepping, Init, and what marks a preset modified.
#include "CountingNotices.h"
#include "ProcessorFixture.h"
#include "processor/ParametersFixture.h"
#include "processor/SoundModel.h"

#include "storage/CalibrationFiles.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"

using qarn::presets::Kind;
using qarn::presets::Preset;

namespace
{
    /** The sound model over a parameter tree and a session of its own, as the processor makes
        it: the 303 filter on in version 4, distortion voicing 2. User presets go to a private
        home; there is no default calibration file. */
    struct SoundRig : qarn::test::ParameterTree
    {
        // The session is filled first and then mirrored, both under the lock, so the shared sound
        // model starts out equal to the session. Watching begins afterwards, outside the lock.
        SoundRig()
        {
            {
                const juce::ScopedLock hold (lock);
                session.filter303 = true;
                session.filter303Version = 4;
                session.distortionVoicing = 2;
                model.mirrorSoundModelLocked();
            }
            model.watchPresetParameters (true);
        }

        // Runs before any member or the parameter tree in the base is destroyed, so the watching
        // ends while both sides still exist.
        ~SoundRig() { model.watchPresetParameters (false); }

        /** A parameter moved the way a host or a panel moves it. */
        void move (const char* id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

        // Declared first, so the private home is in place before the model is built and stays
        // until the model is gone.
        qarn::test::TempHome home;
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        // Comes last because it is built from the members above; the tree, calibration and
        // soundModel it also takes belong to the base, which is built earlier still.
        qarn::SoundModel model { tree, calibration, soundModel, lock, session, notices, []
                                 { return juce::File(); } };
    };

    // Inheriting the rig lets a test use the model and session directly. Tests that run a table of
    // cases mostly build a rig of their own for each row, so that no row sees the state left by
    // another.
    class SoundPresets : public testing::Test,
                         protected SoundRig
    {
    };

    using SoundPresetsInProcessor = ProcessorFixture;

    Preset preset (const char* name, Kind kind, std::vector<qarn::presets::ParamValue> values)
    {
        Preset made;
        made.name = name;
        made.kind = kind;
        made.values = std::move (values);
        // Presets made here count as built-in ones. The test that saves a user preset turns this
        // off first.
        made.factory = true;
        return made;
    }

    // The four model fields as one value, so that a test compares them all at once and also
    // notices a change in a field it did not mean to touch.
    struct Model
    {
        bool filter303;
        int version;
        bool distortion303;
        int voicing;

        bool operator== (const Model&) const = default;
    };

    Model modelOf (const qarn::SessionState& s)
    {
        // The values go in by position. Switch, number, switch, number is the order of the fields
        // above, and swapping the two pairs would still compile.
        return { s.filter303, s.filter303Version, s.distortion303, s.distortionVoicing };
    }
}

TEST_F (SoundPresets, PresetModelKeysSetTheModelAndMissingOrOutOfRangeNumbersAreHeld)
{
    // Rows start from the rig's model { true, 4, false, 2 }. With its switch on, a missing version
    // or voicing becomes 1. Numbers are rounded and held in range: 9 becomes 4, 2.5 becomes 2 and
    // 1.2 becomes 1. A version is ignored while the filter is off, so 4 stays, whereas a voicing
    // is taken even with the distortion off.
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
        SoundRig rig;
        (void) rig.model.applyPreset (preset ("P", Kind::everything, c.values));
        EXPECT_TRUE (modelOf (rig.session) == c.model);
        // The preset changed the model and parameters itself, and that must not count as a
        // modification of it.
        EXPECT_EQ (rig.model.getCurrentPreset(), (qarn::PresetStatus { "P", Kind::everything, false }));
    }
}

TEST_F (SoundPresets, ALockedModelIgnoresPresetsAndInit)
{
    model.setModelLocked (true);
    ASSERT_TRUE (model.isModelLocked());
    // Taken after locking, as the state that the preset below must leave alone although it carries
    // a model key.
    const auto before = modelOf (session);

    (void) model.applyPreset (preset ("Locked", Kind::synth, { { "cutoff", 900.0f }, { "model:filter303", 0.0f } }));
    EXPECT_TRUE (modelOf (session) == before);
    EXPECT_FLOAT_EQ (plain ("cutoff"), 900.0f) << "the parameters still move";

    model.setDistortion303 (true);   // the user may still change it
    // All three groups are reset, so cutoff returns from 900 to its default of 500. The locked
    // model is left out, and the distortion switched on above stays on.
    model.initSound ({ true, true, true });
    EXPECT_TRUE (modelOf (session).distortion303);
    EXPECT_FLOAT_EQ (plain ("cutoff"), 500.0f);
}

TEST_F (SoundPresets, OnlyParametersTheCurrentPresetCoversMarkItModifiedOnce)
{
    // The presets are applied without values, so their kind alone decides which parameters they
    // cover.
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
        SoundRig rig;
        (void) rig.model.applyPreset (preset ("Current", c.kind, {}));
        // Throws away the dirty mark that applying the preset may have left; the check below must
        // see the moves and nothing else.
        rig.notices.takeDirty();

        rig.move (c.moved, 0.3f);
        rig.move (c.moved, 0.7f);
        // Moves are noted when they happen and turned into the modified flag here. Two moves
        // before the call end in one dirty mark, and a move of a parameter outside the preset's
        // kind ends in none.
        rig.model.takeSoundPresetTouch();
        EXPECT_EQ (rig.model.getCurrentPreset().modified, c.modified);
        EXPECT_EQ (rig.notices.takeDirty(), c.modified);
    }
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
        SoundRig rig;
        (void) rig.model.applyPreset (preset ("Current", c.kind, {}));
        // The rig starts with the filter on and the distortion off, so either branch is a real
        // change.
        if (c.filterField)
            rig.model.setFilter303 (false);
        else
            rig.model.setDistortion303 (true);
        // No takeSoundPresetTouch is needed here: a change of the model shows in the flag at once,
        // unlike a parameter move.
        EXPECT_EQ (rig.model.getCurrentPreset().modified, c.modified);
    }
}

TEST_F (SoundPresets, TheFilterSerialRisesForTheFilterAndTheCalibrationOnly)
{
    const auto serial = model.getSoundModelSerial();
    // The rig already has the filter on. The switch counts even when it is set to the same value,
    // while the version two lines down does not.
    model.setFilter303 (true);   // unchanged, still counted
    EXPECT_EQ (model.getSoundModelSerial(), serial + 1);
    model.setFilter303Version (4);   // unchanged: nothing
    model.setDistortion303 (true);
    model.setDistortionVoicing (1);
    // Still one above the start: neither the unchanged version nor the two distortion setters
    // moved it.
    EXPECT_EQ (model.getSoundModelSerial(), serial + 1);
    // Going from 4 to the held value 1 is a real change, so the serial rises a second time.
    model.setFilter303Version (0);   // held to 1
    EXPECT_EQ (session.filter303Version, 1);
    EXPECT_EQ (model.getSoundModelSerial(), serial + 2);
}

TEST_F (SoundPresets, ABoardPresetMarksTheEverythingPresetAndAnEverythingPresetWithBoardValuesClearsTheBoard)
{
    (void) model.applyPreset (preset ("All", Kind::everything, {}));
    (void) model.applyPreset (preset ("Board", Kind::board, { { "stompOn", 1.0f } }));
    // The board preset has a name of its own beside the sound preset's. Loading it changes board
    // values, which the everything preset covers, so that one becomes modified but stays current.
    EXPECT_EQ (model.getBoardPresetName(), "Board");
    EXPECT_TRUE (model.getCurrentPreset().modified);
    EXPECT_EQ (model.getCurrentPreset().name, "All") << "a board preset never becomes the sound preset";

    // Settles the touches that the board preset's own values caused, so that it does not count as
    // modified by its own loading.
    model.settleBoardPresetTouch();
    EXPECT_FALSE (model.isBoardPresetModified());

    (void) model.applyPreset (preset ("All again", Kind::everything, { { "stompMix", 0.5f } }));
    // The new everything preset brings a board value, so the board no longer comes from "Board"
    // and its name is emptied.
    EXPECT_EQ (model.getBoardPresetName(), "");
    EXPECT_EQ (model.getCurrentPreset(), (qarn::PresetStatus { "All again", Kind::everything, false }));
}

TEST_F (SoundPresets, SteppingWrapsAtBothEndsAndAnUnknownNameStartsAtTheEnds)
{
    const auto list = qarn::presets::factoryPresets (Kind::synth);
    // With fewer than two presets the first and the last would be the same and the wrapping would
    // prove nothing; the last row also reads list[1].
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
        // Only the name and kind matter for stepping: the place in the list is looked up from
        // them, so a name that is not in the list has no place and the direction picks the end to
        // start at.
        model.setCurrentPreset (preset (c.current.toRawUTF8(), Kind::synth, {}));
        EXPECT_TRUE (model.stepPreset (c.direction));
        EXPECT_EQ (model.getCurrentPreset().name, c.expected);
        EXPECT_FALSE (model.getCurrentPreset().modified);
    }
}

TEST_F (SoundPresets, SteppingStartsFromTheLaterOfTwoPresetsWithTheCurrentName)
{
    const auto factory = qarn::presets::factoryPresets (Kind::effects);
    ASSERT_FALSE (factory.empty());

    // A user preset named like the first built-in one comes after every built-in one.
    auto mine = preset (factory.front().name.toRawUTF8(), Kind::effects, { { "fxDrive", 0.9f } });
    // Must be cleared before saving, since the helper marks its presets as built-in.
    mine.factory = false;
    juce::String error;
    const auto target = qarn::presets::presetFileFor (Kind::effects, mine.name);
    // An empty file would mean that no place for the preset was found, and saving there would make
    // the rest of the test meaningless.
    ASSERT_NE (target, juce::File());
    ASSERT_TRUE (qarn::presets::savePreset (mine, target, error)) << error;

    // This name is in the list twice, first among the built-in presets and again at the very end.
    // Starting from the later one, the step wraps to the first. Starting from the earlier one, it
    // would have reached the second preset.
    model.setCurrentPreset (preset (factory.front().name.toRawUTF8(), Kind::effects, {}));
    EXPECT_TRUE (model.stepPreset (1));
    EXPECT_EQ (model.getCurrentPreset().name, factory.front().name) << "from the user preset on to the first built-in one";
    EXPECT_NE (plain ("fxDrive"), 0.9f);

    // A user preset is listed without its values and read again when it is stepped to.
    model.setCurrentPreset (preset (factory.back().name.toRawUTF8(), Kind::effects, {}));
    EXPECT_TRUE (model.stepPreset (1));
    // The 0.9 can only come from the saved file, since the step before this one left a different
    // drive.
    EXPECT_NEAR (plain ("fxDrive"), 0.9f, 1.0e-6f);
}

TEST_F (SoundPresets, InitResetsTheChosenGroupsAndAllThreeMakeInitCurrent)
{
    (void) model.applyPreset (preset ("Bass", Kind::synth, { { "cutoff", 2000.0f } }));
    // Moves an effects parameter away from its default of 0.5, so that a reset limited to the
    // synth group can be told from a full one.
    move ("fxDrive", 0.9f);

    // Names one group and leaves the other two off. Such a partial reset keeps "Bass" as the
    // current preset and marks it modified, as its cutoff is no longer 2000.
    model.initSound ({ .synth = true });
    EXPECT_FLOAT_EQ (plain ("cutoff"), 500.0f);
    EXPECT_NEAR (plain ("fxDrive"), 0.9f, 1.0e-4f) << "effects were not asked for";
    EXPECT_TRUE (model.getCurrentPreset().modified) << "the synth preset no longer sounds as loaded";

    // Gives the full Init a model change to undo; the model checked below has the distortion off
    // again.
    model.setDistortion303 (true);
    model.initSound ({ true, true, true });
    EXPECT_EQ (model.getCurrentPreset(), (qarn::PresetStatus { "Init", Kind::everything, false }));
    EXPECT_FLOAT_EQ (plain ("fxDrive"), 0.5f);
    EXPECT_TRUE (modelOf (session) == (Model { true, 4, false, 2 }));
    // Collects the parameter moves that Init made. If they counted as touches, the flag would turn
    // on here rather than in the call to Init.
    model.takeSoundPresetTouch();
    EXPECT_FALSE (model.getCurrentPreset().modified) << "Init's own moves do not count";
}

TEST_F (SoundPresets, ACapturedPresetEndsWithTheModelKeysOfItsKind)
{
    model.setDistortion303 (true);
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
        const auto captured = model.capturePresetWithModel (c.kind, "Mine");
        // Also guards the subtraction below: the sizes are unsigned, so a shorter list would wrap
        // to a huge start index.
        ASSERT_GE (captured.values.size(), c.keys.size());
        std::vector<juce::String> tail;
        for (auto i = captured.values.size() - c.keys.size(); i < captured.values.size(); ++i)
            tail.push_back (captured.values[i].id);
        EXPECT_EQ (tail, c.keys);
        // The last key differs by kind. A synth preset ends with the filter version, 4, and the
        // other two end with the distortion voicing, 2.
        EXPECT_EQ (captured.values.back().value, c.kind == Kind::synth ? 4.0f : 2.0f);
    }
}

TEST_F (SoundPresetsInProcessor, ACalibrationThatDoesNotValidateIsRefusedAndACommittedOneBecomesTheDefault)
{
    const auto before = p().getCalibration();
    // Refused as a whole although it asks to be saved, so the calibration in use stays as it was.
    p().setCalibration ({ 5000.0f, 100.0f, 0.0f, 1.0f, 0.0f, 2.0f }, true);   // low above high
    EXPECT_EQ (p().getCalibration(), before);

    const qarn::CalibrationValues live { 120.0f, 3000.0f, 0.0f, 2.0f, 0.0f, 1.0f };
    const auto serial = p().getSoundModelSerial();
    // With false the values apply at once, and the serial rises, but no default file is written.
    // They therefore differ from the default until they are committed.
    p().setCalibration (live, false);
    EXPECT_EQ (p().getCalibration(), live);
    EXPECT_EQ (p().getSoundModelSerial(), serial + 1);
    EXPECT_FALSE (p().defaultCalibrationFile().existsAsFile()) << "a live value is not saved";
    EXPECT_TRUE (p().calibrationDiffersFromDefault());

    // The values are the same as the live ones, so what this call adds is the saving.
    p().setCalibration (live, true);
    EXPECT_EQ (p().defaultCalibrationValues(), live);
    EXPECT_FALSE (p().calibrationDiffersFromDefault());
    // Made after the commit, because a new processor picks up the saved default as it starts.
    const auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (next->getCalibration(), live);
}

TEST_F (SoundPresets, ASessionCalibrationDiffersFromTheDefaultUntilTheSessionDecides)
{
    // Written straight into the session, past the setter, so the values arrive without any
    // decision about them.
    session.calibration = { 200.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 2.0f };   // as a restored session may hold
    session.calibrationDecided = false;
    EXPECT_TRUE (model.calibrationDiffersFromDefault());

    // The numbers are the same before and after this call. What changes the answer is the
    // decision, not the values.
    model.decideForDefaultCalibration();
    EXPECT_FALSE (model.calibrationDiffersFromDefault());
    EXPECT_EQ (session.calibration, (qarn::CalibrationValues { 200.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 2.0f }));

    // Without a settings folder there is no default file: the built-in default counts.
    EXPECT_EQ (model.defaultCalibrationValues(), qarn::fallbackDefaultCalibration());
    model.setCalibration ({ 120.0f, 3000.0f, 0.0f, 2.0f, 0.0f, 1.0f }, true);   // saved nowhere, and nothing breaks
}

// The setter accepted cutoffs that the session then stored as two equal ones.
TEST_F (SoundPresetsInProcessor, TheSetterHoldsACalibrationAsItIsStoredSoTheSessionOpensAgain)
{
    const auto before = p().getCalibration();
    // As floats these two cutoffs differ, but to four decimals both are 100. The check therefore
    // has to look at the rounded values, and it refuses the pair.
    p().setCalibration ({ 100.0f, 100.00001f, 0.0f, 1.0f, 0.0f, 2.0f }, false);
    EXPECT_EQ (p().getCalibration(), before) << "equal cutoffs once stored";

    // Values are kept to four decimals: 123.45678 becomes 123.4568 and 0.123456 becomes 0.1235.
    // The live calibration and the saved default must both hold the rounded numbers.
    p().setCalibration ({ 123.45678f, 3000.0f, 0.123456f, 2.0f, 0.0f, 1.0f }, true);
    const qarn::CalibrationValues stored { 123.4568f, 3000.0f, 0.1235f, 2.0f, 0.0f, 1.0f };
    EXPECT_EQ (p().getCalibration(), stored);
    EXPECT_EQ (p().defaultCalibrationValues(), stored);

    const auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto block = stateOf (p());
    next->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // The new processor already started with the saved default, so equal values alone would not
    // show that the state was read. The empty problem text shows that it was accepted.
    EXPECT_TRUE (next->takeStateProblem().isEmpty());
    EXPECT_EQ (next->getCalibration(), stored);
}
