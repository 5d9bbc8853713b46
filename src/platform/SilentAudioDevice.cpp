// The silent device's passes and its thread.
#include "platform/SilentAudioDevice.h"

#include <cmath>
#include <utility>

namespace qarn::platform
{
    namespace
    {
        // Paces an audio callback as an output device would, handing it cleared buffers and
        // discarding what it writes. open() settles the rate, block size and buffer, start() takes
        // the callback, and each runPass() then delivers at most one block once it is due. The
        // device's own thread makes the passes in one mode; otherwise they come from outside
        // calls. stop() ends that thread before it drops the callback, and closing or destroying
        // the device goes through stop().
        double usableRate (double rate) noexcept
        {
            return rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
        }

        int usableBlockSize (int size) noexcept
        {
            return size > 0 ? size : 512;
        }
    }

    SilentAudioDevice::SilentAudioDevice (const Clock& c, double sampleRate, int size, int channels, Passes p)
        : juce::AudioIODevice ("No audio output", "Silent"),
          juce::Thread ("Vantorel silent audio"),
          clock (c),
          passes (p),
          rate (usableRate (sampleRate)),
          blockSize (usableBlockSize (size)),
          outputChannels (juce::jmax (0, channels))
    {
    }

    SilentAudioDevice::~SilentAudioDevice()
    {
        close();
    }

    juce::String SilentAudioDevice::open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSizeSamples)
    {
        // Ends any running passes before the rate, block size and buffer they use are changed.
        close();
        // A rate of zero or less keeps the present one; an infinite rate becomes 48000.
        if (sampleRate > 0.0)
            rate = usableRate (sampleRate);
        if (bufferSizeSamples > 0)
            blockSize = bufferSizeSamples;
        outputs.setSize (outputChannels, blockSize);
        opened = true;
        return {};
    }

    void SilentAudioDevice::close()
    {
        stop();
        opened = false;
    }

    void SilentAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
    {
        // A second start() is ignored while a callback is in place; stop() must come first.
        if (! opened || newCallback == nullptr || callback != nullptr)
            return;

        // Told before any pass can run, so the callback can prepare for its first block.
        newCallback->audioDeviceAboutToStart (this);
        timed = false;
        callbacks = 0;
        // Must be set before the thread starts: without a callback runPass() returns 0, and run()
        // would loop without waiting.
        callback = newCallback;
        if (passes == Passes::ownThread)
            startThread (juce::Thread::Priority::highest);
    }

    void SilentAudioDevice::stop()
    {
        if (callback == nullptr)
            return;

        if (passes == Passes::ownThread)
        {
            signalThreadShouldExit();
            // Wakes the thread from its wait between blocks, so it sees the exit request at once.
            notify();
            stopThread (stopTimeoutMs);
        }

        // Cleared before the callback is told, so a stop() made from inside audioDeviceStopped()
        // finds nothing left to do.
        auto* stopped = std::exchange (callback, nullptr);
        stopped->audioDeviceStopped();
    }

    juce::StringArray SilentAudioDevice::getOutputChannelNames()
    {
        juce::StringArray names;
        for (int i = 0; i < outputChannels; ++i)
            names.add ("Output " + juce::String (i + 1));
        return names;
    }

    juce::BigInteger SilentAudioDevice::getActiveOutputChannels() const
    {
        juce::BigInteger active;
        active.setRange (0, outputChannels, true);
        return active;
    }

    // Returns the milliseconds until the next block is due, or 0 when there is no callback or the
    // next block is already due.
    double SilentAudioDevice::runPass() noexcept
    {
        if (callback == nullptr)
            return 0.0;

        // 512 samples at 48000 Hz last about 10.67 ms.
        const auto blockMs = 1000.0 * static_cast<double> (blockSize) / rate;
        const auto now = clock.nowMs();
        // The first pass is due at once. After a long delay the schedule restarts from now instead
        // of sending all the missed blocks in a burst; shorter delays are caught up block by
        // block.
        if (! timed || now - nextDueMs > maxLateBlocks * blockMs)
        {
            nextDueMs = now;
            timed = true;
        }
        if (now < nextDueMs)
            return nextDueMs - now;

        outputs.clear();
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.getArrayOfWritePointers(), outputChannels, blockSize, {});
        callbacks.fetch_add (1);
        // Counted from the due time, not from now, so one late pass does not push back the later
        // ones.
        nextDueMs += blockMs;

        return juce::jmax (0.0, nextDueMs - clock.nowMs());
    }

    void SilentAudioDevice::run()
    {
        while (! threadShouldExit())
        {
            // Whole milliseconds, rounded up: a block comes at most 1 ms late, and the due times
            // themselves never drift.
            const auto left = runPass();
            // With 10.67 ms left this waits 11. If the wait ends early, the next runPass() finds
            // the block not yet due and returns the rest.
            if (left > 0.0)
                (void) wait (static_cast<int> (std::ceil (left)));
        }
    }
}
