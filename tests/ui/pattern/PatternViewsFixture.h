// The roll with the octave grid above it and the accent, slide, tie and mute lanes below it,
// stacked at one x and width as in a 1096-px pattern editor, with a tools panel whose amount
// boxes and reroll actions are wired into them by hand, all fed after every change broadcast
// the way the pattern editor panel feeds them.
#pragma once

#include "ui/pattern/RollFixture.h"

#include "ui/pattern/MuteLane.h"
#include "ui/pattern/OctaveGrid.h"
#include "ui/pattern/StepLane.h"
#include "ui/pattern/ToolsPanel.h"

#include <array>
#include <memory>
#include <optional>

namespace qarn::test
{
    class PatternViewsFixture : public RollFixture,
                                private juce::ChangeListener
    {
    protected:
        /** The middle of a 1096 x 726 pattern editor from its y0 (94): the grid's frame at 5, the
            grid 2 px inside it, the roll 13 + 5 below the 74-px octave block, four 21-px lanes. */
        static constexpr int boardWidth = 1096, boardHeight = 500;
        static constexpr int gridY = 7, gridHeight = 65, rollY = 92, lanesY = 411, laneHeight = 21;

        PatternViewsFixture()
        {
            auto& p = processor();
            grid = std::make_unique<ui::OctaveGrid> (p, *roll);
            for (int kind = 0; kind < 3; ++kind)
                lanes[static_cast<std::size_t> (kind)] = std::make_unique<ui::StepLane> (p, *roll, kind);
            muteLane = std::make_unique<ui::MuteLane> (p, *roll);
            tools = std::make_unique<ui::ToolsPanel> (p, clock);
            tools->setBounds (0, 0, boardWidth, 118);

            board.setSize (boardWidth, boardHeight);
            board.addAndMakeVisible (*grid);
            board.addAndMakeVisible (*roll);
            grid->setBounds (5, gridY, width, gridHeight);
            roll->setBounds (5, rollY, width, height);
            for (int i = 0; i < 4; ++i)
            {
                juce::Component& view = i < 3 ? static_cast<juce::Component&> (lane (i)) : *muteLane;
                board.addAndMakeVisible (view);
                view.setBounds (5, lanesY + i * laneHeight, width, laneHeight);
            }

            // The panel's wiring: the tools panel counts lanes 0 ties, 1 slides, 2 accents.
            grid->onOctaveNameClicked = [this] (int row)
            { tools->toggleAllowedOctave (row); };
            grid->onRandomize = [this]
            { tools->rerollOctaves(); };
            lane (ui::StepLane::accents).attachReroll (tools->accentsBox, [this]
                                                       { tools->rerollLane (2); });
            lane (ui::StepLane::slides).attachReroll (tools->slidesBox, [this]
                                                      { tools->rerollLane (1); });
            lane (ui::StepLane::ties).attachReroll (tools->tiesBox, [this]
                                                    { tools->rerollLane (0); });

            p.addChangeListener (this);
            refreshViews();
        }

        ~PatternViewsFixture() override
        {
            window.reset();
            processor().removeChangeListener (this);
            muteLane.reset();
            for (auto& l : lanes)
                l.reset();
            grid.reset();
            tools.reset();
        }

        ui::StepLane& lane (int kind) { return *lanes[static_cast<std::size_t> (kind)]; }

        /** Puts the board on the desktop, for events through the peer. */
        void showOnDesktop() { window.emplace (board); }

        /** What the pattern editor panel's refresh hands the grid, the lanes and the tools. */
        void refreshViews()
        {
            auto& p = processor();
            const auto pattern = p.getEditedPattern();
            const auto tooling = p.getToolSettings();
            const auto slot = p.getCurrentSlot();
            const auto bands = domain::fixNoteRows (pattern, p.getOctaveBands (slot), tooling.scaleRoot);
            const auto locks = p.getLocks (slot);

            grid->setScale ({ tooling.scaleRoot, tooling.scaleMask });
            grid->setOctaveBands (bands);
            grid->setRandomizerSettings (tooling.randomizer);
            grid->setPattern (pattern);
            grid->setLocks (locks);
            for (auto& l : lanes)
            {
                if (l == nullptr)
                    continue;   // a test may take a lane away
                l->setLocks (locks);
                l->setPattern (pattern);
            }
            muteLane->setPattern (pattern, p.getMuteMask (slot));

            tools->showToolSettings (tooling);
            tools->showUnsetPrompt (p.isSlotScaleUnset (slot));
            tools->notePatternChanged (pattern);
        }

        /** Runs the change broadcasts, so every view holds what the processor holds. */
        void settleViews()
        {
            settle();
            refreshViews();
        }

        /** The menu a right-click on the view opens, as lines (linesOf); it must target the view. */
        std::vector<std::string> rightClickOn (juce::Component& view, juce::Point<int> at)
        {
            const auto before = menus.shown.size();
            driver.click (view, at, UiDriver::right);
            if (menus.shown.size() != before + 1)
                return { "(no menu)" };
            EXPECT_EQ (menus.shown.back().target.getComponent(), &view);
            return linesOf (menus.shown.back());
        }

        /** Answers the newest menu, then lets every view see the result. */
        void choose (int id)
        {
            menus.choose (id);
            settleViews();
        }

        /** The centre of step s (1-16) in a lane (0-2 the step lanes, 3 the mute lane). */
        static juce::Point<int> laneCell (int s) { return { stepX (s), laneHeight / 2 }; }

        /** The centre of step s (1-16) in the grid's row r (root C: rows 0-4). */
        static juce::Point<int> gridCell (int s, int r, int lowestRow = 0)
        {
            const auto rh = gridHeight / 5.0;
            return { stepX (s), juce::roundToInt ((lowestRow + 4 - r + 0.5) * rh) };
        }

        /** Every step locked in all five planes. */
        static domain::StepLocks everyStepLocked()
        {
            domain::StepLocks locks;
            for (int s = 0; s < 16; ++s)
                locks.setStep (s, true);
            return locks;
        }

        Board board;
        std::unique_ptr<ui::OctaveGrid> grid;
        std::array<std::unique_ptr<ui::StepLane>, 3> lanes;
        std::unique_ptr<ui::MuteLane> muteLane;
        std::unique_ptr<ui::ToolsPanel> tools;
        std::optional<OnDesktop> window;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshViews(); }
    };
}
