// The learnable-control marks and their depth-first search.
#include "midimap/LearnTargets.h"

namespace qarn::ui::midi
{
    const juce::Identifier& midiTargetProperty()
    {
        static const juce::Identifier id ("midiTarget");
        return id;
    }

    const juce::Identifier& midiNameProperty()
    {
        static const juce::Identifier id ("midiName");
        return id;
    }

    // An empty target text works as an unmark, because collectMidiTargets skips it.
    void setMidiTarget (juce::Component& control, const juce::String& target, const juce::String& name)
    {
        control.getProperties().set (midiTargetProperty(), target);
        control.getProperties().set (midiNameProperty(), name);
    }

    void collectMidiTargets (juce::Component& root, juce::Array<juce::Component*>& out)
    {
        // A component without the property yields a void value, whose text is empty, so unmarked
        // components are passed over here.
        if (root.getProperties()[midiTargetProperty()].toString().isNotEmpty())
            out.add (&root);

        // Children are searched whether or not their parent is marked.
        for (auto* child : root.getChildren())
            collectMidiTargets (*child, out);
    }
}
