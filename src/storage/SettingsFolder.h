// The per-user settings folder shared by the standalone program and every plug-in instance, and
// the one-time move of settings files from the places earlier versions used.
#pragma once

#include "platform/Clock.h"
#include "storage/SettingsFile.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

namespace qarn
{
    /** The inter-process lock that keeps two processes from moving the same files at once. */
    inline constexpr const char* settingsMoveLockName = "Kalvex_Vantorel_SettingsMove";

    /** How long a process waits for another one's move before it gives up for this call, in ms. */
    inline constexpr int settingsMoveWaitMs = 5000;

    /** How long a process waiting for the move's lock pauses between two tries, in ms. */
    inline constexpr int settingsMoveRetryMs = 10;

    /** The options of the settings file of that name: "<name>.settings" in the folder "Vantorel"
        inside "Kalvex" in the user's application data (on Linux $XDG_CONFIG_HOME/Kalvex/Vantorel,
        by default ~/.config/Kalvex/Vantorel), saved as XML 3000 ms after a change. When no
        application-data folder can be found the options are set not to save, so nothing is ever
        written relative to the working folder. */
    [[nodiscard]] juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName);

    /** The settings folder, created when missing (a failure to create it is ignored). Empty when
        no application-data folder can be found. */
    [[nodiscard]] juce::File settingsFolder();

    /** The settings file of that name where settingsOptions puts it, read by the system's own
        reader; nullptr when there is no settings folder, which callers treat as "no settings file"
        (every option at its default). */
    [[nodiscard]] std::unique_ptr<SettingsFile> openSettingsFile (const juce::String& applicationName);

    /** Moves the settings files of earlier versions into the settings folder, once per process.
        Safe to call from every constructor: only the first call in a process does anything, unless
        it could not get the inter-process lock within settingsMoveWaitMs, in which case the next
        call tries again. The wait is measured on the clock. Message thread or constructors; may
        block for up to settingsMoveWaitMs. */
    void moveLegacySettings (const platform::Clock& clock = platform::Clock::machine());

    /** The move with the once-per-process flag, the lock's name and the wait given; the flag is
        cleared again when the lock was not had in time. The lock is tried at once, then after
        every pause (pauseMs is called with settingsMoveRetryMs) until waitMs have passed on the
        clock. moveLegacySettings passes its own, and a pause that sleeps. */
    void runSettingsMove (std::atomic<bool>& attempted, const juce::String& lockName, int waitMs,
                          const platform::Clock& clock, const std::function<void (int)>& pauseMs);

    /** Moves one file. True when there was nothing to move or the file now lies at the target;
        false when it stayed at the source, which it always does when the target exists already.
        A move that fails falls back to copy and delete; a failed or short copy is removed. */
    [[nodiscard]] bool moveSettingsFile (const juce::File& source, const juce::File& target);

    /** Removes the folder when it is empty. It is never removed with anything in it, hidden
        entries included, so nothing the user keeps there can be lost. */
    void removeEmptyFolder (const juce::File& folder);

    /** The folder "Data" inside "Vantorel" in the user's application data, where the processor's
        settings file and the files beside it lived. Empty when there is no application data. */
    [[nodiscard]] juce::File legacySettingsDataFolder();

    /** The file "Vantorel.settings" inside "Vantorel" in the user's application data, where the
        standalone program kept its settings. Empty when there is no application data. */
    [[nodiscard]] juce::File legacyStandaloneSettingsFile();
}
