// Moving the user's files into the trash, and showing their folder, through the platform layers.
#include "ui/sound/UserFiles.h"

#include "platform/Launcher.h"
#include "platform/Trash.h"
#include "ui/kit/PanelDialog.h"

namespace qarn::ui
{
    bool moveUserFileToTrash (juce::Component* anchor, const juce::File& file)
    {
        if (file == juce::File() || ! file.existsAsFile())
            return false;

        const auto outcome = platform::moveToHomeTrash (file);
        if (! outcome.moved)
            PanelDialog::show (anchor, "Not deleted", outcome.error, { "OK" }, nullptr);
        return outcome.moved;
    }

    void showUserFolder (const juce::File& folder)
    {
        if (folder == juce::File() || folder.createDirectory().failed())
            return;
        platform::Launcher::active().revealFile (folder);
    }
}
