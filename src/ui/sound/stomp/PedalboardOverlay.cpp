// The pedal-board overlay's top row, its bindings and actions, the scaled layout, painting and
// the 33 ms refresh.
#include "ui/sound/stomp/PedalboardOverlay.h"

#include "processor/PluginProcessor.h"
#include "storage/FactoryPresets.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ParameterAttachments.h"
#include "ui/sound/PresetMenu.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        void setUpLabel (juce::Label& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (juce::Font (14.0f));
            label.setJustificationType (juce::Justification::centredRight);
            label.setInterceptsMouseClicks (false, false);
        }
    }

    // The parameter tree is the one source for the switch and the two boxes, whose attachments
    // carry changes both ways; timerCallback polls the rest. host is declared before board, so it
    // is set by the time board takes *host.
    PedalboardOverlay::PedalboardOverlay (VantorelAudioProcessor& owner)
        : processor (owner),
          host (&owner.getBoardHost()),
          board (*host)
    {
        auto& tree = processor.getParameterTree();
        namespace row = stomp::boardRow;

        // A click does not flip the button by itself. It writes the opposite of the shown state to
        // "stompOn", and the attachment's callback then sets the lamp, so the button also follows
        // changes made elsewhere. Shown off, a click writes 1.0, which is above 0.5 and lights it.
        onSwitch.setClickingTogglesState (false);
        onBinding = makeParameterAttachment (tree, "stompOn", [this] (float on)
                                             { onSwitch.setToggleState (on > 0.5f, juce::dontSendNotification); });
        // The click handler dereferences onBinding, so it is installed only when the attachment
        // exists.
        if (onBinding != nullptr)
            onSwitch.onClick = [this]
            { onBinding->setValueAsCompleteGesture (onSwitch.getToggleState() ? 0.0f : 1.0f); };
        onSwitch.setTooltip (stomp::ui::boardHelpText (row::on) + ". The same switch as \"pedals\" in the monitor strip.");
        splitBox.setTooltip (stomp::ui::boardHelpText (row::split) + ". The FILTER bar on the board shows it, and can be dragged.");
        oversamplingBox.setTooltip (stomp::ui::boardHelpText (row::oversampling) +
                                    ". A setting of this project, not in the board's presets.");

        setUpLabel (splitLabel, "filter after slot");
        addAndMakeVisible (splitLabel);
        setUpLabel (oversamplingLabel, "oversampling");
        addAndMakeVisible (oversamplingLabel);
        setUpLabel (presetLabel, {});

        // The lists are filled before their attachments are made, because a
        // ComboBoxParameterAttachment spreads the parameter's range over the items it finds. Split
        // 3 of 0 to 6 is 0.5 normalised, and 0.5 times 6 gives index 3, the item "3".
        splitBox.addItemList ({ "none", "1", "2", "3", "4", "5", "6" }, 1);
        oversamplingBox.addItemList ({ "off", "2x", "4x", "8x" }, 1);
        splitBinding = makeComboAttachment (tree, "stompSplit", splitBox);
        oversamplingBinding = makeComboAttachment (tree, "stompOversampling", oversamplingBox);

        presetsKey.setTooltip ("The pedalboard's own presets: the six slots, their order, every knob and footswitch, the strip and "
                               "the FILTER bar (not on, not oversampling). Presets for everything hold the board too.");
        presetsKey.onClick = [this]
        { showPresetMenu (presetsKey, processor, { presets::Kind::board }); };
        resetKey.setTooltip ("Every slot empty, the strip at its defaults, the FILTER bar all the way left (on and oversampling "
                             "stay as they are).");
        resetKey.onClick = [this]
        {
            // The preset is found by its exact name. The first match is applied and ends the
            // search; with no match the key does nothing.
            for (const auto& preset : presets::factoryPresets (presets::Kind::board))
            {
                if (preset.name == "Empty")
                {
                    juce::ignoreUnused (processor.applyPreset (preset));
                    return;
                }
            }
        };
        closeKey.setTooltip ("Close the pedalboard (or Esc). It keeps playing.");
        closeKey.onClick = [this]
        { closeAsync (this); };

        for (auto* c : std::initializer_list<juce::Component*> { &onSwitch, &splitBox, &oversamplingBox, &presetLabel, &presetsKey,
                                                                 &resetKey, &closeKey })
        {
            c->setWantsKeyboardFocus (false);
            addAndMakeVisible (c);
        }
        addAndMakeVisible (board);

        // The first refresh runs by hand, so the texts are there before the timer's first tick.
        timerCallback();
        startTimer (33);
    }

    PedalboardOverlay::~PedalboardOverlay()
    {
        // The Timer base is destroyed only after the members, so it is stopped while the board and
        // label it refreshes still exist.
        stopTimer();
    }

    void PedalboardOverlay::timerCallback()
    {
        board.pollState();

        // The finished texts are compared, so a change below the shown decimal causes no repaint:
        // 12.31 and 12.34 both give "12.3".
        if (const auto text = "latency " + juce::String (host->latencyMs(), 1) + " ms"; text != latencyText)
        {
            latencyText = text;
            repaint (latencyArea);
        }

        // The star goes only on a named preset; an empty name gives plain "no preset" whatever the
        // modified state. A pending modification is enough for the star.
        auto shown = processor.getBoardPresetName();
        if (shown.isEmpty())
            shown = "no preset";
        else if (processor.getSoundModel().isBoardPresetModifiedPending() || processor.isBoardPresetModified())
            shown << " *";
        if (presetLabel.getText() != shown)
            presetLabel.setText (shown, juce::dontSendNotification);
    }

    void PedalboardOverlay::resized()
    {
        const auto innerWidth = juce::jmax (getWidth() - 24, 0);
        const auto innerHeight = juce::jmax (getHeight() - 16, 0);
        // The largest scale at which both height and width fit. In an overlay of 1400 x 600 the
        // height allows (584 - 64) / 476 = 1.09 and the width (1376 - 24) / 1332 = 1.015, so 1.015
        // is used. At the 0.3 floor the board stops shrinking, even if the overlay is smaller
        // still.
        scale = static_cast<float> (juce::jlimit (0.3, 1.25, juce::jmin ((innerHeight - 44 - 20) / 476.0, (innerWidth - 24) / 1332.0)));
        const auto scaledHeight = juce::roundToInt (scale * 476.0f), scaledWidth = juce::roundToInt (scale * 1332.0f);

        // The card holds the board, which keeps its design bounds and is scaled onto the card.
        placeCard (board, scaledHeight + 64);
        const auto panel = getCardBounds();
        // The bounds start at the origin so that the transform scales from the board's own corner
        // and then moves it by whole overlay pixels. Of the 64 extra pixels asked for above, 52
        // lie over the board and 12 under it.
        board.setBounds (0, 0, 1332, 476);
        board.setTransform (juce::AffineTransform::scale (scale).translated (static_cast<float> (panel.getX() + panel.getWidth() / 2 - scaledWidth / 2),
                                                                             static_cast<float> (panel.getY() + 52)));

        // The top row: from the left, then from the right edge; each width held to what is left.
        const auto y = panel.getY() + 9;
        auto x = panel.getX() + 16;
        // x and rightEdge close in on each other but never cross, which jlimit in both lambdas
        // relies on. Once the row is used up, further areas get width 0.
        auto rightEdge = x + juce::jmax (panel.getWidth() - 32, 0);
        const auto fromLeft = [&] (int wanted)
        {
            const auto width = juce::jlimit (0, rightEdge - x, wanted);
            const juce::Rectangle<int> area (x, y, width, 26);
            x += width;
            return area;
        };
        const auto fromRight = [&] (int wanted)
        {
            const auto width = juce::jlimit (0, rightEdge - x, wanted);
            rightEdge -= width;
            return juce::Rectangle<int> (rightEdge, y, width, 26);
        };

        // Room for the title, which paint draws in the same 130 pixels. Calls whose result is
        // dropped are gaps, so the order of calls is the layout.
        fromLeft (130);
        const auto onColumn = fromLeft (labelTextWidth (onSwitch.getButtonText()) + 46);
        onSwitch.setBounds (onColumn.withSizeKeepingCentre (onColumn.getWidth(), 22).withY (y + 2));
        fromLeft (20);
        splitLabel.setBounds (fromLeft (116));
        fromLeft (6);
        splitBox.setBounds (fromLeft (76));
        fromLeft (16);
        oversamplingLabel.setBounds (fromLeft (98));
        fromLeft (6);
        oversamplingBox.setBounds (fromLeft (64));
        fromLeft (16);
        latencyArea = fromLeft (120);

        closeKey.setBounds (fromRight (28));
        fromRight (8);
        resetKey.setBounds (fromRight (64));
        fromRight (8);
        presetsKey.setBounds (fromRight (76));
        fromRight (8);
        // The label gets what is left between the two groups, so it is the first to give way in a
        // narrower panel.
        presetLabel.setBounds (x, y, rightEdge - x, 26);
    }

    void PedalboardOverlay::paint (juce::Graphics& g)
    {
        {
            // The board fills its whole area, so the panel is not painted under it.
            const juce::Graphics::ScopedSaveState outsideTheBoard (g);
            // The edges are rounded inwards, so only pixels the board covers completely are left
            // out. With a right edge at 1477.2 the excluded area ends at 1477, and the partly
            // covered column still gets the panel behind it.
            const auto shown = board.getBounds().toFloat().transformedBy (board.getTransform());
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (shown.getX())), static_cast<int> (std::ceil (shown.getY())),
                                                                           static_cast<int> (std::floor (shown.getRight())),
                                                                           static_cast<int> (std::floor (shown.getBottom()))));
            CardOverlay::paint (g);
        }
        const auto panel = getCardBounds();

        g.setColour (inkOnPanel (this, PanelPalette::ink));
        drawFittedLabel (g, *this, "pedalboard", juce::Rectangle<int> (panel.getX() + 16, panel.getY(), 130, 44).toFloat(),
                         juce::Font (20.0f, juce::Font::bold), juce::Justification::centredLeft);

        g.setColour (inkOnPanel (this, PanelPalette::inkSecondary));
        drawFittedLabel (g, *this, latencyText, latencyArea.toFloat(), juce::Font (13.0f), juce::Justification::centredLeft);
    }

    bool PedalboardOverlay::keyPressed (const juce::KeyPress& key)
    {
        // Escape first ends a drag in progress; the next one closes.
        const auto plainEscape = key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().testFlags (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
        // cancelDrag is asked only for a plain Escape; with a modifier held, the drag goes on and
        // the base class gets the key.
        if (plainEscape && board.cancelDrag())
            return true;
        return CardOverlay::keyPressed (key);
    }
}
