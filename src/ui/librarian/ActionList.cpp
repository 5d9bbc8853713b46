// The fly-out list of actions: its labels and keys, their layout, the heading grooves, and the
// click that closes the fly-out before the action runs.
#include "ui/librarian/ActionList.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

namespace qarn::ui
{
    namespace
    {
        constexpr int margin = 10;
        constexpr int titleTop = 8, lineHeight = 20, gapAfterHeader = 4;
        // The key is centred in its row: 3 above, 26 high, 3 below, 32 in all. It ends at x = 10 +
        // 130 = 140, which leaves 10 pixels before the description at 150.
        constexpr int rowHeight = 32, rowGap = 6, keyTop = 3, keyWidth = 130, keyHeight = 26, descriptionX = 150;
        constexpr int headingGroove = 4, headingLabelTop = 14, headingLabelHeight = 18;

        // Keeps widths from going negative when the list is narrower than its margins: a width of
        // 0 would otherwise give 0 - 20 = -20.
        int atLeastZero (int length) noexcept
        {
            return juce::jmax (0, length);
        }
    }

    ActionList::ActionList (const juce::String& title, std::vector<ActionRow> rowsToShow, const juce::String& warning, bool showWarning)
        : rows (std::move (rowsToShow))
    {
        titleLabel.setText (title, juce::dontSendNotification);
        titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
        titleLabel.setBorderSize ({});
        addAndMakeVisible (titleLabel);

        // An empty warning counts as none even when showWarning is set. The same value decides the
        // label's visibility and the height, so the two agree.
        const auto warningShown = showWarning && warning.isNotEmpty();
        if (warningShown)
        {
            warningLabel.setText ("! " + warning, juce::dontSendNotification);
            warningLabel.setFont (juce::Font (12.0f, juce::Font::bold));
            warningLabel.setColour (juce::Label::textColourId, warningColour());
            warningLabel.setMinimumHorizontalScale (0.8f);
            warningLabel.setBorderSize ({});
            // The label is one line high and may squeeze or shorten a long text; the tooltip gives
            // it whole.
            warningLabel.setTooltip (warning);
            addAndMakeVisible (warningLabel);
        }
        else
        {
            // Added without being made visible, which is how resized knows to reserve no line for
            // it.
            addChildComponent (warningLabel);
        }

        // rows, keys and labels share one index. A heading leaves its key slot null, and both
        // resized and getKey rely on that.
        keys.resize (rows.size());
        labels.resize (rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            auto label = std::make_unique<juce::Label>();
            label->setText (row.description, juce::dontSendNotification);
            label->setBorderSize ({});
            label->setJustificationType (juce::Justification::centredLeft);
            if (row.isHeading())
            {
                label->setFont (juce::Font (12.0f, juce::Font::bold));
            }
            else
            {
                auto key = std::make_unique<juce::TextButton> (row.name);
                key->setEnabled (row.enabled);
                key->setWantsKeyboardFocus (false);
                // The button keeps its own copy of the action, and runRowAction takes another by
                // value, so the posted call does not depend on this button still existing.
                key->onClick = [this, action = row.action]
                { runRowAction (*this, action); };
                addAndMakeVisible (*key);
                keys[i] = std::move (key);

                label->setFont (juce::Font (12.0f, juce::Font::plain));
                label->setColour (juce::Label::textColourId, PanelPalette::inkSecondary);
                label->setMinimumHorizontalScale (0.9f);
            }
            addAndMakeVisible (*label);
            labels[i] = std::move (label);
        }

        // Comes last because setSize calls resized at once, and resized reads every label and key
        // slot and the warning's visibility.
        setSize (listWidth, heightFor (rows, warningShown));
    }

    ActionList::~ActionList() = default;

    // Adds up the same steps that resized lays out, so a change to one needs the same change in
    // the other. One heading and two actions without a warning give 8 + 20 + 4 + 2 = 34, then 32
    // for the heading and 2 * 38 for the actions: 142.
    int ActionList::heightFor (const std::vector<ActionRow>& rowList, bool warningShown)
    {
        auto height = titleTop + lineHeight + (warningShown ? lineHeight : 0) + gapAfterHeader + 2;
        for (const auto& row : rowList)
            height += row.isHeading() ? headingLabelTop + headingLabelHeight : rowHeight + rowGap;
        return height;
    }

    juce::TextButton* ActionList::getKey (std::size_t i) const noexcept
    {
        // Null both for an index past the end and for a heading, so callers have to check the
        // result.
        return i < keys.size() ? keys[i].get() : nullptr;
    }

    juce::Label* ActionList::getLabel (std::size_t i) const noexcept
    {
        return i < labels.size() ? labels[i].get() : nullptr;
    }

    void ActionList::paint (juce::Graphics& g)
    {
        g.fillAll (findPanelColour (this));
        const auto right = static_cast<float> (getWidth() - margin);
        // The heights come from the last resized; painting works out no layout of its own.
        for (const auto y : grooves)
            drawGroove (g, static_cast<float> (margin), right, static_cast<float> (y));
    }

    void ActionList::resized()
    {
        const auto inner = atLeastZero (getWidth() - 2 * margin);
        titleLabel.setBounds (margin, titleTop, inner, lineHeight);
        // y is the top of the next free line: 28 after the title, 48 after a warning, and 4 more
        // for the gap before the first row.
        auto y = titleTop + lineHeight;
        if (warningLabel.isVisible())
        {
            warningLabel.setBounds (margin, y, inner, lineHeight);
            y += lineHeight;
        }
        y += gapAfterHeader;

        // resized can run many times; without the clear, grooves from earlier layouts would pile
        // up and be painted again.
        grooves.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            if (keys[i] == nullptr)
            {
                grooves.push_back (y + headingGroove);
                labels[i]->setBounds (margin, y + headingLabelTop, inner, headingLabelHeight);
                y += headingLabelTop + headingLabelHeight;
            }
            else
            {
                keys[i]->setBounds (margin, y + keyTop, keyWidth, keyHeight);
                // Taking off the 140 pixels between the margin and the description's start makes
                // the text end at the same right margin as the title.
                labels[i]->setBounds (descriptionX, y, atLeastZero (inner - (descriptionX - margin)), rowHeight);
                y += rowHeight + rowGap;
            }
        }
    }

    void runRowAction (juce::Component& list, std::function<void()> action)
    {
        // Climbs to the nearest enclosing call-out box. A list shown outside one finds none, and
        // its action is still posted.
        for (auto* parent = list.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        {
            if (auto* box = dynamic_cast<juce::CallOutBox*> (parent))
            {
                // dismiss only posts a message, so the list and the clicked button survive the
                // rest of this click. The action may run after they are gone and should not refer
                // to them.
                box->dismiss();
                break;
            }
        }
        // Posted after the box's dismissal, so the action finds the fly-out closed.
        if (action != nullptr)
            juce::MessageManager::callAsync (std::move (action));
    }
}
