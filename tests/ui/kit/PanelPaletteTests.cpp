// The palette's colours, each against the ARGB value its views are drawn in, so that a slip in
// the one table every view paints from shows here by name.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/kit/PanelPalette.h"

#include <cstdint>

using P = qarn::ui::PanelPalette;
using Board = qarn::ui::PanelPalette::Board;

namespace
{
    // One row of a table: the name to show on failure, the palette's colour and the value it must
    // have. The expected values are written out here and not derived from the palette, so a
    // deliberate change of a colour has to be made in both places.
    struct Named
    {
        const char* name;
        // Refers to the palette's own object instead of copying it, so a row must not be built
        // from a temporary colour that has to outlast the statement.
        const juce::Colour& colour;
        // Alpha comes first, then red, green and blue: 0x9e000000 is black at alpha 158 of 255.
        std::uint32_t argb;
    };

    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every colour of the table
    // that has slipped, not just the first.
    void expectValues (std::initializer_list<Named> table)
    {
        for (const auto& c : table)
        {
            // All rows fail on the same source line, so without the trace a failure would not tell
            // which colour it means.
            SCOPED_TRACE (c.name);
            // A failed comparison prints the two numbers in decimal, 4291020231 for 0xffc3c5c7, so
            // the actual value is added in hex to be compared with the table.
            EXPECT_EQ (c.colour.getARGB(), c.argb) << juce::String::toHexString (c.colour.getARGB());
        }
    }
}

TEST (PanelPalette, TheSharedColoursHoldTheirValues)
{
    // The values carry relations that other code leans on. grooveDark is darker and grooveLight
    // lighter than panel, which makes a groove look cut in, and each of the two inks has a light
    // partner that inkOnPanel puts in its place on a dark panel. Changing one of a pair calls for
    // a look at the other.
    expectValues ({
        { "panel", P::panel, 0xffc3c5c7 },
        { "ink", P::ink, 0xff1f2023 },
        { "inkSecondary", P::inkSecondary, 0xff6c6f74 },
        { "inkLight", P::inkLight, 0xfff2f1ec },
        { "inkSecondaryLight", P::inkSecondaryLight, 0xffc4c6ca },
        { "grooveDark", P::grooveDark, 0xff95989c },
        { "grooveLight", P::grooveLight, 0xffdfe1e3 },
        { "keyTop", P::keyTop, 0xffd3d5d7 },
        { "keyBottom", P::keyBottom, 0xffb2b4b7 },
        { "capBody", P::capBody, 0xff2b2c2f },
        { "capLine", P::capLine, 0xfff4f4f1 },
        { "well", P::well, 0xff141517 },
        { "amber", P::amber, 0xfff2b33d },
        { "selection", P::selection, 0xff2c63c6 },
        { "lampOn", P::lampOn, 0xffff5424 },
        { "lampOff", P::lampOff, 0xff3c2925 },
        { "knobRing", P::knobRing, 0xff27282b },
        { "knobCap", P::knobCap, 0xff8e8b86 },
        { "wordmarkFirst", P::wordmarkFirst, 0xff90a0b8 },
        { "wordmarkSecond", P::wordmarkSecond, 0xff607088 },
        { "white", P::white, 0xffffffff },
        { "black", P::black, 0xff000000 },
        { "transparent", P::transparent, 0x00000000 },
    });
}

// Several names share a value and are still checked one by one, because each can be changed alone:
// blue and learnMapped both equal the shared selection, and gridRow equals gridKeyFace. For the
// veils and shadows the alpha matters as much as the colour: dividerLight is white at 41 of 255,
// about 16 percent. octaveRows is listed by index from 0 to 5, running from dark to pale, which is
// why there is one ink for pale rows and one for dark; a further entry would need its own row
// here.
TEST (PanelPalette, ThePanelsOwnColoursHoldTheirValues)
{
    // The control kit, the sound panels' knobs, the veils and the window's cut-out.
    expectValues ({
        { "scrollTrack", P::scrollTrack, 0xff1d1e21 },
        { "knobMarkFirst", P::knobMarkFirst, 0xff2f80ed },
        { "knobMarkSecond", P::knobMarkSecond, 0xff9b51e0 },
        { "red", P::red, 0xffcc3330 },
        { "blue", P::blue, 0xff2c63c6 },
        { "accent", P::accent, 0xffff5424 },
        { "hintOutline", P::hintOutline, 0xffe8a33d },
        { "overlayVeil", P::overlayVeil, 0x9e000000 },
        { "cardShadow", P::cardShadow, 0x73000000 },
        { "cutOutGlow", P::cutOutGlow, 0xd9ffa040 },
        { "cutOutFrame", P::cutOutFrame, 0xffffbe6e },
        { "dividerShadow", P::dividerShadow, 0x8c000000 },
        { "dividerLight", P::dividerLight, 0x29ffffff },
    });

    // The note grid, the piano roll's keys, the octave grid, the tools.
    expectValues ({
        { "gridBackground", P::gridBackground, 0xff1c1d20 },
        { "gridLine", P::gridLine, 0xff34363c },
        { "gridBeatLine", P::gridBeatLine, 0xff4a4d55 },
        { "gridRow", P::gridRow, 0xff2a2c31 },
        { "gridRowBlack", P::gridRowBlack, 0xff222327 },
        { "gridKeyFace", P::gridKeyFace, 0xff2a2c31 },
        { "gridInk", P::gridInk, 0xffd8dade },
        { "gridInkDim", P::gridInkDim, 0xff7d818b },
        { "gridBright", P::gridBright, 0xffe8e8e8 },
        { "gridOutside", P::gridOutside, 0xcc141518 },
        { "gridOutsideHatch", P::gridOutsideHatch, 0xff3a3c42 },
        { "rowKey", P::rowKey, 0xff4a4d53 },
        { "noteAccent", P::noteAccent, 0xffe36b5a },
        { "noteSlide", P::noteSlide, 0xff58a6e0 },
        { "noteEdge", P::noteEdge, 0xff8a5a0c },
        { "noteLabel", P::noteLabel, 0xff2a1a00 },
        { "lockRed", P::lockRed, 0xffff3b30 },
        { "lockBadge", P::lockBadge, 0xe0141518 },
        { "padlock", P::padlock, 0xffe8e8e8 },
        { "lockedLabel", P::lockedLabel, 0xfff0f0f0 },
        { "rollKeyWhite", P::rollKeyWhite, 0xffe9e9e9 },
        { "rollKeyBlack", P::rollKeyBlack, 0xff3a3c41 },
        { "rollLabelWhite", P::rollLabelWhite, 0xff2a2b2e },
        { "rollLabelBlack", P::rollLabelBlack, 0xff9a9ca1 },
        { "rollKeyWhiteOut", P::rollKeyWhiteOut, 0xff8e8e8e },
        { "rollKeyBlackOut", P::rollKeyBlackOut, 0xff2a2b2f },
        { "rollLabelWhiteOut", P::rollLabelWhiteOut, 0xff4a4b4e },
        { "rollLabelBlackOut", P::rollLabelBlackOut, 0xff5d5f64 },
        { "octaveRows[0]", P::octaveRows[0], 0xff2b6f8c },
        { "octaveRows[1]", P::octaveRows[1], 0xff2f9c9e },
        { "octaveRows[2]", P::octaveRows[2], 0xff46b98a },
        { "octaveRows[3]", P::octaveRows[3], 0xff7ccf7a },
        { "octaveRows[4]", P::octaveRows[4], 0xffb5df86 },
        { "octaveRows[5]", P::octaveRows[5], 0xffdbeea9 },
        { "octaveRowName", P::octaveRowName, 0xff9a9ca1 },
        { "octaveInkOnPale", P::octaveInkOnPale, 0xff0d2e1c },
        { "octaveInkOnDark", P::octaveInkOnDark, 0xffeaf6ef },
        { "numberWell", P::numberWell, 0xff141416 },
        { "numberWellDisabled", P::numberWellDisabled, 0xff46484c },
        { "numberTextDisabled", P::numberTextDisabled, 0xff9a9ca1 },
        { "dieFace", P::dieFace, 0xfff4f1ea },
        { "dieFaceHovered", P::dieFaceHovered, 0xfff5f2eb },
    });

    // The memory grid, MIDI learn and the MIDI map.
    expectValues ({
        { "slotUsed", P::slotUsed, 0xff5a5d63 },
        { "slotFromUnit", P::slotFromUnit, 0xff5fd3a6 },
        { "slotFromFile", P::slotFromFile, 0xffb9a2ff },
        { "slotEdited", P::slotEdited, 0xffffc04a },
        { "learnHighlight", P::learnHighlight, 0xffff8a24 },
        { "learnMapped", P::learnMapped, 0xff2c63c6 },
        { "mapVeil", P::mapVeil, 0x59000000 },
        { "mapBar", P::mapBar, 0xf0202125 },
        { "mapStatusText", P::mapStatusText, 0xccffffff },
    });
}

// The check at the end compares the processor's copy with P::panel and not with a number. As the
// first row pins P::panel to 0xffc3c5c7, both copies are held to that value, and a new default has
// to be entered in the palette, in the processor and in this table.
TEST (PanelPalette, TheOfferedPanelColoursHoldTheirValues)
{
    // Each row names its constant directly, so the order here does not matter and says nothing
    // about the order in which the colours are offered. The first row is the default panel colour
    // itself, not a separate constant.
    expectValues ({
        { "Silver (soft)", P::panel, 0xffc3c5c7 },
        { "Ivory", P::softIvory, 0xffd8d6cf },
        { "Sand", P::softSand, 0xffcfc6b6 },
        { "Rose", P::softRose, 0xffd0bfbf },
        { "Lavender", P::softLavender, 0xffc4bfd1 },
        { "Mist blue", P::softMistBlue, 0xffbac4cf },
        { "Sage", P::softSage, 0xffbcc6b8 },
        { "Stone", P::softStone, 0xffb4b4b0 },
        { "Silver (hardware)", P::hardwareSilver, 0xffb9bdc2 },
        { "Black", P::hardwareBlack, 0xff2a2b2f },
        { "Red", P::hardwareRed, 0xffc4262e },
        { "Yellow", P::hardwareYellow, 0xfff0c419 },
        { "Blue", P::hardwareBlue, 0xff1f58a8 },
        { "Green", P::hardwareGreen, 0xff2f8a4f },
        { "Orange", P::hardwareOrange, 0xffe5741d },
        { "Purple", P::hardwarePurple, 0xff663d96 },
    });

    // The processor, below the views, keeps its own copy of the default.
    EXPECT_EQ (VantorelAudioProcessor::defaultPanelColour, P::panel.getARGB());
}

// Board reuses names of the outer palette for other colours: Board::accent is 0xffe07a5f while
// P::accent is 0xffff5424, and the two reds differ as well. Writing one prefix for the other still
// compiles, so only the value shows the mix-up.
TEST (PanelPalette, ThePedalBoardsColoursHoldTheirValues)
{
    // footswitchCap and labelText have the same value but are separate constants, so each keeps
    // its own row.
    expectValues ({
        { "background", Board::background, 0xff13161b },
        { "accent", Board::accent, 0xffe07a5f },
        { "text", Board::text, 0xffe6e9ee },
        { "labelText", Board::labelText, 0xff9aa3af },
        { "muted", Board::muted, 0xff5f6773 },
        { "track", Board::track, 0xff2c323c },
        { "key", Board::key, 0xff20252d },
        { "body", Board::body, 0xff23282f },
        { "line", Board::line, 0xff2a303a },
        { "card", Board::card, 0xff191d23 },
        { "green", Board::green, 0xff6fcf97 },
        { "red", Board::red, 0xffd97b6c },
        { "before", Board::before, 0xffeea338 },
        { "after", Board::after, 0xff8fb8e8 },
        { "footswitchCap", Board::footswitchCap, 0xff9aa3af },
        { "footswitchStart", Board::footswitchStart, 0xffff5a3c },
    });
}
