// The silent device stepped on a manual clock, and the fallback that runs the standalone's audio
// callback on it while a device manager plays no device of its own.
#include <gtest/gtest.h>

#include "platform/AudioOutputFallback.h"
#include "platform/SilentAudioDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"

#include <string>
#include <vector>

using namespace qarn::platform;

namespace
{
    /** Writes down what the device tells it; every block it is handed it fills with ones, so the
        next block shows whether the device cleared it. */
    struct RecordingCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            // The rate and size are read from the device here, so a device must have settled both
            // before it announces the start. Rounding keeps decimals out of the text, which reads
            // "start 48000/512".
            events.push_back ("start " + std::to_string (juce::roundToInt (device->getCurrentSampleRate())) + "/" + std::to_string (device->getCurrentBufferSizeSamples()));
        }

        void audioDeviceStopped() override { events.emplace_back ("stop"); }

        void audioDeviceIOCallbackWithContext (const float* const*, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
            lastSize = numSamples;
            lastOutputs = numOutputs;
            // Summed over the blocks, so a total of zero shows that no block came with an input
            // channel.
            inputsSeen += numInputs;
            for (int c = 0; c < numOutputs; ++c)
                for (int i = 0; i < numSamples; ++i)
                {
                    // The check has to come before the write, or the ones written here would hide
                    // what the device left in the buffer. It counts samples, not blocks: one
                    // uncleared stereo block of 512 would add 1024.
                    if (outputs[c][i] != 0.0f)
                        ++uncleared;
                    outputs[c][i] = 1.0f;
                }
        }

        std::vector<std::string> events;
        int blocks = 0, lastSize = 0, lastOutputs = 0, inputsSeen = 0, uncleared = 0;
    };

    /** One output device "Card" that opens unless busy, and plays only when the test calls it. */
    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        // The flag is held by reference, so a test can make the card busy after the device exists
        // and the next open() sees it.
        FakeDevice (const bool& busyFlag)
            : juce::AudioIODevice ("Card", "Fake"),
              busy (busyFlag) {}
        ~FakeDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 96000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 1024 }; }
        int getDefaultBufferSize() override { return 1024; }

        // An empty string means success, as JUCE expects. A busy card returns its message before
        // any member changes, so it stays closed. The channel masks are ignored, and a rate or
        // size of zero or less becomes 44100 or 1024.
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSize) override
        {
            if (busy)
                return "The device \"Card\" is busy (another application is using it).";
            rate = sampleRate > 0.0 ? sampleRate : 44100.0;
            size = bufferSize > 0 ? bufferSize : 1024;
            opened = true;
            return {};
        }
        void close() override
        {
            // Stopping comes first, so the callback hears of the end while the device is still
            // open.
            stop();
            opened = false;
        }
        bool isOpen() override { return opened; }
        // Does nothing for a null callback, a closed device or one that is already playing, so a
        // callback gets one start for each stop. It is told before it is stored, and rate and size
        // are already set by open().
        void start (juce::AudioIODeviceCallback* c) override
        {
            if (c != nullptr && opened && callback == nullptr)
            {
                c->audioDeviceAboutToStart (this);
                callback = c;
            }
        }
        void stop() override
        {
            // The pointer is cleared before the call, so a second stop(), such as the one from
            // close() in the destructor, sends no second "stop".
            if (auto* c = std::exchange (callback, nullptr))
                c->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return size; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        // A bit mask: 3 sets bits 0 and 1, the channels L and R.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        const bool& busy;
        juce::AudioIODeviceCallback* callback = nullptr;
        double rate = 44100.0;
        int size = 1024;
        bool opened = false;
    };

    class FakeType final : public juce::AudioIODeviceType
    {
    public:
        FakeType (const bool& presentFlag, const bool& busyFlag)
            : juce::AudioIODeviceType ("Fake"),
              present (presentFlag),
              busy (busyFlag) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputs) const override
        {
            // An absent card disappears from the list, and it is never offered as an input.
            return present && ! wantInputs ? juce::StringArray ("Card") : juce::StringArray();
        }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d != nullptr && ! asInput ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
        {
            // The caller owns the new device. An absent card or another name gives null, so the
            // manager is left without a device.
            return present && output == "Card" ? new FakeDevice (busy) : nullptr;
        }

    private:
        const bool& present;
        const bool& busy;
    };

    /** A device manager that knows only the fake type, so no sound card of the machine takes part. */
    class FakeManager final : public juce::AudioDeviceManager
    {
    public:
        // The tests flip these two after initialise(). The type and its devices hold references to
        // them, so the change reaches objects that already exist.
        bool present = false, busy = false;

        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (new FakeType (present, busy));
        }
    };

    // No input name is set, so the setup asks for output only.
    juce::AudioDeviceManager::AudioDeviceSetup cardAt (double rate, int size)
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Card";
        setup.sampleRate = rate;
        setup.bufferSize = size;
        setup.useDefaultOutputChannels = true;
        return setup;
    }
}

TEST (SilentAudioDevice, CallsBackOnceABlockOnTheClockWithClearedBuffersOfItsSize)
{
    // Starting at 1000 rather than 0 shows that the first block is due from the moment of start,
    // not from the clock's zero.
    ManualClock clock (1000.0);
    RecordingCallback callback;
    SilentAudioDevice device (clock, 48000.0, 512, 2, SilentAudioDevice::Passes::calledByOwner);
    // The mask 3 asks for two outputs and the empty one for no inputs; an empty result means that
    // the device opened.
    ASSERT_TRUE (device.open ({}, 3, 48000.0, 512).isEmpty());
    device.start (&callback);
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start 48000/512" }));
    EXPECT_TRUE (device.isPlaying());

    const auto blockMs = 512.0 * 1000.0 / 48000.0;   // 10.67 ms
    // runPass() hands over a block if one is due and returns the milliseconds until the next.
    EXPECT_NEAR (device.runPass(), blockMs, 1.0e-9) << "the first block comes at once";
    EXPECT_EQ (callback.blocks, 1);
    EXPECT_EQ (callback.lastSize, 512);
    EXPECT_EQ (callback.lastOutputs, 2);
    EXPECT_EQ (callback.inputsSeen, 0);

    clock.advance (10.0);
    // The clock reads 1010 and the next block is due at about 1010.67, so some 0.67 ms are left
    // and no callback is made.
    EXPECT_NEAR (device.runPass(), blockMs - 10.0, 1.0e-9);
    EXPECT_EQ (callback.blocks, 1) << "not due yet";

    // One second of the clock in steps of a millisecond: a block at 0, 10.67, ..., 992 ms.
    {
        ManualClock fresh (0.0);
        RecordingCallback counted;
        // This one is opened with a rate and size of 0, and the counts below still fit the 48000
        // and 512 given to its constructor.
        SilentAudioDevice second (fresh, 48000.0, 512, 2, SilentAudioDevice::Passes::calledByOwner);
        (void) second.open ({}, 3, 0.0, 0);
        second.start (&counted);
        // Opened after the device has started, so the strings and vectors of the setup are not
        // counted, only the passes.
        qarn::test::AllocationScope allocations;
        for (int ms = 0; ms < 1000; ++ms)
        {
            fresh.set (ms);
            (void) second.runPass();
        }
        EXPECT_EQ (allocations.count(), 0u) << "the passes allocate nothing";
        // Block k is due at k times 10.667 ms. The last within the loop is k = 93 at 992 ms, since
        // k = 94 would need 1002.67, and 0 to 93 makes 94 blocks. Each is noticed at the next
        // whole millisecond, and that delay must not add up.
        EXPECT_EQ (counted.blocks, 94);
        EXPECT_EQ (second.getCallbackCount(), 94);
        EXPECT_EQ (counted.lastSize, 512);
        EXPECT_EQ (counted.uncleared, 0) << "every block arrives silent, whatever the last one wrote";
    }

    device.stop();
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start 48000/512", "stop" }));
    // A whole second goes by, enough for over ninety blocks, so the unchanged count is due to the
    // stop and not to the clock.
    clock.advance (1000.0);
    (void) device.runPass();
    EXPECT_EQ (callback.blocks, 1) << "nothing after stop";
}

TEST (SilentAudioDevice, AfterFallingBehindGoesOnFromTheClockWithoutMakingUpTheBlocks)
{
    ManualClock clock (0.0);
    RecordingCallback callback;
    // 441 samples at 44100 Hz last exactly 10 ms, so the waits below can be compared as whole
    // numbers.
    SilentAudioDevice device (clock, 44100.0, 441, 1, SilentAudioDevice::Passes::calledByOwner);   // 10 ms blocks
    (void) device.open ({}, 1, 44100.0, 441);
    device.start (&callback);

    (void) device.runPass();
    clock.set (25.0);   // two blocks due (10 and 20 ms): made up one pass after the other
    // The block due at 10 is made. The one due at 20 is late too, so the wait is 0 and the caller
    // should come straight back.
    EXPECT_DOUBLE_EQ (device.runPass(), 0.0);
    // Makes the block due at 20; the next is due at 30, which is 5 ms after 25.
    EXPECT_DOUBLE_EQ (device.runPass(), 5.0);
    EXPECT_EQ (callback.blocks, 3);

    clock.set (500.0);   // far behind: one block now, the next 10 ms later
    // The next block was due at 30, so some 47 are owed. Only one is made, and the schedule
    // restarts from the clock with the next at 510.
    EXPECT_DOUBLE_EQ (device.runPass(), 10.0);
    // A second pass at the same time makes no block and gives the same wait, so the total rises by
    // one to 4.
    EXPECT_DOUBLE_EQ (device.runPass(), 10.0);
    EXPECT_EQ (callback.blocks, 4);
}

TEST (SilentAudioDevice, ItsOwnThreadCallsBackUntilStopReturns)
{
    ManualClock clock (0.0);
    RecordingCallback callback;
    // Without the last argument the device makes its passes on its own thread. The clock stays at
    // 0, which is enough for the first block because it is due at once.
    SilentAudioDevice device (clock, 48000.0, 512, 2);
    (void) device.open ({}, 3, 48000.0, 512);
    device.start (&callback);
    // Only the device's own counter is polled here. The callback's fields are plain integers
    // written on the other thread, so they are not read until stop() has returned.
    ASSERT_TRUE (qarn::test::dispatchUntil ([&]
                                            { return device.getCallbackCount() >= 1; }));
    device.stop();
    // Taken after stop(), when no callback can still be running, so both counts must agree.
    const auto made = device.getCallbackCount();
    EXPECT_EQ (callback.blocks, made);
    EXPECT_EQ (callback.events.back(), "stop");
    EXPECT_FALSE (device.isPlaying());
}

TEST (AudioOutputFallback, RunsSilentWhileTheManagerPlaysNothingAndHandsOverToADeviceThatStarts)
{
    ManualClock clock (0.0);
    // Declared before the callback and the fallback, so it is destroyed after them.
    FakeManager manager;
    (void) manager.initialise (0, 2, nullptr, true);
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

    // The callback is the manager's before the fallback comes, as the standalone's player is.
    RecordingCallback callback;
    manager.addAudioCallback (&callback);
    std::vector<bool> told;
    // The silent device starts and the report is made within the constructor: told holds its first
    // entry before any message is dispatched.
    AudioOutputFallback fallback (
        manager, callback, clock, 2, [&] (bool silent)
        { told.push_back (silent); },
        SilentAudioDevice::Passes::calledByOwner);

    // None at all: the callback runs on the silent device at 48 kHz and 512.
    ASSERT_TRUE (fallback.isSilent());
    EXPECT_EQ (told, (std::vector<bool> { true }));
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start 48000/512" }));
    (void) fallback.getSilentDevice()->runPass();
    EXPECT_EQ (callback.blocks, 1);

    // A device appears and the user picks it: the silent device stops before the device starts.
    manager.present = true;
    // The events are checked before any message is dispatched, so the handover has to happen
    // within this call. If the silent device stopped later, both devices would drive the same
    // callback at once.
    ASSERT_TRUE (manager.setAudioDeviceSetup (cardAt (44100.0, 256), true).isEmpty());
    EXPECT_FALSE (fallback.isSilent());
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start 48000/512", "stop", "start 44100/256" }));
    qarn::test::dispatchPendingMessages();   // the manager's change message
    EXPECT_EQ (told, (std::vector<bool> { true, false }));

    // The device goes: silent again, at the rate and block size the device ran at.
    manager.closeAudioDevice();
    // The manager announces changes by an asynchronous message, so the checks wait until it has
    // been delivered.
    qarn::test::dispatchPendingMessages();
    ASSERT_TRUE (fallback.isSilent());
    EXPECT_EQ (told, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (callback.events.back(), "start 44100/256");
    // 44100 and 256 come from the card that was closed; 48000 and 512 would mean that the fallback
    // had gone back to its defaults.
    EXPECT_EQ (fallback.getSilentDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (fallback.getSilentDevice()->getCurrentBufferSizeSamples(), 256);

    // The device is busy when it is chosen again: nothing opens, the silent device runs on.
    manager.busy = true;
    // The card offers both 96000 and 1024, so the busy flag is the only reason for the error.
    EXPECT_TRUE (manager.setAudioDeviceSetup (cardAt (96000.0, 1024), true).isNotEmpty());
    qarn::test::dispatchPendingMessages();
    EXPECT_TRUE (fallback.isSilent());
    // No entry is added: the observer hears of a change between silent and playing, not of a
    // failed attempt while silent.
    EXPECT_EQ (told, (std::vector<bool> { true, false, true }));

    // The manager outlives the callback and keeps a plain pointer to it, so the callback is taken
    // out before it goes.
    manager.removeAudioCallback (&callback);
}

TEST (AudioOutputFallback, StartsAtTheSavedChoiceWhenThatDeviceIsMissing)
{
    ManualClock clock (0.0);
    FakeManager manager;
    // Element and attribute names are the ones JUCE's device manager uses when it saves and
    // restores its state.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("deviceType", "Fake");
    saved.setAttribute ("audioOutputDeviceName", "Card");
    saved.setAttribute ("audioDeviceRate", 96000.0);
    // 128 is not among the card's sizes of 256 and 1024 and differs from the default 512, so it
    // can only come from this saved choice.
    saved.setAttribute ("audioDeviceBufferSize", 128);
    (void) manager.initialise (0, 2, &saved, true);
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

    RecordingCallback callback;
    manager.addAudioCallback (&callback);
    // The observer may be null when nobody needs the reports.
    AudioOutputFallback fallback (manager, callback, clock, 2, nullptr, SilentAudioDevice::Passes::calledByOwner);
    // The saved format is still the answer after the silent device has started at it.
    EXPECT_EQ (fallback.nextFormat(), (AudioOutputFallback::Format { 96000.0, 128 }));
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start 96000/128" }));
    manager.removeAudioCallback (&callback);
}

TEST (AudioOutputFallback, TheAudioSettingsListJackBesideAlsaAndShowAlsasDevicesWhenNoneOpened)
{
    // Both variables must be set before the manager creates its device types. They point JACK at a
    // server name that is not running and keep its library from starting one, so the result does
    // not depend on the machine.
    const qarn::test::ScopedEnvironment server ("JACK_DEFAULT_SERVER", "vantorel-test-no-server");
    const qarn::test::ScopedEnvironment noStart ("JACK_NO_START_SERVER", "1");
    ManualClock clock (0.0);
    RecordingCallback callback;
    // A real manager this time, since the test is about the device types that JUCE itself offers
    // here.
    juce::AudioDeviceManager manager;
    (void) manager.initialise (0, 2, nullptr, true);
    manager.addAudioCallback (&callback);
    AudioOutputFallback fallback (manager, callback, clock, 2, nullptr, SilentAudioDevice::Passes::calledByOwner);

    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;
    ASSERT_NE (jack, nullptr);
    // JUCE requires a scan before the names of a type are asked for.
    jack->scanForDevices();
    EXPECT_TRUE (jack->getDeviceNames (false).isEmpty()) << "no server, no device";
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");

    // No input channels, up to two outputs, no MIDI inputs but the MIDI output selector, channels
    // listed singly, and the advanced options not tucked behind a button.
    juce::AudioDeviceSelectorComponent settings (manager, 0, 0, 0, 2, false, true, false, false);
    settings.setSize (500, 400);
    juce::ComboBox* types = nullptr;
    int deviceBoxes = 0;   // the combo boxes of the chosen type's own panel, one level down
    for (auto* child : settings.getChildren())
    {
        // The first combo box directly inside the component is taken as the list of types; a later
        // one, such as that for MIDI output, must not replace it.
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && types == nullptr)
            types = box;
        for (auto* grandchild : child->getChildren())
            if (dynamic_cast<juce::ComboBox*> (grandchild) != nullptr)
                ++deviceBoxes;
    }
    ASSERT_NE (types, nullptr);
    juce::StringArray listed;
    for (int i = 0; i < types->getNumItems(); ++i)
        listed.add (types->getItemText (i));
    EXPECT_EQ (listed.joinIntoString (", "), "ALSA, JACK");
    EXPECT_EQ (types->getText(), "ALSA");
    // At least one, because how many boxes the panel shows depends on the machine's sound cards.
    EXPECT_GE (deviceBoxes, 1) << "ALSA's output list shows";
    manager.removeAudioCallback (&callback);
}
