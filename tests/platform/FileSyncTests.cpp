// Flushing files and folders to the disk: success for what exists, a sentence for what does not.
#include <gtest/gtest.h>

#include "platform/FileSync.h"
#include "support/TempHome.h"

using namespace qarn::platform;

TEST (FileSync, FlushesAWrittenFileAndItsFolder)
{
    qarn::test::TempHome home;
    const auto file = home.home().getChildFile ("TB03_PTN1_01.PRM");
    ASSERT_TRUE (file.replaceWithText ("STEP 01\n"));

    EXPECT_EQ (flushFileToDisk (file), "");
    // The folder is flushed as well as the file, because on POSIX systems a new file's name
    // belongs to the folder and is not covered by flushing the file.
    EXPECT_EQ (flushFolderToDisk (home.home()), "");
}

TEST (FileSync, WhatCannotBeFlushedGivesASentenceNamingIt)
{
    qarn::test::TempHome home;
    // BACKUP is not created either, so this one path serves both as a missing file and, through
    // its parent, as a missing folder.
    const auto missing = home.home().getChildFile ("BACKUP/TB03_PTN1_01.PRM");
    const auto file = home.home().getChildFile ("a file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_EQ (flushFileToDisk (missing), "Could not flush " + missing.getFullPathName() + " to the disk: no such file or directory.");
    EXPECT_EQ (flushFolderToDisk (missing.getParentDirectory()),
               "Could not flush " + missing.getParentDirectory().getFullPathName() + " to the disk: no such file or directory.");
    // The path exists but is a file, which has to be told apart from a missing folder in the
    // sentence.
    EXPECT_EQ (flushFolderToDisk (file), "Could not flush " + file.getFullPathName() + " to the disk: not a directory.");
}
