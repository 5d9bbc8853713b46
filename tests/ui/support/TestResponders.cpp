// Recording of menus and chooser requests, and their answers.
#include "ui/support/TestResponders.h"

#include <gtest/gtest.h>

namespace qarn::test
{
    namespace
    {
        // Flattens the menu depth first: a sub-menu's rows follow the row that opens it, one level
        // deeper. Items A, B (holding C) and D give A 0, B 0, C 1, D 0.
        void addRows (const juce::PopupMenu& menu, int depth, std::vector<MenuRow>& rows)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                std::shared_ptr<juce::Drawable> icon;
                // The image belongs to the menu's item, and the record may be read after the menu
                // is gone, so the row keeps its own copy.
                if (item.image != nullptr)
                    icon = item.image->createCopy();
                rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, item.isSectionHeader, depth,
                                  item.shortcutKeyDescription, std::move (icon) });
                if (item.subMenu != nullptr)
                    addRows (*item.subMenu, depth + 1, rows);
            }
        }
    }

    // use is declared after shown, so the list is built before use and outlives it.
    TestMenus::TestMenus()
        : use (*this)
    {
    }

    // Compares the whole text, case included, and searches sub-menu rows too; with duplicates the
    // one nearest the top wins. The result is a copy, so it stays valid when more menus are shown.
    std::optional<MenuRow> TestMenus::Shown::row (const juce::String& text) const
    {
        for (const auto& r : rows)
            if (r.text == text)
                return r;
        return std::nullopt;
    }

    // Disabled items, items that open a sub-menu and the rows inside sub-menus all stay in.
    std::vector<MenuRow> TestMenus::Shown::items() const
    {
        std::vector<MenuRow> result;
        for (const auto& r : rows)
            if (! r.separator && ! r.header)
                result.push_back (r);
        return result;
    }

    void TestMenus::show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                          std::function<void (int)> onResult)
    {
        // Only records and returns at once; the callback waits in the record until choose().
        Shown record;
        addRows (menu, 0, record.rows);
        record.target = options.getTargetComponent();
        record.minimumWidth = options.getMinimumWidth();
        record.onResult = std::move (onResult);
        shown.push_back (std::move (record));
    }

    void TestMenus::choose (int id)
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        {
            if (it->answered)
                continue;
            // Marked and moved out before the call, because the callback may show another menu:
            // that grows shown and can invalidate the iterator, which isn't used again after the
            // call.
            it->answered = true;
            if (auto callback = std::move (it->onResult))
                callback (id);
            return;
        }
        ADD_FAILURE() << "no menu is waiting for an answer";
    }

    TestFileChoosers::TestFileChoosers()
        : use (*this)
    {
    }

    void TestFileChoosers::show (const ui::FileChooserRequest& request,
                                 std::function<void (const juce::Array<juce::File>&)> onResult)
    {
        // The record makes its own closedFlag, which nothing sets on this path, so closed() stays
        // false.
        asked.push_back ({ request, std::move (onResult), false });
    }

    std::unique_ptr<ui::ShownChooser> TestFileChoosers::open (const ui::FileChooserRequest& request,
                                                              std::function<void (const juce::Array<juce::File>&)> onResult)
    {
        class Shown final : public ui::ShownChooser
        {
        public:
            explicit Shown (std::shared_ptr<bool> flag)
                : closed (std::move (flag))
            {
            }
            // The caller owns this object, so destroying it is what closes the chooser. The flag
            // is shared with the record and its callback, and outlives this object.
            ~Shown() override { *closed = true; }

        private:
            std::shared_ptr<bool> closed;
        };

        // Built without a callback first, since the wrapper below needs the flag the record
        // creates.
        Asked record { request, {}, false };
        // Looks at the flag when the answer comes, not when the chooser opens, so an owner that
        // has gone in between is not called back.
        record.onResult = [closed = record.closedFlag, onResult = std::move (onResult)] (const juce::Array<juce::File>& files)
        {
            if (! *closed && onResult != nullptr)
                onResult (files);
        };
        // Must come before the record is moved into asked, which would take closedFlag with it.
        auto shown = std::make_unique<Shown> (record.closedFlag);
        asked.push_back (std::move (record));
        return shown;
    }

    void TestFileChoosers::answer (const juce::Array<juce::File>& files)
    {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        {
            if (it->answered)
                continue;
            // Same order as in TestMenus::choose: the callback may ask for another chooser and
            // make asked reallocate.
            it->answered = true;
            if (auto callback = std::move (it->onResult))
                callback (files);
            return;
        }
        ADD_FAILURE() << "no file chooser is waiting for an answer";
    }
}
