// The System Exclusive file reader: messages, dumps with their offsets, and the notes for stray
// bytes, unterminated messages and messages that are no dump.
#include <gtest/gtest.h>

#include "domain/PatternDump.h"
#include "domain/PatternSketch.h"
#include "domain/RandomPatterns.h"
#include "librarian/formats/SysexFile.h"
#include "support/AllocationCounter.h"

using namespace qarn;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // The dump must encode, since the result is dereferenced unchecked. A successful dump is 123
    // bytes long, which the offsets in the tests below rely on.
    Bytes dumpOf (const domain::Pattern& pattern, std::uint8_t group = 0, std::uint8_t number = 0)
    {
        domain::CarriedDumpBytes carried;
        carried.addressBytes = { group, number };
        return *domain::encodePatternDump (pattern, carried).bytes;
    }

    // Appends the parts in order with nothing between them, so a part's offset in the file is the
    // sum of the lengths before it.
    Bytes join (std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    // The start of the decoder's sentence for a message of the wrong length; the rows below add
    // the actual byte count and a full stop.
    const std::string shortDump = "Pattern dump: expected 123 bytes, got ";
}

TEST (SysexFile, OneDumpAloneIsOnePattern)
{
    const auto pattern = test::sketch ("24a 26s - . 31");
    const auto dump = dumpOf (pattern, 2, 9);
    const auto read = readSysexFile (dump);

    ASSERT_EQ (read.messages.size(), 1u);
    // The message is kept with its F0 and F7, so for a file of one dump it equals the whole file.
    EXPECT_EQ (Bytes (read.messages[0].begin(), read.messages[0].end()), dump);
    EXPECT_TRUE (read.notes.empty());
    ASSERT_EQ (read.patterns.size(), 1u);
    EXPECT_EQ (read.patterns[0].messageIndex, 0);
    EXPECT_EQ (read.patterns[0].offset, 0u);
    EXPECT_EQ (read.patterns[0].pattern, pattern);
    EXPECT_EQ (read.patterns[0].carried.addressBytes, (std::array<std::uint8_t, 2> { 2, 9 }));
}

TEST (SysexFile, SixtyFourDumpsBackToBack)
{
    test::TestRandom random (103);
    Bytes file;
    std::vector<domain::Pattern> patterns;
    for (int slot = 0; slot < 64; ++slot)
    {
        auto pattern = test::randomPlainPattern (random);
        pattern.location.reset();
        // Puts bit 7 on a different entry from one slot to the next, so that losing it at any of
        // the 16 positions would be noticed.
        pattern.entries[static_cast<std::size_t> (slot % 16)].note |= 0x80;
        patterns.push_back (pattern);
        // Slot numbers split into four groups of sixteen: slot 37 becomes group 2, number 5.
        const auto dump = dumpOf (pattern, static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16));
        file.insert (file.end(), dump.begin(), dump.end());
    }

    const auto read = readSysexFile (file);
    EXPECT_TRUE (read.notes.empty());
    ASSERT_EQ (read.patterns.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (read.patterns[i].messageIndex, static_cast<int> (i));
        // Dumps follow each other without a gap, so slot 37 must be found at 37 * 123 = 4551.
        EXPECT_EQ (read.patterns[i].offset, 123u * i);
        EXPECT_EQ (read.patterns[i].pattern, patterns[i]);
        EXPECT_EQ (read.patterns[i].carried.addressBytes, (std::array<std::uint8_t, 2> { static_cast<std::uint8_t> (i / 16), static_cast<std::uint8_t> (i % 16) }));
    }
}

TEST (SysexFile, EverythingThatIsNoPatternGetsItsSentence)
{
    const auto dump = dumpOf (test::sketch ("24"));
    // Drops the closing F7, leaving 122 bytes that start like a dump but do not end as a message.
    auto cut = dump;
    cut.pop_back();

    // Twelve bytes are more than a note will quote: it shows the first eight and then dots. The
    // row with exactly eight checks that the dots appear only when something is left out.
    Bytes twelve;
    for (std::uint8_t i = 1; i <= 12; ++i)
        twelve.push_back (i);

    // `messages` counts only runs from F0 to F7, whether or not they decode, and `offsets` lists
    // where the decoded dumps begin. An F7 without an F0 before it is a stray byte. A new F0
    // closes off an unterminated message, so in F0 01 02 followed by a dump, the dump is still
    // found at offset 3. Damage in one place must not cost the patterns after it: with two stray
    // bytes between two dumps, the second is read at 123 + 2 = 125.
    const struct
    {
        const char* name;
        Bytes bytes;
        std::size_t messages;
        std::vector<std::uint64_t> offsets;
        std::vector<std::string> notes;
    } cases[] = {
        { "empty", {}, 0, {}, { "The file is empty." } },
        { "one stray byte", { 0x42 }, 0, {}, { "1 byte outside any SysEx message at offset 0 (42). Kept out of the pattern list." } },
        { "two stray bytes", { 0x42, 0xf7 }, 0, {}, { "2 bytes outside any SysEx message at offset 0 (42 F7). Kept out of the pattern list." } },
        { "three stray bytes before a dump", join ({ { 0x01, 0x02, 0x03 }, dump }), 1, { 3 }, { "3 bytes outside any SysEx message at offset 0 (01 02 03). Kept out of the pattern list." } },
        { "twelve stray bytes", twelve, 0, {}, { "12 bytes outside any SysEx message at offset 0 (01 02 03 04 05 06 07 08 ...). Kept out of the pattern list." } },
        { "eight stray bytes show no dots", Bytes (twelve.begin(), twelve.begin() + 8), 0, {}, { "8 bytes outside any SysEx message at offset 0 (01 02 03 04 05 06 07 08). Kept out of the pattern list." } },
        { "F0 F7", { 0xf0, 0xf7 }, 1, {}, { "Message 1 at offset 0 (2 bytes) is not a pattern dump: " + shortDump + "2." } },
        { "a dump cut short", cut, 0, {}, { "A message starting at offset 0 has no F7 (122 bytes). Not read as a pattern." } },
        { "F0 alone", { 0xf0 }, 0, {}, { "A message starting at offset 0 has no F7 (1 bytes). Not read as a pattern." } },
        { "an unterminated message before a dump", join ({ { 0xf0, 0x01, 0x02 }, dump }), 1, { 3 }, { "A message starting at offset 0 has no F7 (3 bytes). Not read as a pattern." } },
        { "stray bytes between two dumps", join ({ dump, { 0x00, 0x7f }, dump }), 2, { 0, 125 }, { "2 bytes outside any SysEx message at offset 123 (00 7F). Kept out of the pattern list." } },
        { "another device's message, then a dump", join ({ { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 }, dump }), 2, { 6 }, { "Message 1 at offset 0 (6 bytes) is not a pattern dump: " + shortDump + "6." } },
        { "a stray F7 after a dump", join ({ dump, { 0xf7 } }), 1, { 0 }, { "1 byte outside any SysEx message at offset 123 (F7). Kept out of the pattern list." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readSysexFile (c.bytes);
        EXPECT_EQ (read.messages.size(), c.messages);
        EXPECT_EQ (read.notes, c.notes);
        // Collects just the offsets, so that a missing, extra or misplaced dump fails in a single
        // comparison.
        std::vector<std::uint64_t> offsets;
        for (const auto& entry : read.patterns)
            offsets.push_back (entry.offset);
        EXPECT_EQ (offsets, c.offsets);
    }

    // The message index counts every message, the ones that are no dump included.
    const auto mixed = readSysexFile (join ({ { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 }, dump }));
    ASSERT_EQ (mixed.patterns.size(), 1u);
    EXPECT_EQ (mixed.patterns[0].messageIndex, 1);
}

// Back-to-back empty messages once kept a note each: 16 MB of them held about 1.5 GB.
TEST (SysexFile, NotesOfOneKindPastSixteenAreCountedInOneClosingNote)
{
    // Every four bytes give one problem of each kind: F0 F7 is an empty message, 01 is a stray
    // byte, and the last F0 is unterminated because the next F0, or the end of the file, follows
    // at once.
    Bytes file;
    for (int i = 0; i < 1000; ++i)
        file.insert (file.end(), { 0xf0, 0xf7, 0x01, 0xf0 });
    const auto read = readSysexFile (file);

    EXPECT_EQ (read.messages.size(), 1000u);
    // Each of the three kinds has its own limit, so one kind cannot crowd out the others. With
    // sixteen kept per kind, this is 48 single notes and 3 closing ones.
    ASSERT_EQ (read.notes.size(), 3 * maxSysexNotesPerKind + 3);
    EXPECT_EQ (read.notes[0], "Message 1 at offset 0 (2 bytes) is not a pattern dump: " + shortDump + "2.");
    EXPECT_EQ (read.notes[1], "1 byte outside any SysEx message at offset 2 (01). Kept out of the pattern list.");
    EXPECT_EQ (read.notes[2], "A message starting at offset 3 has no F7 (1 bytes). Not read as a pattern.");
    // The closing notes come after all the single ones, in a fixed order by kind and not by
    // offset. The last group of four starts at 999 * 4 = 3996, which puts its stray byte at 3998
    // and its lone F0 at 3999. Each kind occurs 1000 times, and 1000 - 16 = 984 are only counted.
    EXPECT_EQ (read.notes[3 * maxSysexNotesPerKind], "And 984 more runs of bytes outside any SysEx message, the last at offset 3998. Kept out of the pattern list.");
    EXPECT_EQ (read.notes[3 * maxSysexNotesPerKind + 1], "And 984 more messages without F7, the last starting at offset 3999. Not read as patterns.");
    EXPECT_EQ (read.notes[3 * maxSysexNotesPerKind + 2], "And 984 more messages that are not pattern dumps, the last at offset 3996.");

    // Sixteen of a kind are all given one by one.
    const auto sixteen = readSysexFile (Bytes (file.begin(), file.begin() + 16 * 4));
    // The first 64 bytes hold exactly sixteen of each kind, so the limit is reached but not passed
    // and no closing note may appear.
    EXPECT_EQ (sixteen.notes.size(), 3 * maxSysexNotesPerKind);
}

// The decoder's sentence was built for every message that is no dump, though only sixteen are
// kept: 16 MB of F0 F7 took a second. It is now built for the kept notes alone, so reading ten
// times as many such messages allocates nothing more.
TEST (SysexFile, MessagesPastTheKeptNotesCostNoSentence)
{
    // Returns the number of allocations made while reading a file with that many four-byte
    // messages, none of which is a dump.
    const auto allocationsFor = [] (int messages)
    {
        Bytes file;
        for (int i = 0; i < messages; ++i)
            file.insert (file.end(), { 0xf0, 0x01, 0x02, 0xf7 });
        // The scope starts after the file is built, and its count is taken before the check on the
        // notes, so that neither adds to the result.
        test::AllocationScope scope;
        const auto read = readSysexFile (file);
        const auto count = scope.count();
        // Both sizes must be past the limit, with one closing note, or the two counts would not be
        // comparable.
        EXPECT_EQ (read.notes.size(), maxSysexNotesPerKind + 1);
        return count;
    };
    // Equal counts demand more than skipped sentences: a message list that has to grow again and
    // again as it fills would also allocate more often for 10000 messages than for 1000, and fail
    // here.
    EXPECT_EQ (allocationsFor (10000), allocationsFor (1000));
}

// The kept notes are the decoder's own sentences, for messages of a dump's length and of any
// other, in file order, and the closing note counts the rest.
TEST (SysexFile, TheKeptNotesOfMessagesOfEveryLengthAreTheDecodersSentences)
{
    auto damaged = dumpOf (test::sketch ("24"));
    // Bit 7 is not allowed in a data byte, so this dump is refused although its length is still
    // 123.
    damaged[60] = 0x80;
    auto longer = dumpOf (test::sketch ("24"));
    // The extra byte goes in before the F7. Added after it, it would be a stray byte outside a
    // message that still decodes.
    longer.insert (longer.end() - 1, 0x00);
    // Lengths of 2, 6, 123 and 124 bytes: two that are far too short, one that is right but
    // damaged, and one that is a byte too long.
    const std::vector<Bytes> messages { { 0xf0, 0xf7 }, { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 }, damaged, longer };

    Bytes file;
    std::vector<std::string> expected;
    std::uint64_t lastOffset = 0;
    for (int i = 0; i < 40; ++i)
    {
        const auto& message = messages[static_cast<std::size_t> (i) % messages.size()];
        // Taken before the message is appended, so after the loop it holds the start of the
        // fortieth message. The four messages add up to 255 bytes, which makes that 10 * 255 - 124
        // = 2426.
        lastOffset = file.size();
        if (i < static_cast<int> (maxSysexNotesPerKind))
            expected.push_back ("Message " + std::to_string (i + 1) + " at offset " + std::to_string (file.size()) + " (" + std::to_string (message.size()) +
                                " bytes) is not a pattern dump: " + domain::decodePatternDump (message.data(), message.size()).error);
        file.insert (file.end(), message.begin(), message.end());
    }
    // 40 messages less the 16 that keep their own note leave 24.
    expected.push_back ("And 24 more messages that are not pattern dumps, the last at offset " + std::to_string (lastOffset) + ".");

    const auto read = readSysexFile (file);
    EXPECT_EQ (read.messages.size(), 40u);
    EXPECT_TRUE (read.patterns.empty());
    EXPECT_EQ (read.notes, expected);
}

TEST (SysexFile, DecoderSentencesArePassedOnWhole)
{
    auto badEnd = dumpOf (test::sketch ("24"));
    badEnd[40] = 0x80;   // a byte that is no MIDI data byte inside the dump
    badEnd.back() = 0xf7;

    // The decoder is asked directly, so the test checks that its sentence is passed on and does
    // not fix its wording.
    const auto direct = domain::decodePatternDump (badEnd.data(), badEnd.size());
    ASSERT_FALSE (direct.value.has_value());

    const auto read = readSysexFile (badEnd);
    EXPECT_TRUE (read.patterns.empty());
    ASSERT_EQ (read.messages.size(), 1u);
    EXPECT_EQ (read.notes, std::vector<std::string> { "Message 1 at offset 0 (123 bytes) is not a pattern dump: " + direct.error });
}

TEST (SysexFile, EveryCutOfTwoDumpsKeepsTheWholeOnes)
{
    const auto first = dumpOf (test::sketch ("24 26"), 0, 0);
    const auto second = dumpOf (test::sketch ("36a - ."), 1, 2);
    const auto file = join ({ first, second });

    // Runs from the empty file up to and including the full 246 bytes, so both dumps are seen
    // whole once.
    for (std::size_t length = 0; length <= file.size(); ++length)
    {
        SCOPED_TRACE (length);
        const auto read = readSysexFile (Bytes (file.begin(), file.begin() + static_cast<std::ptrdiff_t> (length)));
        const auto whole = length / 123;
        EXPECT_EQ (read.patterns.size(), whole);
        // A remainder is a single unterminated message and gives one note: at length 130 the first
        // dump is read and 7 bytes are left over. Lengths 123 and 246 leave nothing. Length 0 also
        // divides evenly but has the note that the file is empty, hence the extra condition.
        EXPECT_EQ (read.notes.size(), length % 123 == 0 && length > 0 ? 0u : 1u);
    }
}
