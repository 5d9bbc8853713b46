// The editor window's keys, options menu, title-block link, tooltip switch and overlays.
#include "ui/window/PluginEditor.h"

#include "platform/Launcher.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"
#include "ui/midimap/MidiLearnCatcher.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SynthPanel.h"
#include "ui/sound/stomp/PedalboardOverlay.h"
#include "ui/window/AboutPanel.h"
#include "ui/window/MakerAddresses.h"

#include <array>

namespace
{
    using P = qarn::ui::PanelPalette;

    // One entry of the background colour menu. Its id is also the menu item's id, so
    // findColourChoice can turn a menu result straight back into a colour.
    struct PanelColourChoice
    {
        int id;
        const char* name;
        std::uint32_t argb;
    };

    // Ids 100 to 107 here and 108 to 115 below must stay unique and clear of the OptionId values,
    // because handleOptionsMenuResult looks for a colour before it looks at anything else.
    const std::array<PanelColourChoice, 8> softColours { {
        { 100, "Silver", P::panel.getARGB() },
        { 101, "Ivory", P::softIvory.getARGB() },
        { 102, "Sand", P::softSand.getARGB() },
        { 103, "Rose", P::softRose.getARGB() },
        { 104, "Lavender", P::softLavender.getARGB() },
        { 105, "Mist blue", P::softMistBlue.getARGB() },
        { 106, "Sage", P::softSage.getARGB() },
        { 107, "Stone", P::softStone.getARGB() },
    } };

    const std::array<PanelColourChoice, 8> hardwareColours { {
        { 108, "Silver", P::hardwareSilver.getARGB() },
        { 109, "Black", P::hardwareBlack.getARGB() },
        { 110, "Red", P::hardwareRed.getARGB() },
        { 111, "Yellow", P::hardwareYellow.getARGB() },
        { 112, "Blue", P::hardwareBlue.getARGB() },
        { 113, "Green", P::hardwareGreen.getARGB() },
        { 114, "Orange", P::hardwareOrange.getARGB() },
        { 115, "Purple", P::hardwarePurple.getARGB() },
    } };

    // Searches both tables and gives null for an id that is no colour, which is how
    // handleOptionsMenuResult tells colours from the other items. The entries are static, so the
    // pointer stays good.
    const PanelColourChoice* findColourChoice (int id)
    {
        for (const auto* table : { &softColours, &hardwareColours })
            for (const auto& choice : *table)
                if (choice.id == id)
                    return &choice;
        return nullptr;
    }

    // With Shift, Ctrl or Alt held, Escape and Space are not ours: Shift+Space, for example, falls
    // through keyPressed and is returned unused.
    bool isPlain (const juce::ModifierKeys& mods)
    {
        return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    }

    /** A mouse button is held somewhere: a view's drag may be writing the pattern live. */
    bool aDragIsRunning()
    {
        // The modifier state covers mouse buttons; the desktop's count also covers other input
        // sources in mid-drag, such as touches.
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || juce::Desktop::getInstance().getNumDraggingMouseSources() > 0;
    }

    // Menu result ids. Zero is left out because JUCE reports it for a menu closed without a
    // choice. The four share items take shareAskId to shareKeepId, so 17 and 18 are in use
    // although they have no name here, and a new option must not take them.
    enum OptionId
    {
        aboutId = 3,
        websiteId = 4,
        emailId = 5,
        manualId = 6,
        tooltipsId = 7,
        midiMapId = 8,
        saveDefaultsId = 9,
        factoryDefaultsId = 10,
        colourSharedId = 11,
        askRootId = 12,
        changeAtOnceId = 13,
        changeAtEndId = 14,
        exclusiveId = 15,
        shareAskId = 16,
        shareKeepId = 19,
        learnIgnoresNotesId = 20,
        soundModelId = 21,
    };
}

//==============================================================================
bool VantorelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey && isPlain (mods))
    {
        // A drag on the open pedal board ends first; the next Escape closes the board.
        if (pedalboardOverlay != nullptr)
        {
            // The board closes only when cancelDrag reports that there was no drag to end.
            if (! pedalboardOverlay->getBoard().cancelDrag())
                qarn::ui::CardOverlay::closeAsync (pedalboardOverlay.get());
            // The key counts as used even if it only ended a drag, so the same press does nothing
            // further.
            return true;
        }
        // The order in this list does not matter: toggleLowerOverlay keeps at most one lower
        // overlay open.
        for (auto* overlay : std::initializer_list<juce::Component*> { effectsOverlay.get(), soundModelOverlay.get() })
        {
            if (overlay != nullptr)
            {
                qarn::ui::CardOverlay::closeAsync (overlay);
                return true;
            }
        }
        // With no lower overlay open, Escape is passed on as unused.
        return false;
    }

    if (code == juce::KeyPress::spaceKey && isPlain (mods))
    {
        // Inside a host, Space commonly drives the host's own transport, so only the standalone
        // program takes it.
        if (processorRef.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            return false;
        // Any state other than playing counts as not playing, so Space then starts the pattern.
        const auto playing = processorRef.getPatternPlayState() == qarn::PatternPlayState::playing;
        processorRef.setPatternPlayState (playing ? qarn::PatternPlayState::stopped : qarn::PatternPlayState::playing);
        return true;
    }

    if (mods.isCtrlDown())
    {
        // Upper-casing the key code lets one comparison match a letter in either case.
        const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (code));
        const auto undo = letter == 'Z' && ! mods.isShiftDown();
        // Redo is Ctrl+Shift+Z or Ctrl+Y. Ctrl+Shift+Y is neither and goes on unused.
        const auto redo = (letter == 'Z' && mods.isShiftDown()) || (letter == 'Y' && ! mods.isShiftDown());
        if (undo || redo)
        {
            // Undo under a running drag would pull the pattern away from the gesture that is
            // still writing it.
            if (! aDragIsRunning())
            {
                if (undo)
                    processorRef.undo();
                else
                    processorRef.redo();
            }
            // The shortcut is used up even when a drag blocked it; otherwise it could reach the
            // host and undo something there.
            return true;
        }
    }
    return false;
}

bool VantorelAudioProcessorEditor::isInTitleBlock (juce::Point<int> position) const
{
    // Label bounds are relative to the labels' parent, so the position has to be in the editor's
    // coordinates, not those of a child.
    return titleLabel.getBounds().contains (position) || subtitleLabel.getBounds().contains (position) || wordmarkArea.contains (position);
}

void VantorelAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // The hand cursor and the click in mouseUp ask the same test, so the hand shows just where a
    // click opens the about panel.
    setMouseCursor (isInTitleBlock (e.getPosition()) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VantorelAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // An event from another component carries a position in that component's coordinates, so it is
    // ruled out before the area test. A press that became a drag is not a click.
    if (e.eventComponent == this && isInTitleBlock (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown())
        openAboutPanel();
}

void VantorelAudioProcessorEditor::openAboutPanel()
{
    // A second request while the panel is open keeps the one that is there.
    if (aboutPanel != nullptr)
        return;
    aboutPanel = std::make_unique<qarn::ui::AboutPanel> (juce::AudioProcessor::getWrapperTypeDescription (processorRef.wrapperType),
                                                         processorRef.logFilePath());
    // Closing destroys the panel, so a null aboutPanel means closed and the next opening builds a
    // new one.
    aboutPanel->onClose = [this]
    { aboutPanel.reset(); };
    addAndMakeVisible (*aboutPanel);
    aboutPanel->setBounds (getLocalBounds());
    // False means raising the panel does not itself move the focus; that is left to the call
    // below.
    aboutPanel->toFront (false);
    // Whatever opened it (a click on the title, the options menu), the page takes the keys.
    qarn::ui::giveKeyboardFocus (*aboutPanel);
}

//==============================================================================
void VantorelAudioProcessorEditor::showOptionsMenu()
{
    // The menu answers after this method has returned, and the host may have closed the editor by
    // then. The safe pointer turns null in that case and the answer is dropped.
    qarn::ui::showMenuAsync (buildOptionsMenu(), juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                             [safe = juce::Component::SafePointer<VantorelAudioProcessorEditor> (this)] (int id)
                             {
                                 if (id != 0 && safe != nullptr)
                                     safe->handleOptionsMenuResult (id);
                             });
}

// Only reads settings: ticks, wording and enabled states are taken from the processor each time
// the menu is built, and the choice comes back as an id to handleOptionsMenuResult.
juce::PopupMenu VantorelAudioProcessorEditor::buildOptionsMenu()
{
    auto& p = processorRef;
    juce::PopupMenu menu;

    menu.addSectionHeader ("Vantorel");
    menu.addItem (aboutId, "About Vantorel...");
    menu.addItem (manualId, "Manual");
    menu.addItem (tooltipsId, "Show help tooltips", true, p.getShowTooltips());
    menu.addItem (midiMapId, "MIDI map...");

    juce::PopupMenu share;
    share.addSectionHeader ("After you change the MIDI mappings");
    const auto choice = p.getMappingShareChoice();
    const char* const shareTexts[] = { "Ask each time", "Use them in all Vantorels", "Use them in new Vantorels", "Keep them in this one only" };
    // The stored choice runs from -1 (ask) to 2, while the items count from 0. Choice 1 therefore
    // ticks i = 2, "Use them in new Vantorels", whose id is 16 + 2 = 18.
    for (int i = 0; i < 4; ++i)
        share.addItem (shareAskId + i, shareTexts[i], true, choice == i - 1);
    menu.addSubMenu ("MIDI mappings in other Vantorels", share);
    menu.addItem (learnIgnoresNotesId, "MIDI learn ignores inputs playing notes", true, p.learnIgnoresNotes());

    menu.addSeparator();
    menu.addSectionHeader ("Patterns");
    menu.addItem (askRootId, "Ask for the root of new patterns", true, p.getAskUnsetScale());
    // One flag drives two items, so exactly one of the pair is ticked.
    const auto atEnd = p.getChangeAtEnd();
    menu.addItem (changeAtOnceId, "Change pattern at once", true, ! atEnd);
    menu.addItem (changeAtEndId, "Change pattern at the end of the pattern", true, atEnd);

    menu.addSeparator();
    menu.addSectionHeader ("Sound");
    menu.addItem (exclusiveId, "Preview synth or MIDI out, not both (every instance)", true, p.isSynthOrMidiExclusive());
    menu.addItem (soundModelId, "Filter and distortion (303 mode, what the knobs cover)...");

    menu.addSeparator();
    menu.addSectionHeader ("Look");
    const auto shared = p.isPanelColourShared();
    const auto current = p.getSharedPanelColour();
    juce::PopupMenu colours;
    colours.addSectionHeader ("Soft colours");
    // The tick goes by colour value, not by id: a current colour found in neither table leaves
    // every entry unticked.
    for (const auto& c : softColours)
        colours.addItem (c.id, c.name, true, c.argb == current);
    colours.addSeparator();
    colours.addSectionHeader ("Hardware colours");
    for (const auto& c : hardwareColours)
        colours.addItem (c.id, c.name, true, c.argb == current);
    colours.addSeparator();
    colours.addSectionHeader ("Where");
    colours.addItem (colourSharedId, "Same colour for every instance", true, shared);
    menu.addSubMenu (shared ? "Background colour (every instance)" : "Background colour (this instance)", colours);

    menu.addSeparator();
    menu.addSectionHeader ("Defaults");
    menu.addItem (saveDefaultsId, "Save tool settings as default...");
    // Greyed out until there are saved defaults to forget.
    menu.addItem (factoryDefaultsId, "Use factory defaults...", p.hasDefaultToolSettings());

    menu.addSeparator();
    menu.addSectionHeader ("Kalvex");
    menu.addItem (websiteId, qarn::ui::makerDomain);
    menu.addItem (emailId, juce::String ("Email ") + qarn::ui::supportAddress);
    return menu;
}

void VantorelAudioProcessorEditor::handleOptionsMenuResult (int id)
{
    auto& p = processorRef;
    // The two dialogs below answer later, when the editor may be gone, so their callbacks hold
    // this instead of a plain pointer.
    const auto safe = juce::Component::SafePointer<VantorelAudioProcessorEditor> (this);

    if (const auto* colour = findColourChoice (id))
    {
        p.setSharedPanelColour (colour->argb);
        return;
    }
    // The share items are handled as a range, because two of the four ids have no enumerator for
    // the switch.
    if (id >= shareAskId && id <= shareKeepId)
    {
        // Undoes the shift made in buildOptionsMenu: id 18 gives 18 - 16 - 1 = 1, and id 16 gives
        // -1, ask each time.
        p.setMappingShareChoice (id - shareAskId - 1);
        return;
    }

    switch (id)
    {
    case aboutId:
        openAboutPanel();
        break;
    case manualId:
        openManual();
        break;
    case tooltipsId:
        p.setShowTooltips (! p.getShowTooltips());
        // Has to follow the setter, since it reads the setting back to decide whether the window
        // should exist.
        updateTooltipWindow();
        break;
    case midiMapId:
        openMidiMapOverlay();
        break;
    case learnIgnoresNotesId:
        p.setLearnIgnoresNotes (! p.learnIgnoresNotes());
        break;
    case askRootId:
        p.setAskUnsetScale (! p.getAskUnsetScale());
        break;
    case changeAtOnceId:
        // Sets a fixed value instead of toggling, so picking the item that is already ticked
        // changes nothing.
        p.setChangeAtEnd (false);
        break;
    case changeAtEndId:
        p.setChangeAtEnd (true);
        break;
    case exclusiveId:
    {
        // The new state is kept in a local because it decides the next step too: the rule is
        // applied only when it has just been switched on.
        const auto turnedOn = ! p.isSynthOrMidiExclusive();
        p.setSynthOrMidiExclusive (turnedOn);
        if (turnedOn)
            p.applySynthOrMidiExclusive (true);
        // Sent for both directions, so listeners hear of switching off as well.
        p.sendChangeMessage();
        break;
    }
    case soundModelId:
        // Choosing the item while the page is open closes it again.
        toggleSoundModelOverlay();
        break;
    case colourSharedId:
        p.setPanelColourShared (! p.isPanelColourShared());
        break;
    case saveDefaultsId:
        qarn::ui::PanelDialog::show (this, "Save tool settings as default",
                                     "New Vantorel instances will start with the scale and root, snap, transpose, global, fold to scale, by "
                                     "degree, the note weights and the randomizer as they are now. Projects you already have keep their own "
                                     "settings.",
                                     { "Save", "Cancel" },
                                     [safe] (int button)
                                     {
                                         // Buttons are counted in the order listed, so 0 is
                                         // "Save"; any other answer leaves the defaults alone.
                                         if (button == 0 && safe != nullptr)
                                             safe->processorRef.saveDefaultToolSettings();
                                     });
        break;
    case factoryDefaultsId:
        qarn::ui::PanelDialog::show (this, "Use factory defaults",
                                     "Forget your saved default settings? New instances will start with the factory settings again. The "
                                     "settings open now do not change.",
                                     { "Forget", "Cancel" },
                                     [safe] (int button)
                                     {
                                         // Here 0 is "Forget".
                                         if (button == 0 && safe != nullptr)
                                             safe->processorRef.forgetDefaultToolSettings();
                                     });
        break;
    case websiteId:
        qarn::ui::openAddress (*this, juce::URL (qarn::ui::makerWebsite));
        break;
    case emailId:
        qarn::ui::openAddress (*this, juce::URL (juce::String ("mailto:") + qarn::ui::supportAddress));
        break;
    default:
        break;
    }
}

// Makes the window match the setting: it exists just while tooltips are on. It can be called
// repeatedly, as an existing window is kept and resetting an empty pointer does nothing.
void VantorelAudioProcessorEditor::updateTooltipWindow()
{
    if (processorRef.getShowTooltips())
    {
        // The tooltip appears after the mouse has rested for 700 ms.
        if (tooltipWindow == nullptr)
            tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
    }
    else
    {
        tooltipWindow.reset();
    }
}

void VantorelAudioProcessorEditor::openManual()
{
    // The manual on disk is preferred; the online one stands in if the file is missing or if it
    // cannot be opened.
    const auto manual = qarn::ui::localManualFile();
    if (! manual.existsAsFile())
    {
        qarn::ui::openAddress (*this, juce::URL (qarn::ui::onlineManual));
        return;
    }
    // The file can exist and still fail to open, for instance with no program for its type. That
    // is known only in the callback, which may outlive the editor.
    qarn::platform::Launcher::active().openFile (manual, [safe = juce::Component::SafePointer<VantorelAudioProcessorEditor> (this)] (bool opened)
                                                 {
                                                     if (! opened && safe != nullptr)
                                                         qarn::ui::openAddress (*safe, juce::URL (qarn::ui::onlineManual)); });
}

//==============================================================================
template <typename Overlay>
void VantorelAudioProcessorEditor::openLowerOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)())
{
    // The member is filled before raiseOverlay runs, because layoutOverlays finds out what is open
    // by testing these pointers.
    overlay = std::make_unique<Overlay> (processorRef);
    // The overlay's own close request takes the same close method as the toggle, so focus and
    // dimming are put right either way.
    overlay->onClose = [this, close]
    { (this->*close)(); };
    addAndMakeVisible (*overlay);
    overlay->setBounds (overlayArea());
    raiseOverlay (*overlay);
}

template <typename Overlay>
void VantorelAudioProcessorEditor::dropLowerOverlay (std::unique_ptr<Overlay>& overlay)
{
    // Closing what is not open does nothing; toggleLowerOverlay relies on this when it closes all
    // three.
    if (overlay == nullptr)
        return;

    // Asked before the reset: once the overlay is destroyed, nothing tells whether the focus was
    // in it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto focusWasInside = focused != nullptr && (focused == overlay.get() || overlay->isParentOf (focused));
    overlay.reset();
    // Must come after the reset, so that the layout sees the overlay as gone and hides the
    // dimming.
    layoutOverlays();

    // The editor takes the focus back so that keyPressed goes on getting keys. Focus that was
    // elsewhere is left there, and a component that is not showing cannot take it.
    if (focusWasInside && isShowing())
        grabKeyboardFocus();
}

template <typename Overlay>
void VantorelAudioProcessorEditor::toggleLowerOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)())
{
    if (overlay != nullptr)
    {
        (this->*close)();
        return;
    }
    // At most one lower overlay: the others close first.
    closeEffectsOverlay();
    closeSoundModelOverlay();
    closePedalboardOverlay();
    // By now the three pointers are null, so the new overlay is the only one the layout finds.
    openLowerOverlay (overlay, close);
}

void VantorelAudioProcessorEditor::toggleSoundModelOverlay()
{
    toggleLowerOverlay (soundModelOverlay, &VantorelAudioProcessorEditor::closeSoundModelOverlay);
}

void VantorelAudioProcessorEditor::closeSoundModelOverlay()
{
    dropLowerOverlay (soundModelOverlay);
}

void VantorelAudioProcessorEditor::connectPanel (qarn::ui::MonitorStrip& strip)
{
    // The strip only reports its key presses; the editor owns the overlays and decides whether a
    // press opens or closes one.
    strip.onToggleEffects = [this]
    { toggleEffectsOverlay(); };
    strip.onTogglePedalboard = [this]
    { togglePedalboardOverlay(); };
}

void VantorelAudioProcessorEditor::connectPanel (qarn::ui::SynthPanel& panel)
{
    panel.onToggleSoundModel = [this]
    { toggleSoundModelOverlay(); };
}

void VantorelAudioProcessorEditor::connectPanel (qarn::ui::EffectsPanel& panel)
{
    // This panel lives in the effects overlay, so opening the sound model page from it closes that
    // overlay first.
    panel.onToggleSoundModel = [this]
    { toggleSoundModelOverlay(); };
}

void VantorelAudioProcessorEditor::toggleEffectsOverlay()
{
    toggleLowerOverlay (effectsOverlay, &VantorelAudioProcessorEditor::closeEffectsOverlay);
    // Each opening builds a new overlay with a new panel, so the callback has to be connected
    // again. The pointer is null when the toggle has just closed it.
    if (effectsOverlay != nullptr)
        connectPanel (effectsOverlay->getPanel());
}

void VantorelAudioProcessorEditor::closeEffectsOverlay()
{
    dropLowerOverlay (effectsOverlay);
}

void VantorelAudioProcessorEditor::togglePedalboardOverlay()
{
    // Without a pedal board only opening is refused; an overlay that is already open can still be
    // toggled shut.
    if (pedalboardOverlay == nullptr && ! processorRef.hasPedalBoard())
        return;
    toggleLowerOverlay (pedalboardOverlay, &VantorelAudioProcessorEditor::closePedalboardOverlay);
}

void VantorelAudioProcessorEditor::closePedalboardOverlay()
{
    dropLowerOverlay (pedalboardOverlay);
}

// Sets the stacking from bottom to top: the overlay, the dimming, the full-window pages, the learn
// catcher. Each toFront puts its component above the ones before, so the calls must keep this
// order.
void VantorelAudioProcessorEditor::raiseOverlay (juce::Component& overlay)
{
    overlay.toFront (false);
    layoutOverlays();
    topDim.toFront (false);
    for (auto* page : std::initializer_list<juce::Component*> { midiMapOverlay.get(), aboutPanel.get() })
        if (page != nullptr)
            page->toFront (false);
    // The learn catcher takes right-clicks over every control, the overlays' too.
    learnCatcher->toFront (false);
    // Last, because the toFront calls above leave the focus alone.
    qarn::ui::giveKeyboardFocus (overlay);
}

// Derives the dimming and its bright gap from which overlay pointers are set, so it must run after
// each opening or closing.
void VantorelAudioProcessorEditor::layoutOverlays()
{
    juce::Rectangle<int> cut;
    const auto keyCutOut = [this] (qarn::ui::LampButton& key)
    {
        // The lamp and text bounds are relative to the key; adding the key's position makes them
        // relative to the strip, and getLocalArea then brings them into the editor.
        const auto inStrip = key.getLampAndTextBounds() + key.getPosition();
        auto r = getLocalArea (monitorStrip.get(), inStrip);
        // Leaves a margin of 5 pixels at the sides and 3 above and below: a key area at 100, 20 of
        // 40 x 12 becomes 95, 17 of 50 x 18.
        return juce::Rectangle<int> (r.getX() - 5, r.getY() - 3, juce::jmax (0, r.getWidth() + 10), juce::jmax (0, r.getHeight() + 6));
    };
    if (pedalboardOverlay != nullptr)
        cut = keyCutOut (monitorStrip->getPedalsKey());
    else if (effectsOverlay != nullptr)
        cut = keyCutOut (monitorStrip->getFxKey());
    else if (soundModelOverlay != nullptr)
        cut = getLocalArea (synthPanel.get(), synthPanel->filterSectionBounds());

    // Stands before the early return so that the synth panel also hears when the page has closed.
    synthPanel->setSoundModelPageOpen (soundModelOverlay != nullptr);

    if (effectsOverlay == nullptr && soundModelOverlay == nullptr && pedalboardOverlay == nullptr)
    {
        topDim.setVisible (false);
        return;
    }
    // Added on first use only; addChildComponent leaves it hidden until it has bounds and a gap.
    if (topDim.getParentComponent() != this)
        addChildComponent (topDim);
    // Covers the full width from the top of the window down to 84 pixels below the pattern
    // editor's top edge.
    topDim.setBounds (0, 0, getWidth(), patternEditor->getY() + 84);
    // The gap is worked out in the editor's coordinates and stored in the dimming's own.
    topDim.cutOut = cut - topDim.getPosition();
    topDim.setVisible (true);
    topDim.repaint();
}

void VantorelAudioProcessorEditor::openMidiMapOverlay()
{
    if (midiMapOverlay != nullptr)
        return;
    // A menu still open would otherwise stay up over the page.
    juce::PopupMenu::dismissAllActiveMenus();
    midiMapOverlay = std::make_unique<qarn::ui::MidiMapOverlay> (processorRef, *this);
    midiMapOverlay->onClose = [this]
    { closeMidiMapOverlay(); };
    addAndMakeVisible (*midiMapOverlay);
    midiMapOverlay->setBounds (getLocalBounds());
    midiMapOverlay->toFront (false);
    qarn::ui::giveKeyboardFocus (*midiMapOverlay);
}

void VantorelAudioProcessorEditor::closeMidiMapOverlay()
{
    // The page is gone before the offer is made, so whatever the offer shows does not compete with
    // it.
    midiMapOverlay.reset();
    // What was mapped on the page may be shared at once.
    offerMappingShare();
}
