// The tools panel's randomizer: randomize pattern, randomize and shuffle notes, evolve, the lane
// and octave rerolls, and the dials that redraw the pattern on screen from its base and seed.
#include "ui/pattern/ToolsPanel.h"

#include "domain/OctaveRows.h"
#include "domain/PatternRandomizer.h"
#include "domain/StepLocks.h"
#include "processor/ScaleShift.h"

namespace qarn::ui
{
    namespace
    {
        using domain::PatternRandomizer;

        /** One-shot actions and rerolls draw until the pattern changes, at most this often. */
        constexpr int maxDraws = 24;
        /** Evolve redraws an unchanged result at most this often after its first draw. */
        constexpr int maxEvolveRedraws = 8;
        constexpr std::size_t maxShuffleHistory = 100;

        // Each call gives a new line of chance. The caller must store the seed whenever the dials
        // are to redraw the same result later, because the draw cannot be repeated without it.
        std::uint64_t freshSeed()
        {
            return static_cast<std::uint64_t> (juce::Random::getSystemRandom().nextInt64());
        }

        /** Shift and Alt held: a dial moves its setting and leaves the pattern. */
        bool setOnlyHeld()
        {
            // The live keyboard state is read rather than a mouse event's, because the callbacks
            // that lead here carry no event.
            const auto mods = juce::ModifierKeys::currentModifiers;
            return mods.isShiftDown() && mods.isAltDown();
        }

        // Counts only the steps that play: a note stored beyond the playing length does not make
        // the pattern count as having one.
        bool hasPlayedNote (const domain::Pattern& pattern)
        {
            const auto steps = domain::unpackSteps (pattern);
            const auto count = domain::playingLength (pattern);
            for (int i = 0; i < count; ++i)
                if (steps[static_cast<std::size_t> (i)].state == domain::StepState::note)
                    return true;
            return false;
        }

        /** The candidate with the locked aspects of the reference. A result whose steps, step
            count and triplet equal the reference's is the reference itself: the entries no step
            uses may differ in their bytes (the unit's among them), and a draw that changes
            nothing audible is no change. */
        domain::Pattern lockedOver (const domain::Pattern& reference, const domain::Pattern& candidate,
                                    const domain::StepLocks& locks, const domain::OctaveRows& rows, std::int32_t root)
        {
            // Locks are applied before the comparison, so a candidate that differs only in locked
            // aspects ends up as the reference. Handing back the reference itself is what lets
            // drawUntilChanged and evolvePattern detect "no change" with a plain ==.
            auto locked = domain::applyLocks (reference, candidate, locks, rows, root);
            const auto sameSound = locked.stepCount == reference.stepCount && locked.triplet == reference.triplet && locked.location == reference.location && domain::unpackSteps (locked) == domain::unpackSteps (reference);
            return sameSound ? reference : locked;
        }
    }

    //==============================================================================
    domain::OctaveRows ToolsPanel::currentOctaveRows (const Pattern& pattern) const
    {
        return domain::stepOctaveRows (pattern, processor.getOctaveBands (processor.getCurrentSlot()), toolSettings.scaleRoot);
    }

    // The reference is the pattern on screen at the time of the call, not the base the candidate
    // was drawn from. Locked aspects therefore stay as they are now even when a dial redraws from
    // a much older base.
    domain::Pattern ToolsPanel::keepLocked (const Pattern& candidate) const
    {
        const auto edited = processor.getEditedPattern();
        const auto locks = processor.getLocks (processor.getCurrentSlot());
        return lockedOver (edited, candidate, locks, currentOctaveRows (edited), toolSettings.scaleRoot);
    }

    // Locks are taken over from base, unlike in keepLocked. While the amount knob moves, the
    // screen already shows an evolved result, and each redraw must start again from the pattern
    // before the press.
    domain::Pattern ToolsPanel::evolveFrom (const Pattern& base, std::uint64_t seed) const
    {
        const auto mutated = PatternRandomizer::mutatePattern (base, seed, toolSettings.evolve, toolSettings.evolveKeepRoots,
                                                               scaleOf (toolSettings), toolSettings.weight);
        const auto locks = processor.getLocks (processor.getCurrentSlot());
        return lockedOver (base, mutated, locks, currentOctaveRows (base), toolSettings.scaleRoot);
    }

    // Draws with a new seed each time until the result differs from current. The returned seed
    // belongs to the returned pattern, so a caller can redraw it. If the locks leave nothing to
    // change, all 24 draws fail and the result equals current, with the seed of the last draw.
    ToolsPanel::Drawn ToolsPanel::drawUntilChanged (const Pattern& current, const Draw& draw) const
    {
        // Starting from current makes the loop condition true at first, so at least one draw
        // happens and the seed 0 is always replaced.
        Drawn drawn { current, 0 };
        for (int i = 0; i < maxDraws && drawn.pattern == current; ++i)
        {
            drawn.seed = freshSeed();
            drawn.pattern = keepLocked (draw (current, drawn.seed));
        }
        return drawn;
    }

    // Writes the pattern first and then records one undo step from the pattern before it. It does
    // not touch lastSeenPattern: a caller that wants the result to count as the randomizer's own
    // line must set that beforehand.
    void ToolsPanel::commit (const Pattern& result, const juce::String& description)
    {
        // Must be read before the write, which replaces the pattern the undo step has to return
        // to.
        const auto before = processor.getEditedPattern();
        processor.setEditedPattern (result);
        processor.recordPatternChange (before, description);
    }

    juce::String ToolsPanel::dialsDescription() const
    {
        return randomLine || notesLine ? "Randomizer dials" : "Shape pattern";
    }

    //==============================================================================
    void ToolsPanel::randomizePattern()
    {
        // Seed and base are kept because reshapeFromDials repeats this same generateFromDials call
        // with other settings. There is a single draw here, with no retry when the result equals
        // the old pattern.
        randomLineSeed = freshSeed();
        randomLineBase = processor.getEditedPattern();
        randomLine = true;
        notesLine = false;

        const auto result = keepLocked (PatternRandomizer::generateFromDials (randomLineBase, randomLineSeed, toolSettings.randomizer,
                                                                              scaleOf (toolSettings), toolSettings.weight));
        // Set before the processor is told, so that rebaseRandomizer recognises the result when
        // the change comes back. Otherwise it would clear randomLine and the dials would reshape
        // the pattern instead of redrawing the line.
        lastSeenPattern = result;
        processor.editPattern (result, "Randomize");
        updateControlStates();
    }

    // Shared by the first draw and by every later redraw from the dials, so the same seed, rows
    // and settings lead to the same notes both times.
    domain::Pattern ToolsPanel::drawNotes (bool allNotes, const Pattern& pattern, std::uint64_t seed, const domain::OctaveRows& rows,
                                           double roots) const
    {
        const auto scale = scaleOf (toolSettings);
        return allNotes ? PatternRandomizer::randomizeAllNotes (pattern, seed, scale, toolSettings.weight, rows, roots)
                        : PatternRandomizer::randomizeNotePitches (pattern, seed, scale, toolSettings.weight, rows, roots);
    }

    void ToolsPanel::drawNotesLine (bool allNotes, const juce::String& description)
    {
        const auto current = processor.getEditedPattern();
        // The rows are taken from the pattern before the draw and stored with the line. Reading
        // them again later would give the rows of the redrawn notes, and the same seed could then
        // land elsewhere.
        const auto rows = currentOctaveRows (current);
        const auto drawn = drawUntilChanged (current, [this, allNotes, &rows] (const Pattern& p, std::uint64_t seed)
                                             { return drawNotes (allNotes, p, seed, rows, toolSettings.randomizer.roots); });

        randomLine = false;
        notesLine = true;
        notesLineAllNotes = allNotes;
        // The source is the pattern before the draw, not the drawn one: the roots dial runs the
        // whole draw again from it.
        notesLineSource = current;
        notesLineSeed = drawn.seed;
        notesLineOctaveRows = rows;
        // The notes count as made with the dials as they stand now. With density 5 at this press
        // and 7 later, reshapeFromDials shapes them from 5 to 7.
        shapeBaseSettings = toolSettings.randomizer;
        shapeSeed = freshSeed();
        lastSeenPattern = drawn.pattern;

        commit (drawn.pattern, description);
        updateControlStates();
    }

    void ToolsPanel::generatePattern()
    {
        drawNotesLine (true, "Generate pattern");
    }

    void ToolsPanel::shuffleNotes()
    {
        const auto current = processor.getEditedPattern();

        // A pattern changed elsewhere since the last shuffle starts a new history.
        if (! lastSeenPattern.has_value() || *lastSeenPattern != current)
            shuffleHistory.clear();

        // Pushed before either branch below, so undoShuffle can also take back the fallback to
        // generatePattern. The 101st entry pushes out the oldest.
        shuffleHistory.push_back (current);
        if (shuffleHistory.size() > maxShuffleHistory)
            shuffleHistory.erase (shuffleHistory.begin());

        // Without a played note there is no pitch to redraw, so the press generates notes instead.
        if (hasPlayedNote (current))
            drawNotesLine (false, "Shuffle notes");
        else
            generatePattern();
    }

    void ToolsPanel::undoShuffle()
    {
        if (shuffleHistory.empty())
            return;

        const auto previous = shuffleHistory.back();
        shuffleHistory.pop_back();

        // Seen as this panel's own result, so the history survives the change it makes.
        lastSeenPattern = previous;
        // The restored pattern is no longer a drawn line. It becomes the shape base together with
        // the present settings, so the next dial move starts from it and not from the shuffle just
        // undone.
        notesLine = false;
        randomLine = false;
        shapeBase = previous;
        shapeBaseSettings = toolSettings.randomizer;

        processor.editPattern (previous, "Undo shuffle");
        updateControlStates();
    }

    //==============================================================================
    void ToolsPanel::dialsChanged()
    {
        if (updatingControls)
            return;

        auto& dials = toolSettings.randomizer;
        dials.density = densityKnob.slider.getValue();
        // Boxes hold whole percentages and the settings hold fractions: 25 becomes 0.25. The two
        // knobs are stored as they read.
        dials.slides = slidesBox.value / 100.0;
        dials.ties = tiesBox.value / 100.0;
        dials.accents = accentsBox.value / 100.0;
        dials.roots = rootsKnob.slider.getValue();
        saveAndShowSettings();
        afterDialMove (dialGestureActive);
    }

    void ToolsPanel::weightChanged (int note, int value)
    {
        if (updatingControls || note < 0 || note > 11)
            return;

        toolSettings.weight[static_cast<std::size_t> (note)] = value / 100.0;
        saveAndShowSettings();
        // A run of MIDI values on the box counts as a drag too, so its single values are written
        // live without an undo step each.
        afterDialMove (dialGestureActive || weightBoxes[note]->isInMidiGesture());
    }

    void ToolsPanel::octaveShareChanged (int note, int value)
    {
        if (updatingControls || note < 0 || note > 11)
            return;

        toolSettings.randomizer.octave[static_cast<std::size_t> (note)] = value / 100.0;
        saveAndShowSettings();
        afterDialMove (dialGestureActive || octaveShareBoxes[note]->isInMidiGesture());
    }

    void ToolsPanel::setAllWeights (int value)
    {
        setEveryInScale (toolSettings.weight, weightBoxes, value);
    }

    void ToolsPanel::setAllOctaveShares (int value)
    {
        setEveryInScale (toolSettings.randomizer.octave, octaveShareBoxes, value);
    }

    void ToolsPanel::setEveryInScale (std::array<double, 12>& values, juce::OwnedArray<NumberBox>& boxes, int value)
    {
        if (updatingControls)
            return;

        // Notes outside the scale keep theirs; their boxes are disabled.
        for (int i = 0; i < 12; ++i)
        {
            // Bit i stands for the note i semitones above the root. With mask 0x91 (bits 0, 4 and
            // 7) and value 50, only notes 0, 4 and 7 get 0.5.
            if (((toolSettings.scaleMask >> i) & 1) == 0)
                continue;
            values[static_cast<std::size_t> (i)] = value / 100.0;
            boxes[i]->setValueSilently (value);
        }
        saveAndShowSettings();
        afterDialMove (dialGestureActive);
    }

    // Call it after the new setting is stored, since both branches read toolSettings.
    void ToolsPanel::afterDialMove (bool live)
    {
        if (setOnlyHeld())
            setOnlyRebase();
        else
            reshapeFromDials (live);
    }

    void ToolsPanel::beginDialGesture()
    {
        dialGestureActive = true;
        // The live writes of the drag record nothing, so this copy is the only way for
        // endBoxGesture to make one undo step of the whole drag.
        dialGestureStart = processor.getEditedPattern();
    }

    void ToolsPanel::endDialGesture()
    {
        endBoxGesture (dialsDescription());
    }

    void ToolsPanel::endBoxGesture (const juce::String& description)
    {
        dialGestureActive = false;
        processor.recordPatternChange (dialGestureStart, description);
    }

    void ToolsPanel::toggleAllowedOctave (int row)
    {
        if (row < -1 || row > 4)
            return;

        // Row -1 is bit 0 and row 4 is bit 5, which is why 0x3f covers the six rows. If only row 1
        // is on, the mask is 0x04; switching row 1 off would give 0, so the call returns with
        // nothing stored.
        const auto mask = static_cast<std::uint8_t> (toolSettings.randomizer.randomOctaves ^ (1u << (row + 1)));
        if ((mask & 0x3f) == 0)
            return;   // one octave always stays allowed

        toolSettings.randomizer.randomOctaves = mask;
        saveAndShowSettings();
        if (setOnlyHeld())
            setOnlyRebase();
        else
            reshapeFromDials (false);
    }

    //==============================================================================
    void ToolsPanel::reshapeFromDials (bool live)
    {
        const auto& now = toolSettings.randomizer;
        const auto scale = scaleOf (toolSettings);
        const auto& weights = toolSettings.weight;

        // Each branch starts from a stored base and seed, never from the pattern on screen, so the
        // many steps of a drag do not pile up their changes.
        Pattern candidate;
        if (randomLine)
        {
            candidate = PatternRandomizer::generateFromDials (randomLineBase, randomLineSeed, now, scale, weights);
        }
        else if (notesLine)
        {
            // The roots dial redraws the notes themselves; the other dials reshape them.
            const auto notes = drawNotes (notesLineAllNotes, notesLineSource, notesLineSeed, notesLineOctaveRows, now.roots);
            // The notes above were already drawn with the present roots value, so the shaping must
            // see no difference in it. With roots 3 at the press and 6 now, the notes are drawn
            // with 6 and both settings say 6; only the other dials are left to shape.
            auto from = shapeBaseSettings;
            from.roots = now.roots;
            candidate = PatternRandomizer::shapePattern (notes, shapeSeed, from, now, scale, weights);
        }
        else
        {
            candidate = PatternRandomizer::shapePattern (shapeBase, shapeSeed, shapeBaseSettings, now, scale, weights);
        }

        const auto result = keepLocked (candidate);
        // Set ahead of the write for live moves as well, or the first step of a drag would be
        // taken for a foreign change and re-base the randomizer in the middle of it.
        lastSeenPattern = result;
        if (live)
            processor.setEditedPattern (result);
        else
            processor.editPattern (result, dialsDescription());
        updateControlStates();
    }

    // The setting just moved is already stored, so it becomes the new starting point. Moving
    // density from 5 to 7 this way leaves the pattern alone, and a later move to 8 shapes from 7
    // to 8, not from 5.
    void ToolsPanel::setOnlyRebase()
    {
        randomLine = false;
        notesLine = false;
        shapeBase = processor.getEditedPattern();
        shapeBaseSettings = toolSettings.randomizer;
        shapeSeed = freshSeed();
        lastSeenPattern = shapeBase;
        updateControlStates();
    }

    void ToolsPanel::rebaseRandomizer (const Pattern& pattern)
    {
        // The panel's settings must be up to date before this runs, since they are stored as the
        // ones the new base was made with.
        if (! lastSeenPattern.has_value() || *lastSeenPattern != pattern)
        {
            // Changed by something other than the dials and one-shot actions: it becomes the
            // user's own pattern, which the dials reshape from how it is now.
            shuffleHistory.clear();
            randomLine = false;
            notesLine = false;
            shapeBase = pattern;
            shapeBaseSettings = toolSettings.randomizer;
            shapeSeed = freshSeed();
            lastSeenPattern = pattern;
        }

        // Tested apart from the check above because the two runs end differently. An evolve result
        // re-bases the dials but keeps its own run, while a dial move passes the first check and
        // ends the evolve run here.
        if (lastEvolveResult.has_value() && *lastEvolveResult != pattern)
        {
            beforeEvolving.reset();
            evolveBase.reset();
            lastEvolveResult.reset();
        }
    }

    //==============================================================================
    void ToolsPanel::evolvePattern()
    {
        // beforeEvolving is filled only by the first press of a run, evolveBase by every press.
        // After A, B, C and D, going back returns to A, while the amount knob redraws D from C.
        const auto current = processor.getEditedPattern();
        if (! beforeEvolving.has_value())
            beforeEvolving = current;

        evolveBase = current;
        evolveSeed = freshSeed();
        auto result = evolveFrom (current, evolveSeed);
        // At amount 0 an unchanged result is accepted at once. Above 0 there are at most nine
        // draws, the first and eight more, after which the unchanged pattern stands.
        for (int redraws = 0; result == current && toolSettings.evolve > 0.0 && redraws < maxEvolveRedraws; ++redraws)
        {
            evolveSeed = freshSeed();
            result = evolveFrom (current, evolveSeed);
        }

        // Stored before commit, so that the change it causes matches and does not end the run.
        lastEvolveResult = result;
        commit (result, "Evolve");
    }

    void ToolsPanel::evolveAmountChanged()
    {
        if (updatingControls)
            return;

        toolSettings.evolve = evolveAmountKnob.slider.getValue();
        saveAndShowSettings();

        // Without a run, or when the screen no longer shows its last result, the knob only stores
        // its setting. A redraw would overwrite whatever replaced that result.
        if (! evolveBase.has_value() || ! lastEvolveResult.has_value() || setOnlyHeld() || processor.getEditedPattern() != *lastEvolveResult)
            return;

        // The same seed: the same kind of changes as the press, more or fewer of them.
        const auto result = evolveFrom (*evolveBase, evolveSeed);
        // Each redraw becomes the result the next knob step is compared with; otherwise a drag
        // would stop after its first step.
        lastEvolveResult = result;
        if (evolveAmountGestureActive)
            processor.setEditedPattern (result);
        else
            processor.editPattern (result, "Evolve amount");
    }

    void ToolsPanel::beginEvolveAmountGesture()
    {
        evolveAmountGestureActive = true;
        evolveAmountGestureStart = processor.getEditedPattern();
    }

    void ToolsPanel::endEvolveAmountGesture()
    {
        evolveAmountGestureActive = false;
        processor.recordPatternChange (evolveAmountGestureStart, "Evolve amount");
    }

    void ToolsPanel::backToBeforeEvolving()
    {
        if (! beforeEvolving.has_value())
            return;

        // Copied out before the reset empties the optional. The run is ended before the pattern is
        // written, so the next evolve press starts a new one from the restored pattern.
        const auto before = *beforeEvolving;
        beforeEvolving.reset();
        evolveBase.reset();
        lastEvolveResult.reset();
        processor.editPattern (before, "Back to before evolving");
    }

    //==============================================================================
    void ToolsPanel::rerollLane (int kind)
    {
        // Indexed by kind, in the same order as the choice of amount below; the range check guards
        // both.
        static const char* const descriptions[] = { "Randomize ties", "Randomize slides", "Randomize accents" };
        if (kind < 0 || kind > 2)
            return;

        const auto& dials = toolSettings.randomizer;
        const auto amount = kind == 0 ? dials.ties : (kind == 1 ? dials.slides : dials.accents);
        const auto drawn = drawUntilChanged (processor.getEditedPattern(), [kind, amount] (const Pattern& p, std::uint64_t seed)
                                             { return PatternRandomizer::randomizeLane (p, seed, kind, amount); });
        // lastSeenPattern is left alone here, so rebaseRandomizer makes the rerolled pattern the
        // new base of the dials and clears the shuffle history.
        commit (drawn.pattern, descriptions[kind]);
    }

    void ToolsPanel::rerollOctaves()
    {
        // The allowed rows come with the randomizer settings. When the locks or a single fitting
        // row leave no other result, the pattern comes back as it was after the last draw.
        const auto drawn = drawUntilChanged (processor.getEditedPattern(), [this] (const Pattern& p, std::uint64_t seed)
                                             { return PatternRandomizer::randomizeOctaves (p, seed, toolSettings.scaleRoot,
                                                                                           toolSettings.randomizer); });
        commit (drawn.pattern, "Randomize octaves");
    }
}
