// The monitor strip's bindings, key actions, layout and painting.
#include "ui/sound/MonitorStrip.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ParameterAttachments.h"

namespace qarn::ui
{
    namespace
    {
        /** The parameter's plain value; 0 when the tree lacks it. */
        float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
        {
            // The tree hands out a pointer to the parameter's atomic value, so the right-click
            // handlers read what is set at that moment and not what the lamp last showed.
            const auto* value = tree.getRawParameterValue (id);
            return value != nullptr ? value->load() : 0.0f;
        }
    }

    // Builds the strip in one pass: tooltips, bindings, click handlers, then children and their
    // MIDI targets. Clicks on the style keys, and right-clicks on fx and pedals, only write the
    // parameter; the lamp changes when the attachment calls back, so a click, automation and a
    // preset all take the same path.
    MonitorStrip::MonitorStrip (VantorelAudioProcessor& owner)
        : processor (owner),
          decayKnob ("decay", PanelPalette::knobCap, "min", "max"),
          levelKnob ("level", PanelPalette::knobCap, "-48", "+6")
    {
        // Drawn from its picture between changes: the controls repaint what they change. It fills
        // its area in the panel colour, so its picture is opaque and nothing is painted under it.
        setOpaque (true);
        PaintCache::attachTo (*this);
        auto& tree = processor.getParameterTree();

        synthKey.setTooltip ("Hear the preview synth, or not. The pattern and playhead keep running either way.");
        kickKey.setTooltip ("A reference kick on every beat, following the same clock as the pattern.");
        key808.setTooltip ("808-style kick: a deep sine sweep. A simple synthesised kick in that spirit, not an emulation.");
        key909.setTooltip ("909-style kick: a faster sweep with a click and a little drive. A simple synthesised kick in that "
                           "spirit, not an emulation.");
        decayKnob.slider.setTooltip ("Kick decay: how long each hit takes to fade away (to -60 dB). Same for 808 and 909. "
                                     "Double-click: 500 ms.");
        levelKnob.slider.setTooltip ("Kick level.");

        previewOnAttachment = makeButtonAttachment (tree, "previewOn", synthKey);
        kickOnAttachment = makeButtonAttachment (tree, "kickOn", kickKey);
        decayAttachment = makeSliderAttachment (tree, "kickDecay", decayKnob.slider);
        levelAttachment = makeSliderAttachment (tree, "kickLevel", levelKnob.slider);
        // Set after the attachment, because JUCE's slider attachment sets a double-click value of
        // its own from the parameter's default. The modifier makes a single Alt-click do the same
        // reset.
        decayKnob.slider.setDoubleClickReturnValue (true, 500.0, juce::ModifierKeys::altModifier);
        decayKnob.updateValueText();
        levelKnob.updateValueText();

        // The style arrives as a plain float, 0 for 808 and 1 for 909. Splitting at 0.5 lights
        // exactly one of the two keys, and dontSendNotification keeps the lamp change from acting
        // like a click.
        kickStyleAttachment = makeParameterAttachment (tree, "kickStyle", [this] (float style)
                                                       {
            key808.setToggleState (style < 0.5f, juce::dontSendNotification);
            key909.setToggleState (style >= 0.5f, juce::dontSendNotification); });
        // Without the parameter there is no attachment, so the two keys get no click handler that
        // would use a null pointer.
        if (kickStyleAttachment != nullptr)
        {
            // A complete gesture begins, sets and ends the change in one call, so a host records
            // one finished edit.
            key808.onClick = [this]
            { kickStyleAttachment->setValueAsCompleteGesture (0.0f); };
            key909.onClick = [this]
            { kickStyleAttachment->setValueAsCompleteGesture (1.0f); };
        }
        // A click must not flip these lamps by itself. Clicking the lit 808 key leaves the
        // parameter at 0, so no callback would come to light the lamp again.
        for (auto* key : { &key808, &key909, &fxKey })
            key->setClickingTogglesState (false);

        fxKey.setTooltip ("The effects on the preview synth (distortion, EQ, delay): click to open them over the editor, again "
                          "to close. Lit while they are in. Right-click or Alt-click to switch them all in or out (as the panel's "
                          "on switch). The kick stays dry.");
        // The parameter is a bypass, so the lamp is its inverse: 0 lights the key, 1 puts it out.
        fxBypassAttachment = makeParameterAttachment (tree, "fxBypass", [this] (float bypass)
                                                      { fxKey.setToggleState (bypass < 0.5f, juce::dontSendNotification); });
        // Toggles from the parameter's present value: 0 writes 1 (effects out), 1 writes 0
        // (effects in). The tree is captured by reference, so the processor must outlive the
        // strip.
        if (fxBypassAttachment != nullptr)
            fxKey.onRightClick = [this, &tree]
            { fxBypassAttachment->setValueAsCompleteGesture (plainValue (tree, "fxBypass") < 0.5f ? 1.0f : 0.0f); };
        fxKey.onClick = [this]
        {
            // Tested at each click and not here in the constructor, since the owner can set the
            // callback only once the strip exists.
            if (onToggleEffects != nullptr)
                onToggleEffects();
        };
        addAndMakeVisible (fxKey);
        midi::setMidiTarget (fxKey, "ui:fx.open", "effects panel");

        pedalsKey.setTooltip ("The pedalboard on the preview synth: six stompboxes, some or all of them before the filter. Click "
                              "to open it over the editor, again to close. Lit while it is in. Right-click or Alt-click to switch "
                              "it in or out (its settings kept; not automatable, as it changes the latency).");
        // Needs both the board and its parameter. Otherwise the key never becomes a child: it
        // stays invisible, although the layout still keeps its place between synth and fx.
        if (processor.hasPedalBoard() && tree.getParameter ("stompOn") != nullptr)
        {
            pedalsKey.setClickingTogglesState (false);
            // This parameter is an on switch, so the lamp follows it directly, the opposite sense
            // to fxBypass above.
            stompOnAttachment = makeParameterAttachment (tree, "stompOn", [this] (float on)
                                                         { pedalsKey.setToggleState (on > 0.5f, juce::dontSendNotification); });
            pedalsKey.onRightClick = [this, &tree]
            { stompOnAttachment->setValueAsCompleteGesture (plainValue (tree, "stompOn") > 0.5f ? 0.0f : 1.0f); };
            pedalsKey.onClick = [this]
            {
                if (onTogglePedalboard != nullptr)
                    onTogglePedalboard();
            };
            addAndMakeVisible (pedalsKey);
        }

        for (auto* c : std::initializer_list<juce::Component*> { &synthKey, &kickKey, &key808, &key909, &decayKnob, &levelKnob })
            addAndMakeVisible (c);

        // The parameter names here repeat the IDs bound above and must change with them. The two
        // style keys share kickStyle and differ in the value after the equals sign, the same value
        // their clicks write.
        const std::pair<juce::Component*, std::pair<const char*, const char*>> targets[] = {
            { &synthKey, { "param:previewOn", "synth on" } },
            { &kickKey, { "param:kickOn", "kick on" } },
            { &key808, { "param:kickStyle=0", "808" } },
            { &key909, { "param:kickStyle=1", "909" } },
            { &decayKnob, { "param:kickDecay", "kick decay" } },
            { &levelKnob, { "param:kickLevel", "kick level" } },
        };
        for (const auto& [control, mark] : targets)
            midi::setMidiTarget (*control, mark.first, mark.second);
    }

    // Members are destroyed in reverse order of declaration, so each attachment goes before the
    // key or knob it drives. Keep that order in the header.
    MonitorStrip::~MonitorStrip() = default;

    void MonitorStrip::resized()
    {
        // The sections are rebuilt at every layout; paint draws its titles and grooves from this
        // list, so it must match the bounds set below.
        sections.clear();
        const auto W = getWidth(), H = getHeight();

        const auto widestOf = [] (std::initializer_list<const char*> captions)
        {
            auto widest = 0;
            for (auto* caption : captions)
                widest = juce::jmax (widest, labelTextWidth (caption));
            return widest;
        };

        // Keys stacked in a 74 px block centred below the 20 px title; the block never reaches
        // beyond the strip's height, so a strip 20 px high or less gives keys no height.
        const auto stack = [H] (int x, std::initializer_list<LampButton*> keys)
        {
            const auto areaHeight = H > 20 ? H - 20 : 0;
            // The 74 px are three keys of 22 and two gaps of 4. A strip 114 high has 94 below the
            // title, so the keys start at 20 + 10 = 30, then 56 and 82.
            auto y = 20 + (areaHeight - 74) / 2;
            auto budget = juce::jmin (74, areaHeight);
            for (auto* key : keys)
            {
                // The budget shrinks the lower keys first: with 40 px it gives 22, then 14, and
                // the third key gets 0 because the budget has gone negative.
                const auto height = juce::jlimit (0, 22, budget);
                key->setBounds (x, y, labelTextWidth (key->getButtonText()) + 46, height);
                y += height + 4;
                budget -= height + 4;
            }
        };

        // Columns and gaps are cut from the left, each no wider than what is left.
        auto x = 0, remaining = juce::jmax (0, W);
        // Returns where the piece starts and how wide it came out. Once nothing remains, further
        // calls give zero width at the right edge, never a negative one.
        const auto take = [&x, &remaining] (int wanted)
        {
            const auto taken = juce::jmin (wanted, remaining);
            const auto at = x;
            x += taken;
            remaining -= taken;
            return std::pair { at, taken };
        };

        const auto margin = take (8).second;
        // The 54 is the 4 px inset that stack gets, the 46 it adds to a key's text, and 4 px to
        // the right of the widest key.
        const auto [synthX, synthWidth] = take (widestOf ({ "fx", "pedals", "synth" }) + 54);
        sections.push_back ({ "synth", { synthX, 0, synthWidth, H } });
        stack (margin + 4, { &synthKey, &pedalsKey, &fxKey });

        take (14);
        // Added before the kick column is taken, so that the area spans the keys and both knobs.
        // After the take it would cover the knobs alone.
        sections.push_back ({ "kick", { x, 0, remaining, H } });
        const auto kickX = take (widestOf ({ "kick", "808", "909" }) + 54).first;
        stack (kickX + 4, { &kickKey, &key808, &key909 });

        take (4);
        const auto knobHeight = juce::jmax (H - 20, 0);
        decayKnob.setBounds (x, 20, remaining / 2, knobHeight);
        // The level knob gets the rest and not a second half, so an odd width loses no pixel: 81
        // becomes 40 and 41.
        levelKnob.setBounds (x + remaining / 2, 20, remaining - remaining / 2, knobHeight);
    }

    void MonitorStrip::paint (juce::Graphics& g)
    {
        // The component is declared opaque, so this fill has to cover all of it; nothing is
        // painted beneath.
        g.fillAll (findPanelColour (this));
        const auto ink = inkOnPanel (this, PanelPalette::inkSecondary);

        for (const auto& section : sections)
        {
            const auto& a = section.area;
            g.setColour (ink);
            // The title takes the top 14 px and its groove lies at 16, both above the 20 px line
            // where the knobs begin.
            drawFittedLabel (g, *this, section.title, a.withHeight (14).toFloat(), juce::Font (12.0f, juce::Font::bold),
                             juce::Justification::centred);
            drawGroove (g, static_cast<float> (a.getX() + 6), static_cast<float> (a.getRight() - 6), static_cast<float> (a.getY() + 16));
            // Seven pixels left of a section is the middle of the 14 px gap before the kick part;
            // for the synth part it falls inside the 8 px margin.
            drawVerticalGroove (g, static_cast<float> (a.getX() - 7), static_cast<float> (a.getY()), static_cast<float> (a.getBottom()));
        }
    }
}
