// The standalone program's audio callback on a silent device of its own while no output device
// plays, and back on the device manager's device as soon as one starts.
#pragma once

#include "platform/Clock.h"
#include "platform/SilentAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <optional>

namespace qarn::platform
{
    /** Watches a device manager. While it has no audio device playing (there is none, the chosen
        one is busy or failed, the user chose none, or the device stopped), the callback runs on a
        SilentAudioDevice: at the rate and block size of the last device the manager ran in this
        process, else those of the user's saved choice, else 48000 Hz and 512 samples. When the
        manager starts a device, the silent device stops before that device's first callback, so
        the callback never runs on two threads.

        The manager tells the callbacks added last first that a device starts, so the fallback is
        made after the callback was added to the manager, and goes before the callback does.
        onChange runs when the silent device starts (true) and when it stopped for a device of
        the manager (false). While no device type had a device, the manager's first type is made
        the current one (not as the user's choice), so that its audio settings list that type's
        devices.

        Threads: message thread, where the manager starts and stops its devices. */
    class AudioOutputFallback final : private juce::AudioIODeviceCallback,
                                      private juce::ChangeListener
    {
    public:
        struct Format
        {
            double sampleRate = 48000.0;
            int blockSize = 512;

            bool operator== (const Format&) const = default;
        };

        /** Looks at the manager at once. The manager, the callback and the clock must outlive the
            fallback. */
        AudioOutputFallback (juce::AudioDeviceManager& manager, juce::AudioIODeviceCallback& callback, const Clock& clock,
                             int outputChannels, std::function<void (bool silent)> onChange,
                             SilentAudioDevice::Passes passes = SilentAudioDevice::Passes::ownThread);
        /** Stops the silent device; onChange is not called. */
        ~AudioOutputFallback() override;

        bool isSilent() const noexcept { return silent != nullptr; }
        /** The silent device while it runs, else null; a test steps its passes. */
        SilentAudioDevice* getSilentDevice() const noexcept { return silent.get(); }

        /** Starts or stops the silent device for what the manager plays now. The manager's change
            messages call it. */
        void update();

        /** The rate and block size a silent device would start with now. */
        Format nextFormat() const;

    private:
        /** Clears its outputs: the manager adds every later callback's outputs to the first's. */
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }

        bool managerPlays() const;

        juce::AudioDeviceManager& manager;
        juce::AudioIODeviceCallback& callback;
        const Clock& clock;
        const int outputChannels;
        std::function<void (bool)> onChange;
        const SilentAudioDevice::Passes passes;
        std::unique_ptr<SilentAudioDevice> silent;
        std::optional<Format> lastRun;   // the last device of the manager that started
        bool reportedSilent = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioOutputFallback)
    };
}
