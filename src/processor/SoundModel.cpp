// The sound model and filter calibration of the session, and the glue around sound presets: which
// preset is current, whether it was modified, applying, stepping through and capturing presets.
//
// Threads: message thread, except PresetWatch::parameterChanged, which runs on whatever thread
// moves a parameter and only raises atomics.
#include "processor/SoundModel.h"

#include "storage/CalibrationFiles.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "storage/PresetParameters.h"
#include "storage/PresetStepping.h"

#include <cmath>

using qarn::presets::Kind;
using qarn::presets::Preset;

namespace
{
    namespace modelKey = qarn::presets::modelKey;

    /** The first value stored under the key. */
    std::optional<float> presetValue (const Preset& preset, const char* key)
    {
        // A key that is absent gives nullopt rather than 0, which lets applyPreset tell a preset
        // that says nothing about the model from one that switches a flag off.
        for (const auto& value : preset.values)
            if (value.id == key)
                return value.value;
        return std::nullopt;
    }

    /** A model number from a preset: rounded (halves to even), 1 when missing or below 1, the top
        when above it. */
    int modelNumber (std::optional<float> value, int top)
    {
        // NaN and both infinities end here as 1, so positive infinity does not become the top;
        // converting any of them to int would be undefined.
        if (! value || ! std::isfinite (*value))
            return 1;
        const auto rounded = std::nearbyint (*value);
        if (rounded < 1.0f)
            return 1;
        // The comparison is made in float, before the cast, so a huge value never reaches the int
        // conversion. With top 4, 2.5 gives 2, 3.5 gives 4 and 9 gives 4.
        return rounded > static_cast<float> (top) ? top : static_cast<int> (rounded);
    }

    Kind kindOf (int stored) noexcept
    {
        // The range check comes before the cast, so a stored number outside 0 to 3 is treated as
        // an everything preset.
        return stored >= 0 && stored <= 3 ? static_cast<Kind> (stored) : Kind::everything;
    }
}

//==============================================================================
qarn::SoundModel::SoundModel (juce::AudioProcessorValueTreeState& tree, std::shared_ptr<params::CalibrationLive> calibration,
                              std::shared_ptr<params::SoundModelLive> model, juce::CriticalSection& lock, SessionState& sessionState,
                              HubNotices& hub, std::function<juce::File()> defaultCalibration)
    : parameters (tree),
      calibrationLive (std::move (calibration)),
      soundModelLive (std::move (model)),
      mainLock (lock),
      session (sessionState),
      notices (hub),
      calibrationFile (std::move (defaultCalibration)),
      synthParameterIds (qarn::presets::parameterIdsForKind (Kind::synth)),
      effectParameterIds (qarn::presets::effectsParameterIds()),
      kickParameterIds ({ "kickStyle", "kickDecay", "kickLevel" })
{
}

// Call with mainLock held, since it reads the session. The atomic copy lets
// PresetWatch::parameterChanged learn the kind without taking that lock.
void qarn::SoundModel::mirrorPresetKindLocked() noexcept
{
    livePresetKind.store (session.presetKind);
}

// Call with mainLock held once the session has been replaced. It brings the live copies in line
// with the new session and raises the serial; the parameters themselves go through
// restoreParameters.
void qarn::SoundModel::adoptRestoredSessionLocked() noexcept
{
    mirrorPresetKindLocked();
    mirrorSoundModelLocked();
    ++soundModelSerial;
}

void qarn::SoundModel::restoreParameters (const juce::ValueTree& state)
{
    // Every parameter moves; none of that marks the restored preset modified.
    applyingPreset = true;
    parameters.replaceState (state);
    applyingPreset = false;
    soundPresetTouched = false;
}

// Hands a touch raised by PresetWatch over to the session. The exchange reads and lowers the flag
// in one step, so a touch arriving from another thread just afterwards stays raised for the next
// call.
void qarn::SoundModel::takeSoundPresetTouch()
{
    if (soundPresetTouched.exchange (false))
        markPresetModified();
}

// Call with mainLock held. The model fields are stored one after another, so a reader on another
// thread can briefly see a new filter303 beside the old version.
void qarn::SoundModel::mirrorSoundModelLocked() noexcept
{
    calibrationLive->store (session.calibration);
    soundModelLive->filter303.store (session.filter303);
    soundModelLive->filter303Version.store (session.filter303Version);
    soundModelLive->distortion303.store (session.distortion303);
    soundModelLive->distortionVoicing.store (session.distortionVoicing);
}

void qarn::SoundModel::markPresetModifiedForModel (bool filterField)
{
    // A filter field belongs to synth and everything presets, a distortion field to effects and
    // everything presets.
    Kind kind = Kind::everything;
    {
        const juce::ScopedLock hold (mainLock);
        // While the model is locked, applyPreset leaves these fields alone, so changing one does
        // not count as departing from the preset.
        if (session.modelLocked)
            return;
        kind = kindOf (session.presetKind);
    }
    // applyPreset and initSound use the same setters and settle the preset's modified state
    // themselves once they are through.
    if (applyingPreset.load())
        return;
    // The test names the one kind that does not hold the field. With an effects preset current, a
    // filter change marks nothing, while a distortion change does.
    if (kind != (filterField ? Kind::effects : Kind::synth))
        markPresetModified();
}

// Shared path of the four model setters. The field pointer and the live atomic must name the same
// setting, because the session copy is what gets saved and the live copy is what
// capturePresetWithModel reads. The lock is released before the preset is marked, which takes it
// again.
template <typename Value>
void qarn::SoundModel::storeModelField (Value qarn::SessionState::*field, std::atomic<Value>& live, Value value,
                                        bool filterField)
{
    {
        const juce::ScopedLock hold (mainLock);
        session.*field = value;
    }
    live.store (value);
    markPresetModifiedForModel (filterField);
    if (filterField)
    {
        ++soundModelSerial;
        // The cutoff's texts depend on the filter model.
        notices.parameterTextsChanged();
    }
    markHostDirty();
}

void qarn::SoundModel::setFilter303 (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeModelField (&qarn::SessionState::filter303, soundModelLive->filter303, on, true);
}

void qarn::SoundModel::setFilter303Version (int version)
{
    JUCE_ASSERT_MESSAGE_THREAD
    version = juce::jlimit (1, 4, version);
    // Compared after clamping, so asking for 9 while version 4 is live changes nothing and leaves
    // the preset unmarked.
    if (version != soundModelLive->filter303Version.load())
        storeModelField (&qarn::SessionState::filter303Version, soundModelLive->filter303Version, version, true);
}

// Passing false for filterField means that the serial and the parameter texts stay as they are,
// and that a current synth preset is not marked.
void qarn::SoundModel::setDistortion303 (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeModelField (&qarn::SessionState::distortion303, soundModelLive->distortion303, on, false);
}

void qarn::SoundModel::setDistortionVoicing (int voicing)
{
    JUCE_ASSERT_MESSAGE_THREAD
    voicing = juce::jlimit (1, 2, voicing);
    if (voicing != soundModelLive->distortionVoicing.load())
        storeModelField (&qarn::SessionState::distortionVoicing, soundModelLive->distortionVoicing, voicing, false);
}

// The lock holds off applyPreset and initSound, not the setters: the model can still be changed
// directly while it is on.
void qarn::SoundModel::setModelLocked (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        session.modelLocked = on;
    }
    markHostDirty();
}

bool qarn::SoundModel::isModelLocked() const
{
    const juce::ScopedLock hold (mainLock);
    return session.modelLocked;
}

//==============================================================================
void qarn::SoundModel::setCalibration (const qarn::CalibrationValues& wanted, bool commit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Held as the session and the calibration file store them, so that what is set always
    // reads back.
    const auto values = wanted.asStored();
    // Values that fail validation are dropped whole, before the session, the live copy or the file
    // is touched.
    if (values.validate().isNotEmpty())
        return;
    {
        const juce::ScopedLock hold (mainLock);
        session.calibration = values;
        // Setting a calibration also counts as deciding for it, so calibrationDiffersFromDefault
        // does not report it as long as the default holds these same values.
        session.calibrationDecidedFor = values;
        session.calibrationDecided = true;
    }
    calibrationLive->store (values);
    // Raised for uncommitted values too, since the live calibration has already changed by then.
    ++soundModelSerial;

    // A live value while a control is dragged goes no further.
    if (! commit)
        return;

    const auto file = defaultCalibrationFile();
    // An empty File means there is no default to write; the texts and the host are still told.
    if (file != juce::File())
    {
        // A failed save does not undo anything: the session already holds the values.
        juce::String ignored;
        (void) qarn::saveCalibrationFile ("Default", values, file, ignored);
    }
    notices.parameterTextsChanged();
    markHostDirty();
}

qarn::CalibrationValues qarn::SoundModel::getCalibration() const
{
    const juce::ScopedLock hold (mainLock);
    return session.calibration;
}

qarn::CalibrationValues qarn::SoundModel::defaultCalibrationValues() const
{
    return qarn::loadDefaultCalibration (defaultCalibrationFile());
}

// Keeps the session's own calibration and records that the present default has been considered,
// which silences calibrationDiffersFromDefault until the default changes.
void qarn::SoundModel::decideForDefaultCalibration()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto standard = defaultCalibrationValues();
    {
        const juce::ScopedLock hold (mainLock);
        session.calibrationDecidedFor = standard;
        session.calibrationDecided = true;
    }
    markHostDirty();
}

bool qarn::SoundModel::calibrationDiffersFromDefault() const
{
    // Loaded before the lock is taken, so other threads do not wait on the file.
    const auto standard = defaultCalibrationValues();
    const juce::ScopedLock hold (mainLock);
    // With A in the session and B as default this is true. After decideForDefaultCalibration it is
    // false, and it turns true again if the default later becomes C.
    return ! session.calibration.matches (standard) && ! (session.calibrationDecided && session.calibrationDecidedFor.matches (standard));
}

//==============================================================================
Preset qarn::SoundModel::capturePresetWithModel (Kind kind, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto preset = qarn::presets::capturePreset (parameters, kind, name);
    // Flags are written as 1 or 0 and read back in applyPreset against 0.5.
    const auto flag = [] (bool on)
    { return on ? 1.0f : 0.0f; };
    if (kind == Kind::synth || kind == Kind::everything)
    {
        preset.values.push_back ({ modelKey::filter303, flag (soundModelLive->filter303.load()) });
        preset.values.push_back ({ modelKey::filter303Version, static_cast<float> (soundModelLive->filter303Version.load()) });
    }
    if (kind == Kind::effects || kind == Kind::everything)
    {
        preset.values.push_back ({ modelKey::distortion303, flag (soundModelLive->distortion303.load()) });
        preset.values.push_back ({ modelKey::distortionVoicing, static_cast<float> (soundModelLive->distortionVoicing.load()) });
    }
    return preset;
}

juce::String qarn::SoundModel::applyPreset (const Preset& preset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyingPreset = true;
    // Parameters come first, then the model fields, then the names, with applyingPreset raised
    // over the first two so that the listener ignores the preset's own changes.
    const auto report = qarn::presets::applyPreset (preset, parameters);

    if (! isModelLocked())
    {
        // A preset without the key leaves the filter model as it stands.
        if (const auto filter = presetValue (preset, modelKey::filter303))
        {
            setFilter303 (*filter >= 0.5f);
            // The version is taken over only when the filter is switched on; otherwise the session
            // keeps its earlier version. A missing version gives 1.
            if (*filter >= 0.5f)
                setFilter303Version (modelNumber (presetValue (preset, modelKey::filter303Version), 4));
        }
        if (const auto distortion = presetValue (preset, modelKey::distortion303))
        {
            setDistortion303 (*distortion >= 0.5f);
            setDistortionVoicing (modelNumber (presetValue (preset, modelKey::distortionVoicing), 2));
        }
    }
    applyingPreset = false;

    // A board preset replaces only the board's name. The sound preset stays current, and is marked
    // modified if it is an everything preset.
    if (preset.kind == Kind::board)
    {
        boardPresetTouched = false;
        bool everythingCurrent = false;
        {
            const juce::ScopedLock hold (mainLock);
            session.boardPreset = preset.name;
            session.boardPresetModified = false;
            everythingCurrent = kindOf (session.presetKind) == Kind::everything;
        }
        // The board is part of an everything preset.
        if (everythingCurrent)
            markPresetModified();
        markHostDirty();
        return report;
    }

    soundPresetTouched = false;
    boardPresetTouched = false;
    const auto holdsBoard = std::any_of (preset.values.begin(), preset.values.end(),
                                         [] (const auto& value)
                                         { return value.id.startsWith ("stomp"); });
    // Its stomp values have just replaced the board, so the old board name no longer describes it.
    // An everything preset without such values leaves the name standing.
    if (preset.kind == Kind::everything && holdsBoard)
    {
        const juce::ScopedLock hold (mainLock);
        session.boardPreset = {};
        session.boardPresetModified = false;
    }
    setCurrentPreset (preset);
    return report;
}

bool qarn::SoundModel::stepPreset (int direction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto current = getCurrentPreset();
    // The position is looked up by the current preset's name among presets of its kind; when no
    // index comes back, nothing changes and the caller gets false.
    const auto list = qarn::presets::presetsForStepping (current.kind);
    const auto index = qarn::presets::steppedPresetIndex (list, current.name, direction);
    if (! index)
        return false;

    auto entry = list[*index];
    if (! entry.factory)
    {
        // User presets are listed without their values; one that no longer reads is left alone.
        const auto read = qarn::presets::readPresetFile (juce::File (entry.file), parameters);
        if (! read.preset)
            return false;
        entry = *read.preset;
    }
    (void) applyPreset (entry);
    return true;
}

void qarn::SoundModel::initSound (SoundGroups groups)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray ids;
    if (groups.synth)
        ids.addArray (synthParameterIds);
    if (groups.effects)
        ids.addArray (effectParameterIds);
    if (groups.kick)
        ids.addArray (kickParameterIds);

    applyingPreset = true;
    for (const auto& id : ids)
    {
        // Ids that name no parameter are skipped.
        if (auto* parameter = parameters.getParameter (id))
        {
            // The gesture pair brackets the change for the host, which may be recording
            // automation. Both the default and the value set are in the normalised range from 0 to
            // 1.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
    }
    if (! isModelLocked())
    {
        if (groups.synth)
        {
            setFilter303 (true);
            setFilter303Version (4);
        }
        if (groups.effects)
        {
            setDistortion303 (false);
            setDistortionVoicing (2);
        }
    }
    applyingPreset = false;
    soundPresetTouched = false;

    // Resetting every group amounts to a preset of its own. Init carries no values, because
    // setCurrentPreset records just the name and the kind.
    if (groups.all())
    {
        Preset init;
        init.name = "Init";
        init.kind = Kind::everything;
        init.factory = true;
        setCurrentPreset (init);
        return;
    }

    bool marked = false;
    {
        const juce::ScopedLock hold (mainLock);
        const auto kind = kindOf (session.presetKind);
        // A partial reset marks the current preset only if it reaches that preset's settings:
        // resetting the kick alone leaves an effects preset unmarked but marks an everything
        // preset.
        const auto covered = kind == Kind::everything || (kind == Kind::effects && groups.effects) || (kind == Kind::synth && groups.synth);
        if (covered && session.presetName.isNotEmpty() && ! session.presetModified)
        {
            session.presetModified = true;
            marked = true;
        }
    }
    if (marked)
        markHostDirty();
}

// Records which preset is current without moving a parameter, so callers apply the values first.
void qarn::SoundModel::setCurrentPreset (const Preset& preset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (preset.kind == Kind::board)
    {
        // This flag stays raised after use, so without lowering it settleBoardPresetTouch would
        // mark the new board preset for an old touch.
        boardPresetTouched = false;
        const juce::ScopedLock hold (mainLock);
        session.boardPreset = preset.name;
        session.boardPresetModified = false;
    }
    else
    {
        // The settings touched before this point are the preset's own now.
        soundPresetTouched = false;
        const juce::ScopedLock hold (mainLock);
        session.presetName = preset.name;
        session.presetKind = static_cast<std::int32_t> (preset.kind);
        session.presetModified = false;
        // Written under the same lock as the session's kind, so the listener's copy keeps in step
        // with it.
        livePresetKind = session.presetKind;
    }
    markHostDirty();
}

qarn::PresetStatus qarn::SoundModel::getCurrentPreset() const
{
    const juce::ScopedLock hold (mainLock);
    return { session.presetName, kindOf (session.presetKind), session.presetModified };
}

void qarn::SoundModel::markPresetModified()
{
    {
        const juce::ScopedLock hold (mainLock);
        // Without a named preset there is nothing to mark, and a second change to a modified one
        // does not tell the host again.
        if (session.presetName.isEmpty() || session.presetModified)
            return;
        session.presetModified = true;
    }
    markHostDirty();
}

juce::String qarn::SoundModel::getBoardPresetName() const
{
    const juce::ScopedLock hold (mainLock);
    return session.boardPreset;
}

bool qarn::SoundModel::isBoardPresetModified() const
{
    const juce::ScopedLock hold (mainLock);
    return session.boardPresetModified;
}

//==============================================================================
void qarn::SoundModel::settleBoardPresetTouch()
{
    // The flag stays raised until a preset is applied or made current.
    if (! boardPresetTouched.load())
        return;
    {
        const juce::ScopedLock hold (mainLock);
        // Since the flag stays raised, this check keeps repeated calls from telling the host each
        // time.
        if (session.boardPreset.isEmpty() || session.boardPresetModified)
            return;
        session.boardPresetModified = true;
    }
    markHostDirty();
}

void qarn::SoundModel::watchPresetParameters (bool watch)
{
    // Registers for the widest kind, so a change of current preset needs no new registration;
    // parameterChanged sorts the ids by kind.
    for (const auto& id : qarn::presets::parameterIdsForKind (Kind::everything))
    {
        if (parameters.getParameter (id) == nullptr)
            continue;   // the model keys name no parameter
        if (watch)
            parameters.addParameterListener (id, &presetWatch);
        else
            parameters.removeParameterListener (id, &presetWatch);
    }
}

void qarn::SoundModel::PresetWatch::parameterChanged (const juce::String& parameterID, float)
{
    if (model.applyingPreset.load())
        return;

    const auto kind = kindOf (model.livePresetKind.load());
    // With an effects preset current, a parameter found only in the synth list raises nothing.
    if (kind == Kind::everything || (kind == Kind::effects && model.effectParameterIds.contains (parameterID)) || (kind == Kind::synth && model.synthParameterIds.contains (parameterID)))
        model.soundPresetTouched = true;

    // Tested separately from the sound preset: under an everything preset one stomp change raises
    // both flags.
    if (parameterID.startsWith ("stomp"))
        model.boardPresetTouched = true;
}
