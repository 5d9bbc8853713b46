// Timed MIDI from the audio thread to one output.
#include "device/PatternPortSender.h"

#include <algorithm>

namespace qarn::device
{
    namespace
    {
        // A note-on with velocity 0 is a note end in MIDI, so 90 3C 00 fails this test and passes
        // isNoteEnd(). Because of that split it is never dropped as late, and it clears its held
        // note.
        bool isSoundingNoteOn (const PatternPortSender::TimedMidiMessage& entry) noexcept
        {
            return entry.length == 3 && (entry.bytes[0] & 0xf0) == 0x90 && entry.bytes[2] > 0;
        }

        bool isNoteEnd (const PatternPortSender::TimedMidiMessage& entry) noexcept
        {
            const auto status = entry.bytes[0] & 0xf0;
            return entry.length == 3 && (status == 0x80 || (status == 0x90 && entry.bytes[2] == 0));
        }

        constexpr int logLines = 16;
    }

    PatternPortSender::PatternPortSender (platform::Clock& timeSource, platform::MidiPorts& midiPorts, Passes whoRunsPasses)
        : juce::Thread ("Vantorel pattern port"),
          clock (timeSource),
          ports (midiPorts),
          passes (whoRunsPasses)
    {
    }

    PatternPortSender::~PatternPortSender()
    {
        // The thread must have ended before the members it uses are destroyed, so stop() runs here
        // and not in a base class.
        configured = false;
        stop();
    }

    void PatternPortSender::setPasses (Passes whoRunsPasses)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (whoRunsPasses == passes)
            return;
        if (whoRunsPasses == Passes::calledByOwner)
            endThread();   // the queue has one reader at a time
        // Changed only after endThread(), so the owner's first runPass() cannot overlap one on the
        // thread. With no open destination nothing starts here; open() looks at passes later and
        // starts the thread then.
        passes = whoRunsPasses;
        if (passes == Passes::ownThread && active && ! isThreadRunning())
            startThread (juce::Thread::Priority::highest);
    }

    void PatternPortSender::push (const std::uint8_t* bytes, int count, double timeMs) noexcept
    {
        if (bytes == nullptr || count < 1 || count > 3)
            return;

        TimedMidiMessage entry;
        std::copy (bytes, bytes + count, entry.bytes.begin());
        entry.length = static_cast<std::uint8_t> (count);
        entry.timeMs = timeMs;
        // The entry is queued before the flag is looked at, which is the order sleepUntilPushed()
        // relies on. The exchange also clears the flag, so several pushes during one sleep post
        // the wake once.
        if (fifo.tryPush (entry) && sleeping.exchange (false))   // a full queue drops the message
            wake.post();
    }

    bool PatternPortSender::setPort (const juce::MidiDeviceInfo& newPort)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (newPort.identifier.isEmpty())
        {
            configured = false;
            // Stopped before sink and port are cleared: the note-offs from stop() still have to
            // reach the old destination.
            stop();
            const juce::ScopedLock hold (lock);
            sink = nullptr;
            port = {};
            return false;
        }

        // Choosing the open port again neither cuts its notes nor reopens it. The same port while
        // inactive goes on below, so a repeated call is a new attempt to open it.
        if (active && getPort().identifier == newPort.identifier)
            return true;

        stop();
        {
            const juce::ScopedLock hold (lock);
            sink = nullptr;
            port = newPort;
        }
        // Set before open(), so a port that fails to open leaves the sender configured but not
        // active.
        configured = true;
        return open();
    }

    void PatternPortSender::setSink (const juce::String& portName, Sink newSink)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        configured = false;
        // The old destination gets its note-offs here, while the old sink or output is still in
        // place.
        stop();

        bool hasSink = false;
        {
            const juce::ScopedLock hold (lock);
            port = {};
            sink = std::move (newSink);
            hasSink = static_cast<bool> (sink);
            if (hasSink)
                port = { portName, "@sink" };
        }

        if (hasSink)
        {
            configured = true;
            open();
        }
    }

    bool PatternPortSender::open()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        juce::MidiDeviceInfo chosen;
        bool toSink = false;
        {
            // Copied under the lock, as the slow opening below runs without it.
            const juce::ScopedLock hold (lock);
            chosen = port;
            toSink = static_cast<bool> (sink);
        }

        if (! toSink)
        {
            // Opened outside the lock, so that the clock thread is not held up by a slow device.
            auto opened = ports.openOutput (chosen.identifier);
            const juce::ScopedLock hold (lock);
            if (opened == nullptr)
            {
                addToLog ("Pattern port: could not open \"" + chosen.name + "\" (id " + chosen.identifier + ").");
                return false;
            }
            output = std::move (opened);
        }

        // Set only once the destination is in place; after a failed opening the sender stays
        // inactive and no thread starts.
        active = true;
        if (passes == Passes::ownThread && ! isThreadRunning())
            startThread (juce::Thread::Priority::highest);
        return true;
    }

    void PatternPortSender::endThread()
    {
        // The exit flag goes up before the wake is posted. In the other order the thread could
        // wake, find no reason to leave its loop and sleep again for up to idleWaitMs.
        signalThreadShouldExit();
        wake.post();
        stopThread (stopTimeoutMs);
    }

    void PatternPortSender::stop()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        endThread();

        // The thread has ended, so heldNotes and send() are this thread's alone now.
        for (int channel = 0; channel < 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                // Each channel owns two words of 64 notes. Channel 2, note 100 is word 2 x 2 + 1 =
                // 5, bit 100 - 64 = 36.
                const auto word = static_cast<std::size_t> (2 * channel + note / 64);
                if ((heldNotes[word] >> (note % 64) & 1u) == 0)
                    continue;

                TimedMidiMessage off;
                off.bytes = { static_cast<std::uint8_t> (0x80 + channel), static_cast<std::uint8_t> (note), 0 };
                off.length = 3;
                // Sent through send() so that the bit is cleared as well; a second stop() then
                // finds no held notes.
                send (off);
            }
        }

        const juce::ScopedLock hold (lock);
        // Released after the loop, since the note-offs needed it. The sink stays, so a later
        // open() can use it again.
        output.reset();
        active = false;
    }

    bool PatternPortSender::sendWhileActive (const juce::MidiMessage& message)
    {
        // Held during the whole send, so stop() cannot release the output between the test and the
        // call.
        const juce::ScopedLock hold (lock);
        if (output == nullptr || ! active)
            return false;
        output->sendMessageNow (message);
        return true;
    }

    juce::MidiDeviceInfo PatternPortSender::getPort() const
    {
        const juce::ScopedLock hold (lock);
        return port;
    }

    juce::StringArray PatternPortSender::getLog() const
    {
        const juce::ScopedLock hold (lock);
        return log;
    }

    void PatternPortSender::run()
    {
        while (! threadShouldExit())
        {
            const auto next = runPass();
            if (next.kind == SenderWait::Kind::push)
                sleepUntilPushed (next.ms);
            else
                pauseBeforeNextPass (*this, next);
        }
    }

    void PatternPortSender::sleepUntilPushed (int ms)
    {
        // Told first, then looked again: a push after the look finds the flag and posts, one
        // before it is seen, so the sender never sleeps on a queued entry.
        sleeping = true;
        if (fifo.peek() == nullptr && ! threadShouldExit())
            (void) wake.wait (ms);
        sleeping = false;
    }

    SenderWait PatternPortSender::runPass()
    {
        const auto* oldest = fifo.peek();
        if (oldest == nullptr)
            return SenderWait::untilPushed (idleWaitMs);

        // The delay is read anew on each pass, so a change also moves entries already queued. A
        // note-on at 1000 ms with a delay of 20 is due at 1020: at 1170 it is still sent, at 1171
        // it is dropped.
        const auto due = oldest->timeMs + delayMs.load();
        const auto now = clock.nowMs();
        if (due <= now)
        {
            // Copied before pop(), which gives the slot back to the pushing side.
            const auto entry = *oldest;
            fifo.pop();
            if (! (isSoundingNoteOn (entry) && now - due > lateNoteOnMs))
                send (entry);
            return SenderWait::none();   // everything that is due goes out in one burst
        }

        // Fractions are dropped, so 1.5 to 2 ms left waits 0 ms.
        const auto remaining = due - now;
        // With 10 ms left the wait is 2 ms, with 2.5 ms left it is 1 ms. Waking early and yielding
        // through the last stretch keeps a coarse sleep from overshooting the due time.
        if (remaining >= 1.5)
            return SenderWait::forMs (static_cast<int> (std::min (remaining - 1.0, 2.0)));
        return SenderWait::yield();
    }

    void PatternPortSender::send (const TimedMidiMessage& entry)
    {
        // Marked here rather than in push(), so a note-on dropped as late is never counted as held
        // and stop() sends no note-off for it.
        if (entry.length == 3)
        {
            const auto channel = entry.bytes[0] & 0x0f;
            const auto note = entry.bytes[1] & 0x7f;
            const auto word = static_cast<std::size_t> (2 * channel + note / 64);
            const auto bit = std::uint64_t { 1 } << (note % 64);
            if (isSoundingNoteOn (entry))
                heldNotes[word] |= bit;
            else if (isNoteEnd (entry))
                heldNotes[word] &= ~bit;
        }

        const juce::MidiMessage message (entry.bytes.data(), entry.length, 0.0);
        // The sink runs with the lock held, so it must not wait for another thread that needs this
        // lock.
        const juce::ScopedLock hold (lock);
        if (sink)
            sink (message);
        else if (output != nullptr)
            output->sendMessageNow (message);
    }

    // The caller holds the lock, as open() does; getLog() copies the lines under the same lock.
    void PatternPortSender::addToLog (const juce::String& line)
    {
        log.add (line);
        while (log.size() > logLines)
            log.remove (0);
    }
}
