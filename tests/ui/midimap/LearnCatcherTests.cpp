// The learn catcher over the editor: which clicks it takes, the learn menu and its answers, and
// the box around every showing control whose target is being learned.
#include "ui/midimap/MenuRows.h"
#include "ui/support/RepaintCounter.h"
#include "ui/support/UiFixture.h"

#include "midimap/LearnTargets.h"
#include "ui/kit/Knob.h"
#include "ui/kit/LampButton.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/LearnColours.h"
#include "ui/midimap/MidiLearnCatcher.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/window/PluginEditor.h"

#include <functional>

namespace qarn::test
{
    namespace
    {
        using ui::MidiLearnCatcher;

        /** A plain control that counts the mouse events that reach it. */
        class Pad : public Board
        {
        public:
            Pad()
                : Board (juce::Colour (0xff8d9196)) {}
            void mouseDown (const juce::MouseEvent&) override { ++downs; }
            void mouseMove (const juce::MouseEvent&) override { ++moves; }
            int downs = 0, moves = 0;
        };

        // Only the channel, controller number and target are set; anything else in the mapping
        // keeps its default. The channel comes first, so mapping (2, 74, ...) is CC 74 on channel
        // 2.
        MidiMapping mapping (int channel, int cc, const juce::String& target)
        {
            MidiMapping m;
            m.channel = channel;
            m.cc = cc;
            m.target = target;
            return m;
        }
    }

    /** A root with learnable controls of every kind the catcher meets, and the catcher on top. */
    class LearnCatcher : public UiFixture
    {
    protected:
        // The knob, twin and hiddenTwin share the target "param:cutoff", so learning one target
        // must mark two controls and leave the hidden third alone. The section carries its own
        // target, while its child inner has none and must lead the catcher up to the section. The
        // plain pad gets no target at all.
        LearnCatcher()
        {
            root.setSize (480, 220);
            knob.setBounds (20, 40, 90, 110);
            ui::midi::setMidiTarget (knob, "param:cutoff", "cutoff");
            // The knob numbers its extra items from the id it is handed, so "Reset" is first and
            // "Fine" is first + 1. The answer comes back through onMenuItemChosen as an index
            // counted from zero, not as that id.
            knob.onAddMenuItems = [] (juce::PopupMenu& menu, int first)
            {
                menu.addItem (first, "Reset");
                menu.addItem (first + 1, "Fine");
            };
            knob.onMenuItemChosen = [this] (int index)
            { knobItems.push_back (index); };
            root.addAndMakeVisible (knob);

            section.setBounds (130, 40, 140, 110);
            ui::midi::setMidiTarget (section, "ui:tools.density", "density");
            inner.setBounds (20, 30, 60, 40);
            section.addAndMakeVisible (inner);
            root.addAndMakeVisible (section);

            twin.setBounds (290, 40, 60, 60);
            ui::midi::setMidiTarget (twin, "param:cutoff", "cutoff");
            root.addAndMakeVisible (twin);

            hiddenHolder.setBounds (290, 120, 60, 60);
            hiddenHolder.setVisible (false);
            // hiddenTwin is itself visible, but its holder is not, so it never counts as showing.
            // A check of the control's own visible flag alone would miss this case.
            hiddenTwin.setBounds (0, 0, 60, 60);
            ui::midi::setMidiTarget (hiddenTwin, "param:cutoff", "cutoff");
            hiddenHolder.addAndMakeVisible (hiddenTwin);
            // addChildComponent leaves the visible flag as it is; addAndMakeVisible would switch
            // the holder back on.
            root.addChildComponent (hiddenHolder);

            lamp.setBounds (370, 40, 100, 24);
            ui::midi::setMidiTarget (lamp, "param:fxOn", "effects");
            // The lamp is marked as learnable like the others, but it also has a right-click
            // action of its own, which must win over the learn menu.
            lamp.onRightClick = [this]
            { ++lampRightClicks; };
            root.addAndMakeVisible (lamp);

            plain.setBounds (370, 120, 80, 60);
            root.addAndMakeVisible (plain);

            catcher = std::make_unique<MidiLearnCatcher> (processor(), root);
            // The catcher fills the root from its origin, so both share one coordinate system. It
            // is added last because later children lie in front, and it has to cover every
            // control.
            catcher->setBounds (root.getLocalBounds());
            root.addAndMakeVisible (*catcher);
        }

        ~LearnCatcher() override
        {
            // The catcher goes while the root and the controls it was built over still exist. Its
            // place as the last member gives the same order, so keep it last if members are added.
            catcher.reset();
        }

        Board root;
        ui::Knob knob { "cutoff", juce::Colour (0xff30343a), "0", "10" };
        // The section is declared before inner, so the child is destroyed before its parent.
        Pad section, inner, twin, plain;
        Board hiddenHolder;
        Pad hiddenTwin;
        ui::LampButton lamp { "effects" };
        int lampRightClicks = 0;
        std::vector<int> knobItems;
        std::unique_ptr<MidiLearnCatcher> catcher;
    };

    TEST_F (LearnCatcher, TakesOnlyARightClickOverAShowingLearnableControl)
    {
        // JUCE reports a component as showing only when its top-level parent is on the desktop, so
        // the root must stay there for as long as clicks are tested.
        OnDesktop shown (root);
        struct Case
        {
            const char* where;
            juce::Component* at;
            juce::Point<int> point;
            juce::Component* menuTarget;   // null: no learn menu
        };
        // Each point is relative to the control in the same row. For example, (100, 90) in the
        // section misses inner, which spans 20 to 80 across and 30 to 70 down, and (300, 130) in
        // the root lies over the hidden holder at (290, 120).
        const Case cases[] = {
            { "knob", &knob, { 45, 60 }, &knob },
            { "child of a learnable section", &inner, { 10, 10 }, &section },
            { "learnable section itself", &section, { 100, 90 }, &section },
            { "control in a hidden holder", &root, { 300, 130 }, nullptr },
            { "unmarked control", &plain, { 10, 10 }, nullptr },
            { "lamp with its own right-click", &lamp, { 10, 10 }, nullptr },
        };
        for (const auto& c : cases)
        {
            // The list of shown menus keeps growing, as answering one does not remove it, so each
            // row compares with the size just before its click.
            const auto before = menus.shown.size();
            driver.click (*c.at, c.point, UiDriver::right);
            UiDriver::pumpPending();
            if (c.menuTarget == nullptr)
            {
                EXPECT_EQ (menus.shown.size(), before) << c.where;
                continue;
            }
            ASSERT_EQ (menus.shown.size(), before + 1) << c.where;
            EXPECT_EQ (menus.shown.back().target.getComponent(), c.menuTarget) << c.where;
            // Zero is what JUCE reports for a menu dismissed without a choice, so this closes the
            // menu without picking an item.
            menus.choose (0);
        }
        EXPECT_EQ (lampRightClicks, 1);
        EXPECT_EQ (plain.downs, 1);   // the unmarked control still got its click

        // Left clicks and moves pass through to the controls beneath.
        driver.click (inner, { 10, 10 });
        driver.moveTo (inner, { 12, 12 });
        driver.moveTo (inner, { 14, 14 });
        UiDriver::pumpPending();
        // The right click on inner in the table was taken by the catcher, so only the left click
        // is counted here.
        EXPECT_EQ (inner.downs, 1);
        EXPECT_GT (inner.moves, 0);
        // The three menus are those of the knob, inner and the section; the left click and the
        // moves added none.
        EXPECT_EQ (menus.shown.size(), 3u);
    }

    TEST_F (LearnCatcher, BuildsTheLearnMenuFromTheMappingAndTheLearnState)
    {
        auto& p = processor();
        struct Case
        {
            const char* what;
            std::function<void()> setUp;
            juce::Component* control;
            juce::StringArray rows;
        };
        // The rows run in order and build on each other. The mapping set in the second is still
        // there in the third, which therefore shows both "CC 74 ch 2" and "Stop learning". The
        // last row ends the learning and uses the knob, whose target has no mapping, so its forget
        // row is off again.
        const Case cases[] = {
            { "unmapped", [] {}, &section, { "# MIDI: density", "1 Learn (move a control on your controller)", "2 Forget this mapping (off)", "--", "# Every mapping", "4 MIDI map..." } },
            { "mapped on CC 74 ch 2", [&p]
              { p.setMappings ({ mapping (2, 74, "ui:tools.density") }, false); },
              &section,
              { "# MIDI: density (CC 74 ch 2)", "1 Learn again (move a control on your controller)", "2 Forget this mapping", "--", "# Every mapping", "4 MIDI map..." } },
            { "being learned", [&p]
              { p.startLearning ("ui:tools.density", "density"); },
              &section,
              { "# MIDI: density (CC 74 ch 2)", "3 Stop learning", "2 Forget this mapping", "--", "# Every mapping", "4 MIDI map..." } },
            { "knob with its own items", [&p]
              { p.stopLearning(); },
              &knob,
              { "# cutoff", "1000 Reset", "1001 Fine", "--", "# MIDI: cutoff", "1 Learn (move a control on your controller)", "2 Forget this mapping (off)", "--", "# Every mapping", "4 MIDI map..." } },
        };
        for (const auto& c : cases)
        {
            c.setUp();
            // The menu is opened directly, without a click, and reflects the processor's state at
            // this moment, so setUp has to run first.
            catcher->showLearnMenu (*c.control);
            ASSERT_FALSE (menus.shown.empty());
            EXPECT_EQ (rowsOf (menus.shown.back()), c.rows) << c.what;
            menus.choose (0);
        }
    }

    TEST_F (LearnCatcher, EachMenuAnswerDoesItsOneThing)
    {
        auto& p = processor();
        int mapOpened = 0;
        catcher->onOpenMidiMap = [&mapOpened]
        { ++mapOpened; };
        // Two of the three mappings drive the cutoff, on different channels, so forgetting it has
        // to remove both and leave only the density.
        p.setMappings ({ mapping (0, 20, "param:cutoff"), mapping (0, 21, "ui:tools.density"), mapping (3, 22, "param:cutoff") }, false);

        catcher->showLearnMenu (knob);
        menus.choose (MidiLearnCatcher::learnId);
        EXPECT_EQ (p.getMidiMappings().getLearnTarget(), "param:cutoff");
        EXPECT_EQ (p.getMidiMappings().getLearnName(), "cutoff");

        catcher->showLearnMenu (knob);
        menus.choose (MidiLearnCatcher::stopId);
        EXPECT_TRUE (p.getMidiMappings().getLearnTarget().isEmpty());

        // The count is read after the setup, so only the forget that follows is measured. It drops
        // two mappings, taking the list from three to one, yet must count as one change.
        const auto counted = p.mappingChangeCounter();
        catcher->showLearnMenu (knob);
        menus.choose (MidiLearnCatcher::forgetId);
        ASSERT_EQ (p.getMappings().size(), 1u);
        EXPECT_EQ (p.getMappings().front().target, "ui:tools.density");
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);

        // Forgotten elsewhere while the menu was open: nothing changes, nothing counts.
        catcher->showLearnMenu (section);
        // Passing false replaces the list without moving the change counter. The counter can
        // therefore stay at counted + 1 only if the late forget, finding nothing to remove, does
        // not count either.
        p.setMappings ({}, false);
        menus.choose (MidiLearnCatcher::forgetId);
        EXPECT_EQ (p.mappingChangeCounter(), counted + 1);

        catcher->showLearnMenu (section);
        menus.choose (MidiLearnCatcher::openMapId);
        EXPECT_EQ (mapOpened, 1);

        catcher->showLearnMenu (knob);
        // firstExtraId + 1 is the id of "Fine", and the knob must receive index 1.
        menus.choose (MidiLearnCatcher::firstExtraId + 1);
        EXPECT_EQ (knobItems, std::vector<int> { 1 });
    }

    TEST_F (LearnCatcher, AnswersAfterTheCatcherOrTheControlIsGoneAreIgnored)
    {
        auto& p = processor();
        int mapOpened = 0;
        catcher->onOpenMidiMap = [&mapOpened]
        { ++mapOpened; };
        // All three menus are opened while the catcher is alive, one for each answer below. They
        // are identical, so it does not matter which one an answer goes to.
        catcher->showLearnMenu (knob);
        catcher->showLearnMenu (knob);
        catcher->showLearnMenu (knob);
        catcher.reset();

        menus.choose (MidiLearnCatcher::openMapId);
        menus.choose (MidiLearnCatcher::firstExtraId);   // needs only the control
        menus.choose (MidiLearnCatcher::learnId);
        EXPECT_EQ (mapOpened, 0);
        // The processor outlives the catcher, so an empty target shows that the learn answer was
        // dropped and not merely lost with its receiver.
        EXPECT_TRUE (p.getMidiMappings().getLearnTarget().isEmpty());
        EXPECT_EQ (knobItems, std::vector<int> { 0 });

        auto doomed = std::make_unique<ui::Knob> ("gone", juce::Colour (0xff30343a), "0", "1");
        doomed->onMenuItemChosen = [this] (int index)
        { knobItems.push_back (index); };
        doomed->onAddMenuItems = [] (juce::PopupMenu& menu, int first)
        { menu.addItem (first, "Reset"); };
        ui::midi::setMidiTarget (*doomed, "param:gone", "gone");
        // This second catcher stays alive to the end of the test, so here only the control is
        // missing when the answer arrives.
        MidiLearnCatcher again (p, root);
        again.showLearnMenu (*doomed);
        doomed.reset();
        menus.choose (MidiLearnCatcher::firstExtraId);
        // The single 0 is left from the first half; an answer that still reached the knob's
        // handler would have added a second one.
        EXPECT_EQ (knobItems, std::vector<int> { 0 });
    }

    TEST_F (LearnCatcher, BoxesEveryShowingControlOfTheLearnedTarget)
    {
        OnDesktop shown (root);   // only showing controls are boxed
        processor().startLearning ("param:cutoff", "cutoff");
        UiDriver::pumpPending();
        const auto image = writeSnapshot (root, "learn-catcher-480x220");

        // The casts give the list one element type, which the compiler could not deduce from a
        // knob and a pad pointer.
        for (auto* control : { static_cast<juce::Component*> (&knob), static_cast<juce::Component*> (&twin) })
        {
            // Both controls are direct children of the root, so their bounds can be used as image
            // coordinates without conversion.
            const auto box = ui::learn::boxAround (control->getBounds());
            const auto label = ui::learn::labelBox (box, ui::learn::learningText);
            const auto y = juce::roundToInt (box.getCentreY());
            EXPECT_TRUE (pixelNear (image, juce::roundToInt (box.getX()), y, ui::PanelPalette::learnHighlight, 24));
            // The label box, left of its text and below it.
            EXPECT_TRUE (pixelNear (image, juce::roundToInt (label.getX()) + 2, juce::roundToInt (label.getCentreY()), ui::PanelPalette::learnHighlight));
            EXPECT_TRUE (pixelNear (image, juce::roundToInt (label.getCentreX()), juce::roundToInt (label.getBottom()) - 1, ui::PanelPalette::learnHighlight));
            // White text inside it.
            EXPECT_GT (brightestIn (image, label.toNearestInt().reduced (4, 3)).getBrightness(), 0.9f);
        }
        // The label is as wide as its text, rounded up, plus 8 pixels. The 10 by 10 box is far
        // narrower than the text, which shows that the width does not follow the box.
        EXPECT_EQ (ui::learn::labelBox ({ 0, 0, 10, 10 }, "move a control").getWidth(),
                   std::ceil (ui::learn::labelFont().getStringWidthFloat ("move a control")) + 8.0f);

        // Nothing drawn around the hidden one, the section or the lamp.
        EXPECT_TRUE (pixelNear (image, 289, 150, ui::PanelPalette::panel));
        // The section starts at x = 130, so this samples the pixel just outside its left edge,
        // where panel colour means no box.
        EXPECT_TRUE (pixelNear (image, 129, 100, ui::PanelPalette::panel));

        processor().stopLearning();
        UiDriver::pumpPending();
        const auto cleared = writeSnapshot (root, "learn-catcher-cleared-480x220");
        // The knob starts at x = 20, so x = 19 is just outside it; the panel colour must be back
        // there once learning stops.
        EXPECT_TRUE (pixelNear (cleared, 19, 100, ui::PanelPalette::panel));
    }

    TEST_F (LearnCatcher, RepaintsWhenLearningStartsAndStopsOnly)
    {
        auto& repaints = RepaintCounter::attachTo (*catcher);
        auto& p = processor();
        // Pending messages are delivered and the count emptied before the change, so repaints left
        // from earlier steps are not charged to it. The second pump lets the change's own notices
        // arrive before the count is read.
        const auto repaintsAfter = [&repaints] (const std::function<void()>& change)
        {
            UiDriver::pumpPending();
            repaints.take();
            change();
            UiDriver::pumpPending();
            return repaints.take();
        };
        EXPECT_EQ (repaintsAfter ([&p]
                                  { p.startLearning ("param:cutoff", "cutoff"); }),
                   1);
        // Learning is still on for the cutoff here. A mapping for another target changes nothing
        // the catcher draws, so it must not cost a repaint.
        EXPECT_EQ (repaintsAfter ([&p]
                                  { p.setMappings ({ mapping (0, 30, "param:resonance") }, true); }),
                   0);
        EXPECT_EQ (repaintsAfter ([&p]
                                  { p.stopLearning(); }),
                   1);
        EXPECT_EQ (repaintsAfter ([&p]
                                  { p.setMappings ({}, true); }),
                   0);
    }

    //==============================================================================
    class LearnCatcherOnTheEditor : public UiFixture
    {
    };

    TEST_F (LearnCatcherOnTheEditor, OpensTheMenuOfAMarkedEditorControlInBothWrappers)
    {
        for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
        {
            // The processor is declared before its editor, so at the end of each pass the editor
            // is destroyed first, as JUCE requires.
            auto p = makeProcessorAs (wrapper, processorClock, ports);
            std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
            editor->setSize (1100, 824);
            // The effects overlay holds learnable knobs and lamps; the editor's own catcher lies
            // over everything.
            auto& window = dynamic_cast<VantorelAudioProcessorEditor&> (*editor);
            window.toggleEffectsOverlay();
            ASSERT_NE (window.getEffectsOverlay(), nullptr);
            // The editor must be on the desktop before the search below, since isShowing would
            // otherwise be false for every marked control.
            OnDesktop shown (*editor);

            juce::Array<juce::Component*> marked;
            ui::midi::collectMidiTargets (*editor, marked);
            juce::Component* showing = nullptr;
            // This takes the first marked control in the overlay that shows and has an area to
            // click. Lamps are passed over because one with its own right-click action opens no
            // learn menu.
            for (auto* c : marked)
                if (c->isShowing() && ! c->getBounds().isEmpty() && dynamic_cast<ui::LampButton*> (c) == nullptr && window.getEffectsOverlay()->isParentOf (c))
                {
                    showing = c;
                    break;
                }
            ASSERT_NE (showing, nullptr);

            const auto before = menus.shown.size();
            driver.click (*showing, showing->getLocalBounds().getCentre(), UiDriver::right);
            UiDriver::pumpPending();
            ASSERT_EQ (menus.shown.size(), before + 1);
            // Name and target are read from the control's own properties, so the test does not
            // depend on which control the search found.
            const auto name = showing->getProperties()[ui::midi::midiNameProperty()].toString();
            EXPECT_TRUE (rowsOf (menus.shown.back()).contains ("# MIDI: " + name)) << name;
            menus.choose (MidiLearnCatcher::learnId);
            EXPECT_EQ (p->getMidiMappings().getLearnTarget(), showing->getProperties()[ui::midi::midiTargetProperty()].toString());
            // The picture is taken before learning stops, while the chosen control is still the
            // learn target.
            writeSnapshot (*editor, wrapper == juce::AudioProcessor::wrapperType_VST3 ? "learn-editor-daw-1100x824" : "learn-editor-1100x824");
            p->stopLearning();
        }
    }
}
