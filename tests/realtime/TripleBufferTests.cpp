// The edited-pattern hand-off: newest value wins, and a reader racing a writer never sees a
// pattern that is half one publication and half another.
#include <gtest/gtest.h>

#include "domain/Pattern.h"
#include "realtime/TripleBuffer.h"

#include <atomic>
#include <cstdint>
#include <thread>

using qarn::domain::Pattern;
using qarn::realtime::TripleBuffer;

namespace
{
    /** A pattern every byte of which is derived from n, so that a mix of two is recognisable. */
    Pattern stamped (std::uint32_t n)
    {
        Pattern p;
        for (std::size_t i = 0; i < p.entries.size(); ++i)
        {
            auto& e = p.entries[i];
            e.note = static_cast<std::uint8_t> (n + i);
            e.accent = static_cast<std::uint8_t> (n >> 8);
            e.slide = static_cast<std::uint8_t> (n >> 16);
            e.tie = static_cast<std::uint8_t> (n >> 24);
            e.rest = static_cast<std::uint8_t> (n * 7u + i);
        }
        p.stepCount = static_cast<std::int32_t> (n % 16u) + 1;
        p.triplet = (n % 3u) == 0;
        p.location = qarn::domain::PatternLocation { static_cast<std::int32_t> (n % 4u), static_cast<std::int32_t> (n % 16u) };
        return p;
    }

    /** The n a stamped pattern was made from, if it is whole. */
    std::optional<std::uint32_t> stampOf (const Pattern& p)
    {
        const auto& first = p.entries[0];
        const auto n = static_cast<std::uint32_t> (first.note) | (static_cast<std::uint32_t> (first.accent) << 8) | (static_cast<std::uint32_t> (first.slide) << 16) | (static_cast<std::uint32_t> (first.tie) << 24);
        if (stamped (n) == p)
            return n;
        return std::nullopt;
    }
}

TEST (TripleBuffer, ReaderGetsTheNewestPublicationAndKeepsItUntilAnotherComes)
{
    TripleBuffer<Pattern> buffer (qarn::domain::makeEmptyPattern());

    EXPECT_FALSE (buffer.takeNewest());
    EXPECT_EQ (buffer.current(), qarn::domain::makeEmptyPattern());

    buffer.publish (stamped (1));
    buffer.publish (stamped (2));
    buffer.publish (stamped (3));
    EXPECT_EQ (buffer.publications(), 3u);

    EXPECT_TRUE (buffer.takeNewest());
    EXPECT_EQ (buffer.current(), stamped (3));

    EXPECT_FALSE (buffer.takeNewest());
    EXPECT_EQ (buffer.current(), stamped (3));

    buffer.publish (stamped (4));
    EXPECT_TRUE (buffer.takeNewest());
    EXPECT_EQ (buffer.current(), stamped (4));
}

TEST (TripleBuffer, AlternatingPublishAndTakeNeverHandsBackAStaleCopy)
{
    // Walks the three copies through every rotation of the index protocol.
    TripleBuffer<Pattern> buffer;
    for (std::uint32_t n = 1; n <= 50; ++n)
    {
        buffer.publish (stamped (n));
        if (n % 2 == 0)
            buffer.publish (stamped (n + 1000));
        ASSERT_TRUE (buffer.takeNewest());
        ASSERT_EQ (buffer.current(), n % 2 == 0 ? stamped (n + 1000) : stamped (n));
    }
}

// Run under -fsanitize=thread by scripts/build-and-test.sh: a wrong memory order or a writer that
// touches the reader's copy shows up there as a race even when no torn value happens to be seen.
TEST (TripleBuffer, ReaderOnItsOwnThreadNeverSeesATornOrOlderPattern)
{
    TripleBuffer<Pattern> buffer (stamped (0));
    constexpr std::uint32_t publications = 200000;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
                        {
        for (std::uint32_t n = 1; n <= publications; ++n)
            buffer.publish (stamped (n));
        writerDone.store (true); });

    std::uint32_t last = 0, taken = 0, torn = 0, backwards = 0;
    for (;;)
    {
        const bool finished = writerDone.load();
        if (buffer.takeNewest())
        {
            ++taken;
            const auto n = stampOf (buffer.current());
            if (! n)
                ++torn;
            else if (*n < last)
                ++backwards;
            else
                last = *n;
        }
        else if (finished)
        {
            break;   // the writer was done before this look found nothing new
        }
    }
    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (backwards, 0u);
    EXPECT_GT (taken, 0u);
    EXPECT_EQ (last, publications) << "the last publication must reach the reader";
}
