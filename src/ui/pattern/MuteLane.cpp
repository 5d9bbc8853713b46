// The mute lane: mutes painted by press and drag, its menu and its painting.
#include "ui/pattern/MuteLane.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/PianoRoll.h"
#include "ui/pattern/StepBits.h"

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;
    }

    MuteLane::MuteLane (VantorelAudioProcessor& owner, PianoRoll& rollToFollow)
        : processor (owner),
          roll (rollToFollow),
          pattern (owner.getEditedPattern())
    {
        // True because paint starts by filling the whole area; it spares drawing what lies behind.
        setOpaque (true);
        // The lane repaints itself whole for everything but the play column.
        PaintCache::attachTo (*this, [this] (PaintKey& key)
                              {
                                  // Pattern, mask and step width are what the cells are drawn
                                  // from. Anything new that changes their look belongs in this key
                                  // as well.
                                  addPatternToKey (key, pattern);
                                  key.add (muteMask).add (columns().stepWidth); });
    }

    MuteLane::~MuteLane() = default;

    void MuteLane::setPattern (const domain::Pattern& newPattern, std::uint32_t newMuteMask)
    {
        if (newPattern == pattern && newMuteMask == muteMask)
            return;
        pattern = newPattern;
        // During a drag the lane's own mask leads: one arriving from outside may lack the cells
        // just painted and would make them flicker back. After the release the next call brings
        // the lane in line.
        if (! dragging)
            muteMask = newMuteMask;
        repaint();
    }

    void MuteLane::setPlayStep (int step)
    {
        movePlayColumn (*this, columns(), playStep, step);
    }

    // Asked from the roll each time and not stored, so the lane's steps stay under the roll's when
    // its layout changes.
    StepColumns MuteLane::columns() const noexcept
    {
        return roll.columns();
    }

    juce::Rectangle<float> MuteLane::cellArea (int step) const noexcept
    {
        return columns().cell (step, 1.5f, static_cast<float> (getHeight()) - 3.0f);
    }

    bool MuteLane::isMuted (int step) const noexcept
    {
        return (muteMask & stepBit (step)) != 0;
    }

    //==============================================================================
    // Edits

    void MuteLane::paintMute (int step)
    {
        // A drag sends many events over one cell; only the first that changes it goes on to the
        // processor.
        if (isMuted (step) == paintValue)
            return;
        muteMask = paintValue ? (muteMask | stepBit (step)) : (muteMask & ~stepBit (step));
        repaint();
        // The processor follows the drag step by step, while the undo entry waits for mouseUp.
        processor.setMuteMask (processor.getCurrentSlot(), muteMask);
    }

    // For single edits from the menu. The old mask is kept before it is overwritten, because the
    // undoable call takes the mask to return to, not the new one. A drag keeps the same order,
    // with dragStartMask as the old mask.
    void MuteLane::commitMask (std::uint32_t newMask, const juce::String& description)
    {
        const auto old = muteMask;
        muteMask = newMask;
        repaint();
        processor.setMuteMask (processor.getCurrentSlot(), newMask);
        processor.setMuteMaskUndoable (old, description);
    }

    void MuteLane::showMuteMenu (int step)
    {
        // Fixed when the menu opens, so the choice does what its text said even if the step
        // changes meanwhile. The rest of the mask is read at the answer, so other changes are
        // kept.
        const auto muted = isMuted (step);

        juce::PopupMenu menu;
        // Steps count from 0 in the code and from 1 on screen: step 4 is titled "Step 5".
        menu.addSectionHeader ("Step " + juce::String (step + 1));
        menu.addItem (1, muted ? "Unmute this step" : "Mute this step");
        menu.addItem (2, "Unmute every step", muteMask != 0);

        showViewMenu (*this, menu, columns().column (step, static_cast<float> (getHeight())).toNearestInt(),
                      [step, muted] (MuteLane& lane, int result)
                      {
                          if (result == 1)
                          {
                              const auto bit = stepBit (step);
                              lane.commitMask (muted ? (lane.muteMask & ~bit) : (lane.muteMask | bit), muted ? "Unmute step" : "Mute step");
                          }
                          else if (result == 2)
                          {
                              lane.commitMask (0, "Unmute every step");
                          }
                      });
    }

    //==============================================================================
    // Pointer

    void MuteLane::mouseDown (const juce::MouseEvent& e)
    {
        // Without a step area or a height there is no cell to press.
        const auto c = columns();
        if (! c.inStepArea (e.position.x) || getHeight() <= 0)
            return;

        const auto step = c.stepAtX (e.position.x);
        // Handled before a drag is started, so the drag and release events of a right-click find
        // dragging false and do nothing.
        if (e.mods.isRightButtonDown())
        {
            showMuteMenu (step);
            return;
        }

        // Alt makes no difference here.
        dragStartMask = muteMask;
        dragging = true;
        // The first cell decides for the whole drag. With steps 3 and 5 muted, pressing 3 and
        // dragging to 6 clears both and leaves 4 and 6 as they were.
        paintValue = ! isMuted (step);
        paintMute (step);
    }

    void MuteLane::mouseDrag (const juce::MouseEvent& e)
    {
        const auto c = columns();
        // The step area is tested only at the press; a drag that has begun goes on when the
        // pointer leaves it.
        if (dragging && c.hasSteps())
            paintMute (c.stepAtX (e.position.x));
    }

    void MuteLane::mouseUp (const juce::MouseEvent&)
    {
        if (! dragging)
            return;
        dragging = false;
        // One undo entry for the whole run. The press always changes its first cell, so there is
        // always something to undo.
        processor.setMuteMaskUndoable (dragStartMask, paintValue ? "Mute" : "Unmute");
    }

    //==============================================================================
    // Painting

    void MuteLane::paint (juce::Graphics& g)
    {
        const auto h = static_cast<float> (getHeight());
        const juce::Font bold11 (11.0f, juce::Font::bold), bold13 (13.0f, juce::Font::bold);
        g.fillAll (P::gridBackground);
        g.setColour (P::gridInk);
        // Drawn before the clip is narrowed to the steps, which would cut this legend off.
        drawFittedLabel (g, *this, "M", { 24.0f, 0.0f, 10.0f, h }, bold11, juce::Justification::centred);

        const auto c = columns();
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (c.stepAreaClip (h));
        // Lies under the cells, so the play position never covers a mute mark.
        paintPlayColumn (g, c, playStep, 0.0f, h);

        const auto steps = domain::unpackSteps (pattern);
        const auto count = domain::playingLength (pattern);
        // All 16 cells are drawn, because a step beyond the playing length can hold a mute too.
        for (int i = 0; i < 16; ++i)
        {
            const auto cell = cellArea (i);
            if (isMuted (i))
            {
                // A muted rest is dimmer, as there is no note to silence.
                g.setColour (steps[stepIndex (i)].state == domain::StepState::rest ? P::gridInkDim : P::gridInk);
                g.fillRoundedRectangle (cell, 3.0f);
                g.setColour (P::gridBackground);
                drawFittedLabel (g, *this, "M", cell, bold13, juce::Justification::centred);
            }
            else
            {
                paintClearLaneCell (g, cell);
            }

            // Drawn over the finished cell: with a length of 12, steps 12 to 15 are marked as
            // outside, muted or not.
            if (i >= count)
                paintLaneStepOutside (g, c, i, h);
        }
    }

    juce::String MuteLane::getTooltip()
    {
        return "Mute: click a step to silence it, drag to mute (or unmute) a run. The note stays in the pattern, hollow and crossed "
               "out, and comes back when you unmute. Muted steps are silent everywhere: here, MIDI out, MIDI files, and they are sent "
               "to the TD-3-MO as rests (it asks first). Right-click: unmute every step. In the roll, M mutes the selected notes.";
    }
}
