// Whether the standalone program's audio runs on its own silent device, for every editor of the
// process.
#pragma once

#include "processor/SharedInstance.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace qarn
{
    /** The standalone program holds it for its life and says when its audio callback runs on the
        silent device because no output device plays; every editor holds it and shows a line while
        that lasts. In a plug-in nobody sets it, so it never reads silent. Message thread. */
    class AudioOutputNews : public juce::ChangeBroadcaster
    {
    public:
        static std::shared_ptr<AudioOutputNews> shared()
        {
            static SharedInstance<AudioOutputNews> holder;
            return holder.get();
        }

        bool isSilent() const noexcept { return silent; }

        /** Broadcasts when it changes. */
        void setSilent (bool on)
        {
            if (on == silent)
                return;
            silent = on;
            sendChangeMessage();
        }

    private:
        bool silent = false;
    };
}
