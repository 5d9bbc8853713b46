// A file of zero bytes of a given size, written a megabyte at a time, for the size limits of the
// file readers.
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>

namespace qarn::test
{
    inline juce::File writeZeroFile (const juce::File& file, std::size_t size)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
        const juce::MemoryBlock block (1024 * 1024, true);
        for (auto left = size; left > 0;)
        {
            const auto n = std::min (left, block.getSize());
            EXPECT_TRUE (out.write (block.getData(), n));
            left -= n;
        }
        return file;
    }
}
