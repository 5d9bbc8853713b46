// Compares two session models field by field and names the first field that differs, so that a
// failed round trip says where it went wrong.
#pragma once

#include "session/SessionState.h"

#include <string>

namespace qarn::test
{
    namespace detail
    {
        // Walks both arrays together and stops at the first unequal entry, so a difference at
        // index 5 of "slots" gives "slots[5]"; equal arrays give an empty string. Just a's size
        // bounds the loop, so b must be at least as long. The entries need no more than
        // operator==.
        template <typename Array>
        std::string firstDifferentEntry (const char* name, const Array& a, const Array& b)
        {
            for (size_t i = 0; i < a.size(); ++i)
                if (! (a[i] == b[i]))
                    return std::string (name) + "[" + std::to_string (i) + "]";
            return {};
        }
    }

    /** Empty when the two are equal in every field (parameter trees by content), else the name of
        the first field that differs, with the slot for per-slot fields. */
    inline std::string firstDifference (const SessionState& a, const SessionState& b)
    {
        // ValueTree's own == asks whether two handles share the same data, which is false for a
        // tree that was written and read back, so the content is compared instead. Two invalid
        // trees count as equal, and one invalid tree against a valid one as different; the content
        // is looked at only once both are known to be valid.
        const auto sameParameters = a.parameters.isValid() == b.parameters.isValid() && (! a.parameters.isValid() || a.parameters.isEquivalentTo (b.parameters));

        // All the comparisons are made while the table is built, and the order of its lines
        // decides which name is reported. When editedPattern and slots[5] both differ, the answer
        // is "editedPattern", because the single fields are gone through before the per-slot
        // arrays. A new single field needs a line here to be reported by name.
        const std::pair<const char*, bool> fields[] = {
            { "midiInputIdentifier", a.midiInputIdentifier == b.midiInputIdentifier },
            { "midiInputName", a.midiInputName == b.midiInputName },
            { "controllerInputIdentifier", a.controllerInputIdentifier == b.controllerInputIdentifier },
            { "controllerInputName", a.controllerInputName == b.controllerInputName },
            { "notesInputIdentifier", a.notesInputIdentifier == b.notesInputIdentifier },
            { "notesInputName", a.notesInputName == b.notesInputName },
            { "notesInChannel", a.notesInChannel == b.notesInChannel },
            { "controllerChannel", a.controllerChannel == b.controllerChannel },
            { "midiOutputIdentifier", a.midiOutputIdentifier == b.midiOutputIdentifier },
            { "midiOutputName", a.midiOutputName == b.midiOutputName },
            { "patternPortIdentifier", a.patternPortIdentifier == b.patternPortIdentifier },
            { "patternPortName", a.patternPortName == b.patternPortName },
            { "clockOut", a.clockOut == b.clockOut },
            { "clockDelayMs", a.clockDelayMs == b.clockDelayMs },
            { "clockTargets", a.clockTargets == b.clockTargets },
            { "tb03InputIdentifier", a.tb03InputIdentifier == b.tb03InputIdentifier },
            { "tb03InputName", a.tb03InputName == b.tb03InputName },
            { "tb03OutputIdentifier", a.tb03OutputIdentifier == b.tb03OutputIdentifier },
            { "tb03OutputName", a.tb03OutputName == b.tb03OutputName },
            { "sendToTd3", a.sendToTd3 == b.sendToTd3 },
            { "sendToTb03", a.sendToTb03 == b.sendToTb03 },
            { "tb03Controller", a.tb03Controller == b.tb03Controller },
            { "td3Controller", a.td3Controller == b.td3Controller },
            { "td3ReceivesTb03", a.td3ReceivesTb03 == b.td3ReceivesTb03 },
            { "presetName", a.presetName == b.presetName },
            { "presetKind", a.presetKind == b.presetKind },
            { "presetModified", a.presetModified == b.presetModified },
            { "boardPreset", a.boardPreset == b.boardPreset },
            { "boardPresetModified", a.boardPresetModified == b.boardPresetModified },
            { "calibration", a.calibration == b.calibration },
            { "calibrationDecidedFor", a.calibrationDecidedFor == b.calibrationDecidedFor },
            { "calibrationDecided", a.calibrationDecided == b.calibrationDecided },
            { "filter303", a.filter303 == b.filter303 },
            { "distortion303", a.distortion303 == b.distortion303 },
            { "filter303Version", a.filter303Version == b.filter303Version },
            { "distortionVoicing", a.distortionVoicing == b.distortionVoicing },
            { "modelLocked", a.modelLocked == b.modelLocked },
            { "patternStopped", a.patternStopped == b.patternStopped },
            { "changeAtEnd", a.changeAtEnd == b.changeAtEnd },
            { "panelColour", a.panelColour == b.panelColour },
            { "editedPattern", a.editedPattern == b.editedPattern },
            { "currentSlot", a.currentSlot == b.currentSlot },
            { "scaleUnsetSlots", a.scaleUnsetSlots == b.scaleUnsetSlots },
            { "toolSettings", a.toolSettings == b.toolSettings },
            { "mappings", a.mappings == b.mappings },
            { "parameters", sameParameters },
        };

        // Returning here leaves the per-slot arrays uncompared, so a test that fails on a single
        // field says nothing about the slots.
        for (const auto& [name, same] : fields)
            if (! same)
                return name;

        // The seven strings are all worked out before the loop starts, and the first that is not
        // empty is returned. When both slots[3] and locks[0] differ, the result is "slots[3]",
        // whatever the indices. A new per-slot array belongs in this list, which adds the index to
        // the name.
        for (const auto& difference : { detail::firstDifferentEntry ("slots", a.slots, b.slots),
                                        detail::firstDifferentEntry ("slotFilled", a.slotFilled, b.slotFilled),
                                        detail::firstDifferentEntry ("slotScales", a.slotScales, b.slotScales),
                                        detail::firstDifferentEntry ("octaveBands", a.octaveBands, b.octaveBands),
                                        detail::firstDifferentEntry ("locks", a.locks, b.locks),
                                        detail::firstDifferentEntry ("muteMasks", a.muteMasks, b.muteMasks),
                                        detail::firstDifferentEntry ("slotSources", a.slotSources, b.slotSources) })
            if (! difference.empty())
                return difference;

        // A field added to the model without a line above still shows here.
        return a == b ? std::string() : std::string ("a field the comparison does not name");
    }
}
