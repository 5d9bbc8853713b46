// The machine's MIDI devices through JUCE.
#include "platform/JuceMidiPorts.h"

namespace qarn::platform
{
    namespace
    {
        // Owns an opened device. The pointer is used without a test, so it must not be null;
        // openInput() builds this wrapper only after a successful open.
        class DeviceInput final : public MidiPorts::Input
        {
        public:
            explicit DeviceInput (std::unique_ptr<juce::MidiInput> opened)
                : device (std::move (opened)) {}
            // The body runs before the members are destroyed, so delivery to the callback ends
            // while the device is still open.
            ~DeviceInput() override { device->stop(); }   // then the device closes with the pointer

            void start() override { device->start(); }
            void stop() override { device->stop(); }

        private:
            std::unique_ptr<juce::MidiInput> device;
        };

        class DeviceOutput final : public MidiPorts::Output
        {
        public:
            explicit DeviceOutput (std::unique_ptr<juce::MidiOutput> opened)
                : device (std::move (opened)) {}

            void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

        private:
            std::unique_ptr<juce::MidiOutput> device;
        };
    }

    juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::availableInputs()
    {
        return juce::MidiInput::getAvailableDevices();
    }

    juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::availableOutputs()
    {
        return juce::MidiOutput::getAvailableDevices();
    }

    // JUCE keeps the callback's address and calls it from a MIDI thread, so the callback must
    // outlive the returned input. Nothing arrives until start() is called on that input.
    std::unique_ptr<MidiPorts::Input> JuceMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
    {
        if (identifier.isEmpty())
            return {};
        if (auto device = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<DeviceInput> (std::move (device));
        return {};
    }

    std::unique_ptr<MidiPorts::Output> JuceMidiPorts::openOutput (const juce::String& identifier)
    {
        // An empty identifier, such as a port never chosen, is answered here without asking JUCE
        // to open anything.
        if (identifier.isEmpty())
            return {};
        if (auto device = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<DeviceOutput> (std::move (device));
        return {};
    }
}
