#include "ui/window/MakerAddresses.h"

#include <optional>

namespace qarn::ui
{
    namespace
    {
        std::optional<juce::File>& replacementFolder()
        {
            static std::optional<juce::File> folder;
            return folder;
        }
    }

    juce::File commonApplicationDataFolder()
    {
        if (const auto& folder = replacementFolder())
            return *folder;
        return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    }

    ScopedCommonDataFolder::ScopedCommonDataFolder (juce::File folder)
    {
        auto& slot = replacementFolder();
        hadPrevious = slot.has_value();
        if (hadPrevious)
            previous = *slot;
        slot = std::move (folder);
    }

    ScopedCommonDataFolder::~ScopedCommonDataFolder()
    {
        auto& slot = replacementFolder();
        if (hadPrevious)
            slot = previous;
        else
            slot.reset();
    }

    juce::File localManualFile()
    {
        return commonApplicationDataFolder().getChildFile ("Kalvex").getChildFile ("Vantorel").getChildFile ("Vantorel Manual.pdf");
    }
}
