// TB-03 pattern text: a refusal is one sentence; an accepted record or pattern, written again,
// reads back the same.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "librarian/formats/PrmText.h"
#include "librarian/formats/Tb03Pattern.h"

QARN_FUZZ_TARGET (prmText)
{
    using qarn::fuzz::check;
    const std::string text (reinterpret_cast<const char*> (data), size);

    const auto parsed = qarn::fuzz::watched ("the TB-03 text reader", size, qarn::fuzz::binaryMemory, [&]
                                             { return qarn::parsePrmText (text); });
    if (! parsed.ok)
    {
        qarn::fuzz::checkRefusal (parsed.error);
    }
    else
    {
        // A rest is written with the writer's own note and flags, so the record compares as written.
        const auto written = qarn::writePrmText (parsed.record);
        const auto again = qarn::parsePrmText (written);
        check (again.ok && qarn::writePrmText (again.record) == written, "a written record reads back the same", again.error + "\n" + written);
    }
    for (const auto& warning : parsed.warnings)
        qarn::fuzz::checkRefusal (warning);

    const auto read = qarn::readPrmPattern (text);
    check (read.pattern.has_value() == read.error.empty(), "a pattern comes exactly without a sentence");
    for (const auto& note : read.notes)
        qarn::fuzz::checkRefusal (note);
    if (! read.pattern)
    {
        qarn::fuzz::checkRefusal (read.error);
        return;
    }

    const auto written = qarn::writePrmPattern (*read.pattern);
    check (written.error.empty(), "an accepted pattern is written again", written.error);
    const auto again = qarn::readPrmPattern (written.text);
    check (again.pattern.has_value() && *again.pattern == *read.pattern, "a written pattern reads back the same", again.error);
}
