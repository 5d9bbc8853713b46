// The named colours every panel paints with, so that the whole window reads as one front plate.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qarn::ui
{
    /** ARGB colours shared by the panels. Colours used by one panel only stay in that panel.
        The ink colours are for light panels; inkOnPanel turns them light on dark ones. */
    struct PanelPalette
    {
        static inline const juce::Colour panel { 0xffc3c5c7 };               // default panel, window background
        static inline const juce::Colour ink { 0xff1f2023 };                 // titles, labels, button text, ticks
        static inline const juce::Colour inkSecondary { 0xff6c6f74 };        // value texts, subtitles, back tabs
        static inline const juce::Colour inkLight { 0xfff2f1ec };            // ink on a dark panel
        static inline const juce::Colour inkSecondaryLight { 0xffc4c6ca };   // inkSecondary on a dark panel
        static inline const juce::Colour grooveDark { 0xff95989c };          // upper line of a groove, outlines
        static inline const juce::Colour grooveLight { 0xffdfe1e3 };         // lower line of a groove
        static inline const juce::Colour keyTop { 0xffd3d5d7 };              // top of a key body, widget background
        static inline const juce::Colour keyBottom { 0xffb2b4b7 };           // bottom of a key body, pressed key
        static inline const juce::Colour capBody { 0xff2b2c2f };             // lamp-button key cap, fader cap
        static inline const juce::Colour capLine { 0xfff4f4f1 };             // fader cap line, knob pointer
        static inline const juce::Colour well { 0xff141517 };                // fader track, bar and text-box wells
        static inline const juce::Colour amber { 0xfff2b33d };               // value texts in wells, bar values
        static inline const juce::Colour selection { 0xff2c63c6 };           // highlighted fill
        static inline const juce::Colour lampOn { 0xffff5424 };
        static inline const juce::Colour lampOff { 0xff3c2925 };
        static inline const juce::Colour knobRing { 0xff27282b };
        static inline const juce::Colour knobCap { 0xff8e8b86 };
        static inline const juce::Colour wordmarkFirst { 0xff90a0b8 };
        static inline const juce::Colour wordmarkSecond { 0xff607088 };   // also link text
        static inline const juce::Colour white { 0xffffffff };
        static inline const juce::Colour black { 0xff000000 };
        static inline const juce::Colour transparent { 0x00000000 };   // no tint
    };
}
