// Where the views open popup menus and file choosers. JUCE's menus and choosers run by default;
// tests put responders in their place that answer without a modal loop.
#pragma once

#include "platform/Replacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** Shows popup menus. Threads: message thread. */
    class MenuPresenter
    {
    public:
        virtual ~MenuPresenter() = default;

        /** Shows the menu without blocking; onResult runs later with the chosen item id, or 0
            when the menu was dismissed. It never runs from inside show. */
        virtual void show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> onResult) = 0;

        /** JUCE's menus unless a ScopedUse put another presenter in place. */
        static MenuPresenter& active();

        /** Puts another presenter in place for its lifetime (tests). */
        using ScopedUse = platform::Replacement<MenuPresenter>::ScopedUse;
    };

    /** Shows the menu through the active presenter. */
    void showMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult);

    //==============================================================================
    /** What a file chooser asks: its title, the folder (or file) it starts at, the file patterns
        ("*.vntr;*.syx"; empty for every file) and juce::FileBrowserComponent flags. */
    struct FileChooserRequest
    {
        juce::String title;
        juce::File folder;
        juce::String patterns;
        int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    };

    /** A chooser on screen that its caller owns: destroying it closes the chooser, whose answer
        then never comes. */
    class ShownChooser
    {
    public:
        virtual ~ShownChooser() = default;
    };

    /** Shows file choosers. Threads: message thread. */
    class FileChooserPresenter
    {
    public:
        virtual ~FileChooserPresenter() = default;

        /** Shows the chooser without blocking; onResult runs later with the chosen files, empty
            when the user cancelled. It never runs from inside show. */
        virtual void show (const FileChooserRequest& request,
                           std::function<void (const juce::Array<juce::File>&)> onResult) = 0;

        /** As show, but the chooser stays only as long as what this returns: destroying that
            closes the chooser, and onResult never runs afterwards. */
        virtual std::unique_ptr<ShownChooser> open (const FileChooserRequest& request,
                                                    std::function<void (const juce::Array<juce::File>&)> onResult) = 0;

        /** JUCE's choosers unless a ScopedUse put another presenter in place. */
        static FileChooserPresenter& active();

        /** Puts another presenter in place for its lifetime (tests). */
        using ScopedUse = platform::Replacement<FileChooserPresenter>::ScopedUse;
    };

    /** Shows the chooser through the active presenter. */
    void chooseFilesAsync (const FileChooserRequest& request,
                           std::function<void (const juce::Array<juce::File>&)> onResult);

    /** Shows the chooser through the active presenter, for as long as the caller keeps it. */
    [[nodiscard]] std::unique_ptr<ShownChooser> openFileChooser (const FileChooserRequest& request,
                                                                 std::function<void (const juce::Array<juce::File>&)> onResult);
}
