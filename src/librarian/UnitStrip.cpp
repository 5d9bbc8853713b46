// The unit strip's fly-out keys, its fly-out menus and the slot label.
#include "librarian/UnitStrip.h"

#include "librarian/formats/FormatTexts.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/PanelHelpers.h"
#include "ui/shell/PanelPalette.h"
#include "ui/shell/Seams.h"

#include <vector>

namespace qarn::ui
{
    namespace
    {
        // In pixels: the keys end at 86 and the slot label starts at 104, which leaves a gap of
        // 18.
        constexpr int keyColumnWidth = 86, captionX = 104;

        /** One fly-out row: its text and the hook it runs; a null hook makes a section header. */
        struct FlyoutRow
        {
            const char* text;
            // A pointer to the member, so the strip's hook is fetched at the moment of the choice
            // and not when the table is built.
            std::function<void()> UnitStrip::*hook;
        };

        // Builds the rows afresh for each call. The numbers must agree with the key table in the
        // constructor and with the anchor chosen in showUnitMenu.
        std::vector<FlyoutRow> flyoutRows (int which)
        {
            using S = UnitStrip;
            switch (which)
            {
            case 0:
                return { { "save memory...", &S::onSaveMemory },
                         { "Roland TB-03", nullptr },
                         { "read all", &S::onReadAllFromTb03 },
                         { "send all", &S::onSendAllToTb03 } };
            case 1:
                return { { "open...", &S::onOpenPattern },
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
                return { { "MIDI map...", &S::onShowMidiMap } };
            default:
                return {};
            }
        }
    }

    UnitStrip::UnitStrip (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        // Pairs each key with its menu number. The order here is the order on screen, which
        // differs from the numbering: the pattern key comes first but opens menu 1.
        const std::pair<LampButton*, int> keys[] = { { &patternKey, 1 }, { &bankKey, 0 }, { &midiKey, 2 } };
        for (const auto& [key, which] : keys)
        {
            // A click only opens the menu and leaves the toggle state alone, so that state remains
            // for code to set.
            key->setClickingTogglesState (false);
            // The number is copied into the callback, because the array it comes from is gone once
            // the constructor returns.
            key->onClick = [this, which = which]
            { showUnitMenu (*this, which); };
            addAndMakeVisible (*key);
        }
        patternKey.setTooltip ("The slot being edited: read it from the unit or send it; open a .vntr, .syx or .seq into it, save it; MIDI files: export or import it, or export every used slot.");
        bankKey.setTooltip ("All 64 patterns at once: read them all or send every changed one; save a backup or load one. Lit while one of those runs.");

        // Fetches the label once at the start, since paint draws only the stored caption.
        updateForCurrentSlot();
    }

    UnitStrip::~UnitStrip() = default;

    // The one place here where the caption is refreshed, so it has to be called after the current
    // slot changes. An unchanged label returns early, which makes repeated calls cheap and saves a
    // repaint.
    void UnitStrip::updateForCurrentSlot()
    {
        const auto caption = slotLabel (processor.getCurrentSlot());
        if (caption == slotCaption)
            return;
        slotCaption = caption;
        repaint();
    }

    void UnitStrip::paint (juce::Graphics& g)
    {
        // Without room to the right of the keys, the rectangle below would have a width of zero or
        // less.
        if (getWidth() <= captionX)
            return;
        g.setColour (inkOnPanel (this, PanelPalette::ink));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The final true shortens a label that doesn't fit with an ellipsis.
        g.drawText (slotCaption, juce::Rectangle<int> (captionX, 0, getWidth() - captionX, getHeight()), juce::Justification::centredLeft, true);
    }

    void UnitStrip::resized()
    {
        const auto width = juce::jmin (getWidth(), keyColumnWidth);
        // The 8 stands for the two gaps of 4 between three keys: a height of 80 gives keys of 24
        // at 0, 28 and 56. The division rounds down, so a pixel or two may stay free at the
        // bottom, and a strip under 8 pixels high gets keys of height 0, not a negative one.
        const auto keyHeight = juce::jmax ((getHeight() - 8) / 3, 0);
        auto y = 0;
        for (auto* key : { &patternKey, &bankKey, &midiKey })
        {
            key->setBounds (0, y, width, keyHeight);
            y += keyHeight + 4;
        }
    }

    // Turns the rows into a menu and returns at once; the choice arrives later in the callback.
    // Row index plus 1 is the id on the way out, and id minus 1 is the index on the way back.
    void showUnitMenu (UnitStrip& strip, int which)
    {
        const auto rows = flyoutRows (which);
        if (rows.empty())
            return;

        juce::PopupMenu menu;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            // A header takes a row index but can't be chosen: in the pattern menu "MIDI files" is
            // row 4, so "import .mid..." at row 5 has id 6. Numbering only the items would make
            // the callback pick the wrong hook.
            if (rows[i].hook == nullptr)
                menu.addSectionHeader (rows[i].text);
            else
                menu.addItem (static_cast<int> (i) + 1, rows[i].text);
        }

        auto* anchor = which == 0 ? &strip.bankKey : which == 1 ? &strip.patternKey
                                                                : &strip.midiKey;
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (anchor),
                       [safe = juce::Component::SafePointer<UnitStrip> (&strip), rows] (int result)
                       {
                           // The strip may have been deleted while the menu was open, so this test
                           // comes before any use of it. A result of 0 means that nothing was
                           // chosen.
                           if (safe == nullptr || result <= 0 || result > static_cast<int> (rows.size()))
                               return;
                           const auto hook = rows[static_cast<std::size_t> (result - 1)].hook;
                           if (hook == nullptr)
                               return;
                           // A copy: the hook may replace itself while it runs.
                           const auto action = (*safe).*hook;
                           // A hook that nobody has assigned is empty, and calling an empty
                           // std::function would throw.
                           if (action != nullptr)
                               action();
                       });
    }
}
