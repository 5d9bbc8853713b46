// MIDI clock on its own thread: which targets it opens, what goes out from start to stop, and
// targets that come and go.
#include <gtest/gtest.h>

#include "device/ClockSender.h"
#include "platform/SystemClock.h"
#include "platform/VirtualMidiPorts.h"

#include <atomic>
#include <thread>

using qarn::device::ClockSender;
using qarn::platform::MidiPorts;
using qarn::platform::VirtualMidiPorts;
using Targets = std::vector<qarn::SessionState::ClockTarget>;

namespace
{
    struct ClockFixture : testing::Test
    {
        ClockFixture()
        {
            ports.plugOutput ("TD-3-MO", "td3-out");
            ports.plugOutput ("Drum machine", "extra-1");
            ports.plugOutput ("TB-03", "tb03-out");
            EXPECT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
        }

        ~ClockFixture() override { stopPlaying(); }

        /** Stands in for the audio thread: publishes a transport playing from quarter 0 at 120
            every 5 ms. */
        void startPlaying()
        {
            const auto startMs = qarn::platform::millisecondsNow();
            audio = std::thread ([this, startMs]
                                 {
                while (! stopAudio)
                {
                    const auto now = qarn::platform::millisecondsNow();
                    qarn::writeClockSnapshot (snapshot, { true, (now - startMs) / 500.0, 120.0, now });
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                } });
        }

        void stopPlaying()
        {
            stopAudio = true;
            if (audio.joinable())
                audio.join();
        }

        std::vector<std::uint8_t> bytesAt (const juce::String& identifier) const
        {
            std::vector<std::uint8_t> bytes;
            for (const auto& sent : ports.sentTo (identifier))
                bytes.push_back (sent.message.getRawData()[0]);
            return bytes;
        }

        VirtualMidiPorts ports;
        MidiPorts::ScopedUse use { ports };
        qarn::device::DeviceConnection link;
        qarn::ClockTransportSnapshot snapshot;
        qarn::device::PatternPortSender tb03;
        ClockSender clock { snapshot, link, tb03 };
        std::atomic<bool> stopAudio { false };
        std::thread audio;
    };
}

TEST_F (ClockFixture, ReservedTargetsOpenNothingAndARepeatedListKeepsItsOutputs)
{
    clock.setTargets ({ { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" }, { "", "nothing" } });
    EXPECT_EQ (ports.timesOpened ("td3-out"), 1) << "only the link opened the unit's output";
    EXPECT_EQ (ports.timesOpened ("tb03-out"), 0);

    const Targets withExtra { { "@td3", "TD-3-MO midi out" }, { "extra-1", "Drum machine" } };
    clock.setTargets (withExtra);
    clock.setTargets (withExtra);
    EXPECT_EQ (ports.timesOpened ("extra-1"), 1);
    EXPECT_EQ (ports.openPorts ("extra-1"), 1);

    clock.setTargets ({ { "@td3", "TD-3-MO midi out" } });
    EXPECT_EQ (ports.openPorts ("extra-1"), 0) << "a target no longer listed closes its output";
}

TEST_F (ClockFixture, StartsOnTheBarLineTicksAndStopsWithOneStopByteWhenDisabled)
{
    clock.setTargets ({ { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" }, { "extra-1", "Drum machine" } });
    startPlaying();
    clock.setEnabled (true);
    EXPECT_TRUE (clock.isEnabled());
    ASSERT_TRUE (ports.waitForSent ("extra-1", 6, 3000));

    clock.setEnabled (false);
    EXPECT_FALSE (clock.isEnabled());
    stopPlaying();

    const auto bytes = bytesAt ("extra-1");
    ASSERT_GE (bytes.size(), 7u);
    EXPECT_EQ (bytes.front(), 0xfa);
    EXPECT_EQ (bytes.back(), 0xfc);
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
        EXPECT_EQ (bytes[i], 0xf8) << "byte " << i;

    EXPECT_EQ (bytesAt ("td3-out"), bytes) << "the unit gets every byte through the link";
    EXPECT_TRUE (bytesAt ("tb03-out").empty()) << "the TB-03 sender has no open output";

    clock.setEnabled (false);
    EXPECT_EQ (bytesAt ("extra-1").size(), bytes.size()) << "a second stop sends nothing";
}

TEST_F (ClockFixture, AnUnpluggedTargetGetsNothingUntilARescanFindsItAgain)
{
    clock.setTargets ({ { "extra-1", "Drum machine" }, { "late-1", "Not yet plugged" } });
    EXPECT_EQ (ports.openPorts ("late-1"), 0);
    EXPECT_FALSE (clock.rescanTargets()) << "nothing came or went";

    ports.unplug ("extra-1");
    ports.plugOutput ("Late", "late-1");
    EXPECT_TRUE (clock.rescanTargets());
    EXPECT_EQ (ports.openPorts ("extra-1"), 0);
    EXPECT_EQ (ports.openPorts ("late-1"), 1);

    startPlaying();
    clock.setEnabled (true);
    ASSERT_TRUE (ports.waitForSent ("late-1", 2, 3000));
    EXPECT_TRUE (bytesAt ("extra-1").empty());

    ports.plugOutput ("Drum machine", "extra-1");
    EXPECT_TRUE (clock.rescanTargets());
    const auto before = ports.sentTo ("late-1").size();
    ASSERT_TRUE (ports.waitForSent ("late-1", before + 3, 3000));
    ASSERT_TRUE (ports.waitForSent ("extra-1", 2, 3000));
    EXPECT_EQ (bytesAt ("extra-1").front(), 0xf8) << "a target that comes back joins the running clock";
    clock.setEnabled (false);
}
