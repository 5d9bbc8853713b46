// The transport bar on the real processor: the play keys and their lamps, the tempo keys and the
// two tempo modes, the record key, the record-mode menu and the record counter, the layout of
// both rows and the lit key's colour.
#include "ui/support/UiFixture.h"

#include "domain/NoteEdits.h"
#include "processor/ProcessorTestAccess.h"
#include "ui/pattern/TransportBar.h"

using namespace qarn::ui;
using qarn::PatternPlayState;
using qarn::RecordMode;

namespace
{
    float parameterValue (VantorelAudioProcessor& p, const char* id)
    {
        return p.getParameterTree().getRawParameterValue (id)->load();
    }

    // Takes the value in the parameter's own units. setValueNotifyingHost() expects 0 to 1, so the
    // plain value is converted first; a tempo of 120 passed straight in would lie far outside that
    // range.
    void setParameter (VantorelAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** A key's click as the button gives it: posted, then run by the message loop. */
    void click (juce::Button& key)
    {
        // triggerClick() only posts a message, so the key's handler has not run when it returns.
        // Pumping here lets the callers check the result on their very next line.
        key.triggerClick();
        qarn::test::UiDriver::pumpPending();
    }
}

class TransportBarTest : public qarn::test::UiFixture
{
protected:
    /** The bar as the panel places it: 254 wide, the record row at (0, 36, 96, 28). */
    std::unique_ptr<TransportBar> makeBar()
    {
        auto made = std::make_unique<TransportBar> (processor());
        made->setBounds (0, 0, 254, 64);
        made->setRecordRowBounds ({ 0, 36, 96, 28 });
        return made;
    }

    // Swaps in a processor wrapped as a VST3, on the same clock and ports. Call it before
    // makeBar(), since the bar is given processor() when it is built and would otherwise refer to
    // the earlier one.
    void usePlugin()
    {
        processorInstance = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    }

    // One entry for each call of the handler, holding the list that call delivered. The outer size
    // counts the hand-overs, and an inner list may be empty.
    std::vector<std::vector<qarn::domain::Pattern>> finished;

    void listen (TransportBar& bar)
    {
        bar.onRecordingFinished = [this] (std::vector<qarn::domain::Pattern> patterns)
        { finished.push_back (std::move (patterns)); };
    }
};

TEST_F (TransportBarTest, LaysOutThePlayRowAndTheRecordRow)
{
    auto bar = makeBar();
    // The play keys are 30 wide and start every 33 pixels, which leaves gaps of 3. The tempo keys
    // end flush with the bar: 230 + 24 = 254.
    EXPECT_EQ (bar->playKey.getBounds(), juce::Rectangle<int> (0, 0, 30, 28));
    EXPECT_EQ (bar->pauseKey.getBounds(), juce::Rectangle<int> (33, 0, 30, 28));
    EXPECT_EQ (bar->stopKey.getBounds(), juce::Rectangle<int> (66, 0, 30, 28));
    EXPECT_EQ (bar->tempoSlider.getBounds(), juce::Rectangle<int> (120, 0, 80, 28));
    EXPECT_EQ (bar->tempoDownKey.getBounds(), juce::Rectangle<int> (204, 0, 24, 28));
    EXPECT_EQ (bar->tempoUpKey.getBounds(), juce::Rectangle<int> (230, 0, 24, 28));
    EXPECT_EQ (bar->recordKey.getBounds(), juce::Rectangle<int> (0, 36, 30, 28));
    // The mode key takes what the 96 wide row leaves after the record key and its gap: 96 - 33 =
    // 63. The count shares these bounds because it covers the mode key during a recording.
    EXPECT_EQ (bar->modeKey.getBounds(), juce::Rectangle<int> (33, 36, 63, 28));
    EXPECT_EQ (bar->recordCount.getBounds(), bar->modeKey.getBounds());

    // A row narrower than a key squeezes the mode key to nothing; a taller one centres the keys.
    bar->setRecordRowBounds ({ 10, 40, 20, 40 });
    // The key keeps its 30 by 28 size and is centred in the row: x is 10 + (20 - 30) / 2 = 5, y is
    // 40 + (40 - 28) / 2 = 46.
    EXPECT_EQ (bar->recordKey.getBounds(), juce::Rectangle<int> (5, 46, 30, 28));
    EXPECT_EQ (bar->modeKey.getWidth(), 0);

    // The bar takes no clicks where it has no child; the count over the mode key takes none.
    bool self = true, children = false;
    bar->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    bar->recordCount.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (TransportBarTest, PlayKeysLightExactlyTheProcessorsState)
{
    auto bar = makeBar();
    // Joins the three lamps into one string, so a single comparison also proves that the other two
    // keys are dark. "play " and "pause " keep their trailing space even when alone.
    const auto lit = [&bar]
    {
        return juce::String (bar->playKey.getToggleState() ? "play " : "") + (bar->pauseKey.getToggleState() ? "pause " : "") + (bar->stopKey.getToggleState() ? "stop" : "");
    };
    EXPECT_EQ (lit(), "stop");

    // Each key runs the tick at once: no wait for the timer.
    click (bar->playKey);
    EXPECT_EQ (processor().getPatternPlayState(), PatternPlayState::playing);
    EXPECT_EQ (lit(), "play ");
    click (bar->pauseKey);
    EXPECT_EQ (lit(), "pause ");
    click (bar->stopKey);
    EXPECT_EQ (processor().getPatternPlayState(), PatternPlayState::stopped);
    EXPECT_EQ (lit(), "stop");

    // A state set elsewhere shows at the next tick; clicking never toggles a key by itself.
    processor().setPatternPlayState (PatternPlayState::playing);
    bar->timerCallback();
    EXPECT_EQ (lit(), "play ");
    click (bar->playKey);
    EXPECT_EQ (lit(), "play ");

    EXPECT_EQ (bar->playKey.getTooltip(), "Play the pattern on the internal clock (Space).");
    EXPECT_EQ (bar->pauseKey.getTooltip(), "Pause: stops where it is; play goes on from there.");
    EXPECT_EQ (bar->stopKey.getTooltip(), "Stop: back to the start.");
}

TEST_F (TransportBarTest, TempoKeysStepWholeBeatsWithinTheRange)
{
    auto bar = makeBar();
    EXPECT_EQ (bar->tempoSlider.getTooltip(), "Internal clock tempo. Drag, or double-click to type.");
    EXPECT_TRUE (bar->tempoUpKey.isEnabled());

    // The tempo is rounded to a whole beat before the step, then held within 40 to 240. 120.4
    // becomes 120 and steps up to 121; 120.5 becomes 121, so down gives 120 and up gives 122. From
    // 40 down and from 240 up the step would leave the range, so the value stays.
    const struct
    {
        float before;
        int direction;
        float after;
    } cases[] = {
        { 120.4f, +1, 121.0f },
        { 120.5f, -1, 120.0f },   // halves round away from zero first
        { 120.5f, +1, 122.0f },
        { 40.0f, -1, 40.0f },
        { 240.0f, +1, 240.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + (c.direction > 0 ? " +" : " -"));
        setParameter (processor(), "tempo", c.before);
        qarn::test::UiDriver::pumpPending();
        click (c.direction > 0 ? bar->tempoUpKey : bar->tempoDownKey);
        EXPECT_NEAR (parameterValue (processor(), "tempo"), c.after, 0.001f);
    }
}

TEST_F (TransportBarTest, InAPluginTheTempoFollowsTheHost)
{
    usePlugin();
    auto bar = makeBar();
    EXPECT_FALSE (bar->tempoDownKey.isEnabled());
    EXPECT_FALSE (bar->tempoUpKey.isEnabled());
    bool self = true, children = true;
    bar->tempoSlider.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << "it cannot be dragged";
    EXPECT_EQ (bar->tempoSlider.getTooltip(), "The DAW's tempo. The pattern always plays at it, with or without the DAW playing.");

    // At a host tempo of 0 the slider shows words in place of a number. 97.25 is rounded to one
    // decimal, 97.3, and the closing 0 checks that the text goes back from a number to the words.
    const struct
    {
        double hostTempo;
        const char* text;
    } cases[] = { { 0.0, "DAW tempo" }, { 120.0, "120.0 BPM" }, { 97.25, "97.3 BPM" }, { 0.0, "DAW tempo" } };
    for (const auto& c : cases)
    {
        ProcessorTestAccess::setHostTempo (processor(), c.hostTempo);
        bar->timerCallback();
        EXPECT_EQ (bar->tempoSlider.getTextFromValue (bar->tempoSlider.getValue()), c.text);
    }
    const auto tempoBefore = parameterValue (processor(), "tempo");
    ProcessorTestAccess::setHostTempo (processor(), 150.0);
    bar->timerCallback();
    EXPECT_EQ (parameterValue (processor(), "tempo"), tempoBefore) << "the host's tempo is not written to the parameter";

    // The play keys speak of the DAW while daw sync is on.
    setParameter (processor(), "playPattern", 1.0f);
    // The tooltips follow playPattern at the tick, so each change needs one before they are read.
    // At 0 the stop key has the same text as outside a plugin.
    bar->timerCallback();
    EXPECT_EQ (bar->stopKey.getTooltip(), "Stop: silent, even when the DAW plays, until you press play.");
    setParameter (processor(), "playPattern", 0.0f);
    bar->timerCallback();
    EXPECT_EQ (bar->playKey.getTooltip(), "Play the pattern on its own, at the DAW's tempo (daw sync is off: the DAW's play and stop are ignored).");
    EXPECT_EQ (bar->stopKey.getTooltip(), "Stop: back to the start.");
}

TEST_F (TransportBarTest, RecordCounterTextsByMode)
{
    auto bar = makeBar();
    // What the audio thread posts while recording: n passes of patterns that differ from the
    // pass before, or n notes played in.
    const auto post = [this] (RecordMode mode, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (mode == RecordMode::passes)
            {
                // The last argument rises with i, 24 then 25, so each pass differs from the one
                // before. The pattern is set before its loopPassed event because a pass is taken
                // as the pattern stands when it comes round.
                processor().setEditedPattern (qarn::domain::placeNote (qarn::domain::makeEmptyPattern(), 0, 24 + i));
                ProcessorTestAccess::postAndApplyUiEvent (processor(), { qarn::UiEvent::loopPassed, 1, i, 0.0, 0, 0 });
            }
            else
            {
                // Each note is closed before the next one starts: for n = 2 the pairs run from 0
                // to 1 and from 2 to 3.
                ProcessorTestAccess::postAndApplyUiEvent (processor(), { qarn::UiEvent::noteOn, 1, 0, 2.0 * i, 40, 90 });
                ProcessorTestAccess::postAndApplyUiEvent (processor(), { qarn::UiEvent::noteOff, 1, 0, 2.0 * i + 1.0, 40, 0 });
            }
        }
    };

    // Passes and overdubbed notes show how many there are, and only "note" takes a plural. Step
    // mode names the step that comes next, so with nothing played it reads 1 and after 11 notes it
    // reads 12.
    const struct
    {
        RecordMode mode;
        int posted;
        const char* text;
        const char* modeText;
    } cases[] = {
        { RecordMode::passes, 1, "1 pat", "pass" },
        { RecordMode::passes, 2, "2 pat", "pass" },
        { RecordMode::overdub, 1, "1 note", "ovdb" },
        { RecordMode::overdub, 2, "2 notes", "ovdb" },
        { RecordMode::step, 0, "step 1", "step" },
        { RecordMode::step, 11, "step 12", "step" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor().setRecordMode (c.mode);
        bar->timerCallback();
        EXPECT_EQ (bar->modeKey.getButtonText(), c.modeText);
        EXPECT_FALSE (bar->recordCount.isVisible());

        click (bar->recordKey);
        ASSERT_TRUE (processor().isRecording());
        post (c.mode, c.posted);
        bar->timerCallback();
        EXPECT_EQ (bar->recordCount.getText(), c.text);
        EXPECT_TRUE (bar->recordCount.isVisible());
        EXPECT_TRUE (bar->recordKey.getToggleState());
        EXPECT_FALSE (bar->modeKey.isEnabled());
        EXPECT_EQ (bar->recordKey.getTooltip(), "Stop recording.");

        // The second click ends the recording, and the checks follow without a tick because the
        // key refreshes the bar itself. It also leaves the processor idle for the next case, which
        // sets another mode.
        click (bar->recordKey);
        EXPECT_FALSE (processor().isRecording());
        EXPECT_FALSE (bar->recordCount.isVisible());
        EXPECT_TRUE (bar->modeKey.isEnabled());
    }
}

TEST_F (TransportBarTest, OnlyAPassRecordingIsHandedOn)
{
    auto bar = makeBar();
    listen (*bar);

    const struct
    {
        RecordMode mode;
        size_t handedOn;
    } cases[] = { { RecordMode::passes, 1 }, { RecordMode::overdub, 0 }, { RecordMode::step, 0 } };
    for (const auto& c : cases)
    {
        finished.clear();
        processor().setRecordMode (c.mode);
        click (bar->recordKey);
        click (bar->recordKey);
        ASSERT_EQ (finished.size(), c.handedOn) << static_cast<int> (c.mode);
    }

    // The pass recording that kept nothing still goes on, as an empty list.
    processor().setRecordMode (RecordMode::passes);
    finished.clear();
    click (bar->recordKey);
    click (bar->recordKey);
    // One hand-over with no patterns in it is not the same as no hand-over: finished holds a
    // single, empty list.
    ASSERT_EQ (finished.size(), 1u);
    EXPECT_TRUE (finished[0].empty());

    // Without a handler the patterns are dropped.
    bar->onRecordingFinished = nullptr;
    // Calling an empty std::function throws, so the bar has to test for a handler when this
    // recording ends.
    click (bar->recordKey);
    click (bar->recordKey);
    EXPECT_FALSE (processor().isRecording());
}

TEST_F (TransportBarTest, ModeMenuChoosesOnlyWhileNotRecording)
{
    auto bar = makeBar();
    processor().setRecordMode (RecordMode::overdub);
    bar->timerCallback();

    click (bar->modeKey);
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& shown = menus.shown.back();
    EXPECT_EQ (shown.target.getComponent(), &bar->modeKey);
    ASSERT_TRUE (shown.row ("Record").has_value());
    EXPECT_TRUE (shown.row ("Record")->header);
    const auto items = shown.items();
    ASSERT_EQ (items.size(), 3u);
    const char* texts[] = { "pass: passes (each time the pattern comes round, as it is then)",
                            "ovdb: overdub (notes played in go into the pattern as it plays)",
                            "step: step (each note played in on the next step)" };
    for (int i = 0; i < 3; ++i)
    {
        // Ids start at 1 because a menu result of 0 means it was closed without a choice. The tick
        // sits at i = 1, the overdub mode set at the top of the test.
        EXPECT_EQ (items[(size_t) i].id, i + 1);
        EXPECT_EQ (items[(size_t) i].text, texts[i]);
        EXPECT_TRUE (items[(size_t) i].enabled);
        EXPECT_EQ (items[(size_t) i].ticked, i == 1);
    }

    menus.choose (3);
    EXPECT_EQ (processor().getRecordMode(), RecordMode::step);
    EXPECT_EQ (bar->modeKey.getButtonText(), "step") << "redrawn at once";

    // Choosing the current mode still tells the listeners.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    processor().addChangeListener (&counter);
    // Change messages are delivered asynchronously, so one from the earlier mode change may still
    // be waiting. It is let through before the count goes back to 0, or it could be mistaken for
    // the one under test.
    qarn::test::UiDriver::pumpPending();
    counter.count = 0;
    bar->showRecordModeMenu();
    menus.choose (3);
    qarn::test::UiDriver::pumpPending();
    EXPECT_GE (counter.count, 1);
    // The processor outlives this local counter, so the counter must leave the listener list
    // before it goes out of scope.
    processor().removeChangeListener (&counter);

    // While recording every mode is disabled; a menu opened before the recording answers too late.
    bar->showRecordModeMenu();
    // The menu is still open when the recording starts, so the choice of 1 arrives while the mode
    // is locked and step stays set.
    click (bar->recordKey);
    menus.choose (1);
    EXPECT_EQ (processor().getRecordMode(), RecordMode::step);
    bar->showRecordModeMenu();
    for (const auto& item : menus.shown.back().items())
        EXPECT_FALSE (item.enabled) << item.text;
    menus.choose (0);
    // The recording is ended here so that the last part is decided by the missing bar alone, not
    // by the lock during a recording.
    click (bar->recordKey);

    // A menu answered after the bar is gone does nothing.
    bar->showRecordModeMenu();
    // The menu is still waiting for its answer when the bar is destroyed, so its callback has to
    // notice that its owner has gone.
    bar.reset();
    menus.choose (1);
    EXPECT_EQ (processor().getRecordMode(), RecordMode::step);
}

TEST_F (TransportBarTest, LitKeyAndRecordCountPaintAsTheirColours)
{
    qarn::test::Board board;
    board.setSize (254, 64);
    auto bar = makeBar();
    board.addAndMakeVisible (*bar);
    click (bar->playKey);
    processor().setRecordMode (RecordMode::passes);
    click (bar->recordKey);
    for (int i = 0; i < 3; ++i)
    {
        processor().setEditedPattern (qarn::domain::placeNote (qarn::domain::makeEmptyPattern(), 0, 30 + i));
        ProcessorTestAccess::postAndApplyUiEvent (processor(), { qarn::UiEvent::loopPassed, 1, i, 0.0, 0, 0 });
    }
    bar->timerCallback();
    ASSERT_EQ (bar->recordCount.getText(), "3 pat");

    const auto image = qarn::test::writeSnapshot (board, "transport-254x64");
    // The lit play key: lampOn beside its black triangle; the stop key unlit.
    EXPECT_TRUE (qarn::test::pixelNear (image, 4, 14, PanelPalette::lampOn, 30));
    EXPECT_FALSE (qarn::test::pixelNear (image, 70, 14, PanelPalette::lampOn, 60));
    EXPECT_TRUE (qarn::test::pixelNear (image, 15, 14, PanelPalette::black, 40));
    // The count's dark body with the red outline, white text somewhere inside.
    EXPECT_TRUE (qarn::test::pixelNear (image, 36, 50, qarn::test::over (PanelPalette::panel, PanelPalette::gridBackground.withAlpha (static_cast<juce::uint8> (0xe0))), 12));
    EXPECT_TRUE (qarn::test::pixelNear (image, 34, 50, PanelPalette::red, 50));
    // Where the glyphs fall depends on the font, so no single pixel is named: the brightest one is
    // taken from an area inside the count's bounds, x 33 to 96 and y 36 to 64.
    EXPECT_GT (qarn::test::brightestIn (image, { 40, 40, 50, 20 }).getBrightness(), 0.9f);
    click (bar->recordKey);
}
