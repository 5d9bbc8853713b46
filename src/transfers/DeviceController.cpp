// The device controller's life, status line, event routing, readiness guard, ports and progress.
#include "transfers/DeviceController.h"

#include "processor/PluginProcessor.h"
#include "transfers/ControllerTexts.h"

namespace qarn::device
{
    namespace
    {
        /** rescanPorts gives the found text of the port search on its own line, and one line per
            saved unit port that is not connected. */
        struct RescanReport
        {
            juce::String problems;
            // Empty when the report has no such line; if there were several, the last would stay.
            juce::String found;
        };

        RescanReport splitRescanReport (const juce::String& report)
        {
            RescanReport split;
            juce::StringArray problems;
            for (const auto& line : juce::StringArray::fromLines (report))
            {
                // This prefix is the one mark of the found line, so it must match the wording of
                // the report. A line worded otherwise would be shown as a problem.
                if (line.startsWith ("Found the TD-3-MO: "))
                    split.found = line;
                else if (line.isNotEmpty())
                    problems.add (line);
            }
            split.problems = problems.joinIntoString ("\n");
            return split;
        }

        /** The first entry of the list with the open port's identifier; names are not compared. */
        int indexOfOpenPort (const juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& open)
        {
            // An empty identifier means no port to look for; without this test it would match a
            // listed device whose identifier is empty too.
            if (open.identifier.isEmpty())
                return -1;
            for (int i = 0; i < list.size(); ++i)
                if (list.getReference (i).identifier == open.identifier)
                    return i;
            return -1;
        }
    }

    DeviceController::DeviceController (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        auto& link = processor.getDeviceConnection();
        // The listener is set before the ports are scanned, so that notices raised while they open
        // reach handleDeviceEvent. It holds a weak reference and does nothing once the controller
        // is gone.
        link.listener = [weak = juce::WeakReference<DeviceController> (this)] (const DeviceEvent& event)
        {
            if (auto* controller = weak.get())
                controller->handleDeviceEvent (event);
        };

        // A saved port that is listed but does not open is a problem too: its sentence is kept.
        openingPort = true;
        // While openingPort is set, handleDeviceEvent gathers notices in openFailure instead of
        // showing them.
        const auto report = splitRescanReport (processor.rescanPorts());
        openingPort = false;
        // The report's own problems come first. The gathered notices count only when the report
        // has none and the two ports are not both open.
        const auto problems = report.problems.isNotEmpty() ? report.problems : unitPortsOpen() ? juce::String()
                                                                                               : openFailure;
        openFailure = {};

        listPorts();

        // A problem outranks the rest. Otherwise two open ports give "Ready.", and a found line
        // without both ports open asks for the other one.
        if (problems.isNotEmpty())
            setStatus (problems, true);
        else if (unitPortsOpen())
            setStatus (report.found.isNotEmpty() ? report.found + " Ready." : juce::String ("Ready."), false);
        else
            setStatus (report.found.isNotEmpty() ? report.found + " Choose the other port in midi." : juce::String ("Choose the TD-3-MO's MIDI in and out (midi)."), false);
    }

    DeviceController::~DeviceController()
    {
        // A request already sent stays pending on the link and ends with nobody listening.
        processor.getDeviceConnection().listener = nullptr;
        // From here the weak references give null, so steps posted and questions asked earlier
        // find no controller and do nothing.
        masterReference.clear();
    }

    //==============================================================================
    void DeviceController::setStatus (const juce::String& text, bool isError)
    {
        status = text;
        statusError = isError;
        // The change message is delivered later on the message thread, and several sent before
        // then arrive as one.
        sendChangeMessage();
    }

    bool DeviceController::unitPortsOpen() const
    {
        const auto& link = processor.getDeviceConnection();
        return link.isInputOpen() && link.isOutputOpen();
    }

    bool DeviceController::isBusy() const
    {
        // An idle state is not enough: the link may still wait for a reply, or a question may be
        // unanswered. Either one makes readyForTransfer false.
        return state != DeviceRunState::Idle || processor.getDeviceConnection().isWaitingForReply() || isQuestionOpen();
    }

    bool DeviceController::readyForTransfer() const
    {
        return unitPortsOpen() && ! isBusy();
    }

    // Runs the step from the message loop after the present call has returned, and drops it if the
    // controller has been destroyed by then.
    void DeviceController::post (void (DeviceController::*step)())
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<DeviceController> (this), step]
                                         {
            if (auto* controller = weak.get())
                (controller->*step)(); });
    }

    void DeviceController::ask (const juce::String& title, const juce::String& text, const juce::String& okText,
                                std::function<void (DeviceController&, bool)> answer)
    {
        // The question is open before confirm runs, since an owner may answer from inside it.
        ++openQuestions;
        // Shared by all copies of the callback, so a second answer is ignored whichever copy it
        // comes through.
        auto answered = std::make_shared<bool> (false);
        // A local copy keeps the function alive while it runs, even if the call replaces confirm
        // or destroys the controller.
        const auto question = confirm;
        question (title, text, okText, [weak = juce::WeakReference<DeviceController> (this), answered, answer = std::move (answer)] (bool accepted)
                  {
            if (*answered)
                return;
            *answered = true;
            if (auto* controller = weak.get())
            {
                // The count drops before the answer runs, so the answer does not find its own
                // question still open.
                --controller->openQuestions;
                // The answer may destroy the controller, which is why the weak reference is asked
                // again before the waiting write is looked at.
                answer (*controller, accepted);
            }
            // The answer may have opened another question; the write then waits for that one.
            if (auto* controller = weak.get(); controller != nullptr && controller->writeWaitsForQuestion && ! controller->isQuestionOpen())
            {
                // Cleared before posting, so one wait leads to one sessionStep. Posting lets this
                // callback return before the write goes on.
                controller->writeWaitsForQuestion = false;
                controller->post (&DeviceController::sessionStep);
            } });
    }

    //==============================================================================
    void DeviceController::handleDeviceEvent (const DeviceEvent& event)
    {
        // These events change nothing here, so they also cause no change message.
        if (event.kind == unitNote)
            return;

        if (openingPort && event.kind == notice)
        {
            // Several notices from one attempt are kept, one per line. The constructor or
            // choosePort decides afterwards whether they are shown.
            openFailure = openFailure.isEmpty() ? event.text : openFailure + "\n" + event.text;
        }
        else
        {
            // The state alone decides who gets the event: a single read, a run over the slots, or
            // a write session. There is no default, so a compiler can warn of a state left out.
            switch (state)
            {
            case DeviceRunState::Idle:
                // With nothing running, other kinds of event leave the status line as it is.
                if (event.kind == timeout || event.kind == notice)
                    setStatus (event.text, true);
                break;
            case DeviceRunState::ReadingSlot: handleSingleRead (event); break;
            case DeviceRunState::ReadingAll:
            case DeviceRunState::BackingUp:
            case DeviceRunState::SendAllReading: handleRunEvent (event); break;
            case DeviceRunState::WritingSlot:
            case DeviceRunState::SendAllWriting: handleSessionEvent (event); break;
            }
        }

        sendChangeMessage();
    }

    //==============================================================================
    void DeviceController::listPorts()
    {
        auto& ports = processor.getMidiPorts();
        // The indices given to chooseInput and chooseOutput count in these lists, so an index
        // taken before a refresh may mean another port after it.
        inputDevices = ports.availableInputs();
        outputDevices = ports.availableOutputs();
        sendChangeMessage();
    }

    void DeviceController::chooseInput (int index)
    {
        choosePort (true, index);
    }

    void DeviceController::chooseOutput (int index)
    {
        choosePort (false, index);
    }

    void DeviceController::choosePort (bool input, int index)
    {
        const auto& list = input ? inputDevices : outputDevices;
        // An index outside the list, such as -1, gives an empty device. The device is a copy, so
        // it outlives the refresh of the list at the end.
        const auto device = juce::isPositiveAndBelow (index, list.size()) ? list.getReference (index) : juce::MidiDeviceInfo();

        openingPort = true;
        openFailure = {};
        const auto opened = input ? processor.chooseUnitInput (device) : processor.chooseUnitOutput (device);
        openingPort = false;

        if (! opened)
        {
            const auto route = input ? VantorelAudioProcessor::PortRoute::unitInput : VantorelAudioProcessor::PortRoute::unitOutput;
            // A notice gathered during the attempt is preferred; the processor's failure text for
            // this route stands in when there was none.
            setStatus (openFailure.isNotEmpty() ? openFailure : processor.getPortFailure (route), true);
        }
        else if (! isBusy())
        {
            // Reached only when not busy, so that choosing a port does not overwrite the status of
            // a running operation.
            setStatus (unitPortsOpen() ? "Ready." : "Choose the TD-3-MO's MIDI in and out.", false);
        }
        openFailure = {};

        listPorts();
    }

    int DeviceController::selectedInputIndex() const
    {
        // Gives -1 when no port is open or the open one is missing from the last listing.
        return indexOfOpenPort (inputDevices, processor.getDeviceConnection().inputDevice());
    }

    int DeviceController::selectedOutputIndex() const
    {
        return indexOfOpenPort (outputDevices, processor.getDeviceConnection().outputDevice());
    }

    void DeviceController::rescan()
    {
        // The search for the unit's ports is left out while busy; the pattern port and the lists
        // are still brought up to date.
        const auto found = isBusy() ? juce::String() : processor.findUnitPorts();
        // The standalone program's pattern port opens again when it was chosen but is closed.
        processor.resumePatternPort();
        listPorts();

        // With nothing found, or while busy, the status line keeps its text.
        if (found.isNotEmpty())
            setStatus (unitPortsOpen() ? found + " Ready." : found, false);
    }

    //==============================================================================
    juce::String DeviceController::progressText() const
    {
        // The slot now asked for is one past those finished: 10 stored and 2 failed give 13. The
        // cap holds the number at slotCount after the last slot. The lambda reads readRun
        // unchecked, so its callers test for null first.
        const auto asked = [this]
        { return juce::String (juce::jmin (UnitReadRun::slotCount, readRun->stored + readRun->failed + 1)); };

        switch (state)
        {
        case DeviceRunState::Idle: break;
        case DeviceRunState::ReadingSlot: return "Reading " + slotName (readSlotIndex) + "...";
        case DeviceRunState::ReadingAll: return readRun != nullptr ? "Read all: " + asked() + " of 64" : juce::String();
        case DeviceRunState::BackingUp: return readRun != nullptr ? "Backup: " + asked() + " of 64" : juce::String();
        case DeviceRunState::SendAllReading: return readRun != nullptr ? "Send all, reading the unit: " + asked() + " of 64" : juce::String();
        case DeviceRunState::WritingSlot: return "Writing...";
        case DeviceRunState::SendAllWriting:
            // sendAllIndex counts from 0: index 0 of five slots reads "writing 1 of 5".
            return "Send all: writing " + juce::String (static_cast<int> (sendAllIndex) + 1) + " of " + juce::String (static_cast<int> (sendAllSlots.size()));
        }
        return {};
    }

    juce::String DeviceController::restoreButtonText() const
    {
        if (! restore.saved)
            return "restore";
        // Group and pattern count from 0, with patterns 0-7 under A and the rest under B: group 1,
        // pattern 10 reads "restore 2-B3".
        return "restore " + juce::String (restore.group + 1) + "-" + (restore.pattern < 8 ? "A" : "B") + juce::String (restore.pattern % 8 + 1);
    }
}
