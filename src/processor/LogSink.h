// The process-wide log: "Vantorel.log" in the settings folder, one dated line per entry.
#pragma once

#include "processor/SharedInstance.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace qarn::logging
{
    /** A log file of dated lines. A write appends one line per entry in one go, each the local
        date and time ("2025-01-31 14:05:09"), two spaces and the entry; a file grown past
        cutAboveBytes is then cut to its last keptBytes at most, from the start of a line. A write
        that fails (the folder or the file cannot be made or written) is dropped: the log never
        stops what it records. Threads: any but the audio thread; one lock orders the writes. */
    class LogFile
    {
    public:
        static constexpr juce::int64 cutAboveBytes = 2 * 1024 * 1024;
        static constexpr juce::int64 keptBytes = 1024 * 1024;

        explicit LogFile (juce::File file);

        const juce::File& getLogFile() const noexcept { return file; }

        /** True when every entry was written. Line feeds inside an entry become spaces, so that
            an entry stays one line. */
        bool write (const juce::StringArray& entries);

    private:
        void cutIfGrown();

        const juce::File file;
        juce::CriticalSection lock;
    };

    /** Shared by every processor in the process. */
    struct LogSink
    {
        /** With a settings folder, a file logger on "Vantorel.log" in it, made when first written;
            without one, none. */
        LogSink();

        /** Set by the constructor; a test may put another in place while nothing writes. */
        std::unique_ptr<LogFile> fileLogger;

        /** Through the file logger; false when nothing was written or there is none. */
        bool write (const juce::StringArray& entries);

        static std::shared_ptr<LogSink> shared()
        {
            static SharedInstance<LogSink> holder;
            return holder.get();
        }
    };
}
