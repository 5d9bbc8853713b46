// Showing, laying out, painting, keys, the status line and the deferred close of the dialog.
#include "ui/kit/PanelDialog.h"

#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/kit/PanelPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Pixel heights shared by fixedHeight, which adds them up, and resized, which cuts the
        // same strips off the box. A change in one of the two needs the same change in the other,
        // or the message area no longer gets the height that was measured for it.
        constexpr int margin = 16, titleRow = 34, rowGap = 10, buttonRow = 28, inputRow = 28, statusRow = 24;

        // The anchor is tested first because findParentComponentOfClass starts at its parent and
        // would miss an anchor that is the editor itself. Without an editor, the outermost
        // component is used; for a component with no parent that is the component itself, so there
        // is a host in every case.
        juce::Component& findHost (juce::Component& anchor)
        {
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&anchor))
                return *editor;
            if (auto* editor = anchor.findParentComponentOfClass<juce::AudioProcessorEditor>())
                return *editor;
            return *anchor.getTopLevelComponent();
        }

        bool plainKey (const juce::KeyPress& key)
        {
            const auto mods = key.getModifiers();
            return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
        }

        // Measures with the same 14 px font the message view uses, so both must change together.
        // The height is rounded up and given 6 px of slack: a layout of 33.2 px gives 34 + 6 = 40.
        int messageHeight (const juce::String& message, int wrapWidth)
        {
            juce::AttributedString text;
            text.append (message, juce::Font (14.0f));
            juce::TextLayout layout;
            layout.createLayout (text, static_cast<float> (juce::jmax (wrapWidth, 1)));
            return static_cast<int> (std::ceil (layout.getHeight())) + 6;
        }
    }

    //==============================================================================
    PanelDialog* PanelDialog::show (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                    const juce::StringArray& buttons, std::function<void (int)> onResult)
    {
        if (anchor == nullptr)
        {
            // The callback runs inside this call, before the caller has the return value. An empty
            // button list reports 0, the index its "OK" button would have had.
            if (onResult != nullptr)
                onResult (lastButtonIndex (buttons));
            return nullptr;
        }
        return open (*anchor, title, message, buttons, std::move (onResult));
    }

    PanelDialog* PanelDialog::showTextPrompt (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                              const juce::String& initialText, const juce::StringArray& buttons,
                                              std::function<void (int, const juce::String&)> onResult)
    {
        if (anchor == nullptr)
        {
            if (onResult != nullptr)
                onResult (lastButtonIndex (buttons), {});
            return nullptr;
        }

        // The plain callback stays empty and the text callback is set afterwards; finishClosing
        // calls whichever one is set.
        auto* dialog = open (*anchor, title, message, buttons, nullptr);
        dialog->onTextResult = std::move (onResult);

        dialog->textField = std::make_unique<juce::TextEditor>();
        auto& field = *dialog->textField;
        field.setMultiLine (false);
        field.setFont (juce::Font (14.0f));
        field.setText (initialText, false);
        // The raw dialog pointer is usable here because the dialog owns the field, and the
        // destructor clears both handlers before the field goes.
        field.onReturnKey = [dialog]
        { dialog->buttonPressed (0); };
        // A focused text editor handles Escape itself, so the dialog's keyPressed can't be relied
        // on for it. With two buttons this presses index 1.
        field.onEscapeKey = [dialog]
        { dialog->buttonPressed (dialog->buttons.size() - 1); };
        dialog->addAndMakeVisible (field);

        // open has already laid the dialog out without the field. Its size doesn't change now, so
        // the layout has to be run by hand to make room for the input row.
        dialog->resized();
        field.selectAll();
        // Takes the focus over from the dialog, which open gave it to. JUCE expects a component to
        // be showing before it grabs the focus.
        if (field.isShowing())
            field.grabKeyboardFocus();
        return dialog;
    }

    PanelDialog* PanelDialog::showChoice (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                          const juce::StringArray& choices, int initialIndex, const juce::StringArray& buttons,
                                          std::function<void (int, int)> onResult)
    {
        if (anchor == nullptr)
        {
            if (onResult != nullptr)
                onResult (lastButtonIndex (buttons), -1);
            return nullptr;
        }

        auto* dialog = open (*anchor, title, message, buttons, nullptr);
        dialog->onChoiceResult = std::move (onResult);

        dialog->choiceList = std::make_unique<juce::ComboBox>();
        auto& list = *dialog->choiceList;
        // Item ids are the index plus one, because a combo box uses id 0 for "nothing selected".
        // With the choices A, empty, C the ids are 1 and 3, and picking C is reported as 2.
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].isNotEmpty())
                list.addItem (choices[i], i + 1);
        // An index outside the list leaves nothing selected, which finishClosing reports as -1.
        if (initialIndex >= 0 && initialIndex < choices.size())
            list.setSelectedId (initialIndex + 1, juce::dontSendNotification);
        // Focus stays with the dialog, so that Escape and Return go on reaching its keyPressed.
        list.setWantsKeyboardFocus (false);
        dialog->addAndMakeVisible (list);

        dialog->resized();
        return dialog;
    }

    PanelDialog* PanelDialog::showWithToggle (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                              const juce::String& toggleText, const juce::StringArray& buttons,
                                              std::function<void (int, bool)> onResult)
    {
        if (anchor == nullptr)
        {
            if (onResult != nullptr)
                onResult (lastButtonIndex (buttons), false);
            return nullptr;
        }

        auto* dialog = open (*anchor, title, message, buttons, nullptr);
        dialog->onToggleResult = std::move (onResult);

        dialog->toggle = std::make_unique<juce::ToggleButton> (toggleText);
        auto& tick = *dialog->toggle;
        // inkOnPanel climbs the parents to find the panel colour, so this works only once open has
        // added the dialog to its host.
        tick.setColour (juce::ToggleButton::textColourId, inkOnPanel (dialog, P::ink));
        tick.setColour (juce::ToggleButton::tickColourId, inkOnPanel (dialog, P::ink));
        tick.setColour (juce::ToggleButton::tickDisabledColourId, inkOnPanel (dialog, P::inkSecondary));
        tick.setWantsKeyboardFocus (false);
        tick.setMouseClickGrabsKeyboardFocus (false);
        dialog->addAndMakeVisible (tick);

        dialog->resized();
        return dialog;
    }

    void PanelDialog::closeAll (juce::Component& parent)
    {
        // Counts down because deleting a dialog takes it out of the parent's child list and moves
        // the later children up. A dialog whose close is already queued goes too, and its callback
        // is then not called.
        for (int i = parent.getNumChildComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<PanelDialog*> (parent.getChildComponent (i)))
                delete dialog;
    }

    int PanelDialog::lastButtonIndex (const juce::StringArray& buttons)
    {
        // Three buttons give 2; an empty list gives 0 instead of -1.
        return juce::jmax (buttons.size() - 1, 0);
    }

    // Common start of all four kinds of dialog. The dialog is not owned by the caller: the
    // returned pointer dangles as soon as the dialog has closed, so it must not be kept past that.
    PanelDialog* PanelDialog::open (juce::Component& anchor, const juce::String& title, const juce::String& message,
                                    const juce::StringArray& buttons, std::function<void (int)> onResult)
    {
        auto& host = findHost (anchor);
        auto* dialog = new PanelDialog (title, message, buttons.isEmpty() ? juce::StringArray ("OK") : buttons,
                                        std::move (onResult));

        dialog->host = &host;
        // Tells the dialog when its host is destroyed. A JUCE component doesn't delete its
        // children, so without this the dialog would outlive its host.
        host.addComponentListener (dialog);
        dialog->setVisible (true);
        host.addChildComponent (dialog);
        // Has to follow addChildComponent: the ink depends on the panel colour found among the
        // parents.
        dialog->applyInkColours();
        dialog->setBounds (host.getLocalBounds());
        dialog->toFront (false);
        giveKeyboardFocus (*dialog);   // a host that is not on screen cannot take the focus
        return dialog;
    }

    //==============================================================================
    PanelDialog::PanelDialog (const juce::String& titleText, const juce::String& message, const juce::StringArray& buttonTexts,
                              std::function<void (int)> onResult)
        : title (titleText),
          onPlainResult (std::move (onResult))
    {
        setWantsKeyboardFocus (true);

        // A read-only editor serves as the message, so that long text wraps and can be scrolled
        // when the box can't grow any further.
        messageView.setMultiLine (true, true);
        messageView.setReadOnly (true);
        messageView.setCaretVisible (false);
        messageView.setScrollbarsShown (true);
        messageView.setIndents (0, 0);
        messageView.setFont (juce::Font (14.0f));
        messageView.setColour (juce::TextEditor::backgroundColourId, P::transparent);
        messageView.setColour (juce::TextEditor::outlineColourId, P::transparent);
        messageView.setColour (juce::TextEditor::focusedOutlineColourId, P::transparent);
        messageView.setWantsKeyboardFocus (false);
        messageView.setMouseClickGrabsKeyboardFocus (false);
        messageView.setText (message, false);
        addAndMakeVisible (messageView);

        for (int i = 0; i < buttonTexts.size(); ++i)
        {
            // The array owns the button. The lambda below copies i, so each button reports its own
            // place in the list.
            auto* button = buttons.add (new juce::TextButton (buttonTexts[i]));
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
            button->onClick = [this, i]
            { buttonPressed (i); };
            addAndMakeVisible (button);
        }
    }

    PanelDialog::~PanelDialog()
    {
        if (textField != nullptr)
        {
            textField->onReturnKey = nullptr;
            textField->onEscapeKey = nullptr;
        }
        // The host is null here when componentBeingDeleted has already detached the dialog.
        if (host != nullptr)
            host->removeComponentListener (this);
    }

    juce::StringArray PanelDialog::getButtonTexts() const
    {
        juce::StringArray texts;
        for (auto* button : buttons)
            texts.add (button->getButtonText());
        return texts;
    }

    void PanelDialog::applyInkColours()
    {
        const auto ink = inkOnPanel (this, P::ink);
        // The colour id affects text inserted from now on; the message was inserted by the
        // constructor and needs the second call to be recoloured.
        messageView.setColour (juce::TextEditor::textColourId, ink);
        messageView.applyColourToAllText (ink);
    }

    //==============================================================================
    void PanelDialog::setStatusSource (StatusSource source)
    {
        statusSource = std::move (source);
        statusButton = 0;

        // Polls at once, so button 0 and the text are right before the first timer tick, 500 ms
        // later. The poll comes before the layout.
        if (statusSource != nullptr && ! closing)
            pollStatus();

        // fixedHeight counts the status row while a source is set, so adding or removing one
        // changes the box's height and the status area.
        resized();

        if (statusSource != nullptr)
            statusTimer.startTimer (500);
        else
            statusTimer.stopTimer();
    }

    void PanelDialog::pollStatus()
    {
        if (closing || statusSource == nullptr)
            return;

        // Starts empty on each poll: a source that leaves the text alone produces an empty status
        // line, not the previous one.
        juce::String text;
        const auto ready = statusSource (text);

        // An index outside the array yields null, so the initial -1 is harmless.
        if (auto* button = buttons[statusButton])
            button->setEnabled (ready);

        // Repaints on a change only, so an unchanged status costs no drawing twice a second.
        if (ready != lastStatus || text != lastStatusText)
        {
            lastStatus = ready;
            lastStatusText = text;
            repaint (statusArea);
        }
    }

    void PanelDialog::buttonPressed (int index)
    {
        if (closing)
            return;
        // Set before anything is queued, so a second press, a key or a poll arriving before the
        // dialog is gone has no effect.
        closing = true;

        // The caller may be a button's or the text field's own handler, and deleting the dialog
        // here would destroy that control while it is still running. The safe pointer turns null
        // if the host or closeAll deletes the dialog first; then nothing is reported. The index is
        // passed on unchecked.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PanelDialog> (this), index]
                                         {
            if (auto* dialog = safe.getComponent())
                dialog->finishClosing (index); });
    }

    void PanelDialog::finishClosing (int index)
    {
        // The order matters: callbacks and input values are moved into locals, the dialog is
        // deleted, and the callback runs last. It may therefore open another dialog or delete the
        // host. No member may be used after the delete.
        auto plain = std::move (onPlainResult);
        auto withText = std::move (onTextResult);
        auto withChoice = std::move (onChoiceResult);
        auto withToggle = std::move (onToggleResult);

        const auto ticked = toggle != nullptr && toggle->getToggleState();
        const auto text = textField != nullptr ? textField->getText() : juce::String();
        // Selected id 3 is reported as 2; id 0, meaning no selection, becomes -1, the same value
        // as without a list.
        const auto choice = choiceList != nullptr ? choiceList->getSelectedId() - 1 : -1;

        delete this;

        // The show functions set one callback each, so at most one of these four calls is made.
        if (plain != nullptr)
            plain (index);
        if (withText != nullptr)
            withText (index, text);
        if (withChoice != nullptr)
            withChoice (index, choice);
        if (withToggle != nullptr)
            withToggle (index, ticked);
    }

    void PanelDialog::componentBeingDeleted (juce::Component& component)
    {
        if (&component != host)
            return;

        // Detaches while the host still exists and clears the pointer, so the destructor doesn't
        // try to detach again. The callbacks are dropped: whoever asked may be going away together
        // with the host.
        host->removeComponentListener (this);
        host = nullptr;
        onPlainResult = nullptr;
        onTextResult = nullptr;
        onChoiceResult = nullptr;
        onToggleResult = nullptr;
        delete this;
    }

    //==============================================================================
    int PanelDialog::fixedHeight() const
    {
        auto height = margin + titleRow + rowGap + buttonRow + margin;
        if (textField != nullptr || choiceList != nullptr || toggle != nullptr)
            height += inputRow + rowGap;
        if (statusSource != nullptr)
            height += statusRow + rowGap;
        return height;
    }

    // Sizes the box first (width, then message height), then cuts it into strips. It reads the
    // input controls and the status source, so it must be run again after one of them is added or
    // removed.
    void PanelDialog::resized()
    {
        const auto W = getWidth(), H = getHeight();
        // Keeps 20 px free on both sides while there is room; below 240 px the lower limit of 200
        // takes over.
        const auto maxWidth = juce::jmax (200, W - 40);
        const auto maxHeight = juce::jmax (120, H - 40);
        const auto fixed = fixedHeight();

        auto& look = getLookAndFeel();
        juce::Array<int> buttonWidths;
        int buttonsTotal = 0;
        for (auto* button : buttons)
        {
            const auto width = juce::jmax (88, look.getTextButtonWidthToFitText (*button, buttonRow) + 16);
            buttonWidths.add (width);
            buttonsTotal += width + 8;
        }

        const auto titleWidth = juce::roundToInt (juce::Font (16.0f, juce::Font::bold).getStringWidthFloat (title));
        // Takes the widest of 480, the buttons with both margins, and the title with 40 px to
        // spare, but stays within maxWidth. Two 88 px buttons need 2 * 96 + 32 = 224, so 480 wins;
        // in a 400 px host the result is 360.
        auto boxWidth = juce::jmin (juce::jmax (480, buttonsTotal + 32, titleWidth + 40), maxWidth);

        const auto message = messageView.getText();
        auto textHeight = messageHeight (message, boxWidth - 32 - 16);
        // Widens the box until the message fits or the width limit is reached. In an 800 px host
        // the widths tried are 480, 560, 640, 720 and 760. The width grows on each pass, so the
        // loop ends.
        while (maxHeight < textHeight + fixed && boxWidth < maxWidth)
        {
            boxWidth = juce::jmin (boxWidth + 80, maxWidth);
            textHeight = messageHeight (message, boxWidth - 32 - 16);
        }

        // At least 20 px, and otherwise no more than the host leaves; the rest is scrolled. In a
        // 400 px high host without input or status, 360 - 104 = 256, so a text of 300 px gets 256.
        const auto messageArea = textHeight < 20 ? 20 : juce::jmin (textHeight, juce::jmax (20, maxHeight - fixed));
        const auto boxHeight = messageArea + fixed;
        box = { W / 2 - boxWidth / 2, H / 2 - boxHeight / 2, boxWidth, boxHeight };

        auto inner = box.reduced (margin);
        inner.setSize (juce::jmax (inner.getWidth(), 0), juce::jmax (inner.getHeight(), 0));
        // paint fills this strip by itself: 24 px of title, then the groove 5 px below it.
        inner.removeFromTop (juce::jmin (titleRow, inner.getHeight()));

        // Rows are taken from the bottom up: buttons, input, status, with the message getting what
        // is left. Each cut is limited to the remaining height, so a tiny box yields empty rows
        // and not negative ones.
        auto row = inner.removeFromBottom (juce::jmin (buttonRow, inner.getHeight()));
        inner.removeFromBottom (juce::jmin (rowGap, inner.getHeight()));

        for (auto* input : { static_cast<juce::Component*> (textField.get()), static_cast<juce::Component*> (choiceList.get()),
                             static_cast<juce::Component*> (toggle.get()) })
        {
            if (input == nullptr)
                continue;
            input->setBounds (inner.removeFromBottom (juce::jmin (inputRow, inner.getHeight())));
            inner.removeFromBottom (juce::jmin (rowGap, inner.getHeight()));
        }

        // Emptied first, because paint takes an empty area to mean that there is no status line.
        statusArea = {};
        if (statusSource != nullptr)
        {
            statusArea = inner.removeFromBottom (juce::jmin (statusRow, inner.getHeight()));
            inner.removeFromBottom (juce::jmin (rowGap, inner.getHeight()));
        }

        messageView.setBounds (inner);

        // Runs from the last button to the first so that the last one ends up at the right edge.
        // If the row is too narrow, the buttons further left are the ones that shrink.
        for (int i = buttons.size(); --i >= 0;)
        {
            const auto width = juce::jmin (buttonWidths[i], row.getWidth());
            buttons[i]->setBounds (row.removeFromRight (width));
            row.removeFromRight (juce::jmin (8, row.getWidth()));
        }
    }

    void PanelDialog::paint (juce::Graphics& g)
    {
        // Black at 0x59 of 0xff, about 35 percent, over the whole dialog, which covers the host.
        g.fillAll (P::black.withAlpha (static_cast<juce::uint8> (0x59)));

        const auto b = box.toFloat();
        g.setColour (P::black.withAlpha (static_cast<juce::uint8> (0x40)));
        // A soft shadow: 1 px wider than the box on both sides and reaching 4 px below it. The box
        // is drawn over the rest.
        g.fillRoundedRectangle (b.getX() - 1.0f, b.getY() + 2.0f, b.getWidth() + 2.0f, b.getHeight() + 2.0f, 7.0f);

        g.setColour (findPanelColour (this));
        g.fillRoundedRectangle (b, 6.0f);
        g.setColour (P::grooveDark);
        // Half a pixel inwards puts the 1 px line fully inside the box's edge.
        g.drawRoundedRectangle (b.reduced (0.5f), 6.0f, 1.0f);

        auto inner = box.reduced (margin);
        inner.setSize (juce::jmax (inner.getWidth(), 0), juce::jmax (inner.getHeight(), 0));
        const auto titleHeight = juce::jmin (24, inner.getHeight());

        const auto ink = inkOnPanel (this, P::ink);
        g.setColour (ink);
        TextFit squeeze;
        // Lets texts be squeezed to 80 percent of their width before they are given a smaller
        // font.
        squeeze.minimumHorizontalScale = 0.8f;
        drawFittedLabel (g, *this, title, inner.withHeight (titleHeight).toFloat(), juce::Font (16.0f, juce::Font::bold),
                         juce::Justification::centredLeft, squeeze);

        drawGroove (g, static_cast<float> (inner.getX()), static_cast<float> (inner.getRight()),
                    static_cast<float> (inner.getY() + titleHeight + 5));

        if (! statusArea.isEmpty())
        {
            const auto lampWidth = juce::jmin (18, statusArea.getWidth());
            drawLamp (g, { static_cast<float> (statusArea.getX()) + static_cast<float> (lampWidth) / 2.0f, static_cast<float> (statusArea.getY()) + static_cast<float> (statusArea.getHeight()) / 2.0f },
                      10.0f, lastStatus);

            auto textArea = statusArea.withTrimmedLeft (lampWidth);
            textArea.removeFromLeft (juce::jmin (6, textArea.getWidth()));
            // Set again because the groove and the lamp have been drawn since the ink was chosen;
            // drawGroove leaves its own colour behind.
            g.setColour (ink);
            drawFittedLabel (g, *this, lastStatusText, textArea.toFloat(), juce::Font (14.0f, lastStatus ? juce::Font::bold : juce::Font::plain),
                             juce::Justification::centredLeft, squeeze);
        }
    }

    bool PanelDialog::keyPressed (const juce::KeyPress& key)
    {
        // Ctrl combinations are passed on to the parents. Other keys are swallowed at the end,
        // even those that do nothing here, so they don't operate the editor under the dialog.
        if (key.getModifiers().isCtrlDown())
            return false;

        if (closing)
            return true;

        // Escape cancels through the last button. Return answers only when there is a single
        // button, so a question with several answers isn't settled by a stray Return.
        if (key.getKeyCode() == juce::KeyPress::escapeKey && plainKey (key))
            buttonPressed (buttons.size() - 1);
        else if (key.getKeyCode() == juce::KeyPress::returnKey && plainKey (key) && buttons.size() == 1)
            buttonPressed (0);

        return true;
    }

    void PanelDialog::mouseDown (const juce::MouseEvent&)
    {
        // A click on the veil or the box brings the focus back, so the keys work again.
        grabKeyboardFocus();
    }

    void PanelDialog::parentSizeChanged()
    {
        // Keeps the veil covering the whole host; the new bounds lead to resized, which centres
        // the box again.
        if (auto* parent = getParentComponent())
            setBounds (0, 0, parent->getWidth(), parent->getHeight());
    }
}
