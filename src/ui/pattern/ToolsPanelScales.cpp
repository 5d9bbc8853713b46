// The tools panel's scale menu, the user's own scales, the root box's shift-from items and the
// prompt for a pattern that came without a root or scale.
#include "ui/pattern/ToolsPanel.h"

#include "domain/Scales.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"

#include <algorithm>

namespace qarn::ui
{
    namespace
    {
        // Row ids of the scale box. Built-in scales use table index + 1, so the table has to stay
        // shorter than 100 entries for its ids to keep clear of this one; user scales run from 200
        // to 399, and the commands follow at 400 and 401.
        constexpr int customId = 100;
        constexpr int firstUserId = 200;
        constexpr int saveCommandId = 400;
        constexpr int deleteCommandId = 401;

        /** User scales get ids below the commands; a list longer than that shows its first 200. */
        constexpr int maxListedUserScales = saveCommandId - firstUserId;

        // Counted in characters after trimming; saveUserScale cuts a longer name here instead of
        // refusing it.
        constexpr int maxNameLength = 40;

        // Both the headings and the filter: buildScaleMenu lists a built-in scale only under the
        // heading that equals its category, so a category spelled differently in the table would
        // leave its scales out of the menu. The order here is the order of the menu.
        const char* const scaleGroups[] = { "Basic", "Modes", "Pentatonic and blues",
                                            "Trance and acid", "Middle Eastern", "Indian",
                                            "Eastern European", "Japanese", "Symmetric and other" };

        // The cap keeps firstUserId + j below saveCommandId: the last listed scale has j = 199 and
        // id 399. Without it the 201st scale would get id 400 and act as the save command.
        int listedUserScales (const std::vector<UserScale>& scales)
        {
            return juce::jmin (static_cast<int> (scales.size()), maxListedUserScales);
        }

        // Counts the set bits among the low twelve, one per pitch class; higher bits are ignored.
        // The major scale 0x0ab5 has bits 0, 2, 4, 5, 7, 9 and 11 set, which gives 7.
        int noteCount (std::uint16_t mask)
        {
            int count = 0;
            for (int k = 0; k < 12; ++k)
                count += (mask >> k) & 1;
            return count;
        }
    }

    //==============================================================================
    void ToolsPanel::buildScaleMenu()
    {
        // One name=mask entry per user scale, in list order, so a renamed, edited, added, removed
        // or moved scale each makes the signature differ.
        const auto scales = processor.readUserScales();
        juce::StringArray signature;
        for (const auto& scale : scales)
            signature.add (scale.name + "=" + juce::String (scale.mask));

        // The item count is tested too because a user without own scales has an empty signature,
        // which equals a signature that was never filled; the first build must still run.
        if (scaleBox.getNumItems() > 0 && signature == userScaleSignature)
            return;

        userScaleSignature = signature;
        // scaleChosen ignores the box while this flag is set. The former value is kept and put
        // back at the end, so a caller that had already set the flag does not find it cleared.
        // Clearing the box also drops its selection, which is not restored here; scaleMenuOpening
        // selects again afterwards.
        const auto wasUpdating = std::exchange (updatingControls, true);
        scaleBox.clear (juce::dontSendNotification);

        const auto& table = domain::scaleTable();
        for (const auto* group : scaleGroups)
        {
            scaleBox.addSectionHeading (group);
            // The id comes from the table position, not from the place in the menu: table[4] has
            // id 5 under whichever heading it appears. Ids start at 1 because a combo box uses 0
            // for nothing selected.
            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i].category == group && ! table[i].name.empty())
                    scaleBox.addItem (juce::String (table[i].name), static_cast<int> (i) + 1);
        }

        scaleBox.addSectionHeading ("Yours");
        // A scale without a name gets no row, but j still counts it, so the ids after it keep
        // pointing at their own list positions.
        for (int j = 0; j < listedUserScales (scales); ++j)
            if (scales[static_cast<std::size_t> (j)].name.isNotEmpty())
                scaleBox.addItem (scales[static_cast<std::size_t> (j)].name, firstUserId + j);
        // Has a row of its own so that the box can show something for a mask that no built-in or
        // listed user scale has.
        scaleBox.addItem ("Custom (notes set by hand)", customId);

        scaleBox.addSeparator();
        scaleBox.addSectionHeading ("Your scales");
        scaleBox.addItem ("Save this scale as yours...", saveCommandId);
        if (! scales.empty())
            scaleBox.addItem ("Delete one of yours...", deleteCommandId);

        updatingControls = wasUpdating;
    }

    // The order matters: the reload fetches the stored list, the build turns it into rows, and
    // only then can the current mask be matched to a row. Selecting before the build would be
    // undone if the build cleared the box.
    void ToolsPanel::scaleMenuOpening()
    {
        processor.reloadUserScales();
        buildScaleMenu();
        scaleBox.setSelectedId (scaleIdForMask (toolSettings.scaleMask), juce::dontSendNotification);
    }

    // The hook has to run before the base call, which makes the popup from the items the box holds
    // at that moment; rows changed later would not be in the open menu.
    void ToolsPanel::ScaleBox::showPopup()
    {
        if (onMenuOpening != nullptr)
            onMenuOpening();
        juce::ComboBox::showPopup();
    }

    // Built-in scales are tried first, so a user scale with the same notes as a built-in one shows
    // under the built-in name. Among user scales with equal masks the first wins, and one past the
    // first 200 is shown as custom, since it has no row.
    int ToolsPanel::scaleIdForMask (std::uint16_t mask)
    {
        const auto builtIn = domain::findScaleByMask (mask);
        if (builtIn >= 0)
            return builtIn + 1;

        const auto scales = processor.readUserScales();
        for (int j = 0; j < listedUserScales (scales); ++j)
            if (scales[static_cast<std::size_t> (j)].mask == mask)
                return firstUserId + j;
        return customId;
    }

    void ToolsPanel::scaleChosen()
    {
        if (updatingControls)
            return;

        const auto id = scaleBox.getSelectedId();
        const auto& table = domain::scaleTable();

        // Undoes the + 1 of buildScaleMenu: id 3 reads table[2].
        if (id >= 1 && id <= static_cast<int> (table.size()))
        {
            toolSettings.scaleMask = table[static_cast<std::size_t> (id - 1)].mask;
        }
        else if (id >= firstUserId && id < saveCommandId)
        {
            // The list may have changed in another instance since the menu was built.
            const auto scales = processor.readUserScales();
            // Id 205 means position 5. If the list read now is too short for that, the mask stays
            // as it was; choosing the custom row leaves it unchanged in the same way, and both go
            // on to the save below.
            const auto j = id - firstUserId;
            if (j < static_cast<int> (scales.size()))
                toolSettings.scaleMask = scales[static_cast<std::size_t> (j)].mask;
        }
        else if (id == saveCommandId || id == deleteCommandId)
        {
            // A command is not a scale, yet picking it made it the box's selected row. The mask
            // has not changed, so showing the current settings again comes before the command and
            // nothing is saved on this path.
            showToolSettings (toolSettings);
            // The dialog or menu opens from the message loop, after the box has finished handling
            // this choice. The panel may be gone by then, hence the safe pointer.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ToolsPanel> (this), id]
                                             {
                if (safe == nullptr)
                    return;
                if (id == saveCommandId)
                    safe->showSaveUserScaleDialog();
                else
                    safe->showDeleteUserScaleMenu(); });
            return;
        }

        saveAndShowSettings();
    }

    void ToolsPanel::showSaveUserScaleDialog()
    {
        // Taken when the dialog opens and passed along to the callback, so the saved notes are the
        // ones counted in the message even if the settings change while the user types.
        const auto mask = static_cast<std::uint16_t> (toolSettings.scaleMask & 0x0fff);
        const auto message = "A name for these notes (" + juce::String (noteCount (mask)) + " of 12). It will be in the scale menu under \"Yours\", in every project on this computer.";

        PanelDialog::showTextPrompt (this, "Save this scale", message, "My scale", { "Save", "Cancel" },
                                     [safe = juce::Component::SafePointer<ToolsPanel> (this), mask] (int button, const juce::String& text)
                                     {
                                         if (safe != nullptr)
                                             safe->saveUserScale (button, text, mask);
                                     });
    }

    // Button 0 is Save, the first in the prompt's list; any other value, or a name of nothing but
    // spaces, ends here without a message.
    void ToolsPanel::saveUserScale (int button, const juce::String& text, std::uint16_t mask)
    {
        const auto name = text.trim().substring (0, maxNameLength);
        if (button != 0 || name.isEmpty())
            return;

        // The reader skips a scale without notes, so such a row could never be listed or deleted.
        if ((mask & 0x0fff) == 0)
        {
            PanelDialog::show (this, "Scale not saved", "User scales: a scale needs at least one note.", {}, nullptr);
            return;
        }

        // The list is read again rather than kept from when the dialog opened. Rows with exactly
        // this name are removed before the new one is added, so saving under a used name replaces
        // that scale and moves it to the end.
        auto scales = processor.readUserScales();
        scales.erase (std::remove_if (scales.begin(), scales.end(), [&name] (const UserScale& s)
                                      { return s.name == name; }),
                      scales.end());
        scales.push_back ({ name, mask });
        const auto written = processor.writeUserScales (scales);

        // The panel is refreshed whether or not the write succeeded; a failure is then reported
        // with the writer's own message.
        showToolSettings (processor.getToolSettings());
        if (written.failed())
            PanelDialog::show (this, "Scale not saved", written.getErrorMessage(), {}, nullptr);
    }

    void ToolsPanel::showDeleteUserScaleMenu()
    {
        const auto scales = processor.readUserScales();
        if (scales.empty())
            return;

        // Lists every user scale, also those past the 200 that the scale menu shows, so these can
        // still be deleted.
        juce::PopupMenu menu;
        menu.addSectionHeader ("Delete which of your scales?");
        juce::StringArray names;
        for (const auto& scale : scales)
        {
            names.add (scale.name);
            // The name was added just before, so the size is 1 for the first row. That leaves 0
            // free, which a popup menu returns when it is dismissed.
            menu.addItem (names.size(), scale.name);
        }

        // The names are copied into the callback so that the answer is turned into a name, not a
        // list position: if the list changes while the menu is open, the scale removed is still
        // the one that was clicked.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&scaleBox),
                       [safe = juce::Component::SafePointer<ToolsPanel> (this), names] (int result)
                       {
                           if (result > 0 && result <= names.size() && safe != nullptr)
                               safe->deleteUserScale (names[result - 1]);
                       });
    }

    // Works by name on a freshly read list and removes each row that has it. If the name has gone
    // in the meantime, the list is written back as it was read.
    void ToolsPanel::deleteUserScale (const juce::String& name)
    {
        auto scales = processor.readUserScales();
        scales.erase (std::remove_if (scales.begin(), scales.end(), [&name] (const UserScale& s)
                                      { return s.name == name; }),
                      scales.end());
        const auto written = processor.writeUserScales (scales);

        showToolSettings (processor.getToolSettings());
        if (written.failed())
            PanelDialog::show (this, "Scale not deleted", written.getErrorMessage(), {}, nullptr);
    }

    //==============================================================================
    void ToolsPanel::RootBox::addMenuItems (juce::PopupMenu& menu, int firstItemId)
    {
        menu.addSectionHeader ("Shift from (the root the notes were written on):");
        // The box's ids are pitch class + 1. With nothing selected the id is 0 and this is -1,
        // which matches no row, so all twelve stay available; otherwise the current root is greyed
        // out.
        const auto current = getSelectedId() - 1;
        for (int i = 0; i < 12; ++i)
            menu.addItem (firstItemId + i, juce::String (domain::pitchClassName (i)), isEnabled() && i != current, false);
    }

    // The index is the offset from firstItemId, hence the pitch class itself, 0 to 11; anything
    // else is dropped.
    void ToolsPanel::RootBox::menuItemChosen (int index)
    {
        if (onShiftFrom != nullptr && index >= 0 && index <= 11)
            onShiftFrom (index);
    }

    //==============================================================================
    ToolsPanel::UnsetPrompt::UnsetPrompt (VantorelAudioProcessor& p)
        : processor (p)
    {
        titleLabel.setText ("This pattern has no root or scale:", juce::dontSendNotification);
        titleLabel.setFont (juce::Font (12.5f, juce::Font::bold));
        titleLabel.setColour (juce::Label::textColourId, PanelPalette::ink);
        titleLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (titleLabel);

        rootAnswerButton.setTooltip ("Say which note this pattern was written on. It is then moved to the root and scale above, as "
                                     "changing the root would move it: transposed (follow root on) and snapped to the scale (snap "
                                     "to scale on).");
        keepKeyButton.setTooltip ("Keep the notes in their key: with snap to scale on, each moves to the nearest note of the scale "
                                  "above. Not transposed.");
        keepNotesButton.setTooltip ("Leave every note exactly where it is, in or out of the scale. The scale above becomes this "
                                    "pattern's; the scale tools work on it as usual from now on.");
        dontAskButton.setTooltip ("Don't ask again, in any project: answer 3 (ignore all) for this pattern and every one after it. "
                                  "Switch the question back on in the options menu > Ask for the root of new patterns.");
        setTooltip ("Patterns from the unit or a file carry no root or scale. This question can be switched off for every "
                    "instance: the button \"don't ask again\", or the options menu > Ask for the root of new patterns.");

        // Only this answer needs a root, so it opens a menu first. The two after it answer at once
        // and pass 0 in the root's place.
        rootAnswerButton.onClick = [this]
        { showWrittenOnMenu(); };
        keepKeyButton.onClick = [this]
        { processor.answerUnsetScale (UnsetScaleAnswer::fitNotes, 0); };
        keepNotesButton.onClick = [this]
        { processor.answerUnsetScale (UnsetScaleAnswer::keepNotes, 0); };
        dontAskButton.onClick = [this]
        { processor.setAskUnsetScale (false); };

        for (auto* button : { &rootAnswerButton, &keepKeyButton, &keepNotesButton, &dontAskButton })
        {
            button->setWantsKeyboardFocus (false);
            addAndMakeVisible (*button);
        }
    }

    // Row ids are pitch class + 1 because 0 means dismissed, in which case no answer is given and
    // the question stays. Row 10 answers with pitch class 9.
    void ToolsPanel::UnsetPrompt::showWrittenOnMenu()
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("This pattern was written on:");
        for (int id = 1; id <= 12; ++id)
            menu.addItem (id, juce::String (domain::pitchClassName (id - 1)));

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&rootAnswerButton),
                       [safe = juce::Component::SafePointer<UnsetPrompt> (this)] (int result)
                       {
                           if (result > 0 && result <= 12 && safe != nullptr)
                               safe->processor.answerUnsetScale (UnsetScaleAnswer::onRoot, result - 1);
                       });
    }

    // Shares the height from top to bottom, each part taking no more than is left. At a height of
    // 110, avail is 100; the title takes 18 and the gap 3, leaving 79, so rows are (79 - 8) / 3 =
    // 23 high and start at 26, 53 and 80.
    void ToolsPanel::UnsetPrompt::resized()
    {
        const auto W = getWidth(), H = getHeight();
        const auto w = juce::jmax (W - 16, 0);
        const auto avail = juce::jmax (H - 10, 0);
        const auto titleH = juce::jmin (avail, 18);
        titleLabel.setBounds (8, 5, w, titleH);

        auto rest = avail - titleH;
        const auto gap = juce::jmin (rest, 3);
        rest -= gap;
        auto y = titleH + 5 + gap;

        // Each row at most 25 px; in a very low prompt the rows shrink to what is left.
        const auto rowH = juce::jmin ((rest - 8) / 3, 25);
        for (auto* button : { &rootAnswerButton, &keepKeyButton, &keepNotesButton })
        {
            // The 8 taken off above stands for the two gaps of 4 between three rows. With less
            // than that left rowH can be negative, so the height is held at 0.
            const auto h = juce::jmax (juce::jmin (rest, rowH), 0);
            button->setBounds (8, y, w, h);
            // The gap is also limited to what remains, so rest cannot fall below 0 and the last
            // row needs no full gap under it.
            const auto step = h + juce::jmin (rest - h, 4);
            y += step;
            rest -= step;
        }

        // The third row is shared with "don't ask again", on its right.
        const auto third = keepNotesButton.getBounds();
        // Half the row less 2, which makes a gap of 4 between the halves: for a width of 200 both
        // buttons are 98 wide. For a width of 3, m is -1, and the clamps below give both buttons
        // width 0.
        const auto m = juce::jmin (third.getWidth(), third.getWidth() / 2 - 2);
        const auto dontAskW = juce::jmax (m, 0);
        dontAskButton.setBounds (third.getX() + third.getWidth() - dontAskW, third.getY(), dontAskW, third.getHeight());
        keepNotesButton.setBounds (third.getX(), third.getY(), juce::jmax (third.getWidth() - m - 4, 0), third.getHeight());
    }

    void ToolsPanel::UnsetPrompt::paint (juce::Graphics& g)
    {
        const auto W = static_cast<float> (getWidth()), H = static_cast<float> (getHeight());
        // An opaque card, as every question inside the window is: the scale controls it covers
        // are disabled meanwhile and must not show through its buttons.
        g.setColour (findPanelColour (this).withAlpha (static_cast<juce::uint8> (0xff)));
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, 5.0f);
        g.setColour (PanelPalette::hintOutline);
        // The line is 2 thick and centred on its path, so the path is inset by 1 to keep the whole
        // stroke inside the component.
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (W - 2.0f, 0.0f), juce::jmax (H - 2.0f, 0.0f), 5.0f, 2.0f);
    }
}
