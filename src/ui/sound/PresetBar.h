// The row of keys in the editor's top row: the locks of the slot being edited, the previous and
// next preset around the current sound preset's name, undo and redo of the slot's history, and
// the Init menu. Message thread.
#pragma once

#include "domain/SlotParts.h"
#include "storage/Preset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Owns no state of its own: a 125 ms poll, and a refresh after each of its actions, show the
        current preset with its place among the presets of its kind, the lock count and what undo
        and redo would do. Keys are repainted only when what they show changes. */
    class PresetBar : public juce::Component,
                      private juce::Timer
    {
    public:
        /** An arrow key: previous or next preset, undo or redo. */
        struct Key : juce::TextButton
        {
            enum Kind
            {
                previous = 0,
                next = 1,
                undo = 2,
                redo = 3
            };

            explicit Key (Kind k);
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

            const Kind kind;
        };

        /** The current preset's name above nothing, with its kind and place at the right. */
        struct NameKey : juce::TextButton
        {
            NameKey();
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

            juce::String nameText, kindText;
        };

        /** A lock and the number of locks in the slot, and a menu chevron. */
        struct LockKey : juce::TextButton
        {
            LockKey();
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

            int lockCount = 0;
        };

        /** A key with its text and a menu chevron. */
        struct MenuKey : juce::TextButton
        {
            explicit MenuKey (const juce::String& caption);
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        };

        explicit PresetBar (VantorelAudioProcessor& processor);
        ~PresetBar() override;

        /** The commands on the slot being edited that the reset and locks menus run, set by the
            editor window to the pattern editor panel's. An empty one does nothing, and without
            countLocksAndMutes the slot counts as holding no locks or mutes. */
        struct SlotCommands
        {
            std::function<domain::LockCounts()> countLocksAndMutes;
            std::function<void()> resetPattern;
            std::function<void (domain::ResetPart)> resetInSlot;
            std::function<void (domain::UnlockPart)> unlockInSlot;
            /** Asks first, then unlocks and unmutes all 64 slots. */
            std::function<void()> confirmUnlockAllSlots;
        };
        SlotCommands slotCommands;

        /** Brings every key in line with the processor. Builds the list of the current kind's
            presets (factory, then the user's folder) while a preset name is set. */
        void refresh();

        /** The Init menu under the reset key. */
        void showInitMenu();
        /** The locks-and-mutes menu under the lock key. */
        void showLocksMenu();

        void resized() override;

        LockKey& getLockKey() noexcept { return lockKey; }
        Key& getPreviousKey() noexcept { return previousKey; }
        Key& getNextKey() noexcept { return nextKey; }
        Key& getUndoKey() noexcept { return undoKey; }
        Key& getRedoKey() noexcept { return redoKey; }
        NameKey& getNameKey() noexcept { return nameKey; }
        MenuKey& getResetKey() noexcept { return resetKey; }

    private:
        /** The factory presets of one kind and the user's as scanPresetFolder lists them. The
            factory list is built again only for another kind, the user's only when the kind's
            folder holds other files than at the last listing (names, sizes and times compared),
            so that the poll does not read every file eight times a second. */
        class KindPresets
        {
        public:
            const std::vector<presets::Preset>& factory (presets::Kind kind);
            const std::vector<presets::Preset>& yours (presets::Kind kind);

        private:
            std::optional<presets::Kind> factoryKind, yoursKind;
            std::vector<presets::Preset> factoryList, yoursList;
            juce::String yoursSignature;
        };

        void timerCallback() override;

        /** One item of the locks menu, numbered from 1 in the order added; part is what the
            unlock command gets for it. */
        void addLockItem (juce::PopupMenu& menu, std::vector<domain::UnlockPart>& parts, const juce::String& text, int count,
                          domain::UnlockPart part, bool withIcon);
        domain::LockCounts slotLockCounts() const;

        VantorelAudioProcessor& processor;
        LockKey lockKey;
        Key previousKey { Key::previous };
        Key nextKey { Key::next };
        Key undoKey { Key::undo };
        Key redoKey { Key::redo };
        NameKey nameKey;
        MenuKey resetKey { "reset" };
        KindPresets kindPresets;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
    };

    /** The place (from 0) of the name in the list of the factory presets followed by the user's:
        that of the last factory preset of the name, else that of the first user preset of it. */
    std::optional<int> presetPlace (const std::vector<presets::Preset>& factory, const std::vector<presets::Preset>& yours,
                                    const juce::String& name);

    /** The lock drawn in the box: the upper half of an ellipse as its shackle over a filled,
        rounded body. */
    void drawLockGlyph (juce::Graphics& g, juce::Rectangle<float> box);

    /** The small downward chevron of a key that opens a menu, around the centre. */
    void drawMenuChevron (juce::Graphics& g, juce::Point<float> centre);

    /** The locks menu's 28 x 28 icon: the lock in grey for no locks, else in the darker lock red. */
    juce::Image lockMenuIcon (int count);
}
