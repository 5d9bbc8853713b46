// The piano roll's popup menus (step, note, row, empty space) and the quick reference.
#include "ui/pattern/PianoRoll.h"

#include "domain/NoteEdits.h"
#include "domain/PatternText.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/Seams.h"
#include "ui/pattern/StepBits.h"

namespace qarn::ui
{
    namespace
    {
        // Zero takes the plural, so an empty row reads "0 notes".
        juce::String notesText (int count)
        {
            return juce::String (count) + (count == 1 ? " note" : " notes");
        }

        juce::String selectAllText()
        {
            return "Select all notes (" + platformShortcutText ("Cmd+A") + ")";
        }

        // Label and action are joined before platformShortcutText sees them, because shortcuts
        // such as Cmd appear in both halves.
        struct HelpLine
        {
            const char* label;
            const char* action;
        };

        constexpr HelpLine mouseHelp[] = {
            { "Click empty space", "add a note" },
            { "Drag on empty space", "paint notes (Cmd: stay on one row)" },
            { "Shift-drag", "select with a box (Shift+Cmd: add to the selection)" },
            { "Alt-drag", "draw one long note (snap to scale the other way)" },
            { "Drag a note", "move it; drag its right edge: longer or shorter" },
            { "Drag one of several selected", "move them all (Alt: by semitone, lanes go along)" },
            { "Double-click a note", "delete it" },
            { "Shift-click a note", "add it to the selection, or take it out" },
            { "Alt-click a note", "lock it (right-click: more locks)" },
            { "Click a key at the left", "select that row (Shift: add)" },
        };

        // This text has no link to commandFor, so a changed key must be changed here as well. Undo
        // and redo are listed although commandFor claims neither.
        constexpr HelpLine keyHelp[] = {
            { "Up / Down", "a semitone, or a scale note with by scale (Shift: an octave)" },
            { "Left / Right", "a step, wrapping; covered notes come back (Alt: lanes go along)" },
            { "Shift+Left / Right", "one note shorter or longer" },
            { "T", "add a tie, or take one off" },
            { "A / S", "accent / slide" },
            { "M", "mute or unmute (the note stays, silent)" },
            { "Delete", "delete them" },
            { "Cmd+A", "select every note" },
            { "Cmd+Z / Shift+Cmd+Z", "undo / redo" },
        };

        // A chosen submenu item reports its id through the parent menu, so the help lines need ids
        // apart from the single-digit ones of the actions. They match no action in the callbacks,
        // and picking one does nothing.
        constexpr int firstHelpId = 9000;

        /** The lock planes in the order of StepLocks. */
        enum class Plane
        {
            note,
            accent,
            slide,
            tie,
            octave
        };

        // The reference points into the caller's locks, so writing through it changes that object.
        // The note plane leaves by the break and is served by the last return.
        std::uint32_t& planeOf (domain::StepLocks& locks, Plane plane)
        {
            switch (plane)
            {
            case Plane::accent: return locks.accent;
            case Plane::slide: return locks.slide;
            case Plane::tie: return locks.tie;
            case Plane::octave: return locks.octave;
            case Plane::note: break;
            }
            return locks.note;
        }

        // The locks come by value because planeOf wants a non-const reference; nothing is written
        // here.
        bool isLocked (domain::StepLocks locks, Plane plane, int step)
        {
            return (planeOf (locks, plane) & stepBit (step)) != 0;
        }

        // Works on its own copy, so the result takes effect only once it is passed to setLocks.
        domain::StepLocks withLock (domain::StepLocks locks, Plane plane, int step, bool on)
        {
            auto& bits = planeOf (locks, plane);
            bits = withStepRange (bits, step, step, on);
            return locks;
        }
    }

    // The menu is asynchronous: this returns before anything is chosen. Callbacks therefore get
    // the roll as an argument and must capture plain values, not references to locals of the
    // method that opened the menu. The area is in the roll's coordinates and is converted to the
    // screen here.
    void PianoRoll::showMenu (const juce::PopupMenu& menu, juce::Rectangle<int> area, std::function<void (PianoRoll&, int)> onChosen)
    {
        const auto options = juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (area));
        // SafePointer becomes null when the component is deleted, which can happen while the menu
        // is still open.
        juce::Component::SafePointer<PianoRoll> roll (this);
        showMenuAsync (menu, options, [roll, onChosen = std::move (onChosen)] (int result)
                       {
                           // A dismissed menu, or one whose roll is gone, does nothing.
                           if (result != 0 && roll != nullptr)
                               onChosen (*roll, result); });
    }

    void PianoRoll::addQuickReference (juce::PopupMenu& menu)
    {
        juce::PopupMenu help;
        // The counter runs on across both sections: the ten mouse lines take 9000 to 9009 and the
        // keys go on from 9010, so no id occurs twice.
        auto id = firstHelpId;
        const auto addSection = [&] (const char* title, const auto& lines)
        {
            help.addSectionHeader (title);
            for (const auto& line : lines)
                help.addItem (id++, platformShortcutText (juce::String (line.label) + ":  " + line.action));
        };
        addSection ("Mouse", mouseHelp);
        addSection ("Keys, on the selected notes", keyHelp);

        menu.addSeparator();
        menu.addSectionHeader ("Help");
        menu.addSubMenu ("Quick reference", help, true);
    }

    // The menu's state is captured when it opens, so an item does what its text promised. The
    // locks themselves are copied again at the moment of choice, which keeps changes made to other
    // steps in between.
    void PianoRoll::showStepMenu (int step)
    {
        // Keeps the bit operations below within the sixteen steps.
        if (step < 0 || step > 15)
            return;

        const auto muted = (muteMask & stepBit (step)) != 0;
        const auto full = locks.isFullyLocked (step);
        // Unlocking is offered as its own item only for a partly locked step. With just the accent
        // locked, item 1 is unticked and item 2 enabled; once all five planes are locked, item 1
        // is ticked and does the unlocking itself.
        const auto anyLock = ((locks.note | locks.accent | locks.slide | locks.tie | locks.octave) & stepBit (step)) != 0;
        const auto number = juce::String (step + 1);

        juce::PopupMenu menu;
        menu.addSectionHeader ("Step " + number);
        menu.addItem (1, "Lock the whole step (note, octave, accent, slide, tie)", true, full);
        menu.addItem (2, "Unlock everything on this step", ! full && anyLock, false);
        menu.addItem (4, muted ? "Unmute this step" : "Mute this step (silent, its note kept)", true, muted);
        menu.addSeparator();
        menu.addSectionHeader ("Length");
        // Steps count from 0 but the step count from 1: on step 7 the item reads 8 and the
        // callback passes 7 + 1.
        menu.addItem (3, "Set the step count to " + number);

        // The area is the step's header cell. Its top is the height of the hidden-notes banner, 16
        // while that shows and 0 otherwise, since the header sits below it.
        const juce::Rectangle<int> area (juce::roundToInt (keyColumnWidth + static_cast<float> (step) * stepWidth()),
                                         juce::roundToInt (hiddenStripHeight()), juce::roundToInt (stepWidth()),
                                         static_cast<int> (headerHeight));
        showMenu (menu, area, [step, full, muted] (PianoRoll& roll, int result)
                  {
                      auto copy = roll.locks;
                      switch (result)
                      {
                          case 1:
                              copy.setStep (step, ! full);
                              roll.setLocks (copy);
                              break;
                          case 2:
                              copy.setStep (step, false);
                              roll.setLocks (copy);
                              break;
                          case 4: roll.setMutes (step, step, ! muted, muted ? "Unmute step" : "Mute step"); break;
                          case 3: roll.setStepCount (step + 1); break;
                          default: break;
                      } });
    }

    // Lock states are read at the note's first step. Locking the note covers all its steps, as
    // muting does, whereas accent, slide, octave and whole-step locks touch the first step alone.
    void PianoRoll::showNoteMenu (int first)
    {
        // A step without a note opens no menu.
        const auto span = domain::spanContaining (spans, first);
        if (! span)
            return;

        const auto last = span->last;
        const auto noteLocked = isLocked (locks, Plane::note, first);
        const auto accentLocked = isLocked (locks, Plane::accent, first);
        const auto slideLocked = isLocked (locks, Plane::slide, first);
        // The same test as in toggleMutes, so the menu and the M key agree on whether a partly
        // muted note counts as muted.
        const auto muted = anyStepIn (muteMask, first, last);
        const auto number = juce::String (first + 1);

        juce::PopupMenu menu;
        menu.addSectionHeader ("Note " + juce::String (domain::noteName (span->pitch)) + ", step " + number);
        menu.addItem (1, "Lock note (the randomizer leaves it)", true, noteLocked);
        menu.addItem (2, "Lock its accent", true, accentLocked);
        menu.addItem (3, "Lock its slide", true, slideLocked);
        menu.addItem (5, "Lock its octave", true, isLocked (locks, Plane::octave, first));
        menu.addItem (6, "Lock the whole step " + number + " (note, octave, accent, slide, tie)", true, locks.isFullyLocked (first));
        menu.addItem (8, muted ? "Unmute note (M)" : "Mute note (M): silent, kept in the pattern", true, muted);
        menu.addSeparator();
        menu.addSectionHeader ("Notes");
        menu.addItem (7, selectAllText());
        menu.addItem (4, "Delete note");
        addQuickReference (menu);

        const auto r = noteRect (*span);
        const juce::Rectangle<int> area (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                         juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
        showMenu (menu, area, [first, last, noteLocked, accentLocked, slideLocked, muted] (PianoRoll& roll, int result)
                  {
                      switch (result)
                      {
                          // For an unlocked note on steps 4 to 6 this sets the note lock on all
                          // three, so its ties are covered along with its start.
                          case 1: roll.setNoteLockRange (first, last, ! noteLocked); break;
                          case 2: roll.setLocks (withLock (roll.locks, Plane::accent, first, ! accentLocked)); break;
                          case 3: roll.setLocks (withLock (roll.locks, Plane::slide, first, ! slideLocked)); break;
                          // Octave and whole step are toggled from the locks held at the moment of
                          // choice, while accent and slide follow the state captured at opening.
                          case 5: roll.setLocks (withLock (roll.locks, Plane::octave, first, ! isLocked (roll.locks, Plane::octave, first))); break;
                          case 6:
                          {
                              auto copy = roll.locks;
                              copy.setStep (first, ! copy.isFullyLocked (first));
                              roll.setLocks (copy);
                              break;
                          }
                          case 8: roll.setMutes (first, last, ! muted, muted ? "Unmute note" : "Mute note"); break;
                          case 7: roll.selectAll(); break;
                          // Deletes the menu's own note even when others are selected, yet drops
                          // the whole selection, so neither the anchor nor a selection bit is left
                          // on a step that has lost its note.
                          case 4:
                              roll.anchor = -1;
                              roll.selection = 0;
                              roll.processor.editPattern (domain::deleteNoteAt (roll.pattern, first), "Delete note");
                              break;
                          default: break;
                      } });
    }

    // The counts taken here serve the texts and the enabling only. The row actions get just the
    // row value and look up its notes again when they run.
    void PianoRoll::showRowMenu (int row)
    {
        const auto name = rowName (row);
        const auto inRow = notesInRow (row);
        const auto k = static_cast<int> (inRow.size());
        // A note counts as locked by its first step. With three notes and one locked, both "Lock 3
        // notes" and "Unlock 1 note" are enabled; with all three locked only unlocking is, and in
        // an empty row neither.
        int lockedCount = 0;
        for (const auto step : inRow)
            if (isLocked (locks, Plane::note, step))
                ++lockedCount;

        juce::PopupMenu menu;
        menu.addSectionHeader ("Row " + name);
        menu.addItem (1, "Select " + notesText (k), k > 0);
        menu.addItem (8, selectAllText(), ! spans.empty());
        menu.addSeparator();
        menu.addSectionHeader ("Fill");
        menu.addItem (2, "Fill empty steps with " + name);
        menu.addItem (3, "Fill every step with " + name);
        menu.addItem (9, "Paint: every note becomes " + name + ", empty steps too");
        menu.addSeparator();
        menu.addSectionHeader ("Delete");
        menu.addItem (4, "Delete " + notesText (k), k > 0);
        menu.addSeparator();
        menu.addSectionHeader ("Locks");
        menu.addItem (5, "Lock " + notesText (k), lockedCount < k);
        menu.addItem (6, "Unlock " + notesText (lockedCount), lockedCount > 0);
        menu.addItem (7, "Unlock everything in this pattern", locks.any());

        const auto rh = rowHeight();
        // Half a row height above the centre is the row's top, so the menu is attached to the
        // row's cell in the key column: a centre of 110 with rows 20 high gives 100.
        const juce::Rectangle<int> area (0, juce::roundToInt (rowCentreY (row) - rh / 2.0f), static_cast<int> (keyColumnWidth), juce::roundToInt (rh));
        showMenu (menu, area, [row] (PianoRoll& roll, int result)
                  {
                      switch (result)
                      {
                          case 1: roll.selectRow (row, false); break;
                          case 8: roll.selectAll(); break;
                          case 2: roll.fillRow (row, false); break;
                          case 3: roll.fillRow (row, true); break;
                          case 9: roll.paintRow (row); break;
                          case 4: roll.deleteRow (row); break;
                          // Both items share the loop and differ only in the flag, true for 5.
                          // notesInRow returns its own vector, so changing locks on the way does
                          // not disturb the iteration. Each lock spans the whole note, ties
                          // included.
                          case 5:
                          case 6:
                              // The row's notes as they are when the item is chosen.
                              for (const auto step : roll.notesInRow (row))
                                  if (const auto span = domain::spanContaining (roll.spans, step))
                                      roll.setNoteLockRange (span->first, span->last, result == 5);
                              break;
                          // Replaces the locks of all steps and planes, not just those of this
                          // row.
                          case 7: roll.setLocks ({}); break;
                          default: break;
                      } });
    }

    void PianoRoll::showSelectMenu (juce::Point<float> position)
    {
        // A span that starts with a tie has no note of its own at its beginning, so it is left out
        // of the number shown.
        const auto count = static_cast<int> (std::count_if (spans.begin(), spans.end(), [] (const domain::NoteSpan& s)
                                                            { return ! s.startsWithTie; }));

        juce::PopupMenu menu;
        menu.addSectionHeader ("Select");
        menu.addItem (1, "Select all " + notesText (count) + " (" + platformShortcutText ("Cmd+A") + ")", count > 0);
        menu.addItem (2, "Select none", selection != 0);
        addQuickReference (menu);

        // A single-pixel area makes the menu open at the given point instead of beside a note or a
        // row.
        const juce::Rectangle<int> area (juce::roundToInt (position.x), juce::roundToInt (position.y), 1, 1);
        showMenu (menu, area, [] (PianoRoll& roll, int result)
                  {
                      if (result == 1)
                      {
                          roll.selectAll();
                      }
                      else if (result == 2)
                      {
                          // Anchor and selection are cleared together, after which commandFor
                          // accepts nothing but select all. The pattern is untouched, so no change
                          // broadcast will follow and the repaint has to be asked for here.
                          roll.anchor = -1;
                          roll.selection = 0;
                          roll.repaint();
                      } });
    }
}
