// The filter and distortion page's controls, actions, poll, layout and painting; its overlay;
// the toggle and the learn-menu item other panels use.
#include "ui/sound/SoundModelPage.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/Knob.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // One line for each item of the version box, in the order the list shows them: ids 4, 3,
        // 2, 1. Reordering or adding an item there means changing this text too.
        const char* const versionHelpText =
            "env mod from none: the TB-03's filter, env mod down to nothing, decay up to a sustain.\n"
            "knobs as on a TB-03: its knobs' own ranges.\n"
            "1.1.0's knobs: the same filter on 1.1.0's ranges.\n"
            "the first 303 filter: 1.1.0's, fuller bass with resonance.";

        const char* const voicingHelpText =
            "Highs into the clipper: the top is pushed into the distortion and taken back out after it, so it grows as the "
            "filter opens (1.1.1).\n"
            "1.1.0's: saturates more than it distorts with the filter open.";

        // The label ignores the mouse, so a press on it goes to whatever lies beneath. Without
        // topLeft it keeps JUCE's default, centred vertically at the left, which suits one-line
        // headings; captions and help that may wrap start at the top.
        void setUpText (juce::Label& label, const juce::String& text, float height, bool topLeft)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (juce::Font (height));
            label.setColour (juce::Label::textColourId, P::inkSecondary);
            if (topLeft)
                label.setJustificationType (juce::Justification::topLeft);
            label.setInterceptsMouseClicks (false, false);
        }

        // Sends no notification, so lighting a lamp from the poll never runs its onClick and can't
        // write back to the processor.
        void showLamp (juce::Button& lamp, bool lit)
        {
            if (lamp.getToggleState() != lit)
                lamp.setToggleState (lit, juce::dontSendNotification);
        }

        // The tolerance is half an 8-bit step, about 0.00196. Asked for 0.55, the component stores
        // 140/255 = 0.54902, which is 0.00098 off and counts as equal. An exact comparison would
        // find a difference on every poll and set the alpha again each time.
        void showAlpha (juce::Component& c, float alpha)
        {
            // A component keeps its alpha in 8 bits: 0.55 comes back as 0.549.
            if (std::abs (c.getAlpha() - alpha) > 0.5f / 255.0f)
                c.setAlpha (alpha);
        }
    }

    //==============================================================================
    void SoundModelPage::ChoiceBox::choose (int id)
    {
        // Silent, so the ComboBox's own change callbacks stay quiet and onChosen is the single
        // report. The box is set first because the handler may run the poll, which compares the
        // box with the processor.
        setSelectedId (id, juce::dontSendNotification);
        if (onChosen != nullptr)
            onChosen (id);
    }

    // Replaces the ComboBox's own menu, whose result would be dropped when the shown item is
    // picked again. The item ids double as menu result ids, and a menu returns 0 when dismissed,
    // so ids must start at 1.
    void SoundModelPage::ChoiceBox::showPopup()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        for (int i = 0; i < getNumItems(); ++i)
            menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == getSelectedId());

        // The menu returns at once and answers later, by which time the box may be gone; hence the
        // SafePointer instead of a plain this.
        showMenuAsync (menu,
                       juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()).withItemThatMustBeVisible (getSelectedId()),
                       [safe = juce::Component::SafePointer<ChoiceBox> (this)] (int id)
                       {
                           if (safe == nullptr)
                               return;
                           // Needed even when nothing was chosen: the ComboBox believes its popup
                           // is open until hidePopup clears that state, and wouldn't open it again
                           // on the next click.
                           safe->hidePopup();
                           if (id > 0)
                               safe->choose (id);
                       });
    }

    //==============================================================================
    SoundModelPage::SoundModelPage (VantorelAudioProcessor& owner)
        : processor (owner),
          calibrationPanel (owner)
    {
        title.setText ("filter and distortion", juce::dontSendNotification);
        title.setFont (juce::Font (20.0f, juce::Font::bold));
        title.setColour (juce::Label::textColourId, P::ink);
        title.setInterceptsMouseClicks (false, false);

        // Holds references, so the loop below sets up the member lamps themselves, not copies.
        const struct
        {
            LampButton& lamp;
            const char* tooltip;
        } lamps[] = {
            { lockLamp, "Lit: loading a preset or Init leaves everything on this page as it is (the filter, the distortion and "
                        "their versions). What the knobs cover is never in a preset." },
            { filterClassicLamp, "Vantorel's own filter." },
            { filter303Lamp, "A diode ladder modelled on the TB-303's circuit, with its envelope; which one is chosen below." },
            { distortionClassicLamp, "Vantorel's own distortion, before or after the filter (the effects' pre filter key)." },
            { distortion303Lamp, "As a pedal after a 303: always after the filter, the whole sound into one clipper, its level "
                                 "not evened out." },
        };
        for (const auto& entry : lamps)
        {
            // A click must not flip the lamp by itself: lamps show what the processor holds,
            // through timerCallback. Clicking the lit lamp of a classic/303 pair therefore leaves
            // it lit.
            entry.lamp.setClickingTogglesState (false);
            entry.lamp.setTooltip (entry.tooltip);
        }

        closeKey.setTooltip ("Close (or Esc). Everything here stays as set.");
        // The key never takes keyboard focus, so a click on it leaves key presses going where they
        // went before.
        closeKey.setWantsKeyboardFocus (false);
        closeKey.setMouseClickGrabsKeyboardFocus (false);

        setUpText (filterClassicCaption, "Vantorel's own filter", 13.0f, true);
        setUpText (filter303Caption, "modelled on the TB-303's circuit", 13.0f, true);
        setUpText (versionHeading, "303 filter", 14.0f, false);
        setUpText (versionHelp, versionHelpText, 12.5f, true);
        setUpText (distortionClassicCaption, "Vantorel's own, before or after the filter", 13.0f, true);
        setUpText (distortion303Caption, "as a pedal after the filter", 13.0f, true);
        setUpText (voicingHeading, "voicing", 14.0f, false);
        setUpText (voicingHelp, voicingHelpText, 12.5f, true);

        // The ids are the processor's own version numbers: the poll hands filter303Version
        // straight to the box and onChosen hands the id straight back. Texts and order may change
        // freely, the ids may not. The voicing box works the same way with distortionVoicing.
        versionBox.addItem ("TB-03, env mod from none (1.1.1)", 4);
        versionBox.addItem ("TB-03, knobs as on a TB-03", 3);
        versionBox.addItem ("TB-03, 1.1.0's knobs", 2);
        versionBox.addItem ("the first 303 filter (1.1.0)", 1);
        versionBox.setTooltip ("Which 303 filter. Choosing one switches the filter to 303.");
        voicingBox.addItem ("highs into the clipper", 2);
        voicingBox.addItem ("1.1.0's", 1);
        voicingBox.setTooltip ("How the distortion meets the sound.");
        for (auto* box : { &versionBox, &voicingBox })
        {
            box->setWantsKeyboardFocus (false);
            box->setMouseClickGrabsKeyboardFocus (false);
        }

        // Inverts the processor's value, not the lamp's, which can be up to one poll behind if the
        // lock was changed elsewhere.
        lockLamp.onClick = [this]
        {
            processor.setModelLocked (! processor.isModelLocked());
            timerCallback();
        };
        // Posted so that the key's click has finished before onClose runs, since that handler may
        // delete the page and the key with it. The page can also go before the posted call
        // arrives, which the SafePointer catches.
        closeKey.onClick = [this]
        {
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SoundModelPage> (this)]
                                             {
                if (safe != nullptr && safe->onClose != nullptr)
                    safe->onClose(); });
        };
        // Wraps a setter so that the lamps follow at once instead of at the next poll. Each
        // onClick keeps its own copy of set, so it doesn't matter that this helper ends with the
        // constructor.
        const auto setsModel = [this] (LampButton& lamp, std::function<void()> set)
        {
            lamp.onClick = [this, set = std::move (set)]
            {
                set();
                timerCallback();
            };
        };
        setsModel (filterClassicLamp, [this]
                   { processor.setFilter303 (false); });
        setsModel (filter303Lamp, [this]
                   { processor.setFilter303 (true); });
        setsModel (distortionClassicLamp, [this]
                   { processor.setDistortion303 (false); });
        setsModel (distortion303Lamp, [this]
                   { processor.setDistortion303 (true); });
        // Only a choice that would change nothing is dropped. With version 3 stored and the
        // classic filter playing, choosing 3 again still gets through and switches to 303; that's
        // why the box reports repeated choices. The version is set before the switch, so the 303
        // filter comes on with the chosen version already in place.
        versionBox.onChosen = [this] (int version)
        {
            const auto& model = processor.getSoundModelLive();
            if (version <= 0 || (version == model.filter303Version.load() && model.filter303.load()))
                return;
            processor.setFilter303Version (version);
            processor.setFilter303 (true);
            timerCallback();
        };
        // Unlike the version box, this doesn't switch the distortion to 303. The box already shows
        // the choice, so no refresh is needed.
        voicingBox.onChosen = [this] (int voicing)
        {
            if (voicing >= 1 && voicing != processor.getSoundModelLive().distortionVoicing.load())
                processor.setDistortionVoicing (voicing);
        };

        for (auto* c : std::initializer_list<juce::Component*> { &title, &lockLamp, &closeKey, &filterClassicLamp, &filter303Lamp,
                                                                 &filterClassicCaption, &filter303Caption, &versionHeading,
                                                                 &versionHelp, &versionBox, &calibrationPanel, &distortionClassicLamp,
                                                                 &distortion303Lamp, &distortionClassicCaption, &distortion303Caption,
                                                                 &voicingHeading, &voicingHelp, &voicingBox })
            addAndMakeVisible (c);

        // The first refresh runs here, so the page is right when it first appears and not 250 ms
        // later.
        timerCallback();
        startTimer (250);
    }

    SoundModelPage::~SoundModelPage()
    {
        stopTimer();
    }

    void SoundModelPage::timerCallback()
    {
        // Each switch is loaded once and used for both lamps of its pair, so a change arriving
        // midway can't show both lit or both dark.
        const auto& model = processor.getSoundModelLive();
        const auto filter303 = model.filter303.load();
        const auto distortion303 = model.distortion303.load();

        showLamp (filterClassicLamp, ! filter303);
        showLamp (filter303Lamp, filter303);
        showLamp (distortionClassicLamp, ! distortion303);
        showLamp (distortion303Lamp, distortion303);
        showLamp (lockLamp, processor.isModelLocked());

        // setSelectedId doesn't go through choose(), so onChosen stays silent and a change from a
        // preset isn't sent back to the processor as a user's choice.
        if (const auto version = model.filter303Version.load(); versionBox.getSelectedId() != version)
            versionBox.setSelectedId (version, juce::dontSendNotification);
        if (const auto voicing = model.distortionVoicing.load(); voicingBox.getSelectedId() != voicing)
            voicingBox.setSelectedId (voicing, juce::dontSendNotification);

        // Dimmed while the classic filter plays, yet still usable: choosing a version switches to 303.
        const auto versionAlpha = filter303 ? 1.0f : 0.55f;
        for (auto* c : std::initializer_list<juce::Component*> { &versionHeading, &versionBox, &versionHelp })
            showAlpha (*c, versionAlpha);
    }

    //==============================================================================
    void SoundModelPage::resized()
    {
        const auto w = getWidth(), h = getHeight();

        const auto header = juce::jmin (h, 48);
        const auto closeX = w - 16 - 28;
        closeKey.setBounds (closeX, 10, 28, 28);
        // What is left of the close key after a gap of 10 and a left margin of 12. The lamp may
        // take half of it at most, so the title keeps the rest: at width 1000, closeX is 956, the
        // room 934 and the lamp 467 wide at most.
        const auto roomForLamp = juce::jmax (0, closeX - 10 - 12);
        const auto lampWidth = juce::jmin (lockLamp.getPreferredWidth(), roomForLamp / 2);
        const auto lampX = closeX - 10 - lampWidth;
        lockLamp.setBounds (lampX, 10 + (28 - 22) / 2, lampWidth, 22);
        title.setBounds (12, 10, juce::jmax (0, lampX - 12), 28);

        const auto top = header + 4;
        const auto bodyHeight = juce::jmax (0, h - 16 - top);
        const auto e = juce::jmax (0, w - 40);
        // The 592 is two side columns of 260 plus the two gaps of 36. Between its limits the
        // middle takes all growth: width 1100 gives e = 1060, a middle of 468 and sides of 260. At
        // 1300 the middle stops at 600 and the sides grow to 294; at 1000 it holds 420 and the
        // sides shrink to 234.
        const auto middle = juce::jlimit (420, 600, e - 592);
        const auto side = juce::jmax (0, (e - middle - 72) / 2);

        // Kept as members because paint draws the headings and grooves from the same rectangles.
        filterBox = { 20, top, side, bodyHeight };
        knobsBox = { filterBox.getRight() + 36, top, middle, bodyHeight };
        distortionBox = { knobsBox.getRight() + 36, top, side, bodyHeight };

        layOutSideColumn (filterBox, filterClassicLamp, filterClassicCaption, filter303Lamp, filter303Caption, versionHeading,
                          versionBox, versionHelp);
        layOutSideColumn (distortionBox, distortionClassicLamp, distortionClassicCaption, distortion303Lamp,
                          distortion303Caption, voicingHeading, voicingBox, voicingHelp);

        // The top 34 belong to the column's heading and groove, which paint draws there.
        calibrationPanel.setBounds (knobsBox.withTrimmedTop (juce::jmin (34, knobsBox.getHeight())));
    }

    void SoundModelPage::layOutSideColumn (juce::Rectangle<int> column, LampButton& first, juce::Label& firstCaption,
                                           LampButton& second, juce::Label& secondCaption, juce::Label& heading,
                                           juce::ComboBox& box, juce::Label& help)
    {
        // Both side columns run through here with the same fixed heights, so their rows line up.
        // From the column's top, the lamps start at 34 and 90, the heading at 150, the box at 172
        // and the help at 210. A page 358 high has a body of 290, which leaves the help 80.
        auto area = column.withTrimmedTop (juce::jmin (34, column.getHeight()));
        area.removeFromLeft (juce::jmin (10, area.getWidth()));

        for (auto lamp : { std::pair<LampButton*, juce::Label*> { &first, &firstCaption }, { &second, &secondCaption } })
        {
            const auto lampRow = area.removeFromTop (22);
            lamp.first->setBounds (lampRow.withWidth (juce::jmin (lamp.first->getPreferredWidth(), lampRow.getWidth())));
            const auto captionRow = area.removeFromTop (20);
            lamp.second->setBounds (captionRow.withTrimmedLeft (juce::jmin (30, captionRow.getWidth())));
            area.removeFromTop (14);
        }

        area.removeFromTop (4);
        heading.setBounds (area.removeFromTop (22));
        const auto boxRow = area.removeFromTop (30);
        box.setBounds (boxRow.withWidth (juce::jmax (0, boxRow.getWidth() - 6)));
        area.removeFromTop (8);
        // The help takes whatever remains, so it is the first to shrink when the page is low.
        help.setBounds (area);
    }

    void SoundModelPage::paint (juce::Graphics& g)
    {
        const auto titleInk = inkOnPanel (this, P::inkSecondary);
        const struct
        {
            juce::Rectangle<int> column;
            const char* name;
        } columns[] = { { filterBox, "filter" }, { knobsBox, "what the knobs cover" }, { distortionBox, "distortion" } };

        for (const auto& c : columns)
        {
            g.setColour (titleInk);
            drawFittedLabel (g, *this, c.name, c.column.withHeight (18).toFloat(), juce::Font (14.0f, juce::Font::bold),
                             juce::Justification::centred);
            // At 22 below the top, under the 18 high heading and still within the 34 that the
            // layout keeps free.
            drawGroove (g, static_cast<float> (c.column.getX()), static_cast<float> (c.column.getRight()),
                        static_cast<float> (c.column.getY() + 22));
        }

        // Centred in the gap of 36 between neighbours, 18 from each.
        for (const auto& pair : { std::pair { filterBox, knobsBox }, std::pair { knobsBox, distortionBox } })
            drawVerticalGroove (g, static_cast<float> ((pair.first.getRight() + pair.second.getX()) / 2),
                                static_cast<float> (pair.first.getY()), static_cast<float> (pair.first.getBottom()));
    }

    //==============================================================================
    SoundModelOverlay::SoundModelOverlay (VantorelAudioProcessor& processor)
        : page (processor)
    {
        // The page is a member of this overlay, so the captured pointer can't outlive it.
        page.onClose = [this]
        { closeAsync (this); };
        addAndMakeVisible (page);
    }

    SoundModelOverlay::~SoundModelOverlay() = default;

    void SoundModelOverlay::resized()
    {
        // Leaves 16 of the overlay's height free until the card reaches 358: a height of 300 gives
        // 284, and below 16 the card gets 0.
        placeCard (page, juce::jlimit (0, 358, getHeight() - 16));
    }

    //==============================================================================
    void addSoundModelMenuItem (Knob& knob, bool knobsCover, std::function<void()> toggle)
    {
        // Assigning these two callbacks replaces any the knob had, so a knob can carry only this
        // one extra entry.
        knob.onAddMenuItems = [knobsCover] (juce::PopupMenu& menu, int firstItemId)
        {
            menu.addItem (firstItemId, knobsCover ? "Filter and distortion (303 mode, what the knobs cover)..." : "Filter and distortion (303 mode)...",
                          true, false);
        };
        // The index counts the knob's added items from 0, not menu ids, so 0 is the one item added
        // above.
        knob.onMenuItemChosen = [toggle = std::move (toggle)] (int index)
        {
            if (index == 0 && toggle != nullptr)
                toggle();
        };
    }
}
