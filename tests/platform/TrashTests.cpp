// The home trash in a temporary home: the two files a move leaves, taken names, a trash that
// cannot be made, a rename that fails, and file names of any characters.
#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <cerrno>
#include <sys/stat.h>

using qarn::platform::Trash;
using qarn::test::ScopedEnvironment;

namespace
{
    // Non-ASCII names go through CharPointer_UTF8, because juce::String's plain const char*
    // constructor is meant for ASCII text.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    /** %XX back to bytes, read as UTF-8; nothing else is decoded. */
    juce::String percentDecoded (const juce::String& text)
    {
        // Works on bytes rather than characters, since one character can take several escapes:
        // %C3%A9 becomes two bytes that read as one letter when the whole text is turned back into
        // a String.
        const auto bytes = text.toStdString();
        std::string decoded;

        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // An escape needs two characters after the percent sign, so in "%20" the test at i = 0
            // is 2 < 3. A percent sign too near the end is copied as it stands.
            if (bytes[i] == '%' && i + 2 < bytes.size())
            {
                // std::stoi throws if no hex digit follows, so a percent sign left unescaped
                // before other text fails the calling test instead of passing through.
                decoded += static_cast<char> (std::stoi (bytes.substr (i + 1, 2), nullptr, 16));
                // Moves to the second digit; the loop's own ++i then steps past it.
                i += 2;
            }
            else
            {
                decoded += bytes[i];
            }
        }

        return juce::String (decoded);
    }

    /** Not getChildFile: it reads a name starting with "~" as a home folder. */
    juce::File child (const juce::File& folder, const juce::String& name)
    {
        // The joined path begins with the folder's own absolute path, so a "~" in the name is no
        // longer at the front, where JUCE would expand it.
        return juce::File (folder.getFullPathName() + "/" + name);
    }

    // Permission bits of the item, or -1 if it cannot be read. No mode equals -1, so a missing
    // folder fails the comparison in the caller.
    int modeOf (const juce::File& item)
    {
        // The word struct is needed because a function named stat exists too; the empty braces
        // zero the fields.
        struct stat info
        {
        };
        // lstat describes a link itself, not what it points to, and the mask drops the file type
        // bits.
        return ::lstat (item.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 0777) : -1;
    }

    /** 1 May 2024, 14:03:59 local time (JUCE counts months from 0). */
    const juce::Time deletionTime (2024, 4, 1, 14, 3, 59, 0, true);

    // Member order matters: home comes first because the initialisers of the two folders below
    // call it.
    struct TrashFixture : public testing::Test
    {
        qarn::test::TempHome home;
        // Neither "data" nor "Trash" is made here, so each test decides what the trash finds:
        // nothing, existing folders, or a file in the way.
        juce::File trashFolder = home.home().getChildFile ("data/Trash");
        juce::File documents = home.home().getChildFile ("documents");

        void SetUp() override { ASSERT_TRUE (documents.createDirectory()); }

        // Writes the file under documents, replacing any content it had, and closes it on return,
        // so that callers read the complete text from disk.
        juce::File makeFile (const juce::String& name, const juce::String& text = "bytes of a preset")
        {
            // Written in place: replaceWithText's temporary sibling has a longer name than the
            // longest names tested take.
            const auto file = child (documents, name);
            // A FileOutputStream on an existing file starts at its end. Without the return to
            // position 0 and the truncate, a second call with the same name would append to the
            // old text.
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.writeText (text, false, false, nullptr));
            return file;
        }

        // File names in the info folder, sorted because a directory is listed in no fixed order. A
        // missing info folder gives an empty list, just as an empty one does.
        juce::StringArray infoNames() const
        {
            juce::StringArray names;
            for (const auto& entry : juce::RangedDirectoryIterator (trashFolder.getChildFile ("info"), false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());
            // The argument false keeps the sort case-sensitive. Digits sort before letters, so
            // "a.3.txt.trashinfo" comes before "a.txt.trashinfo".
            names.sort (false);
            return names;
        }
    };
}

TEST_F (TrashFixture, MovesTheFileAndWritesItsInfoInOwnerOnlyFolders)
{
    const auto file = makeFile ("My synth preset.vntrpreset");
    const auto outcome = Trash (trashFolder).moveToTrash (file, deletionTime);

    ASSERT_TRUE (outcome.moved) << outcome.error;
    EXPECT_EQ (outcome.error, "");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (outcome.trashedFile, trashFolder.getChildFile ("files/My synth preset.vntrpreset"));
    EXPECT_EQ (outcome.trashedFile.loadFileAsString(), "bytes of a preset");

    // The expected path escapes blanks alone, so the slashes must stay as they are and the
    // temporary home's own path must need no other escape.
    EXPECT_EQ (trashFolder.getChildFile ("info/My synth preset.vntrpreset.trashinfo").loadFileAsString(),
               "[Trash Info]\nPath=" + file.getFullPathName().replace (" ", "%20") + "\nDeletionDate=2024-05-01T14:03:59\n");

    // The empty name stands for the trash folder itself.
    for (const auto* folder : { "", "files", "info" })
    {
        SCOPED_TRACE (folder);
        // A plain create with 0777 under a umask of 022 would give 0755, so 0700 shows that the
        // mode was asked for when the folder was made.
        EXPECT_EQ (modeOf (trashFolder.getChildFile (folder)), 0700);
    }
}

TEST_F (TrashFixture, ExistingFoldersKeepTheirMode)
{
    for (const auto* folder : { "files", "info" })
    {
        // The chmod that follows is needed because the mode createDirectory gives depends on the
        // umask of whoever runs the tests.
        ASSERT_TRUE (trashFolder.getChildFile (folder).createDirectory());
        ::chmod (trashFolder.getChildFile (folder).getFullPathName().toRawUTF8(), 0755);
    }

    ASSERT_TRUE (Trash (trashFolder).moveToTrash (makeFile ("a.txt"), deletionTime).moved);
    EXPECT_EQ (modeOf (trashFolder.getChildFile ("files")), 0755);
    EXPECT_EQ (modeOf (trashFolder.getChildFile ("info")), 0755);
}

// A name counts as free when neither "files" nor "info" holds it. Here a.txt is taken in both,
// a.2.txt in "files" and a.3.txt in "info", so the second file becomes a.4.txt, with the number
// placed before the extension.
TEST_F (TrashFixture, ATakenNameGivesTheNextFreeOneAndLeavesTheOtherItemAlone)
{
    const Trash trash (trashFolder);
    ASSERT_TRUE (trash.moveToTrash (makeFile ("a.txt", "first"), deletionTime).moved);

    // A leftover in "files" without its info, and an info without its item, hold names too.
    ASSERT_TRUE (trashFolder.getChildFile ("files/a.2.txt").replaceWithText ("leftover"));
    ASSERT_TRUE (trashFolder.getChildFile ("info/a.3.txt.trashinfo").replaceWithText ("[Trash Info]\n"));

    // The same path can be written again because the first a.txt has moved away.
    const auto second = makeFile ("a.txt", "second");
    const auto outcome = trash.moveToTrash (second, deletionTime);

    ASSERT_TRUE (outcome.moved) << outcome.error;
    EXPECT_EQ (outcome.trashedFile.getFileName(), "a.4.txt");
    EXPECT_EQ (outcome.trashedFile.loadFileAsString(), "second");
    EXPECT_EQ (trashFolder.getChildFile ("files/a.txt").loadFileAsString(), "first");
    EXPECT_EQ (trashFolder.getChildFile ("files/a.2.txt").loadFileAsString(), "leftover");
    // The leftover a.2.txt gets no info of its own, and the info that held a.3.txt is still there.
    EXPECT_EQ (infoNames(), juce::StringArray ({ "a.3.txt.trashinfo", "a.4.txt.trashinfo", "a.txt.trashinfo" }));
    // The info records where the file came from, under its original name a.txt, not the numbered
    // name it has in the trash.
    EXPECT_TRUE (trashFolder.getChildFile ("info/a.4.txt.trashinfo").loadFileAsString().contains ("Path=" + second.getFullPathName() + "\n"));
}

TEST_F (TrashFixture, ATrashThatCannotBeMadeLeavesTheFile)
{
    // A file where a folder of the trash's path should be: even root cannot make it.
    const auto blocker = home.home().getChildFile ("data");
    // This file takes the place of the trash's parent folder, while documents lies beside it and
    // can still be written to.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto file = makeFile ("kept.vntrcal");

    const auto outcome = Trash (trashFolder).moveToTrash (file, deletionTime);

    EXPECT_FALSE (outcome.moved);
    // The message names both the folder that was wanted and the part of its path that stands in
    // the way.
    EXPECT_EQ (outcome.error, "Could not move " + file.getFullPathName() + " to the trash: the folder " + trashFolder.getFullPathName() + "/files cannot be made (" + blocker.getFullPathName() + " is not a folder).");
    EXPECT_EQ (file.loadFileAsString(), "bytes of a preset");
}

TEST_F (TrashFixture, AFailedRenameRemovesTheInfoAgainAndLeavesTheFile)
{
    const struct
    {
        // The name labels the trace, error is the errno the replaced rename returns, and reason is
        // the text expected after the common start of the message. EXDEV has wording of its own;
        // the EBUSY text is the system's, starting in lower case.
        const char* name;
        int error;
        const char* reason;
    } cases[] = {
        { "another file system", EXDEV, "it lies on another file system than the trash" },
        { "a busy file", EBUSY, "device or resource busy" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = makeFile ("preset.vntrpreset");
        int renames = 0;
        // The second constructor argument replaces the rename. It moves nothing and returns an
        // errno value, so both failures can be tested without a second file system or a busy file.
        const Trash trash (trashFolder, [&] (const juce::File&, const juce::File&)
                           {
                               ++renames;
                               return c.error; });

        const auto outcome = trash.moveToTrash (file, deletionTime);

        EXPECT_FALSE (outcome.moved);
        EXPECT_EQ (outcome.error, "Could not move " + file.getFullPathName() + " to the trash: " + c.reason + ".");
        // One call shows that these errors end the move: they are not taken for a name in use,
        // which would lead to a try with the next number.
        EXPECT_EQ (renames, 1);
        EXPECT_EQ (file.loadFileAsString(), "bytes of a preset");
        // An info left behind would describe an item that is not in the trash, and would also hold
        // its name against later moves.
        EXPECT_TRUE (infoNames().isEmpty());
    }
}

// Unlike the test above, this one uses the real rename. The folder to be trashed is the parent of
// the trash, so its destination would lie inside itself.
TEST_F (TrashFixture, ARenameTheFileSystemRefusesRemovesTheInfoAgain)
{
    // A folder cannot move into itself: the file system's own rename fails, for root too.
    const auto folder = trashFolder.getParentDirectory();
    // The folder must exist, or the move would end with the message for a missing file before any
    // rename.
    ASSERT_TRUE (folder.createDirectory());

    const auto outcome = Trash (trashFolder).moveToTrash (folder, deletionTime);

    EXPECT_FALSE (outcome.moved);
    // Just the start is compared, because the reason that follows depends on the error the system
    // gives.
    EXPECT_TRUE (outcome.error.startsWith ("Could not move " + folder.getFullPathName() + " to the trash: ")) << outcome.error;
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (infoNames().isEmpty());
}

TEST_F (TrashFixture, AMissingFileIsReportedAndNoTrashIsMade)
{
    const auto missing = documents.getChildFile ("gone.vntrpreset");
    const auto outcome = Trash (trashFolder).moveToTrash (missing, deletionTime);

    EXPECT_FALSE (outcome.moved);
    EXPECT_EQ (outcome.error, "Could not move " + missing.getFullPathName() + " to the trash: it does not exist.");
    // The check for the file has to come before the trash folders are made, so a mistaken call
    // leaves nothing behind.
    EXPECT_FALSE (trashFolder.exists());
}

TEST_F (TrashFixture, ALinkIsTrashedItselfAndItsTargetStays)
{
    const auto target = makeFile ("target.txt", "the target");
    const auto link = documents.getChildFile ("link.txt");
    // The object is the target and the argument is the place of the new link; false means that an
    // existing file there is not replaced.
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    const auto outcome = Trash (trashFolder).moveToTrash (link, deletionTime);

    ASSERT_TRUE (outcome.moved) << outcome.error;
    EXPECT_TRUE (outcome.trashedFile.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "the target");
    // Asks about the link itself. exists() follows links, so it would also be false for a link
    // left dangling after its target had moved.
    EXPECT_FALSE (link.isSymbolicLink());
}

TEST_F (TrashFixture, NamesOfAnyCharactersKeepTheirPathAndAWellFormedInfo)
{
    // The last two names test the length limit. 244 + 11 is 255 bytes, and 127 letters of two
    // bytes are 254: both are valid file names, but neither leaves room for ".trashinfo", so the
    // trash must shorten them.
    const juce::String names[] = {
        "with  blanks .txt",
        "100%.vntrpreset",
        utf8 ("Na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9.vntrcal"),
        "line\nbreak",
        "#?&=+;,[]{}$@\"<>|.txt",
        "back\\slash",
        "~tilde",
        ".hidden",
        "..dots..",
        "no-extension",
        juce::String::repeatedString ("x", 244) + ".vntrpreset",
        juce::String::repeatedString (utf8 ("\xc3\xa9"), 127),
    };

    const Trash trash (trashFolder);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        const auto file = makeFile (name);
        // makeFile reports a failed write with EXPECT and carries on, so the test stops here if
        // the file system did not take the name.
        ASSERT_TRUE (file.existsAsFile());
        const auto path = file.getFullPathName();

        const auto outcome = trash.moveToTrash (file, deletionTime);
        ASSERT_TRUE (outcome.moved) << outcome.error;
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (outcome.trashedFile.loadFileAsString(), "bytes of a preset");
        // The 10 is the length of ".trashinfo", and 255 bytes is the usual limit for one file
        // name, so the name in "files" may take at most 245.
        EXPECT_LE (outcome.trashedFile.getFileName().getNumBytesAsUTF8() + 10, 255u);

        // Built with child because the trashed name may begin with "~".
        const auto info = child (trashFolder.getChildFile ("info"), outcome.trashedFile.getFileName() + ".trashinfo");
        const auto lines = juce::StringArray::fromLines (info.loadFileAsString());
        // A raw line feed from the name "line\nbreak" would add a line here, so this count also
        // checks that it was escaped.
        ASSERT_EQ (lines.size(), 4);   // three lines and the empty text after the last line feed
        EXPECT_EQ (lines[0], "[Trash Info]");
        ASSERT_TRUE (lines[1].startsWith ("Path="));
        EXPECT_TRUE (lines[1].substring (5).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-_.!~*'()%"));
        // The round trip must give the original path, even where the name in the trash was
        // shortened. For "100%.vntrpreset" it needs the percent sign itself escaped, as %25.
        EXPECT_EQ (percentDecoded (lines[1].substring (5)), path);
        EXPECT_EQ (lines[2], "DeletionDate=2024-05-01T14:03:59");
    }
}

TEST (HomeTrashFolder, FollowsAnAbsoluteDataHomeElseTheHomeFolder)
{
    qarn::test::TempHome home;
    const auto inHome = home.home().getChildFile (".local/share/Trash");

    {
        // Each case has a block of its own, so that one ScopedEnvironment is destroyed before the
        // next is made.
        ScopedEnvironment dataHome ("XDG_DATA_HOME", "/somewhere/data");
        EXPECT_EQ (Trash::homeTrashFolder(), juce::File ("/somewhere/data/Trash"));
    }
    {
        // A relative value is ignored rather than resolved against the working directory, which
        // would put the trash wherever the program was started.
        ScopedEnvironment dataHome ("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ (Trash::homeTrashFolder(), inHome);
    }
    {
        ScopedEnvironment dataHome ("XDG_DATA_HOME", "");
        EXPECT_EQ (Trash::homeTrashFolder(), inHome);
    }
    {
        ScopedEnvironment dataHome ("XDG_DATA_HOME", nullptr);
        EXPECT_EQ (Trash::homeTrashFolder(), inHome);

        const auto file = home.home().getChildFile ("old.vntrpreset");
        ASSERT_TRUE (file.replaceWithText ("old"));
        // The setting above is still in force here, so the free function finds the trash in the
        // temporary home. It takes no time, which is why the deletion date is not checked.
        const auto outcome = qarn::platform::moveToHomeTrash (file);
        ASSERT_TRUE (outcome.moved) << outcome.error;
        EXPECT_EQ (outcome.trashedFile, inHome.getChildFile ("files/old.vntrpreset"));
        EXPECT_TRUE (inHome.getChildFile ("info/old.vntrpreset.trashinfo").existsAsFile());
    }
}
