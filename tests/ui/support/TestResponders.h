// Test responders for the menu and file-chooser seams: they write down what was asked and answer
// when the test says, so nothing waits in a modal loop.
#pragma once

#include "ui/kit/Seams.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qarn::test
{
    /** One row of a menu as it was built. depth counts sub-menus (0: the menu itself). */
    struct MenuRow
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        bool header = false;
        int depth = 0;
        juce::String rightText;                 // the item's right-aligned shortcut-key text
        std::shared_ptr<juce::Drawable> icon;   // a copy of the item's image, if it has one
    };

    /** Takes the place of JUCE's popup menus for its lifetime. */
    class TestMenus : public ui::MenuPresenter
    {
    public:
        TestMenus();

        struct Shown
        {
            std::vector<MenuRow> rows;
            juce::Component::SafePointer<juce::Component> target;   // the options' target component
            int minimumWidth = 0;                                   // the options' minimum width
            std::function<void (int)> onResult;
            bool answered = false;

            /** The first row with that text, if any. */
            std::optional<MenuRow> row (const juce::String& text) const;
            /** The rows that are items (not separators or headers), in order. */
            std::vector<MenuRow> items() const;
        };

        void show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override;

        /** Answers the newest menu not yet answered with an item id (0: dismissed), as JUCE
            would once the menu has closed. */
        void choose (int id);

        std::vector<Shown> shown;

    private:
        ui::MenuPresenter::ScopedUse use;
    };

    /** Takes the place of JUCE's file choosers for its lifetime. */
    class TestFileChoosers : public ui::FileChooserPresenter
    {
    public:
        TestFileChoosers();

        struct Asked
        {
            ui::FileChooserRequest request;
            std::function<void (const juce::Array<juce::File>&)> onResult;
            bool answered = false;
            /** Set once the owner of an opened chooser destroyed it; its onResult then does nothing. */
            std::shared_ptr<bool> closedFlag = std::make_shared<bool> (false);

            bool closed() const { return *closedFlag; }
        };

        void show (const ui::FileChooserRequest& request,
                   std::function<void (const juce::Array<juce::File>&)> onResult) override;
        std::unique_ptr<ui::ShownChooser> open (const ui::FileChooserRequest& request,
                                                std::function<void (const juce::Array<juce::File>&)> onResult) override;

        /** Answers the newest chooser not yet answered: files chosen, or none (cancelled). A closed
            chooser takes the answer and does nothing with it, as a late answer would. */
        void answer (const juce::Array<juce::File>& files);

        std::vector<Asked> asked;

    private:
        ui::FileChooserPresenter::ScopedUse use;
    };
}
