// MIDI clock to the hardware.
#include "device/ClockSender.h"

#include <algorithm>

namespace qarn::device
{
    // Only stores its references; no thread runs and no port is opened until setEnabled() and
    // setTargets() are called.
    ClockSender::ClockSender (ClockTransportSnapshot& transport, DeviceConnection& link, PatternPortSender& tb03,
                              platform::Clock& timeSource, platform::MidiPorts& midiPorts)
        : juce::Thread ("Vantorel MIDI clock"),
          snapshot (transport),
          connection (link),
          tb03Sender (tb03),
          clock (timeSource),
          ports (midiPorts)
    {
    }

    ClockSender::~ClockSender()
    {
        // The loop uses the members and sends its closing bytes through the targets, so it has to
        // end before any of them is destroyed.
        stopThread (stopTimeoutMs);
    }

    void ClockSender::setEnabled (bool on)
    {
        // Starting and stopping from one thread keeps the check below and the action after it from
        // being split by another caller.
        JUCE_ASSERT_MESSAGE_THREAD
        if (on == isThreadRunning())
            return;
        if (on)
            startThread (juce::Thread::Priority::highest);
        else
            stopThread (stopTimeoutMs);
    }

    void ClockSender::setTargets (const std::vector<SessionState::ClockTarget>& targets)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        std::vector<ExtraTarget> next;
        // Runs parallel to next, index for index, so the loop after the lock knows which entries
        // still need a device opened.
        std::vector<bool> isNew;
        // Both start false, so a built-in target that is not in the new list is switched off by
        // the assignment at the end.
        bool toTd3 = false, toTb03 = false;
        {
            const juce::ScopedLock hold (targetsLock);
            for (const auto& target : targets)
            {
                if (target.identifier == "@td3")
                    toTd3 = true;
                else if (target.identifier == "@tb03")
                    toTb03 = true;
                else if (target.identifier.isNotEmpty())
                {
                    const auto same = std::find_if (extraTargets.begin(), extraTargets.end(),
                                                    [&] (const auto& t)
                                                    { return t.identifier == target.identifier; });
                    // A known identifier hands its open output over instead of reopening the port,
                    // and it keeps its earlier name even if the new list gives another. The
                    // emptied old entry then has nothing to close.
                    const auto found = same != extraTargets.end();
                    next.push_back ({ target.identifier, found ? same->name : target.name,
                                      found ? std::move (same->output) : nullptr });
                    isNew.push_back (! found);
                }
            }
        }

        // A target taken over keeps its state: one without a device waits for rescanTargets().
        for (std::size_t i = 0; i < next.size(); ++i)
            if (isNew[i])
                next[i].output = ports.openOutput (next[i].identifier);

        {
            // sendByte() takes this lock for every byte, so it is held only for a swap and two
            // flags; opening a device under it would hold up the clock.
            const juce::ScopedLock hold (targetsLock);
            std::swap (extraTargets, next);
            clockToTd3 = toTd3;
            clockToTb03 = toTb03;
        }
        // next now holds the old list; targets no longer listed close their outputs here.
    }

    // Works in three steps: note under the lock what went and what came back, open devices without
    // it, then exchange outputs under it again. When nothing differs it returns before any port is
    // touched.
    bool ClockSender::rescanTargets()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto available = ports.availableOutputs();
        const auto isAvailable = [&] (const juce::String& identifier)
        {
            return std::any_of (available.begin(), available.end(), [&] (const auto& info)
                                { return info.identifier == identifier; });
        };

        juce::StringArray gone, back;
        {
            const juce::ScopedLock hold (targetsLock);
            for (const auto& target : extraTargets)
            {
                if (target.output != nullptr && ! isAvailable (target.identifier))
                    gone.addIfNotAlreadyThere (target.identifier);
                else if (target.output == nullptr && isAvailable (target.identifier))
                    back.addIfNotAlreadyThere (target.identifier);
            }
        }
        if (gone.isEmpty() && back.isEmpty())
            return false;

        std::vector<ExtraTarget> opened;
        for (const auto& identifier : back)
            opened.push_back ({ identifier, {}, ports.openOutput (identifier) });

        // Declared outside the locked block so that the outputs moved into it outlive the lock and
        // do not hold up the clock thread while they close.
        std::vector<std::unique_ptr<platform::MidiPorts::Output>> closing;
        {
            const juce::ScopedLock hold (targetsLock);
            for (auto& target : extraTargets)
            {
                if (target.output != nullptr && gone.contains (target.identifier))
                    closing.push_back (std::move (target.output));

                // A slot emptied just above gets here too but finds no match: gone holds
                // identifiers missing from available, back only identifiers present in it.
                if (target.output == nullptr)
                {
                    // A failed open left a null output, which is passed over, so the target stays
                    // empty and the next rescan tries it again.
                    const auto match = std::find_if (opened.begin(), opened.end(), [&] (const auto& o)
                                                     { return o.output != nullptr && o.identifier == target.identifier; });
                    if (match != opened.end())
                        target.output = std::move (match->output);
                }
            }
        }
        // The outputs taken out, and any opened one that found no target, close here.
        return true;
    }

    bool ClockSender::isTargetOpen (const juce::String& identifier) const
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (identifier == "@td3" || identifier == "@tb03")
            return true;
        const juce::ScopedLock hold (targetsLock);
        return std::any_of (extraTargets.begin(), extraTargets.end(), [&] (const auto& target)
                            { return target.identifier == identifier && target.output != nullptr; });
    }

    void ClockSender::run()
    {
        schedule = {};   // every start of the thread begins idle
        // The pause comes after each pass, so the exit flag is looked at between passes and a pass
        // under way sends all its bytes.
        while (! threadShouldExit())
            pauseBeforeNextPass (*this, runPass());
        finishPasses();
    }

    SenderWait ClockSender::runPass()
    {
        const auto transport = readClockSnapshot (snapshot);
        // Read once per pass, so the bytes and the next due time rest on the same delay even if
        // another thread changes it meanwhile.
        const auto delay = delayMs.load();
        const auto count = schedule.clockBytes (transport, clock.nowMs(), delay, bytes);
        for (int i = 0; i < count; ++i)
            sendByte (bytes[static_cast<std::size_t> (i)]);

        // Idle (not playing, stale or garbled) or without a usable due time: look again in 4 ms.
        const auto awaitsTick = schedule.isStarted() || schedule.isAnchored();
        const auto due = awaitsTick ? schedule.nextTickTime (transport, delay) : -1.0;
        // Written as a negation so that NaN ends up here as well as the -1 from above.
        if (! (due >= 0.0))
            return SenderWait::forMs (4);

        // A fresh look at the clock: sending took time. Fractions are dropped, so 1.5 to 2 ms
        // left waits 0 ms.
        const auto remaining = due - clock.nowMs();
        // With 3.7 ms left, 2.7 is cut to a wait of 2 ms and later passes cover the rest; with 9
        // ms left the cap gives 4 ms, so a transport change is still noticed soon.
        if (remaining >= 1.5)
            return SenderWait::forMs (static_cast<int> (std::min (remaining - 1.0, 4.0)));
        if (remaining > 0.0)
            return SenderWait::yield();
        // The tick is due or late, so the next pass follows at once and can send it.
        return SenderWait::none();
    }

    void ClockSender::finishPasses()
    {
        // Reuses the buffer of runPass(), which is free by now because both run on the same
        // thread, one after the other.
        const auto count = schedule.stop (bytes);
        for (int i = 0; i < count; ++i)
            sendByte (bytes[static_cast<std::size_t> (i)]);
    }

    void ClockSender::sendByte (std::uint8_t byte)
    {
        // One status byte is the whole message; the time stamp of 0 plays no part because it is
        // sent at once.
        const juce::MidiMessage message (static_cast<int> (byte), 0.0);
        // Held through all the sends, so setTargets() and rescanTargets() cannot take an output
        // away while it is being written to.
        const juce::ScopedLock hold (targetsLock);
        if (clockToTd3)
            connection.sendThroughOutput (message);
        if (clockToTb03)
            tb03Sender.sendWhileActive (message);
        // Targets waiting for their device are skipped; the others still get the byte.
        for (auto& target : extraTargets)
            if (target.output != nullptr)
                target.output->sendMessageNow (message);
    }
}
