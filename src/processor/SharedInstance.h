// One object shared by every processor and editor in the process while any of them holds it.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qarn
{
    /** The first user creates the T, every later user gets the same one, and it goes with the
        last user's shared pointer; a user after that gets a fresh T. Keep one holder per type as a
        function-local static.
        Threads: get() from any thread; the spin lock makes lookup and creation one step. */
    template <typename T>
    class SharedInstance
    {
    public:
        std::shared_ptr<T> get()
        {
            // juce::SpinLock tries once, then 20 more times, then yields between tries.
            const juce::SpinLock::ScopedLockType hold (lock);
            if (auto live = instance.lock())
                return live;

            auto made = std::make_shared<T>();
            instance = made;
            return made;
        }

    private:
        juce::SpinLock lock;
        std::weak_ptr<T> instance;
    };
}
