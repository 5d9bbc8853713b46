// One JUCE callback interface implemented by a call to a member function of the object that holds it.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace qarn
{
    namespace detail
    {
        template <typename MemberPointer>
        struct MemberOwner;

        template <typename Owner, typename Member>
        struct MemberOwner<Member Owner::*>
        {
            using type = Owner;
        };
    }

    /** The class handler is a member function of. */
    template <auto handler>
    using HandlerOwner = typename detail::MemberOwner<decltype (handler)>::type;

    /** Implements Interface by calling handler on the owner it was made with, with the callback's
        own arguments, on whichever thread calls back: a timer's or an update's on the message
        thread, a parameter listener's on the thread that sets the parameter, a MIDI input's on that
        input's thread. It holds the owner's reference and nothing else, and allocates, locks and
        waits for nothing, so the callback's thread contract is the handler's. The owner must
        outlive it. One specialisation per interface below, each overriding that interface's one
        callback. */
    template <typename Interface, auto handler>
    class Forwarder;

    namespace detail
    {
        /** What every Forwarder holds: the owner, and the call of its handler. */
        template <auto handler>
        class ForwardedCall
        {
        public:
            explicit ForwardedCall (HandlerOwner<handler>& owner) noexcept
                : target (owner) {}

        protected:
            template <typename... Args>
            void call (Args&&... args) const
            {
                (target.*handler) (std::forward<Args> (args)...);
            }

        private:
            HandlerOwner<handler>& target;
        };
    }

    template <auto handler>
    class Forwarder<juce::AsyncUpdater, handler> final : public juce::AsyncUpdater,
                                                         private detail::ForwardedCall<handler>
    {
    public:
        using detail::ForwardedCall<handler>::ForwardedCall;
        void handleAsyncUpdate() override { this->call(); }
    };

    template <auto handler>
    class Forwarder<juce::Timer, handler> final : public juce::Timer,
                                                  private detail::ForwardedCall<handler>
    {
    public:
        using detail::ForwardedCall<handler>::ForwardedCall;
        void timerCallback() override { this->call(); }
    };

    template <auto handler>
    class Forwarder<juce::ChangeListener, handler> final : public juce::ChangeListener,
                                                           private detail::ForwardedCall<handler>
    {
    public:
        using detail::ForwardedCall<handler>::ForwardedCall;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { this->call (source); }
    };

    template <auto handler>
    class Forwarder<juce::AudioProcessorValueTreeState::Listener, handler> final : public juce::AudioProcessorValueTreeState::Listener,
                                                                                   private detail::ForwardedCall<handler>
    {
    public:
        using detail::ForwardedCall<handler>::ForwardedCall;
        void parameterChanged (const juce::String& parameterID, float newValue) override { this->call (parameterID, newValue); }
    };

    template <auto handler>
    class Forwarder<juce::MidiInputCallback, handler> final : public juce::MidiInputCallback,
                                                              private detail::ForwardedCall<handler>
    {
    public:
        using detail::ForwardedCall<handler>::ForwardedCall;
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override { this->call (source, message); }
    };
}
