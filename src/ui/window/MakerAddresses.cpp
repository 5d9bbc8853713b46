/*
 * Finds the manual on this computer and opens links, with a text to copy when opening fails.
 * openAddress hands a link to the active launcher, whose answer may lead to showCouldNotOpen, and
 * that shows what copyableAddress makes of the link. The folder lookup goes through one
 * replacement slot shared by the whole process. Scoped objects fill it and put back what they
 * found, so nested ones must end in reverse order.
 */
#include "ui/window/MakerAddresses.h"

#include "platform/Launcher.h"
#include "ui/kit/PanelDialog.h"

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

    juce::String copyableAddress (const juce::URL& address)
    {
        const auto text = address.toString (true);
        // The prefix "mailto:" has 7 characters, so "mailto:name" gives "name".
        return text.startsWithIgnoreCase ("mailto:") ? text.substring (7) : text;
    }

    void openAddress (juce::Component& asker, const juce::URL& address)
    {
        // The callback holds its own copy of the address and a weak pointer to asker, since either
        // may be gone when the answer comes.
        platform::Launcher::active().openUrl (address, [safe = juce::Component::SafePointer<juce::Component> (&asker), address] (bool opened)
                                              {
                                                  if (! opened && safe != nullptr)
                                                      showCouldNotOpen (safe.getComponent(), address); });
    }

    void showCouldNotOpen (juce::Component* asker, const juce::URL& address)
    {
        const auto shown = copyableAddress (address);
        if (auto* dialog = PanelDialog::showTextPrompt (asker, "Vantorel", "Could not open " + shown + ". Copy it from here:", shown, { "OK" }, nullptr))
            dialog->getTextField()->setReadOnly (true);
    }
}
