// The MIDI map's files and presets through the chooser, menu and dialog seams: export and import,
// refused files, the presets menu, using and saving a preset, a missing documents folder, and
// answers that come after the map has closed.
#include "ui/midimap/MapOverlayFixture.h"
#include "ui/midimap/MenuRows.h"

#include "midimap/FactoryMidiMaps.h"
#include "midimap/MapPresetFiles.h"
#include "midimap/MappingList.h"
#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace qarn::test
{
    namespace
    {
        using ui::MidiMapOverlay;

        // The end the map puts on a reader's sentence when it refuses an import or a preset. The
        // tests compare messages whole or by their ending, so the blank line in front counts as
        // well.
        const juce::String unchanged = "\n\nThe mappings are unchanged.";

        // Two mappings that differ in channel, controller and target, so neither pushes the other
        // out. Tests set them first and compare the list with them at the end to show that nothing
        // was changed.
        const std::vector<MidiMapping> twoMappings { mappingOf (0, 74, "param:cutoff"), mappingOf (2, 71, "param:resonance") };

        /** Holds the size a file may grow to, for the length of a scope, so that a write runs out
            of room as on a full disk; the signal such a write raises is ignored meanwhile. */
        class FileSizeCap
        {
        public:
            // The cap holds for the whole process and not for one file, so keep the scope down to
            // the write that is meant to fail.
            explicit FileSizeCap (rlim_t bytes)
            {
                // Both limits are read first, since the destructor puts this very struct back.
                getrlimit (RLIMIT_FSIZE, &old);
                // The signal is ignored before the cap is set. By default SIGXFSZ ends the
                // process; ignored, the write comes back with an error instead, which the code
                // under test can then report.
                previous = std::signal (SIGXFSZ, SIG_IGN);
                rlimit capped = old;
                // Only the soft limit is lowered. A process without privileges may raise its soft
                // limit again up to the hard one, but cannot raise a hard limit once it is down,
                // so lowering both would last for the rest of the test run.
                capped.rlim_cur = bytes;
                setrlimit (RLIMIT_FSIZE, &capped);
            }
            ~FileSizeCap()
            {
                // The reverse of the constructor's order: the limit goes up again before the
                // signal gets its old handler, so that no write meets the cap while the signal
                // could end the process.
                setrlimit (RLIMIT_FSIZE, &old);
                std::signal (SIGXFSZ, previous);
            }
            // A copy would put the limit and the handler back a second time, at the end of its own
            // scope.
            FileSizeCap (const FileSizeCap&) = delete;
            FileSizeCap& operator= (const FileSizeCap&) = delete;

        private:
            rlimit old {};
            // What std::signal returned, which is the handler in force before the scope, given
            // back by the destructor.
            void (*previous) (int) = SIG_DFL;
        };

        /** HOME as a relative path for the length of a scope: no documents folder can be found. */
        class NoDocumentsFolder
        {
        public:
            // The old value is read in the initialiser list, which runs before the body overwrites
            // it.
            NoDocumentsFolder()
                : oldHome (std::getenv ("HOME"))
            {
                // The last argument lets setenv replace a value that is already there; with 0 the
                // real HOME would stay.
                setenv ("HOME", "relative-home", 1);
            }
            ~NoDocumentsFolder() { setenv ("HOME", oldHome.toRawUTF8(), 1); }
            NoDocumentsFolder (const NoDocumentsFolder&) = delete;
            NoDocumentsFolder& operator= (const NoDocumentsFolder&) = delete;

        private:
            // A copy of the text and not the pointer from getenv, which the setenv in the
            // constructor may leave stale.
            juce::String oldHome;
        };
    }

    // Common ground for the file tests: the folders under the fixture's home, files to offer to
    // the map, and ways to answer its menu and dialogs. The folder names are spelled out here and
    // not asked of the program, so a changed location shows up as a failed expectation.
    class MapOverlayFiles : public MapOverlayFixture
    {
    protected:
        juce::File documents() const { return home.home().getChildFile ("Documents").getChildFile ("Vantorel"); }
        juce::File presetsFolder() const { return documents().getChildFile ("MIDI maps"); }
        // Beside the documents folder and not in it, so files put here do not turn up in the
        // presets menu.
        juce::File scratch() const { return home.home().getChildFile ("scratch"); }

        juce::File writeFile (const juce::String& name, const juce::String& text)
        {
            const auto file = scratch().getChildFile (name);
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        /** A preset file of the mappings, saved as the overlay saves one. */
        juce::File savePresetFile (const juce::String& name, const std::vector<MidiMapping>& mappings,
                                   const juce::String& port = {}, const juce::String& portName = {})
        {
            // The result is checked here, so that a preset that could not be written is reported
            // as such and not as a missing menu row later on.
            const auto saved = saveMapPreset (presetsFolder(), name, mappings, port, portName);
            EXPECT_TRUE (saved.saved) << saved.error;
            return saved.file;
        }

        /** The refused files of every kind, each with the sentence the reader gives for it. */
        std::vector<std::pair<juce::File, juce::String>> refusedFiles (const juce::File& folder)
        {
            // Well-formed map text with a fault in its content: controllers 1 and 2 both claim the
            // same target.
            const auto twice = midiMapToValueTree ({ mappingOf (0, 1, "param:cutoff"), mappingOf (0, 2, "param:cutoff") });
            // The padding comment is 16 characters long, so the limit divided by 16, plus one,
            // always goes over it. Were the limit 1000 bytes, 1000 / 16 gives 62, and 63 copies
            // make 1008 bytes even before the outer tags.
            const std::pair<juce::String, juce::String> contents[] = {
                { "plain.vntrmap", "just some words" },
                { "foreign.vntrmap", "<?xml version=\"1.0\"?>\n<Song tempo=\"120\"/>" },
                { "huge.vntrmap", "<MidiMap>" + juce::String::repeatedString ("<!-- padding -->", static_cast<int> (maxXmlFileBytes / 16) + 1) + "</MidiMap>" },
                { "twice.vntrmap", midiMapFileText (twice) },
            };
            std::vector<std::pair<juce::File, juce::String>> files;
            for (const auto& [name, text] : contents)
            {
                const auto file = folder.getChildFile (name);
                EXPECT_TRUE (folder.createDirectory());
                EXPECT_TRUE (file.replaceWithText (text));
                MidiMapFile ignored;
                // The expected sentence comes from the reader itself. Callers therefore check that
                // the map passes the sentence on, not how it is worded. What is read into the map
                // file is of no interest.
                files.push_back ({ file, readMidiMapFile (file, ignored) });
                // An empty sentence means that the file was read, so this makes sure each one
                // really is refused before a test relies on it.
                EXPECT_TRUE (files.back().second.isNotEmpty()) << name;
            }
            return files;
        }

        /** Presses the first button of the open dialog. */
        void answerDialog()
        {
            // A failed ASSERT leaves this helper only; the test that called it goes on.
            auto* open = dialog();
            ASSERT_NE (open, nullptr);
            // Buttons count from 0, and in the map's questions the first is the one that goes
            // ahead: "Clear all", "Use it" or "Save". "Cancel" is 1.
            answer (*open, 0);
        }

        /** Shows the presets menu and answers it. */
        void choosePreset (MidiMapOverlay& map, int id)
        {
            // The id is that of a menu row: built-in maps count from 1, the user's files from
            // firstUserPresetId, and the save and folder rows have ids of their own. The queue is
            // pumped twice, first so that the menu is shown, then so that the choice takes effect
            // and a dialog it opens can be found.
            map.getPresetsButton().triggerClick();
            UiDriver::pumpPending();
            ASSERT_FALSE (menus.shown.empty());
            menus.choose (id);
            UiDriver::pumpPending();
        }
    };

    // Exports a list, empties it and imports the file again, answering the file chooser by hand.
    // The import reads the very file that the export wrote, so the two halves depend on each other
    // and on this order.
    TEST_F (MapOverlayFiles, ExportAndImportRoundTripAMapFileThroughTheChooser)
    {
        auto& p = processor();
        // One mapping has no port and the other has its own, so the round trip covers both kinds.
        // The false leaves the change counter alone.
        p.setMappings ({ mappingOf (0, 74, "param:cutoff"), mappingOf (2, 71, "param:resonance", "pads-id", "Pads") }, false);
        // Read back from the processor, so the expectation is the list as the processor holds it.
        const auto mappings = p.getMappings();
        auto& map = openMap();

        map.getExportButton().triggerClick();
        UiDriver::pumpPending();
        ASSERT_EQ (choosers.asked.size(), 1u);
        // This refers into the list of requests, so all checks on it come before the import below
        // adds another.
        const auto& save = choosers.asked.back().request;
        EXPECT_EQ (save.title, "Save the MIDI map");
        // For saving, the request's folder is a whole path with a suggested file name; for
        // opening, further down, it is the folder alone.
        EXPECT_EQ (save.folder, documents().getChildFile ("Vantorel MIDI map.vntrmap"));
        EXPECT_TRUE (documents().isDirectory()) << "the export's folder is made";
        EXPECT_EQ (save.patterns, "*.vntrmap");
        EXPECT_EQ (save.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting);

        // The extension is put right; the file carries no root port.
        choosers.answer ({ scratch().getChildFile ("live set.txt") });
        UiDriver::pumpPending();
        // The wrong extension is replaced and not added to: "live set.txt" becomes "live
        // set.vntrmap", not "live set.txt.vntrmap".
        const auto written = scratch().getChildFile ("live set.vntrmap");
        ASSERT_TRUE (written.existsAsFile());
        // The expected text is built from the mappings with no port given for the map as a whole.
        EXPECT_EQ (written.loadFileAsString(), midiMapFileText (midiMapToValueTree (mappings)));
        EXPECT_EQ (dialog(), nullptr);

        // With the list emptied, the mappings found after the import can only have come from the
        // file.
        p.setMappings ({}, false);
        const auto counted = p.mappingChangeCounter();
        map.getImportButton().triggerClick();
        UiDriver::pumpPending();
        const auto& open = choosers.asked.back().request;
        EXPECT_EQ (open.title, "Open a MIDI map");
        EXPECT_EQ (open.folder, documents());
        EXPECT_EQ (open.patterns, "*.vntrmap");
        EXPECT_EQ (open.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
        choosers.answer ({ written });
        UiDriver::pumpPending();
        EXPECT_EQ (p.getMappings(), mappings) << "each entry keeps its own port";
        // An import counts as one change however many entries it brings, here two.
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);

        // A cancelled chooser does nothing.
        map.getImportButton().triggerClick();
        UiDriver::pumpPending();
        choosers.answer ({});
        UiDriver::pumpPending();
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);
        EXPECT_EQ (dialog(), nullptr);
    }

    // The file to overwrite already exists and the write runs out of room. The old content has to
    // survive, which rules out writing straight into the target.
    TEST_F (MapOverlayFiles, AFailedExportOverAnExistingMapLeavesItWhole)
    {
        auto& p = processor();
        p.setMappings (twoMappings, false);
        auto& map = openMap();

        const auto existing = scratch().getChildFile ("keep.vntrmap");
        ASSERT_TRUE (existing.getParentDirectory().createDirectory());
        // One mapping, unlike the two being exported, so that old and new content can be told
        // apart.
        const auto before = midiMapFileText (midiMapToValueTree ({ mappingOf (0, 1, "param:cutoff") }));
        ASSERT_TRUE (existing.replaceWithText (before));

        {
            // Room for a few bytes only, as on a full disk.
            const FileSizeCap cap (64);
            // Called directly, as if the chooser had just answered, so that little else runs under
            // the cap. 64 bytes are too few for the text of two mappings. The block ends before
            // the checks, which run without the cap.
            map.exportChosen (existing);
        }
        EXPECT_EQ (existing.loadFileAsString(), before) << "the old map stays as it was";
        // The folder is counted twice because a leftover might be visible or hidden: among the
        // visible entries only the old map may be found, and among names that start with a dot
        // none.
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file is left";
        auto* notSaved = dialog();
        ASSERT_NE (notSaved, nullptr);
        EXPECT_EQ (notSaved->getTitle(), "Not saved");
        EXPECT_EQ (notSaved->getMessage(), "Could not write " + existing.getFullPathName() + ".");
        EXPECT_EQ (notSaved->getButtonTexts(), juce::StringArray ({ "OK" }));
        EXPECT_EQ (p.getMappings(), twoMappings);
    }

    // Offers the same four bad files twice, first as imports and then as presets. The counter is
    // read once at the start and compared once at the end, so it covers all eight attempts.
    TEST_F (MapOverlayFiles, RefusedFilesGiveTheirSentenceAndChangeNothing)
    {
        auto& p = processor();
        p.setMappings (twoMappings, false);
        const auto counted = p.mappingChangeCounter();
        auto& map = openMap();

        for (const auto& [file, sentence] : refusedFiles (scratch()))
        {
            map.importChosen (file);
            auto* refused = dialog();
            ASSERT_NE (refused, nullptr) << file.getFileName();
            EXPECT_EQ (refused->getTitle(), "Nothing imported");
            EXPECT_EQ (refused->getMessage(), sentence + unchanged);
            if (file.getFileName() == "plain.vntrmap")
                writeSnapshot (editor(), "midimap-nothing-imported-1100x824");
            // Closed before the next file is tried, since dialog() gives the newest one and a
            // dialog left open could pass for the next answer.
            answer (*refused, 0);
        }
        // One sentence is written out in full here, because the loop above takes its expected text
        // from the reader and would follow any change of wording.
        EXPECT_EQ (scratch().getChildFile ("plain.vntrmap").getFileName() + " is not an XML file.",
                   [&]
                   {
                       MidiMapFile ignored;
                       return readMidiMapFile (scratch().getChildFile ("plain.vntrmap"), ignored);
                   }());

        // The same files offered as presets: refused before any question.
        const auto files = refusedFiles (presetsFolder());
        // The index picks a menu row and not the file at the same place in the list. The files
        // were made as plain, foreign, huge, twice, but the menu sorts them, so row 0 opens
        // foreign while files[0] is plain. That is why only the common ending of the message is
        // checked.
        for (size_t j = 0; j < files.size(); ++j)
        {
            choosePreset (map, MidiMapOverlay::firstUserPresetId + static_cast<int> (j));
            auto* refused = dialog();
            ASSERT_NE (refused, nullptr);
            EXPECT_EQ (refused->getTitle(), "Preset not used");
            // Listed by path without regard to case: foreign, huge, plain, twice.
            EXPECT_TRUE (refused->getMessage().endsWith (unchanged));
            answer (*refused, 0);
        }
        EXPECT_EQ (p.getMappings(), twoMappings);
        EXPECT_EQ (p.mappingChangeCounter(), counted);
    }

    // Compares the whole menu as text, once with nothing saved or mapped and once with both, and
    // then tries the folder item.
    TEST_F (MapOverlayFiles, ThePresetsMenuListsFactoryMapsYourFilesAndThePresetsItems)
    {
        auto& p = processor();
        auto& map = openMap();

        juce::StringArray factory { "# Factory" };
        int id = 1;
        for (const auto& builtIn : factoryMidiMaps())
            factory.add (juce::String (id++) + " " + builtIn.name);
        // The loop leaves id one past the last built-in map, so 8 means the ids 1 to 7 were given
        // out.
        ASSERT_EQ (id, 8) << "seven built-in maps";

        // With no files there is one disabled row in their place, and with no mappings the save
        // row is disabled. In the second case the files are listed by name without the extension,
        // A before b although b was written first, and c.txt is left out for its extension.
        const struct
        {
            std::vector<juce::String> files;
            bool mapped;
            juce::StringArray yours;
            const char* saveRow;
        } cases[] = {
            { {}, false, { "99 (none saved yet) (off)" }, "900 Save these mappings as a preset... (off)" },
            { { "b.vntrmap", "A.vntrmap", "c.txt" }, true, { "100 A", "101 b" }, "900 Save these mappings as a preset..." },
        };
        // The cases share one map and one folder and nothing is cleared in between, so the case
        // without files has to come first.
        for (const auto& c : cases)
        {
            ASSERT_TRUE (presetsFolder().createDirectory());
            for (const auto& name : c.files)
                ASSERT_TRUE (presetsFolder().getChildFile (name).replaceWithText ("<MidiMap/>"));
            p.setMappings (c.mapped ? twoMappings : std::vector<MidiMapping>(), false);

            map.getPresetsButton().triggerClick();
            UiDriver::pumpPending();
            ASSERT_FALSE (menus.shown.empty());
            EXPECT_EQ (menus.shown.back().target.getComponent(), &map.getPresetsButton());

            auto expected = factory;
            expected.add ("# Yours");
            expected.addArray (c.yours);
            expected.addArray ({ "--", "# Presets", c.saveRow, "901 Show the presets folder" });
            EXPECT_EQ (rowsOf (menus.shown.back()), expected);
            // The id 0 stands for a menu closed without a choice.
            menus.choose (0);
            UiDriver::pumpPending();
            EXPECT_EQ (dialog(), nullptr) << "a dismissed menu does nothing";
        }

        // 901 makes the folder when missing and shows it.
        presetsFolder().deleteRecursively();
        choosePreset (map, MidiMapOverlay::showFolderId);
        EXPECT_TRUE (presetsFolder().isDirectory());
        // The whole list of calls is compared, so this also shows that the dismissed menus above
        // opened no folder.
        EXPECT_EQ (launcher.calls, (std::vector<platform::LoggingLauncher::Call> { { platform::LoggingLauncher::Kind::reveal, presetsFolder().getFullPathName() } }));
    }

    // One running story: each step depends on the controller input and mappings left by the step
    // before it. The rows of the choice list are 0 for "None", 1 for "Pads" and 2 for "Knobs", and
    // the preselected row shows which rule won.
    TEST_F (MapOverlayFiles, UsingAPresetAsksForTheInputWithTheSavedPortThenTheControllerThenNone)
    {
        // The inputs are listed in the order they are plugged in here, after "None".
        ports.plugInput ("Pads", "pads-id");
        ports.plugInput ("Knobs", "knobs-id");
        auto& p = processor();
        auto& map = openMap();
        const auto builtIn = factoryMidiMaps().front();
        const juce::StringArray choices { "None: CCs from the Audio/MIDI Settings inputs only", "Pads", "Knobs" };
        const juce::String question = "Which MIDI input is the controller on? It becomes the controller input, and every "
                                      "mapping of the preset listens to it";

        // A built-in map, no controller input, no mappings: "None" first.
        choosePreset (map, 1);
        auto* use = dialog();
        ASSERT_NE (use, nullptr);
        EXPECT_EQ (use->getTitle(), "Use " + builtIn.name + "?");
        // The processor has no mappings yet, so the message is only the preset's description and
        // the question, without the warning that comes later.
        EXPECT_EQ (use->getMessage(), builtIn.description + "\n\n" + question + ".");
        EXPECT_EQ (use->getButtonTexts(), juce::StringArray ({ "Use it", "Cancel" }));
        ASSERT_NE (use->getChoiceList(), nullptr);
        juce::StringArray listed;
        for (int i = 0; i < use->getChoiceList()->getNumItems(); ++i)
            listed.add (use->getChoiceList()->getItemText (i));
        EXPECT_EQ (listed, choices);
        EXPECT_EQ (use->getChoiceList()->getSelectedItemIndex(), 0);
        writeSnapshot (editor(), "midimap-use-preset-1100x824");

        // "Use it" on "Knobs": the entries lose their ports and the input opens.
        use->getChoiceList()->setSelectedItemIndex (2, juce::sendNotificationSync);
        const auto counted = p.mappingChangeCounter();
        answer (*use, 0);
        EXPECT_EQ (p.getMappings(), mappingsWithoutPorts (builtIn.entries));
        EXPECT_EQ (p.getControllerInput().identifier, "knobs-id");
        EXPECT_TRUE (p.getPortWiring().isControllerInputOpen());
        // Only a rise is asked for, since this one answer changes both the mappings and the
        // controller input.
        EXPECT_GT (p.mappingChangeCounter(), counted);

        // A preset saved without a port preselects the controller input; mappings are warned of.
        savePresetFile ("Portless", twoMappings);
        savePresetFile ("On pads", twoMappings, "pads-id", "Pads");
        savePresetFile ("On gone", twoMappings, "gone-id", "Gone box");
        // Sorted without regard to case: On gone, On pads, Portless.
        choosePreset (map, MidiMapOverlay::firstUserPresetId + 2);
        use = dialog();
        ASSERT_NE (use, nullptr);
        EXPECT_EQ (use->getTitle(), "Use Portless?");
        // Now there are mappings to lose, so the warning comes first. A preset of the user's own
        // has no description to show.
        EXPECT_EQ (use->getMessage(), "It replaces the mappings you have now. Save them as a preset first to keep them.\n\n" + question + ".");
        // Row 2 because "Knobs" was opened by the first preset and this file names no port.
        EXPECT_EQ (use->getChoiceList()->getSelectedItemIndex(), 2);
        answer (*use, 1);
        EXPECT_EQ (p.getMappings(), mappingsWithoutPorts (builtIn.entries)) << "Cancel changes nothing";

        // The saved port wins over the controller input.
        choosePreset (map, MidiMapOverlay::firstUserPresetId + 1);
        use = dialog();
        ASSERT_NE (use, nullptr);
        // Row 1 is "Pads", the port saved in the file, although "Knobs" is still the open input.
        EXPECT_EQ (use->getChoiceList()->getSelectedItemIndex(), 1);
        answer (*use, 1);

        // A saved port that is not there is named; the controller input is preselected.
        choosePreset (map, MidiMapOverlay::firstUserPresetId);
        use = dialog();
        ASSERT_NE (use, nullptr);
        EXPECT_TRUE (use->getMessage().endsWith (question + " (the one saved with the preset, Gone box, is not connected).")) << use->getMessage();
        // "Gone box" is in no row, so the choice falls back to the open input, "Knobs".
        EXPECT_EQ (use->getChoiceList()->getSelectedItemIndex(), 2);

        // "None" leaves no controller input.
        use->getChoiceList()->setSelectedItemIndex (0, juce::sendNotificationSync);
        answer (*use, 0);
        // The entries of "On gone" are used although its port is missing; only the input is left
        // out.
        EXPECT_EQ (p.getMappings(), mappingsWithoutPorts (twoMappings));
        EXPECT_EQ (p.getControllerInput().identifier, "");
        EXPECT_FALSE (p.getPortWiring().isControllerInputOpen());

        // With no controller input and a saved port not there: "None".
        choosePreset (map, MidiMapOverlay::firstUserPresetId);
        use = dialog();
        ASSERT_NE (use, nullptr);
        // The same preset that preselected row 2 a moment ago now gives row 0, because the answer
        // before closed the controller input.
        EXPECT_EQ (use->getChoiceList()->getSelectedItemIndex(), 0);
        answer (*use, 1);
    }

    // Runs the test as standalone and as plug-in, since the wording of the "None" row depends on
    // which MIDI still reaches the program without a controller input.
    class MapPresetsInBothWrappers : public MapOverlayFiles,
                                     public testing::WithParamInterface<juce::AudioProcessor::WrapperType>
    {
    };

    TEST_P (MapPresetsInBothWrappers, UsingAPresetEndsAWaitingLearnAndNamesWhatListensWithoutAnInput)
    {
        const auto daw = GetParam() == juce::AudioProcessor::wrapperType_VST3;
        // Set before processor() is first called, so that everything below works on a processor of
        // the wrapper under test.
        processorInstance = makeProcessorAs (GetParam(), processorClock, ports);
        ports.plugInput ("Pads", "pads-id");
        auto& p = processor();
        auto& map = openMap();
        onlyTestControls();
        const auto preset = mappingsWithoutPorts (withoutConflicts (factoryMidiMaps().front().entries));

        // The knob clicked waits for a controller; one has moved and its 200 ms settle runs.
        driver.click (map, { 350, 350 });
        ASSERT_EQ (p.getMidiMappings().getLearnTarget(), "param:cutoff");
        processorClock.set (10000.0);
        ASSERT_TRUE (ports.feed ("pads-id", juce::MidiMessage::controllerEvent (5, 33, 64)));
        p.pumpTick();
        // The clock has not moved since the controller came in, so the settle is still running.
        // Without this check the test could pass with a learn that had already ended.
        ASSERT_TRUE (p.getMidiMappings().isLearning());

        choosePreset (map, 1);
        auto* use = dialog();
        ASSERT_NE (use, nullptr);
        ASSERT_NE (use->getChoiceList(), nullptr);
        EXPECT_EQ (use->getChoiceList()->getItemText (0),
                   daw ? "None: CCs from the DAW track only" : "None: CCs from the Audio/MIDI Settings inputs only");
        EXPECT_TRUE (p.getMidiMappings().isLearning()) << "asking changes nothing yet";
        // The choice list is left on its preselected row, so no input is opened along with the
        // preset.
        answer (*use, 0);
        EXPECT_FALSE (p.getMidiMappings().isLearning()) << "using the preset ends the learn";
        EXPECT_EQ (p.getMappings(), preset);

        // The controller caught before is not learnt into the preset once the settle is over.
        processorClock.advance (500.0);
        p.pumpTick();
        EXPECT_EQ (p.getMappings(), preset);
        writeSnapshot (editor(), juce::String ("midimap-preset-used-") + (daw ? "daw-" : "") + "1100x824");
    }

    INSTANTIATE_TEST_SUITE_P (BothWrappers, MapPresetsInBothWrappers,
                              testing::Values (juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3),
                              wrapperName);

    // Goes through the dialog once with the suggested name, then calls savePreset directly with a
    // button number and a text, as the dialog's answer would.
    TEST_F (MapOverlayFiles, SavingAPresetKeepsTheControllerInputAndALegalName)
    {
        ports.plugInput ("Pads", "pads-id");
        auto& p = processor();
        p.setMappings (twoMappings, false);
        auto& map = openMap();

        choosePreset (map, MidiMapOverlay::savePresetId);
        auto* ask = dialog();
        ASSERT_NE (ask, nullptr);
        EXPECT_EQ (ask->getTitle(), "Save as a preset");
        EXPECT_EQ (ask->getMessage(), "A name for these mappings (for example the controller's):");
        ASSERT_NE (ask->getTextField(), nullptr);
        EXPECT_EQ (ask->getTextField()->getText(), "My controller");
        EXPECT_EQ (ask->getButtonTexts(), juce::StringArray ({ "Save", "Cancel" }));
        answer (*ask, 0);
        MidiMapFile read;
        // An empty string from the reader means that the file was read without complaint.
        ASSERT_EQ (readMidiMapFile (presetsFolder().getChildFile ("My controller.vntrmap"), read), "");
        EXPECT_EQ (read, (MidiMapFile { twoMappings, "", "" })) << "no controller input, no root port";

        // With a controller input it is saved with the preset; slashes and colons are dropped.
        ASSERT_TRUE (p.openControllerInput ({ "Pads", "pads-id" }, false));
        map.savePreset (0, "  Live: A/B  ");
        // The spaces at both ends are trimmed and the illegal characters dropped, so "  Live: A/B
        // " is saved as "Live AB.vntrmap".
        const auto legal = presetsFolder().getChildFile (juce::File::createLegalFileName ("Live: A/B") + ".vntrmap");
        ASSERT_EQ (readMidiMapFile (legal, read), "") << legal.getFullPathName();
        // The port is kept once for the whole preset; the entries are still without ports of their
        // own.
        EXPECT_EQ (read, (MidiMapFile { twoMappings, "pads-id", "Pads" }));

        // A name of spaces, or Cancel, saves nothing and says nothing.
        const auto before = findMapPresetFiles (presetsFolder());
        map.savePreset (0, "    ");
        map.savePreset (1, "Another");
        UiDriver::pumpPending();
        // Comparing the list of files catches a preset saved under any name, not just the two
        // tried.
        EXPECT_EQ (findMapPresetFiles (presetsFolder()), before);
        EXPECT_EQ (dialog(), nullptr);
    }

    // With HOME relative, a path built on it would land in the working folder. The test walks
    // through each item that needs the documents folder and then looks for such strays.
    TEST_F (MapOverlayFiles, WithoutADocumentsFolderNothingIsMadeAndSavingSaysWhy)
    {
        auto& p = processor();
        p.setMappings (twoMappings, false);
        auto& map = openMap();
        const auto here = juce::File::getCurrentWorkingDirectory().getChildFile ("Vantorel");
        // The working folder may hold a folder of this name already, so the end of the test
        // compares with the state before and does not demand that it is missing.
        const auto wasHere = here.exists();
        // Comes after openMap, so the editor is built with the usual home and only the steps below
        // go without.
        const NoDocumentsFolder noDocuments;

        map.getExportButton().triggerClick();
        UiDriver::pumpPending();
        ASSERT_EQ (choosers.asked.size(), 1u);
        EXPECT_EQ (choosers.asked.back().request.folder, juce::File()) << "the chooser starts without a folder";
        choosers.answer ({});
        map.getImportButton().triggerClick();
        UiDriver::pumpPending();
        EXPECT_EQ (choosers.asked.back().request.folder, juce::File());
        choosers.answer ({});

        choosePreset (map, MidiMapOverlay::showFolderId);
        EXPECT_TRUE (launcher.calls.empty()) << "nothing to show";

        map.savePreset (0, "Mine");
        auto* notSaved = dialog();
        ASSERT_NE (notSaved, nullptr);
        EXPECT_EQ (notSaved->getTitle(), "Not saved");
        // Compared twice: here with what the preset writer says for an empty folder, and below
        // with the words themselves, so that neither the passing on nor the wording can change
        // unnoticed.
        EXPECT_EQ (notSaved->getMessage(), saveMapPreset ({}, "Mine", twoMappings, {}, {}).error);
        EXPECT_EQ (notSaved->getMessage(), "Could not write Mine.vntrmap: the documents folder cannot be found.");
        answer (*notSaved, 0);

        EXPECT_EQ (here.exists(), wasHere) << "no folder lands in the working folder";
        // This is where a folder would appear if the relative HOME were taken as a path from the
        // working folder.
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative-home").exists());
    }

    // Opens each kind of question, closes the map while it is still waiting, and only then
    // answers. The handlers may not count on the map that asked still being there.
    TEST_F (MapOverlayFiles, AnswersAfterTheMapHasClosedAreIgnored)
    {
        ports.plugInput ("Pads", "pads-id");
        auto& p = processor();
        p.setMappings (twoMappings, false);
        const auto counted = p.mappingChangeCounter();
        const auto target = scratch().getChildFile ("late.vntrmap");
        // Its single mapping is unlike the two that are set, so an import that got through would
        // show. It is also the only preset, which the check on the folder relies on.
        const auto importable = savePresetFile ("Importable", { mappingOf (0, 9, "param:cutoff") });

        // Each case is a pair: ask runs on the open map, and answerLate runs once it is closed.
        // The second gets no map to work with, just the menu, chooser or dialog that is still
        // waiting.
        const struct
        {
            const char* what;
            std::function<void (MidiMapOverlay&)> ask;
            std::function<void()> answerLate;
        } cases[] = {
            { "presets menu: show folder", [] (MidiMapOverlay& m)
              { m.showPresetsMenu(); },
              [this]
              { menus.choose (MidiMapOverlay::showFolderId); } },
            { "presets menu: save", [] (MidiMapOverlay& m)
              { m.showPresetsMenu(); },
              [this]
              { menus.choose (MidiMapOverlay::savePresetId); } },
            { "export chooser", [] (MidiMapOverlay& m)
              { m.exportMap(); },
              [this, target]
              { choosers.answer ({ target }); } },
            { "import chooser", [] (MidiMapOverlay& m)
              { m.importMap(); },
              [this, importable]
              { choosers.answer ({ importable }); } },
            { "clear all", [] (MidiMapOverlay& m)
              { m.confirmClearAll(); },
              [this]
              { answerDialog(); } },
            { "use a preset", [this] (MidiMapOverlay& m)
              { choosePreset (m, 1); },
              [this]
              { answerDialog(); } },
            { "save a preset", [] (MidiMapOverlay& m)
              { m.askPresetName(); },
              [this]
              { answerDialog(); } },
        };
        for (const auto& c : cases)
        {
            // The pass before closed its map, so each case starts with a fresh one.
            auto& map = openMap();
            c.ask (map);
            UiDriver::pumpPending();
            editor().closeMidiMapOverlay();
            ASSERT_EQ (editor().getMidiMapOverlay(), nullptr);
            // Dialogs outlive the map: answerDialog asserts that one is still open on the editor
            // and presses its first button, the one that would go ahead.
            c.answerLate();
            UiDriver::pumpPending();

            // Together the checks cover what every case could have done: change the mappings by
            // import, preset or clearing, write the export, show the folder, or save a preset.
            // They run after each case, so the message tells which one got through.
            EXPECT_EQ (p.getMappings(), twoMappings) << c.what;
            EXPECT_EQ (p.mappingChangeCounter(), counted) << c.what;
            EXPECT_FALSE (target.exists()) << c.what;
            EXPECT_TRUE (launcher.calls.empty()) << c.what;
            EXPECT_EQ (findMapPresetFiles (presetsFolder()), (std::vector<juce::File> { importable })) << c.what;
            EXPECT_EQ (dialog(), nullptr) << c.what;
        }
    }
}
