// The texts of the editor window as a person reads them: what is typed into a value box stands
// out of the box.
#include "ui/window/EditorFixture.h"

#include "ui/sound/SoundModelPage.h"

namespace
{
    class EditorTextTest : public qarn::test::EditorFixture
    {
    };

    /** Every visible slider under root whose text box takes typed values. */
    void collectTypedBoxes (juce::Component& root, std::vector<juce::Slider*>& out)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&root))
            if (auto* box = qarn::test::textBoxOf (*slider); box != nullptr && (box->isEditableOnSingleClick() || box->isEditableOnDoubleClick()))
                out.push_back (slider);
        for (auto* child : root.getChildren())
            if (child->isVisible())
                collectTypedBoxes (*child, out);
    }

    juce::String nameOf (juce::Slider& slider)
    {
        const auto target = slider.getProperties()["midiTarget"].toString();
        return target.isNotEmpty() ? target : slider.getTooltip().upToFirstOccurrenceOf (".", false, false);
    }
}

/** Types digits into every value box that takes them, in the window and on the filter and
    distortion page, and measures them against the box they are typed in. */
TEST_F (EditorTextTest, DigitsTypedIntoAValueBoxStandOutOfItsWell)
{
    editor().setSize (1120, 904);
    const auto typeIntoEach = [this] (juce::Component& root, const juce::String& snapshot)
    {
        std::vector<juce::Slider*> boxes;
        collectTypedBoxes (root, boxes);
        for (auto* slider : boxes)
        {
            SCOPED_TRACE (nameOf (*slider).toStdString());
            auto& box = *qarn::test::textBoxOf (*slider);
            box.showEditor();
            auto* typing = box.getCurrentTextEditor();
            if (typing == nullptr)
            {
                ADD_FAILURE() << "no editor";
                continue;
            }
            typing->selectAll();
            typing->insertTextAtCaret ("135");
            typing->setCaretVisible (false);

            const auto image = editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f);
            const auto typed = editor().getLocalArea (typing, typing->getTextBounds ({ 0, 3 }).getBounds());
            EXPECT_GE (qarn::test::textContrast (image, typed), 4.5) << "the typed digits against the box";
            EXPECT_EQ (typing->findColour (juce::TextEditor::textColourId), slider->findColour (juce::Slider::textBoxTextColourId));

            if (slider == boxes.front())
                qarn::test::writeImage (image.getClippedImage (editor().getLocalArea (slider, slider->getLocalBounds()).expanded (40, 10)),
                                        snapshot);
            box.hideEditor (true);
        }
        return boxes.size();
    };

    EXPECT_EQ (typeIntoEach (editor(), "typed-window"), 2u) << "the step count and the tempo";
    editor().toggleSoundModelOverlay();
    qarn::test::UiDriver::pumpPending();
    ASSERT_NE (editor().getSoundModelOverlay(), nullptr);
    EXPECT_EQ (typeIntoEach (*editor().getSoundModelOverlay(), "typed-calibration"), 6u) << "the calibration's six ends";
}
