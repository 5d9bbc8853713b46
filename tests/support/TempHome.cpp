// A private home folder for one test.
#include "support/TempHome.h"

#include <cstdlib>

namespace qarn::test
{
    // Redirects the process's two settings variables to a new folder on construction, and on
    // destruction restores them and deletes the folder.
    TempHome::TempHome()
    {
        if (const auto* h = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = h;
        }
        if (const auto* c = std::getenv ("XDG_CONFIG_HOME"))
        {
            hadConfig = true;
            oldConfig = c;
        }

        // createTempFile() only picks an unused name; the folder itself is made by the next call.
        folder = juce::File::createTempFile ("vantorel-home");
        folder.createDirectory();
        configHome().createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
    }

    TempHome::~TempHome()
    {
        // A variable that was unset is removed again, since an empty value is not the same as
        // none.
        if (hadHome)
            setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        if (hadConfig)
            setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }
}
