// Replies to a transfer: a read run keeps any reply byte for byte, a write goes on only after an
// exact dump of its slot, and only the bytes written verify.
#include "../FuzzTarget.h"

#include "device/TransferReplyProperties.h"

QARN_FUZZ_TARGET (transferReply)
{
    const auto problem = qarn::test::transferReplyProblem (data, size);
    qarn::fuzz::check (problem.empty(), "a transfer takes only the replies it can stand behind", problem);
}
