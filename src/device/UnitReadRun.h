// One pass over the TD-3-MO's 64 pattern slots, the backup folder it writes, how device texts
// name a slot, and where backup folders go.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn::device
{
    /** "group 1, pattern 1" for group 0 and pattern 0: both counted from 1 in the text. */
    [[nodiscard]] juce::String slotText (int group, int pattern);

    /** The same text as slotText, for code that speaks std::string. */
    [[nodiscard]] std::string slotTextStd (int group, int pattern);

    /** "Backups" in "Vantorel" in the user's documents folder; an empty file when the documents
        folder cannot be found, so that no backup ever lands in the working folder. */
    [[nodiscard]] juce::File defaultBackupFolder();

    /** A backup folder that does not exist yet: inside parent (defaultBackupFolder when parent is
        empty), named prefix ("backup_", "before_send_all_") and the local time as
        "%Y-%m-%d_%H-%M-%S", with "_2", "_3" ... added while that name is taken. An empty file when
        there is no usable parent: the default is unknown, or the given text is not an absolute
        path. The folder is not made here. */
    [[nodiscard]] juce::File newBackupFolderPath (const juce::String& prefix, const juce::String& parent,
                                                  juce::Time when = juce::Time::getCurrentTime());

    /** The record of one pass over the 64 slots, one request at a time, slot 0 (group 1,
        pattern 1) first: which slot to ask next, every reply exactly as the unit sent it with a
        one-line note, the counts, and the stop after three slots in a row without a reply. At
        the end it writes the backup folder. It sends nothing and shows nothing: the device
        controller asks the link and feeds the answers in.

        Every entry before next is tried and every entry after it untried; the entry at next is
        tried only when the pass stopped early. A finished run ignores further answers.

        Threads: message thread only. */
    class UnitReadRun
    {
    public:
        static constexpr int slotCount = 64;

        struct Entry
        {
            bool tried = false;
            /** The whole message received for the slot, F0 to F7, byte for byte. */
            std::optional<std::vector<std::uint8_t>> reply;
            /** The slot's line in the summary, without the slot's name. */
            juce::String note;
        };

        struct Request
        {
            int group = 0;     // 0-3
            int pattern = 0;   // 0-15

            bool operator== (const Request&) const noexcept = default;
        };

        /** folder is empty for Read all, which writes nothing. startedMs: milliseconds since
            1 January 1970. */
        explicit UnitReadRun (juce::File folder, juce::int64 startedMs = juce::Time::currentTimeMillis());

        /** The slot to ask for next; nothing once the run is finished. */
        [[nodiscard]] std::optional<Request> nextRequest() const;

        /** Keeps the message as the reply of slot next, whatever its length and content. */
        void storeReply (const std::vector<std::uint8_t>& message);

        /** Slot next got no reply, or its request was refused; reason is the link's sentence. */
        void recordFailure (const juce::String& reason);

        /** Makes the folder and writes one file per stored reply, all.syx and summary.txt;
            finishedMs is the time the summary gives as the end. The first failure ends it with
            one sentence naming a full path; files already written stay, and no file that
            already exists is replaced, so an earlier backup in the same folder is never
            overwritten. */
        [[nodiscard]] juce::Result writeBackupFolder (juce::int64 finishedMs = juce::Time::currentTimeMillis()) const;

        /** The slot's reply as the unit's dump of that slot: only a reply that decodes and whose
            address bytes (8 and 9) name that slot. A reply addressed to another slot is a late
            answer to an earlier request; the backup keeps it, but it is nobody's record of what
            the slot holds. Nothing for a slot outside 0-63. */
        [[nodiscard]] std::optional<std::vector<std::uint8_t>> slotDump (int slot) const;

        juce::File folder;
        std::array<Entry, slotCount> entries;
        int next = 0;
        int failuresInARow = 0;
        int stored = 0;
        int failed = 0;
        bool finished = false;
        bool stoppedEarly = false;
        juce::int64 startedMs = 0;

    private:
        void advance() noexcept;
        juce::StringArray summaryLines (juce::int64 finishedMs) const;

        JUCE_DECLARE_NON_COPYABLE (UnitReadRun)
    };
}
