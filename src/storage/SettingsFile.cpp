// The settings file's strict reader and writer, and the settings file object.
#include "storage/SettingsFile.h"

#include "storage/Read.h"
#include "textio/GuardedXml.h"
#include "textio/StoredText.h"

#include <cstring>

namespace qarn
{
    namespace
    {
        const juce::String fileTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"), valueAttribute ("val");

        /** The first four bytes of JUCE's two binary forms, "PROP" and "CPRP" as little-endian ints. */
        constexpr juce::uint32 binaryMagic = 0x504f5250, compressedBinaryMagic = 0x50525043;

        /** A key or name from the file as a refusal shows it: between double quotes, at most 40
            characters, on one line (sentenceText). */
        juce::String shown (const juce::String& text)
        {
            return "\"" + sentenceText (text.substring (0, 40)) + (text.length() > 40 ? "...\"" : "\"");
        }

        bool isPlainXmlChar (juce::juce_wchar c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int> (c)) != nullptr);
        }

        SettingsFileRead refusal (const juce::String& problem)
        {
            return { std::nullopt, problem };
        }

        juce::String screenProblem (XmlScreen screen)
        {
            switch (screen)
            {
            case XmlScreen::notText:
                return "it is not whole UTF-8 or UTF-16 text";
            case XmlScreen::declaresDocumentType:
                return "it declares a document type, which a settings file never does";
            case XmlScreen::nestsTooDeeply:
                return "its elements nest more deeply than a settings file's";
            case XmlScreen::tooLarge:
                return "its elements hold more attributes or names than a settings file's";
            case XmlScreen::notWellFormed:
            case XmlScreen::readable:
                break;
            }
            return "it is not well-formed XML";
        }

        /** Text as JUCE's writer escapes an attribute value, line ends included, so that the
            element stays on one line. */
        void appendEscaped (juce::String& out, const juce::String& text)
        {
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                if (isPlainXmlChar (c))
                    out << juce::String::charToString (c);
                else if (c == '&')
                    out << "&amp;";
                else if (c == '"')
                    out << "&quot;";
                else if (c == '>')
                    out << "&gt;";
                else if (c == '<')
                    out << "&lt;";
                else
                    out << "&#" << static_cast<int> (c) << ';';
            }
        }

        /** The element in one line without a declaration, as JUCE's properties file keeps a
            value that is XML. Written here rather than by JUCE's writer, which fails on an
            element that follows text in one line. The screen bounds the recursion. */
        void appendSingleLine (juce::String& out, const juce::XmlElement& element)
        {
            if (element.isTextElement())
            {
                appendEscaped (out, element.getText());
                return;
            }

            out << "<" << element.getTagName();
            for (int i = 0; i < element.getNumAttributes(); ++i)
            {
                out << " " << element.getAttributeName (i) << "=\"";
                appendEscaped (out, element.getAttributeValue (i));
                out << "\"";
            }

            if (element.getFirstChildElement() == nullptr)
            {
                out << "/>";
                return;
            }

            out << ">";
            for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
                appendSingleLine (out, *child);
            out << "</" << element.getTagName() << ">";
        }

        /** The value of one <VALUE>, or the clause that refuses it. */
        Read<juce::String> valueOf (const juce::XmlElement& entry, const juce::String& key)
        {
            const auto* child = entry.getFirstChildElement();
            const bool hasText = entry.hasAttribute (valueAttribute);

            for (int i = 0; i < entry.getNumAttributes(); ++i)
            {
                const auto name = entry.getAttributeName (i);
                if (name != nameAttribute && name != valueAttribute)
                    return refusedRead<juce::String> ("the key " + shown (key) + " has the attribute " + shown (name) + ", which a settings file never holds");
            }

            if (hasText && child == nullptr)
                return { entry.getStringAttribute (valueAttribute), {} };

            if (! hasText && child != nullptr && ! child->isTextElement() && child->getNextElement() == nullptr)
            {
                juce::String text;
                appendSingleLine (text, *child);
                return { text, {} };
            }

            return refusedRead<juce::String> ("the key " + shown (key) + " holds " + (hasText || child == nullptr ? "no value or two" : "something other than one element"));
        }
    }

    SettingsFileRead readSettingsBytes (const void* data, size_t size)
    {
        if (data == nullptr || size == 0)
            return { SettingsValues(), {} };

        if (size >= 4)
        {
            const auto magic = juce::ByteOrder::littleEndianInt (data);
            if (magic == binaryMagic || magic == compressedBinaryMagic)
                return refusal ("it is in JUCE's binary form, which this system never writes");
        }

        if (size > static_cast<size_t> (maxXmlFileBytes))
            return refusal ("it is larger than " + juce::String (maxXmlFileBytes / 1024) + " KB");

        const auto text = xmlTextOfBytes (data, size);
        if (text.isEmpty())
            return refusal (screenProblem (XmlScreen::notText));
        if (const auto screen = screenXmlText (text); screen != XmlScreen::readable)
            return refusal (screenProblem (screen));

        const auto root = parseXmlText (text);
        if (root == nullptr || root->getTagName() != fileTag)
            return refusal ("it holds no <" + fileTag + ">");

        if (root->getNumAttributes() > 0)
            return refusal ("<" + fileTag + "> has attributes, which a settings file never has");

        SettingsValues values;

        for (const auto* entry = root->getFirstChildElement(); entry != nullptr; entry = entry->getNextElement())
        {
            if (entry->isTextElement())
                return refusal ("it holds text between its values");

            if (entry->getTagName() != valueTag)
                return refusal ("it holds <" + entry->getTagName() + "> where only <" + valueTag + "> belongs");

            const auto key = entry->getStringAttribute (nameAttribute);
            if (key.isEmpty())
                return refusal ("a <" + valueTag + "> has no name");

            if (values.containsKey (key))
                return refusal ("it holds the key " + shown (key) + " twice");

            const auto value = valueOf (*entry, key);
            if (! value.value)
                return refusal (value.error);

            values.set (key, *value.value);
        }

        return { std::move (values), {} };
    }

    juce::String settingsFileText (const SettingsValues& values)
    {
        juce::XmlElement root (fileTag);

        for (int i = 0; i < values.size(); ++i)
        {
            auto* entry = root.createNewChildElement (valueTag);
            entry->setAttribute (nameAttribute, values.getAllKeys()[i]);
            entry->setAttribute (valueAttribute, values.getAllValues()[i]);
        }

        return storedDocumentText (root);
    }

    //==============================================================================
    const juce::String& SettingsValues::operator[] (const juce::String& key) const
    {
        static const juce::String none;
        const auto place = places.find (key);
        return place != places.end() ? values.getReference (place->second) : none;
    }

    juce::String SettingsValues::getValue (const juce::String& key, const juce::String& fallback) const
    {
        const auto place = places.find (key);
        return place != places.end() ? values[place->second] : fallback;
    }

    void SettingsValues::set (const juce::String& key, const juce::String& value)
    {
        if (const auto place = places.find (key); place != places.end())
        {
            values.set (place->second, value);
            return;
        }
        places.emplace (key, keys.size());
        keys.add (key);
        values.add (value);
    }

    void SettingsValues::remove (const juce::String& key)
    {
        const auto place = places.find (key);
        if (place == places.end())
            return;

        const auto index = place->second;
        places.erase (place);
        keys.remove (index);
        values.remove (index);
        for (int i = index; i < keys.size(); ++i)
            places[keys[i]] = i;
    }

    void SettingsValues::clear()
    {
        keys.clear();
        values.clear();
        places.clear();
    }

    //==============================================================================
    SettingsFile::SettingsFile (const juce::File& fileToUse)
        : file (fileToUse)
    {
        const juce::ScopedLock hold (lock);
        (void) readLocked();
    }

    SettingsFile::~SettingsFile()
    {
        (void) saveIfNeeded();
    }

    bool SettingsFile::reload()
    {
        const juce::ScopedLock hold (lock);
        return readLocked();
    }

    bool SettingsFile::readLocked()
    {
        if (file.getFullPathName().isEmpty() || ! file.exists())
        {
            values.clear();
            needsSaving = false;
            return true;
        }

        juce::MemoryBlock bytes;
        if (! file.existsAsFile() || ! loadCappedFile (file, bytes))
        {
            setAsideLocked (file.existsAsFile() ? "it could not be read or is larger than " + juce::String (maxXmlFileBytes / 1024) + " KB"
                                                : "it is a folder");
            return false;
        }

        auto read = readSettingsBytes (bytes.getData(), bytes.getSize());
        if (! read.values)
        {
            setAsideLocked (read.problem);
            return false;
        }

        values = *read.values;
        needsSaving = false;
        keptFromSaving = false;
        return true;
    }

    void SettingsFile::setAsideLocked (const juce::String& why)
    {
        const auto path = file.getFullPathName();
        // "Vantorel (unreadable).settings", else "Vantorel (unreadable 2).settings" and so on.
        auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (unreadable)" + file.getFileExtension());
        for (int n = 2; aside.exists() && n < 10000; ++n)
            aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (unreadable " + juce::String (n) + ")" + file.getFileExtension());

        problem = settingsFileLead + path + " could not be read (" + why + ")";

        if (file.existsAsFile() && file.moveFileTo (aside))
        {
            problem << "; it was kept beside it as " << aside.getFileName() << ".";
            keptFromSaving = false;
            needsSaving = values.size() > 0;   // what is held goes into a new file at the next save
            return;
        }

        problem << "; it could not be moved aside, so no setting is saved over it.";
        keptFromSaving = true;
    }

    juce::String SettingsFile::getValue (const juce::String& key, const juce::String& fallback) const
    {
        const juce::ScopedLock hold (lock);
        return values.getValue (key, fallback);
    }

    bool SettingsFile::getBoolValue (const juce::String& key, bool fallback) const
    {
        const juce::ScopedLock hold (lock);
        return values.containsKey (key) ? values[key].getIntValue() != 0 : fallback;
    }

    bool SettingsFile::containsKey (const juce::String& key) const
    {
        const juce::ScopedLock hold (lock);
        return values.containsKey (key);
    }

    void SettingsFile::setValue (const juce::String& key, const juce::var& value)
    {
        if (key.isEmpty())
            return;

        const auto text = value.toString();
        const juce::ScopedLock hold (lock);
        if (! values.containsKey (key) || values[key] != text)
        {
            values.set (key, text);
            needsSaving = true;
        }
    }

    void SettingsFile::removeValue (const juce::String& key)
    {
        const juce::ScopedLock hold (lock);
        if (values.containsKey (key))
        {
            values.remove (key);
            needsSaving = true;
        }
    }

    bool SettingsFile::saveIfNeeded()
    {
        const juce::ScopedLock hold (lock);
        if (! needsSaving)
            return true;
        if (keptFromSaving)
            return false;

        juce::String error;
        if (! writeStoredDocument (file, settingsFileText (values), error))
            return false;

        needsSaving = false;
        return true;
    }

    juce::String SettingsFile::takeProblem()
    {
        const juce::ScopedLock hold (lock);
        auto taken = problem;
        problem.clear();
        return taken;
    }
}
