// SynthTribe sequence files: a refusal is one sentence; an accepted file, written again with its
// header, reads back the same.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "librarian/formats/SeqFile.h"

// Reads the bytes, writes what was read and reads that again. The two values are compared, not the
// bytes, so a written file may differ from the given one as long as it reads the same.
QARN_FUZZ_TARGET (seqFile)
{
    using qarn::fuzz::check;

    const auto bytes = qarn::fuzz::bytesOf (data, size);
    const auto read = qarn::fuzz::watched ("the sequence file reader", size, qarn::fuzz::binaryMemory, [&]
                                           { return qarn::readSeqFile (bytes); });
    check (read.value.has_value() == read.error.empty(), "a pattern comes exactly without a sentence");
    if (! read.value)
    {
        qarn::fuzz::checkRefusal (read.error);
        return;
    }

    // Carried data, device name and version go back in with the pattern, since the last check
    // compares the whole value.
    const auto written = qarn::writeSeqFile (read.value->pattern, read.value->carried, { read.value->deviceName, read.value->version });
    check (written.bytes.has_value(), "an accepted file is written again", written.error);
    const auto again = qarn::readSeqFile (*written.bytes);
    check (again.value.has_value() && *again.value == *read.value, "a written file reads back the same", again.error);
}
