// The bounded whole-file read: a file of exactly the limit is read, one byte more is refused
// without being kept, and what cannot be read is told apart from what is too large.
#include <gtest/gtest.h>

#include "librarian/formats/PatternFileRead.h"
#include "support/ZeroFile.h"

using namespace qarn;

TEST (PatternFileRead, ReadsUpToTheLimitAndRefusesOneByteMore)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        const char* name;
        std::size_t size;
        PatternFileBytes::Status status;
    } cases[] = {
        { "empty", 0, PatternFileBytes::Status::read },
        { "small", 123, PatternFileBytes::Status::read },
        { "limit", maxPatternFileBytes, PatternFileBytes::Status::read },
        { "over", maxPatternFileBytes + 1, PatternFileBytes::Status::tooLarge },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readPatternFileBytes (test::writeZeroFile (folder.getChildFile (c.name), c.size));
        EXPECT_EQ (read.status, c.status);
        EXPECT_EQ (read.bytes.size(), c.status == PatternFileBytes::Status::read ? c.size : 0u);
    }

    EXPECT_EQ (readPatternFileBytes (folder.getChildFile ("missing")).status, PatternFileBytes::Status::unreadable);
    EXPECT_EQ (readPatternFileBytes (folder).status, PatternFileBytes::Status::unreadable);
    EXPECT_EQ (readPatternFileBytes (juce::File()).status, PatternFileBytes::Status::unreadable);
    EXPECT_EQ (tooLargeSentence ("big.syx"), "big.syx is too large to be a pattern file.");
    folder.deleteRecursively();
}
