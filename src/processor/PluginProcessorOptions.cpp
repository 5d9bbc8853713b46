// The user's options kept in the shared settings file, the panel colour, the parameter shortcuts of
// the MIDI ports panel and the objects every instance in the process shares.
#include "processor/PluginProcessor.h"

#include "processor/SharedInstance.h"
#include "textio/StoredText.h"

namespace
{
    // The keys under which these options stand in the settings file. Renaming one leaves the value
    // saved under the old key unread, and the option falls back to its default.
    constexpr const char* showTooltipsKey = "showTooltips";
    constexpr const char* panelColourSharedKey = "panelColourShared";
    constexpr const char* panelColourKey = "panelColour";
    constexpr const char* exclusiveKey = "synthOrMidiExclusive";
    constexpr const char* learnIgnoresNotesKey = "learnIgnoresNotes";
    constexpr const char* mappingShareChoiceKey = "mappingShareChoice";
}

// The function-local static is built on the first call, and C++ guarantees that two threads
// calling at once build it once. Every processor in the process therefore goes through the same
// holder.
std::shared_ptr<VantorelAudioProcessor::PanelColourNews> VantorelAudioProcessor::PanelColourNews::shared()
{
    static qarn::SharedInstance<PanelColourNews> holder;
    return holder.get();
}

//==============================================================================
void VantorelAudioProcessor::storeSetting (const juce::String& key, const juce::var& value)
{
    // Without a settings file the write is dropped silently, and the getters go on answering with
    // their fallbacks.
    if (settings == nullptr)
        return;
    // The standalone program and every plug-in instance share the file: another one may have
    // written it since.
    settings->reload();
    // The value is set after the reload, since a reload coming later could put the file's older
    // value back over it. Saving at once lets the next instance that reloads see it.
    settings->setValue (key, value);
    settings->saveIfNeeded();
}

void VantorelAudioProcessor::removeSetting (const juce::String& key)
{
    if (settings == nullptr)
        return;
    // The same order as in storeSetting: read the file afresh, change the one key, save. Keys that
    // other instances wrote meanwhile survive.
    settings->reload();
    settings->removeValue (key);
    settings->saveIfNeeded();
}

// Asks for no reload, so a flag changed by another instance shows up here once some other call has
// reloaded the file. The fallback covers both a missing file and a missing key.
bool VantorelAudioProcessor::settingFlag (const juce::String& key, bool fallback) const
{
    return settings != nullptr ? settings->getBoolValue (key, fallback) : fallback;
}

//==============================================================================
void VantorelAudioProcessor::setShowTooltips (bool on)
{
    storeSetting (showTooltipsKey, on);
}

bool VantorelAudioProcessor::getShowTooltips() const
{
    return settingFlag (showTooltipsKey, true);
}

juce::String VantorelAudioProcessor::takeSettingsProblem()
{
    return settings != nullptr ? settings->takeProblem() : juce::String();
}

bool VantorelAudioProcessor::isPanelColourShared() const
{
    // Reloads before reading because setSharedPanelColour chooses by this answer where a new
    // colour is stored.
    if (settings == nullptr)
        return false;
    settings->reload();
    return settings->getBoolValue (panelColourSharedKey, false);
}

// Picks the colour in three steps: the default, then the stored colour over it, then the session's
// own colour if sharing is off and that colour is not 0. With sharing off and a session colour of
// 0xff203040 the result is 0xff203040; with sharing on the same session shows the stored colour.
std::uint32_t VantorelAudioProcessor::getSharedPanelColour() const
{
    auto colour = defaultPanelColour;
    bool shared = false;
    if (settings != nullptr)
    {
        settings->reload();
        shared = settings->getBoolValue (panelColourSharedKey, false);
        // Text that does not read as a colour leaves the default in place.
        if (const auto stored = qarn::colourFromText (settings->getValue (panelColourKey)))
            colour = *stored;
    }

    // Zero means that the session has no colour of its own.
    std::uint32_t own = 0;
    {
        const juce::ScopedLock hold (mainLock);
        own = session.panelColour;
    }
    return ! shared && own != 0 ? own : colour;
}

void VantorelAudioProcessor::setSharedPanelColour (std::uint32_t argb)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Without a settings file nothing can be shared, so the colour stays with the session.
    if (isPanelColourShared())
    {
        storeSetting (panelColourKey, qarn::colourText (argb));
    }
    else
    {
        const juce::ScopedLock hold (mainLock);
        session.panelColour = argb;
    }
    markHostDirty();
    // Sent after the colour is stored, so a listener that asks again gets the new one.
    PanelColourNews::shared()->sendChangeMessage();
}

void VantorelAudioProcessor::setPanelColourShared (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings == nullptr)
        return;
    // The colour this instance shows becomes the one every instance shares.
    if (on)
        storeSetting (panelColourKey, qarn::colourText (getSharedPanelColour()));
    // The flag is written after the colour, because getSharedPanelColour passes over the session's
    // colour as soon as the flag reads true. Switching off leaves the stored colour in the file,
    // where it still serves sessions whose own colour is 0.
    storeSetting (panelColourSharedKey, on);
    PanelColourNews::shared()->sendChangeMessage();
}

//==============================================================================
void VantorelAudioProcessor::setSynthOrMidiExclusive (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeSetting (exclusiveKey, on);
    // Switching on applies the rule at once; switching off just stores the flag and tells the
    // listeners.
    if (on)
        applySynthOrMidiExclusive (true);
    broadcastChange();
}

bool VantorelAudioProcessor::isSynthOrMidiExclusive() const
{
    return settingFlag (exclusiveKey, false);
}

//==============================================================================
void VantorelAudioProcessor::setIncomingMidiMode (qarn::IncomingMidiMode mode)
{
    // The enumerator's number becomes the parameter's value, so the enum's order and the
    // parameter's choices must stay in step.
    setParameterPlainValue ("incomingMidi", static_cast<float> (static_cast<int> (mode)));
}

qarn::IncomingMidiMode VantorelAudioProcessor::getIncomingMidiMode() const
{
    return incomingMidi.incomingMidiMode();
}

// Channel 0 stands for Omni, and other values are held to 1-16 first: 1 gives index 0, 16 gives
// 15, and 20 is held to 16 and also gives 15.
void VantorelAudioProcessor::setMidiOutChannel (int channel)
{
    // Choice index: 0-15 for channels 1-16, 16 for "Omni".
    const auto index = channel == 0 ? 16 : juce::jlimit (1, 16, channel) - 1;
    setParameterPlainValue ("midiOutChannel", static_cast<float> (index));
}

int VantorelAudioProcessor::getMidiOutChannel() const
{
    return soundSettings.midiOutChannel();
}

void VantorelAudioProcessor::switchMidiOutOff()
{
    setParameterPlainValue ("midiOut", 0.0f);
}

bool VantorelAudioProcessor::isMidiOutOn() const
{
    const auto* parameter = parameters.getParameter ("midiOut");
    return parameter != nullptr && qarn::params::isOn (*parameter);
}

//==============================================================================
juce::String VantorelAudioProcessor::logFilePath() const
{
    return logSink != nullptr && logSink->fileLogger != nullptr ? logSink->fileLogger->getLogFile().getFullPathName()
                                                                : juce::String();
}

// Names the calling thread in three tries. The message thread is asked about first because it need
// not be a juce::Thread; a thread that JUCE did not start, such as a host's audio thread, has no
// juce::Thread object and gets its id in hexadecimal.
juce::String VantorelAudioProcessor::logThreadName()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return "message";
    if (auto* thread = juce::Thread::getCurrentThread())
        return thread->getThreadName();
    const auto id = reinterpret_cast<juce::pointer_sized_uint> (juce::Thread::getCurrentThreadId());
    return "thread 0x" + juce::String::toHexString (static_cast<juce::int64> (id));
}

//==============================================================================
// The mapping settings: another instance or process may have changed them, so each read reloads
// the file first.

bool VantorelAudioProcessor::learnIgnoresNotes() const
{
    if (settings == nullptr)
        return true;
    settings->reload();
    return settings->getBoolValue (learnIgnoresNotesKey, true);
}

void VantorelAudioProcessor::setLearnIgnoresNotes (bool on)
{
    storeSetting (learnIgnoresNotesKey, on);
}

int VantorelAudioProcessor::getMappingShareChoice() const
{
    if (settings == nullptr)
        return -1;
    settings->reload();
    const auto text = settings->getValue (mappingShareChoiceKey).trim();
    // The length is tested as well because containsOnly accepts an empty text and would also
    // accept "12". So " 2 " gives 2 after trimming, while "", "3" and "12" give -1.
    if (text.length() != 1 || ! text.containsOnly ("012"))
        return -1;   // ask: no value, or one this build does not know
    return text.getIntValue();
}

void VantorelAudioProcessor::setMappingShareChoice (int choice)
{
    // The number is stored unchecked; one outside 0-2 reads back as -1, which means ask.
    storeSetting (mappingShareChoiceKey, choice);
}
