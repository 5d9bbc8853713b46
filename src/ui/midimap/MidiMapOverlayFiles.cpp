// The overlay's buttons that ask first: clearing, map files, and the presets menu with its
// questions. Every answer holds a safe pointer and does nothing once the overlay is gone.
#include "ui/midimap/MidiMapOverlay.h"

#include "midimap/FactoryMidiMaps.h"
#include "midimap/MapPresetFiles.h"
#include "midimap/MappingList.h"
#include "midimap/MidiMapTree.h"
#include "platform/Launcher.h"
#include "platform/UserFolders.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/Seams.h"

namespace qarn::ui
{
    namespace
    {
        using SafeOverlay = juce::Component::SafePointer<MidiMapOverlay>;

        // Export ends its file names with the same constant, so a saved map passes the filter when
        // it is to be imported.
        const juce::String mapFilePattern = juce::String ("*") + midiMapFileExtension;
        const juce::String unchanged = "\n\nThe mappings are unchanged.";
    }

    /** What the presets menu listed when it was shown, so that an answer picks what was seen. */
    struct MidiMapOverlay::PresetChoice
    {
        // Menu ids are positions in these two lists: id 3 is maps[2], and firstUserPresetId + 2 is
        // files[2]. Reordering either one between showing the menu and answering it would pick
        // another preset.
        std::vector<FactoryMidiMap> maps;
        std::vector<juce::File> files;
    };

    // Shared by the map export and the preset save. The null callback means that nothing follows
    // the OK.
    void MidiMapOverlay::showNotSaved (const juce::String& error)
    {
        PanelDialog::show (this, "Not saved", error, { "OK" }, nullptr);
    }

    // Both map choosers end here. A cancelled chooser reaches the chosen method as an empty File,
    // so each such method has to test for that first. Of several files only the first is used.
    void MidiMapOverlay::chooseMapFile (const FileChooserRequest& request, void (MidiMapOverlay::*chosen) (const juce::File&))
    {
        chooseFilesAsync (request, [safe = SafeOverlay (this), chosen] (const juce::Array<juce::File>& files)
                          {
                              if (safe != nullptr)
                                  (safe.getComponent()->*chosen) (files.isEmpty() ? juce::File() : files.getFirst()); });
    }

    void MidiMapOverlay::confirmClearAll()
    {
        // With no mappings there is nothing to lose, so no question is asked.
        if (processor.getMappings().empty())
            return;
        PanelDialog::show (this, "Clear the MIDI map?", "Every mapping goes. Export first to keep a copy.",
                           { "Clear all", "Cancel" }, [safe = SafeOverlay (this)] (int button)
                           {
                               // Buttons count from 0 in the order of their labels, so 0 is "Clear
                               // all" and any other answer leaves the map alone. Clearing is just
                               // setting an empty list.
                               if (button == 0 && safe != nullptr)
                                   safe->processor.setMappings ({}, true); });
    }

    void MidiMapOverlay::exportMap()
    {
        // Without a documents folder nothing is made, and the chooser starts where it likes.
        juce::File start;
        if (const auto folder = vantorelDocumentsFolder(); folder != juce::File())
        {
            // Made before the chooser opens, so that the suggested file has a folder to be shown
            // in.
            folder.createDirectory();
            start = folder.getChildFile (juce::String ("Vantorel MIDI map") + midiMapFileExtension);
        }
        chooseMapFile ({ "Save the MIDI map", start, mapFilePattern,
                         juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting },
                       &MidiMapOverlay::exportChosen);
    }

    void MidiMapOverlay::exportChosen (const juce::File& chosen)
    {
        // An empty File is the cancelled chooser: nothing is written and no message appears.
        if (chosen == juce::File())
            return;
        // Whatever was typed, the file gets the map extension: "lead" gains it and "lead.txt" has
        // its own replaced.
        const auto file = chosen.withFileExtension (midiMapFileExtension);
        // Written beside the file and then swapped in, so a failed write leaves a map there whole.
        const auto error = writeMidiMapFile (file, midiMapToValueTree (processor.getMappings()));
        // An empty error is success, which stays silent.
        if (error.isNotEmpty())
            showNotSaved (error);
    }

    void MidiMapOverlay::importMap()
    {
        // The folder is only a starting point here and is not created, unlike in the export, since
        // an absent folder holds no map to open.
        chooseMapFile ({ "Open a MIDI map", vantorelDocumentsFolder(), mapFilePattern,
                         juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                       &MidiMapOverlay::importChosen);
    }

    void MidiMapOverlay::importChosen (const juce::File& chosen)
    {
        if (chosen == juce::File())
            return;
        MidiMapFile read;
        // The processor is not touched until the read has come back without an error, which is
        // what lets the message say that the mappings are unchanged.
        if (const auto error = readMidiMapFile (chosen, read); error.isNotEmpty())
        {
            PanelDialog::show (this, "Nothing imported", error + unchanged, { "OK" }, nullptr);
            return;
        }
        // Each entry keeps its own port; the root's port belongs to presets.
        processor.setMappings (read.mappings, true);
    }

    void MidiMapOverlay::showPresetsMenu()
    {
        // Both lists are gathered once, here. The menu is built from them and the same lists
        // travel with the answer, so a preset file added or removed meanwhile cannot shift the
        // ids.
        PresetChoice choice { factoryMidiMaps(), findMapPresetFiles (midiMapsFolder()) };

        juce::PopupMenu menu;
        menu.addSectionHeader ("Factory");
        // Ids start at 1 because a popup menu returns 0 when it is dismissed. The last factory id
        // has to stay below firstUserPresetId, or presetChosen would take a user preset for a
        // factory one.
        for (size_t i = 0; i < choice.maps.size(); ++i)
            menu.addItem (static_cast<int> (i) + 1, choice.maps[i].name);

        menu.addSectionHeader ("Yours");
        // A disabled line that only fills the empty section; presetChosen has no branch for its
        // id.
        if (choice.files.empty())
            menu.addItem (noUserPresetsId, "(none saved yet)", false);
        for (size_t j = 0; j < choice.files.size(); ++j)
            menu.addItem (firstUserPresetId + static_cast<int> (j), choice.files[j].getFileNameWithoutExtension());

        menu.addSeparator();
        menu.addSectionHeader ("Presets");
        menu.addItem (savePresetId, "Save these mappings as a preset...", ! processor.getMappings().empty());
        menu.addItem (showFolderId, "Show the presets folder");

        // The menu answers after this method has returned, so the callback must own the lists;
        // they are moved into it once the items have been made.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                       [safe = SafeOverlay (this), choice = std::move (choice)] (int id)
                       {
                           if (safe != nullptr)
                               safe->presetChosen (id, choice); });
    }

    // Turns the id back into an action. A dismissed menu gives 0, which matches no branch, so
    // nothing happens.
    void MidiMapOverlay::presetChosen (int id, const PresetChoice& choice)
    {
        const auto mapCount = static_cast<int> (choice.maps.size());
        const auto fileCount = static_cast<int> (choice.files.size());

        if (id >= 1 && id <= mapCount)
        {
            const auto& map = choice.maps[static_cast<size_t> (id - 1)];
            // Factory maps carry no saved port, hence the two empty strings: the question then has
            // no missing device to mention.
            offerMapPreset (map.name, withoutConflicts (map.entries), map.description, {}, {});
        }
        else if (id >= firstUserPresetId && id < firstUserPresetId + fileCount)
        {
            const auto& file = choice.files[static_cast<size_t> (id - firstUserPresetId)];
            MidiMapFile read;
            // The file is read only now, so one that was deleted or damaged after the menu opened
            // ends in this message.
            if (const auto error = readMidiMapFile (file, read); error.isNotEmpty())
                PanelDialog::show (this, "Preset not used", error + unchanged, { "OK" }, nullptr);
            else
                offerMapPreset (file.getFileNameWithoutExtension(), read.mappings, {}, read.port, read.portName);
        }
        else if (id == savePresetId)
        {
            askPresetName();
        }
        else if (id == showFolderId)
        {
            // No documents folder: nothing to make, nothing to show.
            const auto folder = midiMapsFolder();
            // createDirectory also succeeds when the folder is already there, so this serves both
            // the first use and later ones.
            if (folder != juce::File() && folder.createDirectory() && folder.isDirectory())
                platform::Launcher::active().revealFile (folder);
        }
    }

    // Only asks. Nothing changes until useMapPreset gets the answer.
    void MidiMapOverlay::offerMapPreset (const juce::String& name, const std::vector<MidiMapping>& entries,
                                         const juce::String& description, const juce::String& savedPort,
                                         const juce::String& savedPortName)
    {
        const auto devices = processor.getMidiPorts().availableInputs();

        // The first row is "no input", so the device at index 0 stands in row 1. useMapPreset
        // undoes this shift.
        juce::StringArray choices { noInputChoice() };
        for (const auto& device : devices)
            choices.add (device.name);

        // A negative index means not found. The preselection tries the port saved with the preset,
        // then the controller input in use, and at last settles for row 0.
        const auto savedIndex = findPortIndex (devices, savedPort, savedPortName);
        auto initial = savedIndex;
        if (initial < 0)
        {
            const auto current = processor.getControllerInput();
            initial = findPortIndex (devices, current.identifier, current.name);
        }
        if (initial < 0)
            initial = 0;

        juce::String message;
        if (description.isNotEmpty())
            message << description << "\n\n";
        if (! processor.getMappings().empty())
            message << "It replaces the mappings you have now. Save them as a preset first to keep them.\n\n";
        message << "Which MIDI input is the controller on? It becomes the controller input, and every mapping of the preset listens to it";
        // The notice needs a saved port that was not found. A port saved without a name is shown
        // by its identifier.
        if (savedPort.isNotEmpty() && savedIndex < 0)
            message << " (the one saved with the preset, " << (savedPortName.isNotEmpty() ? savedPortName : savedPort)
                    << ", is not connected).";
        else
            message << ".";

        // Entries and devices are copied into the callback, since the references end with this
        // call. The row chosen is then looked up in the very list that was shown, even if a device
        // was plugged in meanwhile.
        PanelDialog::showChoice (this, "Use " + name + "?", message, choices, initial, { "Use it", "Cancel" },
                                 [safe = SafeOverlay (this), entries, devices] (int button, int chosen)
                                 {
                                     if (safe != nullptr)
                                         safe->useMapPreset (button, chosen, entries, devices); });
    }

    void MidiMapOverlay::useMapPreset (int button, int choice, const std::vector<MidiMapping>& entries,
                                       const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        if (button != 0)
            return;
        // A control waiting to be learnt would otherwise take the next controller change into
        // the preset just chosen.
        processor.stopLearning();
        // Every entry listens to the controller input, which becomes the input chosen.
        processor.setMappings (mappingsWithoutPorts (entries), true);
        // Row 2 gives devices[1]. Row 0, or a row outside the list, gives an empty device, which
        // stands for no input.
        const auto device = choice >= 1 && choice <= devices.size() ? devices[choice - 1] : juce::MidiDeviceInfo();
        // Opened after the mappings are set, so that the first messages of a newly opened input
        // meet the preset and not the old map.
        processor.openControllerInput (device, true);
    }

    void MidiMapOverlay::askPresetName()
    {
        PanelDialog::showTextPrompt (this, "Save as a preset", "A name for these mappings (for example the controller's):",
                                     "My controller", { "Save", "Cancel" },
                                     [safe = SafeOverlay (this)] (int button, const juce::String& text)
                                     {
                                         if (safe != nullptr)
                                             safe->savePreset (button, text); });
    }

    void MidiMapOverlay::savePreset (int button, const juce::String& text)
    {
        if (button != 0)
            return;
        // Input and mappings are read when the name is confirmed, not when the menu was opened.
        const auto input = processor.getControllerInput();
        // Without an identifier no name is passed on, so a preset never names a port that it does
        // not have.
        const auto portName = input.identifier.isNotEmpty() ? input.name : juce::String();
        // A name that leaves nothing to save under saves nothing and says nothing.
        const auto result = saveMapPreset (midiMapsFolder(), text, processor.getMappings(), input.identifier, portName);
        if (result.error.isNotEmpty())
            showNotSaved (result.error);
    }
}
