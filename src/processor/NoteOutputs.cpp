// MIDI out on the audio thread: the pattern's notes to the host's MIDI output or the standalone
// pattern port and to the two hardware units, and the sound knobs as controller changes.
//
// Messages for the host go into the block's outgoing buffer at their sample; messages for the
// hardware go to a pattern-port sender stamped with the millisecond their sample plays.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr std::uint8_t noteOnStatus = 0x90;
    constexpr std::uint8_t noteOffStatus = 0x80;
    constexpr std::uint8_t controllerStatus = 0xb0;
    constexpr int slideController = 102;
    constexpr double slideOverlapSeconds = 0.02;   // the TB-03 style ends the old note this much later
    constexpr double offlineMemoryMs = 1000.0;

    constexpr int td3CutoffController = 74;

    int velocityFor (bool tb03Style, bool accent) noexcept
    {
        if (tb03Style)
            return accent ? 127 : 64;
        return accent ? 112 : 80;
    }

    int knobValue (const juce::RangedAudioParameter* parameter) noexcept
    {
        if (parameter == nullptr)
            return -1;
        return std::clamp (static_cast<int> (std::lround (std::clamp (parameter->getValue(), 0.0f, 1.0f) * 127.0f)), 0, 127);
    }
}

double VantorelAudioProcessor::timeOfSample (int sampleOffset) const noexcept
{
    return blockStartMs + static_cast<double> (sampleOffset) * 1000.0 / sampleRate;
}

int VantorelAudioProcessor::outChannel() const noexcept
{
    return isPlugin() ? 1 : soundSettings.midiOutChannel();
}

//==============================================================================
void VantorelAudioProcessor::sendHostMessage (std::uint8_t status, int channel, int data1, int data2, bool toPort,
                                              int sampleOffset) noexcept
{
    // While the host renders faster than real time nothing new goes to the pattern port; the
    // note-offs of notes that went there still do, so that no note hangs on the hardware.
    if (toPort && renderingNonRealtime && status != noteOffStatus)
        return;

    const auto send = [&] (int ch)
    {
        const std::uint8_t bytes[3] = { static_cast<std::uint8_t> (status | (ch - 1)), static_cast<std::uint8_t> (data1),
                                        static_cast<std::uint8_t> (data2) };
        if (toPort)
            portSender.push (bytes, 3, timeOfSample (sampleOffset));
        else
            outgoingMidi.addEvent (bytes, 3, sampleOffset);
    };

    if (channel == 0)
        for (int ch = 1; ch <= 16; ++ch)
            send (ch);
    else
        send (std::clamp (channel, 1, 16));
}

void VantorelAudioProcessor::pushHardwareMessage (const HardwareNoteOut& out, std::uint8_t status, int channel, int data1,
                                                  int data2, int sampleOffset) noexcept
{
    if (out.sender == nullptr)
        return;
    const std::uint8_t bytes[3] = { static_cast<std::uint8_t> (status | std::clamp (channel - 1, 0, 15)),
                                    static_cast<std::uint8_t> (data1), static_cast<std::uint8_t> (data2) };
    out.sender->push (bytes, 3, timeOfSample (sampleOffset));
}

//==============================================================================
void VantorelAudioProcessor::handleSequencerEvent (const qarn::SequencerEvent& event) noexcept
{
    auto note = event.note;
    if (incomingMidiMode() == 1)
        note += transposition;
    note = std::clamp (note, 0, 127);
    const auto at = event.sampleOffset;

    if (event.kind != qarn::SequencerEvent::noteOn)
    {
        voice.gateOff();
        endHostNote (at);
        endHardwareNote (td3Out, at);
        endHardwareNote (tb03Out, at);
        return;
    }

    const auto accent = event.accent != 0;
    const auto slideIn = event.slideIn != 0;
    const auto slide = event.slide != 0;
    voice.playNote (note, accent, slideIn);
    hardwareNoteOn (td3Out, note, accent, slideIn, slide, at);
    hardwareNoteOn (tb03Out, note, accent, slideIn, slide, at);

    if (! parameterOn (playbackParameters.midiOut))
        return;

    const auto ch = outChannel();
    const auto style = soundSettings.midiOutStyle();
    const auto velocity = velocityFor (style != 0, accent);

    if (slideIn)
    {
        if (hostOut.note == note && hostOut.channel == ch)
            return;   // a slide to the note that sounds: it simply goes on
        if (style != 0 && hostOut.note >= 0)
        {
            // The old note overlaps the new one and ends a little later.
            endPendingHostNote (at);
            hostOut.pendingNote = hostOut.note;
            hostOut.pendingChannel = hostOut.channel;
            hostOut.pendingToPort = hostOut.toPort;
            hostOut.pendingDelay = at + static_cast<int> (std::lround (sampleRate * slideOverlapSeconds));
            hostOut.note = -1;
        }
    }
    else
    {
        endHostNote (at);
    }

    sendHostMessage (noteOnStatus, ch, note, velocity, standalonePortInUse, at);

    if (style == 2)
    {
        const auto value = slide ? 127 : 0;
        if (value != hostOut.cc102)
        {
            hostOut.cc102 = value;
            sendHostMessage (controllerStatus, ch, slideController, value, standalonePortInUse, at);
        }
    }

    if (slideIn)
        endHostNote (at);   // the TD-3 style: the old note ends right after the new one starts

    hostOut.note = note;
    hostOut.channel = ch;
    hostOut.toPort = standalonePortInUse;
}

void VantorelAudioProcessor::hardwareNoteOn (HardwareNoteOut& out, int note, bool accent, bool slideIn, bool slide,
                                             int sampleOffset) noexcept
{
    if (! out.enabled)
        return;

    const auto ch = std::max (1, outChannel());
    const auto velocity = velocityFor (out.tb03Style, accent);

    if (slideIn)
    {
        if (out.note == note && out.channel == ch)
            return;
        if (out.tb03Style && out.note >= 0)
        {
            endPendingHardwareNote (out, sampleOffset);
            out.pendingNote = out.note;
            out.pendingChannel = out.channel;
            out.pendingDelay = sampleOffset + static_cast<int> (std::lround (sampleRate * slideOverlapSeconds));
            out.note = -1;
        }
    }
    else
    {
        endHardwareNote (out, sampleOffset);
    }

    pushHardwareMessage (out, noteOnStatus, ch, note, velocity, sampleOffset);

    if (out.tb03Style && soundSettings.midiOutStyle() == 2)
    {
        const auto value = slide ? 127 : 0;
        if (value != out.cc102)
        {
            out.cc102 = value;
            pushHardwareMessage (out, controllerStatus, ch, slideController, value, sampleOffset);
        }
    }

    if (slideIn)
        endHardwareNote (out, sampleOffset);

    out.note = note;
    out.channel = ch;
}

//==============================================================================
void VantorelAudioProcessor::endHostNote (int sampleOffset) noexcept
{
    if (hostOut.pendingNote >= 0 && sampleOffset >= hostOut.pendingDelay)
        endPendingHostNote (std::max (0, hostOut.pendingDelay));

    if (hostOut.note >= 0)
    {
        sendHostMessage (noteOffStatus, hostOut.channel, hostOut.note, 0, hostOut.toPort, sampleOffset);
        hostOut.note = -1;
    }
}

void VantorelAudioProcessor::endPendingHostNote (int sampleOffset) noexcept
{
    if (hostOut.pendingNote < 0)
        return;
    sendHostMessage (noteOffStatus, hostOut.pendingChannel, hostOut.pendingNote, 0, hostOut.pendingToPort, sampleOffset);
    hostOut.pendingNote = -1;
}

void VantorelAudioProcessor::endHardwareNote (HardwareNoteOut& out, int sampleOffset) noexcept
{
    if (out.pendingNote >= 0 && sampleOffset >= out.pendingDelay)
        endPendingHardwareNote (out, std::max (0, out.pendingDelay));

    if (out.note >= 0)
    {
        if (out.enabled)
            pushHardwareMessage (out, noteOffStatus, out.channel, out.note, 0, sampleOffset);
        out.note = -1;
    }
}

void VantorelAudioProcessor::endPendingHardwareNote (HardwareNoteOut& out, int sampleOffset) noexcept
{
    if (out.pendingNote < 0)
        return;
    if (out.enabled)
        pushHardwareMessage (out, noteOffStatus, out.pendingChannel, out.pendingNote, 0, sampleOffset);
    out.pendingNote = -1;
}

void VantorelAudioProcessor::sendDelayedNoteOffs (int numSamples) noexcept
{
    if (hostOut.pendingNote >= 0)
    {
        if (hostOut.pendingDelay < numSamples)
            endPendingHostNote (std::max (0, hostOut.pendingDelay));
        else
            hostOut.pendingDelay -= numSamples;
    }

    for (auto* out : { &td3Out, &tb03Out })
    {
        if (out->pendingNote < 0)
            continue;
        if (out->pendingDelay < numSamples)
            endPendingHardwareNote (*out, std::max (0, out->pendingDelay));
        else
            out->pendingDelay -= numSamples;
    }
}

void VantorelAudioProcessor::endEveryNote() noexcept
{
    endPendingHostNote (0);
    endHostNote (0);
    for (auto* out : { &td3Out, &tb03Out })
    {
        endPendingHardwareNote (*out, 0);
        endHardwareNote (*out, 0);
    }
}

//==============================================================================
void VantorelAudioProcessor::updateNoteRoutes() noexcept
{
    if (endNotesAtNextBlock)
    {
        endEveryNote();
        endNotesAtNextBlock = false;
    }

    const auto midiOut = parameterOn (playbackParameters.midiOut);
    if (hostOut.note >= 0 && (! midiOut || outChannel() != hostOut.channel || standalonePortInUse != hostOut.toPort))
        endHostNote (0);

    const auto hardware = midiOut && ! isPlugin() && ! renderingNonRealtime;
    setHardwareRoute (td3Out, hardware && td3Sender.isConfigured() && sendNotesToTd3.load());
    setHardwareRoute (tb03Out, hardware && tb03Sender.isConfigured() && sendNotesToTb03.load());

    sendKnobControllers();
}

void VantorelAudioProcessor::setHardwareRoute (HardwareNoteOut& out, bool on) noexcept
{
    if (on && out.note >= 0 && out.channel != std::max (1, outChannel()))
        endHardwareNote (out, 0);

    if (! on && out.enabled)
    {
        // The route closes: what sounds on the unit ends first.
        endPendingHardwareNote (out, 0);
        endHardwareNote (out, 0);
    }
    out.enabled = on;
}

void VantorelAudioProcessor::sendKnobControllers() noexcept
{
    if (resendTb03Knobs.exchange (false))
        tb03KnobSent.fill (-1);
    if (resendTd3Knob.exchange (false))
        td3CutoffSent = -1;

    const auto tb03On = tb03KnobsOn.load();
    const auto td3On = td3KnobOn.load();
    if ((! tb03On && ! td3On) || renderingNonRealtime)
        return;

    // In a plug-in the knobs reach the units through the host's track while their own outputs
    // are closed, and for a second after any block that ran faster than real time.
    const auto plugin = isPlugin();
    const auto recentOffline = clock.nowMs() - lastOfflineSeenMs.load() < offlineMemoryMs;
    const auto viaTb03Sender = tb03Sender.isConfigured() && (! plugin || (tb03Sender.isActive() && ! recentOffline));
    const auto viaTd3Sender = td3Sender.isConfigured() && (! plugin || (td3OutputOpen.load() && ! recentOffline));
    const auto ch = std::max (1, outChannel());
    const auto status = static_cast<std::uint8_t> (controllerStatus | (ch - 1));

    auto cutoffToHost = false;
    if (tb03On && (plugin || viaTb03Sender))
    {
        for (std::size_t k = 0; k < knobParameters.size(); ++k)
        {
            const auto value = knobValue (knobParameters[k]);
            if (value < 0 || value == tb03KnobSent[k])
                continue;
            tb03KnobSent[k] = value;
            if (value == tb03KnobReceived[k].load())
                continue;   // the TB-03 itself just sent it: no echo
            tb03KnobReceived[k] = -1;

            const std::uint8_t bytes[3] = { status, static_cast<std::uint8_t> (tb03KnobControllers[k]), static_cast<std::uint8_t> (value) };
            if (viaTb03Sender)
            {
                tb03Sender.push (bytes, 3, blockStartMs);
            }
            else
            {
                outgoingMidi.addEvent (bytes, 3, 0);
                cutoffToHost = cutoffToHost || tb03KnobControllers[k] == td3CutoffController;
            }
        }
    }

    if (td3On && (plugin || viaTd3Sender))
    {
        const auto value = knobValue (knobParameters[0]);
        if (value < 0 || value == td3CutoffSent)
            return;
        td3CutoffSent = value;

        auto send = true;
        if (value == tb03KnobReceived[0].load())
            send = td3TakesTb03Knobs.load();   // the TB-03's own cutoff reaches the TD-3-MO only when asked
        else
            tb03KnobReceived[0] = -1;
        if (! send)
            return;

        const std::uint8_t bytes[3] = { status, static_cast<std::uint8_t> (td3CutoffController), static_cast<std::uint8_t> (value) };
        if (viaTd3Sender)
            td3Sender.push (bytes, 3, blockStartMs);
        else if (! cutoffToHost)
            outgoingMidi.addEvent (bytes, 3, 0);
    }
}
