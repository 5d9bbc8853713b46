// The unit strip's fly-outs: their rows, the call-out box and its closing, and the bank list's
// two file choosers.
#include "ui/librarian/UnitStrip.h"

#include "device/UnitReadRun.h"
#include "librarian/formats/FormatTexts.h"
#include "platform/UserFolders.h"
#include "processor/PluginProcessor.h"
#include "transfers/ControllerTexts.h"
#include "ui/kit/Seams.h"
#include "ui/librarian/ActionList.h"
#include "ui/ports/MidiPortsPanel.h"

#include <vector>

namespace qarn::ui
{
    namespace
    {
        using StripAction = std::function<void (UnitStrip&)>;
        using Hook = std::function<void()> UnitStrip::*;

        /** A row's action: inner(strip) while the strip exists, nothing once it is gone. It holds
            the strip only, never the list. */
        std::function<void()> guardedStripAction (juce::Component::SafePointer<UnitStrip> strip, std::function<void (UnitStrip&)> inner)
        {
            // The list is built and torn down apart from the strip, so the closure keeps a
            // SafePointer, which turns null when the strip is deleted, where a plain reference
            // would dangle.
            return [strip, inner = std::move (inner)]
            {
                // The pointer is looked up at the click, not at the build. The second test matters
                // because calling an empty std::function throws.
                if (auto* live = strip.getComponent(); live != nullptr && inner != nullptr)
                    inner (*live);
            };
        }

        /** Given to a fly-out's box for its modal state: when the box leaves it, the fly-out
            closes, but only while the strip and the box exist and the box is still the strip's.
            A box that another fly-out replaced meanwhile is left alone. */
        class FlyoutModalCallback : public juce::ModalComponentManager::Callback
        {
        public:
            // Both arguments become weak pointers here, so the callback keeps neither the strip
            // nor the box alive.
            FlyoutModalCallback (UnitStrip& s, juce::CallOutBox& b)
                : strip (&s),
                  box (&b)
            {
            }

            // The result code is ignored: however the modal state ended, what counts is whether
            // this box is still the open one.
            void modalStateFinished (int) override
            {
                // The strip is tested before its flyout is read. The box needs its own test,
                // because a deleted box and an already cleared boxPointer are both null and would
                // compare equal.
                if (strip != nullptr && box != nullptr && strip->flyout.boxPointer == box.getComponent())
                    strip->closeFlyout();
            }

        private:
            // The modal manager owns this callback and may run it after the strip or the box is
            // gone, hence weak pointers for both.
            juce::Component::SafePointer<UnitStrip> strip;
            juce::Component::SafePointer<juce::CallOutBox> box;
        };

        // Declared ahead because bankRows names the two choosers; their bodies stand in the
        // unnamed namespace reopened at the end, after launch, which they use.
        void chooseBackupFolder (UnitStrip& strip);
        void chooseBackupToLoad (UnitStrip& strip);

        // Takes the place of a unit row's description while the ports are closed, so the disabled
        // row itself says what to do.
        constexpr auto portsReason = "Choose the unit's MIDI ports first (midi).";
        constexpr auto backupFolderTitle = "Choose where to save the backup (a new folder is made inside it)";
        constexpr auto loadBackupTitle = "Load into the memory: a .vntr memory file, a backup's all.syx, or any .syx of pattern dumps";
        // The file chooser takes several wildcards in one string, parted by semicolons.
        constexpr auto loadBackupPatterns = "*.vntr;*.syx";

        /** Runs a copy of the hook: the hook may replace itself while it runs. An empty one does
            nothing. */
        StripAction runHook (Hook hook)
        {
            // Only the pointer to the member is captured, so the hook is looked up in the strip at
            // the click. A hook filled or exchanged after the list was built is therefore the one
            // that runs.
            return [hook] (UnitStrip& strip)
            {
                if (const auto action = strip.*hook; action != nullptr)
                    action();
            };
        }

        // Turns a call on the controller into a strip action. The controller is fetched from the
        // strip at the click, so the row holds no reference to it and the strip guard in row
        // covers both.
        template <typename Call>
        StripAction onController (Call call)
        {
            return [call] (UnitStrip& strip)
            { call (strip.getDeviceController()); };
        }

        /** What the rows of both lists need to know, as it is when the fly-out opens. */
        struct Moment
        {
            juce::String label;   // the current slot's, 1-A1 ... 4-B8
            int group = 1;        // 1-4
            int pattern = 1;      // 1-16
            // Decides both the enabled state of the unit rows and whether they show their own text
            // or the reason.
            bool ready = false;
            juce::String reason;   // why the TD-3-MO rows are disabled; empty while ready
        };

        // Takes one snapshot for a whole list, so that its title, enabled states and descriptions
        // agree with each other even if the controller moves on while the fly-out is open.
        Moment momentOf (UnitStrip& strip)
        {
            Moment now;
            // The clamp keeps the group within 1-4 and the pattern within 1-16 whatever the
            // processor reports.
            const auto slot = juce::jlimit (0, 63, strip.getProcessor().getCurrentSlot());
            now.label = slotLabel (slot);
            // Sixteen slots make a group: slot 37 gives 37 / 16 + 1 = group 3 and 37 % 16 + 1 =
            // pattern 6; the last slot, 63, gives group 4, pattern 16.
            now.group = slot / 16 + 1;
            now.pattern = slot % 16 + 1;
            now.ready = strip.isUnitReady();
            // Not ready has two causes. With the ports open, only a running transfer or an awaited
            // reply can be left, so the busy sentence fits; otherwise the user has to choose ports
            // first.
            if (! now.ready)
                now.reason = strip.getDeviceController().unitPortsOpen() ? device::busyUnitSentence : portsReason;
            return now;
        }

        /** A row whose action is wrapped for the strip. */
        ActionRow row (UnitStrip& strip, const juce::String& name, const juce::String& description, bool enabled, StripAction action)
        {
            // The strip's address becomes a SafePointer in this call; the reference itself is not
            // kept in the row.
            return { name, description, enabled, guardedStripAction (&strip, std::move (action)) };
        }

        // Builds the rows for the current slot. Rows that talk to the TD-3-MO depend on now.ready;
        // the file and TB-03 rows run hooks, need no connection to the unit and stay enabled.
        std::vector<ActionRow> patternRows (UnitStrip& strip, const Moment& now)
        {
            // A reference is enough, as each text below is joined into a string of its own before
            // the function returns.
            const auto& L = now.label;
            const auto G = juce::String (now.group), P = juce::String (now.pattern);
            // Shows the row's own text while the unit can be used and the reason when it cannot,
            // in step with the enabled flag passed beside it.
            const auto unitLine = [&now] (const juce::String& line)
            { return now.ready ? line : now.reason; };
            const auto& controller = strip.getDeviceController();
            // Read once, so the restore row's name, description and enabled state cannot disagree.
            // The row needs a ready unit as well as a restore point.
            const auto restorable = controller.hasRestorePoint();

            // The order here is the order of the list, and each heading groups the rows up to the
            // next one. For slot 16 the read row speaks of group 2, pattern 1.
            return {
                ActionRow::heading ("Behringer TD-3-MO"),
                row (strip, "read " + L, unitLine ("Group " + G + ", pattern " + P + " from the unit into this slot. Undoable."), now.ready,
                     onController ([] (device::DeviceController& c)
                                   { c.readCurrentSlot(); })),
                row (strip, "send " + L, unitLine ("This slot to the unit's group " + G + ", pattern " + P + ". Asks first; reads back to check."),
                     now.ready, onController ([] (device::DeviceController& c)
                                              { c.writeCurrentSlot(); })),
                row (strip, restorable ? controller.restoreButtonText() : juce::String ("restore"),
                     restorable ? "Puts that slot back to exactly what it held before the write that did not verify."
                                : "Only after a write that did not verify.",
                     now.ready && restorable, onController ([] (device::DeviceController& c)
                                                            { c.restoreLastWrite(); })),
                // An edited slot is encoded afresh, so only an unedited one goes out as it came in.
                row (strip, "save .syx...", "Slot " + L + " as a 123-byte dump. Byte for byte as it came in (when unedited).", true,
                     runHook (&UnitStrip::onSaveSyx)),
                row (strip, "save .seq...", "Slot " + L + " as a SynthTribe .seq file.", true, runHook (&UnitStrip::onSaveSeq)),
                ActionRow::heading ("Roland TB-03"),
                row (strip, "open from TB-03...",
                     "One of the 96 patterns in the TB-03's BACKUP folder (the TB-03 drive) into slot " + L + ". Undoable. Nothing on the TB-03 changes.",
                     true, runHook (&UnitStrip::onOpenFromTb03)),
                row (strip, "save to TB-03...",
                     "Slot " + L + " into one of the TB-03's patterns: that one file is replaced, after the whole BACKUP folder is copied.", true,
                     runHook (&UnitStrip::onSaveToTb03)),
                row (strip, "save .PRM...", "Slot " + L + " as a TB-03 pattern file, anywhere.", true, runHook (&UnitStrip::onSavePrm)),
                ActionRow::heading ("Vantorel"),
                row (strip, "open...", "A .vntr, .syx, SynthTribe .seq or TB-03 .PRM into slot " + L + ". Undoable. Nothing is sent to the unit.", true,
                     runHook (&UnitStrip::onOpen)),
                row (strip, "save .vntr...", "Slot " + L + " as Vantorel's own file: its dump, byte for byte, with its scale, root and octaves.", true,
                     runHook (&UnitStrip::onSaveVntr)),
                ActionRow::heading ("MIDI files"),
                row (strip, "import .mid...", "A MIDI file's notes into slot " + L + " (one bar). Several bars: into the slots after it too.", true,
                     runHook (&UnitStrip::onImportMidi)),
                row (strip, "export .mid...", "Slot " + L + " as a MIDI file, to play with other instruments in your DAW.", true,
                     runHook (&UnitStrip::onExportMidi)),
                row (strip, "export all .mid...", "Every used slot as a MIDI file in a folder you choose, and all of them in one file.", true,
                     runHook (&UnitStrip::onExportAllMidi)),
            };
        }

        // Builds the rows that act on all 64 slots. Of the snapshot only ready and reason are
        // used, since nothing here depends on the current slot.
        std::vector<ActionRow> bankRows (UnitStrip& strip, const Moment& now)
        {
            // Same rule as in patternRows: a disabled unit row shows the reason instead of its
            // description.
            const auto unitLine = [&now] (const juce::String& line)
            { return now.ready ? line : now.reason; };
            const auto& controller = strip.getDeviceController();
            // Loading a backup sends nothing, so it needs no open port; only an idle controller and link.
            const auto canLoad = controller.runState() == device::DeviceRunState::Idle && ! strip.getProcessor().getDeviceConnection().isWaitingForReply();

            // "read all" and "send all" occur twice and are told apart by their headings: the
            // TD-3-MO pair calls the controller and follows now.ready, the TB-03 pair runs hooks
            // and is always enabled. The two backup rows open a chooser first and reach the
            // controller only from its answer.
            return {
                ActionRow::heading ("Behringer TD-3-MO"),
                row (strip, "read all", unitLine ("All 64 from the unit into the memory. Asks if edits would be replaced; undoable per slot."), now.ready,
                     onController ([] (device::DeviceController& c)
                                   { c.readAll(); })),
                row (strip, "send all",
                     unitLine ("Every used slot that differs from the unit. Reads all first (automatic backup), asks once, writes each and reads it back."),
                     now.ready, onController ([] (device::DeviceController& c)
                                              { c.sendAll(); })),
                row (strip, "save backup...", unitLine ("All 64 from the unit into a new folder, in a place you choose. Nothing else changes."), now.ready,
                     [] (UnitStrip& s)
                     { chooseBackupFolder (s); }),
                ActionRow::heading ("Roland TB-03"),
                row (strip, "read all",
                     "Sections A and B of all four TB-03 groups (from its BACKUP folder) into the memory, each slot undoable. Section C stays on the TB-03.",
                     true, runHook (&UnitStrip::onReadAllTb03)),
                row (strip, "send all",
                     "Every used slot that differs into its sections A and B, after the BACKUP folder is copied. Asks once. Then press [TAP] on the TB-03.",
                     true, runHook (&UnitStrip::onSendAllTb03)),
                ActionRow::heading ("Vantorel"),
                row (strip, "save memory...", "All 64 slots as they are here, edits included, in one .vntr file with their scales. No unit needed.", true,
                     runHook (&UnitStrip::onSaveMemory)),
                row (strip, "load backup...",
                     "A .vntr memory file, or a backup's all.syx, into the memory, each slot undoable. Nothing is sent to the unit.", canLoad,
                     [] (UnitStrip& s)
                     { chooseBackupToLoad (s); }),
            };
        }

        /** Closes the strip's last chooser and shows the request as the new one; the answer
            counts only while the strip exists. */
        void launch (UnitStrip& strip, const FileChooserRequest& request, std::function<void (UnitStrip&, const juce::Array<juce::File>&)> onResult)
        {
            // Reset on its own line so that the old chooser is gone before the new one opens; the
            // assignment alone would create the new one first and destroy the old one after it.
            strip.flyout.chooser.reset();
            // The strip owns the chooser, yet the answer arrives later, so the callback carries a
            // SafePointer and its own copy of onResult, not references to this function's
            // arguments.
            strip.flyout.chooser = openFileChooser (request, [safe = juce::Component::SafePointer<UnitStrip> (&strip), onResult = std::move (onResult)] (const juce::Array<juce::File>& files)
                                                    {
                                                        // A cancelled chooser also ends up here, with an
                                                        // empty array, so each onResult has to check for
                                                        // files itself.
                                                        if (safe != nullptr)
                                                            onResult (*safe, files); });
        }
    }

    //==============================================================================
    void UnitStrip::showFlyout (int which)
    {
        // Components may be touched on the message thread only, and the fly-out members have no
        // lock.
        JUCE_ASSERT_MESSAGE_THREAD
        closeFlyout();
        auto& strip = *this;

        // An unknown number leaves the anchor null. The open fly-out is closed by then, so such a
        // call works as a plain close.
        juce::Component* anchor = which == 0 ? &strip.bankKey : which == 1 ? &strip.patternKey
                                                            : which == 2   ? &strip.midiKey
                                                                           : nullptr;
        if (anchor == nullptr)
            return;

        // Taken once for both lists; the ports panel does not use it.
        const auto now = momentOf (strip);
        const juce::Component::SafePointer<UnitStrip> safe (&strip);
        std::unique_ptr<juce::Component> content;
        if (which == 1)
        {
            // Only this list carries the controller's last status and its error flag; the bank
            // list passes an empty text and false.
            content = std::make_unique<ActionList> ("pattern  (slot " + now.label + ")", patternRows (strip, now), controller.statusText(),
                                                    controller.statusIsError());
        }
        else if (which == 0)
        {
            content = std::make_unique<ActionList> ("all 64 patterns", bankRows (strip, now), juce::String(), false);
        }
        else
        {
            // Only 2 gets here, because the anchor test turned every other number away. The
            // panel's MIDI map action gets the same strip guard as the rows, though it is not
            // built by row.
            content = std::make_unique<device::MidiPortsPanel> (strip.getDeviceController(), strip.getProcessor(),
                                                                guardedStripAction (safe, runHook (&UnitStrip::onMidiMap)));
        }

        // Inside the editor the box becomes a child of the plugin's own window, not a window of
        // its own. The fallback cannot be null: a component without a parent is its own top level.
        juce::Component* host = strip.findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (host == nullptr)
            host = strip.getTopLevelComponent();

        // Stored before the box is built, because juce::CallOutBox keeps a reference to its
        // content and does not own it.
        flyout.content = std::move (content);
        // The box expects the area it points at in its parent's coordinates, so the key's bounds
        // are converted from the key to the host.
        const auto area = host->getLocalArea (anchor, anchor->getLocalBounds());
        flyout.box = std::make_unique<juce::CallOutBox> (*flyout.content, area, host);
        // The weak twin of box: it turns null if something else deletes the box, which the
        // unique_ptr cannot notice.
        flyout.boxPointer = flyout.box.get();
        // The last argument must stay false: flyout.box owns the box, and deletion on dismissal
        // would free it twice. The modal manager takes over the callback, which leads back to
        // closeFlyout when the user dismisses the box.
        flyout.box->enterModalState (true, new FlyoutModalCallback (strip, *flyout.box), false);
    }

    // May be called with nothing open, and then changes nothing. If the box was deleted elsewhere,
    // the unique_ptr still holds the old address; release drops it without a second delete, where
    // reset would free it again.
    void UnitStrip::closeFlyout()
    {
        // A box that went already (its parent deleted it) is only forgotten.
        if (flyout.boxPointer == nullptr)
            (void) flyout.box.release();
        else
            flyout.box.reset();
        flyout.boxPointer = nullptr;
        // The content goes after the box, which refers to it until its own destructor has run.
        flyout.content.reset();
    }

    //==============================================================================
    namespace
    {
        // Looks for a starting folder in steps: the default backup folder if it exists, the same
        // folder newly created if it does not, and the documents folder if there is no default or
        // creating it failed.
        void chooseBackupFolder (UnitStrip& strip)
        {
            auto folder = device::defaultBackupFolder();
            // Only a found documents folder gives a path; an empty one would be the working folder.
            if (folder != juce::File() && ! folder.isDirectory())
                (void) folder.createDirectory();
            // The result of createDirectory is dropped above, so the folder itself is asked again;
            // this one test covers both a missing default and a failed creation.
            if (folder == juce::File() || ! folder.isDirectory())
                folder = userDocumentsFolder();

            // Open mode with directories only: the user picks an existing folder, and the empty
            // filter is enough since no files are chosen.
            const FileChooserRequest request { backupFolderTitle, folder, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories };
            launch (strip, request,
                    [] (UnitStrip& s, const juce::Array<juce::File>& files)
                    {
                        // Cancelling gives an empty array, and then no transfer starts.
                        if (files.isEmpty())
                            return;
                        const auto& chosen = files.getReference (0);
                        // A path that is empty or names no existing folder is ignored without a
                        // message; the controller gets only a folder that was there at this
                        // moment.
                        if (chosen.getFullPathName().isNotEmpty() && chosen.isDirectory())
                            s.getDeviceController().backup (chosen.getFullPathName());
                    });
        }

        // Needs no unit: the chosen path goes to the controller's loadBackup, whose row is enabled
        // by canLoad instead of now.ready.
        void chooseBackupToLoad (UnitStrip& strip)
        {
            const auto backups = device::defaultBackupFolder();
            // Unlike chooseBackupFolder this creates nothing: without an existing backup folder
            // there is nothing in it to load, so the chooser starts in the documents folder.
            const auto start = backups != juce::File() && backups.isDirectory() ? backups : userDocumentsFolder();

            const FileChooserRequest request { loadBackupTitle, start, loadBackupPatterns,
                                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
            launch (strip, request, [] (UnitStrip& s, const juce::Array<juce::File>& files)
                    {
                    // Covers both ways of choosing nothing: an empty array, and an array whose
                    // first entry is an empty file.
                    if (! files.isEmpty() && files.getReference (0) != juce::File())
                        s.getDeviceController().loadBackup (files.getReference (0).getFullPathName()); });
        }
    }
}
