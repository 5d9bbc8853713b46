// What must hold for any bytes the unit's input delivers as a reply to a transfer: the read run
// keeps them exactly and counts them, the write session never gets past its checks on bytes it
// cannot reproduce, and only the exact written bytes verify. Written for a fuzz target of the
// link's replies and run on generated inputs by the device tests.
#pragma once

#include "device/SlotWriteSession.h"
#include "device/UnitReadRun.h"
#include "domain/PatternDump.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarn::test
{
    /** The first property that does not hold for the bytes, or an empty text. */
    inline std::string transferReplyProblem (const std::uint8_t* data, std::size_t size)
    {
        using device::SlotWriteSession;
        const std::vector<std::uint8_t> message (data, data + size);
        const auto decoded = domain::decodePatternDump (data, size);
        const bool slotZeroDump = decoded.value && decoded.value->carried.addressBytes == std::array<std::uint8_t, 2> { 0, 0 };

        {
            device::UnitReadRun run { juce::File(), 0 };
            run.storeReply (message);
            if (run.entries[0].reply != message || run.stored != 1 || run.next != 1)
                return "a read run keeps any reply byte for byte and counts it";
            if (! run.entries[0].note.startsWith (juce::String (size) + " bytes, "))
                return "a reply's note begins with its length";
            if (run.slotDump (0).has_value() != slotZeroDump)
                return "only a dump addressed to the slot counts as the slot's dump";
        }

        const auto code = device::parseWriteStatus (data, size);
        if (code < -1 || code > 0x7f7f || (code >= 0 && size != 11))
            return "a write status is -1 or two data bytes of an 11-byte message";

        const auto pattern = domain::makeEmptyPattern();
        {
            SlotWriteSession session (0, 0, pattern, std::nullopt);
            session.handleReply (message);
            if (session.phase == SlotWriteSession::Phase::AwaitConfirm && (! slotZeroDump || session.before != message || session.toWrite == message))
                return "a write goes on only after an exact dump of the slot that needs changing";
            if (session.phase != SlotWriteSession::Phase::AwaitConfirm && session.phase != SlotWriteSession::Phase::Done)
                return "a reply before the write leads to the question or to the end";
        }

        {
            SlotWriteSession restore (0, 0, message);
            if ((restore.phase == SlotWriteSession::Phase::Done) == slotZeroDump)
                return "a restore starts exactly for bytes that are a dump of its slot";
        }

        // A session that reached its write, fed the bytes as the status reply and as the read-back.
        auto onSlot = domain::encodePatternDump (domain::makeEmptyPattern(), {});
        auto toWrite = pattern;
        toWrite.entries[0] = { 36, 0, 0, 0, 0 };
        SlotWriteSession session (0, 0, toWrite, std::nullopt);
        session.handleReply (*onSlot.bytes);
        session.confirm();
        session.handleReply (message);
        if (session.phase != SlotWriteSession::Phase::ReadBack || session.statusDetail.rfind ("the unit replied ", 0) != 0)
            return "any status reply is quoted and the slot is read back";
        session.handleReply (message);
        if ((session.outcome == SlotWriteSession::Outcome::Verified) != (message == session.toWrite))
            return "only the written bytes read back verify";
        if (session.phase != SlotWriteSession::Phase::Done)
            return "a read-back ends the session";

        return {};
    }
}
