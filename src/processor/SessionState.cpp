// The session of one processor.
#include "processor/SessionState.h"

namespace qarn
{
    // Gives a session its starting contents and decides when two sessions are equal. The
    // constructor fills every slot through initialSlotPattern, so each empty pattern knows its own
    // place from the start, and the edited pattern begins as a copy of slot 0's. Equality compares
    // the members one by one, with the parameter tree handled apart.
    domain::Pattern initialSlotPattern (int slot) noexcept
    {
        auto pattern = domain::makeEmptyPattern();
        // Sixteen slots share the first index: slot 17 becomes { 1, 1 }.
        pattern.location = domain::PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    SessionState::SessionState()
        : editedPattern (initialSlotPattern (0))
    {
        for (int s = 0; s < slotCount; ++s)
            slots[static_cast<std::size_t> (s)] = initialSlotPattern (s);
        // Filled explicitly, because an octave band that was never chosen has its own marker
        // value.
        for (auto& bands : octaveBands)
            bands.fill (domain::unsetOctaveBand);
    }

    // Written out by hand because ValueTree's own == asks whether two handles share one tree, not
    // whether their contents match. A new field must be added here as well, or sessions that
    // differ in it alone compare as equal.
    bool SessionState::operator== (const SessionState& other) const
    {
        // Two invalid trees count as equal and a valid one never equals an invalid one; the
        // contents are compared once both are known to be valid.
        const auto sameParameters = parameters.isValid() == other.parameters.isValid()
                                 && (! parameters.isValid() || parameters.isEquivalentTo (other.parameters));

        // The chain stops at the first difference, but the tree comparison above has already run
        // by then.
        return midiInputIdentifier == other.midiInputIdentifier && midiInputName == other.midiInputName
            && controllerInputIdentifier == other.controllerInputIdentifier && controllerInputName == other.controllerInputName
            && notesInputIdentifier == other.notesInputIdentifier && notesInputName == other.notesInputName
            && notesInChannel == other.notesInChannel && controllerChannel == other.controllerChannel
            && midiOutputIdentifier == other.midiOutputIdentifier && midiOutputName == other.midiOutputName
            && patternPortIdentifier == other.patternPortIdentifier && patternPortName == other.patternPortName
            && clockOut == other.clockOut && clockDelayMs == other.clockDelayMs && clockTargets == other.clockTargets
            && tb03InputIdentifier == other.tb03InputIdentifier && tb03InputName == other.tb03InputName
            && tb03OutputIdentifier == other.tb03OutputIdentifier && tb03OutputName == other.tb03OutputName
            && sendToTd3 == other.sendToTd3 && sendToTb03 == other.sendToTb03 && tb03Controller == other.tb03Controller
            && td3Controller == other.td3Controller && td3ReceivesTb03 == other.td3ReceivesTb03
            && presetName == other.presetName && presetKind == other.presetKind && presetModified == other.presetModified
            && boardPreset == other.boardPreset && boardPresetModified == other.boardPresetModified
            && calibration == other.calibration && calibrationDecidedFor == other.calibrationDecidedFor
            && calibrationDecided == other.calibrationDecided && filter303 == other.filter303
            && distortion303 == other.distortion303 && filter303Version == other.filter303Version
            && distortionVoicing == other.distortionVoicing && modelLocked == other.modelLocked
            && patternStopped == other.patternStopped && changeAtEnd == other.changeAtEnd && panelColour == other.panelColour
            && editedPattern == other.editedPattern && slots == other.slots && slotFilled == other.slotFilled
            && currentSlot == other.currentSlot && slotScales == other.slotScales && scaleUnsetSlots == other.scaleUnsetSlots
            && octaveBands == other.octaveBands && locks == other.locks && muteMasks == other.muteMasks
            && slotSources == other.slotSources && toolSettings == other.toolSettings && mappings == other.mappings
            && sameParameters;
    }
}
