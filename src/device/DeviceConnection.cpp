// The hardware link to the TD-3-MO: its MIDI input and output.
#include "device/DeviceConnection.h"

namespace qarn::device
{
    DeviceConnection::DeviceConnection (platform::Clock& timeSource, platform::MidiPorts& midiPorts)
        : clock (timeSource),
          ports (midiPorts)
    {
    }

    DeviceConnection::~DeviceConnection()
    {
        closeInput();
        closeOutput();
    }

    bool DeviceConnection::openInput (const juce::MidiDeviceInfo& port)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        closeInput();
        if (port.identifier.isEmpty())
            return true;

        auto opened = ports.openInput (port.identifier, *this);
        if (opened == nullptr)
        {
            emitNotice (openFailure ("input", port));
            return false;
        }

        input = std::move (opened);
        inputPort = port;
        input->start();
        return true;
    }

    bool DeviceConnection::openOutput (const juce::MidiDeviceInfo& port)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        closeOutput();
        if (port.identifier.isEmpty())
            return true;

        auto opened = ports.openOutput (port.identifier);
        if (opened == nullptr)
        {
            emitNotice (openFailure ("output", port));
            return false;
        }

        {
            const juce::ScopedLock hold (outputLock);
            output = std::move (opened);
        }
        outputPort = port;
        return true;
    }

    void DeviceConnection::closeInput()
    {
        // Destroying the port waits for a callback that is under way.
        input.reset();
        inputPort = {};
    }

    void DeviceConnection::closeOutput()
    {
        {
            const juce::ScopedLock hold (outputLock);
            output.reset();
        }
        outputPort = {};
    }

    bool DeviceConnection::isOutputOpen() const
    {
        const juce::ScopedLock hold (outputLock);
        return output != nullptr;
    }

    bool DeviceConnection::sendThroughOutput (const juce::MidiMessage& message)
    {
        const juce::ScopedLock hold (outputLock);
        if (output == nullptr)
            return false;
        output->sendMessageNow (message);
        return true;
    }

    void DeviceConnection::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&)
    {
        // The link sends no request, so no reply is awaited and nothing from the unit is acted on.
    }

    void DeviceConnection::emitNotice (const juce::String& sentence)
    {
        if (! listener)
            return;
        DeviceEvent event;
        event.kind = notice;
        event.text = sentence;
        listener (event);
    }

    juce::String DeviceConnection::openFailure (const juce::String& direction, const juce::MidiDeviceInfo& port)
    {
        return "Could not open MIDI " + direction + " \"" + port.name + "\" (id " + port.identifier + "). It may have been unplugged; press rescan (midi panel)." + " On Windows a MIDI port can usually be used by one program at a time: if your DAW or another app"
                                                                                                                                                                    " has the TD-3-MO enabled in its MIDI settings, switch it off there, then try again.";
    }
}
