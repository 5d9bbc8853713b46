// The window's watch on the mapping-change count: the question whether other instances use new
// mappings, the remembered choice, when the question waits, and a shared file that could not be
// written.
#include "ui/window/EditorFixture.h"

#include "ui/midimap/MidiMapOverlay.h"

using qarn::test::UiDriver;

namespace
{
    using Mappings = std::vector<qarn::MidiMapping>;

    // Two processors share one clock and one set of ports: the window belongs to the fixture's
    // processor, and the other one shows whether a change has spread. Time moves only through
    // tickAfter.
    class EditorMappingShareTest : public qarn::test::EditorFixture
    {
    protected:
        EditorMappingShareTest()
            : other (qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports))
        {
        }

        ~EditorMappingShareTest() override
        {
            // The window goes while its processor still exists, and the other processor goes
            // before the base class frees the clock and ports both were given.
            editorInstance.reset();
            other.reset();
        }

        /** A mapping change on this window's processor, as learning or the MIDI map make one. */
        void changeMappings()
        {
            // Emptying first makes the second call a real change even when the processor already
            // holds these mappings. The tests pass true for a change the watch should notice and
            // false for a quiet reset.
            processor().setMappings ({}, false);
            processor().setMappings (mapped, true);
        }

        /** The watch's tick after the processor's clock moved by ms; the mapping news is delivered. */
        void tickAfter (double ms)
        {
            // The order matters: the watch compares times, so the clock moves first, and the news
            // goes out last so that the other instance has it before the test looks.
            processorClock.advance (ms);
            editor().getMappingWatch().timerCallback();
            VantorelAudioProcessor::MappingNews::shared()->dispatchPendingMessages();
        }

        qarn::ui::PanelDialog* question()
        {
            // Goes by the title, so a different dialog open in the window is not taken for the
            // question; the result is null when it is not up.
            for (auto* dialog : qarn::test::dialogsOn (editor()))
                if (dialog->getTitle() == "Use these MIDI mappings in other Vantorels?")
                    return dialog;
            return nullptr;
        }

        std::unique_ptr<VantorelAudioProcessor> other;   // another open instance of the process
        const Mappings mapped { { 0, 74, "param:cutoff", "cutoff", "", "" }, { 0, 20, "ui:pattern.undo", "undo", "", "" } };
    };
}

TEST_F (EditorMappingShareTest, TheQuestionAndTheRememberedChoiceDecideWhereTheMappingsGo)
{
    constexpr int none = -1;
    // A stored choice uses the numbers of the buttons: 0 All, 1 New ones, 2 This one only, with -1
    // for asking each time. All writes the file and changes the open instance, New ones only
    // writes the file, and This one only does neither. An unticked answer still acts but leaves
    // the stored value at -1.
    const struct
    {
        const char* name;
        int stored;    // "mappingShareChoice" before the change
        int answer;    // the button pressed, none when no question may come
        bool ticked;   // "Remember my choice"
        int storedAfter;
        bool fileWritten, otherChanged;
    } cases[] = {
        { "ask, All, remembered", -1, 0, true, 0, true, true },
        { "ask, New ones, not remembered", -1, 1, false, -1, true, false },
        { "ask, New ones, remembered", -1, 1, true, 1, true, false },
        { "ask, This one only, remembered", -1, 2, true, 2, false, false },
        { "ask, This one only, not remembered", -1, 2, false, -1, false, false },
        { "remembered All", 0, none, false, 0, true, true },
        { "remembered New ones", 1, none, false, 1, true, false },
        { "remembered This one only", 2, none, false, 2, false, false },
    };

    // The window is made before any change, because its watch asks only about changes that come
    // after it opened.
    auto& window = editor();
    const auto file = processor().sharedMappingFile();
    ASSERT_NE (file, juce::File());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With no file and an empty second instance at the start, whatever is found afterwards
        // comes from this case and not from the one before.
        ASSERT_TRUE (! file.exists() || file.deleteFile());
        other->setMappings ({}, false);
        processor().setMappingShareChoice (c.stored);

        changeMappings();
        // 299 ms falls just short of the period and the next tick's 1 ms completes it, so the look
        // comes at exactly 300 ms.
        tickAfter (299);
        EXPECT_EQ (question(), nullptr) << "the watch looks every 300 ms";
        tickAfter (1);

        if (c.answer == none)
        {
            EXPECT_TRUE (qarn::test::dialogsOn (window).empty()) << "a remembered choice asks nothing";
        }
        else
        {
            auto* asked = question();
            ASSERT_NE (asked, nullptr);
            EXPECT_EQ (asked->getButtonTexts(), juce::StringArray ({ "All", "New ones", "This one only" }));
            EXPECT_TRUE (asked->getMessage().startsWith ("The mappings and the controller input you have just set are saved with the "
                                                         "standalone program's settings. Should other Vantorels use them too?\n\nAll: "
                                                         "every Vantorel open now"))
                << asked->getMessage();
            EXPECT_TRUE (asked->getMessage().endsWith ("\nThis one only: nothing else changes."));
            ASSERT_NE (asked->getToggle(), nullptr);
            EXPECT_EQ (asked->getToggle()->getButtonText(), "Remember my choice (change it in options > MIDI mappings in other Vantorels)");
            EXPECT_FALSE (asked->getToggle()->getToggleState());
            // The tick is set without a notification, so the choice must be read from the toggle
            // when a button is pressed.
            asked->getToggle()->setToggleState (c.ticked, juce::dontSendNotification);
            qarn::test::answer (*asked, c.answer);
            // The answer comes after tickAfter has delivered its news, so what the answer sends
            // needs a delivery of its own.
            VantorelAudioProcessor::MappingNews::shared()->dispatchPendingMessages();
        }

        EXPECT_EQ (processor().getMappingShareChoice(), c.storedAfter);
        EXPECT_EQ (file.existsAsFile(), c.fileWritten);
        EXPECT_EQ (other->getMappings() == mapped, c.otherChanged);

        // Besides proving there is no second question, this ends the case on a look, so the next
        // case's 299 ms fall short of the period again.
        tickAfter (300);
        EXPECT_TRUE (qarn::test::dialogsOn (window).empty()) << "once per change of the count";
    }
}

TEST_F (EditorMappingShareTest, TheWatchLooksEvery300MsOfTheProcessorsClock)
{
    // Its timer only wakes it, well within the period, so the processor's clock alone decides:
    // a timer of the period itself, gated again by the clock, looked every 300 to 600 ms.
    EXPECT_TRUE (editor().getMappingWatch().isTimerRunning());
    // At 300 ms this allows an interval of at most 100 ms, so a look is late by no more than a
    // fraction of the period.
    EXPECT_LE (editor().getMappingWatch().getTimerInterval() * 3, VantorelAudioProcessorEditor::mappingWatchMs);

    // A remembered "All" shares at every look that finds a change; the other instance shows it.
    processor().setMappingShareChoice (0);
    // Steps of 40 ms do not divide 300, so many looks come late: the one due at 300 happens at
    // 320. The next is still due at 600, not 620, and a tick falls exactly there; counting from
    // the late look would move it to 640.
    std::vector<int> looks;
    for (int ms = 40; ms <= 3000; ms += 40)
    {
        // The other instance is emptied and a new change made at every step, so a match afterwards
        // means this very tick looked and shared.
        other->setMappings ({}, false);
        changeMappings();
        tickAfter (40);
        if (other->getMappings() == mapped)
            looks.push_back (ms);
    }
    EXPECT_EQ (looks, (std::vector<int> { 320, 600, 920, 1200, 1520, 1800, 2120, 2400, 2720, 3000 }))
        << "the looks keep their beat however late a tick wakes them";
}

namespace
{
    // Runs the same test once per wrapper type; the parameter decides how the window's own
    // processor is made, while the other instance stays a VST3 one.
    class MappingShareInBothWrappers : public EditorMappingShareTest,
                                       public testing::WithParamInterface<juce::AudioProcessor::WrapperType>
    {
    };
}

TEST_P (MappingShareInBothWrappers, TheQuestionSaysWhereTheMappingsAreKept)
{
    // Must come before the first use of processor() or editor(), which would otherwise make the
    // standalone processor; they then use the one put here.
    processorInstance = qarn::test::makeProcessorAs (GetParam(), processorClock, ports);
    // Opens the window now, so that the change on the next line counts as new to its watch.
    editor();
    changeMappings();
    tickAfter (300);
    auto* asked = question();
    ASSERT_NE (asked, nullptr);
    const auto kept = GetParam() == juce::AudioProcessor::wrapperType_VST3 ? "saved with this project." : "saved with the standalone program's settings.";
    EXPECT_TRUE (asked->getMessage().startsWith (juce::String ("The mappings and the controller input you have just set are ") + kept + " Should other Vantorels use them too?\n\n"))
        << asked->getMessage();
    qarn::test::writeSnapshot (editor(), GetParam() == juce::AudioProcessor::wrapperType_VST3 ? "editor-share-question-daw-1120x904" : "editor-share-question-1120x904");
    // Button 2 writes no file and leaves the other instance alone, so the test closes its question
    // without side effects.
    qarn::test::answer (*asked, 2);
}

INSTANTIATE_TEST_SUITE_P (BothWrappers, MappingShareInBothWrappers,
                          testing::Values (juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3),
                          qarn::test::wrapperName);

TEST_F (EditorMappingShareTest, TheQuestionWaitsForAnOpenDialogLearningAndTheMidiMap)
{
    auto& window = editor();
    processor().setMappings (mapped, true);
    // A second window on the same processor, made after the change: it has to start from the
    // current count, while the first window still has the change to report.
    auto fresh = makeWindow (processor());
    tickAfter (300);
    // tickAfter drives only the fixture's window, so the second window's watch is called by hand
    // at the same clock time.
    fresh->getMappingWatch().timerCallback();
    EXPECT_TRUE (qarn::test::dialogsOn (*fresh).empty()) << "changes before the window opened ask nothing";
    ASSERT_NE (question(), nullptr) << "the window that saw the change asks";
    // The toggle stays unticked, so the choice is not remembered and each later change in this
    // test can ask again.
    qarn::test::answer (*question(), 2);
    fresh.reset();

    // Another dialog open: the change stays unseen until it has gone.
    bool answered = false;
    qarn::ui::PanelDialog::show (&window, "A question", "Still open?", {}, [&answered] (int)
                                 { answered = true; });
    changeMappings();
    // The period is over and there is a change, but the open dialog holds the question back. The
    // look must not mark the change as seen, or the tick after the dialog has gone would find
    // nothing.
    tickAfter (300);
    EXPECT_EQ (question(), nullptr);
    qarn::test::answer (*qarn::test::dialogsOn (window).front(), 0);
    ASSERT_TRUE (answered);
    tickAfter (300);
    ASSERT_NE (question(), nullptr);
    qarn::test::answer (*question(), 2);

    // Learning: asked once learning has stopped.
    changeMappings();
    // Learning starts after the change but before the look, so it is the state at the look that
    // counts, not the state when the mappings changed.
    processor().startLearning ("ui:pattern.undo", "undo");
    tickAfter (300);
    EXPECT_EQ (question(), nullptr);
    processor().stopLearning();
    tickAfter (300);
    ASSERT_NE (question(), nullptr);
    qarn::test::answer (*question(), 2);

    // The MIDI map open: closing it asks at once, without a tick.
    window.openMidiMapOverlay();
    changeMappings();
    tickAfter (300);
    EXPECT_EQ (question(), nullptr);
    // The clock has not moved since the last look, so the question can only come from closing the
    // map itself.
    window.closeMidiMapOverlay();
    EXPECT_NE (question(), nullptr);
}

TEST_F (EditorMappingShareTest, AFileThatCouldNotBeWrittenIsToldOnceAndTheOpenInstancesStillChange)
{
    auto& window = editor();
    const auto file = processor().sharedMappingFile();
    // A folder with something in it where the file should be: nothing can replace it.
    ASSERT_TRUE (file.getChildFile ("kept").create());
    // With All remembered no question appears, so the one dialog expected below is the report of
    // the failed write.
    processor().setMappingShareChoice (0);

    changeMappings();
    tickAfter (300);
    VantorelAudioProcessor::MappingNews::shared()->dispatchPendingMessages();
    const auto dialogs = qarn::test::dialogsOn (window);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getMessage(), "Could not write " + file.getFullPathName() + ".");
    EXPECT_EQ (dialogs[0]->getButtonTexts(), juce::StringArray ("OK"));
    EXPECT_EQ (other->getMappings(), mapped) << "the news goes out without the file";
    qarn::test::answer (*dialogs[0], 0);

    // No new change was made, so this look has nothing to share and no second failure to report.
    tickAfter (300);
    EXPECT_TRUE (qarn::test::dialogsOn (window).empty()) << "told once";
    EXPECT_EQ (processor().takeMappingShareProblem(), "");
    // The problem has already been taken from the processor, so a window opened later has nothing
    // to tell.
    auto second = makeWindow (processor());
    EXPECT_TRUE (qarn::test::dialogsOn (*second).empty());
}
