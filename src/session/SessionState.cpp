// The session of one processor.
#include "session/SessionState.h"

#include <algorithm>

namespace qarn
{
    // Builds a new session's starting state, brings values handed in to the form the session
    // keeps, and compares two sessions. The storable functions take their argument by value, alter
    // that copy and return it, so the caller's own value stays as it was. storablePattern reduces
    // the flags of every entry, including those past the step count. The constructor relies on
    // initialSlotPattern for the edited pattern as well as for the slots.
    domain::Pattern storablePattern (domain::Pattern pattern) noexcept
    {
        pattern.stepCount = domain::playingLength (pattern);
        for (auto& entry : pattern.entries)
            for (auto* flag : { &entry.accent, &entry.slide, &entry.tie, &entry.rest })
                *flag = *flag != 0 ? 1 : 0;
        return pattern;
    }

    std::array<std::int8_t, 16> storableBands (std::array<std::int8_t, 16> bands) noexcept
    {
        // The unset mark, 127, lies outside the range and has to be skipped: the clamp would turn
        // it into a real band, 4. A band of 7 becomes 4, one of -3 becomes -1.
        for (auto& band : bands)
            if (band != domain::unsetOctaveBand)
                band = static_cast<std::int8_t> (std::clamp<int> (band, -1, 4));
        return bands;
    }

    SlotScale storableScale (SlotScale scale) noexcept
    {
        if (scale)
        {
            // In C++ the remainder keeps the sign of the dividend, so a root of -1 gives -1, then
            // 11 after adding 12. The outer remainder brings roots that were already positive back
            // down: 14 gives 2, then 14, then 2.
            scale->root = ((scale->root % 12) + 12) % 12;
            scale->mask = static_cast<std::uint16_t> (scale->mask & 0x0fffu);
        }
        return scale;
    }

    std::uint32_t storableStepMask (std::uint32_t mask) noexcept
    {
        return mask & 0xffffu;
    }

    domain::StepLocks storableLocks (domain::StepLocks locks) noexcept
    {
        // The planes are listed by hand; one added to StepLocks keeps its high bits unless it is
        // named here too.
        for (auto* plane : { &locks.note, &locks.accent, &locks.slide, &locks.tie, &locks.octave })
            *plane = storableStepMask (*plane);
        return locks;
    }

    domain::Pattern initialSlotPattern (int slot) noexcept
    {
        auto pattern = domain::makeEmptyPattern();
        // Slot 37 gets location {2, 5}.
        pattern.location = domain::PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    // The edited pattern starts equal to slot 0's, in step with currentSlot, which starts at 0.
    SessionState::SessionState()
        : editedPattern (initialSlotPattern (0))
    {
        for (int s = 0; s < slotCount; ++s)
            slots[static_cast<std::size_t> (s)] = initialSlotPattern (s);
        // octaveBands has no initialiser in the class, and zeros would not do either, since 0 is a
        // valid band.
        for (auto& bands : octaveBands)
            bands.fill (domain::unsetOctaveBand);
    }

    bool SessionState::operator== (const SessionState& other) const
    {
        // Two invalid trees count as equal, and an invalid one never equals a valid one. The
        // content is compared only when both are valid; ValueTree's own == would ask whether both
        // share one tree, so equal trees built separately would differ.
        const auto sameParameters = parameters.isValid() == other.parameters.isValid() && (! parameters.isValid() || parameters.isEquivalentTo (other.parameters));

        // A field added to the struct must be added here by hand, or a change to it goes
        // unnoticed. Calibrations are compared exactly, not with the tolerance of matches().
        return midiInputIdentifier == other.midiInputIdentifier && midiInputName == other.midiInputName && controllerInputIdentifier == other.controllerInputIdentifier && controllerInputName == other.controllerInputName && notesInputIdentifier == other.notesInputIdentifier && notesInputName == other.notesInputName && notesInChannel == other.notesInChannel && controllerChannel == other.controllerChannel && midiOutputIdentifier == other.midiOutputIdentifier && midiOutputName == other.midiOutputName && patternPortIdentifier == other.patternPortIdentifier && patternPortName == other.patternPortName && clockOut == other.clockOut && clockDelayMs == other.clockDelayMs && clockTargets == other.clockTargets && tb03InputIdentifier == other.tb03InputIdentifier && tb03InputName == other.tb03InputName && tb03OutputIdentifier == other.tb03OutputIdentifier && tb03OutputName == other.tb03OutputName && sendToTd3 == other.sendToTd3 && sendToTb03 == other.sendToTb03 && tb03Controller == other.tb03Controller && td3Controller == other.td3Controller && td3ReceivesTb03 == other.td3ReceivesTb03 && presetName == other.presetName && presetKind == other.presetKind && presetModified == other.presetModified && boardPreset == other.boardPreset && boardPresetModified == other.boardPresetModified && calibration == other.calibration && calibrationDecidedFor == other.calibrationDecidedFor && calibrationDecided == other.calibrationDecided && filter303 == other.filter303 && distortion303 == other.distortion303 && filter303Version == other.filter303Version && distortionVoicing == other.distortionVoicing && modelLocked == other.modelLocked && patternStopped == other.patternStopped && changeAtEnd == other.changeAtEnd && panelColour == other.panelColour && editedPattern == other.editedPattern && slots == other.slots && slotFilled == other.slotFilled && currentSlot == other.currentSlot && slotScales == other.slotScales && scaleUnsetSlots == other.scaleUnsetSlots && octaveBands == other.octaveBands && locks == other.locks && muteMasks == other.muteMasks && slotSources == other.slotSources && toolSettings == other.toolSettings && mappings == other.mappings && sameParameters;
    }
}
