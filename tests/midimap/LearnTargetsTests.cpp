// The marks of learnable controls and their depth-first search.
#include <gtest/gtest.h>

#include "midimap/LearnTargets.h"

using namespace qarn::ui::midi;

// The mark lives in two component properties, and the second call must overwrite both. A target
// left beside the name of another control would be shown and learnt wrongly.
TEST (LearnTargets, MarksReplaceEarlierOnes)
{
    juce::Component knob;
    setMidiTarget (knob, "param:cutoff", "cutoff");
    setMidiTarget (knob, "param:resonance", "resonance");
    EXPECT_EQ (knob.getProperties()["midiTarget"].toString(), "param:resonance");
    EXPECT_EQ (knob.getProperties()["midiName"].toString(), "resonance");
}

TEST (LearnTargets, CollectsDepthFirstAParentBeforeItsChildrenHiddenAndDisabledToo)
{
    // The tree is root > (panel > (first > inner, second), unmarked > emptyMark). The panel
    // carries no mark, yet the search has to go through it to reach first and second.
    juce::Component root, panel, first, inner, second, unmarked, emptyMark;
    root.addChildComponent (panel);
    panel.addChildComponent (first);
    first.addChildComponent (inner);
    panel.addChildComponent (second);
    root.addChildComponent (unmarked);
    unmarked.addChildComponent (emptyMark);

    setMidiTarget (root, "ui:editor.options", "options");
    setMidiTarget (first, "ui:tools.density", "density");
    // This target equals the one on its parent. Both components are expected in the result, so the
    // search does not merge equal targets.
    setMidiTarget (inner, "ui:tools.density", "density");
    setMidiTarget (second, "ui:tools.roots", "roots");
    // An empty target counts as no mark even though a name is given, so emptyMark must be absent
    // from the result.
    setMidiTarget (emptyMark, "", "nothing");
    second.setEnabled (false);
    first.setVisible (false);

    juce::Array<juce::Component*> found { &unmarked };   // appended to, not replaced
    collectMidiTargets (root, found);

    EXPECT_EQ (found, juce::Array<juce::Component*> ({ &unmarked, &root, &first, &inner, &second }));
}
