// Small file helpers for the storage tests.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qarn::test
{
    /** Writes the bytes of the text exactly as given, making the parent folder. */
    inline juce::File writeBytes (const juce::File& file, const juce::String& text)
    {
        (void) file.getParentDirectory().createDirectory();
        (void) file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return file;
    }

    inline juce::File writeBytes (const juce::File& file, const std::vector<char>& bytes)
    {
        (void) file.getParentDirectory().createDirectory();
        (void) file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    /** Pseudo-random bytes from a fixed seed. */
    inline std::vector<char> randomBytes (size_t count, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<char> bytes (count);
        for (auto& b : bytes)
            b = (char) random.nextInt (256);
        return bytes;
    }

    /** Text nested that many elements deep, which a recursive parser cannot survive unguarded. */
    inline juce::String deeplyNested (int depth)
    {
        return juce::String::repeatedString ("<a>", depth);
    }

    /** True when the bytes hold a line feed that no carriage return precedes. */
    inline bool hasLoneLineFeed (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
                return true;
        return false;
    }

    /** Every file and folder below the folder, relative paths sorted. */
    inline juce::StringArray treeBelow (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (folder));
        paths.sort (false);
        return paths;
    }

    /** Makes a fresh folder the working folder for one test and restores the old one, so that a
        test can show that nothing was written relative to it. */
    class ScopedWorkingFolder
    {
    public:
        explicit ScopedWorkingFolder (const juce::File& newFolder)
            : folder (newFolder)
        {
            (void) folder.createDirectory();
            (void) folder.setAsCurrentWorkingDirectory();
        }
        ~ScopedWorkingFolder() { (void) previous.setAsCurrentWorkingDirectory(); }

        bool isEmpty() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; }

        ScopedWorkingFolder (const ScopedWorkingFolder&) = delete;
        ScopedWorkingFolder& operator= (const ScopedWorkingFolder&) = delete;

    private:
        juce::File folder;
        juce::File previous = juce::File::getCurrentWorkingDirectory();
    };
}
