// The one question and message box: a child laid over the editor (or the asking control's
// top-level component) that dims what is under it and reports the pressed button after it has
// closed. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** A veiled, rounded box with a title, a message, at most one input (text field, choice list
        or tick box), an optional status line with a lamp, and a row of buttons, the cancelling
        one last and rightmost. A dialog owns itself: it deletes itself when a button has been
        pressed (then calls back), when its host is deleted or through closeAll (no callback).
        With no anchor nothing is shown and the callback gets the last button at once. */
    class PanelDialog : public juce::Component,
                        private juce::ComponentListener
    {
    public:
        /** Fills the text and returns whether button 0 may be pressed. */
        using StatusSource = std::function<bool (juce::String& text)>;

        /** An empty button list stands for "OK". Returns the dialog, or nullptr without anchor. */
        static PanelDialog* show (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                  const juce::StringArray& buttons, std::function<void (int button)> onResult);

        /** With a one-line text field: Return presses button 0, Escape the last one. */
        static PanelDialog* showTextPrompt (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                            const juce::String& initialText, const juce::StringArray& buttons,
                                            std::function<void (int button, const juce::String& text)> onResult);

        /** With a choice list; empty choice texts are skipped but keep their index. The callback
            gets the chosen index, -1 for none. */
        static PanelDialog* showChoice (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                        const juce::StringArray& choices, int initialIndex, const juce::StringArray& buttons,
                                        std::function<void (int button, int choice)> onResult);

        /** With a tick box, off at the start. */
        static PanelDialog* showWithToggle (juce::Component* anchor, const juce::String& title, const juce::String& message,
                                            const juce::String& toggleText, const juce::StringArray& buttons,
                                            std::function<void (int button, bool ticked)> onResult);

        /** Deletes every dialog that is a direct child of parent, last child first, calling nothing. */
        static void closeAll (juce::Component& parent);

        ~PanelDialog() override;

        /** Installs (or with an empty function removes) a status line polled now and every
            500 ms; its answer enables or disables button 0. */
        void setStatusSource (StatusSource source);

        /** Closes the dialog and reports index once the current event has been handled. Only
            the first press counts. */
        void buttonPressed (int index);

        /** One poll of the status source, as the 500 ms timer makes it. */
        void pollStatus();

        const juce::String& getTitle() const noexcept { return title; }
        juce::String getMessage() const { return messageView.getText(); }
        juce::StringArray getButtonTexts() const;
        juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
        juce::TextEditor* getTextField() const noexcept { return textField.get(); }
        juce::ComboBox* getChoiceList() const noexcept { return choiceList.get(); }
        juce::ToggleButton* getToggle() const noexcept { return toggle.get(); }
        juce::Rectangle<int> getBoxBounds() const noexcept { return box; }
        juce::Rectangle<int> getStatusBounds() const noexcept { return statusArea; }
        /** The status line as the last poll gave it. */
        const juce::String& getStatusText() const noexcept { return lastStatusText; }
        bool isClosing() const noexcept { return closing; }
        /** The status poll's period in ms; 0 while no source is set. */
        int getStatusPollInterval() const noexcept { return statusTimer.getTimerInterval(); }

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void parentSizeChanged() override;

    private:
        class StatusTimer : public juce::Timer
        {
        public:
            explicit StatusTimer (PanelDialog& d)
                : dialog (d) {}
            void timerCallback() override { dialog.pollStatus(); }

        private:
            PanelDialog& dialog;
        };

        PanelDialog (const juce::String& title, const juce::String& message, const juce::StringArray& buttonTexts,
                     std::function<void (int)> onResult);

        static PanelDialog* open (juce::Component& anchor, const juce::String& title, const juce::String& message,
                                  const juce::StringArray& buttons, std::function<void (int)> onResult);
        static int lastButtonIndex (const juce::StringArray& buttons);

        void finishClosing (int index);
        void componentBeingDeleted (juce::Component& component) override;
        void applyInkColours();
        int fixedHeight() const;

        juce::String title;
        juce::TextEditor messageView;
        juce::OwnedArray<juce::TextButton> buttons;
        std::function<void (int)> onPlainResult;
        std::function<void (int, const juce::String&)> onTextResult;
        std::function<void (int, int)> onChoiceResult;
        std::function<void (int, bool)> onToggleResult;
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<juce::TextEditor> textField;
        std::unique_ptr<juce::ComboBox> choiceList;
        StatusSource statusSource;
        int statusButton = -1;
        bool lastStatus = false;
        juce::String lastStatusText;
        juce::Rectangle<int> box, statusArea;
        StatusTimer statusTimer { *this };
        juce::Component* host = nullptr;
        bool closing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDialog)
    };
}
