// The pattern dump codec, the dump request and the message recognisers.
#include <gtest/gtest.h>

#include "domain/PatternDump.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

using namespace qarn::domain;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Uses EXPECT because a failing ASSERT returns without a value and so works only in void
    // functions. A refused pattern is reported with its error, and the caller goes on with an
    // empty buffer.
    Bytes encodeOrFail (const Pattern& pattern, const CarriedDumpBytes& carried = {})
    {
        auto encoded = encodePatternDump (pattern, carried);
        EXPECT_TRUE (encoded.bytes.has_value()) << encoded.error;
        return encoded.bytes.value_or (Bytes {});
    }

    Bytes emptyDump()
    {
        return encodeOrFail (makeEmptyPattern());
    }

    // Works on its own copy, so one base can serve many cases. Changes are applied in order
    // without a bounds check; the offset must exist, which is why the case that is one byte too
    // long first grows the dump to 124 bytes.
    Bytes with (Bytes bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes)
    {
        for (const auto& [offset, value] : changes)
            bytes[offset] = value;
        return bytes;
    }

    // Also lengthens: resize fills up with zero bytes, so 124 gives a dump with one 00 after the
    // end byte.
    Bytes truncated (Bytes bytes, std::size_t length)
    {
        bytes.resize (length);
        return bytes;
    }

    DecodedPatternDump decode (const Bytes& bytes)
    {
        return decodePatternDump (bytes.data(), bytes.size());
    }

    // A dump that uses every field: notes with bit 7, accents, slides, ties, a rest that holds
    // an entry, triplet timing, a short step count and carried bytes that are all different.
    Bytes busyDump()
    {
        Pattern p;
        for (std::size_t k = 0; k < 16; ++k)
        {
            // The different divisors keep the flags apart: step 0 has accent only, step 1 slide
            // only, step 2 tie only, step 3 accent and rest. A field written from the wrong flag
            // or the wrong step would therefore show up.
            auto& e = p.entries[k];
            e.note = static_cast<std::uint8_t> (k * 3 + 12);
            e.accent = k % 3 == 0 ? 1 : 0;
            e.slide = k % 4 == 1 ? 1 : 0;
            e.tie = k % 5 == 2 ? 1 : 0;
            e.rest = k % 7 == 3 ? 1 : 0;
        }
        p.entries[4].note = 0x95;
        p.entries[9] = { 0xc3, 1, 1, 1, 1 };
        // EveryByteValueAtEveryOffset relies on this 7: its pair is 00 07, so the high byte cannot
        // become 01 without the count going past 16.
        p.stepCount = 7;
        p.triplet = true;
        return encodeOrFail (p, CarriedDumpBytes { { 0x02, 0x0b }, { 0x11, 0x7f }, { 0x40, 0x05 } });
    }
}

// Fixes the layout: 8 header bytes, 4 carried, 16 pitch pairs from 12, 16 accent pairs from 44, 16
// slide pairs from 76, triplet at 108, step count at 110, 2 carried, 4 tie bytes from 114, 4 rest
// bytes from 118 and the end byte at 122, which makes 123. A value is split into two bytes of 4
// bits, high half first: pitch 24 is 0x18 and goes out as 01 08.
TEST (PatternDump, EmptyPatternEncodesAsTheWorkedExample)
{
    Bytes expected { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78, 0x00, 0x00, 0x00, 0x00 };
    for (int i = 0; i < 16; ++i)
        expected.insert (expected.end(), { 0x01, 0x08 });
    expected.insert (expected.end(), 64, 0x00);
    // Triplet off, a step count of 16 as 01 00, and the two carried tail bytes.
    expected.insert (expected.end(), { 0x00, 0x00, 0x01, 0x00, 0x00, 0x00 });
    // Two bit masks of 16 steps each: a set tie bit means not tied and a set rest bit means rest,
    // so an empty pattern has all of them on.
    expected.insert (expected.end(), 8, 0x0f);
    expected.push_back (0xf7);
    ASSERT_EQ (expected.size(), patternDumpSize);

    EXPECT_EQ (emptyDump(), expected);
}

// The pitch of step n, counted from 0, is at 12 + 2n, so the last one is at 42, where 48 is
// written as 03 00. In the first tie mask the tied step 2 clears bit 1, which leaves FD, sent as
// 0F 0D; step 16 clears the top bit of the second, 7F, sent as 07 0F. The rest bits of steps 1 and
// 2 are clear, which makes FC.
TEST (PatternDump, EncodesEveryField)
{
    Pattern p = makeEmptyPattern();
    p.entries[0] = { 0x95, 5, 0, 0, 0 };   // any non-zero flag byte is on
    p.entries[1] = { 36, 0, 1, 1, 0 };
    p.entries[15] = { 48, 1, 1, 1, 1 };
    p.stepCount = 11;
    p.triplet = true;
    p.location = PatternLocation { 3, 15 };   // not written: the address is the carried pair
    const auto bytes = encodeOrFail (p, CarriedDumpBytes { { 0x01, 0x02 }, { 0x03, 0x04 }, { 0x05, 0x06 } });

    const struct
    {
        std::size_t at;
        std::uint8_t first;
        std::uint8_t second;
    } pairs[] = {
        { 8, 0x01, 0x02 },
        { 10, 0x03, 0x04 },
        { 12, 0x09, 0x05 },
        { 14, 0x02, 0x04 },
        { 42, 0x03, 0x00 },
        { 44, 0x00, 0x01 },
        { 46, 0x00, 0x00 },
        { 74, 0x00, 0x01 },
        { 76, 0x00, 0x00 },
        { 106, 0x00, 0x01 },
        { 108, 0x00, 0x01 },
        { 110, 0x00, 0x0b },
        { 112, 0x05, 0x06 },
        // Tie bits are set for steps that are not tied: steps 2 and 16 are.
        { 114, 0x0f, 0x0d },
        { 116, 0x07, 0x0f },
        // Rest bits: steps 3-15 of the empty pattern rest, and step 16 does.
        { 118, 0x0f, 0x0c },
        { 120, 0x0f, 0x0f },
    };

    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.at);
        EXPECT_EQ (bytes[pair.at], pair.first);
        EXPECT_EQ (bytes[pair.at + 1], pair.second);
    }
}

struct DumpRefusal
{
    const char* name;
    Bytes bytes;
    std::string error;
    // Passes a null pointer while keeping the length of bytes, so the two arguments contradict
    // each other.
    bool nullData = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name with a failure;
// without it the parameter would be shown as a dump of its raw bytes.
void PrintTo (const DumpRefusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class DecodeRefusals : public testing::TestWithParam<DumpRefusal>
{
};

// Checks both halves of the result: an error must come without a value, so that a caller testing
// either one reaches the same answer.
TEST_P (DecodeRefusals, GiveTheSentenceAndNoValue)
{
    const auto& c = GetParam();
    const auto result = decodePatternDump (c.nullData ? nullptr : c.bytes.data(), c.bytes.size());
    EXPECT_FALSE (result.value.has_value());
    EXPECT_EQ (result.error, c.error);
}

// Cases with two wrong bytes pin which one is reported. Byte 14 is the pitch of step 2 and byte 45
// the accent of step 1, so changing both must name the accent: fields are read step by step, not
// in buffer order. Likewise 80 at byte 100 is named before the 10 at byte 12, because the data
// byte check covers the whole dump before any field is read. The lambda supplies the test names,
// which GoogleTest wants unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (PatternDump, DecodeRefusals, testing::ValuesIn (std::vector<DumpRefusal> {
                                                           // Length, with a missing buffer counted as no bytes whatever length comes with it.
                                                           { "NoData", {}, "Pattern dump: expected 123 bytes, got 0." },
                                                           { "NullBuffer", emptyDump(), "Pattern dump: expected 123 bytes, got 0.", true },
                                                           { "OneShort", truncated (emptyDump(), 122), "Pattern dump: expected 123 bytes, got 122." },
                                                           { "OneLong", with (truncated (emptyDump(), 124), { { 123, 0xf7 } }), "Pattern dump: expected 123 bytes, got 124." },

                                                           // Header, then the end byte, then the data bytes, whatever else is wrong.
                                                           { "RequestCommand", with (emptyDump(), { { 7, 0x77 } }), "Pattern dump: does not start F0 00 20 32 00 01 0A 78 (starts F0 00 20 32 00 01 0A 77)." },
                                                           { "NoSysExStart", with (emptyDump(), { { 0, 0x00 }, { 122, 0x00 } }), "Pattern dump: does not start F0 00 20 32 00 01 0A 78 (starts 00 00 20 32 00 01 0A 78)." },
                                                           { "OtherMaker", with (emptyDump(), { { 2, 0x21 } }), "Pattern dump: does not start F0 00 20 32 00 01 0A 78 (starts F0 00 21 32 00 01 0A 78)." },
                                                           { "EndsF0BeforeDataBytes", with (emptyDump(), { { 122, 0xf0 }, { 50, 0x80 } }), "Pattern dump: last byte is F0, expected F7." },
                                                           { "HighByteAt50", with (emptyDump(), { { 50, 0x80 } }), "Pattern dump: byte 50 is 80, which is not a MIDI data byte." },
                                                           { "FirstHighByteNamed", with (emptyDump(), { { 30, 0xff }, { 20, 0x90 } }), "Pattern dump: byte 20 is 90, which is not a MIDI data byte." },
                                                           { "HighCarriedByte", with (emptyDump(), { { 9, 0x80 } }), "Pattern dump: byte 9 is 80, which is not a MIDI data byte." },
                                                           { "HighByteAt121", with (emptyDump(), { { 121, 0xf7 } }), "Pattern dump: byte 121 is F7, which is not a MIDI data byte." },
                                                           { "HighDataBeforeBadNibble", with (emptyDump(), { { 12, 0x10 }, { 100, 0x80 } }), "Pattern dump: byte 100 is 80, which is not a MIDI data byte." },

                                                           // Fields, step by step: pitch, accent and slide of step 1, then of step 2, and so on.
                                                           { "PitchLowNibble", with (emptyDump(), { { 13, 0x10 } }), "Pattern dump: byte 13 (pitch, step 1) is 10; each byte of a nibble pair must be 00-0F." },
                                                           { "PitchHighNibbleFirst", with (emptyDump(), { { 12, 0x7f }, { 13, 0x10 } }), "Pattern dump: byte 12 (pitch, step 1) is 7F; each byte of a nibble pair must be 00-0F." },
                                                           { "PitchStep16", with (emptyDump(), { { 43, 0x20 } }), "Pattern dump: byte 43 (pitch, step 16) is 20; each byte of a nibble pair must be 00-0F." },
                                                           { "AccentOneZero", with (emptyDump(), { { 44, 0x01 } }), "Pattern dump: bytes 44-45 (accent, step 1) are 01 00; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "AccentTwo", with (emptyDump(), { { 47, 0x02 } }), "Pattern dump: bytes 46-47 (accent, step 2) are 00 02; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "SlideStep16", with (emptyDump(), { { 106, 0x7f }, { 107, 0x7f } }), "Pattern dump: bytes 106-107 (slide, step 16) are 7F 7F; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "AccentOfStep1BeforePitchOfStep2", with (emptyDump(), { { 14, 0x10 }, { 45, 0x03 } }), "Pattern dump: bytes 44-45 (accent, step 1) are 00 03; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "SlideOfStep1BeforePitchOfStep2", with (emptyDump(), { { 14, 0x10 }, { 77, 0x03 } }), "Pattern dump: bytes 76-77 (slide, step 1) are 00 03; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "Triplet", with (emptyDump(), { { 108, 0x01 }, { 109, 0x01 } }), "Pattern dump: bytes 108-109 (triplet) are 01 01; only 00 00 (off) and 00 01 (on) have been seen on the unit." },
                                                           { "StepCountNibble", with (emptyDump(), { { 110, 0x10 } }), "Pattern dump: byte 110 (step count) is 10; each byte of a nibble pair must be 00-0F." },
                                                           { "StepCountZero", with (emptyDump(), { { 110, 0x00 }, { 111, 0x00 } }), "Pattern dump: step count (bytes 110-111) is 0; expected 1 to 16." },
                                                           { "StepCount17", with (emptyDump(), { { 110, 0x01 }, { 111, 0x01 } }), "Pattern dump: step count (bytes 110-111) is 17; expected 1 to 16." },
                                                           { "StepCount255", with (emptyDump(), { { 110, 0x0f }, { 111, 0x0f } }), "Pattern dump: step count (bytes 110-111) is 255; expected 1 to 16." },
                                                           { "StepCountBeforeTieBits", with (emptyDump(), { { 110, 0x00 }, { 111, 0x00 }, { 114, 0x10 } }), "Pattern dump: step count (bytes 110-111) is 0; expected 1 to 16." },
                                                           { "TieLow", with (emptyDump(), { { 114, 0x10 } }), "Pattern dump: byte 114 (tie, steps 1-8) is 10; each byte of a nibble pair must be 00-0F." },
                                                           { "TieHigh", with (emptyDump(), { { 117, 0x7f } }), "Pattern dump: byte 117 (tie, steps 9-16) is 7F; each byte of a nibble pair must be 00-0F." },
                                                           { "RestLow", with (emptyDump(), { { 118, 0x11 } }), "Pattern dump: byte 118 (rest, steps 1-8) is 11; each byte of a nibble pair must be 00-0F." },
                                                           { "RestHigh", with (emptyDump(), { { 121, 0x40 } }), "Pattern dump: byte 121 (rest, steps 9-16) is 40; each byte of a nibble pair must be 00-0F." },
                                                       }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

// Each dump is checked twice: the decoded fields by the case's own function, then the whole by
// encoding it again, which must give the same bytes. Tie and rest are separate bits and can both
// apply; with byte 115 at 0E step 1 is tied and resting, and unpacking reads it as a rest.
TEST (PatternDump, DecodesFieldsAndRoundTripsExactly)
{
    const auto empty = emptyDump();
    const struct
    {
        const char* name;
        Bytes bytes;
        std::function<void (const Pattern&)> check;
    } cases[] = {
        { "bit 7 in a note", with (empty, { { 12, 0x09 }, { 13, 0x05 } }),
          [] (const Pattern& p)
          { EXPECT_EQ (p.entries[0].note, 0x95); } },
        { "16 steps", empty, [] (const Pattern& p)
          { EXPECT_EQ (p.stepCount, 16); } },
        { "1 step", with (empty, { { 110, 0x00 }, { 111, 0x01 } }), [] (const Pattern& p)
          { EXPECT_EQ (p.stepCount, 1); } },
        { "flags on", with (empty, { { 45, 1 }, { 107, 1 }, { 109, 1 } }),
          [] (const Pattern& p)
          {
              EXPECT_EQ (p.entries[0].accent, 1);
              EXPECT_EQ (p.entries[15].slide, 1);
              EXPECT_TRUE (p.triplet);
          } },
        { "every step tied", with (empty, { { 114, 0 }, { 115, 0 }, { 116, 0 }, { 117, 0 } }),
          [] (const Pattern& p)
          {
              for (const auto& e : p.entries)
                  EXPECT_EQ (e.tie, 1);
          } },
        { "sixteen ties", with (empty, { { 114, 0 }, { 115, 0 }, { 116, 0 }, { 117, 0 }, { 118, 0 }, { 119, 0 }, { 120, 0 }, { 121, 0 } }),
          [] (const Pattern& p)
          {
              // With the rest bits cleared as well, nothing outranks the ties; the case before
              // leaves the rest bits set and so looks at the entries instead.
              for (const auto& step : unpackSteps (p))
                  EXPECT_EQ (step.state, StepState::tie);
          } },
        { "tie bit clear and rest bit set: a rest holding an entry", with (empty, { { 115, 0x0e }, { 12, 0x02 }, { 13, 0x04 } }),
          [] (const Pattern& p)
          {
              EXPECT_EQ (p.entries[0].tie, 1);
              EXPECT_EQ (p.entries[0].rest, 1);
              const auto step = unpackSteps (p)[0];
              EXPECT_EQ (step.state, StepState::rest);
              EXPECT_EQ (step.noteIndex, 0);
              // The entry keeps its pitch although the step rests: bytes 02 04 are 0x24, which is
              // 36.
              EXPECT_EQ (step.note, 36);
          } },
        { "no location", with (empty, { { 8, 0x03 }, { 9, 0x0f } }), [] (const Pattern& p)
          { EXPECT_FALSE (p.location.has_value()); } },
        { "busy", busyDump(), [] (const Pattern& p)
          { EXPECT_EQ (p.stepCount, 7); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto decoded = decode (c.bytes);
        ASSERT_TRUE (decoded.value.has_value()) << decoded.error;
        EXPECT_TRUE (decoded.error.empty());
        c.check (decoded.value->pattern);
        // The carried bytes have to go back in, or bytes 8 to 11, 112 and 113 would come out as
        // zeros and the busy dump would differ.
        EXPECT_EQ (encodeOrFail (decoded.value->pattern, decoded.value->carried), c.bytes);
    }
}

TEST (PatternDump, DecodeHandsBackTheCarriedBytes)
{
    const auto decoded = decode (busyDump());
    ASSERT_TRUE (decoded.value.has_value());
    EXPECT_EQ (decoded.value->carried, (CarriedDumpBytes { { 0x02, 0x0b }, { 0x11, 0x7f }, { 0x40, 0x05 } }));
}

// A flag travels as one bit or as a 00 01 pair, so 7, 200, 2, 5 and 9 all come back as 1. The
// carried address 01 04 has the same numbers as the location, and the decoder still leaves the
// location empty.
TEST (PatternDump, EncodeThenDecodeReducesFlagsAndDropsTheLocation)
{
    Pattern p;
    p.entries[0] = { 0x95, 7, 0, 0, 0 };
    p.entries[1] = { 30, 0, 200, 2, 0 };
    p.entries[2] = { 31, 0, 0, 5, 9 };
    p.stepCount = 3;
    p.triplet = true;
    p.location = PatternLocation { 1, 4 };
    const CarriedDumpBytes carried { { 0x01, 0x04 }, { 0x00, 0x00 }, { 0x00, 0x00 } };

    auto expected = p;
    expected.entries[0].accent = 1;
    expected.entries[1].slide = 1;
    expected.entries[1].tie = 1;
    expected.entries[2].tie = 1;
    expected.entries[2].rest = 1;
    expected.location.reset();

    const auto decoded = decode (encodeOrFail (p, carried));
    ASSERT_TRUE (decoded.value.has_value()) << decoded.error;
    EXPECT_EQ (decoded.value->pattern, expected);
    EXPECT_EQ (decoded.value->carried, carried);
}

// Every value at every offset of a valid dump is either accepted, and then encodes back to the
// very same bytes, or refused with one sentence. How many values each offset accepts shows that
// the decoder is neither too lax (the re-encode would differ) nor too strict.
TEST (PatternDump, EveryByteValueAtEveryOffset)
{
    const auto base = busyDump();
    ASSERT_EQ (base.size(), patternDumpSize);

    auto acceptedValues = [&] (std::size_t offset)
    {
        if (offset <= 7 || offset == 122)
            return 1;   // fixed header and end byte
        if ((offset >= 8 && offset <= 11) || offset == 112 || offset == 113)
            return 128;   // carried: any data byte
        // Pitches and masks take all 16 values in each half, because any note byte is kept and
        // each mask bit stands alone. Offset 122 has returned above, so the upper range ends at
        // 121.
        if ((offset >= 12 && offset <= 43) || offset >= 114)
            return 16;   // nibbles
        // The first byte of a pair must be 00, the second may be 00 or 01; the triplet pair at 108
        // falls under the same rule as accent and slide.
        if (offset >= 44 && offset <= 109)
            return offset % 2 == 0 ? 1 : 2;   // flag pairs 00 00 and 00 01
        // The low half stays at 7 while byte 110 varies, so 01 there would mean 23 steps and just
        // 00 is left. While byte 111 varies the high half is 00, which allows counts of 1 to 15.
        return offset == 110 ? 1 : 15;        // step count 7 = 00 07: 00-0F in the low nibble but 0
    };

    for (std::size_t offset = 0; offset < patternDumpSize; ++offset)
    {
        SCOPED_TRACE (offset);
        int accepted = 0;

        for (int value = 0; value < 256; ++value)
        {
            auto bytes = base;
            bytes[offset] = static_cast<std::uint8_t> (value);
            const auto decoded = decode (bytes);

            if (decoded.value.has_value())
            {
                ++accepted;
                EXPECT_TRUE (decoded.error.empty());
                const auto encoded = encodePatternDump (decoded.value->pattern, decoded.value->carried);
                ASSERT_TRUE (encoded.bytes.has_value()) << value << ": " << encoded.error;
                // ASSERT ends the sweep at the first mismatch instead of repeating the failure
                // over up to 31488 dumps (123 offsets with 256 values).
                ASSERT_EQ (*encoded.bytes, bytes) << value;
            }
            else
            {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a starts-with test that does not scan the sentence.
                ASSERT_EQ (decoded.error.rfind ("Pattern dump: ", 0), 0u) << value << ": " << decoded.error;
                ASSERT_EQ (decoded.error.back(), '.') << value;
            }
        }

        EXPECT_EQ (accepted, acceptedValues (offset));
    }
}

TEST (PatternDump, NoInputOfAnyLengthBreaksTheDecoder)
{
    // Sanitizer builds turn any read out of bounds here into a failure.
    std::mt19937 random (1234);
    // Draws int because the standard does not allow this distribution for 8-bit types; the results
    // are cast to bytes.
    std::uniform_int_distribution<int> anyByte (0, 255);

    // Runs from no bytes through the valid 123 to well past it; any other length is refused before
    // the contents matter.
    for (std::size_t length = 0; length <= 300; ++length)
    {
        SCOPED_TRACE (length);
        Bytes bytes (length);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (anyByte (random));

        // As it is, and with the dump header in front so that the later checks run.
        const auto header = emptyDump();
        auto framed = bytes;
        // Copies at most length bytes, as framed can be shorter than the 8 byte header.
        std::copy_n (header.begin(), std::min<std::size_t> (8, length), framed.begin());
        // An empty vector has no last byte to write. Up to length 8 the end byte replaces a header
        // byte, which does not matter because such a message is refused for its length.
        if (length > 0)
            framed.back() = 0xf7;

        for (const auto* message : { &bytes, &framed })
        {
            const auto decoded = decodePatternDump (message->empty() ? nullptr : message->data(), message->size());
            if (! decoded.value.has_value())
            {
                EXPECT_EQ (decoded.error.rfind ("Pattern dump: ", 0), 0u) << decoded.error;
            }
        }

        EXPECT_EQ (decodePatternDump (nullptr, length).error, "Pattern dump: expected 123 bytes, got 0.");
    }

    // Well framed dumps with random data bytes reach every field check.
    for (int round = 0; round < 2000; ++round)
    {
        auto bytes = emptyDump();
        // Leaves the header and the end byte alone. Neither mask lets bit 7 through, so the data
        // byte check passes; even rounds hold to 00-0F, which gets past the pitch halves to the
        // flags, and odd rounds use the whole of 00-7F.
        for (std::size_t i = 8; i < 122; ++i)
            bytes[i] = static_cast<std::uint8_t> (anyByte (random) & (round % 2 == 0 ? 0x0f : 0x7f));
        const auto decoded = decode (bytes);
        if (decoded.value.has_value())
            EXPECT_EQ (encodeOrFail (decoded.value->pattern, decoded.value->carried), bytes);
        else
            EXPECT_EQ (decoded.error.rfind ("Pattern dump: ", 0), 0u) << decoded.error;
    }
}

// The pattern is validated before the carried bytes, and those are checked in the order address,
// head, tail. Locations are stored from 0 and reported from 1, so a stored group of 5 is named as
// 6 and a stored pattern of 16 as 17.
TEST (PatternDump, EncodeRefusals)
{
    auto pattern = [] (std::int32_t stepCount, std::optional<PatternLocation> location = std::nullopt)
    {
        auto p = makeEmptyPattern();
        p.stepCount = stepCount;
        p.location = location;
        return p;
    };
    // Sets one of the six carried bytes, numbered 0 to 5 in the order they have in the dump, and
    // leaves the other five at their defaults. An index above 5 would read past the array of
    // pointers.
    auto carried = [] (std::size_t index, std::uint8_t value)
    {
        CarriedDumpBytes c;
        std::uint8_t* bytes[] = { &c.addressBytes[0], &c.addressBytes[1], &c.headBytes[0],
                                  &c.headBytes[1], &c.tailBytes[0], &c.tailBytes[1] };
        *bytes[index] = value;
        return c;
    };
    // Two bad bytes with different values, so that the message tells which was found first: 80
    // from the head, not 81 from the tail.
    auto twoBad = carried (2, 0x80);
    twoBad.tailBytes[0] = 0x81;

    const struct
    {
        const char* name;
        Pattern pattern;
        CarriedDumpBytes carried;
        const char* error;
    } cases[] = {
        { "step count 17", pattern (17), {}, "Not encoded: Step count is 17; it must be 1 to 16." },
        { "step count 0", pattern (0), {}, "Not encoded: Step count is 0; it must be 1 to 16." },
        { "group 5", pattern (16, PatternLocation { 5, 0 }), {}, "Not encoded: Group is 6; it must be 1 to 4." },
        { "pattern 16", pattern (16, PatternLocation { 0, 16 }), {}, "Not encoded: Pattern number is 17; it must be 1 to 16." },
        { "address byte", pattern (16), carried (0, 0x80), "Not encoded: carried-over byte 80 is not a MIDI data byte." },
        { "second tail byte", pattern (16), carried (5, 0xff), "Not encoded: carried-over byte FF is not a MIDI data byte." },
        { "head before tail", pattern (16), twoBad, "Not encoded: carried-over byte 80 is not a MIDI data byte." },
        { "validation before carried bytes", pattern (17), carried (0, 0x80), "Not encoded: Step count is 17; it must be 1 to 16." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto encoded = encodePatternDump (c.pattern, c.carried);
        EXPECT_FALSE (encoded.bytes.has_value());
        EXPECT_EQ (encoded.error, c.error);
    }

    // Every carried byte 7F and a full location are fine.
    const CarriedDumpBytes highest { { 0x7f, 0x7f }, { 0x7f, 0x7f }, { 0x7f, 0x7f } };
    // 7F is the largest MIDI data byte, and group 3 with pattern 15 is the last valid location, so
    // both limits are tested from the inside.
    const auto encoded = encodePatternDump (pattern (16, PatternLocation { 3, 15 }), highest);
    EXPECT_TRUE (encoded.bytes.has_value());
    EXPECT_TRUE (encoded.error.empty());
}

// The encoder may allocate once, for its byte vector, and the decoder not at all; a temporary
// vector in either would fail here.
TEST (PatternDump, CodecAllocatesOnlyItsResult)
{
    // Decoded before the scope opens, so that building the input is not counted.
    const auto busy = decode (busyDump()).value.value();
    std::size_t encodeAllocations = 0;
    std::size_t decodeAllocations = 0;
    {
        qarn::test::AllocationScope scope;
        const auto encoded = encodePatternDump (busy.pattern, busy.carried);
        // The count is read straight after each call, because it keeps growing and whatever ran in
        // between would be added to it.
        encodeAllocations = scope.count();
        const auto decoded = decodePatternDump (encoded.bytes->data(), encoded.bytes->size());
        decodeAllocations = scope.count() - encodeAllocations;
        EXPECT_TRUE (decoded.value.has_value());
    }
    EXPECT_EQ (encodeAllocations, 1u);
    EXPECT_EQ (decodeAllocations, 0u);
}

// Group and pattern count from 0 and go out as one byte each: 3 and 15 become 03 0F, behind
// command 77 where a dump has 78. The range must be checked on the full integers: the lowest one
// has 00 as its low byte and would pass for pattern 0 once narrowed.
TEST (PatternDump, Requests)
{
    constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int32_t>::min();
    const Bytes last { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x03, 0x0f, 0xf7 };
    const Bytes first { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0x00, 0xf7 };

    const struct
    {
        std::int32_t group;
        std::int32_t pattern;
        std::optional<Bytes> request;
    } cases[] = {
        { 0, 0, first },
        { 3, 15, last },
        { 4, 0, std::nullopt },
        { 0, 16, std::nullopt },
        { -1, 0, std::nullopt },
        { 0, -1, std::nullopt },
        { maxInt, 0, std::nullopt },
        { 0, minInt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.group) + "/" + std::to_string (c.pattern));
        EXPECT_EQ (patternDumpRequest (c.group, c.pattern), c.request);
    }
}

// The recognisers look at leading bytes alone and ignore total length and end byte: 8 header bytes
// count as a dump, though decodePatternDump refuses them. The maker needs 4 matching bytes, the
// unit 7, the dump 8. An identity reply needs 5, of which the third, the device, may differ, and
// 02 in the fifth sets it apart from the request with 01.
TEST (PatternDump, RecognisesTheUnitsMessages)
{
    const struct
    {
        const char* name;
        Bytes bytes;
        bool unit, dump, maker, identity;
        bool nullData = false;
    } cases[] = {
        { "pattern dump", emptyDump(), true, true, true, false },
        { "dump header alone", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78 }, true, true, true, false },
        { "status reply", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x01, 0x00, 0x00, 0xf7 }, true, false, true, false },
        { "unit prefix alone", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a }, true, false, true, false },
        { "six bytes", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01 }, false, false, true, false },
        { "another device of the maker", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0b, 0x78 }, false, false, true, false },
        { "maker prefix alone", { 0xf0, 0x00, 0x20, 0x32 }, false, false, true, false },
        { "three bytes", { 0xf0, 0x00, 0x20 }, false, false, false, false },
        { "identity reply, device 00", { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x20, 0x32, 0xf7 }, false, false, false, true },
        { "identity reply, device 7F", { 0xf0, 0x7e, 0x7f, 0x06, 0x02 }, false, false, false, true },
        { "identity request", { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, false, false, false, false },
        { "four bytes of an identity reply", { 0xf0, 0x7e, 0x00, 0x06 }, false, false, false, false },
        { "nothing", {}, false, false, false, false },
        { "missing buffer", emptyDump(), false, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* data = c.nullData ? nullptr : c.bytes.data();
        const auto length = c.bytes.size();
        EXPECT_EQ (isUnitSysEx (data, length), c.unit);
        EXPECT_EQ (isPatternDump (data, length), c.dump);
        EXPECT_EQ (isMakerSysEx (data, length), c.maker);
        EXPECT_EQ (isIdentityReply (data, length), c.identity);
    }
}

// A prefix must fit in the given length, not in the buffer behind it: with length 1 only F0 is
// visible and F0 00 no longer matches. An empty prefix matches a real message, but a null pointer
// does not match even that.
TEST (PatternDump, StartsWith)
{
    const Bytes message { 0xf0, 0x00, 0x20, 0x32 };
    const struct
    {
        const char* name;
        const std::uint8_t* data;
        std::size_t length;
        Bytes prefix;
        bool matches;
    } cases[] = {
        { "shorter prefix", message.data(), 4, { 0xf0, 0x00 }, true },
        { "whole message", message.data(), 4, message, true },
        { "empty prefix", message.data(), 4, {}, true },
        { "longer prefix", message.data(), 4, { 0xf0, 0x00, 0x20, 0x32, 0x00 }, false },
        { "different byte", message.data(), 4, { 0xf0, 0x01 }, false },
        { "length cuts the message", message.data(), 1, { 0xf0, 0x00 }, false },
        { "missing buffer", nullptr, 4, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (startsWith (c.data, c.length, c.prefix), c.matches);
    }
}
