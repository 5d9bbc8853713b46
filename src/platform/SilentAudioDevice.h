// An audio device of the program's own that plays nothing: a thread calls the audio callback with
// silent buffers at a fixed sample rate and block size, timed on the injected clock.
#pragma once

#include "platform/Clock.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace qarn::platform
{
    /** Keeps an audio callback running without a sound card, so that everything the callback
        drives (the pattern, recording, MIDI out and the MIDI clock) goes on while the output is
        silent. A block falls due every blockSize / sampleRate on the clock; the first one at
        once. A device that falls more than maxLateBlocks behind (the machine slept, the thread was
        held up) goes on from the clock's time without making up the blocks it missed, as a sound
        card does after an underrun.

        Around the callback the passes take no lock, allocate nothing and never wait: the buffers
        are made by open().

        Threads: open(), start(), stop(), close() and the destructor on one thread (the message
        thread); the callback on the thread "Vantorel silent audio", or in runPass() on a test's
        thread when the device was made to be stepped. */
    class SilentAudioDevice final : public juce::AudioIODevice,
                                    private juce::Thread
    {
    public:
        static constexpr int stopTimeoutMs = 2000;
        static constexpr int maxLateBlocks = 2;

        /** Who runs the passes: the device's own thread, or the owner calling runPass() (a test
            stepping a manual clock; the thread then never starts). */
        enum class Passes
        {
            ownThread,
            calledByOwner
        };

        /** The clock must outlive the device. A rate or block size that is not positive gives
            48000 Hz or 512 samples. */
        SilentAudioDevice (const Clock& clock, double sampleRate, int blockSize, int outputChannels,
                           Passes passes = Passes::ownThread);
        ~SilentAudioDevice() override;

        /** Takes the rate and block size asked for when they are positive, and no inputs. */
        juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                           double sampleRate, int bufferSizeSamples) override;
        void close() override;
        bool isOpen() override { return opened; }
        /** Tells the callback the device is about to start, then starts the passes. */
        void start (juce::AudioIODeviceCallback* callback) override;
        /** Returns once no pass runs any more, then tells the callback it stopped. */
        void stop() override;
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }

        juce::StringArray getOutputChannelNames() override;
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { rate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override;
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        /** One pass at the clock's time: calls the callback once when a block is due and returns
            the ms left until the next one is due (0 when it is due already). Nothing while the
            device does not play. The device's thread, or the owner while no thread runs. */
        double runPass() noexcept;

        /** The callbacks made since start(). Any thread. */
        int getCallbackCount() const noexcept { return callbacks.load(); }

    private:
        void run() override;

        const Clock& clock;
        const Passes passes;
        double rate = 48000.0;
        int blockSize = 512;
        int outputChannels = 2;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;   // set and cleared while no pass runs

        // The passes' own while they run.
        juce::AudioBuffer<float> outputs;
        double nextDueMs = 0.0;
        bool timed = false;   // nextDueMs holds the next block's time
        std::atomic<int> callbacks { 0 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentAudioDevice)
    };
}
