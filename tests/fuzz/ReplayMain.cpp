// Replays kept fuzz inputs in the ordinary build: vantorel_fuzz_replay <target> <file>... runs the
// target's checks once on each file, so that every input a target once failed on stays a test
// where clang and libFuzzer are absent.
#include "FuzzTarget.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <target> <file>...\n", argv[0]);
        return 2;
    }

    const auto& targets = qarn::fuzz::replayTargets();
    const auto found = targets.find (argv[1]);
    if (found == targets.end())
    {
        std::fprintf (stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }

    for (int i = 2; i < argc; ++i)
    {
        std::ifstream file (argv[i], std::ios::binary);
        if (! file)
        {
            std::fprintf (stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        std::fprintf (stderr, "%s: %s (%zu bytes)\n", argv[1], argv[i], bytes.size());
        qarn::fuzz::runOne (found->second, bytes.data(), bytes.size());
    }
    return 0;
}
