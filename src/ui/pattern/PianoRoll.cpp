// The piano roll's construction, state operations, geometry, selection, row actions, locks,
// mutes and the row keys of the key column.
#include "ui/pattern/PianoRoll.h"

#include "domain/NoteEdits.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/StepBits.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qarn::ui
{
    using domain::NoteSpan;
    using domain::Pattern;

    namespace
    {
        // Rows count semitones above the scale root inside one octave row. Running from 0 to 12
        // gives 13 rows, so the root has a row at the bottom and again at the top.
        constexpr int topRow = 12;
    }

    //==============================================================================
    PianoRoll::PianoRoll (VantorelAudioProcessor& owner, const platform::Clock& clockToUse)
        : processor (owner),
          pattern (owner.getEditedPattern()),
          spans (domain::noteSpans (pattern)),
          clock (clockToUse),
          altMode (AltMode::shared())
    {
        setOpaque (true);
        // The roll repaints itself whole for everything but the play column, the row keys and
        // their fade, which repaint their own areas; the key holds the rest.
        PaintCache::attachTo (*this, [this] (PaintKey& key)
                              {
                                  // The pattern, bands, locks, mutes, scale, selection and gesture
                                  // state that a whole repaint depends on go into the key. New
                                  // state that changes the picture must be added here, or get its
                                  // own repaint area, or the cached image may be shown stale.
                                  addPatternToKey (key, pattern);
                                  key.addBytesOf (octaveBands).addBytesOf (locks).add (muteMask).add (scale.root).add (static_cast<int> (scale.mask));
                                  key.add (fold).add (hiddenNotes).add (selection).add (static_cast<int> (gesture)).add (rubberBand); });
        setWantsKeyboardFocus (true);
        // The geometry methods look rows up in this list, so it is filled once here and again
        // whenever scale or fold changes.
        rebuildRows();
        altMode->addChangeListener (this);

        // A click only reports through onToggleFold. The lit state is set by setScale, so the
        // button shows the fold that is really in force.
        foldButton.setClickingTogglesState (false);
        // Neither clicks nor tabbing move focus to the button, so key presses keep going to the
        // roll.
        foldButton.setWantsKeyboardFocus (false);
        foldButton.setMouseClickGrabsKeyboardFocus (false);
        foldButton.setColour (juce::TextButton::buttonOnColourId, PanelPalette::lampOn);
        foldButton.setColour (juce::TextButton::textColourOnId, PanelPalette::black);
        foldButton.setTooltip ("F: fold to scale (the same switch as in the tools). On: only the scale's notes have rows, taller.");
        foldButton.onClick = [this]
        {
            if (onToggleFold != nullptr)
                onToggleFold();
        };
        addAndMakeVisible (foldButton);
    }

    PianoRoll::~PianoRoll()
    {
        // The timer callback reads the roll and the shared AltMode keeps a pointer to its
        // listeners, so both ties are cut before the members go.
        lingerTimer.stopTimer();
        altMode->removeChangeListener (this);
    }

    void PianoRoll::resized()
    {
        // The button moves down with the hidden-notes strip: its y is 4 without the strip and 20
        // with it. That is why updateHiddenNotes calls resized itself.
        foldButton.setBounds (6, 4 + juce::roundToInt (hiddenStripHeight()), 20, 18);
    }

    //==============================================================================
    // State operations

    void PianoRoll::setPattern (const Pattern& newPattern)
    {
        if (newPattern == pattern)
            return;
        // The order matters: the spans come from the new pattern, pruneSelection reads the spans,
        // and updateHiddenNotes reads both the spans and the pattern.
        pattern = newPattern;
        spans = domain::noteSpans (pattern);
        pruneSelection();
        updateHiddenNotes();
        repaint();
    }

    void PianoRoll::setOctaveBands (const domain::OctaveBands& bands)
    {
        // While a gesture runs the roll keeps its own bands. A value arriving then is dropped, not
        // stored for later, so the caller has to send it again.
        if (isGestureRunning() || bands == octaveBands)
            return;
        octaveBands = bands;
        updateHiddenNotes();
        repaint();
    }

    void PianoRoll::setScale (domain::ScaleSpec newScale, bool shouldFold)
    {
        if (newScale == scale && shouldFold == fold)
            return;
        scale = newScale;
        fold = shouldFold;
        // Sent without notification, since the button only mirrors the state.
        foldButton.setToggleState (fold, juce::dontSendNotification);
        // Rows come first, because updateHiddenNotes counts the notes whose row is no longer in
        // the list.
        rebuildRows();
        updateHiddenNotes();
        // Needed even after updateHiddenNotes, which returns without repainting when the count
        // stays the same.
        repaint();
    }

    void PianoRoll::setSnapToScale (bool shouldSnap)
    {
        snapToScale = shouldSnap;
    }

    // Display only: the locks are shown but not written to the processor. Edits made in the roll
    // go through setLocks instead.
    void PianoRoll::showLocks (const domain::StepLocks& newLocks)
    {
        if (newLocks == locks)
            return;
        locks = newLocks;
        repaint();
    }

    // Display only, like showLocks. A mute edit made in the roll goes through storeMuteMask, which
    // also informs the processor.
    void PianoRoll::setMuteMask (std::uint32_t mask)
    {
        if (mask == muteMask)
            return;
        muteMask = mask;
        repaint();
    }

    void PianoRoll::setPlayStep (int step)
    {
        if (step == playStep)
            return;
        // Only the column that was left and the one that was entered are repainted, so playback
        // does not redraw the whole roll. Going from step 15 to 0 repaints those two columns; a
        // value outside 0 to 15 has no column and is skipped.
        const auto old = playStep;
        playStep = step;
        const auto c = columns();
        for (const auto s : { old, step })
            if (s >= 0 && s < 16)
                repaint (c.playColumnRepaintArea (s, getHeight()));
    }

    //==============================================================================
    // Geometry

    StepColumns PianoRoll::columns() const noexcept
    {
        return StepColumns::forRollWidth (static_cast<float> (getWidth()));
    }

    float PianoRoll::hiddenStripHeight() const noexcept
    {
        // The strip takes space only while some note has no visible row. gridTop builds on this
        // height, so the whole grid shifts by 16 pixels when the strip appears or goes.
        return hiddenNotes > 0 ? 16.0f : 0.0f;
    }

    float PianoRoll::gridTop() const noexcept
    {
        return hiddenStripHeight() + headerHeight;
    }

    juce::Rectangle<float> PianoRoll::gridBounds() const noexcept
    {
        const auto top = gridTop();
        // Clamped at zero, so a component smaller than its key column or header gives an empty
        // grid and not a negative size.
        return { keyColumnWidth, top, juce::jmax (static_cast<float> (getWidth()) - keyColumnWidth, 0.0f),
                 juce::jmax (static_cast<float> (getHeight()) - top, 0.0f) };
    }

    float PianoRoll::stepWidth() const noexcept
    {
        return columns().stepWidth;
    }

    float PianoRoll::stepX (int step) const noexcept
    {
        return columns().stepX (step);
    }

    int PianoRoll::stepAtX (float x) const noexcept
    {
        return columns().stepAtX (x);
    }

    float PianoRoll::rowHeight() const noexcept
    {
        // The rows share the grid height evenly. At 260 pixels the 13 unfolded rows are 20 high; a
        // folded seven-note scale that includes its root has 8 rows of 32.5.
        return gridBounds().getHeight() / static_cast<float> (juce::jmax (static_cast<int> (rows.size()), 1));
    }

    float PianoRoll::rowTop (int index) const noexcept
    {
        return gridTop() + static_cast<float> (index) * rowHeight();
    }

    // Turns a semitone row into its position from the top, or -1 when folding has removed that
    // row. Without folding, row 12 is at index 0 and row 0 at index 12.
    int PianoRoll::rowIndexOf (int row) const noexcept
    {
        const auto found = std::find (rows.begin(), rows.end(), row);
        return found == rows.end() ? -1 : static_cast<int> (found - rows.begin());
    }

    float PianoRoll::rowCentreY (int row) const noexcept
    {
        const auto index = rowIndexOf (row);
        return index < 0 ? -1.0f : rowTop (index) + rowHeight() / 2.0f;
    }

    int PianoRoll::rowAtY (float y) const noexcept
    {
        if (rows.empty())
            return 0;

        const auto rh = rowHeight();
        // Points above or below the grid land on the nearest edge row. The limits are tested on
        // the float, so a far-off y is never cast to int. With unfolded rows of 20 pixels, a point
        // 45 below the grid top gives floor (2.25) = 2, which is row 10.
        const auto index = rh > 0.0f ? std::floor ((y - gridTop()) / rh) : 0.0f;
        const auto last = static_cast<int> (rows.size()) - 1;
        if (! (index > 0.0f))
            return rows.front();
        if (index >= static_cast<float> (last))
            return rows.back();
        return rows[static_cast<std::size_t> (index)];
    }

    // Works out the octave row of every step from the pattern, the bands and the root. Loops over
    // spans fetch it once and pass it to the displayRow and noteRect overloads, so it is not
    // computed again for each note.
    domain::OctaveRows PianoRoll::stepRows() const
    {
        return domain::stepOctaveRows (pattern, octaveBands, scale.root);
    }

    int PianoRoll::displayRow (const NoteSpan& span) const
    {
        return displayRow (span, stepRows());
    }

    int PianoRoll::displayRow (const NoteSpan& span, const domain::OctaveRows& stepRowsNow) const noexcept
    {
        // A clamped pitch of 40 in octave row 3 with root 0 gives 40 - 36 = 4. A pitch outside its
        // step's octave is pinned to row 0 or 12, so an edge row can hold notes whose pitch
        // differs from the row's own.
        return juce::jlimit (0, topRow, domain::clampPitch (span.pitch) - 12 * stepRowsNow[stepIndex (span.first)] - scale.root);
    }

    juce::Rectangle<float> PianoRoll::noteRect (const NoteSpan& span) const
    {
        return noteRect (span, stepRows());
    }

    juce::Rectangle<float> PianoRoll::noteRect (const NoteSpan& span, const domain::OctaveRows& stepRowsNow) const
    {
        const auto row = displayRow (span, stepRowsNow);
        // A note on a folded-away row gets an empty rectangle. hitTestNote and notesInRow rely on
        // that to leave hidden notes out.
        if (rowIndexOf (row) < 0)
            return {};

        // The span is cut to the 16 visible steps and keeps at least one step of width. A span
        // from 4 to 6 is three step widths wide.
        const auto first = juce::jlimit (0, 15, span.first);
        const auto last = juce::jlimit (first, 15, span.last);
        const auto rh = rowHeight();
        return { stepX (first), rowCentreY (row) - rh / 2.0f, static_cast<float> (last - first + 1) * stepWidth(), rh };
    }

    PianoRoll::NoteHit PianoRoll::hitTestNote (juce::Point<float> point) const
    {
        if (! gridBounds().contains (point))
            return {};

        const auto stepRowsNow = stepRows();
        for (const auto& span : spans)
        {
            const auto r = noteRect (span, stepRowsNow);
            if (r.isEmpty() || ! r.contains (point))
                continue;
            // The flag is true near the right end of the note, within 35 percent of its width but
            // at most 8 pixels. A note 20 wide has a 7 pixel zone, one 40 wide has 8. If
            // rectangles overlap, the first span in the list wins.
            return { span, point.x > r.getRight() - juce::jmin (0.35f * r.getWidth(), 8.0f) };
        }
        return {};
    }

    int PianoRoll::pitchForRow (int row, int octaveRow) const noexcept
    {
        return domain::foldPitch (row, octaveRow, scale.root);
    }

    float PianoRoll::lingerAlpha() const noexcept
    {
        // Full strength for 450 ms, then a straight fade over 350 ms: at 625 ms the value is 0.5,
        // and from 800 ms on it is 0, which ends the linger timer.
        const auto t = clock.nowMs() - lingerStartMs;
        if (t < 450.0)
            return 1.0f;
        return juce::jlimit (0.0f, 1.0f, static_cast<float> (1.0 - (t - 450.0) / 350.0));
    }

    //==============================================================================
    // Model operations

    bool PianoRoll::isSelected (int step) const noexcept
    {
        // The selection holds one bit per note, at the step where the note starts. Steps inside a
        // longer note have no bit of their own.
        return (selection & stepBit (step)) != 0;
    }

    bool PianoRoll::isAltHeld() const noexcept
    {
        return altMode->isAltDown();
    }

    void PianoRoll::selectOnly (int note)
    {
        anchor = note;
        selection = stepBit (note);
    }

    void PianoRoll::pruneSelection()
    {
        // The mask is rebuilt from the current spans, so bits of deleted or moved notes drop out.
        // A span that starts with a tie has no start of its own and cannot stay selected.
        std::uint32_t kept = 0;
        for (const auto& span : spans)
            if (! span.startsWithTie)
                kept |= selection & stepBit (span.first);
        selection = kept;

        // The anchor has to be one of the selected notes; if its note is gone, lowestStep picks
        // another from what is left.
        if (! isSelected (anchor))
            anchor = lowestStep (selection);
    }

    // Maps a step inside a held note to the note's start: with a note over steps 4 to 6, step 5
    // gives 4. A step without a note is returned unchanged.
    int PianoRoll::noteStartAt (const Pattern& p, int step)
    {
        const auto span = domain::spanContaining (domain::noteSpans (p), step);
        return span ? span->first : step;
    }

    int PianoRoll::snapPitch (int pitch, const juce::ModifierKeys& modifiers) const
    {
        // Alt inverts the snap setting. With snapping on, Alt leaves the pitch free; with snapping
        // off, Alt snaps it. The pitch passes unchanged when both are on or both are off.
        if (modifiers.isAltDown() == snapToScale)
            return pitch;
        return domain::snapToScale (scale, pitch, 48);
    }

    int PianoRoll::scaleDegreesUpTo (int n) const noexcept
    {
        int count = 0;
        // Both ends count, and the mask repeats every 12 semitones. For a major scale n = 4 gives
        // 3 (0, 2 and 4), and n = 12 gives 8 because the root counts twice. A negative n gives 0.
        for (int i = 0; i <= n; ++i)
            if ((scale.mask >> (i % 12)) & 1)
                ++count;
        return count;
    }

    void PianoRoll::pushOctaveBands()
    {
        processor.setOctaveBands (processor.getCurrentSlot(), octaveBands);
    }

    void PianoRoll::applyLive (const Pattern& p)
    {
        // Bands go out even if the pattern is unchanged, since an edit can change a step's band
        // alone.
        pushOctaveBands();
        if (p == pattern)
            return;
        // The roll takes the pattern before the processor does, so a setPattern call with the same
        // pattern returns early. Unlike setPattern, this leaves the selection and the hidden-note
        // count alone, so the grid does not shift.
        pattern = p;
        spans = domain::noteSpans (pattern);
        repaint();
        processor.setEditedPattern (p);
    }

    void PianoRoll::commitEdit (const Pattern& p, const juce::String& description, int note)
    {
        // Editing a note that is part of a selection keeps the whole selection and only moves the
        // anchor; any other note becomes the only one selected. The row actions pass -1, as they
        // concern no single note.
        if (note >= 0 && isSelected (note))
            anchor = note;
        else
            selectOnly (note);

        // An unchanged pattern makes no edit, and the repaint shows the selection. Otherwise the
        // roll's own copy is not touched here: it changes when setPattern receives the edited
        // pattern.
        if (p == pattern)
            repaint();
        else
            processor.editPattern (p, description);
    }

    void PianoRoll::rebuildRows()
    {
        rows.clear();
        // Rows are stored from the top down, which rowTop and rowAtY depend on. The remainder
        // makes row 12 follow the root's bit, so both root rows appear or vanish together.
        for (int r = topRow; r >= 0; --r)
            if (! fold || ((scale.mask >> (r % 12)) & 1) != 0)
                rows.push_back (r);

        // A fold that leaves no row at all shows all 13, so the list is never empty after this
        // method.
        if (rows.empty())
            for (int r = topRow; r >= 0; --r)
                rows.push_back (r);
    }

    void PianoRoll::updateHiddenNotes()
    {
        const auto stepRowsNow = stepRows();
        // Counts only notes with a real start; continuations from a tie are left out, as they are
        // in the selection.
        const auto count = static_cast<int> (std::count_if (spans.begin(), spans.end(), [&] (const NoteSpan& span)
                                                            { return ! span.startsWithTie && rowIndexOf (displayRow (span, stepRowsNow)) < 0; }));
        if (count == hiddenNotes)
            return;
        // The count is stored before resized runs, because the button's place depends on the strip
        // height derived from it.
        hiddenNotes = count;
        resized();
        repaint();
    }

    //==============================================================================
    // Selection

    void PianoRoll::selectAll()
    {
        selection = 0;
        anchor = -1;
        for (const auto& span : spans)
        {
            if (span.startsWithTie)
                continue;
            selection |= stepBit (span.first);
            // The first note in span order becomes the anchor.
            if (anchor < 0)
                anchor = span.first;
        }
        repaint();
    }

    std::vector<int> PianoRoll::notesInRow (int row) const
    {
        std::vector<int> found;
        const auto stepRowsNow = stepRows();
        for (const auto& span : spans)
        {
            if (span.startsWithTie)
                continue;
            const auto r = noteRect (span, stepRowsNow);
            // A note counts only if it is drawn, so the row actions never touch notes hidden by
            // folding. The row compared is the displayed one, so notes pinned to an edge row by
            // displayRow belong to that row.
            if (r.getWidth() > 0.0f && r.getHeight() > 0.0f && displayRow (span, stepRowsNow) == row)
                found.push_back (span.first);
        }
        return found;
    }

    void PianoRoll::selectRow (int row, bool add)
    {
        // When adding, an existing anchor stays; a note of this row becomes the anchor only if
        // there was none.
        if (! add)
        {
            anchor = -1;
            selection = 0;
        }
        for (const auto step : notesInRow (row))
        {
            selection |= stepBit (step);
            if (anchor < 0)
                anchor = step;
        }
        repaint();
    }

    std::optional<NoteSpan> PianoRoll::anchorSpan() const
    {
        // The anchor is matched against span starts only; an anchor of -1 or one without a note
        // gives no span.
        for (const auto& span : spans)
            if (span.first == anchor)
                return span;
        return std::nullopt;
    }

    //==============================================================================
    // Row actions

    juce::String PianoRoll::rowName (int row) const
    {
        // Rows 0 and 12 have the same pitch class, so the suffix is what tells the two names
        // apart.
        auto name = juce::String (domain::pitchClassName (row + scale.root));
        if (row == topRow)
            name << " (top row)";
        else if (row == 0)
            name << " (bottom row)";
        return name;
    }

    void PianoRoll::placeRowNote (Pattern& p, int row, int step)
    {
        // The note lands in the step's octave row, which the step keeps as its band.
        const auto o = domain::stepOctaveRows (p, octaveBands, scale.root)[stepIndex (step)];
        // This writes to the roll's bands only. Callers run pushOctaveBands after their loop so
        // the processor gets them too.
        octaveBands[stepIndex (step)] = static_cast<std::int8_t> (o);
        p = domain::setNoteAt (p, step, pitchForRow (row, o));
    }

    void PianoRoll::deleteRow (int row)
    {
        auto p = pattern;
        // The steps are collected from the unedited pattern, and the deletions gather in a copy,
        // so the row is cleared in a single edit. No band changes, so none are pushed.
        for (const auto step : notesInRow (row))
            p = domain::deleteNoteAt (p, step);

        commitEdit (p, "Delete row " + rowName (row), -1);
    }

    void PianoRoll::paintRow (int row)
    {
        auto p = pattern;
        // First pass: each existing note is moved to the row at its start step. It walks the spans
        // of the original pattern while the copy changes.
        for (const auto& span : domain::noteSpans (pattern))
            if (! span.startsWithTie)
                placeRowNote (p, row, span.first);

        const auto count = domain::playingLength (p);
        // Second pass: only steps within the playing length that no note covers get a new one. The
        // spans are read afresh each time because every placed note changes the copy.
        for (int i = 0; i < count; ++i)
            if (! domain::spanContaining (domain::noteSpans (p), i))
                placeRowNote (p, row, i);

        // The bands go out before the pattern edit, so the processor already has the octave rows
        // the new notes were placed in.
        pushOctaveBands();
        commitEdit (p, "Paint row " + rowName (row), -1);
    }

    void PianoRoll::fillRow (int row, bool everyStep)
    {
        auto p = pattern;
        const auto count = domain::playingLength (p);

        // Ties are removed first so that every step can hold its own note. With a note on step 0
        // tied over step 1, filling every step gives two notes; filling only the empty ones skips
        // both steps.
        if (everyStep)
            for (int i = 0; i < count; ++i)
                if (domain::unpackSteps (p)[stepIndex (i)].state == domain::StepState::tie)
                    p = domain::setTie (p, i, false);

        for (int i = 0; i < count; ++i)
            if (everyStep || ! domain::spanContaining (domain::noteSpans (p), i))
                placeRowNote (p, row, i);

        pushOctaveBands();
        commitEdit (p, (everyStep ? "Fill row " : "Fill empty steps with ") + rowName (row), -1);
    }

    //==============================================================================
    // Locks and mutes

    void PianoRoll::setLocks (const domain::StepLocks& newLocks)
    {
        // The roll's copy and the processor's copy for the current slot are set together.
        locks = newLocks;
        processor.setLocks (processor.getCurrentSlot(), newLocks);
        repaint();
    }

    void PianoRoll::setNoteLockRange (int first, int last, bool on)
    {
        // Starting from a copy keeps all other locks as they are; only the note locks in the range
        // change.
        auto copy = locks;
        copy.note = withStepRange (copy.note, first, last, on);
        setLocks (copy);
    }

    void PianoRoll::setMutes (int first, int last, bool muted, const juce::String& description)
    {
        storeMuteMask (withStepRange (muteMask, first, last, muted), description);
    }

    void PianoRoll::storeMuteMask (std::uint32_t m, const juce::String& description)
    {
        if (m == muteMask)
            return;

        // The former mask is kept before it is overwritten, because setMuteMaskUndoable needs it
        // after the new one is already in force.
        const auto old = muteMask;
        muteMask = m;
        repaint();
        processor.setMuteMask (processor.getCurrentSlot(), m);
        processor.setMuteMaskUndoable (old, description);
    }

    //==============================================================================
    // Row keys and the fade

    int PianoRoll::rowKeyAt (juce::Point<float> point, int& row) const
    {
        // The row is reported even when the result is -1, as long as the point is in the key
        // column beside the grid. updateHover uses that to tell a gap between keys from being off
        // the rows; off the rows both values are -1.
        row = -1;
        const auto grid = gridBounds();
        if (! (point.x < 64.0f && point.y >= grid.getY() && point.y < grid.getBottom()))
            return -1;

        row = rowAtY (point.y);
        const auto rh = rowHeight();
        // Keys are inset 2 pixels at the top and bottom: in a 20 pixel row they reach from offset
        // 2 up to 18. Rows of 4 pixels or less have no key to hit.
        const auto top = rowCentreY (row) - rh / 2.0f + 2.0f;
        if (point.y < top || point.y >= top + juce::jmax (rh - 4.0f, 0.0f))
            return -1;

        for (int k = 0; k < 3; ++k)
        {
            // Three keys of 16 pixels with gaps of 2: x from 7 to 23, 25 to 41 and 43 to 59, the
            // right edge excluded.
            const auto left = 7.0f + 18.0f * static_cast<float> (k);
            if (point.x >= left && point.x < left + 16.0f)
                return k;
        }
        return -1;
    }

    juce::Rectangle<int> PianoRoll::rowKeysArea (int row) const
    {
        const auto rh = rowHeight();
        // Three pixels wider than the row above and below, so anything drawn slightly past the row
        // edge is refreshed as well.
        return { 2, juce::roundToInt (rowCentreY (row) - rh / 2.0f - 3.0f), 62, juce::roundToInt (juce::jmax (rh + 6.0f, 0.0f)) };
    }

    void PianoRoll::updateHover (juce::Point<float> point)
    {
        int row = -1;
        const auto zone = rowKeyAt (point, row);
        if (row == hoverRow && zone == hoverZone)
            return;

        // Both the row that was left and the one entered are repainted, so the old highlight does
        // not stay behind.
        if (hoverRow >= 0)
            repaint (rowKeysArea (hoverRow));
        if (row >= 0)
            repaint (rowKeysArea (row));

        if (row < 0)
        {
            // Leaving the rows with Alt held keeps the last row's keys on show and starts their
            // fade. A row still fading from before is repainted first, as only one can linger.
            if (hoverRow >= 0 && isAltHeld())
            {
                if (lingerRow >= 0)
                    repaint (rowKeysArea (lingerRow));
                lingerRow = hoverRow;
                lingerStartMs = clock.nowMs();
                lingerTimer.startTimer (33);
            }
        }
        else if (lingerRow >= 0)
        {
            // Entering any row ends the fade at once.
            repaint (rowKeysArea (lingerRow));
            lingerRow = -1;
            lingerTimer.stopTimer();
        }

        // Updated last, since the steps above still need the row the pointer came from.
        hoverRow = row;
        hoverZone = zone;
    }

    void PianoRoll::LingerTimer::timerCallback()
    {
        if (roll.lingerRow >= 0)
        {
            // The area is repainted before the end is tested. Painting happens later, so on the
            // last tick it already finds no lingering row and clears the keys.
            const auto rh = roll.rowHeight();
            roll.repaint (2, juce::roundToInt (roll.rowCentreY (roll.lingerRow) - rh / 2.0f + 1.0f - 4.0f), 62,
                          juce::roundToInt (juce::jmax (rh - 2.0f + 8.0f, 0.0f)));
        }
        if (roll.lingerRow < 0 || roll.lingerAlpha() <= 0.0f)
        {
            roll.lingerRow = -1;
            stopTimer();
        }
    }

    void PianoRoll::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // A change of the Alt state alters how the keys look without any mouse move, so the
        // hovered row is refreshed here.
        if (hoverRow >= 0)
            repaint (rowKeysArea (hoverRow));
    }

    juce::String PianoRoll::getTooltip()
    {
        if (! isAltHeld() || hoverRow < 0)
            return {};

        const auto name = rowName (hoverRow);
        // The zone is the key index from rowKeyAt; -1, on a row but not on a key, falls to the
        // general hint.
        switch (hoverZone)
        {
        case 0: return "C: clear. Every note on " + name + " is deleted. One undo step.";
        case 1: return "F: fill. Every empty step gets " + name + ", in its step's octave. One undo step.";
        case 2: return "P: paint. Every note becomes " + name + " (lengths, accents and slides stay), and every empty step gets one. One undo step.";
        default: return "Alt over a key: C clears its notes, F fills the empty steps with this note, P paints every step with it.";
        }
    }
}
