// The settings file's own reader and writer: JUCE's properties form read strictly, values never
// parsed, and a file that does not read moved aside under a new name, never lost.
#include <gtest/gtest.h>

#include "storage/SettingsFile.h"
#include "support/TempHome.h"

namespace
{
    using qarn::SettingsFile;

    // Gives each test a temporary home with an empty settings folder. The folder exists from the
    // start but the settings file does not, so a test without a call to write starts from a
    // missing file.
    class SettingsFileTest : public testing::Test
    {
    protected:
        // These three members are initialised in the order they are declared, and each path is
        // built from the one above, so they must stay in this order.
        qarn::test::TempHome home;
        juce::File folder = home.home().getChildFile ("settings");
        juce::File file = folder.getChildFile ("Vantorel.settings");

        SettingsFileTest() { folder.createDirectory(); }

        // A failed ASSERT leaves only this helper, not the test that called it. The length comes
        // from the string's size, so zero bytes inside the text reach the file too.
        void write (const std::string& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }
    };

    // The declaration and blank line before the root, with CRLF line ends. Texts in the later
    // tests leave it out and are still read.
    const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
}

TEST_F (SettingsFileTest, ReadsBothFormsOfJucesPropertiesFileAndKeepsTheKeysInOrder)
{
    // One key has its value in the val attribute, one as a child element, and one has an empty
    // val.
    write (std::string (header) + "<PROPERTIES>\r\n  <VALUE name=\"showTooltips\" val=\"0\"/>\r\n"
                                  "  <VALUE name=\"userScales\">\r\n    <Scales><Scale name=\"a &amp; b\" mask=\"5\"/></Scales>\r\n  </VALUE>\r\n"
                                  "  <VALUE name=\"empty\" val=\"\"/>\r\n</PROPERTIES>\r\n");
    SettingsFile settings (file);
    EXPECT_EQ (settings.takeProblem(), "");
    // The fallback is the opposite of the stored "0", so false can only have come from the file;
    // the absent key below returns its fallback.
    EXPECT_FALSE (settings.getBoolValue ("showTooltips", true));
    EXPECT_TRUE (settings.getBoolValue ("absent", true));
    // The white space around the element is dropped, but its inside stays as text: &amp; is not
    // turned into a bare ampersand.
    EXPECT_EQ (settings.getValue ("userScales"), "<Scales><Scale name=\"a &amp; b\" mask=\"5\"/></Scales>");
    EXPECT_TRUE (settings.containsKey ("empty"));

    // The bytes are read a second time through readSettingsBytes because its result lists all the
    // keys, which shows their order.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto read = qarn::readSettingsBytes (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.values.has_value());
    EXPECT_EQ (read.values->getAllKeys(), juce::StringArray ({ "showTooltips", "userScales", "empty" }));
}

TEST_F (SettingsFileTest, ValuesGoOutAsTheyCameWithoutBeingParsedAgain)
{
    // JUCE's properties file parsed every value again when it saved: this one hung the save.
    const juce::String values[] = { "<a><?p?>x</a>", "line\r\nbreak\ttab \"quotes\" & <brackets>", juce::CharPointer_UTF8 ("\xc3\xbc\xf0\x9f\x8e\x9b"), "<Scales/>" };
    {
        // The block ends this object before the file is opened again, so the values checked below
        // come from disk and not from its memory.
        SettingsFile settings (file);
        for (int i = 0; i < 4; ++i)
            settings.setValue ("key" + juce::String (i), values[i]);
        settings.setValue ("flag", true);
        EXPECT_TRUE (settings.saveIfNeeded());
    }

    SettingsFile again (file);
    EXPECT_EQ (again.takeProblem(), "");
    // XML turns a raw tab or line break in an attribute into a space, so values[1] only comes back
    // equal if such characters are escaped on the way out.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (again.getValue ("key" + juce::String (i)), values[i]);
    EXPECT_EQ (again.getValue ("flag"), "1");

    // A reload takes what another instance wrote, removals included.
    {
        // This instance loads the file for itself. Its removal of key0 reaches the first instance
        // only through the reload below.
        SettingsFile other (file);
        other.removeValue ("key0");
        EXPECT_TRUE (other.saveIfNeeded());
    }
    EXPECT_TRUE (again.reload());
    EXPECT_FALSE (again.containsKey ("key0"));
}

// JUCE's properties file read past its buffer on the first, looped for ever on the second, crashed
// its writer on the third and took the binary form without a screen.
TEST_F (SettingsFileTest, AFileThatDoesNotReadIsMovedAsideWithItsSentenceAndTheSettingsStartEmpty)
{
    const struct
    {
        const char* name;
        std::string bytes;
        // The reason alone; the test puts it between the brackets of the full sentence.
        const char* why;
    } cases[] = {
        { "a stray byte after the root", "<PROPERTIES>\xff<VALUE name=\"a\" val=\"1\"/></PROPERTIES>", "it is not whole UTF-8 or UTF-16 text" },
        { "an unknown instruction", "<PROPERTIES><?"
                                    "?>l",
          "it is not well-formed XML" },
        { "text and then an element in a value", "<PROPERTIES><VALUE name=\"k\"><a>t<b><c/></b></a>x</VALUE></PROPERTIES>", "the key \"k\" holds something other than one element" },
        { "the binary form", std::string ("PROP\x01\x00\x00\x00k\x00v\x00", 12), "it is in JUCE's binary form, which this system never writes" },
        { "another root", "<Settings/>", "it holds no <PROPERTIES>" },
        { "a key twice", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"a\" val=\"2\"/></PROPERTIES>", "it holds the key \"a\" twice" },
        { "a key without a name", "<PROPERTIES><VALUE val=\"1\"/></PROPERTIES>", "a <VALUE> has no name" },
        { "an attribute a settings file never has", "<PROPERTIES><VALUE name=\"a\" val=\"1\" other=\"2\"/></PROPERTIES>", "the key \"a\" has the attribute \"other\", which a settings file never holds" },
        { "another element", "<PROPERTIES><VALUES/></PROPERTIES>", "it holds <VALUES> where only <VALUE> belongs" },
        { "a value both ways", "<PROPERTIES><VALUE name=\"a\" val=\"1\"><b/></VALUE></PROPERTIES>", "the key \"a\" holds no value or two" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without a fresh folder, the file set aside by the previous case would still hold the
        // name, and this one would be kept as "unreadable 2".
        folder.deleteRecursively();
        folder.createDirectory();
        write (c.bytes);

        SettingsFile settings (file);
        const auto aside = folder.getChildFile ("Vantorel (unreadable).settings");
        EXPECT_EQ (settings.takeProblem(), "Settings file: " + file.getFullPathName() + " could not be read (" + c.why + "); it was kept beside it as Vantorel (unreadable).settings.");
        EXPECT_EQ (settings.takeProblem(), "") << "the sentence is given once";
        EXPECT_FALSE (file.exists());

        // The kept file must match byte for byte, including bytes that are not valid text.
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        // Several cases hold a readable value for "a" before or beside the fault. None of it is
        // taken over: a file is read whole or not at all.
        EXPECT_FALSE (settings.containsKey ("a"));

        // Once the bad file is out of the way its path is free, so saving works again and creates
        // a new file there.
        settings.setValue ("showTooltips", false);
        EXPECT_TRUE (settings.saveIfNeeded());
        EXPECT_EQ (SettingsFile (file).getValue ("showTooltips"), "0");
    }

    // A second file that does not read is kept under a free name.
    write ("not XML");
    // The last case left its file under the first name, so this one gets the number 2 and the
    // earlier copy stays.
    SettingsFile settings (file);
    const auto problem = settings.takeProblem();
    EXPECT_TRUE (problem.endsWith ("it was kept beside it as Vantorel (unreadable 2).settings.")) << problem;
    EXPECT_TRUE (folder.getChildFile ("Vantorel (unreadable).settings").existsAsFile());
}

TEST_F (SettingsFileTest, WhatCannotBeMovedAsideIsNeverSavedOver)
{
    ASSERT_TRUE (file.createDirectory());   // a folder where the file belongs
    SettingsFile settings (file);
    EXPECT_EQ (settings.takeProblem(), "Settings file: " + file.getFullPathName() + " could not be read (it is a folder); it could not be moved aside, so no setting is saved over it.");
    settings.setValue ("showTooltips", false);
    // Unlike a file that was moved aside, this one still blocks its path, so the save reports
    // failure although a changed value is waiting.
    EXPECT_FALSE (settings.saveIfNeeded());
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (settings.getValue ("showTooltips"), "0") << "held for this run";
}

TEST_F (SettingsFileTest, NoFileAndAnEmptyFileReadAsNoKeys)
{
    SettingsFile missing (file);
    EXPECT_EQ (missing.takeProblem(), "");
    EXPECT_TRUE (missing.saveIfNeeded()) << "nothing to save";
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.create());
    SettingsFile empty (file);
    EXPECT_EQ (empty.takeProblem(), "");
    // An empty file has no root element, yet it counts as holding no keys and stays where it is,
    // while the text "not XML" was moved aside.
    EXPECT_TRUE (file.existsAsFile());
}

// Each key is held once, compared with its case; the second copy of a key is refused before
// anything else about it, a fault in an earlier key before the copy.
TEST (SettingsFileRead, KeysAreHeldOnceWithTheirCase)
{
    const auto document = [] (const std::string& values)
    { return "<PROPERTIES>" + values + "</PROPERTIES>"; };
    // Forty characters is where a key is cut in a problem sentence: the 41-character key in the
    // last case is reported as these forty and "...". Comparison still uses the whole key, so two
    // keys that differ only in character 41 are both kept.
    const std::string longKey (40, 'k');
    std::string manyThenTheFirstAgain;
    for (int i = 0; i < 1000; ++i)
        manyThenTheFirstAgain += "<VALUE name=\"key" + std::to_string (i) + "\" val=\"" + std::to_string (i) + "\"/>";
    // The copy comes a thousand keys after the first key0, so a check against only nearby keys
    // would miss it.
    manyThenTheFirstAgain += "<VALUE name=\"key0\" val=\"again\"/>";

    const struct
    {
        const char* name;
        std::string text;
        juce::StringArray keys, values;
        // Empty means the text must read; otherwise keys and values are left blank and not
        // compared.
        juce::String problem;
    } cases[] = {
        { "keys that differ in case", document ("<VALUE name=\"a\" val=\"1\"/><VALUE name=\"A\" val=\"2\"/>"), { "a", "A" }, { "1", "2" }, {} },
        { "keys alike in the first 40 characters", document ("<VALUE name=\"" + longKey + "1\" val=\"1\"/><VALUE name=\"" + longKey + "2\" val=\"2\"/>"), { juce::String (longKey) + "1", juce::String (longKey) + "2" }, { "1", "2" }, {} },
        { "a key again after others", document ("<VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"2\"/><VALUE name=\"c\" val=\"3\"/><VALUE name=\"a\" val=\"1\"/>"), {}, {}, "it holds the key \"a\" twice" },
        { "the copy of a key among many", document (manyThenTheFirstAgain), {}, {}, "it holds the key \"key0\" twice" },
        { "a copy that is faulty itself", document ("<VALUE name=\"a\" val=\"1\"/><VALUE name=\"a\" val=\"1\" other=\"2\"/>"), {}, {}, "it holds the key \"a\" twice" },
        { "a fault before the copy", document ("<VALUE name=\"a\" val=\"1\" other=\"2\"/><VALUE name=\"a\" val=\"1\"/>"), {}, {}, "the key \"a\" has the attribute \"other\", which a settings file never holds" },
        { "a long key twice", document ("<VALUE name=\"" + longKey + "x\" val=\"1\"/><VALUE name=\"" + longKey + "x\" val=\"2\"/>"), {}, {}, "it holds the key \"" + juce::String (longKey) + "...\" twice" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = qarn::readSettingsBytes (c.text.data(), c.text.size());
        EXPECT_EQ (read.problem, c.problem);
        if (c.problem.isNotEmpty())
            continue;
        ASSERT_TRUE (read.values.has_value());
        EXPECT_EQ (read.values->getAllKeys(), c.keys);
        EXPECT_EQ (read.values->getAllValues(), c.values);
    }
}

// A removed key leaves the others where they stood, each with its own value, and comes back at
// the end when set again.
TEST_F (SettingsFileTest, RemovingAKeyKeepsTheOthersInOrderWithTheirValues)
{
    {
        SettingsFile settings (file);
        for (const auto* key : { "a", "b", "c", "d" })
            settings.setValue (key, juce::String (key) + key);
        settings.removeValue ("b");
        // Removing "b" moves "c" from index 2 to 1. A lookup still using the old index would
        // return "dd" here.
        EXPECT_EQ (settings.getValue ("c"), "cc");
        EXPECT_EQ (settings.getValue ("d"), "dd");
        EXPECT_FALSE (settings.containsKey ("b"));
        settings.setValue ("b", "again");
        // Setting a key that is present replaces its value in place, so "c" stays ahead of "d",
        // while "b", removed and set again, goes last.
        settings.setValue ("c", "changed");
        EXPECT_TRUE (settings.saveIfNeeded());
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto read = qarn::readSettingsBytes (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.values.has_value());
    EXPECT_EQ (read.values->getAllKeys(), juce::StringArray ({ "a", "c", "d", "b" }));
    EXPECT_EQ (read.values->getAllValues(), juce::StringArray ({ "aa", "changed", "dd", "again" }));
}
