// The process-wide place diagnostic lines would go to.
#pragma once

#include "processor/SharedInstance.h"

#include <memory>

namespace qarn::logging
{
    /** Holds no file logger in this system, so nothing is written anywhere: problems reach the
        user through results and texts. Shared by every processor in the process. */
    struct LogSink
    {
        std::unique_ptr<juce::FileLogger> fileLogger;

        static std::shared_ptr<LogSink> shared()
        {
            static SharedInstance<LogSink> holder;
            return holder.get();
        }
    };
}
