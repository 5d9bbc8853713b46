// The fixture of the piano-roll tests: the real processor and a roll of 1086 x 301 (its size in
// a 1120 x 904 editor), fed after every change broadcast the way the pattern editor panel feeds
// it, with helpers to load a pattern, read the undo history and aim at steps and rows.
#pragma once

#include "ui/support/UiFixture.h"

#include "domain/OctaveRows.h"
#include "domain/PatternSketch.h"
#include "ui/pattern/PianoRoll.h"

#include <memory>
#include <string>
#include <vector>

namespace qarn::test
{
    /** A menu as lines: "# header", "---", or the id and text with "(off)" when disabled and
        "(ticked)" when ticked; submenu rows are indented. */
    inline std::vector<std::string> linesOf (const TestMenus::Shown& menu)
    {
        std::vector<std::string> lines;
        for (const auto& row : menu.rows)
        {
            std::string line (static_cast<std::size_t> (2 * row.depth), ' ');
            if (row.separator)
                line += "---";
            else if (row.header)
                line += "# " + row.text.toStdString();
            else
                line += std::to_string (row.id) + " " + row.text.toStdString() + (row.enabled ? "" : " (off)") + (row.ticked ? " (ticked)" : "");
            lines.push_back (line);
        }
        return lines;
    }

    /** Paints the component and its children into an image of its size (at least 1 x 1). */
    inline void paintInto (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }

    /** Alt held or let go, as the Alt watcher's next 66 ms poll sees it. */
    inline void holdAlt (bool down)
    {
        juce::ModifierKeys::currentModifiers = down ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        ui::AltMode::shared()->timerCallback();
    }

    /** Hands the processor's state to the roll after each change broadcast, in the order the
        pattern editor panel's refresh does: fixed note rows first, then scale, snap, bands,
        pattern, locks and mutes. */
    class RollFeed : public juce::ChangeListener
    {
    public:
        RollFeed (VantorelAudioProcessor& p, ui::PianoRoll& r)
            : processor (p),
              roll (r)
        {
            processor.addChangeListener (this);
        }

        ~RollFeed() override { processor.removeChangeListener (this); }

        void refresh()
        {
            const auto pattern = processor.getEditedPattern();
            const auto tools = processor.getToolSettings();
            const auto slot = processor.getCurrentSlot();
            const auto bands = processor.getOctaveBands (slot);
            const auto fixed = domain::fixNoteRows (pattern, bands, tools.scaleRoot);
            if (fixed != bands)
                processor.setOctaveBands (slot, fixed);

            roll.setScale ({ tools.scaleRoot, tools.scaleMask }, tools.foldScale);
            roll.setSnapToScale (tools.fitNotes);
            if (! roll.isGestureRunning())
                roll.setOctaveBands (fixed);
            roll.setPattern (pattern);
            roll.showLocks (processor.getLocks (slot));
            roll.setMuteMask (processor.getMuteMask (slot));
        }

        void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

    private:
        VantorelAudioProcessor& processor;
        ui::PianoRoll& roll;
    };

    class RollFixture : public UiFixture
    {
    protected:
        static constexpr int width = 1086, height = 301;

        RollFixture()
        {
            roll = std::make_unique<ui::PianoRoll> (processor(), clock);
            roll->setSize (width, height);
            feed = std::make_unique<RollFeed> (processor(), *roll);
            feed->refresh();
        }

        ~RollFixture() override
        {
            feed.reset();
            roll.reset();
        }

        /** Makes the pattern the edited one without an undo step and brings the roll up to date. */
        void load (const domain::Pattern& pattern)
        {
            processor().setEditedPattern (pattern);
            settle();
        }

        void load (const std::string& text, int stepCount = 16) { load (sketch (text, stepCount)); }

        /** The tool settings with the scale, the fold and the snap given; fitting off while they
            change, so the pattern stays as it is. */
        void setScale (int root, std::uint16_t mask, bool fold = false, bool snap = true)
        {
            auto tools = processor().getToolSettings();
            tools.fitNotes = false;
            tools.rootTransposes = false;
            tools.scaleRoot = root;
            tools.scaleMask = mask;
            tools.foldScale = fold;
            processor().setToolSettings (tools);
            tools.fitNotes = snap;
            processor().setToolSettings (tools);
            processor().currentHistory().clear();
            settle();
        }

        /** Runs the change broadcasts, so the roll holds what the processor holds. */
        void settle()
        {
            UiDriver::pumpPending();
            feed->refresh();
        }

        /** The pattern's sixteen steps in the sketch notation. */
        std::string steps() { return sketchOf (processor().getEditedPattern()); }

        std::vector<std::string> undoNames()
        {
            std::vector<std::string> names;
            for (const auto& entry : processor().currentHistory().undoEntries())
                names.push_back (entry.description);
            return names;
        }

        /** The centre of step s (1-16) and of row r (0-12, all thirteen rows shown, no banner). */
        static int stepX (int s) { return juce::roundToInt (80.0 + (s - 0.5) * 1006.0 / 16.0); }
        static int rowY (int r) { return juce::roundToInt (26.0 + (12.5 - r) * 275.0 / 13.0); }
        static juce::Point<int> cell (int s, int r) { return { stepX (s), rowY (r) }; }

        platform::ManualClock clock;
        std::unique_ptr<ui::PianoRoll> roll;
        std::unique_ptr<RollFeed> feed;
    };
}
