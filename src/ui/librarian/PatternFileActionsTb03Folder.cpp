// The pattern file actions' access to the TB-03's BACKUP folder: finding the drive or asking for
// it, the folder chooser, the offer to eject after a write, and the eject itself, which runs off
// the message thread and posts its verdict back.
#include "ui/librarian/PatternFileActions.h"

#include "platform/Clock.h"
#include "platform/ProgramRunner.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"

namespace qarn::ui
{
    namespace
    {
        // The closing sentences promise a status line below the text and a Continue button that
        // works once the drive is there. withTb03Folder supplies both, so this wording and that
        // dialog's buttons have to change together.
        const juce::String connectMessage =
            "The TB-03 is not connected as a drive. Its patterns can only go in and out that way (it takes no patterns over MIDI). To connect "
            "it:\n\n1. Switch the TB-03 off.\n2. Connect it to this computer with a USB cable.\n3. Hold [RUN/STOP] and switch the TB-03 on.\n4. "
            "Wait for a drive named TB-03 to appear (in your file manager). Its 96 patterns are in its BACKUP folder.\n\nAfter step 3 the "
            "computer takes a few seconds, sometimes ten or more, to load the drive: the line below says when it is there, and Continue works "
            "from then. Or choose a folder on this computer instead (a copy of a TB-03's BACKUP folder).";
    }

    // Joins the real process runner, the machine's clock and its mount table into one ejector. The
    // runner is a function static, made on the first call and kept until the program ends, so it
    // outlives the call that made it.
    std::unique_ptr<platform::DriveEjector> PatternFileActions::makeMachineEjector()
    {
        // One runner for every editor: it keeps no state between runs.
        static platform::ChildProcessRunner runner (platform::Clock::machine());
        return std::make_unique<platform::DriveEjector> (runner, platform::Clock::machine(), platform::readMachineMountTable);
    }

    // Searches afresh through tb03Sources on every call, so a drive plugged in or pulled out since
    // the last call is noticed. An empty juce::File stands for no drive, and the callers test for
    // exactly that.
    juce::File PatternFileActions::findTb03Drive() const
    {
        const auto drive = platform::Tb03DriveLocator (tb03Sources).find();
        return drive ? drive->backupFolder() : juce::File();
    }

    // Fills line in both cases; the return value alone says whether the drive is there. The
    // connect dialog gets it as its status source, so each call looks for the drive again.
    bool PatternFileActions::tb03DriveStatusText (juce::String& line) const
    {
        const auto folder = findTb03Drive();
        if (folder == juce::File())
        {
            line = "TB-03 drive: not loaded yet (waiting for it...)";
            return false;
        }
        line = "TB-03 drive: LOADED (" + folder.getFullPathName() + ")";
        return true;
    }

    // With the drive present, then runs before this returns. Otherwise it runs later, after an
    // answer to the dialog, or not at all on Cancel. Callers must therefore put everything that
    // needs the folder into then and must not assume on return that it has run.
    void PatternFileActions::withTb03Folder (std::function<void (juce::File)> then)
    {
        if (const auto folder = findTb03Drive(); folder != juce::File())
        {
            // chooseTb03Folder falls back on this when it finds no drive, provided the folder
            // still exists by then.
            lastTb03Folder = folder;
            then (folder);
            return;
        }

        // The dialog may be answered after this object is gone, so its callbacks hold a weak
        // reference and do nothing in that case.
        const auto safe = juce::WeakReference<PatternFileActions> (this);
        auto* dialog = PanelDialog::show (&anchor, "Connect the TB-03", connectMessage, { "Continue", "Choose a folder...", "Cancel" },
                                          [safe, then] (int button)
                                          {
                                              if (safe == nullptr)
                                                  return;
                                              // Continue starts the search over: a drive that has
                                              // loaded meanwhile goes straight to then, and one
                                              // still missing brings the same dialog up again.
                                              // Cancel matches neither branch, so then is dropped.
                                              if (button == 0)
                                                  safe->withTb03Folder (then);
                                              else if (button == 1)
                                                  safe->chooseTb03Folder (then);
                                          });
        // The source also returns false once this object is gone, so the dialog is not told of a
        // drive that nothing can look up any more.
        if (dialog != nullptr)
            dialog->setStatusSource ([safe] (juce::String& line)
                                     { return safe != nullptr && safe->tb03DriveStatusText (line); });
    }

    void PatternFileActions::chooseTb03Folder (std::function<void (juce::File)> then)
    {
        // The starting folder is the first that applies: the drive's BACKUP folder, the last TB-03
        // folder if it still exists, then lastFolder, which is passed on without a check.
        auto start = findTb03Drive();
        if (! start.isDirectory())
            start = lastTb03Folder.isDirectory() ? lastTb03Folder : lastFolder;

        launchChooser ({ "Choose the TB-03's BACKUP folder (on the TB-03 drive)", start, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories },
                       [this, then = std::move (then)] (const juce::File& picked)
                       { onTb03FolderChosen (picked, then); });
    }

    void PatternFileActions::onTb03FolderChosen (const juce::File& picked, const std::function<void (juce::File)>& then)
    {
        // An empty path means nothing was picked: then is not called and lastTb03Folder keeps its
        // value.
        if (picked.getFullPathName().isEmpty())
            return;

        // The drive's top folder is accepted as well as BACKUP itself. With /media/TB-03 picked,
        // the first pattern file is not directly inside but a BACKUP folder is, so the result is
        // /media/TB-03/BACKUP. A folder that holds the pattern file is taken as it is, and one
        // with neither passes through unchanged, so then has to cope with a folder without
        // patterns.
        auto folder = picked;
        if (! platform::findChildIgnoringCase (picked, "TB03_PTN1_01.PRM").exists() && picked.getChildFile ("BACKUP").isDirectory())
            folder = picked.getChildFile ("BACKUP");

        lastTb03Folder = folder;
        then (folder);
    }

    // The text says that nothing was written, so this may only be called before the first write to
    // the TB-03's folder.
    void PatternFileActions::showBackupFailure (const Tb03Backup& backup)
    {
        showMessage (&anchor, "Nothing written",
                     "Could not save a copy of the TB-03's BACKUP folder in " + backup.folder.getFullPathName() + ", so nothing was written to the TB-03.");
    }

    // Ejecting is offered only when the folder just written is the BACKUP folder of the drive
    // found now. A save into a copy on the computer, or to a drive that has gone since, gets the
    // plain report.
    void PatternFileActions::offerTb03Eject (const juce::File& folder, const juce::String& report)
    {
        const auto drive = findTb03Drive();
        if (drive == juce::File() || drive != folder)
        {
            showMessage (&anchor, "Saved", report);
            return;
        }

        PanelDialog::show (&anchor, "Saved to the TB-03",
                           report + "\n\nEject the TB-03 drive now, so the TB-03 can load what was saved? Or save more patterns to it first.",
                           { "Eject the TB-03", "Save more first" },
                           [safe = juce::WeakReference<PatternFileActions> (this), folder] (int button)
                           {
                               if (safe != nullptr)
                                   safe->onTb03EjectChoice (button, folder);
                           });
    }

    void PatternFileActions::onTb03EjectChoice (int button, const juce::File& folder)
    {
        // Only button 0 ejects; any other number leaves the drive mounted and explains how to
        // finish by hand.
        if (button == 0)
        {
            ejectTb03Drive (folder);
            return;
        }
        showMessage (&anchor, "The TB-03 is still connected",
                     "Save more patterns to it, then eject it (the last save offers it again, or eject the TB-03 drive yourself), press [TAP] on the "
                     "TB-03, wait until its lights stop blinking, and switch it off and on.");
    }

    void PatternFileActions::ejectTb03Drive (const juce::File& folder)
    {
        // The drive is the mount whose mount point holds the folder; a folder elsewhere has none,
        // and the ejector says so.
        platform::MountEntry mount;
        // The located drive wins when its BACKUP folder is the one given. Otherwise the mount
        // table is searched for a mount point equal to the folder's parent: /media/TB-03/BACKUP
        // needs an entry for /media/TB-03. Whole paths are compared, and the last matching entry
        // counts. Without a match, mount stays as constructed.
        if (const auto drive = platform::Tb03DriveLocator (tb03Sources).find(); drive && drive->backupFolder() == folder)
            mount = drive->mount;
        else if (tb03Sources.readMountTable)
            for (const auto& entry : platform::parseMountTable (tb03Sources.readMountTable()))
                if (entry.mountPoint == folder.getParentDirectory().getFullPathName())
                    mount = entry;

        tb03EjectTicket = tb03Ejector->ejectAsync (
            mount, [safe = juce::WeakReference<PatternFileActions> (this)] (platform::EjectVerdict verdict)
            {
                                                       if (safe != nullptr)
                                                           safe->showTb03EjectVerdict (verdict); },
            tb03EjectPost);
    }

    void PatternFileActions::showTb03EjectVerdict (const platform::EjectVerdict& verdict)
    {
        if (verdict.ejected)
        {
            showMessage (&anchor, "TB-03 ejected: now load the patterns",
                         "The TB-03 drive is ejected. Now, on the TB-03:\n\n1. Press [TAP]. Its lights blink while it loads the BACKUP folder into its "
                         "memory.\n2. Wait until they stop blinking.\n3. Switch it off, then on again.\n\nThe patterns you saved are then in the TB-03.");
            return;
        }

        juce::String text = "The TB-03 drive could not be ejected (something may still be using it). Eject it yourself (in your file manager), then "
                            "on the TB-03: press [TAP], wait until its lights stop blinking, and switch it off and on.";
        // The reason is added as a last paragraph and only when there is one, so the steps for
        // ejecting by hand come first either way.
        if (verdict.reason.isNotEmpty())
            text << "\n\n"
                 << verdict.reason;
        showMessage (&anchor, "Not ejected", text);
    }
}
