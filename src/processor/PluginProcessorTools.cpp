// The tool settings and scales kept in the settings file: the user's scales, the saved default
// tool settings and whether an unset scale is asked about.
#include "processor/PluginProcessor.h"

#include "processor/ScaleShift.h"
#include "textio/GuardedXml.h"
#include "storage/ToolSettingsState.h"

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
    std::vector<qarn::UserScale> scales;
    if (settings == nullptr)
        return scales;

    const auto xml = qarn::parseXmlText (settings->getValue (userScalesKey));
    if (xml == nullptr)
        return scales;

    for (const auto* row : xml->getChildIterator())
    {
        const auto name = row->getStringAttribute ("name");
        const auto mask = row->getIntAttribute ("mask", -1);
        if (name.isNotEmpty() && mask >= 1 && mask <= 4095)
            scales.push_back ({ name, static_cast<std::uint16_t> (mask) });
    }
    return scales;
}

void VantorelAudioProcessor::writeUserScales (const std::vector<qarn::UserScale>& scales)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings == nullptr)
        return;

    juce::XmlElement list ("Scales");
    for (const auto& scale : scales)
    {
        auto* row = list.createNewChildElement ("Scale");
        row->setAttribute ("name", scale.name);
        row->setAttribute ("mask", static_cast<int> (scale.mask));
    }
    storeSetting (userScalesKey, list.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    broadcastChange();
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
