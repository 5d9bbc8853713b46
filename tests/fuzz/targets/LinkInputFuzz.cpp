// The hardware link's input: any bytes a unit sends, cut into messages, come back as exactly the
// events they stand for, the awaited reply ends the wait once, and the input thread never waits.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "support/LinkInputProperties.h"

QARN_FUZZ_TARGET (linkInput)
{
    qarn::fuzz::startJuce();
    const auto problem = qarn::test::checkLinkInput (data, size);
    qarn::fuzz::check (problem.empty(), "the link makes of the unit's bytes what they stand for", problem);
}
