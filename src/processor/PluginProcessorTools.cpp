// The tools' settings, the scale in force for the current slot and the per-slot scale with its
// unset state, the user's scales and the saved default tool settings.
//
// Locking: the main lock guards the session, followRootFrom and lastScaleInForce. Pattern and
// band changes go through applyScaleChange, editPattern, setOctaveBands and setSlotScale with the
// lock released; they take it themselves.
#include "processor/PluginProcessor.h"

#include "processor/ScaleShift.h"
#include "textio/GuardedXml.h"
#include "storage/ToolSettingsState.h"

#include <algorithm>
#include <optional>

using qarn::scaleOf;
using qarn::domain::Pattern;
using qarn::domain::ScaleSpec;
using qarn::domain::ToolSettings;

namespace
{
    constexpr const char* userScalesKey = "userScales";
    constexpr const char* defaultToolSettingsKey = "defaultToolSettings";
    constexpr const char* askUnsetScaleKey = "askUnsetScale";

    void setScaleOf (ToolSettings& tools, const ScaleSpec& scale) noexcept
    {
        tools.scaleRoot = scale.root;
        tools.scaleMask = scale.mask;
    }

    juce::String noteName (int root)
    {
        return juce::String (qarn::domain::pitchClassName (root));
    }

    std::array<std::int8_t, 16> unsetBands()
    {
        std::array<std::int8_t, 16> bands {};
        bands.fill (qarn::domain::unsetOctaveBand);
        return bands;
    }
}

qarn::SlotScale VantorelAudioProcessor::ownScaleFor (const ScaleSpec& scale)
{
    // All twelve notes on C reads the same as no scale, and is stored as none.
    return scale == qarn::allNotesScale ? qarn::SlotScale {} : qarn::SlotScale { scale };
}

//==============================================================================
ToolSettings VantorelAudioProcessor::getToolSettings() const
{
    const juce::ScopedLock hold (mainLock);
    auto tools = session.toolSettings;
    setScaleOf (tools, scaleInForceLocked());
    return tools;
}

void VantorelAudioProcessor::setToolSettings (const ToolSettings& wanted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wantedScale = scaleOf (wanted);
    ScaleSpec inForce;
    int shift = 0;
    bool rootChanged = false;
    bool fitDue = false;
    bool snapDue = false;
    int followTarget = -1;
    {
        const juce::ScopedLock hold (mainLock);
        const auto stored = session.toolSettings;
        inForce = scaleInForceLocked();
        const auto slot = clampedSlot (session.currentSlot);
        const auto unset = isScaleUnsetLocked (session.currentSlot);
        auto keep = wanted;
        bool ownScaleChanged = false;

        if (wanted.scaleGlobal != stored.scaleGlobal)
        {
            // Switching the global scale on adopts the scale in force; switching it off brings the
            // slot's own scale back. Neither moves a note.
            setScaleOf (keep, wanted.scaleGlobal ? inForce : scaleOf (stored));
        }
        else if (wantedScale == inForce)
        {
            setScaleOf (keep, scaleOf (stored));
        }
        else
        {
            if (! wanted.scaleGlobal)
            {
                const auto own = ownScaleFor (wantedScale);
                ownScaleChanged = session.slotScales[slot] != own;
                session.slotScales[slot] = own;
                setScaleOf (keep, scaleOf (stored));
            }

            rootChanged = wantedScale.root != inForce.root;
            if (rootChanged && wanted.rootTransposes)
                shift = qarn::shortestShift (inForce.root, wantedScale.root);
            fitDue = wanted.fitNotes && (wantedScale.mask != inForce.mask || (rootChanged && ! wanted.rootTransposes));

            if (rootChanged)
            {
                // Without follow root the first root the pattern was written on is remembered, so
                // that switching follow root on later can still move it.
                if (wanted.rootTransposes)
                    followRootFrom[slot] = -1;
                else if (followRootFrom[slot] < 0)
                    followRootFrom[slot] = inForce.root;
            }
        }

        if (wanted.rootTransposes && ! stored.rootTransposes)
        {
            const auto from = followRootFrom[slot];
            if (from >= 0 && from != inForce.root && ! unset)
                followTarget = from;
            followRootFrom[slot] = -1;
        }

        snapDue = wanted.fitNotes && ! stored.fitNotes && ! unset;

        if (keep == stored && ! ownScaleChanged && ! fitDue && shift == 0)
            return;

        session.toolSettings = keep;
        if (! unset)
            lastScaleInForce = scaleInForceLocked();
    }
    markHostDirty();
    broadcastChange();

    if (rootChanged || fitDue)
        applyScaleChange ({ inForce.root, wanted.scaleMask }, wantedScale, shift != 0, fitDue,
                          shift != 0 ? "Transpose to the new root" : "Fit notes to scale");

    if (snapDue && ! fitDue)
    {
        const auto now = scaleOf (getToolSettings());
        applyScaleChange (now, now, false, true, "Snap to scale");
    }

    if (followTarget >= 0)
    {
        const auto now = scaleOf (getToolSettings());
        applyScaleChange ({ followTarget, now.mask }, now, true, false,
                          "Follow root: " + noteName (followTarget) + " to " + noteName (now.root));
    }
}

void VantorelAudioProcessor::shiftRoot (int from)
{
    JUCE_ASSERT_MESSAGE_THREAD
    from = juce::jlimit (0, 11, from);
    ScaleSpec now;
    {
        const juce::ScopedLock hold (mainLock);
        now = scaleInForceLocked();
        followRootFrom[clampedSlot (session.currentSlot)] = -1;
    }
    if (from != now.root)
        applyScaleChange ({ from, now.mask }, now, true, false, "Shift from " + noteName (from) + " to " + noteName (now.root));
}

//==============================================================================
bool VantorelAudioProcessor::isSlotScaleUnset (int slot) const
{
    if (! isSlot (slot))
        return false;
    const juce::ScopedLock hold (mainLock);
    return isScaleUnsetLocked (slot);
}

void VantorelAudioProcessor::setSlotScaleUnset (int slot, bool unset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        if (isScaleUnsetLocked (slot) == unset)
            return;

        // While the current slot is unset the tools show the scale that was in force before.
        if (unset && slot == session.currentSlot && ! lastScaleInForce)
            lastScaleInForce = scaleInForceLocked();

        const auto bit = std::uint64_t { 1 } << slot;
        session.scaleUnsetSlots = unset ? (session.scaleUnsetSlots | bit) : (session.scaleUnsetSlots & ~bit);
    }
    markHostDirty();
    broadcastChange();
}

void VantorelAudioProcessor::adoptSlotScale (int slot, const qarn::SlotScale& scale, bool scaleUnknown,
                                             const std::array<std::int8_t, 16>& bands)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;

    ScaleSpec inForce;
    {
        const juce::ScopedLock hold (mainLock);
        followRootFrom[static_cast<std::size_t> (slot)] = -1;
        inForce = scaleInForceLocked();
        if (scaleUnknown && slot == session.currentSlot && ! isScaleUnsetLocked (slot))
            lastScaleInForce = inForce;
    }

    if (! scaleUnknown)
    {
        setSlotScale (slot, scale);
        setOctaveBands (slot, bands);
        setSlotScaleUnset (slot, false);
        return;
    }

    if (getAskUnsetScale())
    {
        setSlotScale (slot, {});
        setOctaveBands (slot, bands);
        setSlotScaleUnset (slot, true);
        return;
    }

    setSlotScale (slot, ownScaleFor (inForce));
    setOctaveBands (slot, bands);
    setSlotScaleUnset (slot, false);
}

void VantorelAudioProcessor::resetSlotScale (int slot, const Pattern& pattern)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;

    const auto spans = qarn::domain::noteSpans (pattern);
    const auto hasNotes = std::any_of (spans.begin(), spans.end(), [] (const auto& span)
                                       { return ! span.startsWithTie; });

    ScaleSpec inForce;
    {
        const juce::ScopedLock hold (mainLock);
        inForce = scaleInForceLocked();
        if (slot == session.currentSlot && ! isScaleUnsetLocked (slot))
            lastScaleInForce = inForce;
    }

    setSlotScale (slot, {});
    setOctaveBands (slot, unsetBands());
    {
        const juce::ScopedLock hold (mainLock);
        followRootFrom[static_cast<std::size_t> (slot)] = -1;
    }

    // "askUnsetScale" off (and a settings file to say so): the pattern takes the scale in force.
    if (hasNotes && settings != nullptr && ! getAskUnsetScale())
    {
        setSlotScale (slot, ownScaleFor (inForce));
        setSlotScaleUnset (slot, false);
        return;
    }
    setSlotScaleUnset (slot, hasNotes);
}

void VantorelAudioProcessor::answerUnsetScale (int answer, int root)
{
    JUCE_ASSERT_MESSAGE_THREAD
    int current = 0;
    {
        const juce::ScopedLock hold (mainLock);
        current = session.currentSlot;
        if (! isScaleUnsetLocked (current))
            return;
    }

    // For an unset slot the scale in force is the one the tools showed meanwhile.
    const auto tools = getToolSettings();
    const auto scale = scaleOf (tools);
    setSlotScale (current, ownScaleFor (scale));
    setSlotScaleUnset (current, false);

    if (answer == 0)
    {
        const auto r = juce::jlimit (0, 11, root);
        applyScaleChange ({ r, tools.scaleMask }, scale, tools.rootTransposes, tools.fitNotes,
                          "Root " + noteName (r) + ": to the scale");
    }
    else if (answer == 1)
    {
        applyScaleChange (scale, scale, false, tools.fitNotes, "Fit notes to scale");
    }
}

void VantorelAudioProcessor::setAskUnsetScale (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeSetting (askUnsetScaleKey, on);
    if (on)
        return;

    // Every slot still waiting for an answer settles on the scale in force now; no note moves.
    ScaleSpec inForce;
    int current = 0;
    {
        const juce::ScopedLock hold (mainLock);
        inForce = scaleInForceLocked();
        current = session.currentSlot;
    }
    for (int slot = 0; slot < qarn::slotCount; ++slot)
    {
        if (! isSlotScaleUnset (slot))
            continue;
        if (slot == current)
        {
            answerUnsetScale (2, 0);
            continue;
        }
        setSlotScale (slot, ownScaleFor (inForce));
        setSlotScaleUnset (slot, false);
    }
    broadcastChange();
}

bool VantorelAudioProcessor::getAskUnsetScale() const
{
    return settingFlag (askUnsetScaleKey, true);
}

//==============================================================================
std::vector<qarn::UserScale> VantorelAudioProcessor::readUserScales() const
{
    return settings != nullptr ? qarn::readUserScalesText (settings->getValue (userScalesKey)) : std::vector<qarn::UserScale> {};
}

juce::Result VantorelAudioProcessor::writeUserScales (const std::vector<qarn::UserScale>& scales)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings == nullptr)
        return juce::Result::fail ("User scales: there is no settings file to keep them in.");

    // Another instance may have written the list since this one last read it; the file is read
    // afresh, and a scale saved there meanwhile stays unless the list names it.
    const auto seen = qarn::readUserScalesText (settings->getValue (userScalesKey));
    settings->reload();
    const auto text = qarn::rewriteUserScalesText (settings->getValue (userScalesKey), seen, scales);
    if (! text.has_value())
        return juce::Result::fail ("User scales: the stored list is not a scale list, so it is left as it is.");

    storeSetting (userScalesKey, *text);
    broadcastChange();
    return juce::Result::ok();
}

void VantorelAudioProcessor::saveDefaultToolSettings()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings != nullptr)
        storeSetting (defaultToolSettingsKey, qarn::toolDefaultsText (getToolSettings()));
}

ToolSettings VantorelAudioProcessor::loadDefaultToolSettings() const
{
    ToolSettings tools;
    if (settings == nullptr || ! settings->containsKey (defaultToolSettingsKey))
        return tools;

    // Text that does not read leaves the factory settings; nothing is shown.
    juce::String ignored;
    if (! qarn::readToolDefaultsText (settings->getValue (defaultToolSettingsKey), tools, ignored))
        return ToolSettings {};
    return tools;
}

void VantorelAudioProcessor::forgetDefaultToolSettings()
{
    JUCE_ASSERT_MESSAGE_THREAD
    removeSetting (defaultToolSettingsKey);
}

bool VantorelAudioProcessor::hasDefaultToolSettings() const
{
    return settings != nullptr && settings->containsKey (defaultToolSettingsKey);
}

void VantorelAudioProcessor::loadStartingToolSettings()
{
    if (! hasDefaultToolSettings())
        return;

    const auto tools = loadDefaultToolSettings();
    const auto scale = scaleOf (tools);
    const juce::ScopedLock hold (mainLock);
    session.toolSettings = tools;
    if (! tools.scaleGlobal && scale != qarn::allNotesScale)
        session.slotScales.fill (qarn::SlotScale { scale });
}
