// Writes the seed corpora of the fuzz targets with the system's own writers, and the inputs of
// the faults the targets were written to catch: vantorel_fuzz_seeds <corpus folder>. Each target
// gets a folder of small valid inputs named "seed-*" and kept failures named "fault-*"; running it
// again rewrites the same files.
#include "domain/PatternSketch.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/SeqFile.h"
#include "librarian/formats/Tb03Pattern.h"
#include "librarian/formats/VntrFile.h"
#include "midimap/FactoryMidiMaps.h"
#include "midimap/MapPresetFiles.h"
#include "midimap/MappingSetup.h"
#include "midimap/MidiMapTree.h"
#include "processor/PluginProcessor.h"
#include "processor/SessionBlock.h"
#include "storage/CalibrationFiles.h"
#include "storage/PresetFiles.h"
#include "storage/PresetParameters.h"
#include "storage/SessionStateFormat.h"
#include "storage/SessionStateTestData.h"
#include "storage/SettingsFile.h"
#include "storage/ToolSettingsState.h"
#include "storage/UserScales.h"
#include "support/ParametersFixture.h"
#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Set once by main, before the first seed is written. The put overloads all end in the one
    // that takes a pointer and a size, which builds its path from this folder, so nothing may be
    // put earlier.
    juce::File corpus;

    // Writes one input as <corpus>/<target>/<name>, replacing what was there. A folder that cannot
    // be made shows up as a failed write, which is reported on stderr while the remaining seeds
    // are still written. Given no bytes, JUCE's replaceWithData deletes the file, so an empty
    // input leaves none behind.
    void put (const char* target, const juce::String& name, const void* data, size_t size)
    {
        const auto folder = corpus.getChildFile (target);
        (void) folder.createDirectory();
        if (! folder.getChildFile (name).replaceWithData (data, size))
            std::fprintf (stderr, "could not write %s/%s\n", target, name.toRawUTF8());
    }

    void put (const char* target, const juce::String& name, const Bytes& bytes)
    {
        put (target, name, bytes.data(), bytes.size());
    }

    void put (const char* target, const juce::String& name, const juce::String& text)
    {
        // The byte count leaves out the terminating zero, so the file holds the text alone.
        put (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void put (const char* target, const juce::String& name, const juce::MemoryBlock& block)
    {
        put (target, name, block.getData(), block.getSize());
    }

    // The two address bytes say which slot the dump claims to come from, and default to 0, 0. The
    // encoder's result is dereferenced without a test, so the pattern must be one that it accepts.
    Bytes dumpOf (const qarn::domain::Pattern& pattern, std::uint8_t group = 0, std::uint8_t number = 0)
    {
        qarn::domain::CarriedDumpBytes carried;
        carried.addressBytes = { group, number };
        return *qarn::domain::encodePatternDump (pattern, carried).bytes;
    }

    /** An acid line with every kind of step, a short one and a triplet one. */
    std::vector<qarn::domain::Pattern> patterns()
    {
        auto triplet = qarn::test::sketch ("24a 36s - 27 . 24as 12 48", 12);
        triplet.triplet = true;
        // Callers pick from this list by index: 0 is the full line, 1 the two-step pattern with
        // the lowest and highest pitch, 2 the triplet and 3 the empty one. Reordering it would put
        // different content behind seed names such as "seed-triplet".
        return { qarn::test::sketch ("24 24a 36s - . 27a 31 - - 24s 26 . 36as 24 . 30"), qarn::test::sketch ("0 48a", 2), triplet,
                 qarn::domain::makeEmptyPattern() };
    }

    std::vector<qarn::MidiMapping> mappings()
    {
        // The three differ in their port: none at all, an identifier with a name, and a name
        // without an identifier.
        return { { 0, 74, "param:cutoff", "Cutoff", "", "" },
                 { 2, 71, "param:resonance", "Resonance", "usb-1", "Knobs" },
                 { 16, 1, "ui:pattern.undo", "Undo", "", "A port with a name only" } };
    }

    void patternSeeds()
    {
        const auto all = patterns();
        // Collects the same four dumps end to end, giving the sysex target a file of several
        // messages beside the single ones.
        Bytes backup;
        for (std::size_t i = 0; i < all.size(); ++i)
        {
            const auto dump = dumpOf (all[i], static_cast<std::uint8_t> (i % 4), static_cast<std::uint8_t> (i));
            put ("patternDump", "seed-dump-" + juce::String (i), dump);
            backup.insert (backup.end(), dump.begin(), dump.end());
        }
        put ("patternDump", "seed-request", *qarn::domain::patternDumpRequest (3, 15));

        put ("sysexFile", "seed-one-dump", dumpOf (all[0]));
        put ("sysexFile", "seed-backup", backup);
        // Two loose bytes come first, then a complete message from f0 to f7, then an f0 whose
        // message is not closed before the backup's bytes begin. The copy below takes the first
        // 123 bytes of the backup, which must therefore hold at least that many.
        auto strays = Bytes { 0x01, 0x02, 0xf0, 0x7e, 0x00, 0x06, 0x02, 0xf7, 0xf0, 0x00, 0x20 };
        strays.insert (strays.end(), backup.begin(), backup.begin() + 123);
        put ("sysexFile", "seed-strays-and-other-messages", strays);

        // The link's input: the awaited kind, then messages each behind its length byte.
        const auto withLengths = [] (std::uint8_t awaited, const std::vector<Bytes>& messages)
        {
            Bytes input { awaited };
            for (const auto& message : messages)
            {
                // The length is a single byte, so a message may have at most 255 bytes; 256 would
                // be written as 0 and its content then taken for further lengths. The note { 0x90,
                // 36, 100 } becomes 3, 0x90, 36, 100, and an empty message is a lone 0.
                input.push_back (static_cast<std::uint8_t> (message.size()));
                input.insert (input.end(), message.begin(), message.end());
            }
            return input;
        };
        const Bytes identity { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x00, 0x01, 0x00, 0x00, 0xf7 };
        const Bytes status { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x01, 0x00, 0x00, 0xf7 };
        put ("linkInput", "seed-awaited-dump-among-notes", withLengths (3, { { 0x90, 36, 100 }, dumpOf (all[0]), { 0x80, 36, 0 }, dumpOf (all[1], 1, 2) }));
        put ("linkInput", "seed-identity-reply", withLengths (1, { { 0xfe }, identity, identity }));
        put ("linkInput", "seed-nothing-awaited", withLengths (0, { { 0x90, 40 }, status, { 0x92, 40, 0x80 }, {} }));
        put ("linkInput", "seed-kind-nothing-matches", withLengths (4, { status, dumpOf (all[2]) }));

        // Replies to a transfer: a dump of slot 1-A1, one of another slot, a write status.
        put ("transferReply", "seed-dump-of-the-slot", dumpOf (all[0]));
        put ("transferReply", "seed-dump-of-another-slot", dumpOf (all[2], 1, 5));
        put ("transferReply", "seed-write-status", status);

        std::vector<qarn::VntrPatternEntry> entries;
        for (std::size_t i = 0; i < all.size(); ++i)
        {
            qarn::VntrPatternEntry entry;
            // The four entries get slots 0, 17, 34 and 51, spread over the 64 there are. A fifth
            // pattern would get 68, past the last slot. The flags below each single out one entry,
            // so the file mixes entries with and without a slot, a scale and the unset mark.
            entry.slot = static_cast<int> (i * 17);
            entry.hasSlot = i != 1;
            entry.dump = dumpOf (all[i]);
            entry.hasScale = i == 0;
            entry.root = 3;
            entry.mask = 0xad5;
            entry.unset = i == 2;
            entry.octaves[0] = -1;
            entry.octaves[5] = 4;
            // Sets bits 0 and 15, the first and last of the sixteen.
            entry.muteMask = std::bitset<16> (0x8001u);
            entries.push_back (entry);
        }
        put ("vntrFile", "seed-four-patterns", qarn::writeVntrFile (entries));
        put ("vntrFile", "seed-empty", qarn::writeVntrFile ({}));

        put ("seqFile", "seed-default-header", *qarn::writeSeqFile (all[0], {}, qarn::defaultSeqHeader()).bytes);
        put ("seqFile", "seed-triplet", *qarn::writeSeqFile (all[2], {}, { u"TD-3", u"1.0" }).bytes);

        for (std::size_t i = 0; i < all.size(); ++i)
            put ("prmText", "seed-pattern-" + juce::String (i), juce::String (qarn::writePrmPattern (all[i]).text));

        put ("midiFile", "seed-export", qarn::writeMidiFile ({ { "1-A1", all[0] }, { "1-A2", all[1] }, { "2-B8", all[2] } }, 133.0));
    }

    void xmlSeeds (qarn::test::ParameterTree& parameters)
    {
        using namespace qarn;
        // Every field at the top of its range, but only four slots in use: all 64 would make
        // an input that takes a good part of a second under the sanitizers.
        auto full = test::sessionAtTheTop();
        // A default session supplies the values for the slots from 4 up. Each per-slot array has
        // to be put back in this loop: a new one left out would stay full in every slot and make
        // the input large again.
        const SessionState empty;
        for (std::size_t slot = 4; slot < static_cast<std::size_t> (slotCount); ++slot)
        {
            full.slots[slot] = empty.slots[slot];
            full.slotFilled[slot] = empty.slotFilled[slot];
            full.slotScales[slot] = empty.slotScales[slot];
            full.octaveBands[slot] = empty.octaveBands[slot];
            full.locks[slot] = empty.locks[slot];
            full.muteMasks[slot] = empty.muteMasks[slot];
            full.slotSources[slot] = empty.slotSources[slot];
        }
        full.parameters = parameters.tree.copyState();
        full.mappings = mappings();

        const SessionState plain;
        // Both sessions are written as XML text and as a block, so the two targets start from the
        // same content in their two forms.
        for (const auto& [name, session] : { std::pair { "seed-default", plain }, std::pair { "seed-full", full } })
        {
            put ("sessionStateXml", name, writeSessionState (session).toXmlString());
            // If no block could be made, an empty one stands in, and put then leaves no file for
            // it.
            put ("sessionStateBlock", name, writeSessionBlock (writeSessionState (session)).block.value_or (juce::MemoryBlock()));
        }

        put ("guardedXml", "seed-session", writeSessionState (full).toXmlString());
        put ("guardedXml", "seed-map", midiMapFileText (midiMapToValueTreeWithPort (mappings(), "usb-1", "Knobs")));

        for (auto kind : { presets::Kind::synth, presets::Kind::effects, presets::Kind::everything, presets::Kind::board })
        {
            const auto text = presets::presetToXml (presets::capturePreset (parameters.tree, kind, "Seed " + presets::kindFileWord (kind)));
            put ("presetFile", "seed-" + presets::kindFileWord (kind), text);
            if (kind == presets::Kind::everything)
                put ("guardedXml", "seed-preset", text);
        }

        // The name is made fit for a file and its spaces become hyphens, so "A b" is stored as
        // "seed-A-b". Two calibrations whose names come out the same would share one file, and the
        // later would replace the earlier.
        for (const auto& calibration : factoryCalibrations())
            put ("calibrationFile", "seed-" + juce::File::createLegalFileName (calibration.name).replaceCharacter (' ', '-'), calibrationToXml (calibration.name, calibration.values));

        put ("midiMapFile", "seed-preset-with-port", midiMapFileText (midiMapToValueTreeWithPort (mappings(), "usb-1", "Knobs")));
        put ("midiMapFile", "seed-export", midiMapFileText (midiMapToValueTree (mappings())));
        const auto factory = factoryMidiMaps();
        // Taking the front of an empty list is undefined, so without factory maps this seed is
        // left out.
        if (! factory.empty())
            put ("midiMapFile", "seed-factory", midiMapFileText (midiMapToValueTree (factory.front().entries)));

        // The two port strings stand in the opposite order here from the
        // midiMapToValueTreeWithPort calls above: the name first, then the identifier.
        put ("sharedMapping", "seed-setup", MappingSetup { mappings(), "Knobs", "usb-1", 3 }.toXmlText());
        put ("sharedMapping", "seed-empty", MappingSetup {}.toXmlText());

        domain::ToolSettings tools;
        // Written before the changes below, so that this file holds the untouched defaults. The
        // changed record is used twice, for the next seed and as a value inside the settings file.
        put ("toolDefaults", "seed-factory", toolDefaultsText (tools));
        tools.scaleRoot = 9;
        tools.scaleMask = 0xad5;
        tools.scaleGlobal = true;
        tools.randomizer.density = 0.33;
        tools.randomizer.randomOctaves = 63;
        put ("toolDefaults", "seed-changed", toolDefaultsText (tools));

        // The second name holds quotes, an ampersand and angle brackets, which have a meaning in
        // XML, so the seed only reads back as the same name if the writer escapes them.
        const std::vector<UserScale> scales { { "Dorian", 0x6ad }, { "Fifths \"&\" <tritone>", 0x0c1 } };
        put ("userScales", "seed-two", userScalesText (scales));

        SettingsValues settings;
        settings.set ("showTooltips", "0");
        settings.set ("panelColour", "ff102030");
        // This value and the next are whole texts made by other writers, so the settings file has
        // to carry one format inside another without mixing up their markup.
        settings.set ("userScales", userScalesText (scales));
        settings.set ("defaultToolSettings", toolDefaultsText (tools));
        put ("settingsFile", "seed-options", settingsFileText (settings));

        // The form JUCE's properties file wrote for earlier builds: a value that is XML as an
        // element of its own.
        put ("settingsFile", "seed-values-as-elements",
             juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"showTooltips\" val=\"1\"/>\r\n"
                           "  <VALUE name=\"userScales\">\r\n    ") +
                 userScalesText (scales) + "\r\n  </VALUE>\r\n</PROPERTIES>\r\n");
    }

    /** The faults found in the readers, each with the input that showed it. */
    void faultSeeds()
    {
        // The bytes go to the file exactly as given. Passing them through juce::String would not
        // suit the inputs here that are not valid UTF-8, such as a lone 0xff, and std::string
        // carries its length, so a zero byte can stand inside.
        const auto text = [] (const char* target, const char* name, const std::string& bytes)
        { put (target, name, bytes.data(), bytes.size()); };

        // JUCE's properties file read past its buffer, looped for ever, crashed its writer on a
        // null line ending, hung the next save on a value holding an instruction, and took its
        // binary form unscreened.
        text ("settingsFile", "fault-stray-byte-after-root", "<PROPERTIES>\xff<VALUE name=\"a\" val=\"1\"/></PROPERTIES>");
        text ("settingsFile", "fault-unknown-markup-loops", "<PROPERTIES><?"
                                                            "?>l");
        text ("settingsFile", "fault-text-then-nested-element", "<PROPERTIES><VALUE name=\"k\"><a>t<b><c/></b></a></VALUE></PROPERTIES>");
        text ("settingsFile", "fault-value-with-instruction", "<PROPERTIES><VALUE name=\"k\" val=\"&lt;a&gt;&lt;?p?&gt;x&lt;/a&gt;\"/></PROPERTIES>");
        text ("settingsFile", "fault-binary-form", std::string ("PROP\x01\x00\x00\x00k\x00<a><?p?>x</a>\x00", 22));

        // One attribute twice: a reader took the first and the writer kept the last.
        text ("guardedXml", "fault-repeated-attribute", "<a b=\"1\" b=\"2\"/>");
        text ("sessionStateXml", "fault-repeated-attribute", "<VantorelState version=\"1\" presetName=\"first\" presetName=\"second\"/>");
        text ("calibrationFile", "fault-repeated-attribute",
              "<VantorelCalibration version=\"1\" name=\"x\" cutoffLowHz=\"100\" cutoffLowHz=\"3000\" cutoffHighHz=\"2500\" envLowOct=\"0\" envHighOct=\"1\" accentLowOct=\"0\" accentHighOct=\"2\"/>");

        // Two cutoffs that differ only past the fourth decimal were accepted and written equal.
        text ("calibrationFile", "fault-cutoffs-equal-at-four-decimals",
              "<VantorelCalibration version=\"1\" name=\"x\" cutoffLowHz=\"100\" cutoffHighHz=\"100.00001\" envLowOct=\"0\" envHighOct=\"1\" accentLowOct=\"0\" accentHighOct=\"2\"/>");
        // To four decimals 100.00001 is 100.0000, the same as the lower cutoff. Comparing the
        // values as read finds them in order, while the text written from them would have two
        // equal cutoffs.
        text ("sessionStateXml", "fault-cutoffs-equal-at-four-decimals",
              "<VantorelState version=\"1\"><Calibration cutoffLowHz=\"100\" cutoffHighHz=\"100.00001\" envLowOct=\"0\" envHighOct=\"1\" accentLowOct=\"0\" accentHighOct=\"2\"/></VantorelState>");
        text ("presetFile", "fault-value-past-the-range-once-rounded",
              "<VantorelPreset version=\"1\" kind=\"effects\" name=\"x\"><Param id=\"fxDistMix\" value=\"1.0000999\"/></VantorelPreset>");

        // A port name without its identifier was read but not written back.
        text ("midiMapFile", "fault-port-name-without-port",
              "<MidiMap portName=\"Knobs\"><Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" name=\"Cutoff\" portName=\"Knobs\"/></MidiMap>");
        // The same mapping as in the map file, here nested in a setup and below in a session,
        // because each of these formats carries a MidiMap of its own.
        text ("sharedMapping", "fault-port-name-without-port",
              "<MappingSetup port=\"\" portName=\"\" channel=\"0\"><MidiMap><Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" portName=\"Knobs\"/></MidiMap></MappingSetup>");
        text ("sessionStateXml", "fault-port-name-without-port",
              "<VantorelState version=\"1\"><MidiMap><Map channel=\"0\" cc=\"74\" target=\"param:cutoff\" portName=\"Knobs\"/></MidiMap></VantorelState>");

        // Back-to-back empty messages kept one note each, about a hundred times the file's size.
        std::string empties;
        // 4096 messages of two bytes make 8192 bytes. At a hundred times that, a reader would hold
        // some 800 KB, far over the 8 x 8192 + 65536 = 131072 bytes that binaryMemory allows; a
        // file of a few hundred bytes would stay under such a bound because of its fixed part.
        for (int i = 0; i < 4096; ++i)
            empties += "\xf0\xf7";
        text ("sysexFile", "fault-many-empty-messages", empties);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // A relative argument is taken from the working directory, and getChildFile returns an
    // absolute one as it is, so both forms work.
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // Locals are destroyed in reverse order, so the processor and the parameter tree go first,
    // then the temporary home, and JUCE shuts down last. Keep it declared ahead of everything that
    // uses it.
    juce::ScopedJuceInitialiser_GUI juce;
    qarn::test::TempHome home;
    {
        qarn::test::ParameterTree parameters;
        patternSeeds();
        xmlSeeds (parameters);
        faultSeeds();

        // JUCE reads this setting while a processor is being constructed, so it has to come before
        // the declaration. It is set back straight after, so that a processor made later does not
        // take on the VST3 type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        VantorelAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        put ("processorState", "seed-new-instance", state);
        // The edits come after the first state is saved, so "seed-new-instance" shows an untouched
        // processor. They change the edited pattern, a stored slot and a parameter, which gives
        // the second state content in all three places.
        processor.setEditedPattern (qarn::test::sketch ("24 24a 36s - . 27a", 7));
        processor.setSlotPattern (40, qarn::test::sketch ("12 - - 13s 14a"), "Seed");
        processor.setParameterPlainValue ("cutoff", 1234.5f);
        processor.getStateInformation (state);
        put ("processorState", "seed-edited", state);
        const std::string repeated = "VC2!";
        put ("processorState", "fault-not-a-state", repeated.data(), repeated.size());
    }
    return 0;
}
