// The element and attribute names of the session state tree. Several names ("Slot", "index",
// "Pattern", "accent", "slide", "tie") serve in more than one element.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qarn::stateids
{
    /** "<prefix>0" to "<prefix>11". */
    inline std::array<juce::Identifier, 12> numberedNames (const char* prefix)
    {
        std::array<juce::Identifier, 12> names;
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = juce::Identifier (juce::String (prefix) + juce::String ((int) i));
        return names;
    }

    // Made once when the program starts and kept until it ends.
    inline const juce::Identifier VantorelState ("VantorelState"), FerobindState ("FerobindState"), version ("version");

    inline const juce::Identifier panelColour ("panelColour"), presetName ("presetName"), presetKind ("presetKind"),
        presetModified ("presetModified"), boardPreset ("boardPreset"), boardPresetModified ("boardPresetModified"),
        filter303 ("filter303"), filter303Version ("filter303Version"), distortion303 ("distortion303"),
        distortionVoicing ("distortionVoicing"), modelLocked ("modelLocked");

    inline const juce::Identifier Device ("Device"), midiInputIdentifier ("midiInputIdentifier"),
        midiInputName ("midiInputName"), midiOutputIdentifier ("midiOutputIdentifier"), midiOutputName ("midiOutputName"),
        patternPortIdentifier ("patternPortIdentifier"), patternPortName ("patternPortName"), clockOut ("clockOut"),
        clockDelayMs ("clockDelayMs"), patternStopped ("patternStopped"), changeAtEnd ("changeAtEnd"),
        notesInChannel ("notesInChannel"), controllerChannel ("controllerChannel"),
        controllerInputIdentifier ("controllerInputIdentifier"), controllerInputName ("controllerInputName"),
        notesInputIdentifier ("notesInputIdentifier"), notesInputName ("notesInputName"),
        tb03InputIdentifier ("tb03InputIdentifier"), tb03InputName ("tb03InputName"),
        tb03OutputIdentifier ("tb03OutputIdentifier"), tb03OutputName ("tb03OutputName"), sendToTd3 ("sendToTd3"),
        sendToTb03 ("sendToTb03"), tb03Controller ("tb03Controller"), td3Controller ("td3Controller"),
        td3ReceivesTb03 ("td3ReceivesTb03"), ClockTargets ("ClockTargets"), Target ("Target"),
        identifier ("identifier"), name ("name");

    inline const juce::Identifier Calibration ("Calibration"), CalibrationDecidedFor ("CalibrationDecidedFor"),
        cutoffLowHz ("cutoffLowHz"), cutoffHighHz ("cutoffHighHz"), envLowOct ("envLowOct"), envHighOct ("envHighOct"),
        accentLowOct ("accentLowOct"), accentHighOct ("accentHighOct");

    inline const juce::Identifier Pattern ("Pattern"), stepCount ("stepCount"), triplet ("triplet"),
        locationGroup ("locationGroup"), locationPattern ("locationPattern"), Step ("Step"), pitch ("pitch"),
        accent ("accent"), slide ("slide"), tie ("tie"), rest ("rest");

    inline const juce::Identifier Memory ("Memory"), currentSlot ("currentSlot"), Slot ("Slot"), index ("index"),
        Scales ("Scales"), unset ("unset"), Scale ("Scale"), scaleRoot ("scaleRoot"), scaleMask ("scaleMask"),
        Octaves ("Octaves"), bands ("bands"), Locks ("Locks"), note ("note"), octave ("octave"), Mutes ("Mutes"),
        steps ("steps"), Sources ("Sources"), Source ("Source"), origin ("origin"), MidiMap ("MidiMap"),
        Parameters ("Parameters"), PARAM ("PARAM"), id ("id"), value ("value");

    inline const juce::Identifier Editor ("Editor"), scaleGlobal ("scaleGlobal"), fitNotes ("fitNotes"),
        rootTransposes ("rootTransposes"), density ("density"), ties ("ties"), slides ("slides"), accents ("accents"),
        roots ("roots"), randomOctaves ("randomOctaves"), foldScale ("foldScale"), byDegree ("byDegree"),
        evolve ("evolve"), evolveKeepRoots ("evolveKeepRoots"), octDown ("octDown"), octUp ("octUp"),
        foldNotes ("foldNotes");

    inline const std::array<juce::Identifier, 12> weights = numberedNames ("weight");
    inline const std::array<juce::Identifier, 12> octaveShares = numberedNames ("octave");
}
