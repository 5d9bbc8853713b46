// A host's play head that a test moves by hand.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qarn::test
{
    /** A host's transport: the test sets it, and each block moves it on (wrapping a loop). */
    class FakePlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! givesPosition)
                return {};
            return info;
        }

        void play (double ppq, double bpm)
        {
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setBpm (bpm);
        }

        void stop() { info.setIsPlaying (false); }

        void loop (double start, double end)
        {
            info.setIsLooping (true);
            info.setLoopPoints (LoopPoints { start, end });
        }

        /** Where the next block begins: the host wraps a loop whose end the block passed. */
        void advance (int samples, double rate)
        {
            if (! info.getIsPlaying() || ! info.getPpqPosition().hasValue() || ! info.getBpm().hasValue())
                return;
            auto ppq = *info.getPpqPosition() + samples * *info.getBpm() / 60.0 / rate;
            if (info.getIsLooping() && info.getLoopPoints().hasValue())
            {
                const auto points = *info.getLoopPoints();
                if (points.ppqEnd > points.ppqStart && ppq >= points.ppqEnd)
                    ppq -= points.ppqEnd - points.ppqStart;
            }
            info.setPpqPosition (ppq);
        }

        bool givesPosition = true;
        PositionInfo info;
    };
}
