// Where a view hands a file to the desktop's drag and drop, so that it can be dropped onto
// another program (a DAW track). JUCE's external drag runs by default; tests put a recorder in
// its place.
#pragma once

#include "platform/Replacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** Starts external drags of files. Threads: message thread. */
    class ExternalFileDrag
    {
    public:
        virtual ~ExternalFileDrag() = default;

        /** Starts dragging the one file out of the window; the file may not be moved. */
        virtual void start (const juce::File& file) = 0;

        /** JUCE's external drag unless a ScopedUse put another form in place. */
        static ExternalFileDrag& active();

        /** Puts another form in place for its lifetime (tests). */
        using ScopedUse = platform::Replacement<ExternalFileDrag>::ScopedUse;
    };

    /** Starts the drag through the active form. */
    void dragFileOut (const juce::File& file);

    /** The folder "Vantorel drag" in the temporary folder given, made owner-only when missing.
        On a shared temporary folder it is used only when it is a real folder (no link) owned by
        this user and closed to everyone else; otherwise the result is an empty juce::File. */
    [[nodiscard]] juce::File privateDragFolder (const juce::File& temporaryFolder);
}
