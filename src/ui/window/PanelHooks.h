// The hooks by which panels reach the window and each other: the window sets them as it builds
// its panels, and a test that builds a panel on its own sets them the same way.
#pragma once

class VantorelAudioProcessorEditor;

namespace qarn::ui
{
    class EffectsPanel;
    class MonitorStrip;
    class PatternEditor;
    class PresetBar;
    class SynthPanel;

    /** Points the bar's slot commands at the panel, which must outlive the bar. */
    void connectSlotCommands (PresetBar& bar, PatternEditor& panel);

    /** The strip's effects and pedals keys toggle the window's overlays; the window must outlive
        the strip. */
    void connectToWindow (MonitorStrip& strip, VantorelAudioProcessorEditor& window);

    /** The panel's filter and distortion controls toggle the window's page; the window must
        outlive the panel. */
    void connectToWindow (SynthPanel& panel, VantorelAudioProcessorEditor& window);
    void connectToWindow (EffectsPanel& panel, VantorelAudioProcessorEditor& window);
}
