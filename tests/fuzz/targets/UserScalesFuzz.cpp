// The user's scales in the settings file: the rows that read, written again, read back the same.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/UserScales.h"

QARN_FUZZ_TARGET (userScales)
{
    const auto given = qarn::fuzz::rawText (data, size);
    const auto read = qarn::fuzz::watched ("the user scale reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readUserScalesText (given); });
    for (const auto& scale : read)
        qarn::fuzz::check (scale.name.isNotEmpty() && scale.mask >= 1 && scale.mask <= 4095, "every scale read has a name and a mask 1-4095");

    const auto text = qarn::userScalesText (read);
    qarn::fuzz::check (qarn::readUserScalesText (text) == read, "written scales read back the same", qarn::fuzz::shown (text));
}
