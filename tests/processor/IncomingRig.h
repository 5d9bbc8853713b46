// The incoming MIDI with everything it drives, over a real parameter tree, for the tests of the
// incoming MIDI and the mapping table.
#pragma once

#include "CountingNotices.h"
#include "platform/VirtualMidiPorts.h"
#include "processor/IncomingMidi.h"
#include "processor/ParametersFixture.h"

#include <array>
#include <utility>
#include <vector>

namespace qarn::test
{
    /** The incoming MIDI of a plug-in or the standalone program over a real parameter tree, with
        the voice, the recorder and the note outputs it drives; the test stands in for the audio
        thread, the MIDI input threads and the pump. */
    struct IncomingRig : ParameterTree
    {
        using Bytes = std::vector<std::uint8_t>;
        using Messages = std::vector<std::pair<int, juce::MidiMessage>>;

        explicit IncomingRig (bool plugin)
            : incoming (plugin, &parameter ("incomingMidi"),
                        { voice, recorder, outputs, outgoing, ranged, clock, lock, session })
        {
            for (auto* p : host.getParameters())
                if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ranged.push_back (r);
            voice.prepare (48000.0);
            outgoing.ensureSize (4096);
            const juce::ScopedLock hold (lock);
            slots.publishEditedPatternLocked();
        }

        /** One block as the audio callback runs it: the notes input's queue at offset 0, then the
            messages at their offsets, the voice rendered after them. */
        void block (const Messages& messages)
        {
            outgoing.clear();
            incoming.handleQueuedNotes();
            for (const auto& [offset, message] : messages)
                incoming.handleIncomingMidi (message.getRawData(), message.getRawDataSize(), offset);
            std::array<float, 64> samples {};
            voice.render (samples.data(), static_cast<int> (samples.size()));
        }

        void useMappings (std::vector<qarn::MidiMapping> mappings)
        {
            session.mappings = std::move (mappings);
            incoming.rebuildMappingTable();
        }

        /** A message from the mapped input with the source id, as JUCE calls its callback. */
        void mappedInput (int source, const juce::MidiMessage& message)
        {
            qarn::IncomingMidi::MappedInputCallback callback (incoming, source);
            callback.handleIncomingMidiMessage (nullptr, message);
        }

        /** One turn of the pump's incoming side. */
        void pumpTurn()
        {
            incoming.takeControllerEvents();
            incoming.tellHostAboutMidiMoves();
        }

        float normalised (const char* id) const { return parameter (id).getValue(); }

        std::vector<std::pair<int, Bytes>> outgoingMessages() const
        {
            std::vector<std::pair<int, Bytes>> messages;
            for (const auto m : outgoing)
                messages.emplace_back (m.samplePosition, Bytes (m.data, m.data + m.numBytes));
            return messages;
        }

        qarn::platform::ManualClock clock;
        qarn::platform::VirtualMidiPorts ports { clock };
        qarn::device::PatternPortSender td3 { clock, ports }, tb03 { clock, ports }, port { clock, ports };
        qarn::SoundSettingsSnapshot snapshot { tree, calibration, soundModel };
        std::atomic<double> lastOfflineSeenMs { -1.0e9 };
        juce::MidiBuffer outgoing;
        qarn::NoteOutputs outputs { true, { &parameter ("midiOut"), { &parameter ("cutoff"), &parameter ("resonance"), &parameter ("envAmount"), &parameter ("decay"), &parameter ("accent") } }, snapshot, clock, lastOfflineSeenMs, outgoing, { td3, tb03, port } };
        juce::CriticalSection lock;
        qarn::SessionState session;
        CountingNotices notices;
        std::atomic<double> playPosition { -1.0 };
        qarn::SlotMemory slots { lock, session, notices, playPosition };
        qarn::Recorder recorder { slots, notices };
        qarn::audio::PreviewVoice voice;
        std::vector<juce::RangedAudioParameter*> ranged;
        qarn::IncomingMidi incoming;
    };
}
