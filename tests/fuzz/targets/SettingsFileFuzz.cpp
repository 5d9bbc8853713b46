// The processor's settings file: read by the system's own reader only. Values that read, written
// again, read back the same keys in the same order; a file that does not read is moved aside
// byte for byte, never deleted, with a "Settings file: " sentence waiting, and the settings start
// empty and save into a new file.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/SettingsFile.h"

namespace
{
    using qarn::fuzz::check;

    bool sameInOrder (const qarn::SettingsValues& a, const qarn::SettingsValues& b)
    {
        return a.getAllKeys() == b.getAllKeys() && a.getAllValues() == b.getAllValues();
    }

    juce::File settingsFolder()
    {
        return qarn::fuzz::scratchFolder().getChildFile ("settings");
    }
}

QARN_FUZZ_TARGET (settingsFile)
{
    const auto read = qarn::fuzz::watched ("the settings reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::readSettingsBytes (data, size); });
    if (read.values)
    {
        const auto text = qarn::settingsFileText (*read.values);
        const auto again = qarn::readSettingsBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        check (again.values.has_value() && sameInOrder (*again.values, *read.values), "written settings read back the same", again.problem.toStdString() + "\n" + qarn::fuzz::shown (text));
    }
    else
    {
        qarn::fuzz::checkRefusal (read.problem.toStdString());
    }

    // The same bytes as the file on disk.
    const auto folder = settingsFolder();
    (void) folder.deleteRecursively();
    check (folder.createDirectory(), "the scratch folder is made");
    const auto file = folder.getChildFile ("Vantorel.settings");
    check (file.replaceWithData (data, size), "the scratch file is written");

    {
        qarn::SettingsFile settings (file);
        const auto problem = settings.takeProblem();

        if (read.values)
        {
            check (problem.isEmpty(), "a file that reads gives no sentence", problem.toStdString());
            for (int i = 0; i < read.values->size(); ++i)
                check (settings.getValue (read.values->getAllKeys()[i]) == read.values->getAllValues()[i], "the file's values are held");
        }
        else
        {
            qarn::fuzz::checkRefusal (problem.toStdString(), qarn::settingsFileLead);
            check (! file.exists(), "a file that does not read is moved aside", problem.toStdString());
            const auto aside = folder.getChildFile ("Vantorel (unreadable).settings");
            juce::MemoryBlock kept;
            check (aside.loadFileAsData (kept) && kept == juce::MemoryBlock (data, size), "the file moved aside keeps its bytes");
            check (! settings.containsKey ("showTooltips") && settings.getValue ("userScales").isEmpty(), "the settings start empty");
        }

        settings.setValue ("fuzzMark", "1");
        check (settings.saveIfNeeded(), "the settings save");
    }

    qarn::SettingsFile reopened (file);
    check (reopened.takeProblem().isEmpty() && reopened.getValue ("fuzzMark") == "1", "what was saved reads again");
    if (read.values)
        for (int i = 0; i < read.values->size(); ++i)
            check (reopened.getValue (read.values->getAllKeys()[i]) == read.values->getAllValues()[i] || read.values->getAllKeys()[i] == "fuzzMark",
                   "saving keeps every other value");
}
