// The piano roll's keys on the selected notes, through the window as the system delivers them:
// what each writes, its one undo step (none when nothing changes) and the keys it passes on.
#include "ui/pattern/RollFixture.h"

#include "domain/NoteEdits.h"

using namespace qarn::ui;
using qarn::test::padded;
using qarn::test::UiDriver;

namespace
{
    /** The window the roll sits in; it writes down the keys the roll passes on. */
    class KeyParent : public juce::Component
    {
    public:
        // Returning true ends the key's way up through the parents. A key therefore counts as used
        // whether the roll or this parent took it, and only the list tells the two apart.
        bool keyPressed (const juce::KeyPress& key) override
        {
            reached.push_back (key);
            return true;
        }

        std::vector<juce::KeyPress> reached;
    };

    // Builds a key without a text character, as for arrows, Delete and Ctrl shortcuts.
    juce::KeyPress code (int keyCode, int modifiers = 0)
    {
        return { keyCode, juce::ModifierKeys (modifiers), 0 };
    }

    juce::KeyPress letter (char c, int modifiers = 0)
    {
        // Shift changes both the key code and the text character to upper case, so letter ('a',
        // UiDriver::shift) arrives as 'A'.
        const auto shown = (modifiers & UiDriver::shift) != 0 ? juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (c)) : static_cast<juce::juce_wchar> (c);
        return { static_cast<int> (shown), juce::ModifierKeys (modifiers), shown };
    }

    const auto up = juce::KeyPress::upKey, down = juce::KeyPress::downKey;
    // These are arrow key codes, not to be mixed up with UiDriver::left and UiDriver::right, which
    // stand for mouse buttons.
    const auto left = juce::KeyPress::leftKey, right = juce::KeyPress::rightKey;
}

// Places the roll inside a parent on the desktop, so that a key goes to the focused roll first and
// on to the parent if the roll leaves it. The tests select notes with real clicks, send keys
// through press and then read the pattern, the undo names and the parent's list.
class RollKeys : public qarn::test::RollFixture
{
protected:
    RollKeys()
    {
        parent.setSize (width, height);
        parent.addAndMakeVisible (*roll);
        roll->setTopLeftPosition (0, 0);
        // The parent needs its size and its child before it goes on the desktop, and the window
        // has to exist before it can take the focus.
        window = std::make_unique<qarn::test::OnDesktop> (parent);
        window->focus();
    }

    // Takes the window down while the parent and the roll it shows still exist.
    ~RollKeys() override { window.reset(); }

    /** Selects the notes that start on the steps (1-16), the first of them focused: Shift-clicks,
        the first one last, as a Shift-click focuses the note it adds. */
    void select (std::vector<int> oneBased)
    {
        // Selects the last step alone and then adds the others backwards: { 1, 3, 5 } selects step
        // 5, then clicks 3, then 1, which ends as the anchor. A single step skips the loop. The
        // list must not be empty.
        roll->selectOnly (oneBased.back() - 1);
        for (auto i = static_cast<int> (oneBased.size()) - 2; i >= 0; --i)
        {
            const auto span = qarn::domain::spanContaining (roll->getSpans(), oneBased[static_cast<std::size_t> (i)] - 1);
            // A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE (span.has_value());
            // The centre of the note keeps the click away from the resize edge on its right.
            driver.click (*roll, roll->noteRect (*span).getCentre().toInt(), UiDriver::shift);
        }
        ASSERT_EQ (roll->getAnchor(), oneBased.front() - 1);
        focusRoll();
    }

    void focusRoll()
    {
        roll->grabKeyboardFocus();
        // With false, JUCE reports whether the roll itself has the focus and does not count a
        // child such as the fold button.
        ASSERT_TRUE (roll->hasKeyboardFocus (false));
    }

    bool press (const juce::KeyPress& key)
    {
        const auto used = driver.key (*roll, key);
        settle();
        return used;
    }

    KeyParent parent;
    std::unique_ptr<qarn::test::OnDesktop> window;
};

TEST_F (RollKeys, EachKeyEditsTheSelectedNotesAsOneNamedUndoStep)
{
    using Names = std::vector<std::string>;
    // Several rows show one rule for a whole selection. Shift+Up on 36 and 47 does nothing, since
    // 36 could reach 48 but 47 would need 59. Right wraps at the step count, so with 8 steps a
    // note on 8 goes to 1; but if a selected note lies past the count, as on step 10, the wrap is
    // at 16 and 8 goes to 9.
    const struct
    {
        const char* name;
        std::string before;
        std::vector<int> selected;
        juce::KeyPress key;
        std::string after;
        Names undo;
        // One bit per step, with step 1 as bit 0. The mask 0b1010 mutes step 2, half of the first
        // note, and step 4; M then clears both notes instead of muting the rest.
        std::uint32_t mutesAfter = 0, mutesBefore = 0;
        int stepCount = 16;
    } cases[] = {
        { "Up", "24", { 1 }, code (up), "25", { "Note: Up a semitone" } },
        { "Down", "24", { 1 }, code (down), "23", { "Note: Down a semitone" } },
        { "Ctrl+Up transposes like Up", "24", { 1 }, code (up, UiDriver::ctrl), "25", { "Note: Up a semitone" } },
        { "Alt+Down transposes like Down", "24", { 1 }, code (down, UiDriver::alt), "23", { "Note: Down a semitone" } },
        { "Up at C4 changes nothing", "48", { 1 }, code (up), "48", {} },
        { "Shift+Up", "24", { 1 }, code (up, UiDriver::shift), "36", { "Note: Octave up" } },
        { "Shift+Down on two notes", "36 . 40", { 1, 3 }, code (down, UiDriver::shift), "24 . 28", { "Notes: Octave down" } },
        { "Shift+Up at C4 changes nothing", "48", { 1 }, code (up, UiDriver::shift), "48", {} },
        { "Shift+Up cut by another note changes nothing", "36 47", { 1, 2 }, code (up, UiDriver::shift), "36 47", {} },
        { "Delete three", "24 . 28 . 31", { 1, 3, 5 }, code (juce::KeyPress::deleteKey), "", { "Delete notes" } },
        { "Backspace one", "24 . 28", { 3 }, code (juce::KeyPress::backspaceKey), "24", { "Delete note" } },
        { "A takes the focused note's accent off both", "24a . 28", { 1, 3 }, letter ('a'), "24 . 28", { "Accent" } },
        { "Shift+A toggles accents", "24", { 1 }, letter ('a', UiDriver::shift), "24a", { "Accent" } },
        { "S", "24 - 28", { 1 }, letter ('s'), "24s - 28", { "Slide" } },
        { "T ties a one-step note", "24", { 1 }, letter ('t'), "24 -", { "Tie" } },
        { "T shortens a three-step note", "24 - -", { 1 }, letter ('t'), "24 -", { "Tie" } },
        { "T on a two-step note leaves one", "24 -", { 1 }, letter ('t'), "24", { "Tie" } },
        { "T at step 16 changes nothing", ". . . . . . . . . . . . . . . 24", { 16 }, letter ('t'), ". . . . . . . . . . . . . . . 24", {} },
        { "Alt+T ties", "24", { 1 }, letter ('t', UiDriver::alt), "24 -", { "Tie" } },
        { "M mutes the whole note", "24 - .", { 1 }, letter ('m'), "24 -", { "Mute note" }, 0b11 },
        { "M on a partly muted note unmutes all", "24 - . 28", { 1, 4 }, letter ('m'), "24 - . 28", { "Unmute notes" }, 0, 0b1010 },
        { "Right", "24", { 1 }, code (right), ". 24", { "Move note" } },
        { "Right with two", "24 26", { 1, 2 }, code (right), ". 24 26", { "Move notes" } },
        { "Right at step 16 wraps to 1", ". . . . . . . . . . . . . . . 24", { 16 }, code (right), "24", { "Move note" } },
        { "Right wraps at the step count", ". . . . . . . 24", { 8 }, code (right), "24", { "Move note" }, 0, 0, 8 },
        { "a note past the step count wraps at 16", ". . . . . . . 24 . 26", { 8, 10 }, code (right), ". . . . . . . . 24 . 26", { "Move notes" }, 0, 0, 8 },
        { "Ctrl+Left moves like Left", ". 24", { 2 }, code (left, UiDriver::ctrl), "24", { "Move note" } },
        { "Shift+Right", "24", { 1 }, code (right, UiDriver::shift), "24 -", { "Lengthen note" } },
        { "Shift+Left", "24 - -", { 1 }, code (left, UiDriver::shift), "24 -", { "Shorten note" } },
        { "Shift+Left on one step changes nothing", "24", { 1 }, code (left, UiDriver::shift), "24", {} },
        { "Shift+Right at step 16 changes nothing", ". . . . . . . . . . . . . . 24 -", { 15 }, code (right, UiDriver::shift), ". . . . . . . . . . . . . . 24 -", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (c.before, c.stepCount);
        processor().setMuteMask (0, c.mutesBefore);
        // The roll holds a mute mask of its own, so the processor's new one has to reach it before
        // the key is sent.
        settle();
        select (c.selected);

        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (steps(), padded (c.after));
        EXPECT_EQ (undoNames(), c.undo);
        EXPECT_EQ (processor().getMuteMask (0), c.mutesAfter);

        // The pattern is replaced by the next load, while the undo names, mutes and locks are
        // reset here so that they do not leak into the next case.
        processor().currentHistory().clear();
        processor().setMuteMask (0, 0);
        processor().setLocks (0, {});
    }
}

TEST_F (RollKeys, KeysTheRollDoesNotTakeReachTheWindow)
{
    load ("24 . 28");
    roll->selectOnly (-1);
    focusRoll();
    for (const auto& key : { code ('z', UiDriver::ctrl), code (juce::KeyPress::spaceKey), code (up), letter ('t'), code ('a', UiDriver::ctrl | UiDriver::shift) })
        press (key);
    EXPECT_EQ (parent.reached.size(), 5u) << "with nothing selected every key but Ctrl+A goes on";
    EXPECT_EQ (roll->getSelection(), 0u) << "Ctrl+Shift+A is not select-all";

    EXPECT_TRUE (press (code ('a', UiDriver::ctrl)));
    EXPECT_EQ (roll->getSelection(), 0b101u);
    EXPECT_EQ (roll->getAnchor(), 0);

    // The second count starts from zero. Both notes are still selected from Ctrl+A, so these keys
    // go on because of their modifiers or the number of notes, not for lack of a selection.
    parent.reached.clear();
    for (const auto& key : { letter ('m', UiDriver::ctrl), letter ('t', UiDriver::ctrl), letter ('s', UiDriver::ctrl), letter ('m', UiDriver::alt),
                             code (right, UiDriver::shift), code ('z', UiDriver::ctrl) })
        press (key);
    EXPECT_EQ (parent.reached.size(), 6u) << "Ctrl+M, Ctrl+T, Ctrl+S, Alt+M, Shift+Right with two notes and undo go on";
    EXPECT_EQ (steps(), padded ("24 . 28"));
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (RollKeys, RightThreeTimesThenLeftThreeTimesRestoresThePatternExactly)
{
    load ("24 26 31 . 33");
    const auto before = processor().getEditedPattern();
    select ({ 1 });

    // The note goes from step 1 over 26 on step 2 and 31 on step 3 to the empty step 4. Each note
    // it covers has to be kept and put back as it leaves.
    for (int i = 0; i < 3; ++i)
        press (code (right));
    EXPECT_EQ (steps(), padded (". 26 31 24 33")) << "the notes passed over are whole once the note has moved on";
    for (int i = 0; i < 3; ++i)
        press (code (left));

    EXPECT_EQ (processor().getEditedPattern(), before);
    // Every press is an undo step of its own, even though the pattern ends where it began; a drag
    // out and back records none.
    EXPECT_EQ (undoNames(), std::vector<std::string> (6, "Move note"));
    EXPECT_EQ (roll->getSelection(), 1u);
}

TEST_F (RollKeys, UpAndDownTravelWithAMoveSeries)
{
    load ("24 26");
    select ({ 1 });
    press (code (right));
    // This edit comes between two moves while 26 is covered on step 2. It must not end the series,
    // or the next move could not bring 26 back.
    press (code (up));
    EXPECT_EQ (steps(), padded (". 25"));
    press (code (right));
    EXPECT_EQ (steps(), padded (". 26 25")) << "the covered note comes back; the moved one keeps its new pitch";
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Move note", "Note: Up a semitone", "Move note" }));
}

TEST_F (RollKeys, ShiftUpStoresTheOctaveBandsOfTheSelectedNotes)
{
    load ("24 . 28");
    select ({ 1, 3 });
    press (code (up, UiDriver::shift));
    EXPECT_EQ (steps(), padded ("36 . 40"));
    const auto bands = processor().getOctaveBands (0);
    // The array is indexed by zero-based step. Both new pitches lie in band 3: 36 / 12 is 3, and
    // 40 / 12 rounds down to 3.
    EXPECT_EQ (bands[0], 3);
    EXPECT_EQ (bands[2], 3);
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Notes: Octave up" });
}

TEST_F (RollKeys, ByDegreeUpAndDownMoveAlongTheScale)
{
    setScale (0, 0xab5);   // C major
    // Reads the settings, changes one and writes them back, so the other tools keep their values.
    auto tools = processor().getToolSettings();
    tools.byDegree = true;
    processor().setToolSettings (tools);
    settle();

    load ("24 . 47");
    select ({ 1 });
    press (code (up));
    EXPECT_EQ (steps(), padded ("26 . 47"));
    EXPECT_EQ (undoNames().back(), "Note: Up a degree");

    select ({ 1, 3 });
    press (code (up));
    // The first press takes 26 to 28 and 47 to 48. On the second, 28 could still rise but 48 is
    // the top, so neither note moves and no undo step is added.
    press (code (up));
    EXPECT_EQ (steps(), padded ("28 . 48")) << "with no scale note above C4 the last press moves nothing";
    EXPECT_EQ (undoNames().size(), 2u);
}

TEST_F (RollKeys, LocksTravelWithAltRightAndStayWithoutIt)
{
    load ("24 . . 31");
    qarn::domain::StepLocks locks;
    // Bit 0 stands for step 1, where the note starts.
    locks.note = 1;
    locks.accent = 1;
    processor().setLocks (0, locks);
    settle();
    select ({ 1 });

    press (code (right));
    EXPECT_EQ (processor().getLocks (0).note, 1u) << "without Alt the slot's locks stay on their steps";
    press (code (right, UiDriver::alt));
    EXPECT_EQ (steps(), padded (". . 24 31"));
    // The locks were still on step 1 while the note was on step 2. They land on step 3 with it, so
    // they travel the distance of the whole series, two steps, and not just the one step of this
    // press.
    EXPECT_EQ (processor().getLocks (0).note, 0b100u) << "with Alt they go along with the note";
    EXPECT_EQ (processor().getLocks (0).accent, 0b100u);
}

TEST_F (RollKeys, AMoveKeepsAMuteSetBetweenTwoMoves)
{
    load ("24 . .");
    select ({ 1 });
    press (code (right));
    press (letter ('m'));
    ASSERT_EQ (processor().getMuteMask (0), 0b10u);
    // Moving on puts back the steps the note had covered, and that must cover the notes only: the
    // mute on step 2 was set after the series began.
    press (code (right));

    EXPECT_EQ (steps(), padded (". . 24"));
    EXPECT_EQ (processor().getMuteMask (0), 0b10u) << "mutes stay with their steps; the move does not take the mute back";
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Move note", "Mute note", "Move note" }));
}

TEST_F (RollKeys, TheRollsKeysWaitWhileAGestureRuns)
{
    load ("24 . 28");
    select ({ 1 });
    driver.press (*roll, cell (5, 7));
    driver.dragTo (*roll, cell (6, 7));

    // The keys are sent with the button still down. The roll reports them as used but does nothing
    // with them, so they neither edit the selected note on step 1 nor reach the parent.
    for (const auto& key : { code (juce::KeyPress::deleteKey), code (up), letter ('t') })
        EXPECT_TRUE (driver.key (*roll, key));
    EXPECT_TRUE (parent.reached.empty());

    driver.release (*roll, cell (6, 7));
    settle();
    // The 24 on step 1 is still there at its old pitch and length, so neither Delete, Up nor T was
    // saved up and applied after the release.
    EXPECT_EQ (steps(), padded ("24 . 28 . 31 31"));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Paint notes" }) << "one step from the gesture's start";
}
