// The slot write session: its phases and outcomes for every answer the unit can give, the
// requests it names, the status details it quotes, its verdicts and what it says a write changes.
#include <gtest/gtest.h>

#include "TransferReplyProperties.h"
#include "UnitDumps.h"
#include "device/DeviceEvent.h"
#include "device/SlotWriteSession.h"
#include "domain/PatternText.h"

#include <functional>

using qarn::device::SlotWriteSession;
using qarn::test::Bytes;
using qarn::test::sketch;
using qarn::test::unitDump;
using qarn::test::with;
using qarn::test::writeStatus;
using Phase = SlotWriteSession::Phase;
using Outcome = SlotWriteSession::Outcome;

namespace
{
    // Unit slot group 0, pattern 4: "group 1, pattern 5". Its head byte 10 is not what the
    // codec would write by default, so a write shows whether it carries the unit's bytes back.
    const auto unitPattern = sketch ("36 . 38");
    const auto memoryPattern = sketch ("36 - 40a 41s");
    const auto onUnit = with (unitDump (unitPattern, 0, 4), 10, 0x05);
    // What a write should send: the pattern in memory, encoded for the same slot, with the unit's
    // byte 10 in place of the codec's own value.
    const auto memoryAsWritten = with (unitDump (memoryPattern, 0, 4), 10, 0x05);
    const auto earlierBytes = unitDump (sketch ("48 48"), 0, 4);

    // No full stop here, and the next string ends in an open bracket, because a verdict is put
    // together as verifiedWrite + accepted + ".)".
    const std::string accepted = "the unit replied 01 00 00 (LIKELY \"accepted\")";
    const std::string verifiedWrite = "Verified: group 1, pattern 5 now holds this pattern, read back byte for byte. (";
    const std::string untouched = "Nothing was written: the slot is untouched.";

    char phaseLetter (Phase phase)
    {
        // The phase's number is the index into the letters, so they must stand in the order of the
        // enum: ReadBefore 0, AwaitConfirm 1, Write 2, ReadBack 3, Done 4. A phase added or moved
        // in the enum needs its letter here, or the traces below go wrong.
        return "RAWBD"[static_cast<int> (phase)];
    }

    /** One answer or user action, by letter:
        u  the slot's dump as the unit holds it now      w  the bytes the session wrote
        x  a dump of the same pattern addressed to pattern index 5
        g  something that is no dump (a status reply)     s  status 00 00     n  status 00 01
        t  no reply     f  the request could not be sent     y  the user accepts     c  declines */
    void act (SlotWriteSession& session, char action)
    {
        switch (action)
        {
        case 'u': session.handleReply (onUnit); break;
        // Taken from the session at the moment of the answer, so the same letter serves a write
        // and a restore. For a write, toWrite is worked out from the first reply, so this letter
        // belongs after a 'u'.
        case 'w': session.handleReply (session.toWrite); break;
        case 'x': session.handleReply (with (onUnit, 9, 0x05)); break;
        // The same bytes as 's'. The letter differs because here they arrive while a dump is
        // awaited, where they end the session instead of moving it on.
        case 'g': session.handleReply (writeStatus (0, 0)); break;
        case 's': session.handleReply (writeStatus (0, 0)); break;
        case 'n': session.handleReply (writeStatus (0, 1)); break;
        case 't': session.onTimeout ("No reply within 3000 ms."); break;
        case 'f': session.onSendFailed ("Nothing sent: no MIDI output is chosen."); break;
        case 'y': session.confirm(); break;
        case 'c': session.cancel(); break;
        // FAIL() returns from the function it stands in, which works only because act() returns
        // void. The caller's loop goes on.
        default: FAIL() << "no action " << action;
        }
    }

    using Make = std::function<std::unique_ptr<SlotWriteSession>()>;

    // Returns a recipe, not a session: the lambda copies its arguments, so a row of a case table
    // can keep it after the call and each run gets a new session. loaded is what was last read
    // from the slot; without it the check for a change made elsewhere has nothing to compare. The
    // pattern index is fixed at 4.
    Make write (const qarn::domain::Pattern& pattern, std::optional<Bytes> loaded = std::nullopt, int group = 0)
    {
        return [=]
        { return std::make_unique<SlotWriteSession> (group, 4, pattern, loaded); };
    }

    // Uses the constructor that takes a whole dump instead of a pattern. The bytes must decode and
    // be addressed to group index 0, pattern index 4, or the session is done as soon as it is
    // built.
    Make restore (const Bytes& bytes)
    {
        return [=]
        { return std::make_unique<SlotWriteSession> (0, 4, bytes); };
    }

    auto invalidPattern()
    {
        auto pattern = memoryPattern;
        // A step count of 0 cannot be encoded, so the session gives up once the slot's dump has
        // arrived and never reaches the question.
        pattern.stepCount = 0;
        return pattern;
    }

    /** A session driven into the Write phase. */
    std::unique_ptr<SlotWriteSession> writing()
    {
        // The first call makes the recipe, the second the session. 'u' answers the read and 'y'
        // the question. The check is an EXPECT because ASSERT returns without a value and would
        // not compile in a function that returns one.
        auto session = write (memoryPattern)();
        act (*session, 'u');
        act (*session, 'y');
        EXPECT_EQ (session->phase, Phase::Write);
        return session;
    }
}

TEST (SlotWriteSession, MovesThroughItsPhasesToTheOutcomeAndVerdict)
{
    // trace: the phase after construction, then after each action (R ReadBefore, A AwaitConfirm,
    // W Write, B ReadBack, D Done).
    const struct
    {
        const char* name;
        Make make;
        // One letter of act() per step, so the trace is one letter longer than this. In the first
        // row c and y leave R alone, u gives A, y gives W, c is ignored, s gives B, c and y are
        // ignored, w gives D, and t and u come too late to change it.
        const char* actions;
        const char* trace;
        // The moment of a failure decides the outcome. Up to and including a write that could not
        // be sent, nothing has changed, so it is NothingWritten; once the write has gone out, a
        // missing read-back leaves Unknown. A missing status is no failure and only moves the
        // session to ReadBack.
        Outcome outcome;
        std::string verdict;
    } cases[] = {
        { "a write that reads back as sent; user actions outside the question change nothing", write (memoryPattern),
          "cyuycscywtu", "RRRAWWBBBDDD", Outcome::Verified, verifiedWrite + accepted + ".)" },
        { "the slot reads back otherwise", write (memoryPattern), "uysu", "RAWBD", Outcome::Mismatch,
          "MISMATCH: the slot does not read back as sent. (" + accepted + ".)" },
        { "the user declines", write (memoryPattern), "uc", "RAD", Outcome::Cancelled, "Cancelled: nothing was written." },
        { "no reply before the write", write (memoryPattern), "t", "RD", Outcome::NothingWritten, untouched },
        { "the read before could not be sent", write (memoryPattern), "f", "RD", Outcome::NothingWritten, untouched },
        { "the reply before names another slot", write (memoryPattern), "x", "RD", Outcome::NothingWritten, untouched },
        { "the reply before is no dump", write (memoryPattern), "g", "RD", Outcome::NothingWritten, untouched },
        { "no status reply: the slot is read back anyway", write (memoryPattern), "uytw", "RAWBD", Outcome::Verified,
          verifiedWrite + "no status reply.)" },
        { "NOT accepted: the read-back still decides", write (memoryPattern), "uynw", "RAWBD", Outcome::Verified,
          verifiedWrite + "the unit replied 01 00 01 (LIKELY \"NOT accepted\").)" },
        { "the write could not be sent", write (memoryPattern), "uyf", "RAWD", Outcome::NothingWritten, untouched },
        { "no reply to the read-back", write (memoryPattern), "uyst", "RAWBD", Outcome::Unknown,
          "UNKNOWN: the slot may or may not have changed. Read it to check." },
        { "the read-back could not be sent", write (memoryPattern), "uysf", "RAWBD", Outcome::Unknown,
          "UNKNOWN: the slot may or may not have changed. Read it to check." },
        { "the slot still holds what was last read", write (memoryPattern, onUnit), "uysw", "RAWBD", Outcome::Verified,
          verifiedWrite + accepted + ".)" },
        { "the slot changed elsewhere since it was last read", write (memoryPattern, with (onUnit, 20, 0x03)), "u", "RD",
          Outcome::NothingWritten, untouched + " The slot changed since Vantorel last read or wrote it: read it first." },
        { "the slot already holds the pattern", write (unitPattern), "u", "RD", Outcome::NothingToDo,
          "Nothing to write: the slot already holds exactly this pattern." },
        { "a pattern that cannot be encoded", write (invalidPattern()), "u", "RD", Outcome::NothingWritten, untouched },
        { "a slot outside the unit", write (memoryPattern, std::nullopt, 4), "uy", "DDD", Outcome::NothingWritten, untouched },
        { "a restore that reads back as sent", restore (earlierBytes), "uysw", "RAWBD", Outcome::Verified,
          "Restored: group 1, pattern 5 holds exactly what it held before the write, read back byte for byte. (" + accepted + ".)" },
        { "a restore of what the slot holds", restore (onUnit), "u", "RD", Outcome::NothingToDo,
          "Nothing to restore: the slot already holds what it held before the write." },
        { "a restore of another slot's bytes", restore (unitDump (unitPattern, 0, 5)), "u", "DD", Outcome::NothingWritten, untouched },
        { "a restore of bytes that do not decode", restore ({ 0xf0, 0xf7 }), "", "D", Outcome::NothingWritten, untouched },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto session = c.make();
        std::string trace (1, phaseLetter (session->phase));
        // A session given a slot or bytes it cannot use is Done before any action and must have
        // its final verdict by then; the others report that they are running.
        EXPECT_EQ (session->verdictText(), session->phase == Phase::Done ? c.verdict : "Running.");

        for (const char* a = c.actions; *a != 0; ++a)
        {
            act (*session, *a);
            trace += phaseLetter (session->phase);
            EXPECT_EQ (session->outcome == Outcome::Running, session->phase != Phase::Done);
        }

        EXPECT_EQ (trace, c.trace);
        EXPECT_EQ (session->outcome, c.outcome);
        EXPECT_EQ (session->verdictText(), c.verdict);
    }
}

TEST (SlotWriteSession, EachPhaseNamesItsRequestAndTheReplyItWaitsFor)
{
    // Bytes 8 and 9 are the group index 0 and the pattern index 4, both counted from 0, while
    // slotName() counts from 1.
    const Bytes dumpRequest { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0x04, 0xf7 };
    auto session = write (memoryPattern, onUnit)();
    EXPECT_EQ (session->slotName(), "group 1, pattern 5");

    EXPECT_EQ (session->currentRequest(), dumpRequest);
    EXPECT_EQ (session->replyKind(), qarn::device::patternDump);
    EXPECT_EQ (session->statusDetail, "no status reply yet");

    act (*session, 'u');
    ASSERT_EQ (session->phase, Phase::AwaitConfirm);
    EXPECT_TRUE (session->currentRequest().empty());
    EXPECT_EQ (session->replyKind(), qarn::device::none);
    EXPECT_EQ (session->before, onUnit);
    EXPECT_EQ (session->unitPattern, unitPattern);
    EXPECT_EQ (session->toWrite, memoryAsWritten) << "the unit's carried bytes go back as it had them";
    EXPECT_TRUE (session->readBack.empty());

    act (*session, 'y');
    EXPECT_EQ (session->currentRequest(), memoryAsWritten);
    // The unit answers a write with a short status message, which is no pattern dump, so another
    // kind of reply is awaited here than for the two reads.
    EXPECT_EQ (session->replyKind(), qarn::device::makerSysEx);

    act (*session, 's');
    EXPECT_EQ (session->currentRequest(), dumpRequest);
    EXPECT_EQ (session->replyKind(), qarn::device::patternDump);

    act (*session, 'u');
    EXPECT_EQ (session->readBack, onUnit);
    EXPECT_TRUE (session->currentRequest().empty());
    EXPECT_EQ (session->replyKind(), qarn::device::none);

    EXPECT_TRUE (write (memoryPattern, std::nullopt, 4)()->currentRequest().empty()) << "no request for group index 4";
}

TEST (SlotWriteSession, TheStatusReplyIsQuotedAndNeverDecides)
{
    const auto status = writeStatus (0, 0);
    auto longer = status;
    longer.push_back (0xf7);
    const struct
    {
        const char* name;
        Bytes message;
        // The two status bytes read as one number, the first times 256: 7F 7E gives 0x7f7e. -1
        // stands for a message that is no status and cannot be taken for a code, since none is
        // negative.
        int code;
        std::string detail;
    } cases[] = {
        { "accepted", writeStatus (0, 0), 0, accepted },
        { "not accepted", writeStatus (0, 1), 1, "the unit replied 01 00 01 (LIKELY \"NOT accepted\")" },
        { "a code not seen", writeStatus (0, 5), 5, "the unit replied 01 00 05 (a status code not seen before)" },
        { "the highest code", writeStatus (0x7f, 0x7e), 0x7f7e, "the unit replied 01 7F 7E (a status code not seen before)" },
        { "12 bytes", longer, -1, "the unit replied with something unexpected: F0 00 20 32 00 01 0A 01 00 00 F7 F7" },
        { "byte 7 is not 01", with (status, 7, 0x02), -1, "the unit replied with something unexpected: F0 00 20 32 00 01 0A 02 00 00 F7" },
        { "a status byte from 80", with (status, 8, 0x80), -1, "the unit replied with something unexpected: F0 00 20 32 00 01 0A 01 80 00 F7" },
        { "no F7 at the end", with (status, 10, 0x00), -1, "the unit replied with something unexpected: F0 00 20 32 00 01 0A 01 00 00 00" },
        { "another device", with (status, 5, 0x02), -1, "the unit replied with something unexpected: F0 00 20 32 00 02 0A 01 00 00 F7" },
        { "no bytes", {}, -1, "the unit replied with something unexpected: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qarn::device::parseWriteStatus (c.message.data(), c.message.size()), c.code);

        auto session = writing();
        session->handleReply (c.message);
        EXPECT_EQ (session->statusDetail, c.detail);
        EXPECT_EQ (session->phase, Phase::ReadBack);
        act (*session, 'w');
        EXPECT_EQ (session->verdictText(), verifiedWrite + c.detail + ".)");
    }

    // The length is right here, so it is the null pointer that has to be caught before any byte is
    // read.
    EXPECT_EQ (qarn::device::parseWriteStatus (nullptr, 11), -1);
}

TEST (SlotWriteSession, HexByteTakesTheLowEightBits)
{
    const struct
    {
        // Values outside one byte are cut, not refused: 0x1ab keeps AB, and -1 has all its low
        // bits set and gives FF.
        int byte;
        const char* text;
    } cases[] = { { 0, "00" }, { 0x0a, "0A" }, { 0xff, "FF" }, { 0x1ab, "AB" }, { -1, "FF" } };
    for (const auto& c : cases)
        EXPECT_EQ (qarn::device::hexByte (c.byte), c.text) << c.byte;
}

TEST (SlotWriteSession, ChangeTextSaysWhatPlaysDifferentlyAndHowManyBytesDiffer)
{
    // Plays the read before the write: onSlot is what the unit answers, toWrite what the session
    // holds. The two must differ, or the session would end as NothingToDo instead of asking.
    auto readSession = [] (const qarn::domain::Pattern& onSlot, const qarn::domain::Pattern& toWrite)
    {
        auto session = std::make_unique<SlotWriteSession> (0, 4, toWrite, std::nullopt);
        EXPECT_TRUE (session->changeText().empty()) << "nothing is known before the slot was read";
        session->handleReply (unitDump (onSlot, 0, 4));
        EXPECT_EQ (session->phase, Phase::AwaitConfirm);
        return session;
    };

    {
        SCOPED_TRACE ("step count, triplet and all sixteen steps differ");
        auto everything = sketch ("36 37 38 39 40 41 42 43 44 45 46 47 48 36 37 38", 15);
        everything.triplet = true;
        const auto lines = qarn::domain::describeChanges (qarn::domain::makeEmptyPattern(), everything);
        ASSERT_EQ (lines.size(), 18u);

        juce::StringArray shown;
        shown.addTokens (juce::String (readSession (qarn::domain::makeEmptyPattern(), everything)->changeText()), "\n", "");
        // 18 again, but made up otherwise than the 18 changes above: the first 16 of them, one
        // line for the 2 left out, and the line with the byte count.
        ASSERT_EQ (shown.size(), 18);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (shown[i], juce::String (lines[static_cast<std::size_t> (i)]));
        EXPECT_EQ (shown[16], "... and 2 more");
        EXPECT_TRUE (shown[17].startsWith ("(") && shown[17].endsWith (" bytes of 123 differ.)")) << shown[17];
    }
    {
        SCOPED_TRACE ("only a byte that does not sound");
        auto silentChange = qarn::domain::makeEmptyPattern();
        silentChange.entries[0].note = 25;   // the note byte of a rest
        EXPECT_EQ (readSession (qarn::domain::makeEmptyPattern(), silentChange)->changeText(),
                   "Nothing that plays changes (only stored data that does not sound).\n(1 byte of 123 differ.)");
    }
    {
        SCOPED_TRACE ("a restore describes what changes back");
        const auto onSlot = sketch ("36 40");
        const auto restored = sketch ("36 38 38a");
        auto session = std::make_unique<SlotWriteSession> (0, 4, unitDump (restored, 0, 4));
        session->handleReply (unitDump (onSlot, 0, 4));
        ASSERT_EQ (session->phase, Phase::AwaitConfirm);
        // What the slot holds now comes first and the bytes to restore second; the other way
        // round, the lines would describe undoing the restore.
        const auto lines = qarn::domain::describeChanges (onSlot, restored);
        ASSERT_EQ (lines.size(), 2u);
        EXPECT_EQ (session->changeText(), lines[0] + "\n" + lines[1] + "\n(5 bytes of 123 differ.)");
    }
}

TEST (SlotWriteSession, RepliesOfAnyLengthAndContentKeepBothRecordsSound)
{
    std::vector<Bytes> inputs { {}, { 0xf0 }, writeStatus (0, 0), unitDump (qarn::domain::makeEmptyPattern(), 0, 0), unitDump (memoryPattern, 0, 0), unitDump (memoryPattern, 0, 1) };

    // Every byte of a dump of slot 0 set to a few telling values, and random messages of any length.
    const auto base = unitDump (memoryPattern, 0, 0);
    // The values stand on both sides of the format's limits: 0F and 10 around a nibble byte, 7F
    // and 80 around a MIDI data byte, and F7 as an end in the wrong place. 123 bytes times 7
    // values give 861 inputs.
    for (std::size_t at = 0; at < base.size(); ++at)
        for (int value : { 0x00, 0x01, 0x0f, 0x10, 0x7f, 0x80, 0xf7 })
            inputs.push_back (with (base, at, static_cast<std::uint8_t> (value)));

    juce::Random random (111);
    for (int i = 0; i < 2000; ++i)
    {
        Bytes message (static_cast<std::size_t> (random.nextInt (200)));
        // Even rounds use any byte value, odd ones only 00-7F, so that half the messages are not
        // turned away merely for a high byte.
        for (auto& byte : message)
            byte = static_cast<std::uint8_t> (random.nextInt (i % 2 == 0 ? 256 : 0x80));
        // front() on an empty message is undefined, hence the first test. Two rounds in three
        // start with F0, which lets them get past a check of the first byte.
        if (! message.empty() && i % 3 != 0)
            message.front() = 0xf0;
        inputs.push_back (std::move (message));
    }

    for (const auto& input : inputs)
    {
        // The result is a text that names the broken property, empty when all hold; the loop stops
        // at the first one and shows the bytes that caused it.
        const auto problem = qarn::test::transferReplyProblem (input.data(), input.size());
        ASSERT_TRUE (problem.empty()) << problem << " for " << qarn::domain::hexBytes (input);
    }
}
