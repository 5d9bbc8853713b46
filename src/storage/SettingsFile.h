// The processor's settings file, shared by the standalone program and every plug-in instance: its
// strict reader and writer, and the object the processor keeps its options in.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace qarn
{
    /** Every sentence about a settings file that does not read begins with this. */
    inline constexpr const char* settingsFileLead = "Settings file: ";

    /** The keys of a settings file with their values, in file order; keys are compared with
        their case. A key's place is found in a sorted index: juce::StringPairArray searches its
        keys one by one, so filling one from a file of many keys took time in the square of their
        number. The index is a tree rather than a hash table, since any program may write the file
        and keys whose hashes collide are easy to make. */
    class SettingsValues
    {
    public:
        [[nodiscard]] int size() const noexcept { return keys.size(); }
        [[nodiscard]] const juce::StringArray& getAllKeys() const noexcept { return keys; }
        [[nodiscard]] const juce::StringArray& getAllValues() const noexcept { return values; }

        [[nodiscard]] bool containsKey (const juce::String& key) const { return places.find (key) != places.end(); }

        /** The key's value, or an empty text when the key is not there. */
        [[nodiscard]] const juce::String& operator[] (const juce::String& key) const;
        [[nodiscard]] juce::String getValue (const juce::String& key, const juce::String& fallback) const;

        /** Replaces the key's value, or adds the key at the end. */
        void set (const juce::String& key, const juce::String& value);
        void remove (const juce::String& key);
        void clear();

        bool operator== (const SettingsValues& other) const { return keys == other.keys && values == other.values; }

    private:
        juce::StringArray keys, values;
        std::map<juce::String, int> places;   // index of each key in keys and values
    };

    /** What the reader makes of a settings file's bytes: the keys with their values in file order,
        or no values and the reason, a clause that starts in lower case ("it is not ..."). */
    struct [[nodiscard]] SettingsFileRead
    {
        std::optional<SettingsValues> values;
        juce::String problem;
    };

    /** Reads the XML form JUCE's properties files have: <PROPERTIES> holding one <VALUE> per key,
        with the key in "name" and the text in "val", or, for a text that was XML when it was
        stored, one element in place of "val", which reads as that element in one line without
        a declaration. Everything else is refused: text the XML screen does not pass, another
        root, other elements, text or attributes, a key without a name or one given twice, and
        JUCE's binary forms, which no version of the system writes. No bytes at all read as no
        keys. The text is screened before JUCE's parser sees it, and no value is parsed. */
    [[nodiscard]] SettingsFileRead readSettingsBytes (const void* data, size_t size);

    /** The document the reader reads back to the same keys and values, in the same order: every
        value as a "val" attribute, none parsed or turned into elements. */
    [[nodiscard]] juce::String settingsFileText (const SettingsValues& values);

    //==============================================================================
    /** One settings file on disk and the values read from it, with the few operations the
        processor uses: every write first reloads the file, since other instances and programs
        write it too, then stores the value and saves.

        A file that does not read is moved aside beside itself, under the name of the file with
        " (unreadable)" before the suffix (" (unreadable 2)" and so on when that name is taken), and never
        deleted; the values start empty and the sentence waits for takeProblem(). When it cannot
        be moved, nothing is saved over it for the life of the object.

        Threads: any; each operation takes the object's own lock. Touches the disk on reload()
        and saveIfNeeded(), so not for the audio thread. */
    class SettingsFile
    {
    public:
        /** Reads the file when it exists. */
        explicit SettingsFile (const juce::File& fileToUse);

        /** Saves what was changed and not saved yet. */
        ~SettingsFile();

        /** Reads the file again: its keys replace the ones held. A file that is missing gives no
            keys; one that does not read is moved aside and leaves the keys held as they were.
            False in that case. */
        bool reload();

        [[nodiscard]] juce::String getValue (const juce::String& key, const juce::String& fallback = {}) const;

        /** The value as JUCE's properties read a flag: a text whose whole number is not 0. */
        [[nodiscard]] bool getBoolValue (const juce::String& key, bool fallback) const;

        [[nodiscard]] bool containsKey (const juce::String& key) const;

        /** Stores the value's text (a flag as "1" or "0"); nothing happens for an empty key. */
        void setValue (const juce::String& key, const juce::var& value);

        void removeValue (const juce::String& key);

        /** Writes the file when something changed since it was read or written, through a
            temporary file that then replaces it. False when that fails or when an unreadable file
            could not be moved out of the way. */
        bool saveIfNeeded();

        [[nodiscard]] const juce::File& getFile() const noexcept { return file; }

        /** The sentence about the last file that did not read, beginning settingsFileLead, once;
            empty afterwards and when every read went well. */
        [[nodiscard]] juce::String takeProblem();

    private:
        juce::File file;
        SettingsValues values;
        juce::String problem;
        bool needsSaving = false;
        bool keptFromSaving = false;   // an unreadable file could not be moved out of the way
        mutable juce::CriticalSection lock;

        bool readLocked();
        void setAsideLocked (const juce::String& why);
    };
}
