// One write to a unit slot: read before, question, write, status reply, read-back and verdict.
#include "device/SlotWriteSession.h"

#include "device/DeviceEvent.h"
#include "device/UnitReadRun.h"
#include "domain/PatternDump.h"
#include "domain/PatternText.h"

#include <algorithm>

namespace qarn::device
{
    namespace
    {
        constexpr std::size_t statusReplySize = 11;
        constexpr std::uint8_t statusCommand = 0x01;
        constexpr std::size_t commandAt = 7;
        constexpr std::size_t firstStatusAt = 8;
        constexpr std::size_t secondStatusAt = 9;
        constexpr std::uint8_t sysExEnd = 0xf7;
        constexpr std::uint8_t firstNonDataByte = 0x80;
        constexpr std::size_t changeLinesShown = 16;

        bool namesSlot (const domain::CarriedDumpBytes& carried, int group, int pattern) noexcept
        {
            return carried.addressBytes[0] == group && carried.addressBytes[1] == pattern;
        }

        // Turns the reply into words for the verdict only; it has no say in the outcome. A code
        // such as 0x0205 is split again into its two bytes and shown as 01 02 05.
        std::string statusDetailFor (const std::vector<std::uint8_t>& message)
        {
            switch (const auto code = parseWriteStatus (message.data(), message.size()))
            {
            case 0: return "the unit replied 01 00 00 (LIKELY \"accepted\")";
            case 1: return "the unit replied 01 00 01 (LIKELY \"NOT accepted\")";
            case -1: return "the unit replied with something unexpected: " + domain::hexBytes (message);
            default:
                return "the unit replied 01 " + hexByte (code >> 8) + " " + hexByte (code) + " (a status code not seen before)";
            }
        }

        /** Byte positions in which the two differ, one more when their lengths differ. */
        std::size_t differingBytes (const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
        {
            const auto common = std::min (a.size(), b.size());
            // Unequal lengths count as one difference however far apart they are: sizes 5 and 7
            // with one differing byte among the first 5 give 2.
            std::size_t count = a.size() == b.size() ? 0 : 1;
            for (std::size_t i = 0; i < common; ++i)
                if (a[i] != b[i])
                    ++count;
            return count;
        }
    }

    int parseWriteStatus (const std::uint8_t* data, std::size_t size) noexcept
    {
        // The size is checked before any byte is indexed, so the fixed positions below are always
        // inside the message.
        if (data == nullptr || size != statusReplySize || ! domain::isUnitSysEx (data, size))
            return -1;
        if (data[commandAt] != statusCommand || data[statusReplySize - 1] != sysExEnd)
            return -1;
        if (data[firstStatusAt] >= firstNonDataByte || data[secondStatusAt] >= firstNonDataByte)
            return -1;
        // Both bytes are below 0x80 here, so the result lies between 0 and 0x7f7f and cannot be
        // confused with the -1 of a rejected message. Bytes 00 01 give 1, bytes 02 05 give 0x0205.
        return (data[firstStatusAt] << 8) | data[secondStatusAt];
    }

    std::string hexByte (int byte)
    {
        return domain::hexByte (static_cast<std::uint8_t> (byte & 0xff));
    }

    //==============================================================================
    SlotWriteSession::SlotWriteSession (int groupIndex, int patternIndex, const domain::Pattern& patternForSlot,
                                        std::optional<std::vector<std::uint8_t>> knownBytes)
        : group (groupIndex),
          pattern (patternIndex),
          purpose (Purpose::Write),
          patternToWrite (patternForSlot),
          loadedBytes (std::move (knownBytes))
    {
        // A slot for which no request can be built ends the session at once, before anything is
        // sent.
        if (! domain::patternDumpRequest (group, pattern))
            finish (Outcome::NothingWritten);
    }

    SlotWriteSession::SlotWriteSession (int groupIndex, int patternIndex, std::vector<std::uint8_t> bytesToRestore)
        : group (groupIndex),
          pattern (patternIndex),
          purpose (Purpose::Restore),
          restoreBytes (std::move (bytesToRestore))
    {
        if (! domain::patternDumpRequest (group, pattern))
        {
            finish (Outcome::NothingWritten);
            return;
        }

        // The saved dump must decode and carry the address of this very slot; a dump taken from
        // another slot is refused before the first request.
        const auto decoded = domain::decodePatternDump (restoreBytes.data(), restoreBytes.size());
        if (! decoded.value || ! namesSlot (decoded.value->carried, group, pattern))
        {
            finish (Outcome::NothingWritten);
            return;
        }

        // Only changeText() needs the decoded pattern in a restore. What is sent is restoreBytes
        // itself, not a new encoding.
        patternToWrite = decoded.value->pattern;
    }

    // Request and expected reply both follow from phase, so currentRequest() and replyKind()
    // always belong together. While the user is being asked, and after the end, the request is
    // empty and the kind is none.
    std::vector<std::uint8_t> SlotWriteSession::currentRequest() const
    {
        switch (phase)
        {
        case Phase::ReadBefore:
        case Phase::ReadBack: return domain::patternDumpRequest (group, pattern).value_or (std::vector<std::uint8_t> {});
        case Phase::Write: return toWrite;
        case Phase::AwaitConfirm:
        case Phase::Done: break;
        }
        return {};
    }

    int SlotWriteSession::replyKind() const noexcept
    {
        switch (phase)
        {
        case Phase::ReadBefore:
        case Phase::ReadBack: return patternDump;
        case Phase::Write: return makerSysEx;
        case Phase::AwaitConfirm:
        case Phase::Done: break;
        }
        return none;
    }

    void SlotWriteSession::handleReply (const std::vector<std::uint8_t>& message)
    {
        // Each phase takes one reply. One that arrives during the question or after the end
        // changes nothing, so a finished outcome stays as it is.
        switch (phase)
        {
        case Phase::ReadBefore:
            checkReadBefore (message);
            break;

        case Phase::Write:
            // Whatever the unit answers, the slot is read back: only the read-back decides.
            statusDetail = statusDetailFor (message);
            phase = Phase::ReadBack;
            break;

        case Phase::ReadBack:
            readBack = message;
            // Compared byte for byte with what was sent, not as decoded patterns, so a difference
            // in stored data that does not sound is a mismatch too.
            finish (readBack == toWrite ? Outcome::Verified : Outcome::Mismatch);
            break;

        case Phase::AwaitConfirm:
        case Phase::Done: break;
        }
    }

    // Decides whether the slot may be written at all. Each check that fails ends the session with
    // nothing sent but the read request; passing them all leads to the question, not to the write.
    void SlotWriteSession::checkReadBefore (const std::vector<std::uint8_t>& message)
    {
        const auto decoded = domain::decodePatternDump (message.data(), message.size());
        if (! decoded.value || ! namesSlot (decoded.value->carried, group, pattern))
        {
            finish (Outcome::NothingWritten);
            return;
        }

        // A slot whose contents cannot be reproduced exactly is never overwritten.
        const auto again = domain::encodePatternDump (decoded.value->pattern, decoded.value->carried);
        if (! again.bytes || *again.bytes != message)
        {
            finish (Outcome::NothingWritten);
            return;
        }

        // Applies only when the caller passed the bytes it knew. A difference means the slot has
        // changed since then, and writing would discard that change unseen.
        if (loadedBytes && *loadedBytes != message)
        {
            changedElsewhere = true;
            finish (Outcome::NothingWritten);
            return;
        }

        // Kept for changeText(), which compares both the bytes and the decoded pattern with what
        // is to be written.
        before = message;
        unitPattern = decoded.value->pattern;

        if (purpose == Purpose::Restore)
        {
            toWrite = restoreBytes;
        }
        else
        {
            // The bytes the codec carries over unchanged go back as the unit had them.
            auto encoded = domain::encodePatternDump (patternToWrite, decoded.value->carried);
            // A pattern that cannot be encoded ends here, with the slot as it was.
            if (! encoded.bytes)
            {
                finish (Outcome::NothingWritten);
                return;
            }
            toWrite = std::move (*encoded.bytes);
        }

        // Equal bytes need no write, so the user is not asked and the unit's memory is left alone.
        if (toWrite == before)
        {
            finish (Outcome::NothingToDo);
            return;
        }

        phase = Phase::AwaitConfirm;
    }

    void SlotWriteSession::onTimeout (const std::string&)
    {
        switch (phase)
        {
        case Phase::ReadBefore: finish (Outcome::NothingWritten); break;
        case Phase::Write:
            // Silence does not prove that the write failed, so the slot is read back just as after
            // a reply. The text is set here because the verdict quotes statusDetail after every
            // read-back.
            statusDetail = "no status reply";
            phase = Phase::ReadBack;
            break;
        // The write has already gone out, so without a read-back neither success nor failure can
        // be claimed.
        case Phase::ReadBack: finish (Outcome::Unknown); break;
        case Phase::AwaitConfirm:
        case Phase::Done: break;
        }
    }

    void SlotWriteSession::onSendFailed (const std::string&)
    {
        switch (phase)
        {
        case Phase::ReadBefore:
        // A write request that could not be sent never reached the unit, hence the same outcome as
        // a failed first read. A failed read-back request comes after the write and leaves the
        // result unknown.
        case Phase::Write: finish (Outcome::NothingWritten); break;
        case Phase::ReadBack: finish (Outcome::Unknown); break;
        case Phase::AwaitConfirm:
        case Phase::Done: break;
        }
    }

    void SlotWriteSession::confirm()
    {
        // The only way into the write phase. A confirmation that comes early, twice or after the
        // end has no effect.
        if (phase == Phase::AwaitConfirm)
            phase = Phase::Write;
    }

    void SlotWriteSession::cancel()
    {
        // Works only while the question is open; once confirmed, the session runs on to its
        // read-back.
        if (phase == Phase::AwaitConfirm)
            finish (Outcome::Cancelled);
    }

    // Outcome and phase change together, so Phase::Done always comes with a final outcome.
    void SlotWriteSession::finish (Outcome result) noexcept
    {
        outcome = result;
        phase = Phase::Done;
    }

    std::string SlotWriteSession::slotName() const
    {
        return slotTextStd (group, pattern);
    }

    std::string SlotWriteSession::verdictText() const
    {
        switch (outcome)
        {
        case Outcome::Running: return "Running.";
        case Outcome::Verified:
            if (purpose == Purpose::Restore)
                return "Restored: " + slotName() + " holds exactly what it held before the write, read back byte for byte. (" + statusDetail + ".)";
            return "Verified: " + slotName() + " now holds this pattern, read back byte for byte. (" + statusDetail + ".)";
        case Outcome::Mismatch: return "MISMATCH: the slot does not read back as sent. (" + statusDetail + ".)";
        case Outcome::Cancelled: return "Cancelled: nothing was written.";
        case Outcome::NothingWritten:
            // changedElsewhere is set only right before this outcome, so the added sentence
            // appears for that one cause and not for an unreadable slot or a failed send.
            return std::string ("Nothing was written: the slot is untouched.") + (changedElsewhere ? " The slot changed since Vantorel last read or wrote it: read it first." : "");
        case Outcome::NothingToDo:
            if (purpose == Purpose::Restore)
                return "Nothing to restore: the slot already holds what it held before the write.";
            return "Nothing to write: the slot already holds exactly this pattern.";
        case Outcome::Unknown: return "UNKNOWN: the slot may or may not have changed. Read it to check.";
        }
        return {};
    }

    std::string SlotWriteSession::changeText() const
    {
        // Both are filled only after the first read has passed its checks; until then there is
        // nothing to compare and the text is empty.
        if (before.empty() || toWrite.empty())
            return {};

        const auto lines = domain::describeChanges (unitPattern, patternToWrite);
        std::string text;
        for (std::size_t i = 0; i < lines.size() && i < changeLinesShown; ++i)
            text += lines[i] + "\n";

        // With 20 changes the first 16 are listed, followed by "... and 4 more".
        if (lines.size() > changeLinesShown)
            text += "... and " + std::to_string (lines.size() - changeLinesShown) + " more\n";
        // Reached when the patterns match but the bytes may not; the byte count below then still
        // shows the difference.
        if (lines.empty())
            text += "Nothing that plays changes (only stored data that does not sound).\n";

        const auto differing = differingBytes (toWrite, before);
        text += "(" + std::to_string (differing) + (differing == 1 ? " byte" : " bytes") + " of 123 differ.)";
        return text;
    }
}
