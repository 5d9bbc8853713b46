// MIDI out on the audio thread: the pattern's notes to the host or the standalone pattern port and
// to the two hardware units, and the sound knobs as controller changes.
#pragma once

#include "device/PatternPortSender.h"
#include "platform/Clock.h"
#include "processor/SoundSettingsSnapshot.h"
#include "sound/ChangeFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qarn
{
    /** The pattern's notes go to three outputs: the host's MIDI output (or, in the standalone
        program, its pattern port), the TD-3-MO and the TB-03. Every output keeps its sounding note
        and follows one rule: a slide into the note that sounds goes on; in the TB-03 style a slide
        lets the old note overlap the new one by 20 ms, and with "TB-03 with CC 102" controller 102
        says whether the step slides; otherwise the old note ends right after the new one starts.
        The knob output sends the five sound knobs as the TB-03's and the TD-3-MO's controllers.

        Messages for the host go into the block's outgoing buffer at their sample; messages for
        the pattern port and the hardware go to a pattern-port sender, stamped with the
        millisecond their sample plays.

        Threads: the block calls (prepare, beginBlock, noteOn, noteOff, endBlock) on the audio
        thread; setRouting, resendTb03Knobs, setUnitOutputOpen and receivedTb03Knob on the message
        thread; getRouting and tb03KnobReceived on any thread. */
    class NoteOutputs
    {
    public:
        /** The TB-03's knob controllers, paired with cutoff, resonance, envAmount, decay and accent. */
        static constexpr std::array<int, 5> tb03KnobControllers { 74, 71, 12, 75, 16 };

        /** The three senders of timed MIDI; they outlive this. */
        struct Senders
        {
            device::PatternPortSender& td3;
            device::PatternPortSender& tb03;
            device::PatternPortSender& patternPort;
        };

        /** What the port wiring turns on. The hardware note routes work in the standalone
            program only. */
        struct Routing
        {
            bool notesToTd3 = false;          // "sendToTd3"
            bool notesToTb03 = false;         // "sendToTb03"
            bool td3Knob = false;             // "td3Controller"
            bool tb03Knobs = false;           // "tb03Controller"
            bool td3TakesTb03Knobs = false;   // "td3ReceivesTb03"

            bool operator== (const Routing&) const noexcept = default;
        };

        /** How a pattern note starts: accented, reached legato from a sliding note still sounding
            (so it glides and the old note ends, or overlaps in the TB-03 style), and whether its
            own step slides (controller 102). */
        struct NoteFlags
        {
            bool accent = false;
            bool slideIn = false;
            bool slide = false;

            bool operator== (const NoteFlags&) const noexcept = default;
        };

        /** The parameters read here: "midiOut" and the five knobs (any may be null). */
        struct Parameters
        {
            const juce::RangedAudioParameter* midiOut = nullptr;
            std::array<const juce::RangedAudioParameter*, 5> knobs {};
        };

        /** Everything handed in outlives this: the outgoing buffer is the block's MIDI for the
            host, lastOfflineSeenMs the time the audio callback last saw faster-than-real-time
            rendering, on the clock. */
        NoteOutputs (bool plugin, const Parameters& parameters, const SoundSettingsSnapshot& soundSettings, platform::Clock& clock,
                     const std::atomic<double>& lastOfflineSeenMs, juce::MidiBuffer& outgoing, Senders senders);

        //==============================================================================
        /** Message thread. A knob mode that comes on sends every knob's value once. */
        void setRouting (const Routing& routing) noexcept;
        Routing getRouting() const noexcept;
        /** Message thread: the TB-03's output opened again, so every TB-03 knob goes out once more. */
        void resendTb03Knobs() noexcept { resendTb03KnobsPending.raise(); }
        /** Message thread (the pump): whether the link's output to the TD-3-MO is open. */
        void setUnitOutputOpen (bool open) noexcept { td3OutputOpen.store (open); }
        /** Message thread: the value the TB-03 itself just sent for a knob (0-4), so that the knob
            output does not send it straight back. */
        void receivedTb03Knob (std::size_t knob, int value) noexcept { tb03KnobReceived[knob] = value; }
        int tb03KnobReceivedValue (std::size_t knob) const noexcept { return tb03KnobReceived[knob].load(); }
        /** The knob's parameter (0-4), or null. */
        const juce::RangedAudioParameter* knobParameter (std::size_t knob) const noexcept { return parameters.knobs[knob]; }

        //==============================================================================
        /** Audio stopped: whatever still sounds on an output ends at the start of the next block,
            since the player starts afresh without a note-off of its own. */
        void prepare (double sampleRate) noexcept;
        /** Each block, first: blockStartMs is the time its sample 0 plays. Ends notes on routes
            that closed or changed, and sends the knobs that moved. */
        void beginBlock (double blockStartMs, bool renderingNonRealtime) noexcept;
        /** The same with "midiOut" as the caller read it from the same parameter (the audio
            callback reads it only when a parameter moves). */
        void beginBlock (double blockStartMs, bool renderingNonRealtime, bool midiOut) noexcept;
        void noteOn (int note, NoteFlags flags, int sampleOffset) noexcept;
        /** Ends whatever sounds on every output. */
        void noteOff (int sampleOffset) noexcept;
        /** Each block, last: the note-offs of overlapping slides that fall due in it. */
        void endBlock (int numSamples) noexcept;

    private:
        /** One output's note state. sender is null for the host's output, whose notes go to the
            block's buffer or, when toPort, to the pattern port. */
        struct NoteLine
        {
            device::PatternPortSender* sender = nullptr;
            bool tb03Style = false;   // hardware: the unit's style, fixed
            bool enabled = true;      // hardware: the route is on for this block
            int note = -1;            // sounding note, -1 none
            int channel = 1;          // 0 = all 16 (the host's output only)
            bool toPort = false;
            int pendingNote = -1;   // a note whose note-off waits (TB-03 slide overlap)
            int pendingChannel = 1;
            int pendingDelay = 0;   // samples from the current block's start until its note-off
            bool pendingToPort = false;
            int cc102 = 0;   // the last controller-102 value sent
        };

        /** How one output sends a note: its channel (0 all 16), the TB-03 style (velocities 127
            and 64, the slide overlap), controller 102, and, for the host's output, the pattern port. */
        struct LineStyle
        {
            int channel = 1;
            bool tb03Style = false;
            bool withCc102 = false;
            bool toPort = false;
        };

        void startNote (NoteLine& line, const LineStyle& style, int note, NoteFlags flags, int sampleOffset) noexcept;
        void endNote (NoteLine& line, int sampleOffset) noexcept;
        void endPendingNote (NoteLine& line, int sampleOffset) noexcept;
        /** Every note that sounds on any output ends at offset 0. */
        void endEveryNote() noexcept;
        void send (const NoteLine& line, std::uint8_t status, int channel, int data1, int data2, bool toPort,
                   int sampleOffset) noexcept;
        /** On the channel, or on all 16 for channel 0, by the route. */
        void sendHostMessage (std::uint8_t status, int channel, int data1, int data2, bool toPort, int sampleOffset) noexcept;
        void setHardwareRoute (NoteLine& line, bool on) noexcept;
        void sendKnobControllers() noexcept;
        double timeOfSample (int sampleOffset) const noexcept;
        int outChannel() const noexcept;

        const bool plugin;
        const Parameters parameters;
        const SoundSettingsSnapshot& soundSettings;
        platform::Clock& clock;
        const std::atomic<double>& lastOfflineSeenMs;
        juce::MidiBuffer& outgoingMidi;
        device::PatternPortSender& td3Sender;
        device::PatternPortSender& tb03Sender;
        device::PatternPortSender& portSender;

        // Audio thread.
        double sampleRate = 44100.0;
        double blockStartMs = 0.0;
        bool standalonePortInUse = false;
        bool renderingNonRealtime = false;
        bool endNotesAtNextBlock = false;   // a prepare reset the player mid-note
        NoteLine hostOut;
        NoteLine td3Out;
        NoteLine tb03Out;
        std::array<int, 5> tb03KnobSent;
        int td3CutoffSent = -1;

        // Written on the message thread by the port wiring and the pump.
        std::array<std::atomic<int>, 5> tb03KnobReceived;   // the TB-03's own last knob values, -1 none
        std::atomic<bool> tb03KnobsOn { false };
        std::atomic<bool> td3KnobOn { false };
        std::atomic<bool> td3TakesTb03Knobs { false };
        std::atomic<bool> sendNotesToTd3 { false };
        std::atomic<bool> sendNotesToTb03 { false };
        audio::ChangeFlag resendTb03KnobsPending;
        audio::ChangeFlag resendTd3Knob;
        std::atomic<bool> td3OutputOpen { false };   // the link's output is open; refreshed by the pump
    };
}
