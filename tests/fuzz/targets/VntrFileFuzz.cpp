// The own pattern container: a refusal is a clause; an accepted file, written again, reads back
// with the same patterns.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "librarian/formats/VntrFile.h"

namespace qarn::fuzz
{
    /** A clause of the format readers: not empty, one line, lower case first, no full stop. */
    void checkClause (const std::string& clause)
    {
        checkRefusal (clause);
        check (! (clause.front() >= 'A' && clause.front() <= 'Z') && clause.back() != '.', "a refusal is a clause", clause);
    }
}

QARN_FUZZ_TARGET (vntrFile)
{
    using qarn::fuzz::check;

    const auto bytes = qarn::fuzz::bytesOf (data, size);
    const auto read = qarn::fuzz::watched ("the container reader", size, qarn::fuzz::binaryMemory, [&]
                                           { return qarn::readVntrFile (bytes); });
    if (! read.error.empty())
    {
        qarn::fuzz::checkClause (read.error);
        return;
    }

    const auto again = qarn::readVntrFile (qarn::writeVntrFile (read.patterns));
    check (again.error.empty(), "a written container reads again", again.error);
    check (again.patterns == read.patterns, "a written container reads back the same patterns");
}
