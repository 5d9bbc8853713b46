// The picture the MIDI map keeps of the veiled window below it with its marks: after each change
// of the marks or of anything below, the window shows what it shows with the map painting the
// window below on every paint; a tick with nothing learning repaints nothing.
#include "ui/midimap/MapOverlayFixture.h"

#include "domain/NoteEdits.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/support/BusyPattern.h"
#include "ui/support/CacheChecks.h"
#include "ui/support/RepaintCounter.h"

namespace qarn::test
{
    namespace
    {
        class MapPicture : public MapOverlayFixture
        {
        protected:
            /** The window as it shows when the map paints the window below it on every paint:
                another cached image on the window takes the place of the map's watch for the
                paint, after which the map watches again with an empty picture. */
            juce::Image windowWithoutMapPicture (float scale = 1.0f)
            {
                auto& e = editor();
                RepaintCounter::attachTo (e);
                auto image = paintedAfresh (e, scale);
                e.setCachedComponentImage (nullptr);
                e.getMidiMapOverlay()->parentHierarchyChanged();
                return image;
            }

            testing::AssertionResult showsAsWithoutPicture (float scale = 1.0f)
            {
                const auto fromPicture = paintedAfresh (editor(), scale);
                return imagesMatch (fromPicture, windowWithoutMapPicture (scale));
            }
        };
    }

    TEST_F (MapPicture, ShowsEachChangeOfTheMarksAndOfTheWindowBelow)
    {
        loadBusyPattern (processor());
        auto& map = openMap();
        map.stopTimer();   // the test ticks it, so that a tick the machine is late with cannot blink twice
        UiDriver::pumpPending();
        auto& panel = editor().getPatternEditor();
        auto& cutoff = *processor().getParameterTree().getParameter ("cutoff");

        const struct
        {
            const char* name;
            std::function<void()> change;
        } changes[] = {
            { "a mapping", [&]
              { processor().setMappings ({ mappingOf (2, 74, "param:resonance") }, false); } },
            { "learning", [&]
              { processor().startLearning ("param:cutoff", "cutoff"); } },
            { "the blink", [&]
              { map.timerCallback(); } },
            { "a knob below moved", [&]
              { cutoff.setValueNotifyingHost (0.2f); } },
            { "the play column below", [&]
              { panel.roll.setPlayStep (5);
                panel.accentLane.setPlayStep (5); } },
            { "a note below", [&]
              { processor().editPattern (domain::placeNote (processor().getEditedPattern(), 4, 20), "Place"); } },
            { "the panel colour", [&]
              { processor().setSharedPanelColour (0xff25272a); } },
            { "learning ended", [&]
              { processor().stopLearning(); } },
            { "the window's size", [&]
              { editor().setSize (1400, 1000);
                holder.setBounds (editor().getLocalBounds()); } },
        };

        for (const auto& c : changes)
        {
            SCOPED_TRACE (c.name);
            const auto before = paintedAfresh (editor());
            c.change();
            UiDriver::pumpPending();
            EXPECT_TRUE (showsAsWithoutPicture());
            EXPECT_FALSE (sameImages (before, paintedAfresh (editor()))) << "the change shows";
        }

        // At two pixels a unit the picture is kept at that scale; between whole pixels the map
        // paints the window below on every paint.
        paintedAfresh (editor(), 2.0f);
        processor().setMappings ({ mappingOf (3, 20, "param:cutoff") }, false);
        UiDriver::pumpPending();
        EXPECT_TRUE (showsAsWithoutPicture (2.0f));
        EXPECT_TRUE (showsAsWithoutPicture (1.5f));
        writeImage (paintedAfresh (editor()), "midimap-picture-1400x1000");
    }

    TEST_F (MapPicture, ATickRepaintsOnlyTheBlinkingMarkAndNothingWhileNothingIsLearned)
    {
        auto& map = openMap();
        map.stopTimer();   // the test ticks it
        auto& repaints = RepaintCounter::attachTo (map);
        UiDriver::pumpPending();
        repaints.take();

        for (int i = 0; i < 5; ++i)
            map.timerCallback();
        EXPECT_EQ (repaints.take(), 0) << "nothing blinks";

        processor().startLearning ("param:cutoff", "cutoff");
        UiDriver::pumpPending();
        repaints.take();
        map.timerCallback();
        EXPECT_EQ (repaints.take(), 1);

        // A change news that changes nothing the map shows repaints nothing.
        processor().sendChangeMessage();
        UiDriver::pumpPending();
        EXPECT_EQ (repaints.take(), 0);
    }
}
