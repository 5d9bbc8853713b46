// Following the device manager with the silent device.
#include "platform/AudioOutputFallback.h"

namespace qarn::platform
{
    AudioOutputFallback::AudioOutputFallback (juce::AudioDeviceManager& m, juce::AudioIODeviceCallback& c, const Clock& clk,
                                              int channels, std::function<void (bool)> changed, SilentAudioDevice::Passes p)
        : manager (m),
          callback (c),
          clock (clk),
          outputChannels (juce::jmax (0, channels)),
          onChange (std::move (changed)),
          passes (p)
    {
        // If the manager already has a device open, JUCE calls audioDeviceAboutToStart() from
        // inside this line, so lastRun can be filled before update() looks at the state.
        manager.addAudioCallback (this);
        manager.addChangeListener (this);
        // Change messages tell only of later changes, so the present state is looked at once here.
        update();
    }

    AudioOutputFallback::~AudioOutputFallback()
    {
        // Both registrations go before the silent device, so no change message can reach update()
        // and start a new one during the teardown.
        manager.removeChangeListener (this);
        manager.removeAudioCallback (this);
        silent.reset();
    }

    bool AudioOutputFallback::managerPlays() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying();
    }

    // Rate and size are taken from the saved state one by one: a state with a rate of 44100 and no
    // buffer size gives 44100 Hz and 512 samples.
    AudioOutputFallback::Format AudioOutputFallback::nextFormat() const
    {
        if (lastRun)
            return *lastRun;

        Format format;
        if (const auto saved = manager.createStateXml())
        {
            if (const auto rate = saved->getDoubleAttribute ("audioDeviceRate"); rate > 0.0)
                format.sampleRate = rate;
            if (const auto size = saved->getIntAttribute ("audioDeviceBufferSize"); size > 0)
                format.blockSize = size;
        }
        return format;
    }

    void AudioOutputFallback::update()
    {
        // When no type had a device, the manager names none, and JUCE's audio settings then show
        // no device list at all: the first type is named, not as the user's choice.
        if (! managerPlays() && manager.getCurrentAudioDeviceType().isEmpty())
            if (auto* first = manager.getAvailableDeviceTypes()[0])
                manager.setCurrentAudioDeviceType (first->getTypeName(), false);

        // Repeated calls are harmless: a silent device that already runs is kept with the format
        // it started with, even if nextFormat() would now differ.
        if (managerPlays())
        {
            silent.reset();
        }
        else if (silent == nullptr)
        {
            const auto format = nextFormat();
            silent = std::make_unique<SilentAudioDevice> (clock, format.sampleRate, format.blockSize, outputChannels, passes);
            juce::BigInteger outputs;
            // One bit for each channel from 0 up: two channels set bits 0 and 1, none leaves the
            // set empty.
            outputs.setRange (0, outputChannels, true);
            (void) silent->open ({}, outputs, format.sampleRate, format.blockSize);
            silent->start (&callback);
        }

        // audioDeviceAboutToStart() drops the silent device without telling anyone, so the change
        // is found here by comparing with the last reported state. That state begins as false, so
        // a device already playing at construction causes no call.
        if (isSilent() != reportedSilent)
        {
            reportedSilent = isSilent();
            if (onChange != nullptr)
                onChange (reportedSilent);
        }
    }

    void AudioOutputFallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        // Before the callback hears of the device: its last silent block has ended by then.
        silent.reset();
        // Kept after the device has gone, so that a later silent device continues at the same rate
        // and block size.
        if (device != nullptr)
            lastRun = Format { device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples() };
    }

    void AudioOutputFallback::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                                int numSamples, const juce::AudioIODeviceCallbackContext&)
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
    }
}
