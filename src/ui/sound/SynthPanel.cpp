// The synth panel's bindings, layout, painting, the press that closes the filter and distortion
// page, and the controller-mode poll.
#include "ui/sound/SynthPanel.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ParameterAttachments.h"
#include "ui/sound/SoundModelPage.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        // Returns an empty string when neither device applies, which clears the knob's tooltip.
        // The td3 argument is about the knob at hand, not just the device: the poll passes true
        // for the cutoff only.
        juce::String controllerTooltip (bool td3, bool tb03)
        {
            if (td3 && tb03)
                return "Controller mode: sent to the TD-3-MO (CC 74, blue ring, inner) and the TB-03 (purple ring, outer).";
            if (td3)
                return "Controller mode: sent to the TD-3-MO as CC 74 (blue ring).";
            if (tb03)
                return "Controller mode: sent to the TB-03 (purple ring).";
            return {};
        }
    }

    SynthPanel::SynthPanel (VantorelAudioProcessor& owner)
        : processor (owner),
          glide ("glide", PanelPalette::red, "min", "max"),
          cutoff ("cutoff", PanelPalette::red, "min", "max"),
          resonance ("resonance", PanelPalette::red, "0", "10"),
          envMod ("env mod", PanelPalette::red, "0", "10"),
          decay ("decay", PanelPalette::red, "min", "max"),
          accent ("accent", PanelPalette::red, "0", "10"),
          level ("level", PanelPalette::knobCap, "-48", "+6")
    {
        // Drawn from its picture between changes: the controls repaint what they change. It fills
        // its area in the panel colour, so its picture is opaque and nothing is painted under it.
        setOpaque (true);
        PaintCache::attachTo (*this);
        auto& tree = processor.getParameterTree();

        // These three only show state kept elsewhere: saw and square follow the waveform
        // parameter, options follows setSoundModelPageOpen. Retrig and invert are left out because
        // their button attachments work with the toggle itself.
        for (auto* lamp : { &saw, &square, &options })
            lamp->setClickingTogglesState (false);

        // The parameter is the single source for both lamps: a value below 0.5 lights saw,
        // anything else square, so exactly one is lit after each call. A click only sets the
        // parameter, and the lamps change when this callback reports it, just as they do for a
        // change from the host.
        waveformAttachment = makeParameterAttachment (tree, "waveform", [this] (float value)
                                                      {
            saw.setToggleState (value < 0.5f, juce::dontSendNotification);
            square.setToggleState (value >= 0.5f, juce::dontSendNotification); });
        if (waveformAttachment != nullptr)
        {
            // A complete gesture begins, sets and ends the change in one go, so the host sees a
            // click as one finished edit.
            saw.onClick = [this]
            { waveformAttachment->setValueAsCompleteGesture (0.0f); };
            square.onClick = [this]
            { waveformAttachment->setValueAsCompleteGesture (1.0f); };
        }

        addAndMakeVisible (saw);
        addAndMakeVisible (square);
        retrig.setTooltip ("Lit: the oscillator restarts on every struck note, so identical notes sound identical. Off: it "
                           "runs free, like an analogue oscillator. Slides never restart it.");
        retrigAttachment = makeButtonAttachment (tree, "oscRetrigger", retrig);
        addAndMakeVisible (retrig);
        invert.setTooltip ("Lit: the preview's output is upside down (the saw ramps the other way). Switches without a click.");
        invertAttachment = makeButtonAttachment (tree, "outInvert", invert);
        addAndMakeVisible (invert);
        saw.setTooltip ("Sawtooth oscillator.");
        square.setTooltip ("Square oscillator.");

        // Parameter ids, not labels: the env mod knob drives "envAmount".
        const std::pair<Knob*, const char*> knobs[] = { { &glide, "glide" }, { &cutoff, "cutoff" }, { &resonance, "resonance" }, { &envMod, "envAmount" }, { &decay, "decay" }, { &accent, "accent" } };
        for (const auto& [knob, id] : knobs)
        {
            // Attached before the text is refreshed, so that the text is made from the parameter's
            // value and not from the slider's initial one.
            addKnob (knob->slider, id);
            knob->updateValueText();
            addAndMakeVisible (*knob);
        }
        addKnob (level.slider, "level");
        level.updateValueText();
        addAndMakeVisible (level);

        // Saw and square share one parameter, so each target names the value it stands for, =0 or
        // =1; the others name the whole parameter.
        const std::pair<juce::Component*, std::pair<const char*, const char*>> targets[] = {
            { &saw, { "param:waveform=0", "saw" } },
            { &square, { "param:waveform=1", "square" } },
            { &retrig, { "param:oscRetrigger", "retrig" } },
            { &invert, { "param:outInvert", "invert" } },
            { &glide, { "param:glide", "glide" } },
            { &cutoff, { "param:cutoff", "cutoff" } },
            { &resonance, { "param:resonance", "resonance" } },
            { &envMod, { "param:envAmount", "env mod" } },
            { &decay, { "param:decay", "decay" } },
            { &accent, { "param:accent", "accent" } },
        };
        for (const auto& [control, mark] : targets)
            midi::setMidiTarget (*control, mark.first, mark.second);

        // These three get the menu text that mentions what the knobs cover; resonance opens the
        // same page with the shorter text.
        for (auto* knob : { &cutoff, &envMod, &accent })
            addSoundModelMenuItem (*knob, true, [this]
                                   { toggleSoundModel(); });
        addSoundModelMenuItem (resonance, false, [this]
                               { toggleSoundModel(); });

        options.setTooltip ("The filter and distortion page: the filter classic or 303 and which 303 filter, what the cutoff, env "
                            "mod and accent knobs cover, and the distortion. Click again to close it.");
        options.onClick = [this]
        { toggleSoundModel(); };
        options.onRightClick = [this]
        { toggleSoundModel(); };
        addAndMakeVisible (options);

        midi::setMidiTarget (level, "param:level", "level");
        setTooltip ("Preview synth for auditioning patterns. Its filter is Vantorel's own, or in 303 mode a diode ladder modelled "
                    "on published measurements of the TB-303's circuit (options > Filter and distortion): close in character, "
                    "not a copy of a TB-303 or of the TD-3-MO. It plays the pattern when the transport runs, and MIDI from the "
                    "host (overlapping notes slide; velocity 100 or more is an accent).");
        startTimer (250);
    }

    SynthPanel::~SynthPanel()
    {
        // Stopped before the knobs are destroyed, as the poll writes to them.
        stopTimer();
    }

    void SynthPanel::addKnob (juce::Slider& slider, const juce::String& parameterId)
    {
        // The attachment links slider and parameter only while it exists, so the panel keeps it
        // for its own lifetime.
        sliderAttachments.push_back (makeSliderAttachment (processor.getParameterTree(), parameterId, slider));
    }

    // Null until the first layout has filled the sections. The pointer goes into the vector that
    // resized() clears, so don't hold it across a layout.
    const SynthPanel::Section* SynthPanel::findSection (const juce::String& name) const
    {
        for (const auto& section : sections)
            if (section.name == name)
                return &section;
        return nullptr;
    }

    // Reaches 4 above the section, with the bottom edge unchanged, because the options lamp starts
    // 2 above it. Before the first layout this is empty and contains no point.
    juce::Rectangle<int> SynthPanel::filterSectionBounds() const
    {
        const auto* filter = findSection ("filter");
        if (filter == nullptr)
            return {};

        const auto& b = filter->bounds;
        return { b.getX(), b.getY() - 4, b.getWidth(), juce::jmax (0, b.getHeight() + 4) };
    }

    // Only records and shows the state; it doesn't call onToggleSoundModel, so whoever opens or
    // closes the page can report it here without starting another toggle.
    void SynthPanel::setSoundModelPageOpen (bool open)
    {
        soundModelPageOpen = open;
        options.setToggleState (open, juce::dontSendNotification);
    }

    //==============================================================================
    void SynthPanel::resized()
    {
        sections.clear();
        const auto w = getWidth(), h = getHeight();
        constexpr int header = 20;

        // Both lamp columns take the width of the longest of the four texts plus 50. The 17 added
        // below is the left margin of 4 and the bracket's 13.
        auto lampWidth = 0;
        for (auto* text : { "saw", "square", "retrig", "invert" })
            lampWidth = juce::jmax (lampWidth, labelTextWidth (text));
        lampWidth += 50;
        const auto oscWidth = 2 * lampWidth + 17;

        // The knob size is the smaller of what height and width allow, within 60 to 130. The 94 is
        // the output's 52 and three gaps of 14; the 6 counts the knobs outside the output section.
        // With w = 1100, h = 120 and lamps 90 wide, oscWidth is 197, the height gives 4 + 74 = 78,
        // the width 134, so k is 78. The 341 left over gives each section a spare of 85.
        const auto byHeight = 4 + static_cast<int> (std::trunc ((juce::jmax (h - header, 60) - 45) / 0.74));
        const auto k = juce::jlimit (60, 130, juce::jmin ((w - oscWidth - 94) / 6, byHeight));
        const auto spare = juce::jmax (w - 6 * k - oscWidth - 94, 0) / 4;

        const std::pair<const char*, int> requests[] = { { "oscillator", oscWidth + k }, { "filter", 3 * k }, { "envelope", 2 * k }, { "output", 52 } };
        // Runs parallel to sections: same index, same section, but without the header and the
        // spare at the sides.
        std::vector<juce::Rectangle<int>> inner;
        auto x = 0, remaining = juce::jmax (w, 0);
        for (const auto& [name, requested] : requests)
        {
            // Width is handed out from the left, so a narrow panel squeezes the rightmost sections
            // first, down to 0. All four entries are still added, which the fixed indices below
            // rely on.
            const auto width = juce::jmin (remaining, requested + spare);
            sections.push_back ({ name, { x, 0, width, h } });
            inner.push_back ({ x + spare / 2, header, juce::jmax (width - 2 * (spare / 2), 0), juce::jmax (h - header, 0) });
            x += width;
            remaining -= width;
            const auto gap = juce::jmin (remaining, 14);
            x += gap;
            remaining -= gap;
        }

        // Oscillator: the waveform column, the bracket, the switch column, then the glide knob.
        {
            const auto area = inner[0];
            const auto used = juce::jmin (oscWidth, area.getWidth());
            // Centres the two lamp rows: 22 + 8 + 22 = 52, which also gives the 30 from one row to
            // the next.
            const auto lampTop = area.getY() + (area.getHeight() - 52) / 2;
            // Shared out from the left: first column, bracket, second column. At the full 197 that
            // is 4, then 90, 13 and 90; with less room the second column gives way first, then the
            // bracket.
            const auto avail = juce::jmax (used - 4, 0);
            const auto col1 = juce::jmin (avail, lampWidth);
            saw.setBounds (area.getX() + 4, lampTop, col1, 22);
            square.setBounds (area.getX() + 4, lampTop + 30, col1, 22);

            const auto rest = avail - col1;
            const auto bracketWidth = rest > 0 ? juce::jmin (rest, 13) : 0;
            waveformBracket = { area.getX() + 4 + col1, lampTop - 4, bracketWidth, 60 };
            const auto col2 = juce::jmin (rest - bracketWidth, lampWidth);
            retrig.setBounds (area.getX() + 4 + col1 + bracketWidth, lampTop, col2, 22);
            invert.setBounds (area.getX() + 4 + col1 + bracketWidth, lampTop + 30, col2, 22);
            // Glide gets what the lamps leave. With the numbers above the inner area is 360 - 84 =
            // 276 wide, so glide has 79.
            glide.setBounds (area.getX() + used, area.getY(), area.getWidth() - used, area.getHeight());
        }

        const auto sideBySide = [k] (juce::Rectangle<int> area, std::initializer_list<Knob*> knobs)
        {
            for (auto* knob : knobs)
                knob->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), k)));
        };
        sideBySide (inner[1], { &cutoff, &resonance, &envMod });
        sideBySide (inner[2], { &decay, &accent });
        level.setBounds (inner[3]);

        const auto& filter = sections[1].bounds;
        const auto o = labelTextWidth (options.getButtonText());
        // The lamp's right edge lands 8 inside the section's, where the groove ends in the other
        // sections; paint stops the filter's groove short of the lamp.
        options.setBounds (filter.getX() + filter.getWidth() - o - 54, filter.getY() - 2, o + 46, 18);
    }

    void SynthPanel::paint (juce::Graphics& g)
    {
        // The panel is declared opaque, so it must cover its whole area itself.
        g.fillAll (findPanelColour (this));
        const auto ink = inkOnPanel (this, PanelPalette::inkSecondary);

        for (size_t i = 0; i < sections.size(); ++i)
        {
            const auto& b = sections[i].bounds;
            g.setColour (ink);
            drawFittedLabel (g, *this, sections[i].name, b.withHeight (14).toFloat(), juce::Font (12.0f, juce::Font::bold),
                             juce::Justification::centred);

            auto grooveEnd = static_cast<float> (b.getRight() - 8);
            if (sections[i].name == "filter" && options.isVisible())
                grooveEnd = static_cast<float> (options.getX() - 4);
            drawGroove (g, static_cast<float> (b.getX() + 8), grooveEnd, static_cast<float> (b.getY() + 16));

            // Halfway into the gap of 14 to the next section; the last section has none to its
            // right.
            if (i + 1 < sections.size())
                drawVerticalGroove (g, static_cast<float> (b.getRight() + 7), static_cast<float> (b.getY()), static_cast<float> (b.getBottom()));
        }

        // Skipped when a narrow layout left the bracket no width.
        if (waveformBracket.getWidth() > 0 && waveformBracket.getHeight() > 0)
            drawVerticalGroove (g, static_cast<float> (waveformBracket.getX() + waveformBracket.getWidth() / 2),
                                static_cast<float> (waveformBracket.getY()), static_cast<float> (waveformBracket.getBottom()));
    }

    // JUCE sends a press to the child under the mouse, so this gets the presses that no control
    // took. With the page closed a press here does nothing: it can close the page but never open
    // it.
    void SynthPanel::mouseDown (const juce::MouseEvent& e)
    {
        if (soundModelPageOpen && filterSectionBounds().contains (e.getPosition()))
            toggleSoundModel();
    }

    // Only asks the owner. The open flag and the lamp stay as they are until setSoundModelPageOpen
    // is called.
    void SynthPanel::toggleSoundModel()
    {
        if (onToggleSoundModel != nullptr)
            onToggleSoundModel();
    }

    void SynthPanel::timerCallback()
    {
        // A model change can alter what the cutoff's text should say without moving its slider, so
        // nothing else would refresh it. Comparing the serial limits this to polls that follow a
        // change.
        if (const auto count = processor.getSoundModelSerial(); count != lastModelChangeCount)
        {
            lastModelChangeCount = count;
            cutoff.updateValueText();
        }

        const auto td3 = processor.getTd3Controller();
        const auto tb03 = processor.getTb03Controller();

        for (auto* knob : { &cutoff, &resonance, &envMod, &decay, &accent })
        {
            // Only the cutoff carries the blue mark, while the purple one goes to all five. With
            // both devices on, the cutoff's tooltip names both and the other four name the TB-03
            // alone, because blue, not td3, is passed on.
            const auto blue = td3 && knob == &cutoff;
            knob->setMarks (blue, tb03);

            const auto tooltip = controllerTooltip (blue, tb03);
            if (knob->slider.getTooltip() != tooltip)
                knob->slider.setTooltip (tooltip);
        }
    }
}
