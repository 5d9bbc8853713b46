// Paint cost of the about page over a full-size editor area and of one knob, in the panel look.
#include "PaintBench.h"

#include "ui/kit/Knob.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/window/AboutPanel.h"

namespace
{
    void aboutPage (benchmark::State& state)
    {
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        qarn::ui::AboutPanel page ("Standalone");
        page.setSize (1120, 904);
        qarn::bench::runPaintBenchmark (state, page);
    }

    void knob (benchmark::State& state)
    {
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        qarn::ui::Knob dial ("Cutoff", qarn::ui::PanelPalette::knobCap, "0", "10");
        dial.setMarks (true, true);
        dial.setSize (60, 90);
        qarn::bench::runPaintBenchmark (state, dial);
    }
}

BENCHMARK (aboutPage)->Unit (benchmark::kMicrosecond);
BENCHMARK (knob)->Unit (benchmark::kMicrosecond);
