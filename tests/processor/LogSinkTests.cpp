// The log file: dated lines, one per entry, appended; cut to its last megabyte from a line's start
// once past two; a file that cannot be written gives false and nothing else.
#include <gtest/gtest.h>

#include "processor/LogSink.h"
#include "support/TempHome.h"

#include <regex>

using qarn::logging::LogFile;

namespace
{
    // The whole file is read back from disk on each call, so a test sees what was really written
    // and not what the log object holds.
    juce::StringArray linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        // A line feed at the end of the file leaves an empty string behind, which would upset the
        // line counts. With false, only truly empty lines go; a line of spaces stays and still
        // counts.
        lines.removeEmptyStrings (false);
        return lines;
    }

    /** The entry of a line "yyyy-mm-dd hh:mm:ss  entry"; "?" when the line has no date in front. */
    std::string entryOf (const juce::String& line)
    {
        static const std::regex dated (R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  (.*)$)");
        std::smatch match;
        // The match keeps iterators into this string, so it has to be a named local that lives
        // until the group has been copied out.
        const auto text = line.toStdString();
        return std::regex_match (text, match, dated) ? match[1].str() : std::string ("?");
    }
}

TEST (LogFile, AppendsOneDatedLinePerEntryAndMakesItsFolder)
{
    qarn::test::TempHome home;
    LogFile log (home.home().getChildFile ("a/b/Vantorel.log"));
    // Neither a nor b exists yet. The line feed inside the second entry has to become a space, or
    // the file would hold four lines instead of three.
    EXPECT_TRUE (log.write ({ "first", "second\nwith a line feed" }));
    EXPECT_TRUE (log.write ({ "third" }));
    // Writing no entries succeeds and adds no line, which the count of three below confirms.
    EXPECT_TRUE (log.write ({}));

    const auto lines = linesOf (log.getLogFile());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (entryOf (lines[0]), "first");
    EXPECT_EQ (entryOf (lines[1]), "second with a line feed");
    EXPECT_EQ (entryOf (lines[2]), "third");
}

TEST (LogFile, PastTwoMegabytesKeepsItsLastMegabyteFromTheStartOfALine)
{
    qarn::test::TempHome home;
    LogFile log (home.home().getChildFile ("Vantorel.log"));

    // 1000 entries of 1000 characters a write: about 1.02 MB with the dates.
    const auto batch = [] (int number)
    {
        juce::StringArray entries;
        // The batch number and the padded index fill the first six characters, such as "2/0042",
        // so a test can tell from a line which write it came from.
        for (int i = 0; i < 1000; ++i)
            entries.add (juce::String (number) + "/" + juce::String (i).paddedLeft ('0', 4) + " " + juce::String::repeatedString ("x", 994));
        return entries;
    };
    ASSERT_TRUE (log.write (batch (1)));
    ASSERT_TRUE (log.write (batch (2)));
    // Two batches come to about 2.05 million bytes, still under the limit, so the very first entry
    // must be there.
    EXPECT_GT (log.getLogFile().getSize(), LogFile::keptBytes) << "not cut below two megabytes";
    EXPECT_LE (log.getLogFile().getSize(), LogFile::cutAboveBytes);
    EXPECT_EQ (entryOf (linesOf (log.getLogFile())[0]).substr (0, 6), "1/0000");

    // The third batch takes the file to about 3.07 million bytes and so sets off the cut.
    ASSERT_TRUE (log.write (batch (3)));
    const auto size = log.getLogFile().getSize();
    EXPECT_LE (size, LogFile::keptBytes);
    // One line takes a little over 1020 bytes with its date, so dropping a partial first line
    // costs less than 1100.
    EXPECT_GT (size, LogFile::keptBytes - 1100) << "all but the part of the first line";
    const auto lines = linesOf (log.getLogFile());
    EXPECT_NE (entryOf (lines[0]), "?") << "the first line kept is a whole one";
    EXPECT_EQ (entryOf (lines[lines.size() - 1]).substr (0, 6), "3/0999") << "the newest entry is kept";
}

TEST (LogFile, AFileThatCannotBeWrittenGivesFalse)
{
    qarn::test::TempHome home;
    const auto folderTaken = home.home().getChildFile ("Vantorel.log");
    ASSERT_TRUE (folderTaken.createDirectory());

    // Two different failures: on Linux no folder can be made under /proc, and in the second case a
    // folder already has the log's own name.
    for (const auto& file : { juce::File ("/proc/vantorel-no-such-folder/Vantorel.log"), folderTaken })
    {
        SCOPED_TRACE (file.getFullPathName());
        LogFile log (file);
        EXPECT_FALSE (log.write ({ "lost" }));
    }
}

TEST (LogSink, WritesVantorelLogInTheSettingsFolder)
{
    // Declared before the sink, so the temporary home is still there when the sink is destroyed.
    qarn::test::TempHome home;
    qarn::logging::LogSink sink;
    ASSERT_NE (sink.fileLogger, nullptr);
    EXPECT_EQ (sink.fileLogger->getLogFile(), home.configHome().getChildFile ("Kalvex/Vantorel/Vantorel.log"));
    EXPECT_FALSE (sink.fileLogger->getLogFile().exists()) << "made when first written";
    EXPECT_TRUE (sink.write ({ "an entry" }));
    EXPECT_EQ (entryOf (linesOf (sink.fileLogger->getLogFile())[0]), "an entry");
}
