// The unit strip's fly-out menus.
#include "librarian/UnitMenus.h"

#include "librarian/UnitStrip.h"
#include "ui/shell/Seams.h"

#include <vector>

namespace qarn::ui
{
    namespace
    {
        /** One fly-out row: its text and the hook it runs; a null hook makes a section header. */
        struct FlyoutRow
        {
            // Points to a string literal, so copies of the row stay valid after showUnitMenu has
            // returned.
            const char* text;
            // Names a member of the strip, not its present value: the hook is looked up when a row
            // is chosen, so one assigned while the menu is open still counts.
            std::function<void()> UnitStrip::*hook;
        };

        // A row's position decides its menu id in showUnitMenu, so text and hook must stay
        // together in one entry. An unknown number gives no rows, and then no menu opens.
        std::vector<FlyoutRow> flyoutRows (int which)
        {
            using S = UnitStrip;
            switch (which)
            {
            case 0:
                return { { "save memory...", &S::onSaveMemory },
                         { "Roland TB-03", nullptr },
                         { "read all", &S::onReadAllTb03 },
                         { "send all", &S::onSendAllTb03 } };
            case 1:
                return { { "open...", &S::onOpen },
                         { "save .syx...", &S::onSaveSyx },
                         { "save .seq...", &S::onSaveSeq },
                         { "save .vntr...", &S::onSaveVntr },
                         { "MIDI files", nullptr },
                         { "import .mid...", &S::onImportMidi },
                         { "export .mid...", &S::onExportMidi },
                         { "export all .mid...", &S::onExportAllMidi },
                         { "Roland TB-03", nullptr },
                         { "open from TB-03...", &S::onOpenFromTb03 },
                         { "save to TB-03...", &S::onSaveToTb03 },
                         { "save .PRM...", &S::onSavePrm } };
            case 2:
                return { { "MIDI map...", &S::onMidiMap } };
            default:
                return {};
            }
        }
    }

    void showUnitMenu (UnitStrip& strip, int which)
    {
        const auto rows = flyoutRows (which);
        if (rows.empty())
            return;

        juce::PopupMenu menu;
        // Ids start at 1 because a menu closed without a choice reports 0. Headers use up a number
        // too: in the bank menu "read all" is row 2 and gets id 3, while id 2 is never offered.
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].hook == nullptr)
                menu.addSectionHeader (rows[i].text);
            else
                menu.addItem (static_cast<int> (i) + 1, rows[i].text);
        }

        // The last case can only be the midi key, since numbers without rows have returned
        // already.
        auto* anchor = which == 0 ? &strip.bankKey : which == 1 ? &strip.patternKey
                                                                : &strip.midiKey;
        // The callback runs after this function has ended, so it holds its own copy of the rows
        // and a SafePointer that turns null when the strip is deleted.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (anchor),
                       [safe = juce::Component::SafePointer<UnitStrip> (&strip), rows] (int result)
                       {
                           if (safe == nullptr || result <= 0 || result > static_cast<int> (rows.size()))
                               return;
                           const auto hook = rows[static_cast<std::size_t> (result - 1)].hook;
                           if (hook == nullptr)
                               return;
                           // A copy: the hook may replace itself while it runs.
                           const auto action = (*safe).*hook;
                           if (action != nullptr)
                               action();
                       });
    }

    void closeFlyout (UnitStrip& strip)
    {
        // The box is deleted before the content, so the content still exists while the box is
        // being destroyed. With nothing open, each step has no effect.
        auto& flyout = strip.flyout;
        // A box that went already (its parent deleted it) is only forgotten.
        if (flyout.boxPointer == nullptr)
            (void) flyout.box.release();
        else
            flyout.box.reset();
        flyout.boxPointer = nullptr;
        flyout.content.reset();
    }
}
