// The session state in the host's binary block: a refusal says "Session state: "; an accepted
// block, written again as the processor writes one, reads back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "processor/SessionBlock.h"
#include "storage/SessionStateCompare.h"
#include "storage/SessionStateFormat.h"

QARN_FUZZ_TARGET (sessionStateBlock)
{
    using qarn::fuzz::check;

    const auto read = qarn::fuzz::watched ("the host block reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readSessionStateData (data, static_cast<int> (size)); });
    check (read.value.has_value() == read.error.isEmpty(), "a session comes exactly with an acceptance");
    if (! read.value)
    {
        qarn::fuzz::checkRefusal (read.error.toStdString(), "Session state: ");
        return;
    }

    const auto written = qarn::writeSessionBlock (qarn::writeSessionState (*read.value));
    check (written.block.has_value(), "an accepted session is written", written.problem.toStdString());
    const auto& block = *written.block;
    const auto again = qarn::readSessionStateData (block.getData(), static_cast<int> (block.getSize()));
    check (again.value.has_value(), "a written block reads again", again.error.toStdString());
    const auto difference = qarn::test::firstDifference (*again.value, *read.value);
    check (difference.empty(), "a written block reads back equal", difference);
}
