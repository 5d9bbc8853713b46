// Calibration files: a refusal has its clause; an accepted calibration, written again, reads back
// equal, whatever digits its values had.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/CalibrationFiles.h"

QARN_FUZZ_TARGET (calibrationFile)
{
    using qarn::fuzz::check;

    juce::String error;
    const auto given = qarn::fuzz::fileText (data, size);
    const auto read = qarn::fuzz::watched ("the calibration reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readCalibrationFile (given, error); });
    if (! read)
    {
        qarn::fuzz::checkRefusal (error.toStdString());
        return;
    }

    const auto text = qarn::calibrationToXml (read->name, read->values);
    const auto again = qarn::readCalibrationFile (text, error);
    check (again.has_value(), "a written calibration reads again", error.toStdString() + "\n" + qarn::fuzz::shown (text));
    check (*again == *read, "a written calibration reads back equal", qarn::fuzz::shown (text));
}
