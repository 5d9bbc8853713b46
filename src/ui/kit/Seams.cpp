// JUCE's popup menus and file choosers behind the presenters, and the switch to test responders.
#include "ui/kit/Seams.h"

#include <memory>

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
                auto finish = [chooser, onResult = std::move (onResult)] (const juce::FileChooser& done)
                {
                    if (onResult != nullptr)
                        onResult (done.getResults());

                    // The chooser is still inside its own completion here; it goes once that has returned.
                    juce::MessageManager::callAsync ([chooser] {});
                };
                chooser->launchAsync (request.flags, std::move (finish));
            }
        };
    }

    MenuPresenter& MenuPresenter::active()
    {
        static JuceMenus juceMenus;
        auto* replacement = platform::Replacement<MenuPresenter>::current();
        return replacement != nullptr ? *replacement : juceMenus;
    }

    void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult)
    {
        MenuPresenter::active().show (menu, options, std::move (onResult));
    }

    FileChooserPresenter& FileChooserPresenter::active()
    {
        static JuceFileChoosers juceChoosers;
        auto* replacement = platform::Replacement<FileChooserPresenter>::current();
        return replacement != nullptr ? *replacement : juceChoosers;
    }

    void chooseFilesAsync (const FileChooserRequest& request,
                           std::function<void (const juce::Array<juce::File>&)> onResult)
    {
        FileChooserPresenter::active().show (request, std::move (onResult));
    }
}
