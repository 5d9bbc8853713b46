// The shared mapping's text: what reads, written again, reads back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "midimap/MappingSetup.h"

QARN_FUZZ_TARGET (sharedMapping)
{
    using qarn::fuzz::check;

    const auto given = qarn::fuzz::fileText (data, size);
    const auto read = qarn::fuzz::watched ("the shared mapping reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readSharedMapping (given); });
    if (! read)
        return;   // the reader keeps no reason: the caller leaves the mappings as they are

    const auto text = read->toXmlText();
    const auto again = qarn::readSharedMapping (text);
    check (again.has_value(), "a written shared mapping reads again", qarn::fuzz::shown (text));
    check (*again == *read, "a written shared mapping reads back equal", qarn::fuzz::shown (text));
}
