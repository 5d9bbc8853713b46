// The pattern dump decoder and the recognisers of the unit's messages: an accepted dump encodes
// back to its own bytes, a refusal says "Pattern dump: ", and the recognisers agree with each other.
#include "../FuzzTarget.h"

#include "domain/PatternDump.h"

#include <vector>

// Runs one input through the decoder and then, accepted or refused, through the recognisers, so
// refused bytes test those as well. The decoder is tied to them one way only: accepted bytes must
// be recognised, but recognised bytes may still be refused. The first two bytes then serve again,
// as the numbers of a dump request.
QARN_FUZZ_TARGET (patternDump)
{
    using namespace qarn::domain;
    using qarn::fuzz::check;

    const auto decoded = qarn::fuzz::watched ("the dump decoder", size, { 4, 16 * 1024 }, [&]
                                              { return decodePatternDump (data, size); });
    if (decoded.value)
    {
        check (decoded.error.empty(), "an accepted dump comes without a sentence", decoded.error);
        // What the decoder carried beside the pattern goes back in, as the comparison is of whole
        // messages.
        const auto encoded = encodePatternDump (decoded.value->pattern, decoded.value->carried);
        check (encoded.bytes.has_value() && *encoded.bytes == std::vector<std::uint8_t> (data, data + size),
               "an accepted dump encodes back to the same bytes", encoded.error);
        check (isPatternDump (data, size), "an accepted dump is recognised as a pattern dump");
    }
    else
    {
        qarn::fuzz::checkRefusal (decoded.error, "Pattern dump: ");
    }

    const auto unit = isUnitSysEx (data, size);
    check (! isPatternDump (data, size) || unit, "a pattern dump is a message of the unit");
    check (! unit || isMakerSysEx (data, size), "a message of the unit is a message of its maker");
    check (! isIdentityReply (data, size) || ! isMakerSysEx (data, size), "an identity reply is no message of the maker");

    if (size >= 2)
    {
        // The remainders reach one past each range, so refusals are tried too: bytes 9 and 33 give
        // group 4 and pattern 16, which must yield no request, while 8 and 32 give 3 and 15, which
        // must yield one.
        const auto request = patternDumpRequest (data[0] % 5, data[1] % 17);
        check (request.has_value() == (data[0] % 5 < 4 && data[1] % 17 < 16), "a request exists exactly for group 0-3 and pattern 0-15");
        if (request)
            check (isUnitSysEx (request->data(), request->size()) && startsWith (request->data(), request->size(), *request),
                   "a request is a message of the unit");
        const std::vector<std::uint8_t> prefix (data, data + size / 2);
        check (startsWith (data, size, prefix), "a message starts with its own first half");
    }
}
