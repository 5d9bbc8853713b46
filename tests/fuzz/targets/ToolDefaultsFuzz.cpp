// The saved tool defaults of the settings file: a refusal names the data; accepted defaults,
// written again, read back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/ToolSettingsState.h"

// Reads the input as tool defaults and follows one of two paths. A refusal has its sentence
// checked and ends the run; accepted settings are written with toolDefaultsText, read again and
// compared with the first result.
QARN_FUZZ_TARGET (toolDefaults)
{
    using qarn::fuzz::check;

    const auto given = qarn::fuzz::rawText (data, size);
    const auto result = qarn::fuzz::watched ("the tool defaults reader", size, qarn::fuzz::xmlMemory, [&]
                                             { return qarn::readToolDefaultsText (given); });
    check (result.settings.has_value() == result.error.isEmpty(), "settings come exactly without a sentence");
    if (! result.settings.has_value())
    {
        const auto sentence = result.error.toStdString();
        qarn::fuzz::checkRefusal (sentence);
        // With position 0, rfind can match only at the very start, so a result of 0 means that the
        // sentence begins with that prefix.
        check (sentence.rfind ("Saved defaults: ", 0) == 0 || sentence.rfind ("Session state: ", 0) == 0, "a refusal names the data", sentence);
        return;
    }

    const auto text = qarn::toolDefaultsText (*result.settings);
    const auto again = qarn::readToolDefaultsText (text);
    check (again.settings.has_value(), "written defaults read again", again.error.toStdString());
    check (*again.settings == *result.settings, "written defaults read back equal", qarn::fuzz::shown (text));
}
