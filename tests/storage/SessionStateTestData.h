// Sessions to write and read, and the host's side of the binary wrapper, for the session state
// tests.
#pragma once

#include "session/SessionState.h"
#include "storage/SessionStateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <vector>

namespace qarn::test
{
    /** The block a host keeps: the tree's XML in JUCE's binary XML form. */
    inline juce::MemoryBlock hostBlock (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        const auto xml = tree.createXml();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    /** Save and restore as a host does them: tree, XML, binary block, reader. */
    inline Read<SessionState> throughHost (const juce::ValueTree& tree)
    {
        const auto block = hostBlock (tree);
        return readSessionStateData (block.getData(), static_cast<int> (block.getSize()));
    }

    /** A block in JUCE's binary XML form around any text, with the text's length in the header. */
    inline std::vector<char> wrappedText (const juce::String& text)
    {
        const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());
        std::vector<char> block (8 + length + 1, 0);
        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (juce::uint32 { 0x21324356 }),
                                        juce::ByteOrder::swapIfBigEndian (length) };
        std::memcpy (block.data(), header, 8);
        std::memcpy (block.data() + 8, text.toRawUTF8(), length);
        return block;
    }

    inline Read<SessionState> readBlock (const std::vector<char>& block)
    {
        return readSessionStateData (block.data(), static_cast<int> (block.size()));
    }

    /** Sixteen entries with varied bytes: notes from base, every flag pattern over the steps. */
    inline domain::Pattern variedPattern (int base, int stepCount, bool triplet)
    {
        domain::Pattern pattern;
        for (size_t i = 0; i < pattern.entries.size(); ++i)
        {
            const auto k = static_cast<int> (i);
            pattern.entries[i] = { static_cast<std::uint8_t> ((base + 17 * k) % 256), static_cast<std::uint8_t> (k & 1),
                                   static_cast<std::uint8_t> ((k >> 1) & 1), static_cast<std::uint8_t> ((k >> 2) & 1),
                                   static_cast<std::uint8_t> ((k >> 3) & 1) };
        }
        pattern.stepCount = stepCount;
        pattern.triplet = triplet;
        return pattern;
    }

    inline domain::Pattern atSlot (domain::Pattern pattern, int slot)
    {
        pattern.location = domain::PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    /** A parameter tree as the processor's save leaves it: plain values as doubles. */
    inline juce::ValueTree parameterTree (std::initializer_list<std::pair<const char*, double>> values)
    {
        juce::ValueTree tree ("Parameters");
        for (const auto& [id, value] : values)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
        return tree;
    }

    /** A session with something in every kind of element: slot 5 current and filled, with a
        scale, octave bands, an accent lock, two mutes and a source; slot 3 flagged unset; a
        decided calibration and a parameter tree. The refusal tables break one thing in it. */
    inline SessionState richSession()
    {
        SessionState session;
        session.currentSlot = 5;
        session.slots[5] = atSlot (variedPattern (30, 12, false), 5);
        session.slotFilled[5] = true;
        session.editedPattern = session.slots[5];
        session.slotScales[5] = domain::ScaleSpec { 2, 0x0ab5 };
        session.scaleUnsetSlots = std::uint64_t { 1 } << 3;
        session.octaveBands[5] = { 1, 2, 127, -1, 4, 0, 127, 127, 3, 3, 3, 3, 2, 2, 2, 2 };
        session.locks[5].accent = 0x00f0;
        session.muteMasks[5] = 0x0003;
        session.slotSources[5] = SlotSource { SlotOrigin::unit, variedPattern (30, 12, false) };
        session.calibrationDecided = true;
        session.calibrationDecidedFor = { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f };
        session.mappings = { { 1, 74, "param:cutoff", "Cutoff", "", "" }, { 0, 20, "ui:pattern.undo", "Undo", "in-1", "Pads" } };
        session.parameters = parameterTree ({ { "cutoff", 0.5 }, { "tempo", 120.0 } });
        return session;
    }

    /** Every field at the top of its range, texts that XML must escape, all 64 slots in use. */
    inline SessionState sessionAtTheTop()
    {
        SessionState s;
        const juce::String awkward = juce::CharPointer_UTF8 (" Port \"A\" <1> & 'b' \xc3\xbc\n\tend ");
        int n = 0;
        for (auto* text : { &s.midiInputIdentifier, &s.midiInputName, &s.controllerInputIdentifier, &s.controllerInputName,
                            &s.notesInputIdentifier, &s.notesInputName, &s.midiOutputIdentifier, &s.midiOutputName,
                            &s.patternPortIdentifier, &s.patternPortName, &s.tb03InputIdentifier, &s.tb03InputName,
                            &s.tb03OutputIdentifier, &s.tb03OutputName, &s.presetName, &s.boardPreset })
            *text = awkward + juce::String (++n);

        s.notesInChannel = 16;
        s.controllerChannel = 16;
        s.clockOut = true;
        s.clockDelayMs = 300;
        s.clockTargets = { { "@td3", "TD-3-MO midi out" }, { "@tb03", "" }, { awkward, awkward } };
        s.sendToTd3 = s.sendToTb03 = s.tb03Controller = s.td3Controller = s.td3ReceivesTb03 = true;
        s.presetKind = 2;
        s.presetModified = s.boardPresetModified = true;
        s.calibration = { 20.0f, 20000.0f, 8.0f, 8.0f, 4.0f, 4.0f };
        s.calibrationDecided = true;
        s.calibrationDecidedFor = { 19999.5f, 20000.0f, 7.1234f, 8.0f, 3.9999f, 4.0f };
        s.filter303 = s.distortion303 = s.modelLocked = s.patternStopped = s.changeAtEnd = true;
        s.filter303Version = 4;
        s.distortionVoicing = 2;
        s.panelColour = 0xffffffff;

        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto i = static_cast<size_t> (slot);
            s.slots[i] = atSlot (variedPattern (255 - slot, 16 - slot % 16, slot % 2 == 0), slot);
            s.slotFilled[i] = true;
            s.slotScales[i] = domain::ScaleSpec { 11, 4095 };
            for (size_t step = 0; step < 16; ++step)
                s.octaveBands[i][step] = static_cast<std::int8_t> (4 - static_cast<int> (step + i) % 6);
            s.locks[i] = { 0xffff, 0xffff, 0xffff, 0xffff, 0xffff };
            s.muteMasks[i] = 0xffff;
            auto source = variedPattern (slot, 16, true);
            source.location = domain::PatternLocation { 3, 15 };
            s.slotSources[i] = SlotSource { SlotOrigin::file, source };
        }
        s.currentSlot = 63;
        s.editedPattern = s.slots[63];
        s.scaleUnsetSlots = ~std::uint64_t { 0 };

        auto& tools = s.toolSettings;
        tools.scaleRoot = 11;
        tools.scaleMask = 4095;
        tools.scaleGlobal = true;
        tools.weight.fill (1.0);
        tools.randomizer = { 1.0, 1.0, 1.0, 1.0, 1.0, 63, {} };
        tools.randomizer.octave.fill (1.0);
        tools.foldScale = tools.byDegree = true;
        tools.evolve = 1.0;
        s.mappings = { { 16, 127, "param:cutoff", awkward, awkward, awkward }, { 0, 0, "param:waveform=1", "", "", "" }, { 1, 64, "ui:tools.density", "Density", "", "" } };
        s.parameters = parameterTree ({ { "cutoff", 20000.0 }, { "tempo", 300.0 }, { "eqMidGain", 24.0 } });
        return s;
    }

    /** Every field at the bottom of its range: empty texts, no clock output, nothing switched on,
        every third slot filled with a one-step pattern of C0 notes, every slot's scale empty, no
        mapping. */
    inline SessionState sessionAtTheBottom()
    {
        SessionState s;
        s.presetName = "";
        s.clockDelayMs = -100;
        s.clockTargets.clear();
        s.presetKind = 0;
        s.calibration = { 20.0f, 20.5f, 0.0f, 0.0f, 0.0f, 0.0f };
        s.panelColour = 0x00000001;

        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto i = static_cast<size_t> (slot);
            // The reader leaves slots that are not filled as a new session has them.
            if (slot % 3 == 0)
            {
                auto pattern = atSlot (domain::Pattern {}, slot);
                pattern.stepCount = 1;
                s.slots[i] = pattern;
                s.slotFilled[i] = true;
            }
            s.slotScales[i] = domain::ScaleSpec { 0, 0 };
            s.octaveBands[i].fill (-1);
            s.slotSources[i] = SlotSource { SlotOrigin::unit, domain::Pattern {} };
        }
        s.currentSlot = 0;
        s.editedPattern = s.slots[0];

        auto& tools = s.toolSettings;
        tools.scaleRoot = 0;
        tools.scaleMask = 0;
        tools.fitNotes = tools.rootTransposes = tools.evolveKeepRoots = false;
        tools.weight.fill (0.0);
        tools.randomizer = { 0.0, 0.0, 0.0, 0.0, 0.0, 1, {} };
        tools.evolve = 0.0;
        s.parameters = parameterTree ({ { "cutoff", -1.0e6 }, { "level", 0.0 } });
        return s;
    }
}
