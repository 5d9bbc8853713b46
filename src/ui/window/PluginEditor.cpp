// The editor window: construction, layout, painting and destruction.
#include "ui/window/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/MidiLearnCatcher.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/CalibrationPanel.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/PresetBar.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SynthPanel.h"
#include "ui/sound/stomp/PedalboardOverlay.h"
#include "ui/window/AboutPanel.h"
#include "ui/window/PanelHooks.h"
#include "ui/window/WorkArea.h"

#include <algorithm>

namespace
{
    using P = qarn::ui::PanelPalette;

    /** How long after opening the window asks about the filter calibration, in ms. */
    constexpr int calibrationQuestionDelayMs = 300;
    // The timer's step, in ms. The question comes at the first step on or after the due time, so
    // roughly 300 to 350 ms after the window was built.
    constexpr int calibrationQuestionLookMs = 50;

    /** Closes the text editor of every label in the tree, the root first, then each child's
        subtree in child order, dropping what was typed. */
    void closeLabelEditors (juce::Component& root)
    {
        // Done before the children are walked, as closing takes the text editor out of the label's
        // children.
        if (auto* label = dynamic_cast<juce::Label*> (&root))
            label->hideEditor (true);
        for (auto* child : root.getChildren())
            closeLabelEditors (*child);
    }

    /** What lies around the editor in its window: the window's own frame as far as JUCE draws
        it (the title bar and border of the standalone's window) and the frame the window system
        adds. The right and bottom sides are the window's borders, not what the window may hold
        beyond the editor in the middle of a resize. */
    juce::BorderSize<int> frameAround (const juce::Component& editor)
    {
        auto* top = editor.getTopLevelComponent();
        juce::BorderSize<int> frame;
        if (top != &editor)
        {
            // The editor's origin in the window's coordinates is the left and top frame: an editor
            // at x 4, y 30 gives left 4 and top 30. BorderSize takes its sides in the order top,
            // left, bottom, right.
            const auto at = top->getLocalPoint (&editor, juce::Point<int>());
            juce::BorderSize<int> border;
            if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
                border = window->getContentComponentBorder();
            frame = { std::max (0, at.y), std::max (0, at.x), border.getBottom(), border.getRight() };
        }
        // Without a peer, or while the system reports no frame, only JUCE's own part counts.
        if (auto* peer = top->getPeer())
            if (const auto native = peer->getFrameSizeIfPresent())
                frame = frame.addedTo (*native);
        return frame;
    }
}

//==============================================================================
VantorelAudioProcessorEditor::TopDim::TopDim()
{
    setInterceptsMouseClicks (false, false);
}

void VantorelAudioProcessorEditor::TopDim::paint (juce::Graphics& g)
{
    const auto c = cutOut;
    {
        // The hole is cut from the clip before the veil and the glow are drawn, so neither tints
        // what shows through it. The scope ends before the frame below, which is drawn without
        // that cut.
        const juce::Graphics::ScopedSaveState keep (g);
        g.excludeClipRegion (c);
        g.fillAll (P::overlayVeil);
        if (! c.isEmpty())
        {
            juce::Path glow;
            glow.addRoundedRectangle (c.toFloat().expanded (3.0f), 8.0f);
            juce::DropShadow (P::cutOutGlow, 18, {}).drawForPath (g, glow);
        }
    }
    if (! c.isEmpty())
    {
        g.setColour (P::cutOutFrame);
        g.drawRoundedRectangle (c.toFloat().expanded (2.5f), 8.0f, 2.0f);
    }
}

//==============================================================================
VantorelAudioProcessorEditor::ScreenFit::ScreenFit (VantorelAudioProcessorEditor& window)
    : owner (window)
{
    setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

// Works out the largest editor the screen can hold and makes it the upper size limit. The flags
// name the edges being dragged; with none set, only the size of the work area counts, not where
// the window stands in it.
void VantorelAudioProcessorEditor::ScreenFit::fit (bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    auto widest = maximumWidth;
    auto tallest = maximumHeight;

    const auto frame = frameAround (owner);
    const auto editorArea = owner.getScreenBounds();
    const auto work = qarn::ui::WorkArea::active().around (frame.addedTo (editorArea));
    if (! work.isEmpty())
    {
        auto fitWidth = work.getWidth() - frame.getLeftAndRight();
        auto fitHeight = work.getHeight() - frame.getTopAndBottom();
        // While only the right edge moves, the left one stays put, so the room ends at the work
        // area's right side. With a work area from 0 to 1920, a right frame of 8 and the editor at
        // x 500, that is 1920 - 8 - 500 = 1412. The other edges follow the same rule.
        if (stretchingRight && ! stretchingLeft)
            fitWidth = std::min (fitWidth, work.getRight() - frame.getRight() - editorArea.getX());
        if (stretchingLeft && ! stretchingRight)
            fitWidth = std::min (fitWidth, editorArea.getRight() - frame.getLeft() - work.getX());
        if (stretchingBottom && ! stretchingTop)
            fitHeight = std::min (fitHeight, work.getBottom() - frame.getBottom() - editorArea.getY());
        if (stretchingTop && ! stretchingBottom)
            fitHeight = std::min (fitHeight, editorArea.getBottom() - frame.getTop() - work.getY());
        // A screen smaller than the smallest layout keeps the smallest layout.
        widest = std::clamp (fitWidth, minimumWidth, maximumWidth);
        tallest = std::clamp (fitHeight, minimumHeight, maximumHeight);
    }
    setSizeLimits (minimumWidth, minimumHeight, widest, tallest);
}

void VantorelAudioProcessorEditor::ScreenFit::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                                           const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                                           bool stretchingBottom, bool stretchingRight)
{
    // Fitted anew at each check, because the window may have moved to another screen or changed
    // its frame. The base class then clamps against the limits just set.
    fit (stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
}

//==============================================================================
VantorelAudioProcessorEditor::VantorelAudioProcessorEditor (VantorelAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      look (qarn::ui::sharedPanelLookAndFeel()),
      processorRef (owner),
      synthPanel (std::make_unique<qarn::ui::SynthPanel> (owner)),
      monitorStrip (std::make_unique<qarn::ui::MonitorStrip> (owner)),
      patternEditor (std::make_unique<qarn::ui::PatternEditor> (owner)),
      presetBar (std::make_unique<qarn::ui::PresetBar> (owner)),
      learnCatcher (std::make_unique<qarn::ui::MidiLearnCatcher> (owner, *this)),
      panelColourNews (VantorelAudioProcessor::PanelColourNews::shared()),
      audioOutputNews (qarn::AudioOutputNews::shared())
{
    const auto tooltip = juce::String ("Vantorel v") + JucePlugin_VersionString + " by Kalvex" + ". Click for more.";

    titleLabel.setText ("Vantorel", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    subtitleLabel.setText ("Pattern Editor & Librarian", juce::dontSendNotification);
    for (auto* label : { &titleLabel, &subtitleLabel })
    {
        label->setTooltip (tooltip);
        // The title block opens the about page: its clicks go to the window.
        label->setInterceptsMouseClicks (false, false);
    }
    subtitleLabel.setFont (juce::Font (13.0f));
    subtitleLabel.setColour (juce::Label::textColourId, P::inkSecondary);
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (subtitleLabel);

    addAndMakeVisible (*presetBar);
    addAndMakeVisible (*synthPanel);
    addAndMakeVisible (*monitorStrip);
    addAndMakeVisible (*patternEditor);
    // Added after the panels, so it lies above them; the options button and the audio line come
    // later and lie above it.
    addAndMakeVisible (*learnCatcher);

    // The true makes the listener hear the mouse in nested children as well, not just on the
    // window itself.
    addMouseListener (&knobEdgeDrag, true);
    learnCatcher->onOpenMidiMap = [this]
    { openMidiMapOverlay(); };
    patternEditor->onShowMidiMap = [this]
    { openMidiMapOverlay(); };
    qarn::ui::connectSlotCommands (*presetBar, *patternEditor);
    connectPanel (*synthPanel);
    connectPanel (*monitorStrip);

    optionsButton.setWantsKeyboardFocus (false);
    optionsButton.setMouseClickGrabsKeyboardFocus (false);
    optionsButton.onClick = [this]
    { showOptionsMenu(); };
    addAndMakeVisible (optionsButton);

    audioOutputLine.setText ("No audio output: the preview is silent. Choose one in Options > Audio/MIDI Settings.", juce::dontSendNotification);
    audioOutputLine.setFont (juce::Font (13.0f));
    audioOutputLine.setJustificationType (juce::Justification::centredLeft);
    audioOutputLine.setBorderSize ({ 0, 12, 0, 12 });
    audioOutputLine.setColour (juce::Label::backgroundColourId, P::amber);
    audioOutputLine.setColour (juce::Label::textColourId, P::ink);
    audioOutputLine.setInterceptsMouseClicks (false, false);
    addChildComponent (audioOutputLine);

    calibrationQuestion = std::make_unique<CalibrationQuestion> (*this);

    setWantsKeyboardFocus (true);

    // The limits must be fitted before setSize below reads them. The editor has no window around
    // it yet, so parentHierarchyChanged fits them again later.
    screenFit.fit (false, false, false, false);
    setConstrainer (&screenFit);
    // After the constrainer, so that the host may resize even where the screen leaves no room.
    setResizable (true, true);
    updateTooltipWindow();
    // This runs resized at once, which uses the panels without a null check, so they have to exist
    // by now.
    setSize (std::min (initialWidth, screenFit.getMaximumWidth()), std::min (initialHeight, screenFit.getMaximumHeight()));

    // Listening starts before the first sync, so that a change between the two is not missed.
    panelColourNews->addChangeListener (this);
    audioOutputNews->addChangeListener (this);
    owner.addMidiControlListener (this);
    syncPanelColour();
    syncAudioOutputLine();
    showStoredProblems();

    // Changes made before the window opened bring up no question.
    lastSeenMappingCount = owner.mappingChangeCounter();
    mappingWatch.startTimer (mappingWatchTickMs);
}

VantorelAudioProcessorEditor::~VantorelAudioProcessorEditor()
{
    // The base class outlives the member screenFit and must not keep a pointer to it.
    setConstrainer (nullptr);
    calibrationQuestion.reset();
    // The listeners go early, so that no news calls into a window that is being taken apart.
    processorRef.removeMidiControlListener (this);
    panelColourNews->removeChangeListener (this);
    audioOutputNews->removeChangeListener (this);
    // A MIDI-driven slider run still open ends here, while its control lives, so that the edit it
    // made is kept as its one undo step.
    endMidiGesture();
    mappingWatch.stopTimer();

    juce::PopupMenu::dismissAllActiveMenus();
    // Comes before the focus is given away: a label that loses focus may take over the typed text,
    // which is to be dropped here.
    closeLabelEditors (*this);
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
    qarn::ui::PanelDialog::closeAll (*this);
    removeMouseListener (&knobEdgeDrag);

    // The pages are deleted here, before the members are destroyed after this body, so the panels
    // still exist while they go.
    aboutPanel.reset();
    midiMapOverlay.reset();
    pedalboardOverlay.reset();
    effectsOverlay.reset();
    soundModelOverlay.reset();
}

//==============================================================================
void VantorelAudioProcessorEditor::syncPanelColour()
{
    const auto colour = static_cast<int> (processorRef.getSharedPanelColour());
    const auto& key = qarn::ui::panelColourProperty();
    auto& props = getProperties();
    // contains is asked too because a missing property converts to 0, and a colour of 0 would then
    // never be stored.
    if (props.contains (key) && static_cast<int> (props[key]) == colour)
        return;
    props.set (key, colour);
    repaint();
}

void VantorelAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == panelColourNews.get())
        syncPanelColour();
    else if (source == audioOutputNews.get())
        syncAudioOutputLine();
}

void VantorelAudioProcessorEditor::syncAudioOutputLine()
{
    const auto show = audioOutputNews->isSilent();
    if (show == audioOutputLine.isVisible())
        return;
    audioOutputLine.setVisible (show);
    // Showing or hiding the line changes no size of the window, so JUCE would not lay it out again
    // by itself.
    resized();
    repaint();
}

void VantorelAudioProcessorEditor::showStoredProblems()
{
    // Both sentences are taken before the first dialog opens, the state's first. Each one that is
    // not empty gets a dialog of its own.
    for (const auto& sentence : { processorRef.takeStateProblem(), processorRef.takeSettingsProblem() })
        if (sentence.isNotEmpty())
            qarn::ui::PanelDialog::show (this, "Vantorel", sentence, {}, nullptr);
}

//==============================================================================
void VantorelAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The line on the missing audio output pushes everything else down while it shows.
    const auto lineHeight = audioOutputLine.isVisible() ? juce::jmin (audioOutputLineHeight, height) : 0;
    audioOutputLine.setBounds (0, 0, width, lineHeight);
    // Strips are cut from the top down. Without the audio line the top row spans y 8 to 40, the
    // sound row 52 to 164, and the pattern editor takes everything from 174 to the bottom margin.
    // The jmax keeps sizes from going negative in a tiny window.
    auto work = juce::Rectangle<int> (12, lineHeight + 8, juce::jmax (0, width - 24), juce::jmax (0, height - lineHeight - 16));

    auto row = work.removeFromTop (32);
    const auto rowHeight = row.getHeight();
    // Fixed widths are cut from both ends and the preset bar gets the rest. In a window 1000 wide
    // the title starts at 12, the wordmark's slot at 140, the subtitle at 220 and the options
    // button at 908, which leaves 388 to 892 for the bar.
    titleLabel.setBounds (row.removeFromLeft (128));
    const auto wordmarkSlot = row.removeFromLeft (80);
    wordmarkArea = { wordmarkSlot.getX() + (wordmarkSlot.getWidth() - 72) / 2, row.getY() + (rowHeight - 30) / 2, 72, 30 };
    subtitleLabel.setBounds (row.removeFromLeft (168));
    const auto optionsSlot = row.removeFromRight (80);
    optionsButton.setBounds (optionsSlot.getX() + (optionsSlot.getWidth() - 80) / 2, row.getY() + (rowHeight - 28) / 2, 80, 28);
    row.removeFromRight (16);
    presetBar->setBounds (row);

    upperGrooveY = lineHeight + rowHeight + 14;

    work.removeFromTop (12);
    auto soundRow = work.removeFromTop (112);
    monitorStrip->setBounds (soundRow.removeFromRight (280));
    soundRow.removeFromRight (8);
    synthPanel->setBounds (soundRow);

    work.removeFromTop (10);
    patternEditor->setBounds (work);

    learnCatcher->setBounds (getLocalBounds());
    for (auto* page : std::initializer_list<juce::Component*> { midiMapOverlay.get(), aboutPanel.get() })
        if (page != nullptr)
            page->setBounds (getLocalBounds());
    // Comes after the pattern editor has its bounds, since overlayArea measures from its top.
    // These overlays leave the rows above uncovered, unlike the pages that fill the window.
    for (auto* overlay : std::initializer_list<juce::Component*> { soundModelOverlay.get(), effectsOverlay.get(), pedalboardOverlay.get() })
        if (overlay != nullptr)
            overlay->setBounds (overlayArea());

    if (topDim.isVisible())
        layoutOverlays();
}

void VantorelAudioProcessorEditor::parentHierarchyChanged()
{
    // The frame and the screen can become known when the editor is put into a window. Only the
    // limits change here, not the size.
    screenFit.fit (false, false, false, false);
}

void VantorelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (qarn::ui::findPanelColour (this));

    const auto left = 12.0f;
    const auto right = static_cast<float> (getWidth() - 12);
    qarn::ui::drawGroove (g, left, right, static_cast<float> (synthPanel->getBottom() + 6));
    qarn::ui::drawGroove (g, left, right, static_cast<float> (upperGrooveY));

    if (! wordmarkArea.isEmpty())
        qarn::ui::drawMakerWordmark (g, *this, wordmarkArea.toFloat(), 15.0f, juce::Justification::centredLeft);
}

juce::Rectangle<int> VantorelAudioProcessorEditor::overlayArea() const
{
    // With the pattern editor at y 174 an overlay starts at 258, and in a window 700 high it gets
    // 442. It spans the full width, past the side margins of 12.
    const auto y = patternEditor->getY() + 84;
    return { 0, y, getWidth(), juce::jmax (0, getHeight() - y) };
}

//==============================================================================
VantorelAudioProcessorEditor::CalibrationQuestion::CalibrationQuestion (VantorelAudioProcessorEditor& owner)
    : window (owner),
      dueMs (owner.processorRef.getClock().nowMs() + calibrationQuestionDelayMs)
{
    // The due time comes from the processor's clock and the timer only prompts a look at it, so
    // late steps do not shift it.
    startTimer (calibrationQuestionLookMs);
}

void VantorelAudioProcessorEditor::lookForCalibrationQuestion()
{
    // Allows a look on request, which still asks nothing before the due time. The pointer is null
    // once the destructor has dropped the question.
    if (calibrationQuestion != nullptr)
        calibrationQuestion->check();
}

void VantorelAudioProcessorEditor::CalibrationQuestion::check()
{
    if (looked || window.processorRef.getClock().nowMs() < dueMs)
        return;
    // Set before asking, so that a further check, even one made during the question, returns at
    // once. The single look is used up even when the window is not showing, and then this window
    // asks nothing.
    looked = true;
    stopTimer();
    if (window.isShowing())
        qarn::ui::askCalibrationChoice (window.processorRef, &window);
}
