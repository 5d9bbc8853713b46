// The fixture of the pattern file action tests: a pattern editor panel on a board with the real
// processor, a folder for the files, and small builders of dumps and files.
#pragma once

#include "ui/support/UiFixture.h"

#include "domain/PatternDump.h"
#include "domain/PatternSketch.h"
#include "librarian/formats/VntrFile.h"
#include "ui/kit/PanelDialog.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/SoundPanelSupport.h"

#include <memory>
#include <vector>

namespace qarn::test
{
    using Bytes = std::vector<std::uint8_t>;

    inline domain::CarriedDumpBytes carriedOf (std::uint8_t group, std::uint8_t number, std::array<std::uint8_t, 2> head = {},
                                               std::array<std::uint8_t, 2> tail = {})
    {
        domain::CarriedDumpBytes carried;
        carried.addressBytes = { group, number };
        carried.headBytes = head;
        carried.tailBytes = tail;
        return carried;
    }

    inline Bytes dumpOf (const domain::Pattern& pattern, const domain::CarriedDumpBytes& carried = {})
    {
        return *domain::encodePatternDump (pattern, carried).bytes;
    }

    inline Bytes joined (std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    inline Bytes bytesOf (const std::string& text)
    {
        return { text.begin(), text.end() };
    }

    /** A container of one entry written by hand: its text and dump as given, with or without
        the end mark. */
    inline Bytes handMadeVntr (const std::string& text, const Bytes& dump, bool withEnd)
    {
        Bytes file;
        appendTag (file, "VNTR");
        file.push_back (1);
        appendU32LittleEndian (file, 1);
        appendTag (file, "PATN");
        appendU32LittleEndian (file, static_cast<std::uint32_t> (text.size()));
        file.insert (file.end(), text.begin(), text.end());
        appendU32LittleEndian (file, static_cast<std::uint32_t> (dump.size()));
        file.insert (file.end(), dump.begin(), dump.end());
        if (withEnd)
            appendTag (file, "END.");
        return file;
    }

    class FileActionsTest : public UiFixture
    {
    protected:
        FileActionsTest()
        {
            board.setSize (800, 400);
            panel->setBounds (board.getLocalBounds());
            board.addAndMakeVisible (*panel);
            folder.createDirectory();
        }

        ~FileActionsTest() override { ui::PanelDialog::closeAll (board); }

        juce::File fileIn (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File write (const juce::String& name, const Bytes& bytes) const
        {
            const auto file = fileIn (name);
            // replaceWithData deletes the file when there is nothing to write.
            EXPECT_TRUE (bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
            return file;
        }

        static Bytes contentsOf (const juce::File& file)
        {
            juce::MemoryBlock block;
            EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
            const auto* data = static_cast<const std::uint8_t*> (block.getData());
            return { data, data + block.getSize() };
        }

        /** The current slot with the pattern and state, its history emptied, once the panel's
            refresh has written the rows of the note spans into the bands. */
        void start (const domain::Pattern& pattern, const domain::SlotEditState& state = {})
        {
            processor().applyEdit (pattern, state, "Set up");
            UiDriver::pumpPending();
            processor().currentHistory().clear();
        }

        /** Answers the newest chooser with the file and runs what it posted. */
        void choose (const juce::File& file)
        {
            choosers.answer ({ file });
            UiDriver::pumpPending();
        }

        /** Opens the file as the open chooser's answer would. */
        void open (const juce::File& file)
        {
            panel->fileActions.openPatternFile (file);
            UiDriver::pumpPending();
        }

        ui::PanelDialog* dialog() { return newestDialogOn (board); }

        /** The one open dialog's title and message, or failure when there is none or several. */
        testing::AssertionResult showsOne (const juce::String& title, const juce::String& message)
        {
            const auto open = dialogsOn (board);
            if (open.size() != 1)
                return testing::AssertionFailure() << open.size() << " dialogs are open";
            if (open[0]->getTitle() != title || open[0]->getMessage() != message)
                return testing::AssertionFailure() << "shows \"" << open[0]->getTitle() << "\": \"" << open[0]->getMessage() << "\"";
            if (open[0]->getButtonTexts() != juce::StringArray ("OK"))
                return testing::AssertionFailure() << "buttons " << open[0]->getButtonTexts().joinIntoString (", ");
            return testing::AssertionSuccess();
        }

        bool noDialog() { return dialogsOn (board).empty(); }

        /** The log's lines with their dates cut off ("yyyy-mm-dd hh:mm:ss  " in front of each, or
            "undated: " and the line where that is missing); none while there is no log. */
        juce::StringArray logEntries()
        {
            juce::StringArray lines, entries;
            lines.addLines (juce::File (processor().logFilePath()).loadFileAsString());
            lines.removeEmptyStrings();
            for (const auto& line : lines)
            {
                const auto dated = line.length() > 21 && line.substring (0, 19).containsOnly ("0123456789-: ") && line.substring (19, 21) == "  ";
                entries.add (dated ? line.substring (21) : "undated: " + line);
            }
            return entries;
        }

        void closeDialogs() { ui::PanelDialog::closeAll (board); }

        juce::File folder = home.home().getChildFile ("patterns");
        Board board;
        std::unique_ptr<ui::PatternEditor> panel = std::make_unique<ui::PatternEditor> (processor());
    };
}
