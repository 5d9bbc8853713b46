// The editor window's MIDI control of on-screen controls.
#include "ui/window/PluginEditor.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelDialog.h"
#include "ui/midimap/MidiMapOverlay.h"

#include <cmath>

namespace
{
    /** The control and every parent up to the window are enabled. */
    bool isEnabledUpTo (const juce::Component& control, const juce::Component& window)
    {
        // The walk includes the window itself, so disabling it or any container between stops MIDI
        // from driving the control.
        for (auto* c = &control; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isEnabled())
                return false;
            if (c == &window)
                break;
        }
        return true;
    }

    /** The slider a control drives: itself, or a knob's inner slider. */
    juce::Slider* sliderOf (juce::Component& control)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            return slider;
        // A knob is driven through its inner slider, so gesture tracking always works with a plain
        // slider pointer.
        if (auto* knob = dynamic_cast<qarn::ui::Knob*> (&control))
            return &knob->slider;
        return nullptr;
    }
}

// Lookup comes first, then the kinds are tried in order: own MIDI behaviour, slider or knob,
// button, choice box. The first match handles the value, and a control of none of these kinds
// ignores it.
void VantorelAudioProcessorEditor::midiControl (const juce::String& target, float value, bool press)
{
    if (midiMapOverlay != nullptr)
        return;
    // A value outside 0-1 (or not a number) is no controller value.
    if (! (value >= 0.0f && value <= 1.0f))
        return;

    juce::Array<juce::Component*> marked;
    qarn::ui::midi::collectMidiTargets (*this, marked);
    juce::Component* control = nullptr;
    // The loop doesn't stop at a match, so when several controls carry the same target the last
    // one collected wins.
    for (auto* c : marked)
        if (c->getProperties()[qarn::ui::midi::midiTargetProperty()].toString() == target)
            control = c;
    if (control == nullptr || ! isEnabledUpTo (*control, *this))
        return;

    // Tested before the stock widget types, so a slider or button with its own MIDI behaviour
    // skips the gesture and click handling below.
    if (auto* own = dynamic_cast<qarn::ui::midi::Controllable*> (control))
    {
        own->setFromMidi (value, press);
        return;
    }

    if (auto* slider = sliderOf (*control))
    {
        // Only the first value for a slider opens a gesture; later values for the same slider
        // continue it without another drag-start.
        if (midiSlider.getComponent() != slider)
        {
            // Must run before midiSlider is overwritten, or the previous slider would get a
            // drag-start without its drag-end.
            endMidiGesture();
            midiSlider = slider;
            if (slider->onDragStart)
                slider->onDragStart();
        }
        // Each value renews the time stamp and restarts the tick. With the last value at 1000 ms,
        // the gesture stays open until a tick finds the clock at 1400 ms or later.
        lastMidiValueMs = processorRef.getClock().nowMs();
        startTimer (midiGestureTickMs);
        // The slider's own length mapping applies, including any skew: on a linear 0-10 slider,
        // 0.25 gives 2.5. The synchronous notification keeps the change inside the open gesture.
        slider->setValue (slider->proportionOfLengthToValue (static_cast<double> (value)), juce::sendNotificationSync);
        return;
    }

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        // A release or a value without a press is swallowed. triggerClick posts the click, so it
        // happens after this call returns.
        if (press)
            button->triggerClick();
        return;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*> (control))
    {
        // Holds item positions, not ids, since the selection below is made by index.
        juce::Array<int> ordinary;
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemId (i) < 400)
                ordinary.add (i);
        if (ordinary.isEmpty())
            return;
        // Rounds to the nearest item, so both ends are reachable: with five items, 0.5 gives 4 *
        // 0.5 = 2, the third, and 1.0 gives 4, the last.
        const auto k = ordinary.size() == 1 ? 0 : static_cast<int> (std::lround (static_cast<double> (ordinary.size() - 1) * value));
        const auto index = ordinary[k];
        // Neighbouring controller values often land on the same item; only a change of item
        // notifies.
        if (index != box->getSelectedItemIndex())
            box->setSelectedItemIndex (index, juce::sendNotificationSync);
    }
}

void VantorelAudioProcessorEditor::timerCallback()
{
    // If the slider was deleted mid-gesture, the safe pointer is null and the gesture ends at this
    // tick without waiting for the time limit.
    if (midiSlider != nullptr && processorRef.getClock().nowMs() - lastMidiValueMs < midiGestureEndMs)
        return;
    endMidiGesture();
}

void VantorelAudioProcessorEditor::endMidiGesture()
{
    stopTimer();
    // The pointer is cleared only after the callback, so getMidiDrivenSlider still names the
    // slider during it. A further call finds null and sends no second drag-end.
    if (auto* slider = midiSlider.getComponent())
        if (slider->onDragEnd)
            slider->onDragEnd();
    midiSlider = nullptr;
}

//==============================================================================
VantorelAudioProcessorEditor::MappingWatch::MappingWatch (VantorelAudioProcessorEditor& window)
    : owner (window),
      lastLookMs (window.processorRef.getClock().nowMs())
{
}

void VantorelAudioProcessorEditor::MappingWatch::timerCallback()
{
    // The timer only wakes the watch; the processor's clock says when a look is due. Looks keep
    // their 300 ms beat; after a long stall the beat starts again from now.
    const auto now = owner.processorRef.getClock().nowMs();
    if (now - lastLookMs < mappingWatchMs)
        return;
    // With the last look at 1000, a tick at 1310 sets 1300, so the next is due at 1600 and
    // lateness doesn't add up. A tick at 1700 is 700 late, past the 600 limit, and sets 1700.
    lastLookMs = now - lastLookMs < 2 * mappingWatchMs ? lastLookMs + mappingWatchMs : now;
    owner.offerMappingShare();
}

void VantorelAudioProcessorEditor::offerMappingShare()
{
    const auto count = processorRef.mappingChangeCounter();
    if (count == lastSeenMappingCount || midiMapOverlay != nullptr)
        return;
    if (processorRef.getMidiMappings().getLearnTarget().isNotEmpty())
        return;
    for (auto* child : getChildren())
        if (dynamic_cast<qarn::ui::PanelDialog*> (child) != nullptr)
            return;

    // Marked as seen only after the waiting conditions have passed, and before sharing or asking,
    // so one change is offered once. A change made while a dialog is open moves the count again
    // and gets its own offer later.
    lastSeenMappingCount = count;
    // An empty map (after "clear all", say) offers nothing to share.
    if (processorRef.getMappings().empty())
        return;
    // The numbers match those stored by askMappingShare; any other value means no choice is
    // remembered, so the question is shown.
    switch (processorRef.getMappingShareChoice())
    {
    case 0: shareMappingAndTell (true); break;
    case 1: shareMappingAndTell (false); break;
    case 2: break;
    default: askMappingShare(); break;
    }
}

void VantorelAudioProcessorEditor::askMappingShare()
{
    // The standalone program has no project: its state lives in its own settings.
    const juce::String kept = processorRef.isPlugin() ? "saved with this project" : "saved with the standalone program's settings";
    const juce::String answers = "All: every Vantorel open now changes to them, and new ones start with them.\n"
                                 "New ones: Vantorels you add from now on start with them; the others keep theirs.\n"
                                 "This one only: nothing else changes.";
    const auto message = "The mappings and the controller input you have just set are " + kept + ". Should other Vantorels use them too?\n\n" + answers;
    qarn::ui::PanelDialog::showWithToggle (this, "Use these MIDI mappings in other Vantorels?", message,
                                           "Remember my choice (change it in options > MIDI mappings in other Vantorels)",
                                           { "All", "New ones", "This one only" },
                                           [safe = juce::Component::SafePointer<VantorelAudioProcessorEditor> (this)] (int button, bool ticked)
                                           {
                                               // The answer arrives later, when the window may
                                               // already be gone.
                                               if (safe == nullptr)
                                                   return;
                                               // Button positions follow the order of the labels
                                               // above. Any result other than the first two counts
                                               // as "This one only", which a ticked box also
                                               // remembers, ending later questions.
                                               const auto choice = button == 0 ? 0 : button == 1 ? 1
                                                                                                 : 2;
                                               if (ticked)
                                                   safe->processorRef.setMappingShareChoice (choice);
                                               if (choice != 2)
                                                   safe->shareMappingAndTell (choice == 0);
                                           });
}

void VantorelAudioProcessorEditor::shareMappingAndTell (bool alsoOpenInstances)
{
    processorRef.shareMapping (alsoOpenInstances);
    // Read after sharing, so that a failure in this very call is the one shown.
    const auto problem = processorRef.takeMappingShareProblem();
    if (problem.isNotEmpty())
        qarn::ui::PanelDialog::show (this, "Vantorel", problem, {}, nullptr);
}
