// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for one test, so that no test
// reads or writes the real settings folder.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::test
{
    class TempHome
    {
    public:
        TempHome();
        ~TempHome();

        juce::File home() const { return folder; }
        juce::File configHome() const { return folder.getChildFile (".config"); }

        TempHome (const TempHome&) = delete;
        TempHome& operator= (const TempHome&) = delete;

    private:
        juce::File folder;
        juce::String oldHome, oldConfig;
        bool hadHome = false, hadConfig = false;
    };
}
