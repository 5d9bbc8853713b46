// Building the sound preset menu, and its load, save and delete actions with their dialogs.
#include "ui/sound/PresetMenu.h"

#include "processor/PluginProcessor.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/Seams.h"
#include "ui/sound/UserFiles.h"

#include <algorithm>
#include <map>
#include <memory>

namespace qarn::ui
{
    namespace
    {
        using presets::Kind;
        using presets::Preset;
        using Actions = std::vector<std::function<void()>>;
        using SafeAnchor = juce::Component::SafePointer<juce::Component>;

        juce::String quotedName (const juce::String& name)
        {
            return "\"" + name + "\"";
        }

        // The text is the explanation in the save prompt, so it must keep matching what a capture
        // of that kind holds. The everything case shares its return with default, which gives a
        // value outside the enum a text too.
        juce::String saveDescription (Kind kind)
        {
            switch (kind)
            {
            case Kind::synth:
                return "The preview synth's settings, as they are now.";
            case Kind::effects:
                return "The distortion, EQ and delay settings, as they are now (not the fx bypass).";
            case Kind::board:
                return "The pedalboard: its pedals, their order, every knob and footswitch, the strip and the FILTER bar (not "
                       "on, not oversampling).";
            case Kind::everything:
            default:
                return "The preview synth, the effects, the pedalboard and the kick, as they are now (not the patterns).";
            }
        }

        // The null callback means nothing waits for the answer, so callers must have finished
        // their work, or given it up, before they show a message.
        void showPresetMessage (juce::Component* anchor, const juce::String& title, const juce::String& text)
        {
            PanelDialog::show (anchor, title, text, { "OK" }, nullptr);
        }

        /** Adds an item whose action is the given call; its id is its place in the list plus 1. */
        void addAction (juce::PopupMenu& menu, Actions& actions, const juce::String& text, bool ticked,
                        std::function<void()> action)
        {
            // Pushing first makes the new size the id: the first action gets id 1 and the third id
            // 3. Id 0 stays free, because JUCE reports it when a menu is dismissed. Submenus add
            // to the same list, so ids stay unique across the whole menu tree.
            actions.push_back (std::move (action));
            menu.addItem (static_cast<int> (actions.size()), text, true, ticked);
        }

        /** Everything one menu opening needs beside the menu itself. */
        struct MenuBuild
        {
            VantorelAudioProcessor& processor;
            SafeAnchor anchor;
            PresetMenuContext context;
            // A reference to the list that showPresetMenu owns. The build itself is a local that
            // is gone when an item is chosen, so the item lambdas capture the processor, the
            // anchor and the preset or kind one by one, never this.
            Actions& actions;
            std::map<Kind, std::vector<Preset>> yours;   // the user presets of each kind, scanned once

            // The first request for a kind scans its folder and later ones reuse the result, so
            // the section and the delete submenu list the same presets. The returned reference
            // stays valid while other kinds are added, because std::map does not move its elements
            // on insertion.
            const std::vector<Preset>& userPresets (Kind kind)
            {
                auto found = yours.find (kind);
                if (found == yours.end())
                    found = yours.emplace (kind, presets::scanPresetFolder (kind)).first;
                return found->second;
            }

            void addLoadItem (juce::PopupMenu& menu, const Preset& preset, Kind kind)
            {
                // The lambda takes its own copy of the preset, since the scanned lists do not
                // outlive the building of the menu. The tick compares kind and name alone, so a
                // factory and a user preset of the same name are both ticked.
                addAction (menu, actions, preset.name, context.isCurrent (kind, preset.name),
                           [&p = processor, a = anchor, preset]
                           {
                               if (a != nullptr)
                                   loadPresetFromMenu (a.getComponent(), p, preset);
                           });
            }

            /** The factory presets whose category is the prefix as items, then one submenu for each
                next category segment below it, in the order of first occurrence. */
            void addFactoryTree (juce::PopupMenu& menu, Kind kind, const std::vector<Preset>& factory, const juce::String& prefix)
            {
                // Works one level per call. With the categories "Bass/Sub", "Bass/Acid" and
                // "Keys", the empty prefix collects "Bass" and "Keys"; the call for "Bass" then
                // collects "Sub" and "Acid", and the call for "Bass/Sub" adds its presets as
                // items.
                juce::StringArray segments;
                for (const auto& preset : factory)
                {
                    if (preset.category == prefix)
                    {
                        addLoadItem (menu, preset, kind);
                        continue;
                    }
                    // The slash in the test keeps sibling names apart: under the prefix "Bass",
                    // "Bass/Sub" passes and "Bassline" does not.
                    if (prefix.isNotEmpty() && ! preset.category.startsWith (prefix + "/"))
                        continue;

                    // The extra 1 skips the slash: "Bass/Sub/Deep" under "Bass" (length 4) is cut
                    // from index 5 to "Sub/Deep", and the next line keeps "Sub". A remainder
                    // without a slash is kept whole.
                    const auto below = prefix.isEmpty() ? preset.category : preset.category.substring (prefix.length() + 1);
                    const auto segment = below.upToFirstOccurrenceOf ("/", false, false);
                    if (! segments.contains (segment))
                        segments.add (segment);
                }

                for (const auto& segment : segments)
                {
                    // The child prefix is the full path again, because presets carry their whole
                    // category and are compared with it.
                    const auto child = prefix.isEmpty() ? segment : prefix + "/" + segment;
                    juce::PopupMenu sub;
                    addFactoryTree (sub, kind, factory, child);

                    // Ticks the submenu when the current preset lies in it or at any depth below,
                    // so the ticks lead from the top level down to the item.
                    const auto holdsCurrent = std::any_of (factory.begin(), factory.end(), [&] (const Preset& p)
                                                           { return context.isCurrent (kind, p.name) && (p.category == child || p.category.startsWith (child + "/")); });
                    menu.addSubMenu (segment, sub, true, nullptr, holdsCurrent);
                }
            }

            void addKindSection (juce::PopupMenu& menu, Kind kind, bool mainKind)
            {
                // A submenu already carries the kind in its own title, so the header is for the
                // main kind alone.
                if (mainKind)
                    menu.addSectionHeader (presets::kindDisplayName (kind));

                addFactoryTree (menu, kind, presets::factoryPresets (kind), {});

                if (const auto& own = userPresets (kind); ! own.empty())
                {
                    menu.addSeparator();
                    menu.addSectionHeader ("Yours");
                    for (const auto& preset : own)
                        addLoadItem (menu, preset, kind);
                }

                menu.addSeparator();
                addAction (menu, actions, "Save " + presetKindLabel (kind) + " as a preset...", false,
                           [&p = processor, a = anchor, kind]
                           {
                               if (a != nullptr)
                                   showSavePresetPrompt (a.getComponent(), p, kind);
                           });
            }
        };

        /** Writes the preset; on success it becomes the current one. */
        void writePresetFromMenu (juce::Component* anchor, VantorelAudioProcessor& processor, const Preset& preset,
                                  const juce::File& file)
        {
            // The anchor may have gone while the replace question was open; then neither the file
            // nor the current preset is touched.
            if (anchor == nullptr)
                return;

            juce::String error;
            // The current preset changes only after the write succeeded, so a failed save leaves
            // the bar and the menu ticks on the previous one.
            if (presets::savePreset (preset, file, error))
                processor.setCurrentPreset (preset);
            else
                showPresetMessage (anchor, "Preset not saved", quotedName (preset.name) + ": " + error + ".");
        }

        void savePresetFromPrompt (const SafeAnchor& anchor, VantorelAudioProcessor& processor, Kind kind, int button,
                                   const juce::String& text)
        {
            // Trimming comes first, so "  Lead " is saved as "Lead" and a name of spaces alone
            // ends here without a message. Button 0 is "Save", the first in the prompt's list.
            const auto name = text.trim();
            if (anchor == nullptr || button != 0 || name.isEmpty())
                return;

            // The sanitised name keeps the file inside the kind's folder whatever was typed.
            const auto file = presets::presetFileFor (kind, name);
            // Captured before the replace question appears and copied into its callback: "Replace"
            // writes the settings as they were at that moment, even if a knob moves while the
            // dialog is open.
            const auto preset = processor.capturePresetWithModel (kind, name);

            if (! file.existsAsFile())
            {
                writePresetFromMenu (anchor.getComponent(), processor, preset, file);
                return;
            }

            PanelDialog::show (anchor.getComponent(), "Replace the preset?",
                               "A preset named " + quotedName (name) + " is already there (" + file.getFullPathName() + "). Replace it with the settings as they are now?",
                               { "Replace", "Cancel" },
                               [anchor, &processor, preset, file] (int answer)
                               {
                                   if (answer == 0)
                                       writePresetFromMenu (anchor.getComponent(), processor, preset, file);
                               });
        }
    }

    //==============================================================================
    PresetMenuContext PresetMenuContext::of (const VantorelAudioProcessor& processor)
    {
        const auto status = processor.getCurrentPreset();
        // The values fill the struct by position, so their order must follow its fields: name,
        // kind, modified, boardPreset.
        return { status.name, status.kind, status.modified, processor.getBoardPresetName() };
    }

    bool PresetMenuContext::isCurrent (Kind presetKind, const juce::String& presetName) const
    {
        // The board preset is tracked apart from the sound preset, so one item of each can be
        // ticked in the same menu. The modified flag plays no part, and an edited preset keeps its
        // tick.
        if (presetKind == Kind::board)
            return presetName == boardPreset;
        return presetKind == kind && presetName == name;
    }

    juce::String presetKindLabel (Kind kind)
    {
        return presets::kindDisplayName (kind).toLowerCase();
    }

    //==============================================================================
    void showPresetMenu (juce::Component& anchor, VantorelAudioProcessor& processor, const std::vector<Kind>& kinds)
    {
        // The calls to front() below need at least one kind.
        if (kinds.empty())
            return;

        // The menu is shown asynchronously and its result arrives after this function has
        // returned. The callback shares ownership of the list to keep the actions alive until
        // then.
        auto actions = std::make_shared<Actions>();
        MenuBuild build { processor, SafeAnchor (&anchor), PresetMenuContext::of (processor), *actions, {} };

        juce::PopupMenu menu;
        build.addKindSection (menu, kinds.front(), true);
        for (size_t i = 1; i < kinds.size(); ++i)
        {
            juce::PopupMenu sub;
            build.addKindSection (sub, kinds[i], false);
            // One separator stands before the first submenu: three kinds give the main section, a
            // separator and two submenus.
            if (i == 1)
                menu.addSeparator();
            menu.addSubMenu (presets::kindDisplayName (kinds[i]) + " only", sub, true);
        }

        juce::PopupMenu deleteMenu;
        // All kinds share this one list, so each item is prefixed with its kind's name.
        for (const auto kind : kinds)
            for (const auto& preset : build.userPresets (kind))
                addAction (deleteMenu, *actions, presets::kindDisplayName (kind) + ": " + preset.name, false,
                           [a = build.anchor, preset]
                           {
                               if (a != nullptr)
                                   confirmDeletePreset (a.getComponent(), preset);
                           });

        menu.addSeparator();
        // With no user presets the submenu is empty and its entry is shown disabled.
        menu.addSubMenu ("Delete one of yours", deleteMenu, deleteMenu.containsAnyActiveItems());

        addAction (menu, *actions, "Show the presets folder", false, [kind = kinds.front()]
                   { revealPresetsFolder (kind); });

        // The target component places the menu at the anchor, and the deletion check dismisses it
        // if the anchor is deleted while it is open.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&anchor).withDeletionCheck (anchor),
                       [actions, anchor = build.anchor] (int id)
                       {
                           if (anchor == nullptr || id < 1 || id > static_cast<int> (actions->size()))
                               return;
                           // Undoes the plus 1 of addAction: id 3 runs the action at index 2. The
                           // local copy keeps the function object alive for the whole call,
                           // whatever happens to the list meanwhile.
                           const auto action = (*actions)[static_cast<size_t> (id - 1)];
                           action();
                       });
    }

    void loadPresetFromMenu (juce::Component* anchor, VantorelAudioProcessor& processor, const Preset& preset)
    {
        if (anchor == nullptr)
            return;

        auto loaded = preset;
        if (! preset.factory)
        {
            const auto file = juce::File (preset.file);
            // The menu's copy dates from the scan, and the file may have changed or vanished
            // since. A failed read returns before applyPreset.
            const auto read = presets::readPresetFile (file, processor.getParameterTree());
            if (! read.preset)
            {
                showPresetMessage (anchor, "Preset not loaded", file.getFullPathName() + ": " + read.error + ". Nothing was changed.");
                return;
            }
            loaded = *read.preset;
        }

        // A report that is not empty means the load took effect with exceptions, so this message
        // is a notice and nothing is rolled back.
        if (const auto report = processor.applyPreset (loaded); report.isNotEmpty())
            showPresetMessage (anchor, "Preset loaded, in part", quotedName (loaded.name) + " is loaded. " + report + ".");
    }

    void showSavePresetPrompt (juce::Component* anchor, VantorelAudioProcessor& processor, Kind kind)
    {
        if (anchor == nullptr)
            return;

        const auto label = presetKindLabel (kind);
        // The processor is captured by reference and is used only after the callback has found the
        // anchor still there.
        PanelDialog::showTextPrompt (anchor, "Save " + label + " as a preset", saveDescription (kind), "My " + label + " preset",
                                     { "Save", "Cancel" },
                                     [safe = SafeAnchor (anchor), &processor, kind] (int button, const juce::String& text)
                                     { savePresetFromPrompt (safe, processor, kind, button, text); });
    }

    void confirmDeletePreset (juce::Component* anchor, const Preset& preset)
    {
        if (anchor == nullptr)
            return;

        // The callback needs the path alone. It must be absolute because juce::File does not
        // accept relative paths.
        PanelDialog::show (anchor, "Delete the preset?",
                           "Delete the " + presetKindLabel (preset.kind) + " preset " + quotedName (preset.name) + " (" + preset.file + ")? It goes to the bin.",
                           { "Delete", "Cancel" },
                           [safe = SafeAnchor (anchor), path = preset.file] (int button)
                           {
                               // The trash keeps the file restorable; when it cannot take it, the file stays.
                               if (button == 0 && safe != nullptr && path.isNotEmpty() && juce::File::isAbsolutePath (path))
                                   moveUserFileToTrash (safe.getComponent(), juce::File (path));
                           });
    }

    void revealPresetsFolder (Kind kind)
    {
        const auto folder = presets::presetFolder (kind);
        // An existing folder counts as success for createDirectory. With no folder, or one that
        // cannot be made, the action ends silently.
        if (folder == juce::File() || folder.createDirectory().failed())
            return;
        showUserFolder (folder.getParentDirectory());
    }
}
