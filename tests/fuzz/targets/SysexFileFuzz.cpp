// System Exclusive files: never refused; every pattern points at a message that decodes to it;
// the messages written back to back read back the same, and the patterns written by the encoder
// read back the same patterns.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "librarian/formats/SysexFile.h"

// Reads the raw input once and checks the result against itself. One loop checks the framing of
// the messages and joins them, a second checks the patterns against the messages they index and
// encodes them again. The two byte streams built on the way are read at the end and must give the
// same messages and patterns.
QARN_FUZZ_TARGET (sysexFile)
{
    using qarn::fuzz::check;

    const auto bytes = qarn::fuzz::bytesOf (data, size);
    const auto read = qarn::fuzz::watched ("the SysEx file reader", size, qarn::fuzz::binaryMemory, [&]
                                           { return qarn::readSysexFile (bytes); });
    // An empty input must give exactly one note; for other sizes the number of notes is left open.
    check (size > 0 || read.notes.size() == 1, "an empty file gives one note");
    for (const auto& note : read.notes)
        qarn::fuzz::checkRefusal (note);

    std::vector<std::uint8_t> messages, dumps;
    for (std::size_t i = 0; i < read.messages.size(); ++i)
    {
        const auto message = read.messages[i];
        // The length test comes first, so front() and back() are not called on an empty message.
        // F0 F7 alone, two bytes, passes.
        check (message.size() >= 2 && message.front() == 0xf0 && message.back() == 0xf7, "a message runs from F0 to F7");
        messages.insert (messages.end(), message.begin(), message.end());
    }

    for (const auto& entry : read.patterns)
    {
        check (entry.messageIndex >= 0 && static_cast<std::size_t> (entry.messageIndex) < read.messages.size(), "a pattern names one of the messages");
        const auto message = read.messages[static_cast<std::size_t> (entry.messageIndex)];
        const auto decoded = qarn::domain::decodePatternDump (message.data(), message.size());
        check (decoded.value.has_value() && decoded.value->pattern == entry.pattern && decoded.value->carried == entry.carried, "a pattern is its message decoded");
        // The bound stands before std::equal, which would otherwise read past the input: a message
        // of 10 bytes at offset 5 needs at least 15 bytes of data.
        check (entry.offset + message.size() <= size && std::equal (message.begin(), message.end(), data + entry.offset), "a pattern's offset is where its message stands");

        const auto encoded = qarn::domain::encodePatternDump (entry.pattern, entry.carried);
        check (encoded.bytes.has_value(), "a pattern read encodes again", encoded.error);
        dumps.insert (dumps.end(), encoded.bytes->begin(), encoded.bytes->end());
    }

    // Input that has bytes but no message still goes on: both streams are then empty, and reading
    // them must give no messages and no patterns.
    if (size == 0)
        return;

    const auto again = qarn::readSysexFile (messages);
    check (again.messages == read.messages, "the messages written back to back read back the same");
    check (again.patterns.size() == read.patterns.size(), "the messages written back to back hold the same patterns");

    const auto written = qarn::readSysexFile (dumps);
    // The counts are compared first because the loop below indexes both lists by the count of the
    // first read.
    check (written.patterns.size() == read.patterns.size(), "the patterns written read back as many");
    for (std::size_t i = 0; i < read.patterns.size(); ++i)
        check (written.patterns[i].pattern == read.patterns[i].pattern && written.patterns[i].carried == read.patterns[i].carried, "the patterns written read back the same");
}
