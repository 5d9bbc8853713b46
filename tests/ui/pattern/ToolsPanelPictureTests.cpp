// The tools column's note weights and octave shares inside the real pattern editor panel: after
// a slot change, a new scale or root, a state restore and a restart, every box is enabled exactly
// for the notes of the current slot's scale, the picture a window keeps (only repainted areas
// redrawn) is the picture a fresh paint gives, and a "-" box opens no editor.
#include "ui/support/UiFixture.h"

#include "midimap/LearnTargets.h"
#include "ui/pattern/PatternEditor.h"

using namespace qarn::ui;

namespace
{
    constexpr std::uint16_t chromatic = 0x0fff;
    constexpr std::uint16_t naturalMinor = 0x05ad;      // C D Eb F G Ab Bb from the root
    constexpr std::uint16_t majorPentatonic = 0x0295;   // 1 2 3 5 6

    /** The boxes of the tools column found by their learn targets. */
    struct Boxes
    {
        std::array<NumberBox*, 12> weights {};
        std::array<NumberBox*, 12> shares {};
    };

    Boxes boxesOf (juce::Component& panel)
    {
        juce::Array<juce::Component*> found;
        midi::collectMidiTargets (panel, found);
        Boxes boxes;
        for (auto* c : found)
        {
            const auto target = c->getProperties()[midi::midiTargetProperty()].toString();
            for (int k = 0; k < 12; ++k)
            {
                if (target == "ui:tools.weight" + juce::String (k))
                    boxes.weights[static_cast<std::size_t> (k)] = dynamic_cast<NumberBox*> (c);
                if (target == "ui:tools.octaveShare" + juce::String (k))
                    boxes.shares[static_cast<std::size_t> (k)] = dynamic_cast<NumberBox*> (c);
            }
        }
        return boxes;
    }

    juce::Component* findTarget (juce::Component& root, const juce::String& target)
    {
        juce::Array<juce::Component*> found;
        midi::collectMidiTargets (root, found);
        for (auto* c : found)
            if (c->getProperties()[midi::midiTargetProperty()].toString() == target)
                return c;
        return nullptr;
    }

    ToolsPanel& toolsPanelOf (PatternEditor& editor)
    {
        for (auto* c : editor.getChildren())
            if (auto* tools = dynamic_cast<ToolsPanel*> (c))
                return *tools;
        throw std::runtime_error ("no tools panel");
    }
}

class ToolsPanelPictureTest : public qarn::test::UiFixture
{
protected:
    /** Gives the slot its own scale, as choosing it in the tools does with global scale off. */
    static void giveSlotScale (VantorelAudioProcessor& p, int slot, int root, std::uint16_t mask)
    {
        p.selectSlot (slot);
        auto tools = p.getToolSettings();
        tools.scaleGlobal = false;
        tools.scaleRoot = root;
        tools.scaleMask = mask;
        p.setToolSettings (tools);
        p.setSlotScaleUnset (slot, false);
    }

    /** The pattern editor panel on a board as the editor shows it, its tools column keeping its
        picture the way a window does: a repaint redraws only the areas asked for. */
    struct Shown
    {
        explicit Shown (VantorelAudioProcessor& p)
            : editor (p)
        {
            board.setSize (1096, 722);
            editor.setBounds (board.getLocalBounds());
            board.addAndMakeVisible (editor);
            qarn::test::UiDriver::pumpPending();
            tools = &toolsPanelOf (editor);
            tools->setBufferedToImage (true);
            boxes = boxesOf (*tools);
            look();
        }

        /** What the window shows of the tools column now. */
        juce::Image look()
        {
            const auto screen = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
            return screen.getClippedImage (tools->getBounds());
        }

        qarn::test::Board board;
        PatternEditor editor;
        ToolsPanel* tools = nullptr;
        Boxes boxes;
    };

    /** Every box enabled exactly for the scale's notes, the kept picture equal to a fresh paint,
        the well of each box in the kept picture the enabled or the disabled one, and a double
        click opening an editor only on an enabled box. */
    static void expectFollows (Shown& shown, std::uint16_t mask, const juce::String& when)
    {
        SCOPED_TRACE (when.toStdString());
        qarn::test::UiDriver::pumpPending();

        const auto kept = shown.look();
        const auto fresh = shown.tools->createComponentSnapshot (shown.tools->getLocalBounds(), true, 1.0f);
        qarn::test::writeImage (kept, "tools-kept-" + when.retainCharacters ("abcdefghijklmnopqrstuvwxyz-"));
        EXPECT_TRUE (qarn::test::sameImages (kept, fresh)) << "the window keeps a stale picture of the tools";

        for (int k = 0; k < 12; ++k)
        {
            const auto inScale = ((mask >> k) & 1) != 0;
            for (auto* box : { shown.boxes.weights[static_cast<std::size_t> (k)], shown.boxes.shares[static_cast<std::size_t> (k)] })
            {
                ASSERT_NE (box, nullptr);
                EXPECT_EQ (box->isEnabled(), inScale) << "note " << k;

                const auto at = box->getBounds().getTopLeft() + juce::Point<int> (3, box->getHeight() / 2);
                EXPECT_TRUE (qarn::test::pixelNear (kept, at.x, at.y,
                                                    inScale ? PanelPalette::numberWell : PanelPalette::numberWellDisabled, 2))
                    << "the well of note " << k << " as shown";

                box->mouseDoubleClick (qarn::test::UiDriver().eventFor (*box, { box->getWidth() / 2, box->getHeight() / 2 }, 0, 2));
                EXPECT_EQ (box->getTextEditor() != nullptr, inScale) << "typed entry on note " << k;
                if (box->getTextEditor() != nullptr)
                    box->endTextEdit (false);
                qarn::test::UiDriver::pumpPending();
            }
        }
    }
};

TEST_F (ToolsPanelPictureTest, TheBoxesFollowTheSlotTheScaleAndTheRootAtOnce)
{
    auto& p = processor();
    giveSlotScale (p, 1, 0, chromatic);
    giveSlotScale (p, 2, 2, majorPentatonic);
    giveSlotScale (p, 0, 0, naturalMinor);

    Shown shown (p);
    expectFollows (shown, naturalMinor, "c-minor");

    p.selectSlot (1);
    expectFollows (shown, chromatic, "chromatic-slot");
    p.selectSlot (0);
    expectFollows (shown, naturalMinor, "back-to-c-minor");
    p.selectSlot (2);
    expectFollows (shown, majorPentatonic, "pentatonic-slot");

    // The root box and the scale box as a click on them would change them.
    auto& rootBox = *dynamic_cast<juce::ComboBox*> (findTarget (*shown.tools, "ui:tools.root"));
    rootBox.setSelectedId (10, juce::sendNotificationSync);
    expectFollows (shown, majorPentatonic, "root-a");
    auto& scaleBox = *dynamic_cast<juce::ComboBox*> (findTarget (*shown.tools, "ui:tools.scale"));
    for (int i = 0; i < scaleBox.getNumItems(); ++i)
        if (scaleBox.getItemText (i) == "Chromatic")
            scaleBox.setSelectedItemIndex (i, juce::sendNotificationSync);
    expectFollows (shown, chromatic, "scale-chromatic");
    p.selectSlot (0);
    expectFollows (shown, naturalMinor, "c-minor-again");
}

TEST_F (ToolsPanelPictureTest, AfterARestoreAndARestartTheBoxesShowTheRestoredSlotsScale)
{
    auto& p = processor();
    giveSlotScale (p, 1, 0, chromatic);
    giveSlotScale (p, 0, 0, naturalMinor);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // A host restore while the window is open, from a chromatic slot back to the saved one.
    {
        Shown shown (p);
        p.selectSlot (1);
        expectFollows (shown, chromatic, "before-restore");
        p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        expectFollows (shown, naturalMinor, "restored");
    }

    // A restart: a new processor restored from the saved state, and a new panel.
    qarn::platform::ManualClock clock;
    qarn::platform::VirtualMidiPorts otherPorts { clock };
    auto restarted = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone, clock, otherPorts);
    restarted->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    Shown shown (*restarted);
    expectFollows (shown, naturalMinor, "restarted");
    restarted->selectSlot (1);
    expectFollows (shown, chromatic, "restarted-chromatic");
}
