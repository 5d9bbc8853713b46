// JUCE's popup menus and file choosers behind the presenters, and the switch to test responders.
#include "ui/shell/Seams.h"

#include <memory>
#include <utility>

namespace qarn::ui
{
    namespace
    {
        class JuceMenus final : public MenuPresenter
        {
        public:
            void show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void (int)> onResult) override
            {
                // Showing a menu is not a const operation in JUCE, so a copy of the caller's menu
                // is shown.
                auto shown = menu;
                shown.showMenuAsync (options, std::move (onResult));
            }
        };

        class JuceFileChoosers final : public FileChooserPresenter
        {
        public:
            void show (const FileChooserRequest& request,
                       std::function<void (const juce::Array<juce::File>&)> onResult) override
            {
                auto chooser = std::make_shared<juce::FileChooser> (request.title, request.folder, request.patterns);
                // The callback holds the chooser, which has to live as long as its dialog is open;
                // without that it would be destroyed when show() returns.
                chooser->launchAsync (request.flags, [chooser, onResult = std::move (onResult)] (const juce::FileChooser& done)
                {
                    // A cancelled dialog also gets here, with an empty list of files.
                    if (onResult)
                        onResult (done.getResults());

                    // The chooser is still inside its own completion here; it goes once that has returned.
                    juce::MessageManager::callAsync ([chooser] {});
                });
            }
        };

        // Neither replacement is owned. Null means that JUCE's own presenter is used.
        MenuPresenter* menuReplacement = nullptr;
        FileChooserPresenter* chooserReplacement = nullptr;
    }

    MenuPresenter& MenuPresenter::active()
    {
        // Built on the first call and kept for the rest of the run, so the returned reference
        // stays valid.
        static JuceMenus juceMenus;
        return menuReplacement != nullptr ? *menuReplacement : juceMenus;
    }

    // Keeps the presenter it displaces, so uses can be nested. They must end in the reverse order
    // of their making, and the presenter must outlive its use.
    MenuPresenter::ScopedUse::ScopedUse (MenuPresenter& presenter)
        : previous (std::exchange (menuReplacement, &presenter))
    {
    }

    MenuPresenter::ScopedUse::~ScopedUse()
    {
        menuReplacement = previous;
    }

    void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult)
    {
        // The presenter is looked up at each call, so a replacement takes effect from the next
        // menu on.
        MenuPresenter::active().show (menu, options, std::move (onResult));
    }

    FileChooserPresenter& FileChooserPresenter::active()
    {
        static JuceFileChoosers juceChoosers;
        return chooserReplacement != nullptr ? *chooserReplacement : juceChoosers;
    }

    FileChooserPresenter::ScopedUse::ScopedUse (FileChooserPresenter& presenter)
        : previous (std::exchange (chooserReplacement, &presenter))
    {
    }

    // Puts back the replacement that was there before, or null, which brings JUCE's choosers back.
    FileChooserPresenter::ScopedUse::~ScopedUse()
    {
        chooserReplacement = previous;
    }

    void chooseFilesAsync (const FileChooserRequest& request,
                           std::function<void (const juce::Array<juce::File>&)> onResult)
    {
        FileChooserPresenter::active().show (request, std::move (onResult));
    }
}
