// Helpers shared by the preset and calibration files.
#include "textio/StoredText.h"

#include <cmath>
#include <cstdio>

namespace qarn
{
    juce::String trimmedFixedText (double value, int decimals)
    {
        char buffer[512];
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        juce::String text (buffer);

        if (text.containsChar ('.'))
        {
            text = text.trimCharactersAtEnd ("0");
            if (text.endsWithChar ('.'))
                text = text.dropLastCharacters (1);
        }

        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String sentenceText (const juce::String& text)
    {
        juce::String shown;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            shown << ((c < 0x20 && c != '\t') || c == 0x7f ? juce::String ("?") : juce::String::charToString (c));
        }
        return shown;
    }

    float storedFloat (float value, int decimals)
    {
        if (! std::isfinite (value))
            return value;
        return static_cast<float> (trimmedFixedText (static_cast<double> (value), decimals).getDoubleValue());
    }

    bool isStoredNumberText (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
    }

    juce::String colourText (std::uint32_t argb)
    {
        return juce::String::toHexString (argb).paddedLeft ('0', 8);
    }

    std::optional<std::uint32_t> colourFromText (const juce::String& text)
    {
        if (text.length() != 8 || ! text.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;
        return static_cast<std::uint32_t> (text.getHexValue32());
    }

    juce::String sanitizeFileStem (const juce::String& name, const juce::String& fallbackWord)
    {
        static constexpr const char* kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.,()+&'#";

        const auto stem = name.trim()
                              .removeCharacters ("/\\:*?\"<>|")
                              .retainCharacters (kept);

        if (stem.isEmpty())
            return fallbackWord;

        return stem.substring (0, 80);
    }

    juce::String storedDocumentText (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat());
    }

    bool writeStoredDocument (const juce::File& target, const juce::String& text, juce::String& error)
    {
        // Without a path (no documents or settings folder was found) nothing may be written:
        // a relative name would land wherever the program happens to run.
        if (target.getFullPathName().isEmpty())
        {
            error = "could not make the folder (the documents folder could not be found)";
            return false;
        }

        const auto folder = target.getParentDirectory();

        if (! folder.createDirectory())
        {
            error = "could not make the folder " + folder.getFullPathName();
            return false;
        }

        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        bool written = false;

        {
            juce::FileOutputStream stream (temporary.getFile(), 16384);

            if (stream.openedOk())
                written = stream.writeText (text, false, false, "\r\n");

            stream.flush();
            written = written && stream.getStatus().wasOk();
        }

        if (! written || ! temporary.overwriteTargetFileWithTemporary())
        {
            error = "could not write " + target.getFullPathName();
            return false;
        }

        return true;
    }

    std::vector<juce::File> listStoredFiles (const juce::File& folder, const juce::String& pattern)
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            return {};

        const auto found = folder.findChildFiles (juce::File::findFiles, false, pattern,
                                                  juce::File::FollowSymlinks::no);
        return { found.begin(), found.end() };
    }
}
