// MIDI out on the audio thread: the pattern's notes to the host's MIDI output or the standalone
// pattern port and to the two hardware units, and the sound knobs as controller changes.
//
// Messages for the host go into the block's outgoing buffer at their sample; messages for the
// hardware go to a pattern-port sender stamped with the millisecond their sample plays.
#include "processor/NoteOutputs.h"

#include "processor/ParameterReads.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Plays one note at a time on each of three lines: the host or pattern port, and the two
    // hardware units. A block starts with beginBlock, which sets the time base, ends notes whose
    // route has changed, opens or closes the hardware lines and sends changed knobs. noteOn and
    // noteOff then work at sample offsets within that block, and endBlock ends a slide's old note
    // or carries its remaining delay into the next block. Each line remembers the channel and port
    // of its sounding note, so that the note-off goes where the note-on went. Routing choices and
    // resend requests are picked up at the next block.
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

    // Returns -1 for a missing parameter, which the senders skip. Otherwise the result is 0-127,
    // rounded to the nearest step: 0.5 gives 63.5 and so 64.
    int knobValue (const juce::RangedAudioParameter* parameter) noexcept
    {
        if (parameter == nullptr)
            return -1;
        return std::clamp (static_cast<int> (std::lround (std::clamp (parameter->getValue(), 0.0f, 1.0f) * 127.0f)), 0, 127);
    }
}

qarn::NoteOutputs::NoteOutputs (bool isPlugin, const Parameters& read, const SoundSettingsSnapshot& sound, platform::Clock& timeSource,
                                const std::atomic<double>& offlineSeenMs, juce::MidiBuffer& outgoing, Senders senders)
    : plugin (isPlugin),
      parameters (read),
      soundSettings (sound),
      clock (timeSource),
      lastOfflineSeenMs (offlineSeenMs),
      outgoingMidi (outgoing),
      td3Sender (senders.td3),
      tb03Sender (senders.tb03),
      portSender (senders.patternPort)
{
    // Each hardware output feeds its own sender, in its unit's style.
    td3Out.sender = &td3Sender;
    tb03Out.sender = &tb03Sender;
    tb03Out.tb03Style = true;
    // The hardware lines stay closed until a beginBlock finds their route open.
    td3Out.enabled = false;
    tb03Out.enabled = false;

    // -1 equals no knob value, so the first pass with the mode on treats every knob as changed.
    tb03KnobSent.fill (-1);
    for (auto& received : tb03KnobReceived)
        received = -1;
}

//==============================================================================
void qarn::NoteOutputs::setRouting (const Routing& routing) noexcept
{
    sendNotesToTb03 = routing.notesToTb03;
    sendNotesToTd3 = routing.notesToTd3;

    // A controller mode that comes on sends every knob's value once.
    if (routing.td3Knob && ! td3KnobOn.load())
        resendTd3Knob.raise();
    // Stored after the request is raised, so that a block which sees the mode on already has the
    // request waiting, to be taken then or at the next block.
    td3KnobOn = routing.td3Knob;
    td3TakesTb03Knobs = routing.td3TakesTb03Knobs;
    if (routing.tb03Knobs && ! tb03KnobsOn.load())
        resendTb03KnobsPending.raise();
    tb03KnobsOn = routing.tb03Knobs;
}

qarn::NoteOutputs::Routing qarn::NoteOutputs::getRouting() const noexcept
{
    return { sendNotesToTd3.load(), sendNotesToTb03.load(), td3KnobOn.load(), tb03KnobsOn.load(), td3TakesTb03Knobs.load() };
}

//==============================================================================
double qarn::NoteOutputs::timeOfSample (int sampleOffset) const noexcept
{
    // At 48000 Hz, sample 480 plays 10 ms after the start of the block.
    return blockStartMs + static_cast<double> (sampleOffset) * 1000.0 / sampleRate;
}

int qarn::NoteOutputs::outChannel() const noexcept
{
    // A plug-in stays on channel 1. In the standalone a setting of 0 makes sendHostMessage send to
    // all 16 channels.
    return plugin ? 1 : soundSettings.midiOutChannel();
}

void qarn::NoteOutputs::prepare (double rate) noexcept
{
    sampleRate = rate;
    // Nothing is sent from here: the next beginBlock ends the sounding notes, once it has a block
    // time to stamp them with.
    endNotesAtNextBlock = true;
}

//==============================================================================
void qarn::NoteOutputs::sendHostMessage (std::uint8_t status, int channel, int data1, int data2, bool toPort,
                                         int sampleOffset) noexcept
{
    // While the host renders faster than real time nothing new goes to the pattern port; the
    // note-offs of notes that went there still do, so that no note hangs on the hardware.
    if (toPort && renderingNonRealtime && status != noteOffStatus)
        return;

    const auto send = [&] (int ch)
    {
        // Channels count from 1 but the status byte's low four bits from 0: a note-on for channel
        // 3 is 0x90 | 2 = 0x92.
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

void qarn::NoteOutputs::send (const NoteLine& line, std::uint8_t status, int channel, int data1, int data2, bool toPort,
                              int sampleOffset) noexcept
{
    // A line without a sender of its own is the host's, where toPort picks between the outgoing
    // buffer and the pattern port.
    if (line.sender == nullptr)
    {
        sendHostMessage (status, channel, data1, data2, toPort, sampleOffset);
        return;
    }
    const std::uint8_t bytes[3] = { static_cast<std::uint8_t> (status | std::clamp (channel - 1, 0, 15)),
                                    static_cast<std::uint8_t> (data1), static_cast<std::uint8_t> (data2) };
    line.sender->push (bytes, 3, timeOfSample (sampleOffset));
}

//==============================================================================
void qarn::NoteOutputs::noteOn (int note, NoteFlags flags, int at) noexcept
{
    const auto style = soundSettings.midiOutStyle();
    // The hardware lines take a single channel, so the setting 0 becomes 1 for them.
    const auto hardwareChannel = std::max (1, outChannel());
    for (auto* line : { &td3Out, &tb03Out })
        startNote (*line, { hardwareChannel, line->tb03Style, line->tb03Style && style == 2, false }, note, flags, at);

    if (! parameterOn (parameters.midiOut))
        return;
    startNote (hostOut, { outChannel(), style != 0, style == 2, standalonePortInUse }, note, flags, at);
}

void qarn::NoteOutputs::noteOff (int at) noexcept
{
    endNote (hostOut, at);
    endNote (td3Out, at);
    endNote (tb03Out, at);
}

void qarn::NoteOutputs::startNote (NoteLine& line, const LineStyle& style, int note, NoteFlags flags, int sampleOffset) noexcept
{
    if (! line.enabled)
        return;

    const auto velocity = velocityFor (style.tb03Style, flags.accent);

    if (flags.slideIn)
    {
        // Nothing at all is sent in this case, not even controller 102. A different channel starts
        // the note anew.
        if (line.note == note && line.channel == style.channel)
            return;   // a slide to the note that sounds: it simply goes on
        if (style.tb03Style && line.note >= 0)
        {
            // The old note overlaps the new one and ends a little later.
            endPendingNote (line, sampleOffset);
            // A line holds only one pending note, which is why an earlier one was ended just
            // before. Channel and port move along with the note, as the new note may use others.
            line.pendingNote = line.note;
            line.pendingChannel = line.channel;
            line.pendingToPort = line.toPort;
            // At 48000 Hz the overlap is 960 samples, so a slide at sample 100 ends the old note
            // at 1060, counted from the start of this block.
            line.pendingDelay = sampleOffset + static_cast<int> (std::lround (sampleRate * slideOverlapSeconds));
            // Marks the line as free, so that the endNote after the new note-on does not cut the
            // overlap short.
            line.note = -1;
        }
    }
    else
    {
        endNote (line, sampleOffset);
    }

    send (line, noteOnStatus, style.channel, note, velocity, style.toPort, sampleOffset);

    if (style.withCc102)
    {
        const auto value = flags.slide ? 127 : 0;
        // Sent only when it differs from the last value sent on this line, so a run of notes with
        // the same slide state repeats nothing.
        if (value != line.cc102)
        {
            line.cc102 = value;
            send (line, controllerStatus, style.channel, slideController, value, style.toPort, sampleOffset);
        }
    }

    if (flags.slideIn)
        endNote (line, sampleOffset);   // the TD-3 style: the old note ends right after the new one starts

    // Stored last, because the endNote above still needs the old note and its channel.
    line.note = note;
    line.channel = style.channel;
    line.toPort = style.toPort;
}

//==============================================================================
void qarn::NoteOutputs::endNote (NoteLine& line, int sampleOffset) noexcept
{
    // A pending note that is due by now ends first, at its own sample and not at this one, which
    // keeps the messages in time order.
    if (line.pendingNote >= 0 && sampleOffset >= line.pendingDelay)
        endPendingNote (line, std::max (0, line.pendingDelay));

    if (line.note >= 0)
    {
        if (line.enabled)
            send (line, noteOffStatus, line.channel, line.note, 0, line.toPort, sampleOffset);
        // Cleared even when the line is closed and nothing was sent, so that no stale note-off
        // goes out after it reopens.
        line.note = -1;
    }
}

void qarn::NoteOutputs::endPendingNote (NoteLine& line, int sampleOffset) noexcept
{
    if (line.pendingNote < 0)
        return;
    if (line.enabled)
        send (line, noteOffStatus, line.pendingChannel, line.pendingNote, 0, line.pendingToPort, sampleOffset);
    line.pendingNote = -1;
}

void qarn::NoteOutputs::endBlock (int numSamples) noexcept
{
    for (auto* line : { &hostOut, &td3Out, &tb03Out })
    {
        if (line->pendingNote < 0)
            continue;
        // A delay of 1060 with blocks of 512 samples becomes 548, then 36, and the note ends at
        // sample 36 of the third block.
        if (line->pendingDelay < numSamples)
            endPendingNote (*line, std::max (0, line->pendingDelay));
        else
            line->pendingDelay -= numSamples;
    }
}

void qarn::NoteOutputs::endEveryNote() noexcept
{
    for (auto* line : { &hostOut, &td3Out, &tb03Out })
    {
        endPendingNote (*line, 0);
        endNote (*line, 0);
    }
}

//==============================================================================
void qarn::NoteOutputs::beginBlock (double blockStart, bool nonRealtime) noexcept
{
    beginBlock (blockStart, nonRealtime, parameterOn (parameters.midiOut));
}

void qarn::NoteOutputs::beginBlock (double blockStart, bool nonRealtime, bool midiOut) noexcept
{
    blockStartMs = blockStart;
    renderingNonRealtime = nonRealtime;
    standalonePortInUse = portSender.isConfigured() && ! plugin;

    if (endNotesAtNextBlock)
    {
        // Runs before the routes are set again, while each line still has the enabled state its
        // notes were started under.
        endEveryNote();
        endNotesAtNextBlock = false;
    }

    // The note-off uses the channel and port kept in the line, so it reaches the old destination
    // although the settings have already moved on.
    if (hostOut.note >= 0 && (! midiOut || outChannel() != hostOut.channel || standalonePortInUse != hostOut.toPort))
        endNote (hostOut, 0);

    // Note routes to the units open only in the standalone and in real time; a plug-in's notes
    // leave through the host line.
    const auto hardware = midiOut && ! plugin && ! renderingNonRealtime;
    setHardwareRoute (td3Out, hardware && td3Sender.isConfigured() && sendNotesToTd3.load());
    setHardwareRoute (tb03Out, hardware && tb03Sender.isConfigured() && sendNotesToTb03.load());

    sendKnobControllers();
}

void qarn::NoteOutputs::setHardwareRoute (NoteLine& out, bool on) noexcept
{
    // A route that stays open but changes channel ends its note on the old one.
    if (on && out.note >= 0 && out.channel != std::max (1, outChannel()))
        endNote (out, 0);

    if (! on && out.enabled)
    {
        // The route closes: what sounds on the unit ends first.
        endPendingNote (out, 0);
        endNote (out, 0);
    }
    // Set after the note-offs, since endNote and endPendingNote send nothing on a closed line.
    out.enabled = on;
}

void qarn::NoteOutputs::sendKnobControllers() noexcept
{
    // Requests are taken before the modes are tested, and forgetting the sent values is what makes
    // the knobs go out again.
    if (resendTb03KnobsPending.take())
        tb03KnobSent.fill (-1);
    if (resendTd3Knob.take())
        td3CutoffSent = -1;

    const auto tb03On = tb03KnobsOn.load();
    const auto td3On = td3KnobOn.load();
    if ((! tb03On && ! td3On) || renderingNonRealtime)
        return;

    // In a plug-in the knobs reach the units through the host's track while their own outputs
    // are closed, and for a second after any block that ran faster than real time.
    const auto recentOffline = clock.nowMs() - lastOfflineSeenMs.load() < offlineMemoryMs;
    // The standalone needs only a configured sender, while a plug-in also needs it active and no
    // recent offline block. When this is false, a plug-in falls back to the outgoing buffer; the
    // standalone sends nothing and leaves the values unsent, so they go out once the sender is
    // there.
    const auto viaTb03Sender = tb03Sender.isConfigured() && (! plugin || (tb03Sender.isActive() && ! recentOffline));
    const auto viaTd3Sender = td3Sender.isConfigured() && (! plugin || (td3OutputOpen.load() && ! recentOffline));
    const auto ch = std::max (1, outChannel());
    const auto status = static_cast<std::uint8_t> (controllerStatus | (ch - 1));

    auto cutoffToHost = false;
    if (tb03On && (plugin || viaTb03Sender))
    {
        for (std::size_t k = 0; k < parameters.knobs.size(); ++k)
        {
            const auto value = knobValue (parameters.knobs[k]);
            if (value < 0 || value == tb03KnobSent[k])
                continue;
            // Noted before the echo test, so a value that came from the unit is passed over once
            // and then counts as sent.
            tb03KnobSent[k] = value;
            if (value == tb03KnobReceived[k].load())
                continue;   // the TB-03 itself just sent it: no echo
            // Forgets the received value once the knob has moved on. If the unit sent 70 and the
            // knob goes to 80 and back to 70, the second 70 is sent and not taken for an echo.
            tb03KnobReceived[k] = -1;

            const std::uint8_t bytes[3] = { status, static_cast<std::uint8_t> (tb03KnobControllers[k]), static_cast<std::uint8_t> (value) };
            if (viaTb03Sender)
            {
                tb03Sender.push (bytes, 3, blockStartMs);
            }
            else
            {
                outgoingMidi.addEvent (bytes, 3, 0);
                // Remembers that the cutoff is already in the outgoing buffer, so that the TD-3
                // part below does not add the same message twice.
                cutoffToHost = cutoffToHost || tb03KnobControllers[k] == td3CutoffController;
            }
        }
    }

    if (td3On && (plugin || viaTd3Sender))
    {
        const auto value = knobValue (parameters.knobs[0]);
        if (value < 0 || value == td3CutoffSent)
            return;
        // Noted even when the value is then held back, so it is not looked at again until the knob
        // changes or a resend is asked for.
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
