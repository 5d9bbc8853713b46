// The record and decisions of one write to a TD-3-MO pattern slot, and the unit's write status.
#pragma once

#include "domain/Pattern.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn::device
{
    /** The status code of the unit's answer to a written dump, F0 00 20 32 00 01 0A 01 s1 s2 F7:
        (s1 << 8) | s2, with s1 and s2 below 80; -1 for any other message, a missing one included. */
    [[nodiscard]] int parseWriteStatus (const std::uint8_t* data, std::size_t size) noexcept;

    /** The byte's low 8 bits as two upper-case hexadecimal digits. */
    [[nodiscard]] std::string hexByte (int byte);

    /** One write to a unit slot, never done blind: it reads the slot first and refuses unless
        that dump is understood exactly and is what this system last saw there; it decides the
        123 bytes to send and stops when they are already there; it waits for the user's yes;
        after the write it quotes the unit's status reply, reads the slot back and compares it
        byte for byte. The status reply is reported, never trusted: the read-back decides.

        It sends nothing and never touches the pattern memory: the device controller sends
        currentRequest() expecting replyKind(), routes the link's answers in, asks the user in
        AwaitConfirm and, once the phase is Done, takes the verdict and the bytes.

        Threads: message thread only. */
    class SlotWriteSession
    {
    public:
        enum class Purpose : int
        {
            Write = 0,    // a memory pattern into a unit slot
            Restore = 1   // saved bytes back into the slot they came from
        };

        enum class Phase : int
        {
            ReadBefore = 0,
            AwaitConfirm = 1,
            Write = 2,
            ReadBack = 3,
            Done = 4
        };

        enum class Outcome : int
        {
            Running = 0,
            Verified = 1,         // written, and the slot reads back exactly as sent
            Mismatch = 2,         // written, and the slot reads back otherwise
            Cancelled = 3,        // the user declined
            NothingWritten = 4,   // stopped before anything was sent to the slot
            NothingToDo = 5,      // the slot already holds the bytes that would be written
            Unknown = 6           // written, but the slot could not be read back
        };

        /** Writes the pattern into unit slot groupIndex 0-3, patternIndex 0-15. knownBytes: the
            slot's dump as this system last read or wrote it, when known. A slot out of range is
            Done at once with NothingWritten. */
        SlotWriteSession (int groupIndex, int patternIndex, const domain::Pattern& patternForSlot,
                          std::optional<std::vector<std::uint8_t>> knownBytes);

        /** Puts saved bytes back. Bytes that do not decode, or whose address bytes name another
            slot, are Done at once with NothingWritten. */
        SlotWriteSession (int groupIndex, int patternIndex, std::vector<std::uint8_t> bytesToRestore);

        /** The request of the phase: the slot's dump request in ReadBefore and ReadBack, the
            bytes to write in Write, nothing in AwaitConfirm and Done. */
        [[nodiscard]] std::vector<std::uint8_t> currentRequest() const;

        /** The ReplyKind (DeviceEvent.h) the phase's request waits for: patternDump while
            reading, makerSysEx while writing, none otherwise. */
        [[nodiscard]] int replyKind() const noexcept;

        /** A reply that matched the current request; any length and content. */
        void handleReply (const std::vector<std::uint8_t>& message);

        /** The current request got no reply; the sentence is the link's and is not kept. */
        void onTimeout (const std::string& sentence);

        /** The current request could not be sent; likewise. */
        void onSendFailed (const std::string& sentence);

        /** The user's answer; both do nothing outside AwaitConfirm. */
        void confirm();
        void cancel();

        /** The sentence the user sees for the outcome. */
        [[nodiscard]] std::string verdictText() const;

        /** What the write changes in how the slot plays, line by line, and how many of the 123
            bytes differ; empty until the slot was read. */
        [[nodiscard]] std::string changeText() const;

        /** slotText of the unit slot. */
        [[nodiscard]] std::string slotName() const;

        int group = 0;
        int pattern = 0;
        Purpose purpose = Purpose::Write;
        Phase phase = Phase::ReadBefore;
        Outcome outcome = Outcome::Running;
        /** Write: the pattern to write. Restore: the pattern the restore bytes decode to. */
        domain::Pattern patternToWrite;
        /** Restore: the 123 bytes to put back; empty for Write. */
        std::vector<std::uint8_t> restoreBytes;
        /** Write: what the slot held when this system last read or wrote it, when known. */
        std::optional<std::vector<std::uint8_t>> loadedBytes;
        /** The slot's pattern as read before the write; all bytes zero until then. */
        domain::Pattern unitPattern;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> toWrite;
        std::vector<std::uint8_t> readBack;
        std::string statusDetail = "no status reply yet";
        /** NothingWritten because the slot no longer held loadedBytes: it changed on the unit or
            in another program since this system last read or wrote it. */
        bool changedElsewhere = false;

    private:
        void finish (Outcome result) noexcept;
        void checkReadBefore (const std::vector<std::uint8_t>& message);

        SlotWriteSession (const SlotWriteSession&) = delete;
        SlotWriteSession& operator= (const SlotWriteSession&) = delete;
    };
}
