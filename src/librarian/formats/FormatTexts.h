// The short texts the pattern formats and the librarian share: slot labels, the one-line
// description of a decoded dump, the carried bytes of a pattern without a source, the line
// splitter, and file text made safe to quote. Pure functions; any thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace qarn
{
    /** "1-A1" to "4-B8" for slots 0-63: group slot / 16 + 1, "A" for the first eight patterns of
        the group and "B" for the next eight, then slot % 8 + 1. Any non-negative number follows
        the same arithmetic (64 gives "5-A1"). */
    [[nodiscard]] juce::String slotLabel (int slot);

    /** One line naming where a dump came from and what it holds, for example
        "group 1, pattern 3: 12 notes in 16 steps" or "address 05 1F: 1 note in 8 steps, triplet".
        An address byte outside group 0-3 or pattern 0-15 is shown as the two bytes in
        hexadecimal. Notes are the spans that start on a playing step without a tie. */
    [[nodiscard]] std::string describePattern (const domain::Pattern& pattern, const domain::CarriedDumpBytes& carried);

    /** The carried bytes to encode a pattern with when none came with it: all zero, except the
        address bytes, which take the pattern's location (group 0-3, pattern 0-15) when it has one. */
    [[nodiscard]] domain::CarriedDumpBytes carriedBytesFromLocation (const domain::Pattern& pattern);

    /** The text cut at every line feed. Every line feed ends a line, also an empty one; a carriage
        return stays part of its line; a last piece without a line feed counts only when it is not
        empty. An empty text gives no lines. */
    [[nodiscard]] std::vector<std::string> splitLines (const std::string& text);

    /** Bytes from a file as text that can be quoted in a sentence and handed to juce::String:
        every whole, shortest-form UTF-8 sequence is kept, and every other byte becomes "?": the
        zero byte (juce::String ends there) and every control character but the tab (a line
        break would split the sentence) among them. */
    [[nodiscard]] std::string quotableText (std::string_view bytes);
}
