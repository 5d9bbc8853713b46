// The about page: a card over a veil covering the whole editor, with the product's name, version
// and host, the maker's wordmark, credits and notes, two links and a close key. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarn::ui
{
    /** Covers its parent whole. A click anywhere that no key or link takes, Escape or Return
        ask to close it; the request reaches onClose asynchronously, and the owner deletes the
        page from there. Keys with Ctrl pass on to the editor. */
    class AboutPanel : public juce::Component
    {
    public:
        /** hostLabel: the wrapper the processor runs in ("Standalone", "VST3"); logPath: the log
            file's full path, named under the notes; none is named when it is empty. */
        explicit AboutPanel (const juce::String& hostLabel, const juce::String& logPath = {});
        ~AboutPanel() override;

        /** Called when the page asks to be closed; the owner sets it. */
        std::function<void()> onClose;

        /** Asks for closing: onClose runs later unless the page is gone by then. */
        void close();

        /** "Version " + the version + two spaces + "(" + host label + ")". */
        juce::String getVersionLine() const;
        const juce::StringArray& getNoteLines() const noexcept { return noteLines; }
        /** "Log: " + the log's path; empty without a path. */
        juce::String getLogLine() const;
        juce::Rectangle<int> getCardBounds() const noexcept { return card; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void parentSizeChanged() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void mouseUp (const juce::MouseEvent& e) override;

        /** A link that opens its address through the platform launcher. JUCE's own button
            holds no address, so that it never opens one itself. */
        class Link : public juce::HyperlinkButton
        {
        public:
            Link (const juce::String& shownText, const juce::URL& address);

            const juce::URL& getAddress() const noexcept { return address; }

            /** JUCE's link painting, its text fitted by the panels' rule. */
            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        private:
            juce::URL address;
        };

    private:
        juce::String hostLabel;
        juce::String logPath;
        juce::StringArray noteLines;
        juce::TextButton closeButton { "close" };
        Link websiteLink, emailLink;
        juce::Rectangle<int> card;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
    };
}
