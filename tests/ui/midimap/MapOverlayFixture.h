// The MIDI map over the real editor at 1100 x 824, with a few learnable test controls of known
// colour and place laid over the editor's own.
#pragma once

#include "ui/window/EditorFixture.h"

#include "midimap/LearnTargets.h"
#include "midimap/MidiMapping.h"
#include "ui/midimap/MidiMapOverlay.h"

#include <vector>

namespace qarn::test
{
    inline MidiMapping mappingOf (int channel, int cc, const juce::String& target, const juce::String& port = {},
                                  const juce::String& portName = {})
    {
        MidiMapping m;
        m.channel = channel;
        m.cc = cc;
        m.target = target;
        m.name = target.fromFirstOccurrenceOf (":", false, false);
        m.port = port;
        m.portName = portName;
        return m;
    }

    class MapOverlayFixture : public EditorFixture
    {
    protected:
        static constexpr juce::uint32 controlColour = 0xff8d9196, sectionColour = 0xff3a3d42;

        MapOverlayFixture()
        {
            holder.setInterceptsMouseClicks (false, true);
            section.setBounds (300, 300, 200, 150);   // a learnable section with a learnable knob inside
            knob.setBounds (20, 20, 60, 60);
            section.addAndMakeVisible (knob);
            lamp.setBounds (600, 300, 80, 40);
            barred.setBounds (400, 10, 60, 30);   // wholly behind the 52-pixel bar
            partly.setBounds (520, 30, 60, 40);   // reaches below it
            ui::midi::setMidiTarget (section, "ui:test.section", "section");
            ui::midi::setMidiTarget (knob, "param:cutoff", "cutoff");
            ui::midi::setMidiTarget (lamp, "param:resonance", "resonance");
            ui::midi::setMidiTarget (barred, "ui:test.barred", "barred");
            ui::midi::setMidiTarget (partly, "ui:test.partly", "partly");
            for (auto* c : std::initializer_list<juce::Component*> { &section, &lamp, &barred, &partly })
                holder.addAndMakeVisible (c);
        }

        ~MapOverlayFixture() override
        {
            shown.reset();
            if (editorInstance != nullptr)
                editorInstance->removeChildComponent (&holder);
        }

        /** The window at 1100 x 824 on the desktop (only showing controls are marked), with the
            test controls on top and the map open over them. */
        ui::MidiMapOverlay& openMap (int width = 1100, int height = 824)
        {
            auto& e = editor();
            e.setSize (width, height);
            holder.setBounds (e.getLocalBounds());
            e.addAndMakeVisible (holder);
            if (shown == nullptr)
                shown = std::make_unique<OnDesktop> (e);
            e.openMidiMapOverlay();
            return *e.getMidiMapOverlay();
        }

        /** Hides the editor's own controls, so that only the test controls can be hit. */
        void onlyTestControls()
        {
            for (auto* child : editor().getChildren())
                if (child != &holder && child != editor().getMidiMapOverlay())
                    child->setVisible (false);
        }

        ui::PanelDialog* dialog() { return newestDialogOn (editor()); }

        std::unique_ptr<OnDesktop> shown;
        juce::Component holder;
        Board section { juce::Colour (sectionColour) }, knob { juce::Colour (controlColour) },
            lamp { juce::Colour (controlColour) }, barred, partly;
    };
}
