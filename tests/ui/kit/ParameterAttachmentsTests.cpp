// The parameter bindings of the panels: an id the tree lacks leaves the control unbound, a known
// one binds it and shows the parameter's value at once.
#include "ui/support/UiFixture.h"

#include "ui/kit/ParameterAttachments.h"

using namespace qarn::ui;

class ParameterAttachmentsTest : public qarn::test::UiFixture
{
protected:
    // The processor belongs to the fixture and so outlives the attachments, which are locals of
    // the test bodies.
    juce::AudioProcessorValueTreeState& tree() { return processor().getParameterTree(); }
};

TEST_F (ParameterAttachmentsTest, UnknownIdsLeaveTheControlUnbound)
{
    juce::Slider slider;
    juce::ToggleButton button;
    juce::ComboBox box;
    auto calls = 0;

    EXPECT_EQ (makeSliderAttachment (tree(), "noSuchKnob", slider), nullptr);
    EXPECT_EQ (makeButtonAttachment (tree(), "noSuchSwitch", button), nullptr);
    EXPECT_EQ (makeComboAttachment (tree(), "noSuchChoice", box), nullptr);
    // An empty id is treated like an unknown one, and the callback must not run even once.
    EXPECT_EQ (makeParameterAttachment (tree(), "", [&calls] (float)
                                        { ++calls; }),
               nullptr);
    EXPECT_EQ (calls, 0);
}

TEST_F (ParameterAttachmentsTest, KnownIdsBindAndShowTheValueAtOnce)
{
    auto& type = *tree().getParameter ("fxDistType");
    // The host-facing setter takes a value from 0 to 1, hence the conversion. It runs before the
    // box is bound, so the box can only show it by reading the parameter.
    type.setValueNotifyingHost (type.convertTo0to1 (3.0f));

    juce::ComboBox box;
    // Item ids start at 1 because 0 means no selection in a ComboBox, so each id is one above the
    // parameter's value: 3 shows as id 4, and id 7 below gives 6.
    for (int i = 0; i < 18; ++i)
        box.addItem (juce::String (i + 1), i + 1);
    const auto combo = makeComboAttachment (tree(), "fxDistType", box);
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (box.getSelectedId(), 4) << "the fourth choice";
    // The synchronous notification updates the parameter before the next line reads it.
    box.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (tree().getRawParameterValue ("fxDistType")->load(), 6.0f);

    std::vector<float> seen;
    const auto watch = makeParameterAttachment (tree(), "kickStyle", [&seen] (float plain)
                                                { seen.push_back (plain); });
    ASSERT_NE (watch, nullptr);
    ASSERT_EQ (seen.size(), 1u) << "the first value comes at once";
    watch->setValueAsCompleteGesture (1.0f);
    EXPECT_EQ (seen.back(), 1.0f);
    EXPECT_EQ (tree().getRawParameterValue ("kickStyle")->load(), 1.0f);

    juce::Slider slider;
    const auto knob = makeSliderAttachment (tree(), "kickDecay", slider);
    ASSERT_NE (knob, nullptr);
    // A new slider runs from 0 to 10, so these limits come from the parameter.
    EXPECT_EQ (slider.getMinimum(), 50.0);
    EXPECT_EQ (slider.getMaximum(), 2500.0);
}
