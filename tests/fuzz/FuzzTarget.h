// The frame of a fuzz target: one function that takes any bytes, checks the properties of one
// reader on them and stops the run with a message at the first that does not hold. The same
// source builds a libFuzzer program (clang, QARN_FUZZ_LIBFUZZER) and registers itself with the
// replay runner of the ordinary build, which feeds it the kept corpus files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace qarn::fuzz
{
    using TargetFunction = void (*) (const std::uint8_t* data, std::size_t size);

    /** How much a reader may hold at once for one input: factor times the input's size, plus
        base bytes for what any input needs (a parser's tables, a tree's root, a sentence). */
    struct MemoryBound
    {
        std::size_t factor = 4;
        std::size_t base = 64 * 1024;
    };

    /** The bounds of the reader families, from what their representations cost: the binary
        pattern readers keep about their input's size in records; an XML text becomes JUCE's
        element tree and then a value tree, some 20 to 40 bytes of objects for each byte of a
        text made of the shortest elements and attributes; a MIDI file becomes JUCE's message
        sequence, some 50 bytes for each event of two or three bytes. */
    inline constexpr MemoryBound binaryMemory { 8, 64 * 1024 };
    inline constexpr MemoryBound xmlMemory { 64, 256 * 1024 };
    inline constexpr MemoryBound midiMemory { 64, 256 * 1024 };

    /** Watches the net memory the calling thread allocates while it lives, where a sanitizer's
        allocator can tell (the fuzz build and the sanitizer builds); elsewhere it sees nothing.
        Watches do not nest. */
    class MemoryWatch
    {
    public:
        MemoryWatch() noexcept;
        ~MemoryWatch();

        /** Fails when the peak so far passes the bound for an input of that size. */
        void check (const char* what, std::size_t size, MemoryBound bound) const;

        MemoryWatch (const MemoryWatch&) = delete;
        MemoryWatch& operator= (const MemoryWatch&) = delete;
    };

    /** Runs read() under a MemoryWatch and returns its result, failing when what it held at its
        peak, its result included, passes the bound. */
    template <typename Read>
    auto watched (const char* what, std::size_t size, MemoryBound bound, Read&& read)
    {
        MemoryWatch watch;
        auto result = read();
        watch.check (what, size, bound);
        return result;
    }

    /** Runs the target on the input, JUCE's pool of names pruned first. The first call runs it
        once on no bytes first with the memory checks off, so that what it sets up once is not
        counted. */
    void runOne (TargetFunction target, const std::uint8_t* data, std::size_t size);

    /** Replay build: makes the target known to the runner under its name. */
    bool registerTarget (const char* name, TargetFunction target);

    /** Replay build: every target made known, by name. */
    std::map<std::string, TargetFunction>& replayTargets();

    /** Prints the property and the detail and aborts, so that libFuzzer keeps the input. */
    [[noreturn]] void fail (const std::string& property, const std::string& detail = {});

    inline void check (bool holds, const std::string& property, const std::string& detail = {})
    {
        if (! holds)
            fail (property, detail);
    }

    /** A refusal: not empty, one line, and beginning with lead when one is given. */
    void checkRefusal (const std::string& sentence, const char* lead = nullptr);
}

#if defined(QARN_FUZZ_LIBFUZZER)
#define QARN_FUZZ_ENTRY(name)                                                          \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size) \
    {                                                                                  \
        qarn::fuzz::runOne (name##Run, data, size);                                    \
        return 0;                                                                      \
    }
#else
#define QARN_FUZZ_ENTRY(name) \
    [[maybe_unused]] static const bool name##Registered = qarn::fuzz::registerTarget (#name, name##Run);
#endif

/** Defines the target of that name. */
#define QARN_FUZZ_TARGET(name)                                          \
    static void name##Run (const std::uint8_t* data, std::size_t size); \
    QARN_FUZZ_ENTRY (name)                                              \
    static void name##Run (const std::uint8_t* data, std::size_t size)
