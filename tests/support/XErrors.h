// Outside a JUCEApplication, JUCE installs no X error handler and Xlib would exit on a harmless
// BadAtom from the window code; test programs call this first thing in main().
#pragma once

void ignoreXErrors();
