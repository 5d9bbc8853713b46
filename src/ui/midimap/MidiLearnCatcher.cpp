/*
 * Lets the user right-click a control that carries a MIDI target property to learn, forget or look
 * up its mapping, and marks the control being learned. hitTest claims the mouse only for such
 * right clicks, so other clicks reach the controls beneath; mouseDown opens the menu, whose later
 * answer goes to learnMenuChosen and from there to the processor. The processor's change broadcast
 * comes back to changeListenerCallback, which repaints when the learn target changed. The mappings
 * stay in the processor; only the last seen learn target is kept here.
 */
#include "ui/midimap/MidiLearnCatcher.h"

#include "midimap/LearnTargets.h"
#include "midimap/MappingList.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/LampButton.h"
#include "ui/kit/Seams.h"
#include "ui/midimap/LearnColours.h"

#include <algorithm>

namespace qarn::ui
{
    namespace
    {
        juce::String targetOf (const juce::Component& c)
        {
            // A missing property reads as an empty string, which the callers take as "no MIDI
            // target".
            return c.getProperties()[midi::midiTargetProperty()].toString();
        }

        juce::String nameOf (const juce::Component& c)
        {
            return c.getProperties()[midi::midiNameProperty()].toString();
        }

        // Returns a copy, so the result does not depend on the list's lifetime. With several
        // mappings for one target, the first in list order is the one shown.
        std::optional<MidiMapping> firstMappingFor (const std::vector<MidiMapping>& mappings, const juce::String& target)
        {
            const auto found = std::find_if (mappings.begin(), mappings.end(), [&target] (const auto& m)
                                             { return m.target == target; });
            if (found == mappings.end())
                return std::nullopt;
            return *found;
        }

        /** The control's own learn-menu items, when it has any. */
        midi::MenuExtras* extrasOf (juce::Component* control)
        {
            auto* extras = dynamic_cast<midi::MenuExtras*> (control);
            return extras != nullptr && extras->hasMenuItems() ? extras : nullptr;
        }
    }

    MidiLearnCatcher::MidiLearnCatcher (VantorelAudioProcessor& p, juce::Component& searchRoot)
        : processor (p),
          root (searchRoot),
          lastLearnTarget (p.getMidiMappings().getLearnTarget())
    {
        // Clicks are for the catcher itself, not its children; hitTest narrows them further.
        setInterceptsMouseClicks (true, false);
        processor.addChangeListener (this);
    }

    MidiLearnCatcher::~MidiLearnCatcher()
    {
        // The broadcaster keeps a plain pointer to its listener, so it must be removed before the
        // catcher goes.
        processor.removeChangeListener (this);
    }

    juce::Component* MidiLearnCatcher::findTargetAt (juce::Point<int> point)
    {
        // getComponentAt asks components for their hitTest, this one included. While busy is set,
        // hitTest answers false, so the search sees the controls beneath and does not call itself
        // without end.
        const juce::ScopedValueSetter<bool> searching (busy, true);
        auto* c = root.getComponentAt (root.getLocalPoint (this, point));
        // Climbs from the deepest component, so a click on a child finds the control around it.
        // The walk stops before root, whose own property never counts.
        for (; c != nullptr && c != &root; c = c->getParentComponent())
            if (targetOf (*c).isNotEmpty())
                return c->isShowing() ? c : nullptr;
        return nullptr;
    }

    bool MidiLearnCatcher::hitTest (int x, int y)
    {
        // busy comes first to end the nested call from findTargetAt; without the right button the
        // catcher lets the mouse through.
        if (busy || ! juce::ModifierKeys::currentModifiers.isRightButtonDown())
            return false;
        auto* control = findTargetAt ({ x, y });
        if (control == nullptr)
            return false;
        // A lamp with its own right-click action handles the click itself.
        if (auto* lamp = dynamic_cast<LampButton*> (control); lamp != nullptr && lamp->onRightClick)
            return false;
        return true;
    }

    void MidiLearnCatcher::mouseDown (const juce::MouseEvent& event)
    {
        if (auto* control = findTargetAt (event.getPosition()))
            showLearnMenu (*control);
    }

    void MidiLearnCatcher::showLearnMenu (juce::Component& control)
    {
        const auto target = targetOf (control);
        const auto name = nameOf (control);
        const auto mapping = firstMappingFor (processor.getMappings(), target);
        // Decides whether the menu offers to stop or to start learning; learning for another
        // control still offers the start.
        const auto learning = processor.getMidiMappings().getLearnTarget() == target;

        juce::PopupMenu menu;
        if (auto* extras = extrasOf (&control))
        {
            menu.addSectionHeader (name);
            extras->addMenuItems (menu, firstExtraId);
            menu.addSeparator();
        }
        menu.addSectionHeader ("MIDI: " + name + (mapping ? " (" + describeMapping (*mapping) + ")" : juce::String()));
        if (learning)
            menu.addItem (stopId, "Stop learning");
        else
            menu.addItem (learnId, mapping ? "Learn again (move a control on your controller)" : "Learn (move a control on your controller)");
        menu.addItem (forgetId, "Forget this mapping", mapping.has_value());
        menu.addSeparator();
        menu.addSectionHeader ("Every mapping");
        menu.addItem (openMapId, "MIDI map...");

        // The menu answers later, when the catcher or the control may be gone: both are held
        // weakly, target and name as copies.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&control),
                       [safeCatcher = juce::Component::SafePointer<MidiLearnCatcher> (this),
                        safeControl = juce::Component::SafePointer<juce::Component> (&control), target, name] (int id)
                       {
                           // Ids from firstExtraId up belong to the control, which gets them
                           // counted from 0: firstExtraId + 2 arrives as 2. The catcher's own ids
                           // must therefore stay below firstExtraId.
                           if (id >= firstExtraId)
                           {
                               // Cast anew from the weak pointer; a deleted control gives null and
                               // the choice is dropped.
                               if (auto* extras = dynamic_cast<midi::MenuExtras*> (safeControl.getComponent()))
                                   extras->menuItemChosen (id - firstExtraId);
                               return;
                           }
                           if (safeCatcher != nullptr)
                               safeCatcher->learnMenuChosen (id, target, name);
                       });
    }

    void MidiLearnCatcher::learnMenuChosen (int id, const juce::String& target, const juce::String& name)
    {
        switch (id)
        {
        case learnId:
            processor.startLearning (target, name);
            break;
        case forgetId:
        {
            // The list as it is now: a mapping removed meanwhile counts no change.
            auto mappings = processor.getMappings();
            if (removeMappingsForTarget (mappings, target))
                processor.setMappings (mappings, true);
            break;
        }
        case stopId:
            processor.stopLearning();
            break;
        case openMapId:
            if (onOpenMidiMap)
                onOpenMidiMap();
            break;
        default:
            break;
        }
    }

    void MidiLearnCatcher::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // The processor broadcasts other changes too; only a new learn target alters what paint
        // draws.
        const auto target = processor.getMidiMappings().getLearnTarget();
        if (target == lastLearnTarget)
            return;
        lastLearnTarget = target;
        repaint();
    }

    void MidiLearnCatcher::paint (juce::Graphics& g)
    {
        const auto target = processor.getMidiMappings().getLearnTarget();
        if (target.isEmpty())
            return;

        juce::Array<juce::Component*> controls;
        midi::collectMidiTargets (root, controls);
        for (auto* control : controls)
        {
            // Each showing control with the learned target is marked, so two controls sharing one
            // target both get the box.
            if (control == this || targetOf (*control) != target || ! control->isShowing())
                continue;
            // getBounds is relative to the control's parent, so the parent is the source of the
            // conversion.
            const auto box = learn::boxAround (getLocalArea (control->getParentComponent(), control->getBounds()));
            // 0x40 is 64 of 255, about a quarter opaque, so the control stays visible through the
            // fill.
            learn::drawLearning (g, box, 0x40);
        }
    }
}
