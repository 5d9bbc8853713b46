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
                // showMenuAsync is not a const method, so it is called on a local copy of the
                // caller's menu.
                auto shown = menu;
                shown.showMenuAsync (options, std::move (onResult));
            }
        };

        /** A JUCE chooser for one owner. The chooser may be inside its own completion when its
            owner lets go, so it goes on a later message; its answer stops at once. */
        class JuceShownChooser final : public ShownChooser
        {
        public:
            JuceShownChooser (const FileChooserRequest& request, std::function<void (const juce::Array<juce::File>&)> onResult)
                : chooser (std::make_shared<juce::FileChooser> (request.title, request.folder, request.patterns))
            {
                // The callback captures a copy of the shared flag and not this, so it can still
                // check the flag after this object has been destroyed. The flag is declared before
                // the chooser and has its value before this body runs.
                chooser->launchAsync (request.flags, [owned = owned, onResult = std::move (onResult)] (const juce::FileChooser& done)
                                      {
                                          // A false flag means the owner has let go, so the answer
                                          // is dropped, even if the chooser completes between the
                                          // destructor and the posted release.
                                          if (*owned && onResult != nullptr)
                                              onResult (done.getResults()); });
            }

            ~JuceShownChooser() override
            {
                *owned = false;
                // The message takes over the last reference held here, and the chooser is
                // destroyed when that message has been handled. Resetting the pointer directly
                // could delete the chooser while its own completion is still on the call stack.
                juce::MessageManager::callAsync ([gone = std::move (chooser)] {});
            }

        private:
            std::shared_ptr<bool> owned = std::make_shared<bool> (true);
            std::shared_ptr<juce::FileChooser> chooser;
        };

        class JuceFileChoosers final : public FileChooserPresenter
        {
        public:
            std::unique_ptr<ShownChooser> open (const FileChooserRequest& request,
                                                std::function<void (const juce::Array<juce::File>&)> onResult) override
            {
                return std::make_unique<JuceShownChooser> (request, std::move (onResult));
            }

            void show (const FileChooserRequest& request,
                       std::function<void (const juce::Array<juce::File>&)> onResult) override
            {
                // No caller owns this chooser. The callback handed to launchAsync holds a shared
                // pointer to it, and that cycle keeps it alive until it completes.
                auto chooser = std::make_shared<juce::FileChooser> (request.title, request.folder, request.patterns);
                // JUCE drops the stored callback as it completes, which would release the last
                // reference in the middle of that completion. The copy captured by the posted
                // message carries the chooser past it.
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
        // Looked up on every call and not cached, so a presenter put in place or removed takes
        // effect from the next menu on. Null means no replacement, and the JUCE presenter, built
        // on first use, serves.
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

    std::unique_ptr<ShownChooser> openFileChooser (const FileChooserRequest& request,
                                                   std::function<void (const juce::Array<juce::File>&)> onResult)
    {
        // The result has to be kept: with JUCE's presenter, dropping it clears the ownership flag
        // at once, and onResult then never runs.
        return FileChooserPresenter::active().open (request, std::move (onResult));
    }
}
