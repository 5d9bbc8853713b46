// The saved tool defaults of the settings file: a refusal names the data; accepted defaults,
// written again, read back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/ToolSettingsState.h"

QARN_FUZZ_TARGET (toolDefaults)
{
    using qarn::fuzz::check;

    qarn::domain::ToolSettings read;
    juce::String error;
    const auto given = qarn::fuzz::rawText (data, size);
    if (! qarn::fuzz::watched ("the tool defaults reader", size, qarn::fuzz::xmlMemory, [&]
                               { return qarn::readToolDefaultsText (given, read, error); }))
    {
        const auto sentence = error.toStdString();
        qarn::fuzz::checkRefusal (sentence);
        check (sentence.rfind ("Saved defaults: ", 0) == 0 || sentence.rfind ("Session state: ", 0) == 0, "a refusal names the data", sentence);
        check (read == qarn::domain::ToolSettings {}, "a refusal leaves the target as it was");
        return;
    }

    const auto text = qarn::toolDefaultsText (read);
    qarn::domain::ToolSettings again;
    check (qarn::readToolDefaultsText (text, again, error), "written defaults read again", error.toStdString());
    check (again == read, "written defaults read back equal", qarn::fuzz::shown (text));
}
