// Where the user's documents and application data lie.
#include "platform/UserFolders.h"

#include "textio/GuardedXml.h"

#include <cstdlib>
#include <cstring>

namespace qarn
{
    namespace
    {
        bool isUsablePath (const juce::File& folder)
        {
            return juce::File::isAbsolutePath (folder.getFullPathName());
        }

        /** A variable that is not whole UTF-8 counts as unset: juce::String sizes a UTF-8 text by
            decoding it but copies its bytes, so broken sequences would overrun the copy. */
        juce::String environmentText (const char* name)
        {
            const char* value = std::getenv (name);
            if (value == nullptr)
                return {};
            const auto length = std::strlen (value);
            const auto text = utf8TextBeforeFault (value, length);
            return text.getNumBytesAsUTF8() == length ? text : juce::String();
        }

#if JUCE_LINUX || JUCE_BSD
        /** JUCE expands "~" from HOME, or from the password database when HOME is unset; an empty
            or relative HOME would turn every "~/..." path into one below the root or the working
            folder, so such a home counts as not found. */
        juce::File userHomeFolder()
        {
            if (std::getenv ("HOME") != nullptr)
            {
                const auto home = environmentText ("HOME");
                return home.startsWithChar ('/') ? juce::File (home) : juce::File();
            }

            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            return isUsablePath (home) ? home : juce::File();
        }
#endif
    }

    juce::File userDocumentsFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        if (userHomeFolder() == juce::File())
            return {};
#endif

        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        return isUsablePath (documents) ? documents : juce::File();
    }

    juce::File vantorelDocumentsFolder()
    {
        const auto documents = userDocumentsFolder();
        return documents == juce::File() ? juce::File() : documents.getChildFile ("Vantorel");
    }

    juce::File userApplicationDataFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        // JUCE looks XDG_CONFIG_HOME up in user-dirs.dirs rather than in the environment, so the
        // XDG rule is applied here: the variable when it is absolute, else ~/.config.
        const auto configured = environmentText ("XDG_CONFIG_HOME");

        if (configured.startsWithChar ('/'))
            return juce::File (configured);

        const auto home = userHomeFolder();
        return home == juce::File() ? juce::File() : home.getChildFile (".config");
#else
        const auto data = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        return isUsablePath (data) ? data : juce::File();
#endif
    }
}
