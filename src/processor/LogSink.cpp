// Writing and cutting the log file.
#include "processor/LogSink.h"

#include "storage/SettingsFolder.h"

namespace qarn::logging
{
    LogFile::LogFile (juce::File logFile)
        : file (std::move (logFile))
    {
    }

    // All entries of one call share a time stamp, and line breaks inside an entry become spaces,
    // so each entry stays on one line. The result tells only whether the text was written, not
    // whether the cut worked.
    bool LogFile::write (const juce::StringArray& entries)
    {
        if (entries.isEmpty())
            return true;

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  ";
        juce::String text;
        for (const auto& entry : entries)
            text << stamp << entry.replaceCharacters ("\r\n", "  ") << "\n";

        // Held through the append and the cut, so another write to this object cannot add lines
        // that the replacement would lose.
        const juce::ScopedLock hold (lock);
        if (! file.getParentDirectory().createDirectory())
            return false;

        bool written = false;
        {
            juce::FileOutputStream out (file);   // appends
            if (out.openedOk())
            {
                const auto utf8 = text.toUTF8();
                // sizeInBytes counts the terminating zero, which must stay out of the file.
                written = out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }
        cutIfGrown();
        return written;
    }

    // Called with the lock held and the output stream closed. If a step fails, the grown log stays
    // and the next write tries again.
    void LogFile::cutIfGrown()
    {
        const auto size = file.getSize();
        if (size <= cutAboveBytes)
            return;

        juce::MemoryBlock tail;
        {
            juce::FileInputStream in (file);
            if (! in.openedOk() || ! in.setPosition (size - keptBytes))
                return;
            in.readIntoMemoryBlock (tail, static_cast<ssize_t> (keptBytes));
        }

        // The kept part starts at the first whole line.
        const auto* bytes = static_cast<const char*> (tail.getData());
        std::size_t start = 0;
        while (start < tail.getSize() && bytes[start] != '\n')
            ++start;
        // Steps past the line break: for "ab\ncd\n", start goes from 2 to 3. Without any line
        // break it stays at the end and nothing is kept.
        start = juce::jmin (start + 1, tail.getSize());

        // The tail goes to a separate file first, so a failed write leaves the log as it was.
        juce::TemporaryFile temporary (file, 0);
        if (temporary.getFile().replaceWithData (bytes + start, tail.getSize() - start))
            (void) temporary.overwriteTargetFileWithTemporary();
    }

    //==============================================================================
    LogSink::LogSink()
    {
        const auto options = settingsOptions ("Vantorel");
        if (! options.doNotSave)
            fileLogger = std::make_unique<LogFile> (options.getDefaultFile().getSiblingFile ("Vantorel.log"));
    }

    bool LogSink::write (const juce::StringArray& entries)
    {
        // Without a log file, because the settings are not to be saved, this returns false even
        // for an empty list.
        return fileLogger != nullptr && fileLogger->write (entries);
    }
}
