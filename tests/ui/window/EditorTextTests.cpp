// The texts of the editor window as a person reads them: what is typed into a value box stands
// out of the box, and at the window's three sizes and on every overlay no text runs into another,
// out of its box or past the edge of what shows it.
#include "ui/window/EditorFixture.h"

#include "ui/kit/Knob.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/pattern/NumberBox.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/stomp/PedalboardOverlay.h"
#include "ui/window/AboutPanel.h"

#include <functional>
#include <typeinfo>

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

    using qarn::ui::DrawnText;

    /** The sizes the layout tests use: the smallest window, the first one and the largest. */
    const juce::Point<int> windowSizes[] = { { 1100, 824 }, { 1120, 904 }, { 2400, 1800 } };

    juce::String sizeName (juce::Point<int> size)
    {
        return juce::String (size.x) + "x" + juce::String (size.y);
    }

    /** A text of the log placed in the window, with what shows it. */
    struct Placed
    {
        const DrawnText* drawn;
        juce::Rectangle<float> area, ink, box, visible;

        juce::String describe() const
        {
            return "\"" + drawn->text.replace ("\n", "\\n") + "\" (" + juce::String (typeid (*drawn->owner).name()) + " \"" + drawn->owner->getName() + "\", " + juce::String (drawn->height, 1) + " px) at " + area.toString();
        }
    };

    /** The part of c that shows inside root: its bounds cut by every parent's, in root's
        coordinates; empty when c is not inside root. */
    juce::Rectangle<float> visibleArea (const juce::Component& c, const juce::Component& root)
    {
        auto area = root.getLocalArea (&c, c.getLocalBounds().toFloat());
        for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        {
            area = area.getIntersection (root.getLocalArea (p, p->getLocalBounds().toFloat()));
            if (p == &root)
                return area;
        }
        return &c == &root ? area : juce::Rectangle<float>();
    }

    bool isInside (const juce::Component* c, const juce::Component& root)
    {
        return c == &root || root.isParentOf (c);
    }

    /** The texts drawn under root, once each, placed in root's coordinates. */
    std::vector<Placed> placeTexts (const std::vector<DrawnText>& log, const juce::Component& root)
    {
        std::vector<Placed> placed;
        for (const auto& t : log)
        {
            if (! isInside (t.owner, root) || t.area.isEmpty())
                continue;
            const auto seen = std::any_of (placed.begin(), placed.end(), [&t] (const Placed& p)
                                           { return p.drawn->owner == t.owner && p.drawn->text == t.text && p.drawn->box == t.box; });
            if (! seen)
                placed.push_back ({ &t, root.getLocalArea (t.owner, t.area), root.getLocalArea (t.owner, t.ink), root.getLocalArea (t.owner, t.box),
                                    visibleArea (*t.owner, root) });
        }
        return placed;
    }

    /** The components under root that show a text of their own: labels, buttons with a caption,
        knobs and faders. */
    void collectTextHolders (juce::Component& c, std::vector<juce::Component*>& out)
    {
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText().isNotEmpty() && ! label->isBeingEdited())
            out.push_back (&c);
        else if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && button->getButtonText().isNotEmpty())
            out.push_back (&c);
        else if (dynamic_cast<qarn::ui::Knob*> (&c) != nullptr || dynamic_cast<qarn::ui::Fader*> (&c) != nullptr)
            out.push_back (&c);
        for (auto* child : c.getChildren())
            collectTextHolders (*child, out);
    }

    /** Paints root as the window would show it and checks every text drawn under it: each is
        drawn by the fitting rule, whole, no wider than its box, its glyphs inside what shows it,
        and no two texts' glyphs meet or come closer than 6 px side by side (two word spaces). */
    void expectTextsFit (juce::Component& window, juce::Component& root, const juce::String& snapshot)
    {
        SCOPED_TRACE (snapshot.toStdString());
        qarn::ui::DrawnTextLog log;
        qarn::test::writeSnapshot (window, snapshot);
        const auto texts = placeTexts (log.texts, root);
        ASSERT_FALSE (texts.empty());

        std::vector<juce::Component*> holders;
        collectTextHolders (root, holders);
        for (auto* holder : holders)
        {
            if (visibleArea (*holder, root).isEmpty())
                continue;
            const auto drawn = std::any_of (texts.begin(), texts.end(), [holder] (const Placed& p)
                                            { return p.drawn->owner == holder; });
            EXPECT_TRUE (drawn) << typeid (*holder).name() << " \"" << holder->getName() << "\" at "
                                << root.getLocalArea (holder, holder->getLocalBounds()).toString() << " drew no text by the rule";
        }

        constexpr auto tolerance = 0.5f;
        for (const auto& t : texts)
        {
            EXPECT_FALSE (t.drawn->elided) << t.describe() << " is elided";
            EXPECT_LE (t.area.getWidth(), t.box.getWidth() + tolerance) << t.describe() << " is wider than its box " << t.box.toString();
            if (dynamic_cast<const qarn::ui::NumberBox*> (t.drawn->owner) != nullptr)
            {
                EXPECT_GE (t.drawn->height, qarn::ui::smallestTextHeight) << t.describe() << ": a number box's digits stay readable";
            }
            EXPECT_TRUE (t.visible.expanded (tolerance).contains (t.ink))
                << t.describe() << " is cut where its component shows, " << t.visible.toString() << "; its glyphs " << t.ink.toString();
        }

        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
            {
                const auto meet = texts[i].ink.expanded (3.0f, 0.0f).getIntersection (texts[j].ink.expanded (3.0f, 0.0f));
                EXPECT_FALSE (meet.getWidth() > 0.0f && meet.getHeight() > 0.0f)
                    << texts[i].describe() << " runs into " << texts[j].describe();
            }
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

TEST_F (EditorTextTest, NoTextRunsIntoAnotherOrOutOfItsBoxAtTheThreeSizes)
{
    for (const auto& size : windowSizes)
    {
        editor().setSize (size.x, size.y);
        expectTextsFit (editor(), editor(), "texts-editor-" + sizeName (size));
    }
}

TEST_F (EditorTextTest, NoTextRunsIntoAnotherOrOutOfItsBoxOnTheOverlays)
{
    using Editor = VantorelAudioProcessorEditor;
    const struct
    {
        const char* name;
        std::function<void (Editor&)> open, close;
        std::function<juce::Component*(Editor&)> shown;
    } overlays[] = {
        { "effects", [] (Editor& e)
          { e.toggleEffectsOverlay(); },
          [] (Editor& e)
          { e.closeEffectsOverlay(); },
          [] (Editor& e) -> juce::Component*
          { return e.getEffectsOverlay(); } },
        { "sound-model", [] (Editor& e)
          { e.toggleSoundModelOverlay(); },
          [] (Editor& e)
          { e.closeSoundModelOverlay(); },
          [] (Editor& e) -> juce::Component*
          { return e.getSoundModelOverlay(); } },
        { "pedalboard", [] (Editor& e)
          { e.togglePedalboardOverlay(); },
          [] (Editor& e)
          { e.closePedalboardOverlay(); },
          [] (Editor& e) -> juce::Component*
          { return e.getPedalboardOverlay(); } },
        { "midimap", [] (Editor& e)
          { e.openMidiMapOverlay(); },
          [] (Editor& e)
          { e.closeMidiMapOverlay(); },
          [] (Editor& e) -> juce::Component*
          { return e.getMidiMapOverlay(); } },
        // Last: the about page closes only by a click or a key.
        { "about", [] (Editor& e)
          { e.openAboutPanel(); },
          [] (Editor&) {},
          [] (Editor& e) -> juce::Component*
          { return e.getAboutPanel(); } },
    };

    for (const auto& overlay : overlays)
    {
        for (const auto& size : windowSizes)
        {
            editor().setSize (size.x, size.y);
            if (overlay.shown (editor()) == nullptr)
                overlay.open (editor());
            qarn::test::UiDriver::pumpPending();
            auto* shown = overlay.shown (editor());
            ASSERT_NE (shown, nullptr) << overlay.name;
            expectTextsFit (editor(), *shown, juce::String ("texts-") + overlay.name + "-" + sizeName (size));
        }
        overlay.close (editor());
        qarn::test::UiDriver::pumpPending();
    }
}
