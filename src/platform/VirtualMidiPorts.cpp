// MIDI ports in memory, for tests.
#include "platform/VirtualMidiPorts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace qarn::platform
{
    namespace
    {
        /** One open input. Its own mutex is held while the callback runs, so closing waits for a
            delivery that is under way. Lock order: the ports' state first, then this one. */
        struct InputRecord
        {
            juce::String identifier;
            // Not owned: it must stay valid until the input's handle is destroyed.
            juce::MidiInputCallback* callback = nullptr;
            std::mutex delivery;
            bool started = false;
            // Cleared when the handle is destroyed. A feed() that copied this record beforehand
            // still holds it and sees here that it must not call the callback any more. Like
            // started and unplugged, it is read and written under delivery.
            bool open = true;
            bool unplugged = false;
        };

        struct OutputRecord
        {
            juce::String identifier;
            // Guarded by the ports' state lock, unlike an input's flag of the same name.
            bool unplugged = false;
        };

        /** The listener of one output identifier. Its mutex is held while the listener runs, so
            replacing it waits for a call under way. Never held together with the ports' state lock
            by the ports themselves. */
        struct ListenerRecord
        {
            std::mutex calling;
            VirtualMidiPorts::SentListener listener;
        };

        // Both list helpers take no lock themselves; their callers hold the state's.
        bool listed (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
        {
            return std::any_of (list.begin(), list.end(), [&] (const auto& info)
                                { return info.identifier == identifier; });
        }

        void removeListed (juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
        {
            list.removeIf ([&] (const auto& info)
                           { return info.identifier == identifier; });
        }
    }

    // Held by shared pointer from the ports and from each open input and output, so a handle may
    // outlive the VirtualMidiPorts that opened it. The clock is only a reference and must outlive
    // them all.
    struct VirtualMidiPorts::State
    {
        explicit State (const Clock& stamps)
            : clock (stamps) {}

        const Clock& clock;
        // Guards the lists, maps and set below. An InputRecord's flags and a listener's function
        // have mutexes of their own.
        mutable std::mutex lock;
        mutable std::condition_variable sentChanged;
        juce::Array<juce::MidiDeviceInfo> inputs, outputs;
        // A record stays listed until its handle is destroyed, even after its port was unplugged.
        std::vector<std::shared_ptr<InputRecord>> openInputs;
        std::vector<std::shared_ptr<OutputRecord>> openOutputs;
        // The messages of each output identifier, in the order sent. Nothing clears them, so they
        // outlast closing, unplugging and plugging in again.
        std::map<juce::String, std::vector<Sent>> sent;
        // Counts successful opens, inputs and outputs together, and is never lowered.
        std::map<juce::String, int> opened;
        std::map<juce::String, std::shared_ptr<ListenerRecord>> listeners;
        std::set<juce::String> refusing;
    };

    namespace
    {
        class VirtualInput final : public MidiPorts::Input
        {
        public:
            VirtualInput (std::shared_ptr<VirtualMidiPorts::State> ports, std::shared_ptr<InputRecord> openRecord)
                : state (std::move (ports)),
                  record (std::move (openRecord))
            {
            }

            ~VirtualInput() override
            {
                {
                    // Released before the state's lock is taken below: taking the state's while
                    // holding this one would turn the lock order round. The thread running this
                    // input's callback already holds delivery, so the handle must not be destroyed
                    // from inside that callback.
                    const std::lock_guard<std::mutex> hold (record->delivery);
                    record->open = false;
                }
                const std::lock_guard<std::mutex> hold (state->lock);
                auto& list = state->openInputs;
                // Compares the record pointers, so other inputs open on the same identifier stay
                // listed.
                list.erase (std::remove (list.begin(), list.end(), record), list.end());
            }

            void start() override
            {
                // Messages fed before this are not kept for later; feed() passes the input over.
                const std::lock_guard<std::mutex> hold (record->delivery);
                record->started = true;
            }

            void stop() override
            {
                // Waits for a delivery under way, so once stop() returns the callback is not
                // running and is not called until the next start().
                const std::lock_guard<std::mutex> hold (record->delivery);
                record->started = false;
            }

        private:
            std::shared_ptr<VirtualMidiPorts::State> state;
            std::shared_ptr<InputRecord> record;
        };

        class VirtualOutput final : public MidiPorts::Output
        {
        public:
            VirtualOutput (std::shared_ptr<VirtualMidiPorts::State> ports, std::shared_ptr<OutputRecord> openRecord)
                : state (std::move (ports)),
                  record (std::move (openRecord))
            {
            }

            ~VirtualOutput() override
            {
                const std::lock_guard<std::mutex> hold (state->lock);
                auto& list = state->openOutputs;
                list.erase (std::remove (list.begin(), list.end(), record), list.end());
            }

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                // Stamped before waiting for any lock, so the time does not include that wait.
                // With several sending threads the order of the list is the order in which they
                // got the lock, which may differ from the order of the stamps.
                const VirtualMidiPorts::Sent sent { message, state->clock.nowMs() };
                std::shared_ptr<ListenerRecord> listening;
                {
                    const std::lock_guard<std::mutex> hold (state->lock);
                    // A message to an unplugged port vanishes: it is not recorded, wakes nobody
                    // and reaches no listener.
                    if (record->unplugged)
                        return;
                    state->sent[record->identifier].push_back (sent);
                    // Only the shared record is picked up under the lock. The listener itself runs
                    // after the lock is released, so it can call sentTo() or other methods that
                    // take it.
                    if (const auto found = state->listeners.find (record->identifier); found != state->listeners.end())
                        listening = found->second;
                }
                // Wakes every waiter, because each may be waiting for another identifier or count.
                state->sentChanged.notify_all();

                if (listening != nullptr)
                {
                    // The listener runs on the sending thread with this mutex held. It must not
                    // send to the same identifier or replace its own listener, since the mutex
                    // cannot be locked twice by one thread.
                    const std::lock_guard<std::mutex> hold (listening->calling);
                    // Empty after setSentListener() was given an empty function; the record itself
                    // stays in the map.
                    if (listening->listener)
                        listening->listener (sent);
                }
            }

        private:
            std::shared_ptr<VirtualMidiPorts::State> state;
            std::shared_ptr<OutputRecord> record;
        };
    }

    VirtualMidiPorts::VirtualMidiPorts (const Clock& clock)
        : state (std::make_shared<State> (clock)) {}

    VirtualMidiPorts::~VirtualMidiPorts() = default;

    void VirtualMidiPorts::plugInput (const juce::String& name, const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        // Plugging an identifier that is already listed changes nothing, and the first name stays.
        // Inputs and outputs are separate lists, so one identifier can stand in both.
        if (! listed (state->inputs, identifier))
            state->inputs.add ({ name, identifier });
    }

    void VirtualMidiPorts::plugOutput (const juce::String& name, const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        if (! listed (state->outputs, identifier))
            state->outputs.add ({ name, identifier });
    }

    // Takes the identifier out of both lists and marks its open handles dead. The handles still
    // exist and count in openPorts(), and plugging the port in again does not revive them: it has
    // to be opened anew.
    void VirtualMidiPorts::unplug (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        removeListed (state->inputs, identifier);
        removeListed (state->outputs, identifier);

        for (auto& input : state->openInputs)
        {
            if (input->identifier != identifier)
                continue;
            // Nested inside the state's lock, in the order InputRecord gives. It waits for a
            // delivery under way, so after unplug() returns no callback of this input is running.
            const std::lock_guard<std::mutex> holdInput (input->delivery);
            input->unplugged = true;
        }
        for (auto& output : state->openOutputs)
            if (output->identifier == identifier)
                output->unplugged = true;
    }

    void VirtualMidiPorts::setSentListener (const juce::String& identifier, SentListener listener)
    {
        std::shared_ptr<ListenerRecord> record;
        {
            const std::lock_guard<std::mutex> hold (state->lock);
            auto& slot = state->listeners[identifier];
            // The record is made once and then reused, so a sender that has already picked it up
            // calls the new listener rather than an outdated copy.
            if (slot == nullptr)
                slot = std::make_shared<ListenerRecord>();
            record = slot;
        }
        // Taken only after the state's lock is released, so a listener under way can still use the
        // ports while this waits. Once this returns the old listener is not running, and what it
        // refers to may be destroyed.
        const std::lock_guard<std::mutex> hold (record->calling);
        record->listener = std::move (listener);
    }

    void VirtualMidiPorts::refuseToOpen (const juce::String& identifier, bool refuse)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        // Affects later opens only; ports already open go on working, and the port stays in the
        // list of available ones.
        if (refuse)
            state->refusing.insert (identifier);
        else
            state->refusing.erase (identifier);
    }

    bool VirtualMidiPorts::feed (const juce::String& identifier, const juce::MidiMessage& message)
    {
        // Copied so that the callbacks run without the state's lock. A callback that sends through
        // an output takes that lock itself and would otherwise block its own thread.
        std::vector<std::shared_ptr<InputRecord>> targets;
        {
            const std::lock_guard<std::mutex> hold (state->lock);
            for (auto& input : state->openInputs)
                if (input->identifier == identifier)
                    targets.push_back (input);
        }

        bool delivered = false;
        for (auto& input : targets)
        {
            const std::lock_guard<std::mutex> hold (input->delivery);
            // Checked again under the input's own mutex, because the input may have been closed,
            // stopped or unplugged since the copy was made.
            if (input->open && input->started && ! input->unplugged && input->callback != nullptr)
            {
                // Runs on the thread that called feed(). There is no juce::MidiInput behind a port
                // in memory, so the callback gets a null source and must not use it.
                input->callback->handleIncomingMidiMessage (nullptr, message);
                delivered = true;
            }
        }
        // True when at least one input took the message; with two inputs open and one started,
        // that one gets it and the result is true.
        return delivered;
    }

    std::vector<VirtualMidiPorts::Sent> VirtualMidiPorts::sentTo (const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        const auto found = state->sent.find (identifier);
        // Gives a copy, so the caller can read it while other threads go on sending.
        return found == state->sent.end() ? std::vector<Sent> {} : found->second;
    }

    bool VirtualMidiPorts::waitForSent (const juce::String& identifier, std::size_t count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> hold (state->lock);
        // The condition is tested before waiting and counts all messages since the ports were
        // made, not new ones. After 3 messages, a count of 3 returns true at once and a count of 4
        // waits for one more. At the timeout the result is that of a last test.
        return state->sentChanged.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&]
                                            {
            const auto found = state->sent.find (identifier);
            return found != state->sent.end() && found->second.size() >= count; });
    }

    int VirtualMidiPorts::openPorts (const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        const auto inputs = std::count_if (state->openInputs.begin(), state->openInputs.end(),
                                           [&] (const auto& input)
                                           { return input->identifier == identifier; });
        const auto outputs = std::count_if (state->openOutputs.begin(), state->openOutputs.end(),
                                            [&] (const auto& output)
                                            { return output->identifier == identifier; });
        // One input and two outputs open on the same identifier give 3.
        return static_cast<int> (inputs + outputs);
    }

    int VirtualMidiPorts::timesOpened (const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        const auto found = state->opened.find (identifier);
        // Looked up with find, so asking about an identifier never opened gives 0 without adding
        // an entry.
        return found == state->opened.end() ? 0 : found->second;
    }

    juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::availableInputs()
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        return state->inputs;
    }

    juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::availableOutputs()
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        return state->outputs;
    }

    std::unique_ptr<MidiPorts::Input> VirtualMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        // A refused open returns null and leaves no record, so it does not count in timesOpened()
        // either.
        if (identifier.isEmpty() || ! listed (state->inputs, identifier) || state->refusing.count (identifier) > 0)
            return {};

        auto record = std::make_shared<InputRecord>();
        record->identifier = identifier;
        record->callback = &callback;
        // Each open adds its own record, so one identifier can be open several times and feed()
        // reaches the inputs in the order they were opened. The record begins not started: nothing
        // is delivered before start().
        state->openInputs.push_back (record);
        ++state->opened[identifier];
        // The state's lock is still held here, so the constructor of VirtualInput must not take
        // it.
        return std::make_unique<VirtualInput> (state, std::move (record));
    }

    std::unique_ptr<MidiPorts::Output> VirtualMidiPorts::openOutput (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        // The same test as for inputs, against the outputs' list; the refusing set is shared, so
        // refusing an identifier stops both directions.
        if (identifier.isEmpty() || ! listed (state->outputs, identifier) || state->refusing.count (identifier) > 0)
            return {};

        auto record = std::make_shared<OutputRecord>();
        record->identifier = identifier;
        // unplug() finds the record through this list, while the handle keeps its own pointer to
        // it and reads the flag when sending.
        state->openOutputs.push_back (record);
        ++state->opened[identifier];
        return std::make_unique<VirtualOutput> (state, std::move (record));
    }
}
