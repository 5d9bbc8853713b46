// The tool settings and scales kept in the settings file: the user's scales, the saved default
// tool settings and whether an unset scale is asked about.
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
}

//==============================================================================
void VantorelAudioProcessor::setAskUnsetScale (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeSetting (askUnsetScaleKey, on);
    if (! on)
        toolScales.settleUnsetSlots();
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

void VantorelAudioProcessor::reloadUserScales()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings != nullptr)
        settings->reload();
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
    if (settings == nullptr || ! settings->containsKey (defaultToolSettingsKey))
        return {};

    // Text that does not read leaves the factory settings; nothing is shown.
    return qarn::readToolDefaultsText (settings->getValue (defaultToolSettingsKey)).settings.value_or (ToolSettings {});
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
