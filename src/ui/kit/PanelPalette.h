// The named colours every view paints with, so that the whole window reads as one front plate.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qarn::ui
{
    /** ARGB colours of the views, named for what they paint. The ink colours are for light
        panels; inkOnPanel turns them light on dark ones. Colours made from these (alpha,
        brighter, darker, blends) are made where they are used, from these names. */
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
        static inline const juce::Colour capBody { 0xff2b2c2f };             // lamp-button key cap, fader cap, dark keys
        static inline const juce::Colour capLine { 0xfff4f4f1 };             // fader cap line, knob pointer
        static inline const juce::Colour well { 0xff141517 };                // fader track, bar and text-box wells
        static inline const juce::Colour amber { 0xfff2b33d };               // value texts in wells, bar values, notes
        static inline const juce::Colour selection { 0xff2c63c6 };           // highlighted fill
        static inline const juce::Colour lampOn { 0xffff5424 };
        static inline const juce::Colour lampOff { 0xff3c2925 };
        static inline const juce::Colour knobRing { 0xff27282b };
        static inline const juce::Colour knobCap { 0xff8e8b86 };
        static inline const juce::Colour wordmarkFirst { 0xff90a0b8 };
        static inline const juce::Colour wordmarkSecond { 0xff607088 };   // also link text
        static inline const juce::Colour white { 0xffffffff };
        static inline const juce::Colour black { 0xff000000 };
        static inline const juce::Colour transparent { 0x00000000 };   // no tint, no fill

        // Controls of the kit
        static inline const juce::Colour scrollTrack { 0xff1d1e21 };      // behind a scroll bar's thumb
        static inline const juce::Colour knobMarkFirst { 0xff2f80ed };    // the first marker ring round a knob
        static inline const juce::Colour knobMarkSecond { 0xff9b51e0 };   // the second marker ring
        static inline const juce::Colour red { 0xffcc3330 };              // sound knob caps, the record count's edge
        static inline const juce::Colour blue { 0xff2c63c6 };             // the tools' knob caps
        static inline const juce::Colour accent { 0xffff5424 };           // current slot, hovered row keys
        static inline const juce::Colour hintOutline { 0xffe8a33d };      // set-only mode, the unset-scale prompt

        // Veils and frames over the window
        static inline const juce::Colour overlayVeil { 0x9e000000 };     // round an overlay's card or cut-out
        static inline const juce::Colour cardShadow { 0x73000000 };      // an overlay card's drop shadow
        static inline const juce::Colour cutOutGlow { 0xd9ffa040 };      // the glow round the veil's cut-out
        static inline const juce::Colour cutOutFrame { 0xffffbe6e };     // the frame round the veil's cut-out
        static inline const juce::Colour dividerShadow { 0x8c000000 };   // the dark line of a frame's divider
        static inline const juce::Colour dividerLight { 0x29ffffff };    // the light line of a frame's divider

        // The note grid: piano roll, step and mute lanes, octave grid
        static inline const juce::Colour gridBackground { 0xff1c1d20 };
        static inline const juce::Colour gridLine { 0xff34363c };       // row and step lines, clear lane cells
        static inline const juce::Colour gridBeatLine { 0xff4a4d55 };   // the step line that starts a beat
        static inline const juce::Colour gridRow { 0xff2a2c31 };        // a white-key row, an empty octave cell
        static inline const juce::Colour gridRowBlack { 0xff222327 };   // a black-key row
        static inline const juce::Colour gridKeyFace { 0xff2a2c31 };    // the lanes' reset and the octave arrow keys
        static inline const juce::Colour gridInk { 0xffd8dade };        // letters, step numbers, the play marker
        static inline const juce::Colour gridInkDim { 0xff7d818b };     // texts past the end, key outlines
        static inline const juce::Colour gridBright { 0xffe8e8e8 };     // the end bar and its texts
        static inline const juce::Colour gridOutside { 0xcc141518 };    // over the steps past the end
        static inline const juce::Colour gridOutsideHatch { 0xff3a3c42 };
        static inline const juce::Colour rowKey { 0xff4a4d53 };       // the row keys and the "all" box, not hovered
        static inline const juce::Colour noteAccent { 0xffe36b5a };   // accented notes, the accent lane
        static inline const juce::Colour noteSlide { 0xff58a6e0 };    // slide arrows, the slide lane
        static inline const juce::Colour noteEdge { 0xff8a5a0c };     // a note's outline, ties and grip
        static inline const juce::Colour noteLabel { 0xff2a1a00 };    // a plain note's name
        static inline const juce::Colour lockRed { 0xffff3b30 };      // the outline of a locked cell
        static inline const juce::Colour lockBadge { 0xe0141518 };    // behind the padlock
        static inline const juce::Colour padlock { 0xffe8e8e8 };
        static inline const juce::Colour lockedLabel { 0xfff0f0f0 };   // the text on a locked cell

        // The piano roll's keys: in the scale, and out of it
        static inline const juce::Colour rollKeyWhite { 0xffe9e9e9 };
        static inline const juce::Colour rollKeyBlack { 0xff3a3c41 };
        static inline const juce::Colour rollLabelWhite { 0xff2a2b2e };
        static inline const juce::Colour rollLabelBlack { 0xff9a9ca1 };
        static inline const juce::Colour rollKeyWhiteOut { 0xff8e8e8e };
        static inline const juce::Colour rollKeyBlackOut { 0xff2a2b2f };
        static inline const juce::Colour rollLabelWhiteOut { 0xff4a4b4e };
        static inline const juce::Colour rollLabelBlackOut { 0xff5d5f64 };

        // The octave grid: the rows from low (dark) to high (pale), by row + 1
        static inline const std::array<juce::Colour, 6> octaveRows { juce::Colour (0xff2b6f8c), juce::Colour (0xff2f9c9e),
                                                                     juce::Colour (0xff46b98a), juce::Colour (0xff7ccf7a),
                                                                     juce::Colour (0xffb5df86), juce::Colour (0xffdbeea9) };
        static inline const juce::Colour octaveRowName { 0xff9a9ca1 };
        static inline const juce::Colour octaveInkOnPale { 0xff0d2e1c };   // the row number on a pale row
        static inline const juce::Colour octaveInkOnDark { 0xffeaf6ef };   // the row number on a dark row

        // The tools: number boxes and dice
        static inline const juce::Colour numberWell { 0xff141416 };
        static inline const juce::Colour numberWellDisabled { 0xff46484c };
        static inline const juce::Colour numberTextDisabled { 0xff9a9ca1 };
        static inline const juce::Colour dieFace { 0xfff4f1ea };
        static inline const juce::Colour dieFaceHovered { 0xfff5f2eb };

        // The memory grid's slots
        static inline const juce::Colour slotUsed { 0xff5a5d63 };
        static inline const juce::Colour slotFromUnit { 0xff5fd3a6 };   // the mark of a pattern read from the unit
        static inline const juce::Colour slotFromFile { 0xffb9a2ff };   // the mark of a pattern from a file
        static inline const juce::Colour slotEdited { 0xffffc04a };     // the "*" of an edited slot

        // MIDI learn and the MIDI map
        static inline const juce::Colour learnHighlight { 0xffff8a24 };   // the control being learned
        static inline const juce::Colour learnMapped { 0xff2c63c6 };      // a mapped control
        static inline const juce::Colour mapVeil { 0x59000000 };
        static inline const juce::Colour mapBar { 0xf0202125 };   // the map's top bar
        static inline const juce::Colour mapStatusText { 0xccffffff };

        // The panel colours the options menu offers besides panel ("Silver")
        static inline const juce::Colour softIvory { 0xffd8d6cf };
        static inline const juce::Colour softSand { 0xffcfc6b6 };
        static inline const juce::Colour softRose { 0xffd0bfbf };
        static inline const juce::Colour softLavender { 0xffc4bfd1 };
        static inline const juce::Colour softMistBlue { 0xffbac4cf };
        static inline const juce::Colour softSage { 0xffbcc6b8 };
        static inline const juce::Colour softStone { 0xffb4b4b0 };
        static inline const juce::Colour hardwareSilver { 0xffb9bdc2 };
        static inline const juce::Colour hardwareBlack { 0xff2a2b2f };
        static inline const juce::Colour hardwareRed { 0xffc4262e };
        static inline const juce::Colour hardwareYellow { 0xfff0c419 };
        static inline const juce::Colour hardwareBlue { 0xff1f58a8 };
        static inline const juce::Colour hardwareGreen { 0xff2f8a4f };
        static inline const juce::Colour hardwareOrange { 0xffe5741d };
        static inline const juce::Colour hardwarePurple { 0xff663d96 };

        /** The pedal board's own dark look. */
        struct Board
        {
            static inline const juce::Colour background { 0xff13161b };   // the board, dark ink on light keys
            static inline const juce::Colour accent { 0xffe07a5f };       // default arcs, drop target
            static inline const juce::Colour text { 0xffe6e9ee };
            static inline const juce::Colour labelText { 0xff9aa3af };
            static inline const juce::Colour muted { 0xff5f6773 };   // disabled texts, captions, no pedal
            static inline const juce::Colour track { 0xff2c323c };   // dial tracks, meter wells, lamp off
            static inline const juce::Colour key { 0xff20252d };
            static inline const juce::Colour body { 0xff23282f };   // dial bodies
            static inline const juce::Colour line { 0xff2a303a };   // outlines
            static inline const juce::Colour card { 0xff191d23 };   // cards and strip
            static inline const juce::Colour green { 0xff6fcf97 };
            static inline const juce::Colour red { 0xffd97b6c };
            static inline const juce::Colour before { 0xffeea338 };   // the FILTER bar and the pedals before it
            static inline const juce::Colour after { 0xff8fb8e8 };
            static inline const juce::Colour footswitchCap { 0xff9aa3af };     // blended towards body
            static inline const juce::Colour footswitchStart { 0xffff5a3c };   // until a pedal gives its own
        };
    };
}
