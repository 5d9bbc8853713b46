// The machine's clock behind the clock interface.
#include "platform/Clock.h"

#include <juce_core/juce_core.h>

namespace qarn::platform
{
    namespace
    {
        class MachineClock final : public Clock
        {
        public:
            double nowMs() const noexcept override { return juce::Time::getMillisecondCounterHiRes(); }
        };
    }

    Clock& Clock::machine() noexcept
    {
        // Built on the first call, with concurrent first calls waiting until it is ready; every
        // caller then gets the same object.
        static MachineClock clock;
        return clock;
    }
}
