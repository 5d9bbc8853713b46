// The options every instance shares through the settings file, the panel colour, the rule that
// keeps the preview synth and MIDI out apart, the parameter shortcuts and the process-wide objects.
#include "ProcessorFixture.h"

#include "storage/SettingsFolder.h"

#include <thread>

namespace
{
    using Options = ProcessorFixture;

    /** What another instance (or the standalone program) writes into the shared file. */
    void writeSharedSetting (const juce::String& key, const juce::var& value)
    {
        // The file is opened here separately from any processor's own handle, so the value reaches
        // a processor only through the disk.
        auto file = qarn::openSettingsFile ("Vantorel");
        // A failed ASSERT returns from this helper alone; the test that called it runs on and then
        // meets the old file contents.
        ASSERT_NE (file, nullptr);
        file->setValue (key, value);
        ASSERT_TRUE (file->saveIfNeeded());
    }

}

TEST_F (Options, OptionsReadTheirDefaultsWithoutAFileAndKeepWhatIsStored)
{
    EXPECT_TRUE (p().getShowTooltips());
    EXPECT_FALSE (p().isSynthOrMidiExclusive());
    EXPECT_FALSE (p().isPanelColourShared());
    EXPECT_TRUE (p().getAskUnsetScale());

    p().setShowTooltips (false);
    p().setSynthOrMidiExclusive (true);
    // The second instance is made after both options changed and shares nothing with the first
    // here but the stored settings, so it shows that the setters wrote them out.
    const auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE (second->getShowTooltips());
    EXPECT_TRUE (second->isSynthOrMidiExclusive());

    // From here the getters answer with their defaults, although the values stored above differ
    // from them.
    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_TRUE (p().getShowTooltips());
    EXPECT_FALSE (p().isSynthOrMidiExclusive());
    p().setShowTooltips (false);   // goes nowhere
    EXPECT_TRUE (p().getShowTooltips());
}

TEST_F (Options, AStoredPanelColourCountsOnlyAsEightHexadecimalDigits)
{
    // The last two rows each break one condition alone: "ff10203g" has the right length but a
    // wrong letter, and "ff1020304" has only hexadecimal digits but one too many.
    const struct
    {
        const char* name;
        const char* text;
        std::uint32_t colour;
    } cases[] = {
        { "eight digits", "ff102030", 0xff102030u },
        { "capitals", "FFABCDEF", 0xffabcdefu },
        { "six digits", "102030", VantorelAudioProcessor::defaultPanelColour },
        { "a letter that is no digit", "ff10203g", VantorelAudioProcessor::defaultPanelColour },
        { "nine digits", "ff1020304", VantorelAudioProcessor::defaultPanelColour },
    };
    // One processor reads every row, so it has to pick up a file that changed after its last read.
    // The bad texts come after good ones: a getter that held on to the last good colour would
    // answer 0xffabcdef for "102030" instead of the default.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSharedSetting ("panelColour", c.text);
        EXPECT_EQ (p().getSharedPanelColour(), c.colour);
    }
}

TEST_F (Options, ASessionsOwnColourWinsUntilSharingIsOnAndThenBecomesTheSharedOne)
{
    writeSharedSetting ("panelColour", "ff112233");
    EXPECT_EQ (p().getSharedPanelColour(), 0xff112233u) << "no colour of its own: the shared one";

    forgetNotices();
    // Sharing is still off, so the colour goes into the session, which is marked dirty, and the
    // file keeps ff112233. That is why the other instance made next still shows the old shared
    // colour.
    p().setSharedPanelColour (0xff445566u);
    EXPECT_EQ (p().getSessionSnapshot().panelColour, 0xff445566u);
    EXPECT_EQ (p().getSharedPanelColour(), 0xff445566u);
    EXPECT_TRUE (markedDirty());

    const auto other = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (other->getSharedPanelColour(), 0xff112233u) << "another session keeps the shared colour";

    // Turning sharing on writes this instance's own colour to the file, replacing ff112233. The
    // switch is shared as well, so the other instance follows without a call of its own.
    p().setPanelColourShared (true);
    EXPECT_TRUE (other->isPanelColourShared());
    EXPECT_EQ (other->getSharedPanelColour(), 0xff445566u) << "this instance's colour is now every instance's";
    EXPECT_EQ (qarn::openSettingsFile ("Vantorel")->getValue ("panelColour"), "ff445566");

    // With sharing on, a change made in either instance shows in both. This colour starts with
    // zeros, so its text needs padding: a bare "ff00" would not have eight digits and would read
    // back as the default.
    other->setSharedPanelColour (0x0000ff00u);
    EXPECT_EQ (p().getSharedPanelColour(), 0x0000ff00u);
    EXPECT_EQ (qarn::openSettingsFile ("Vantorel")->getValue ("panelColour"), "0000ff00");
}

TEST_F (Options, WithoutASettingsFileTheColourIsKeptInTheSession)
{
    // With no file there is no shared colour to read or write, so the session's copy has to serve
    // both the snapshot and the getter.
    ProcessorTestAccess::dropSettingsFile (p());
    p().setSharedPanelColour (0xff778899u);
    EXPECT_EQ (p().getSessionSnapshot().panelColour, 0xff778899u);
    EXPECT_EQ (p().getSharedPanelColour(), 0xff778899u);

    p().setPanelColourShared (true);   // nothing to share through
    EXPECT_FALSE (p().isPanelColourShared());
}

TEST_F (Options, ThePanelColourNewsReachesEveryListener)
{
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
        int heard = 0;
    };
    Listener listener;
    auto news = VantorelAudioProcessor::PanelColourNews::shared();
    news->addChangeListener (&listener);
    p().setSharedPanelColour (0xff000001u);
    // A change broadcaster delivers its messages later, from the message loop. Dispatching by hand
    // delivers the pending one now, so the count can be checked without running a loop.
    news->dispatchPendingMessages();
    EXPECT_EQ (listener.heard, 1);
    // The broadcaster keeps a plain pointer to the listener and lives on while anyone else holds
    // it, so the listener has to leave before this scope destroys it.
    news->removeChangeListener (&listener);
}

TEST (SharedInstances, LiveWhileAnyoneHoldsThemAndComeBackNewAfterTheLast)
{
    std::weak_ptr<VantorelAudioProcessor::PanelColourNews> firstNews;
    {
        auto a = VantorelAudioProcessor::PanelColourNews::shared();
        auto b = VantorelAudioProcessor::PanelColourNews::shared();
        EXPECT_EQ (a, b);
        // A weak pointer doesn't keep the object alive, so after the inner scope only a holder
        // elsewhere in the process could stop it from expiring.
        firstNews = a;
    }
    EXPECT_TRUE (firstNews.expired());

    qarn::test::TempHome home;
    auto one = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto two = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The shared pointers returned here and on the next line are temporaries that die with their
    // statements. Whatever still lives afterwards is therefore held by the two processors, and
    // must go with the second of them.
    std::weak_ptr<VantorelAudioProcessor::MappingNews> mapping = VantorelAudioProcessor::MappingNews::shared();
    std::weak_ptr<qarn::logging::LogSink> sink = qarn::logging::LogSink::shared();
    EXPECT_FALSE (mapping.expired());
    one.reset();
    EXPECT_FALSE (mapping.expired()) << "the second processor still holds it";
    EXPECT_FALSE (sink.expired());
    two.reset();
    EXPECT_TRUE (mapping.expired());
    EXPECT_TRUE (sink.expired());
}

TEST_F (Options, SynthAndMidiOutStayApartOnlyWhileTheOptionIsOn)
{
    // Setting the parameter doesn't settle the conflict by itself in this test; runExclusive gives
    // the rule its turn. The option's own setter, called below, needs no such step.
    const auto turnOn = [this] (const char* id)
    {
        p().setParameterPlainValue (id, 1.0f);
        ProcessorTestAccess::runExclusive (p());
    };

    // Both are on by default; with the option off they stay so.
    turnOn ("midiOut");
    EXPECT_TRUE (p().isMidiOutOn());
    EXPECT_EQ (plainValueOf (p(), "previewOn"), 1.0f);

    p().setSynthOrMidiExclusive (true);   // the one that counts as just turned on is the synth
    EXPECT_FALSE (p().isMidiOutOn());
    EXPECT_EQ (plainValueOf (p(), "previewOn"), 1.0f);

    // The one turned on last wins, so the same pair of checks is run in both directions.
    turnOn ("midiOut");
    EXPECT_TRUE (p().isMidiOutOn());
    EXPECT_EQ (plainValueOf (p(), "previewOn"), 0.0f);

    turnOn ("previewOn");
    EXPECT_EQ (plainValueOf (p(), "previewOn"), 1.0f);
    EXPECT_FALSE (p().isMidiOutOn());
}

TEST_F (Options, TheMidiShortcutsHoldTheirValuesToTheChoices)
{
    // Channels 1 to 16 are stored as the index one below, so 5 becomes 4. Channel 0 is a choice of
    // its own at index 16. Values outside are held to the nearest real channel: 20 gives 16 at
    // index 15, and -3 gives 1 at index 0, not channel 0.
    const struct
    {
        int channel;
        float index;
        int readBack;
    } channels[] = {
        { 0, 16.0f, 0 },
        { 1, 0.0f, 1 },
        { 5, 4.0f, 5 },
        { 16, 15.0f, 16 },
        { 20, 15.0f, 16 },
        { -3, 0.0f, 1 },
    };
    for (const auto& c : channels)
    {
        SCOPED_TRACE (c.channel);
        p().setMidiOutChannel (c.channel);
        EXPECT_EQ (plainValueOf (p(), "midiOutChannel"), c.index);
        EXPECT_EQ (p().getMidiOutChannel(), c.readBack);
    }

    const struct
    {
        int mode;
        qarn::IncomingMidiMode stored;
    } modes[] = { { 2, qarn::IncomingMidiMode::passThrough }, { 7, qarn::IncomingMidiMode::choosePattern }, { -1, qarn::IncomingMidiMode::playSynth } };
    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.mode);
        // The plain number is held to the known modes by incomingMidiModeOf before the setter sees
        // it: 7 ends at choosePattern and -1 at playSynth.
        p().setIncomingMidiMode (qarn::incomingMidiModeOf (m.mode));
        EXPECT_EQ (p().getIncomingMidiMode(), m.stored);
    }

    p().switchMidiOutOff();
    EXPECT_FALSE (p().isMidiOutOn());
    p().setParameterPlainValue ("noSuchParameter", 1.0f);   // nothing
}

TEST (LogThreadName, NamesTheMessageThreadAJuceThreadOrTheSystemsId)
{
    EXPECT_EQ (VantorelAudioProcessor::logThreadName(), "message");

    struct Named : juce::Thread
    {
        Named()
            : juce::Thread ("Vantorel test thread") {}
        void run() override { name = VantorelAudioProcessor::logThreadName(); }
        juce::String name;
    };
    Named named;
    named.startThread();
    // The name may be read only after run() has ended, which stopThread waits for, up to two
    // seconds. run() never looks at the exit request, so asking it to stop this early doesn't skip
    // the assignment.
    named.stopThread (2000);
    EXPECT_EQ (named.name, "Vantorel test thread");

    juce::String plain;
    std::thread other ([&plain]
                       { plain = VantorelAudioProcessor::logThreadName(); });
    // The join comes before the first read of the string, which the other thread writes without a
    // lock.
    other.join();
    EXPECT_TRUE (plain.startsWith ("thread 0x")) << plain;
    // The prefix "thread 0x" is nine characters long, so the rest from index 9 is the id in
    // lowercase hexadecimal.
    EXPECT_TRUE (plain.substring (9).containsOnly ("0123456789abcdef")) << plain;

    qarn::test::TempHome home;
    EXPECT_EQ (makeProcessor (juce::AudioProcessor::wrapperType_VST3)->logFilePath(),
               home.configHome().getChildFile ("Kalvex/Vantorel/Vantorel.log").getFullPathName());
}

// A damaged settings file froze or crashed every instance while the host loaded it.
TEST_F (Options, ADamagedSettingsFileIsMovedAsideAndTheInstanceStartsWithItsDefaults)
{
    const auto file = qarn::settingsFolder().getChildFile ("Vantorel.settings");
    // The literal is split between the two question marks because together with the ">" they form
    // a trigraph, which C++ before C++17 turns into "}". Adjacent literals are joined only after
    // that step, so the file gets the characters as written.
    const std::string damaged = "<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/><?"
                                "?>l";
    ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));

    const auto instance = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The damaged text holds showTooltips as 0, so a true here shows that no value was salvaged
    // from it.
    EXPECT_TRUE (instance->getShowTooltips());
    const auto problem = instance->takeSettingsProblem();
    EXPECT_TRUE (problem.startsWith ("Settings file: " + file.getFullPathName() + " could not be read")) << problem;
    // Taking the problem also clears it, so it is reported once.
    EXPECT_EQ (instance->takeSettingsProblem(), "");

    const auto aside = file.getSiblingFile ("Vantorel (unreadable).settings");
    EXPECT_EQ (aside.loadFileAsString().toStdString(), damaged);

    // The instance can store again after the move: the next one reads false, which can only come
    // from a new, readable file.
    instance->setShowTooltips (false);
    EXPECT_FALSE (makeProcessor (juce::AudioProcessor::wrapperType_VST3)->getShowTooltips());
}
