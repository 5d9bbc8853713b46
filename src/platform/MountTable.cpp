// Reading the mount table.
#include "platform/MountTable.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qarn::platform
{
    namespace
    {
        // Loads the kernel's mount text and turns such text into entries, as two separate steps
        // that keep no state between calls. The text is cut into lines and blank-separated fields
        // while still escaped, and each field is decoded only afterwards, so an escaped blank in a
        // mount point cannot split it in two.
        bool isOctalDigit (char c)
        {
            return c >= '0' && c <= '7';
        }

        juce::String decodedField (const std::string& field)
        {
            std::string bytes;

            for (std::size_t i = 0; i < field.size(); ++i)
            {
                // The bound keeps all three digits inside the field: a field ending in "\04" keeps
                // its backslash and digits as they are.
                if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit (field[i + 1]) && isOctalDigit (field[i + 2]) && isOctalDigit (field[i + 3]))
                {
                    // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Three digits can reach 511,
                    // so the mask keeps the low eight bits.
                    const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                    bytes += static_cast<char> (value & 0xff);
                    i += 3;
                }
                else
                {
                    bytes += field[i];
                }
            }

            // Read as UTF-8 only once every byte is in place, since one character may be spelled
            // as several escapes.
            return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        }
    }

    std::vector<MountEntry> parseMountTable (const juce::String& text)
    {
        std::vector<MountEntry> entries;
        const auto bytes = text.toStdString();
        std::size_t lineStart = 0;

        while (lineStart < bytes.size())
        {
            auto lineEnd = bytes.find ('\n', lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = bytes.size();

            std::vector<std::string> fields;
            std::size_t at = lineStart;

            while (at < lineEnd && fields.size() < 3)
            {
                while (at < lineEnd && (bytes[at] == ' ' || bytes[at] == '\t'))
                    ++at;
                const auto fieldStart = at;
                while (at < lineEnd && bytes[at] != ' ' && bytes[at] != '\t')
                    ++at;
                // Blanks at the end of a line lead here with nothing between the two positions; no
                // empty field is counted.
                if (at > fieldStart)
                    fields.push_back (bytes.substr (fieldStart, at - fieldStart));
            }

            if (fields.size() == 3)
                entries.push_back ({ decodedField (fields[0]), decodedField (fields[1]), decodedField (fields[2]) });

            // After a last line without a line feed this lies past the end, which ends the loop.
            lineStart = lineEnd + 1;
        }

        return entries;
    }

    juce::String readMachineMountTable()
    {
        // The kernel reports a size of 0 for files in /proc, so this reads until the end.
        const int fd = ::open ("/proc/self/mounts", O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return {};

        std::string text;
        char buffer[4096];

        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));

            // A signal interrupted the read before any data came; the same read is made again.
            if (got < 0 && errno == EINTR)
                continue;
            // 0 is the end of the file. Any other error also stops here, and the text read so far
            // is returned.
            if (got <= 0)
                break;

            text.append (buffer, static_cast<std::size_t> (got));
        }

        ::close (fd);
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
}
