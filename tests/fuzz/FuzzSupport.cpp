// Running a fuzz target on one input: the memory watch, the failure report, the replay registry,
// and the shared helpers.
#include "FuzzTarget.h"
#include "FuzzSupport.h"

#include "textio/GuardedXml.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QARN_FUZZ_HAS_ALLOCATOR_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QARN_FUZZ_HAS_ALLOCATOR_HOOKS 1
#endif

#if QARN_FUZZ_HAS_ALLOCATOR_HOOKS
// The sanitizer runtimes of clang and GCC both export these (sanitizer/allocator_interface.h,
// which GCC does not install).
extern "C"
{
    int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, size_t), void (*onFree) (const volatile void*));
    size_t __sanitizer_get_allocated_size (const volatile void* pointer);
}
#endif

namespace qarn::fuzz
{
    namespace
    {
        // The net bytes the watched thread allocated since the watch began, and their peak. Other
        // threads (a processor's senders) are not counted; memory allocated before the watch and
        // freed during it counts as less.
        thread_local bool watching = false;
        thread_local long long live = 0, peak = 0;
        bool warmingUp = false;

#if QARN_FUZZ_HAS_ALLOCATOR_HOOKS
        void onMalloc (const volatile void*, size_t size)
        {
            if (watching)
            {
                live += static_cast<long long> (size);
                peak = std::max (peak, live);
            }
        }

        void onFree (const volatile void* pointer)
        {
            if (watching && pointer != nullptr)
                live -= static_cast<long long> (__sanitizer_get_allocated_size (pointer));
        }

        const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree) != 0;
#else
        constexpr bool hooksInstalled = false;
#endif

    }

    std::map<std::string, TargetFunction>& replayTargets()
    {
        static std::map<std::string, TargetFunction> targets;
        return targets;
    }

    std::string escaped (const std::string& text);

    void fail (const std::string& property, const std::string& detail)
    {
        std::fprintf (stderr, "\n==== fuzz property failed: %s\n%s\n", property.c_str(), escaped (detail).c_str());
        std::fflush (stderr);
        std::abort();
    }

    std::string escaped (const std::string& text)
    {
        std::string out;
        for (const auto c : text.substr (0, 4000))
        {
            const auto byte = static_cast<unsigned char> (c);
            if (byte < 32 || byte == 127)
            {
                char code[8];
                std::snprintf (code, sizeof (code), "\\x%02x", byte);
                out += code;
            }
            else
            {
                out += c;
            }
        }
        return out;
    }

    // The texts of a failure are made only when it fails: a reader may give a sentence for each
    // of a hundred thousand notes.
    void checkRefusal (const std::string& sentence, const char* lead)
    {
        if (sentence.empty())
            fail ("a refusal gives a sentence");
        if (sentence.find_first_of ("\r\n") != std::string::npos)
            fail ("a refusal is one line", sentence);
        if (lead != nullptr && sentence.rfind (lead, 0) != 0)
            fail (std::string ("a refusal begins \"") + lead + "\"", sentence);
    }

    MemoryWatch::MemoryWatch() noexcept
    {
        live = peak = 0;
        watching = hooksInstalled;
    }

    MemoryWatch::~MemoryWatch()
    {
        watching = false;
    }

    void MemoryWatch::check (const char* what, std::size_t size, MemoryBound bound) const
    {
        if (warmingUp)
            return;
        const auto limit = static_cast<long long> (bound.factor * size + bound.base);
        fuzz::check (peak <= limit, std::string (what) + " holds at most " + std::to_string (bound.factor) + " times its input plus " + std::to_string (bound.base / 1024) + " KB", "peak " + std::to_string (peak) + " bytes for " + std::to_string (size) + " bytes of input");
    }

    void runOne (TargetFunction target, const std::uint8_t* data, std::size_t size)
    {
        static bool warmedUp = false;
        if (! warmedUp)
        {
            warmedUp = true;
            warmingUp = true;
            static const std::uint8_t nothing = 0;
            target (&nothing, 0);
            warmingUp = false;
        }
        // JUCE keeps every name an XML text or a tree used in one pool for the process, which it
        // prunes every 30 s; a run of millions of inputs would count its growth against one of
        // them.
        juce::StringPool::getGlobalPool().garbageCollect();
        target (data, size);
    }

    bool registerTarget (const char* name, TargetFunction target)
    {
        replayTargets()[name] = target;
        return true;
    }
}

//==============================================================================
namespace qarn::fuzz
{
    void startJuce()
    {
        static auto* const juce = new juce::ScopedJuceInitialiser_GUI();   // lives until exit
        juce::ignoreUnused (juce);
    }

    juce::File privateHome()
    {
        static const juce::File home = []
        {
            const auto folder = scratchFolder().getChildFile ("home");
            (void) folder.createDirectory();
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            unsetenv ("XDG_CONFIG_HOME");
            return folder;
        }();
        return home;
    }

    juce::File scratchFolder()
    {
        static const juce::File folder = []
        {
            // Some checks write a file and flush it to the disk. On a memory file system the flush
            // waits for no disk, so a disk kept busy by other work cannot push an input past the
            // one-second limit; the temporary folder serves where there is none.
            const juce::File memory ("/dev/shm");
            const auto base = memory.isDirectory() && memory.hasWriteAccess() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
            const auto made = base.getChildFile ("vantorel-fuzz-" + juce::String (static_cast<int> (getpid())));
            (void) made.createDirectory();
            static const juce::File removed = made;
            std::atexit ([]
                         { (void) removed.deleteRecursively(); });
            return made;
        }();
        return folder;
    }

    juce::String rawText (const std::uint8_t* data, std::size_t size)
    {
        // From a start and an end, which JUCE copies character by character; the form without an
        // end copies the bytes after sizing them as characters, and overruns on broken sequences.
        const std::string bytes (reinterpret_cast<const char*> (data), size);
        return juce::String (juce::CharPointer_UTF8 (bytes.c_str()), juce::CharPointer_UTF8 (bytes.c_str() + bytes.size()));
    }

    juce::String fileText (const std::uint8_t* data, std::size_t size)
    {
        return xmlTextOfBytes (data, size);
    }

    std::vector<std::uint8_t> bytesOf (const std::uint8_t* data, std::size_t size)
    {
        return { data, data + size };
    }

    std::string shown (const juce::String& text)
    {
        // The bytes as they are: walking a text of broken UTF-8 by characters reads past its end.
        return std::string (text.toRawUTF8()).substr (0, 2000);
    }
}
