// Note and step edits: placing, moving, lengthening, deleting, ties, rotation and transposition.
#include <gtest/gtest.h>

#include "domain/EditCases.h"
#include "domain/NoteEdits.h"
#include "domain/RandomPatterns.h"

#include <climits>

using namespace qarn::domain;
using qarn::test::checkEdits;
using qarn::test::checkRefusals;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

namespace
{
    // With root 0, bit n of the mask marks pitch n of the octave, so 0xAB5 holds 0, 2, 4, 5, 7, 9
    // and 11. The degree tests rest on these gaps: 4 goes up to 5, but 9 goes up to 11.
    constexpr ScaleSpec cMajor { 0, 0xAB5 };
}

// A placed note lasts one step. Ties right after it become rests, since they would otherwise hold
// the new pitch: placing 40 at step 3 of a note on steps 0 to 6 leaves 36 on steps 0 to 2 and
// silence on 4 to 6. Accent and slide stay just when the step was already a note.
TEST (NoteEdits, PlaceNote)
{
    checkEdits ({
        { "inside a longer note splits it", "36 - - - - - -", [] (auto p)
          { return placeNote (p, 3, 40); },
          "36 - - 40" },
        { "on a rest takes no accent or slide", "36as .", [] (auto p)
          { return placeNote (p, 1, 40); },
          "36as 40" },
        { "on a note keeps the step's accent and slide", "36as", [] (auto p)
          { return placeNote (p, 0, 40); },
          "40as" },
        { "on a tie gives a plain note", "36as - -", [] (auto p)
          { return placeNote (p, 1, 40); },
          "36as 40" },
        { "ties after the step stop at the next note", "36 - 38 - -", [] (auto p)
          { return placeNote (p, 0, 30); },
          "30 . 38 - -" },
        { "on step 15", "", [] (auto p)
          { return placeNote (p, 15, 0); },
          ". . . . . . . . . . . . . . . 0" },
    });
}

// Where placeNote cuts to one step, setNoteAt finds the note that covers the step and changes its
// pitch at its first step, so length, accent and slide stay. In the first row step 2 is a tie of
// the note at step 1. If no note covers the step, because it is a rest or its span starts with a
// tie, the edit places a one-step note instead, and the tie after it becomes a rest.
TEST (NoteEdits, SetNoteAt)
{
    checkEdits ({
        { "re-pitches the whole tied note in place", "30 36as - - . 40", [] (auto p)
          { return setNoteAt (p, 2, 38); },
          "30 38as - - . 40" },
        { "on a rest places a one-step note", "36 . .", [] (auto p)
          { return setNoteAt (p, 2, 40); },
          "36 . 40" },
        { "in a span that starts with a tie places a note", ". - - 40", [] (auto p)
          { return setNoteAt (p, 1, 38); },
          ". 38 . 40" },
    });

    // Asking through a tie for the pitch the note already has must give back an equal pattern,
    // with flags and ties unchanged.
    const auto p = sketch ("36as - - 40");
    EXPECT_EQ (setNoteAt (p, 1, 36), p);

    // The byte is compared whole, so the same pitch from the unit with bit 7 set is written plain.
    auto unit = sketch ("21 -");
    // 0x95 is 0x80 plus 21, so the pitch already matches while the stored byte does not. A
    // shortcut that compared masked pitches would leave 0x95 in place.
    unit.entries[0].note = 0x95;
    EXPECT_EQ (setNoteAt (unit, 1, 21).entries[0].note, 21);
}

// The arguments are the note's first step, its new first step and its pitch. The length moves
// along but is cut at step 15, so three steps moved from 13 to 15 leave one. Old and new steps may
// overlap: from 2 to 0, a three-step note fills 0 to 2, and its old steps 3 and 4 become rests.
// Accent and slide belong to the step, so the note takes those of a note it lands on and is plain
// on a rest.
TEST (NoteEdits, MoveNote)
{
    checkEdits ({
        { "three steps to the last step", ". . . . . . . . . . . . . 36 - -", [] (auto p)
          { return moveNote (p, 13, 15, 36); },
          ". . . . . . . . . . . . . . . 36" },
        { "two steps to the last step", ". . . . . . . . . . . . . . 36 -", [] (auto p)
          { return moveNote (p, 14, 15, 38); },
          ". . . . . . . . . . . . . . . 38" },
        // Step 4 keeps its own accent and slide; the tie at 6 becomes a rest, so step 7's tie
        // starts a span of its own.
        { "over another note", "36 - . . 40as - - -", [] (auto p)
          { return moveNote (p, 0, 4, 38); },
          ". . . . 38as - . -" },
        { "left over its own steps", ". . 36 - - 40", [] (auto p)
          { return moveNote (p, 2, 0, 30); },
          "30 - - . . 40" },
        { "re-pitch in place keeps accent and slide", "36as - 40", [] (auto p)
          { return moveNote (p, 0, 0, 31); },
          "31as - 40" },
        { "a moved note leaves its accent and slide behind", "36as - . .", [] (auto p)
          { return moveNote (p, 0, 2, 36); },
          ". . 36 -" },
    });

    // This is the same move as in the "over another note" row, looked at as spans because the
    // sketch cannot show what a stray tie sounds. The tie at step 7 now follows a rest, so it
    // becomes a span from 7 to 7 with pitch 24, and the last field marks that it starts with a
    // tie.
    const auto spans = noteSpans (moveNote (sketch ("36 - . . 40as - - -"), 0, 4, 38));
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_EQ (spans[1], (NoteSpan { 7, 7, 24, true }));

    // The source must be the first step of a note, so neither the rest at 2 nor the tie at 1 can
    // be moved. A target outside 0 to 15 is refused rather than clamped, unlike the end step given
    // to setNoteLength.
    checkRefusals (sketch ("36 - . 40"), {
                                             { "from a rest", [] (auto p)
                                               { return moveNote (p, 2, 5, 30); } },
                                             { "from inside a note", [] (auto p)
                                               { return moveNote (p, 1, 5, 30); } },
                                             { "to a negative step", [] (auto p)
                                               { return moveNote (p, 0, -1, 30); } },
                                             { "to step 16", [] (auto p)
                                               { return moveNote (p, 0, 16, 30); } },
                                             { "with a pitch above 48", [] (auto p)
                                               { return moveNote (p, 0, 5, 49); } },
                                         });
}

// The last argument of setNoteLength is an end step, not a count, and it is clamped between the
// start and step 15: end 0 for a note at 2 leaves one step, and end 40 fills steps 2 to 15. Steps
// gained become ties even where another note began, and steps given up become rests.
TEST (NoteEdits, SetNoteLengthAndDelete)
{
    // In the row that joins a tied run, the 40 at step 2 becomes a tie, and the ties at 3 and 4
    // that held it now hold 36. The note therefore ends at step 4 although the end asked for was
    // 2: lengthening does not clear ties beyond the new end.
    checkEdits ({
        { "end before the start gives one step", ". . 36 - - .", [] (auto p)
          { return setNoteLength (p, 2, 0); },
          ". . 36" },
        { "end past 15 runs to step 15", ". . 36", [] (auto p)
          { return setNoteLength (p, 2, 40); },
          ". . 36 - - - - - - - - - - - - -" },
        { "lengthened over a later note", "36 . 40 . 41", [] (auto p)
          { return setNoteLength (p, 0, 2); },
          "36 - - . 41" },
        { "joins a following tied run", "36 . 40 - -", [] (auto p)
          { return setNoteLength (p, 0, 2); },
          "36 - - - -" },
        { "shortened leaves rests", "36as - - - 40", [] (auto p)
          { return setNoteLength (p, 0, 1); },
          "36as - . . 40" },
        { "delete at the start", "36 - - 40", [] (auto p)
          { return deleteNoteAt (p, 0); },
          ". . . 40" },
    });

    // Both edits want the first step of a note. They do not search back from a tie for the note it
    // holds, as setNoteAt does.
    checkRefusals (sketch ("36 - - 40"), {
                                             { "length from inside a note", [] (auto p)
                                               { return setNoteLength (p, 1, 5); } },
                                             { "length from a negative step", [] (auto p)
                                               { return setNoteLength (p, -1, 5); } },
                                             { "delete on the second step of a tied note", [] (auto p)
                                               { return deleteNoteAt (p, 1); } },
                                             { "delete past the steps", [] (auto p)
                                               { return deleteNoteAt (p, 16); } },
                                         });
}

// Each edit changes one flag and leaves the other, so 36as without its slide is still accented.
// The flags sit on a note's first step, which is why a tie or a rest refuses them.
TEST (NoteEdits, AccentAndSlide)
{
    checkEdits ({
        { "accent on", "36 -", [] (auto p)
          { return setAccent (p, 0, true); },
          "36a -" },
        { "slide off clears it", "36as", [] (auto p)
          { return setSlide (p, 0, false); },
          "36a" },
    });
    checkRefusals (sketch ("36 - ."), {
                                          { "accent on a tie", [] (auto p)
                                            { return setAccent (p, 1, true); } },
                                          { "slide on a rest", [] (auto p)
                                            { return setSlide (p, 2, true); } },
                                          { "accent on step -1", [] (auto p)
                                            { return setAccent (p, -1, true); } },
                                          { "slide on step 16", [] (auto p)
                                            { return setSlide (p, 16, true); } },
                                      });
}

// Turning a tie on discards whatever the step held, so 40as after 36 simply becomes more of 36. It
// needs something to hold, hence the refusals at step 0 and after a rest. Turning a tie off makes
// the step a note of the pitch it was holding, found by going back over the ties, without copying
// accent or slide.
TEST (NoteEdits, SetTie)
{
    checkEdits ({
        { "a rest after a note extends it", "36 .", [] (auto p)
          { return setTie (p, 1, true); },
          "36 -" },
        { "a note after a note joins it", "36 40as", [] (auto p)
          { return setTie (p, 1, true); },
          "36 -" },
        { "off gives the tied pitch without accent or slide", "36as - -", [] (auto p)
          { return setTie (p, 2, false); },
          "36as - 36" },
        // The tie continues a plain rest, which sounds C2.
        { "off after a plain rest gives 24", ". - 40", [] (auto p)
          { return setTie (p, 1, false); },
          ". 24 40" },
        { "off on ties running back past step 0", "- - 40", [] (auto p)
          { return setTie (p, 1, false); },
          "- 24 40" },
    });
    // The edit depends on the step before, and INT_MIN minus one would overflow, so the range
    // check has to come ahead of that subtraction.
    checkRefusals (sketch ("36 - . 40"), {
                                             { "on at step 0", [] (auto p)
                                               { return setTie (p, 0, true); } },
                                             { "on after a rest", [] (auto p)
                                               { return setTie (p, 3, true); } },
                                             { "on an existing tie", [] (auto p)
                                               { return setTie (p, 1, true); } },
                                             { "off on a note", [] (auto p)
                                               { return setTie (p, 0, false); } },
                                             { "on a negative step", [] (auto p)
                                               { return setTie (p, INT_MIN, true); } },
                                         });
}

TEST (NoteEdits, TieOffAfterARestHoldingAnEntryTakesItsPitchPlain)
{
    // Step 0 is a rest that still holds entry 0 (tie and rest both set, from the unit), with bit 7.
    auto p = sketch (". -");
    p.entries[0] = { 0x9E, 1, 1, 1, 1 };
    // The new note takes its pitch from the entry held by the rest, not the 24 that a plain rest
    // gives. 0x9E without bit 7 is 30, and the accent stored beside it is not copied. Step 0 must
    // keep its raw 0x9E, because the edit may clean up the new note but not its neighbour.
    const auto steps = unpackSteps (setTie (p, 1, false));
    EXPECT_EQ (steps[1].state, StepState::note);
    EXPECT_EQ (steps[1].note, 30);
    EXPECT_EQ (steps[1].accent, 0);
    EXPECT_EQ (steps[0].state, StepState::rest);
    EXPECT_EQ (steps[0].note, 0x9E);
}

// The whole note falls apart into one-step notes, not just the chosen step. A note on steps 4 to 7
// broken at 6 gives 36, 36, 40, 36, with the accent left on the first and the former ties plain.
TEST (NoteEdits, BreakTieAt)
{
    checkEdits ({
        { "splits and re-pitches the step", ". . . . 36a - - -", [] (auto p)
          { return breakTieAt (p, 6, 40); },
          ". . . . 36a 36 40 36" },
        { "re-pitches the first step keeping its accent", "36a - -", [] (auto p)
          { return breakTieAt (p, 0, 30); },
          "30a 36 36" },
    });
    // Step 2 lies in a span that starts with a tie, so there is no note at its head to split, even
    // though the step does sound.
    checkRefusals (sketch (". - - 36"), {
                                            { "a span that starts with a tie", [] (auto p)
                                              { return breakTieAt (p, 2, 30); } },
                                            { "a rest", [] (auto p)
                                              { return breakTieAt (p, 0, 30); } },
                                            { "past the steps", [] (auto p)
                                              { return breakTieAt (p, 16, 30); } },
                                            { "a pitch below 0", [] (auto p)
                                              { return breakTieAt (p, 3, -1); } },
                                        });
}

// Positive amounts turn right and negative ones left, within the playing steps: with a count of 8,
// the 30 and 31 at steps 8 and 9 stay put. The amount wraps by the count, so 9 on four steps
// equals 1. Ties travel as steps of their own, and a count of 40 turns the sixteen steps that
// exist.
TEST (NoteEdits, RotateSteps)
{
    // The number after the expected steps is the row's step count; rows without it use 16.
    checkEdits ({
        { "left within the step count", "36 38 40 41 43 45 47 48 30 31", [] (auto p)
          { return rotateSteps (p, -1); },
          "38 40 41 43 45 47 48 36 30 31", 8 },
        { "right carries ties along", "36 - . 40", [] (auto p)
          { return rotateSteps (p, 1); },
          "40 36 - .", 4 },
        { "more than the step count wraps", "36 - . 40", [] (auto p)
          { return rotateSteps (p, 9); },
          "40 36 - .", 4 },
        { "a step count above 16 plays sixteen", "36", [] (auto p)
          { return rotateSteps (p, 1); },
          ". 36", 40 },
    });
    checkRefusals (sketch ("36 - 40"), { { "amount 0", [] (auto p)
                                           { return rotateSteps (p, 0); } } });
    // One playing step has nowhere to go, so any amount leaves it alone.
    checkRefusals (sketch ("36 - 40", 1), { { "step count 1", [] (auto p)
                                              { return rotateSteps (p, 3); } } });
    // A count of 0 must be caught before the amount is wrapped, since a remainder by 0 is
    // undefined.
    checkRefusals (sketch ("36 - 40", 0), { { "step count 0", [] (auto p)
                                              { return rotateSteps (p, 3); } } });

    // Extreme amounts wrap without overflow: INT_MIN is a multiple of 8, INT_MAX is -1 modulo 8.
    const auto p = sketch ("36 38 40 41 43 45 47 48", 8);
    EXPECT_EQ (sketchOf (rotateSteps (p, INT_MIN)), sketchOf (p));
    EXPECT_EQ (rotateSteps (p, INT_MAX), rotateSteps (p, -1));
}

// A pitch that leaves 0 to 48 comes back by a single octave, and if that is not enough the note
// stays as it was. 46 + 5 = 51 becomes 39, and 1 - 3 = -2 becomes 10, but 40 + 30 = 70 would still
// be 58, so 40 stays.
TEST (NoteEdits, TransposeAllFoldsBackAnOctaveAtTheEnds)
{
    // The step count does not limit this edit: with a count of 2, the 31 at step 3 still becomes
    // 33.
    checkEdits ({
        { "up past 48", "46", [] (auto p)
          { return transposeAll (p, 5); },
          "39" },
        { "down past 0", "1", [] (auto p)
          { return transposeAll (p, -3); },
          "10" },
        { "more than an octave out stays", "40", [] (auto p)
          { return transposeAll (p, 30); },
          "40" },
        { "far down stays", "10", [] (auto p)
          { return transposeAll (p, -30); },
          "10" },
        { "every note, past the step count too", "30as - . 31", [] (auto p)
          { return transposeAll (p, 2); },
          "32as - . 33", 2 },
        { "extreme amounts change nothing", "30", [] (auto p)
          { return transposeAll (p, INT_MIN); },
          "30" },
    });
}

// One amount serves the whole group and is cut to the room its outermost note has, which keeps the
// intervals. For 30 and 44 up 12 the room is 48 - 44 = 4, giving 34 and 48; clamping each note by
// itself would give 42 and 48 and squash the interval.
TEST (NoteEdits, TransposeClampsTheAmountToKeepTheShape)
{
    // Notes outside the group neither move nor limit the move. With a step count of 2, the 47 at
    // step 3 would leave room for just 1, yet the playing notes go up by 4. The INT_MIN row needs
    // the clamp to work without negating the amount, as INT_MIN has no positive counterpart.
    checkEdits ({
        { "selected 30 and 44 up 12 move 4", "30 44 20", [] (auto p)
          { return transposeSelected (p, 0b011, 12); },
          "34 48 20" },
        { "selected down clamps at the lowest", "30 5 2", [] (auto p)
          { return transposeSelected (p, 0b011, -12); },
          "25 0 2" },
        { "bits past 15 select nothing more", "30", [] (auto p)
          { return transposeSelected (p, 0xFFFF0001u, 1); },
          "31" },
        { "in range ignores notes past the step count", "30 44 . 47", [] (auto p)
          { return transposeInRange (p, 12); },
          "34 48 . 47", 2 },
        { "in range down", "5 20 - .", [] (auto p)
          { return transposeInRange (p, -12); },
          "0 15 - ." },
        { "in range with the lowest amount", "5 20", [] (auto p)
          { return transposeInRange (p, INT_MIN); },
          "0 15" },
    });

    // Ties and rests have no pitch of their own to move, so mask 0b0110 selects nothing here. With
    // 48 in the group the room upward is 0, which cuts any upward amount to nothing.
    checkRefusals (sketch ("30 - . 48"), {
                                             { "selection of a tie and a rest", [] (auto p)
                                               { return transposeSelected (p, 0b0110, 5); } },
                                             { "empty selection", [] (auto p)
                                               { return transposeSelected (p, 0, 5); } },
                                             { "already at the top", [] (auto p)
                                               { return transposeInRange (p, 1); } },
                                             { "amount 0", [] (auto p)
                                               { return transposeInRange (p, 0); } },
                                         });

    auto unit = sketch ("21 30");
    unit.entries[0].note = 0x95;
    // Bit 7 is dropped before the amount is added: 21 + 2 = 23, where adding to the raw byte would
    // store 0x97.
    EXPECT_EQ (transposeSelected (unit, 0b01, 2).entries[0].note, 23);
}

TEST (NoteEdits, UpwardTransposeWithANoteAboveTheRangeNeverMovesDown)
{
    // A dump from the unit can hold pitches above 48. Cutting the amount at 48 - highest would
    // turn a move up into a move down by the overshoot, and so shift every note the wrong way.
    auto unit = sketch ("30 20 10");
    unit.entries[1].note = 60;
    // The room here is 48 - 60 = -12. Taking the smaller of 1 and -12 would turn 30 into 18, so
    // negative room has to mean no move.
    EXPECT_EQ (transposeInRange (unit, 1), unit);
    EXPECT_EQ (transposeInRange (unit, 12), unit);
    // Mask 0b111 includes the 60 at step 1 and is held back, while 0b101 below leaves it out and
    // moves 30 and 10 up by 5. Going down, the lowest note cuts -12 to -10, and 60 may land on 50,
    // still above the range.
    EXPECT_EQ (transposeSelected (unit, 0b111, 5), unit);
    // Selected notes that all lie in range still move, whatever the others hold.
    EXPECT_EQ (sketchOf (transposeSelected (unit, 0b101, 5)), padded ("35 60 15"));
    // Down still moves, as far as the lowest note allows.
    EXPECT_EQ (sketchOf (transposeInRange (unit, -12)), padded ("20 50 0"));
}

// Each note moves to the nearest scale pitch in the given direction, even when it starts outside
// the scale: 6 goes up to 7 or down to 5. Counting degrees from a rounded pitch would give other
// results.
TEST (NoteEdits, TransposeByDegrees)
{
    // The last two rows both have a step count of 1. The plain edit leaves the 6 at step 1 alone,
    // whereas the selecting one follows its mask past the playing steps and takes the 9 at step 2
    // up to 11.
    checkEdits ({
        { "E to F and F# to G", "4 6 - .", [] (auto p)
          { return transposeByDegrees (p, cMajor, 1); },
          "5 7 - ." },
        { "down to the scale note below", "5 6", [] (auto p)
          { return transposeByDegrees (p, cMajor, -1); },
          "4 5" },
        { "only the playing steps", "4 6", [] (auto p)
          { return transposeByDegrees (p, cMajor, 1); },
          "5 6", 1 },
        { "selected steps of all sixteen", "4 6 9", [] (auto p)
          { return transposeSelectedByDegrees (p, 0b101, cMajor, 1); },
          "5 6 11", 1 },
    });

    // The edit is all or nothing: 48 has no higher scale note in range, so 30 and 40 stay too. A
    // scale with no pitches must be refused as well, since a search for the next scale note would
    // never find one. Mask 0xFF00 selects steps 8 to 15, which are rests in this sketch.
    checkRefusals (sketch ("30 48 40"), {
                                            { "a note at 48 going up holds back all", [] (auto p)
                                              { return transposeByDegrees (p, cMajor, 1); } },
                                            { "a selected note at 48 going up", [] (auto p)
                                              { return transposeSelectedByDegrees (p, 0b010, cMajor, 1); } },
                                            { "empty scale", [] (auto p)
                                              { return transposeByDegrees (p, ScaleSpec { 0, 0 }, -1); } },
                                            { "direction 0", [] (auto p)
                                              { return transposeByDegrees (p, cMajor, 0); } },
                                            { "selection of rests only", [] (auto p)
                                              { return transposeSelectedByDegrees (p, 0xFF00, cMajor, -1); } },
                                        });
}

TEST (NoteEdits, OutOfRangeStepsAndPitchesAreRefused)
{
    const auto p = sketch ("36as - . 40 - 41s");
    // Some of these values would pass if shortened too early. 300 cut to a byte is 44, and 0x95
    // without bit 7 is 21, both valid pitches. The range check must therefore see the full
    // argument, and bit 7 is accepted in stored notes but not in a pitch passed in.
    checkRefusals (p, {
                          { "place at -1", [] (auto x)
                            { return placeNote (x, -1, 30); } },
                          { "place at 16", [] (auto x)
                            { return placeNote (x, 16, 30); } },
                          { "place at INT_MAX", [] (auto x)
                            { return placeNote (x, INT_MAX, 30); } },
                          { "place pitch -1", [] (auto x)
                            { return placeNote (x, 2, -1); } },
                          { "place pitch 49", [] (auto x)
                            { return placeNote (x, 2, 49); } },
                          { "place pitch 0x95", [] (auto x)
                            { return placeNote (x, 2, 0x95); } },
                          { "set note at -3", [] (auto x)
                            { return setNoteAt (x, -3, 30); } },
                          { "set note pitch 300", [] (auto x)
                            { return setNoteAt (x, 0, 300); } },
                          { "tie off at 99", [] (auto x)
                            { return setTie (x, 99, false); } },
                      });
}

// A NoteSpan here reads as first step, last step, pitch and whether it starts with a tie.
// spanStartingAt needs the exact first step, while spanContaining accepts any step inside a span.
// Rests belong to no span, so both lookups can come back empty.
TEST (NoteEditHelpers, SpansAndTiedPitch)
{
    const auto p = sketch ("36 - . - 40 -");
    EXPECT_EQ (spanStartingAt (p, 0), (NoteSpan { 0, 1, 36, false }));
    EXPECT_FALSE (spanStartingAt (p, 1).has_value());
    EXPECT_FALSE (spanStartingAt (p, -1).has_value());

    const auto spans = noteSpans (p);
    EXPECT_EQ (spanContaining (spans, 5), (NoteSpan { 4, 5, 40, false }));
    EXPECT_EQ (spanContaining (spans, 3), (NoteSpan { 3, 3, 24, true }));
    EXPECT_FALSE (spanContaining (spans, 2).has_value());
    EXPECT_FALSE (spanContaining (spans, 16).has_value());

    // tiedPitchAt gives the pitch a tie at that step would hold: 36 at step 1, but 24 at step 3,
    // where the step before is a plain rest. Steps -1 and 16 also give 24 instead of reading
    // outside the array.
    const auto steps = unpackSteps (p);
    EXPECT_EQ (tiedPitchAt (steps, 1), 36);
    EXPECT_EQ (tiedPitchAt (steps, 3), 24);
    EXPECT_EQ (tiedPitchAt (steps, 5), 40);
    EXPECT_EQ (tiedPitchAt (steps, -1), 24);
    EXPECT_EQ (tiedPitchAt (steps, 16), 24);
}

namespace
{
    using qarn::test::TestRandom;

    // Every edit with arguments drawn from a range a little wider than the valid one on each side.
    Pattern randomEdit (const Pattern& p, TestRandom& random, std::string& name)
    {
        // The valid steps are 0 to 15, so a chain meets refusals on both sides while many draws
        // still change the pattern.
        const auto step = [&random]
        { return random.between (-3, 19); };
        const auto pitch = [&random]
        { return random.between (-2, 50); };
        const auto on = [&random]
        { return random.chance (50); };
        // The full 32-bit value is used, so bits above 15 get set too and must be ignored by the
        // edits.
        const auto selection = [&random]
        { return static_cast<std::uint32_t> (random.next()); };
        const auto direction = [&random]
        { return random.between (-2, 2); };
        const auto scale = [&random]
        {
            const auto& table = scaleTable();
            // Row -1 stands for the empty scale with mask 0, which the edits must refuse. The size
            // is cast to a signed type before 1 is taken off, to keep the bounds signed.
            const auto row = random.between (-1, static_cast<std::int32_t> (table.size()) - 1);
            return ScaleSpec { random.between (0, 11), row < 0 ? std::uint16_t { 0 } : table[static_cast<std::size_t> (row)].mask };
        };

        // Both bounds can be drawn: 0 to 13 have their own case and 14 falls to the default. A new
        // edit needs a wider range here, or it is never picked.
        switch (random.between (0, 14))
        {
        case 0: name = "placeNote"; return placeNote (p, step(), pitch());
        case 1: name = "setNoteAt"; return setNoteAt (p, step(), pitch());
        case 2:
        {
            name = "moveNote";
            const auto from = step();
            return moveNote (p, from, step(), pitch());
        }
        case 3:
        {
            name = "setNoteLength";
            // The start is drawn in a statement of its own because C++ does not fix the order in
            // which call arguments are evaluated, and both values come from the same generator.
            const auto start = step();
            return setNoteLength (p, start, step());
        }
        case 4: name = "deleteNoteAt"; return deleteNoteAt (p, step());
        case 5:
        {
            name = "setAccent";
            const auto s = step();
            return setAccent (p, s, on());
        }
        case 6:
        {
            name = "setSlide";
            const auto s = step();
            return setSlide (p, s, on());
        }
        case 7:
        {
            name = "setTie";
            const auto s = step();
            return setTie (p, s, on());
        }
        case 8:
        {
            name = "breakTieAt";
            const auto s = step();
            return breakTieAt (p, s, pitch());
        }
        case 9: name = "rotateSteps"; return rotateSteps (p, random.between (-20, 20));
        case 10: name = "transposeAll"; return transposeAll (p, random.between (-60, 60));
        case 11: name = "transposeInRange"; return transposeInRange (p, random.between (-60, 60));
        case 12:
        {
            name = "transposeSelected";
            const auto s = selection();
            return transposeSelected (p, s, random.between (-60, 60));
        }
        case 13:
        {
            name = "transposeByDegrees";
            const auto sc = scale();
            return transposeByDegrees (p, sc, direction());
        }
        default:
        {
            name = "transposeSelectedByDegrees";
            const auto s = selection();
            const auto sc = scale();
            return transposeSelectedByDegrees (p, s, sc, direction());
        }
        }
    }
}

TEST (NoteEditProperties, ChainsOfEditsKeepPatternsPlainAndPackable)
{
    // The constant seed repeats the same chains on each run, so a failure can be reproduced.
    TestRandom random (0x5eed0106);
    for (int run = 0; run < 400; ++run)
    {
        auto p = qarn::test::randomPlainPattern (random);
        // Step count, triplet and location are compared with this first pattern, so they must
        // survive the whole chain and not just one edit.
        const auto original = p;
        for (int edit = 0; edit < 12; ++edit)
        {
            std::string name;
            const auto before = p;
            p = randomEdit (before, random, name);
            // The trace has to follow the edit, since randomEdit fills in the name. It shows the
            // pattern from before the edit, which is what is needed to replay a failure.
            SCOPED_TRACE (name + " on " + sketchOf (before));

            // plainnessFault returns a text, and an empty one means that no fault was found.
            EXPECT_EQ (qarn::test::plainnessFault (p), "");
            // Packing the unpacked steps back gives the pattern byte for byte, and onto another
            // base gives the same steps: the result is a consistent packing.
            EXPECT_EQ (packSteps (p, unpackSteps (p)), p);
            EXPECT_EQ (unpackSteps (packSteps (makeEmptyPattern(), unpackSteps (p))), unpackSteps (p));
            EXPECT_EQ (p.stepCount, original.stepCount);
            EXPECT_EQ (p.triplet, original.triplet);
            EXPECT_EQ (p.location, original.location);
            // Each edit starts from the last result, so going on after a failure would bury the
            // first report under others that follow from it.
            if (HasFailure())
                return;
        }
    }
}

TEST (NoteEditProperties, AnyBytesAtAllAreEditedWithoutReadingOutside)
{
    // Meant for the sanitizer build: damaged bytes and step counts out of range must never lead
    // an edit outside the sixteen steps. The byte-exact round trip must hold all the same.
    TestRandom random (0x0dd5);
    for (int run = 0; run < 400; ++run)
    {
        // The bytes here may already be damaged, so no plain result is asked for, unlike in the
        // test above. What must hold is that packing the steps back onto the same pattern changes
        // nothing.
        auto p = qarn::test::randomRawPattern (random);
        for (int edit = 0; edit < 6; ++edit)
        {
            std::string name;
            const auto before = p;
            p = randomEdit (before, random, name);
            SCOPED_TRACE (name);
            EXPECT_EQ (packSteps (p, unpackSteps (p)), p);
            // Even a step count outside the valid range has to come through unchanged: an edit may
            // limit it for its own work but must not write the limited value back.
            EXPECT_EQ (p.stepCount, before.stepCount);
            if (HasFailure())
                return;
        }
    }
}
