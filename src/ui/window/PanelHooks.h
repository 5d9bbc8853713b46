// The preset bar's slot commands, run on the pattern editor panel: the window sets them as it
// builds its panels, and a test that builds a bar on its own sets them the same way.
#pragma once

namespace qarn::ui
{
    class PatternEditor;
    class PresetBar;

    /** Points the bar's slot commands at the panel, which must outlive the bar. */
    void connectSlotCommands (PresetBar& bar, PatternEditor& panel);
}
