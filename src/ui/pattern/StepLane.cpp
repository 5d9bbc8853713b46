// The accent, slide and tie lanes: flags painted by press and drag, lane locks, the lock menu,
// the tie memory, the reset, and their painting.
#include "ui/pattern/StepLane.h"

#include "domain/NoteEdits.h"
#include "domain/OctaveRows.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/PianoRoll.h"
#include "ui/pattern/StepBits.h"

#include <cmath>

namespace qarn::ui
{
    using domain::Pattern;
    using domain::StepState;

    namespace
    {
        using P = PanelPalette;

        // What differs between the lanes in text, colour and dice face; the rules and edits branch
        // on kind in the methods below, so a further kind needs both.
        struct LaneKind
        {
            // laneWord() cuts the last letter off to get the singular, so each entry has to end in
            // a single s: "ties" gives "tie".
            const char* plural;
            const char* undoWord;   // the lane word, capitalised
            const char* letter;
            juce::Colour colour;
            int pips;
        };

        // Indexed by kind, so the order has to match the constants accents 0, slides 1 and ties 2.
        const LaneKind laneKinds[] = {
            { "accents", "Accent", "A", P::noteAccent, 2 },
            { "slides", "Slide", "S", P::noteSlide, 3 },
            { "ties", "Tie", "T", P::amber, 4 },
        };

        const LaneKind& kindInfo (int kind) noexcept
        {
            // The limit keeps the lookup inside the table even for the constructor's raw laneKind,
            // which arrives here before kind is set: 5 reads the ties entry, -1 the accents.
            return laneKinds[juce::jlimit (0, 2, kind)];
        }

        juce::Font bold (float height)
        {
            return { height, juce::Font::bold };
        }
    }

    //==============================================================================
    StepLane::ResetKey::ResetKey()
        : juce::Button ("reset")
    {
        // Both calls are needed to leave the keyboard focus where it is: the first stops the key
        // from taking it, but a click could still pass it to a parent.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void StepLane::ResetKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        const auto d = static_cast<float> (juce::jmax (getWidth() - 1, 0));
        const auto e = static_cast<float> (juce::jmax (getHeight() - 1, 0));
        const auto top = down ? 1.5f : 0.5f;

        auto face = P::gridKeyFace;
        if (highlighted)
            face = face.brighter (0.15f);
        g.setColour (face);
        g.fillRoundedRectangle ({ 0.5f, top, d, e }, 3.0f);
        g.setColour (P::gridInkDim);
        g.drawRoundedRectangle ({ 1.0f, top + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (e - 1.0f, 0.0f) }, 3.0f, 1.0f);

        // A circular arrow from about two o'clock round to just before twelve.
        const auto r = 0.28f * juce::jmin (d, e);
        const auto cx = d / 2.0f + 0.5f, cy = e / 2.0f + top;
        const auto ink = P::gridInk.withAlpha (isEnabled() ? 1.0f : 0.4f);
        constexpr auto startAngle = 1.0995574f, endAngle = 5.969026f;
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
        g.setColour (ink);
        g.strokePath (arc, juce::PathStrokeType (1.6f));

        // JUCE measures arc angles clockwise from twelve, hence sine for x and minus cosine for y.
        // At 63 degrees the arrowhead sits 0.89 r right of the centre and 0.45 r above it.
        const auto px = cx + r * std::sin (startAngle), py = cy - r * std::cos (startAngle);
        const auto m = 0.75f * r;
        juce::Path head;
        head.addTriangle (px - m, py - 0.9f * m, px + 0.9f * m, py - 0.15f * m, px - 0.2f * m, py + 0.9f * m);
        g.fillPath (head);
    }

    //==============================================================================
    StepLane::StepLane (VantorelAudioProcessor& owner, PianoRoll& rollToFollow, int laneKind)
        : dice (kindInfo (laneKind).pips, {}),
          processor (owner),
          roll (rollToFollow),
          kind (juce::jlimit (0, 2, laneKind)),
          pattern (owner.getEditedPattern())
    {
        setOpaque (true);
        // The lane repaints itself whole for everything but the play column.
        PaintCache::attachTo (*this, [this] (PaintKey& key)
                              {
                                  // These are the values the picture is drawn from;
                                  // dice.getRight() is among them because the lane letter starts
                                  // there. The play step stays out, since setPlayStep repaints its
                                  // columns itself.
                                  addPatternToKey (key, pattern);
                                  key.addBytesOf (locks).add (columns().stepWidth).add (dice.getRight()); });

        dice.setTooltip ("Randomize only the " + pluralName() + ": a new placement on the played steps, at the amount beside it. Nothing else changes. One undo step. "
                                                                "Hold Alt (Option) and click to clear the lane instead.");
        addAndMakeVisible (dice);

        resetKey.setTooltip ("Reset: every " + laneWord() + " in this lane off, except locked ones. The amount stays as it is. One undo step.");
        resetKey.onClick = [this]
        { resetLane(); };
        addAndMakeVisible (resetKey);
    }

    StepLane::~StepLane() = default;

    void StepLane::attachReroll (juce::Component& box, std::function<void()> reroll)
    {
        // The box stays the caller's: addAndMakeVisible takes no ownership, and the SafePointer
        // turns null when the box is deleted, which resized() checks for.
        amountBox = &box;
        addAndMakeVisible (box);
        dice.onAction = std::move (reroll);
        dice.onAltAction = [this]
        { resetLane(); };
        // The lane may have its size already, and then no resize would follow to place the new
        // child.
        resized();
    }

    void StepLane::resized()
    {
        const auto h = getHeight();
        // A height of 24 gives a dice of side 20 at y 2 with its right edge at 22, which leaves 12
        // px for the letter before the box at x 34. A height under 2 gives side 0.
        const auto s = juce::jmax (juce::jmin (h - 2, 20), 0);
        dice.setBounds (2, (h - s) / 2, s, s);
        if (auto* box = amountBox.getComponent())
        {
            box->setBounds (34, 2, 26, juce::jmax (h - 4, 12));
            box->setVisible (true);
        }
    }

    //==============================================================================
    // State operations

    void StepLane::setPattern (const Pattern& newPattern)
    {
        if (newPattern == pattern)
            return;
        pattern = newPattern;
        repaint();
    }

    void StepLane::setLocks (const domain::StepLocks& newLocks)
    {
        if (newLocks == locks)
            return;
        locks = newLocks;
        repaint();
    }

    void StepLane::setPlayStep (int step)
    {
        movePlayColumn (*this, columns(), playStep, step);
    }

    //==============================================================================
    // What the lane shows

    juce::String StepLane::pluralName() const
    {
        return kindInfo (kind).plural;
    }

    juce::String StepLane::laneWord() const
    {
        return pluralName().dropLastCharacters (1);
    }

    StepColumns StepLane::columns() const noexcept
    {
        return roll.columns();
    }

    juce::Rectangle<float> StepLane::cellArea (int step) const noexcept
    {
        return columns().cell (step, 1.5f, static_cast<float> (getHeight()) - 3.0f);
    }

    bool StepLane::flagAt (const Pattern& p, int step) const noexcept
    {
        if (step < 0 || step > 15)
            return false;
        // Accent and slide count on a note step alone, so a value left on a rest or tie neither
        // shows as a flag nor is cleared by resetLane().
        const auto s = domain::unpackSteps (p)[stepIndex (step)];
        switch (kind)
        {
        case accents: return s.state == StepState::note && s.accent != 0;
        case slides: return s.state == StepState::note && s.slide != 0;
        default: return s.state == StepState::tie;
        }
    }

    bool StepLane::isEligible (int step) const noexcept
    {
        if (step < 0 || step > 15)
            return false;
        const auto steps = domain::unpackSteps (pattern);
        const auto state = steps[stepIndex (step)].state;
        if (kind != ties)
            return state == StepState::note;
        // With note, tie, rest, rest, step 2 qualifies through the tie before it and step 3 does
        // not. Without the step > 0 test, stepIndex would hold -1 to 0 and step 0 would count as
        // its own predecessor.
        return state == StepState::tie || (step > 0 && steps[stepIndex (step - 1)].state != StepState::rest);
    }

    std::uint32_t& StepLane::lanePlane (domain::StepLocks& l) const noexcept
    {
        return kind == accents ? l.accent : (kind == slides ? l.slide : l.tie);
    }

    bool StepLane::isLaneLocked (int step) const noexcept
    {
        // lanePlane needs locks it may change, which a const method cannot give from the member,
        // so it gets a copy. A step outside 0..15 has no bit and reads as unlocked.
        auto copy = locks;
        return (lanePlane (copy) & stepBit (step)) != 0;
    }

    Pattern StepLane::withFlag (const Pattern& p, int step, bool on) const noexcept
    {
        switch (kind)
        {
        case accents: return domain::setAccent (p, step, on);
        case slides: return domain::setSlide (p, step, on);
        default: return domain::setTie (p, step, on);
        }
    }

    //==============================================================================
    // Edits

    void StepLane::paintStep (int step)
    {
        auto result = withFlag (pattern, step, paintValue);

        // An unchanged result must not touch the memory: another drag event over a step that is a
        // tie by now would store that tie as no note and lose the one remembered.
        if (kind == ties && result != pattern)
        {
            // A new slot starts with sixteen absent entries.
            auto& entry = tieMemory[processor.getCurrentSlot()][stepIndex (step)];
            const auto before = domain::unpackSteps (pattern)[stepIndex (step)];
            if (paintValue)
            {
                // A tie over a rest replaces no note, so an older memory of the step goes.
                entry = { before, before.state == StepState::note };
            }
            else if (entry.present)
            {
                // The tie gives back the note it replaced; a byte beyond C4 or with bit 7 comes
                // back as the pitch it stood for.
                result = domain::setNoteAt (result, step, domain::clampPitch (entry.step.note));
                // setNoteAt comes first because the two flags count on a note step alone.
                result = domain::setAccent (result, step, entry.step.accent != 0);
                result = domain::setSlide (result, step, entry.step.slide != 0);
                // Each memory is given back once; a tie that later reaches this step by another
                // way then brings no old note.
                entry.present = false;
            }
        }

        if (result == pattern)
            return;
        // The lane's copy is set before the processor's, so the next drag event builds on it and
        // the panel's hand-back compares equal in setPattern.
        pattern = result;
        repaint();
        processor.setEditedPattern (result);
    }

    void StepLane::resetLane()
    {
        // The member stays as it is; the lane shows the result when the panel hands it back. With
        // accents on 0, 4 and 8 and 4 locked, only 4 stays on.
        auto result = pattern;
        for (int s = 0; s < 16; ++s)
            if (! isLaneLocked (s) && flagAt (result, s))
                result = withFlag (result, s, false);

        if (result != pattern)
            processor.editPattern (result, "Reset " + pluralName());
    }

    void StepLane::storeLocks (const domain::StepLocks& newLocks)
    {
        // Set here first, so the same locks handed back by the panel make setLocks return at once.
        // The processor keeps locks per slot, hence the slot number.
        locks = newLocks;
        processor.setLocks (processor.getCurrentSlot(), locks);
        repaint();
    }

    void StepLane::setLaneLock (int step, bool on)
    {
        auto copy = locks;
        auto& bits = lanePlane (copy);
        bits = withStepRange (bits, step, step, on);
        storeLocks (copy);
    }

    void StepLane::showLockMenu (int step)
    {
        // Both states are read when the menu opens and captured, so a choice reverses the tick the
        // user saw.
        const auto laneLocked = isLaneLocked (step);
        const auto full = locks.isFullyLocked (step);

        juce::PopupMenu menu;
        menu.addSectionHeader ("Step " + juce::String (step + 1));
        menu.addItem (1, "Lock " + laneWord() + " (the randomizer leaves it " + (flagAt (pattern, step) ? "on" : "off") + ")", true, laneLocked);
        menu.addItem (2, "Lock the whole step (note, octave, accent, slide, tie)", true, full);

        showViewMenu (*this, menu, columns().column (step, static_cast<float> (getHeight())).toNearestInt(),
                      [step, laneLocked, full] (StepLane& lane, int result)
                      {
                          if (result == 1)
                          {
                              lane.setLaneLock (step, ! laneLocked);
                          }
                          else if (result == 2)
                          {
                              // Copied at the moment of choice, so lock changes made on other
                              // steps while the menu was open are kept.
                              auto copy = lane.locks;
                              copy.setStep (step, ! full);
                              lane.storeLocks (copy);
                          }
                      });
    }

    //==============================================================================
    // Pointer

    void StepLane::mouseDown (const juce::MouseEvent& e)
    {
        // The dice and the amount box are children; their events are theirs.
        if (e.eventComponent != this)
            return;

        // Without a step area or a height there is no cell to press.
        const auto c = columns();
        if (! c.inStepArea (e.position.x) || getHeight() <= 0)
            return;

        const auto step = c.stepAtX (e.position.x);
        if (e.mods.isRightButtonDown())
        {
            showLockMenu (step);
        }
        else if (e.mods.isAltDown())
        {
            setLaneLock (step, ! isLaneLocked (step));
        }
        else
        {
            // Kept before the first edit, because paintStep overwrites pattern and the processor's
            // copy at once and mouseUp needs the earlier state for the undo step.
            dragStartPattern = pattern;
            dragging = true;
            // Decided once per press: starting on a set step makes the whole drag clear, so the
            // flags it crosses do not alternate.
            paintValue = ! flagAt (pattern, step);
            paintStep (step);
        }
    }

    void StepLane::mouseDrag (const juce::MouseEvent& e)
    {
        const auto c = columns();
        // dragging is set by a plain press alone, so a drag after a lock click or the menu edits
        // nothing.
        if (e.eventComponent != this || ! dragging || ! c.hasSteps())
            return;
        paintStep (c.stepAtX (e.position.x));
    }

    void StepLane::mouseUp (const juce::MouseEvent& e)
    {
        if (e.eventComponent != this || ! dragging)
            return;
        dragging = false;
        // The live writes made no undo step, so the whole drag becomes one here, named by the
        // press: "Accent on" or "Tie off".
        processor.recordPatternChange (dragStartPattern, juce::String (kindInfo (kind).undoWord) + (paintValue ? " on" : " off"));
    }

    //==============================================================================
    // Painting

    void StepLane::paint (juce::Graphics& g)
    {
        const auto h = static_cast<float> (getHeight());
        const auto& info = kindInfo (kind);
        g.fillAll (P::gridBackground);

        // The letter between the dice and the amount box.
        const auto diceRight = static_cast<float> (dice.getRight());
        g.setColour (P::gridInk);
        drawFittedLabel (g, *this, info.letter, { diceRight, 0.0f, juce::jmax (34.0f - diceRight, 0.0f), h }, bold (11.0f),
                         juce::Justification::centred);

        const auto c = columns();
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (c.stepAreaClip (h));
        paintPlayColumn (g, c, playStep, 0.0f, h);

        const auto count = domain::playingLength (pattern);
        for (int i = 0; i < 16; ++i)
        {
            const auto cell = cellArea (i);
            const auto locked = isLaneLocked (i);
            const auto flag = flagAt (pattern, i);

            if (flag)
            {
                const auto colour = info.colour;
                g.setColour (locked ? lockDimmed (colour) : colour);
                g.fillRoundedRectangle (cell, 3.0f);
                // The hatch goes under the letter here, so the letter stays readable; an unflagged
                // cell gets its hatch further down.
                if (locked)
                    paintLockHatch (g, cell, 3.0f);
                g.setColour (locked ? P::lockedLabel : P::black);
                drawFittedLabel (g, *this, info.letter, cell, bold (13.0f), juce::Justification::centred);
            }
            else if (isEligible (i))
            {
                paintClearLaneCell (g, cell);
            }
            else
            {
                g.setColour (i < count ? P::gridLine.brighter (0.5f) : P::gridInkDim);
                g.fillRect (juce::Rectangle<float> (cell.getX() + cell.getWidth() / 2.0f - 4.0f, 1.5f + cell.getHeight() / 2.0f - 1.0f, 8.0f, 2.0f));
            }

            if (locked)
            {
                if (! flag)
                    paintLockHatch (g, cell, 3.0f);
                paintLockBadge (g, cell, 3.5f);
            }

            // Last, so the marking of steps past the playing length lies over flag, hatch and
            // badge alike. With a length of 12 that is steps 12 to 15.
            if (i >= count)
                paintLaneStepOutside (g, c, i, h);
        }
    }
}
