// The session state read from XML text: a refusal says "Session state: " and gives no session; an
// accepted session, written again, reads back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/SessionStateCompare.h"
#include "storage/SessionStateFormat.h"
#include "textio/GuardedXml.h"

namespace qarn::fuzz
{
    /** The session of a tree, checked: a refusal has its sentence, an acceptance survives a write
        and a read of its own XML text. */
    void checkSessionRoundTrip (const Read<SessionState>& read)
    {
        check (read.value.has_value() == read.error.isEmpty(), "a session comes exactly with an acceptance");
        if (! read.value)
        {
            checkRefusal (read.error.toStdString(), "Session state: ");
            return;
        }

        check (read.error.isEmpty(), "an accepted session comes without a sentence", read.error.toStdString());
        const auto text = writeSessionState (*read.value).toXmlString();
        const auto element = parseXmlText (text);
        check (element != nullptr, "a written session is XML that reads", shown (text));
        const auto again = readSessionState (treeFromXml (*element));
        check (again.value.has_value(), "a written session reads again", again.error.toStdString() + "\n" + shown (text));
        const auto difference = test::firstDifference (*again.value, *read.value);
        check (difference.empty(), "a written session reads back equal", difference + "\n" + shown (text));
    }
}

QARN_FUZZ_TARGET (sessionStateXml)
{
    const auto text = qarn::fuzz::rawText (data, size);
    const auto read = qarn::fuzz::watched ("the session reader", size, qarn::fuzz::xmlMemory, [&]
                                           {
                                               const auto element = qarn::parseXmlText (text);
                                               return element != nullptr ? qarn::readSessionState (qarn::treeFromXml (*element)) : qarn::Read<qarn::SessionState> {}; });
    if (read.value || read.error.isNotEmpty())
        qarn::fuzz::checkSessionRoundTrip (read);
}
