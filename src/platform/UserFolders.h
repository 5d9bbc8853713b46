// Where the user's documents and application data lie, or nothing when they cannot be found.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn
{
    /** The user's documents folder as JUCE finds it. Empty when it cannot be found (no home folder,
        or one given as a relative path), so that callers never build a path relative to wherever
        the program happens to run. */
    [[nodiscard]] juce::File userDocumentsFolder();

    /** "Vantorel" inside the user's documents folder: presets, calibrations, MIDI maps and backups
        live under it. Empty when the documents folder cannot be found. */
    [[nodiscard]] juce::File vantorelDocumentsFolder();

    /** The per-user application-data folder: on Linux $XDG_CONFIG_HOME when it is an absolute
        path, else ~/.config. Empty when it cannot be found. */
    [[nodiscard]] juce::File userApplicationDataFolder();
}
