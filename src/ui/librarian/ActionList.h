// The list shown in the unit strip's "pattern" and "bank" fly-outs: a title, an optional warning
// line, and rows of one key and one line on what it does, split by section headings.
#pragma once

#include "ui/kit/PanelPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qarn::ui
{
    /** One row of an ActionList. A row without a name is a section heading: its description is
        the heading's text, and it has no key and no action. */
    struct ActionRow
    {
        juce::String name;          // the key's text; empty for a heading
        juce::String description;   // the line beside the key, or the heading's text
        bool enabled = true;        // whether the key can be clicked
        std::function<void()> action;

        /** A heading: no name, the text as its description, enabled, no action. */
        static ActionRow heading (const juce::String& text) { return { {}, text, true, {} }; }

        bool isHeading() const noexcept { return name.isEmpty(); }
    };

    /** A fly-out's list of actions. It sizes itself at construction (listWidth wide, and as high
        as its rows need) and never moves itself.

        A key's click closes the call-out box the list sits in and then runs the row's action from
        a posted message (runRowAction), so an action always runs with the list already gone and
        must not refer to it.

        Threads: message thread only. */
    class ActionList : public juce::Component
    {
    public:
        static constexpr int listWidth = 460;
        /** The warning's ink: the panel red darkened by 0.3. */
        static juce::Colour warningColour() { return PanelPalette::red.darker (0.3f); }

        /** The warning shows, as "! " + warning, only when showWarning is true and the warning is
            not empty. */
        ActionList (const juce::String& title, std::vector<ActionRow> rows, const juce::String& warning, bool showWarning);
        ~ActionList() override;

        /** 34 + 20 with the warning + 38 per row − 6 per heading. */
        static int heightFor (const std::vector<ActionRow>& rows, bool warningShown);

        void paint (juce::Graphics& g) override;
        void resized() override;

        //==============================================================================
        const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
        const juce::Label& getWarningLabel() const noexcept { return warningLabel; }
        const std::vector<ActionRow>& getRows() const noexcept { return rows; }

        /** Row i's key; null for a heading or an index outside the rows. */
        juce::TextButton* getKey (std::size_t i) const noexcept;
        /** Row i's description or heading label; null for an index outside the rows. */
        juce::Label* getLabel (std::size_t i) const noexcept;

        /** The y of each heading's groove, as the last layout placed them. */
        const std::vector<int>& getGrooves() const noexcept { return grooves; }

    private:
        juce::Label titleLabel, warningLabel;
        std::vector<ActionRow> rows;
        std::vector<std::unique_ptr<juce::TextButton>> keys;   // null for a heading, so the indexes match the rows
        std::vector<std::unique_ptr<juce::Label>> labels;
        std::vector<int> grooves;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionList)
    };

    /** A row key's click: dismisses the first juce::CallOutBox above list (the dismissal is
        posted) and then posts action, so the action runs after the box and the list are gone. An
        empty action is not posted. */
    void runRowAction (juce::Component& list, std::function<void()> action);
}
