// Calibration files: a refusal has its clause; an accepted calibration, written again, reads back
// equal, whatever digits its values had.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/CalibrationFiles.h"

QARN_FUZZ_TARGET (calibrationFile)
{
    using qarn::fuzz::check;

    const auto given = qarn::fuzz::fileText (data, size);
    const auto read = qarn::fuzz::watched ("the calibration reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readCalibrationFile (given); });
    if (! read.preset)
    {
        qarn::fuzz::checkRefusal (read.error.toStdString());
        return;
    }

    const auto text = qarn::calibrationToXml (read.preset->name, read.preset->values);
    const auto again = qarn::readCalibrationFile (text);
    check (again.preset.has_value(), "a written calibration reads again", again.error.toStdString() + "\n" + qarn::fuzz::shown (text));
    check (*again.preset == *read.preset, "a written calibration reads back equal", qarn::fuzz::shown (text));
}
