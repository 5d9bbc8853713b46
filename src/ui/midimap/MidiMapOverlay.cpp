// The overlay's view: layout, marks, status line, mouse and keys.
#include "ui/midimap/MidiMapOverlay.h"

#include "midimap/LearnTargets.h"
#include "midimap/MappingList.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/LearnColours.h"

#include <algorithm>
#include <cstdint>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        /** Each channel moved towards white: 255 - (255 - c) * keep, truncated. */
        juce::Colour towardsWhite (juce::Colour colour, float keep)
        {
            // With keep from 0 to 1 the result lies between c and 255, so the cast cannot
            // overflow: c = 55 with keep 0.625 gives 255 - 200 * 0.625 = 130. A keep of 1 leaves
            // the channel alone, 0 makes it white.
            const auto channel = [keep] (juce::uint8 c)
            { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (c)) * keep); };
            // This constructor makes an opaque colour, so the alpha of the colour passed in is
            // lost.
            return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()));
        }

        // The cast picks the 0 to 255 overload of withAlpha, not the float one that takes 0 to 1.
        // 0x59 is 89, about 35 % opaque.
        const juce::Colour mappedFill = P::learnMapped.withAlpha (static_cast<juce::uint8> (0x59));
        const juce::Colour mappedOutline = towardsWhite (P::learnMapped, 0.71428573f);
        // The alpha has to come after towardsWhite, which returns an opaque colour. 0xcc is 204,
        // or 80 %.
        const juce::Colour unmappedOutline = towardsWhite (P::learnMapped, 0.625f).withAlpha (static_cast<juce::uint8> (0xcc));

        constexpr juce::uint8 blinkOnAlpha = 115, blinkOffAlpha = 64;

        // Text too long for its label is squeezed to 75 % of its width before it is cut. Clicks
        // fall through to the map, so a press on the text still gives it the keyboard.
        void setUpLabel (juce::Label& label, float height, juce::Colour colour)
        {
            label.setFont (juce::Font (height, juce::Font::plain));
            label.setColour (juce::Label::textColourId, colour);
            label.setMinimumHorizontalScale (0.75f);
            label.setInterceptsMouseClicks (false, false);
        }

        /** Whether the control shows, given that root does: it and every parent up to root are
            visible. juce::Component::isShowing asks the window system about the top-level window
            on every call, which a paint of a hundred controls cannot afford. */
        bool showsWithin (const juce::Component& control, const juce::Component& root)
        {
            const juce::Component* c = &control;
            // The walk ends at root or, for a control outside root's tree, at null, which the last
            // line turns into false. For root itself the loop does not run and its own visibility
            // decides.
            for (; c != nullptr && c != &root; c = c->getParentComponent())
                if (! c->isVisible())
                    return false;
            return c == &root && root.isVisible();
        }

        const MidiMapping* firstMappingOf (const std::vector<MidiMapping>& mappings, const juce::String& target)
        {
            // When several mappings share a target, the first one is the one shown. The pointer
            // goes into the caller's vector, so it holds only while that vector lives unchanged.
            const auto found = std::find_if (mappings.begin(), mappings.end(), [&target] (const MidiMapping& m)
                                             { return m.target == target; });
            return found != mappings.end() ? &*found : nullptr;
        }
    }

    /** Installed on the editor as its cached image while the map lies over it: JUCE tells it of
        every repaint in the window (the map's own included), which it passes to the map, and it
        paints the window as it would without a cached image. */
    class MidiMapOverlay::WindowWatch final : public juce::CachedComponentImage
    {
    public:
        WindowWatch (juce::Component& windowToWatch, MidiMapOverlay& mapToTell)
            : window (windowToWatch),
              map (mapToTell) {}
        /** Without a watch nothing tells the map of repaints any more: its picture goes. */
        ~WindowWatch() override
        {
            // Writes into the map, so the map's members must still be alive here. When the editor
            // drops its cached image first, this is also what keeps the map from holding a dead
            // pointer.
            map.watch = nullptr;
            map.picture = {};
        }

        void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
        bool invalidateAll() override
        {
            // Returning true lets JUCE carry the repaint on to the screen; false would stop it
            // here.
            map.stalePicture.add (map.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            // The area arrives in the window's coordinates and is kept in the map's, cut to the
            // map. The map's own repaints pass through here too, which is how a blinking mark gets
            // into the picture again.
            map.stalePicture.add (map.getLocalArea (&window, area).getIntersection (map.getLocalBounds()));
            return true;
        }
        void releaseResources() override
        {
            // The image is freed at once; the next paint finds it null and builds it anew.
            map.picture = {};
            map.stalePicture.add (map.getLocalBounds());
        }

    private:
        juce::Component& window;
        MidiMapOverlay& map;
    };

    int findPortIndex (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier, const juce::String& name)
    {
        // The identifier is tried on every device before any name, so an exact match further down
        // beats an earlier device of the same name. With devices (a, "Keys") and (b, "Keys"),
        // identifier b gives 2, while an unknown identifier with the name "Keys" gives 1.
        if (identifier.isNotEmpty())
            for (int i = 0; i < devices.size(); ++i)
                if (devices.getReference (i).identifier == identifier)
                    return i + 1;
        if (name.isNotEmpty())
            for (int i = 0; i < devices.size(); ++i)
                if (devices.getReference (i).name == name)
                    return i + 1;
        return -1;
    }

    // Watching the window does not start here but in parentHierarchyChanged, once the map has the
    // editor as its parent.
    MidiMapOverlay::MidiMapOverlay (VantorelAudioProcessor& owner, juce::Component& window)
        : processor (owner),
          editor (window),
          inDaw (owner.isPlugin())
    {
        helpLabel.setText ("MIDI map: click a control, then move a knob or press a button on any MIDI controller. "
                           "Right-click a control to forget its mapping.",
                           juce::dontSendNotification);
        setUpLabel (helpLabel, 13.0f, P::white);
        addAndMakeVisible (helpLabel);

        setUpLabel (statusLabel, 12.0f, P::mapStatusText);
        addAndMakeVisible (statusLabel);
        // Fills the status line now, so that it is not blank until the first tick.
        statusText();

        const std::pair<juce::TextButton*, void (MidiMapOverlay::*)()> actions[] = {
            { &doneButton, &MidiMapOverlay::close },
            { &exportButton, &MidiMapOverlay::exportMap },
            { &importButton, &MidiMapOverlay::importMap },
            { &clearAllButton, &MidiMapOverlay::confirmClearAll },
            { &presetsButton, &MidiMapOverlay::showPresetsMenu },
        };
        for (const auto& [button, action] : actions)
        {
            // The buttons take no keyboard focus, so Escape still reaches keyPressed after one was
            // clicked.
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
            // The table is local to the constructor, so each lambda holds its own copy of the
            // member pointer. The named capture is there because a structured binding cannot be
            // captured directly before C++20.
            button->onClick = [this, action = action]
            { (this->*action)(); };
            addAndMakeVisible (*button);
        }
        presetsButton.setTooltip ("Ready-made mappings for controllers, and your own saved ones: use one, or save these as one.");
        exportButton.setTooltip ("Save these mappings to a file, to use in another project.");
        importButton.setTooltip ("Replace these mappings with ones saved from Vantorel.");

        setWantsKeyboardFocus (true);
        processor.addChangeListener (this);
        startTimer (tickMs);
    }

    MidiMapOverlay::~MidiMapOverlay()
    {
        // Must run here, while picture and stalePicture still exist, because removing the watch
        // deletes it and its destructor writes to the map. The base destructor would be too late:
        // by then parentHierarchyChanged no longer reaches this class.
        stopWatchingWindow();
        stopTimer();
        processor.removeChangeListener (this);
        // Comes after the map has left the listeners, so change news no longer reaches an object
        // being destroyed.
        processor.stopLearning();
    }

    void MidiMapOverlay::close()
    {
        processor.stopLearning();
        closeAsync();
    }

    void MidiMapOverlay::closeAsync()
    {
        // Posted, not called, because close runs from the done button's click or from keyPressed,
        // and both still use the overlay when they return. If two calls are posted and the first
        // deletes the overlay, the second finds safe null.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MidiMapOverlay> (this)]
                                         {
                                             if (safe == nullptr)
                                                 return;
                                             // The call deletes the overlay, so it runs from a copy.
                                             const auto closing = safe->onClose;
                                             // Calling an empty std::function would throw.
                                             if (closing)
                                                 closing(); });
    }

    juce::String MidiMapOverlay::statusText()
    {
        const auto input = processor.getControllerInput();
        juce::String line;

        if (input.identifier.isNotEmpty())
            line << "Controller input: " << input.name
                 << (processor.getPortWiring().isControllerInputOpen() ? " (connected)." : " (NOT connected).");
        else if (inDaw)
            line << "Controller input: none (midi > Controller / remote > port); CCs from the DAW still count.";
        else
            line << "Controller input: none (midi > Controller / remote > port); CCs from the Audio/MIDI Settings inputs "
                    "still count.";

        juce::StringArray others;
        // The port of the controller input is left out, as the first part of the line has already
        // named it.
        for (const auto& row : processor.getMappedInputStatus())
            if (row.port != input.identifier)
                others.add (row.name + (row.connected ? "" : " (NOT connected)"));
        if (! others.isEmpty())
            line << "  Also: " << others.joinIntoString (", ") << ".";

        const auto last = processor.getMidiMappings().getLastControllerEvent();
        // A time of 0 stands for no event so far.
        if (last.timeMs == 0)
        {
            line << "   No CC received yet.";
        }
        else
        {
            // The host's MIDI is a DAW track in a plug-in; in the standalone it comes from the
            // inputs chosen in its Audio/MIDI Settings.
            line << "   Last CC: ";
            if (last.fromHost && ! inDaw)
                line << "Audio/MIDI Settings input, ";
            else if (last.sourceText.isNotEmpty())
                line << last.sourceText << ", ";
            line << "channel " << last.channel << ", CC " << last.cc << " = " << last.value;

            const auto now = static_cast<std::int64_t> (processor.getClock().nowMs());
            // Held at 0 in case the event's time is later than the clock's reading.
            const auto agoMs = std::max<std::int64_t> (0, now - last.timeMs);
            // Under 2 seconds reads as now; after that whole seconds, rounded down, so 3999 ms
            // shows as 3 s ago.
            if (agoMs < 2000)
                line << " (now)";
            else
                line << " (" << static_cast<juce::int64> (agoMs / 1000) << " s ago)";

            if (last.notLearned)
                line << " - not learned: that input is playing notes (Options menu)";
        }

        // A changed text repaints the label, and through the window watch that also makes the
        // picture under it stale, so an unchanged line is left alone.
        if (statusLabel.getText() != line)
            statusLabel.setText (line, juce::dontSendNotification);
        return line;
    }

    juce::String MidiMapOverlay::noInputChoice() const
    {
        return inDaw ? "None: CCs from the DAW track only" : "None: CCs from the Audio/MIDI Settings inputs only";
    }

    std::vector<MapTarget> MidiMapOverlay::collectTargets()
    {
        // Clicks and change news find no targets while the editor is not on screen.
        if (! editor.isShowing())
            return {};
        return collectShowingTargets();
    }

    std::vector<MapTarget> MidiMapOverlay::collectShowingTargets()
    {
        std::vector<MapTarget> targets;
        juce::Array<juce::Component*> controls;
        midi::collectMidiTargets (editor, controls);

        for (auto* control : controls)
        {
            // The map is a child of the editor, so the search can come upon the map and what lies
            // in it; neither is a target.
            if (control == this || ! showsWithin (*control, editor) || isParentOf (control))
                continue;
            // getBounds is relative to the control's parent, so the parent is the space to convert
            // from. With the map at the editor's origin, a control at (10, 20) in a parent at
            // (100, 60) lands at (110, 80).
            const auto bounds = getLocalArea (control->getParentComponent(), control->getBounds());
            // The bottom edge is exclusive: with a bar of 52, a control from y 30 to 52 is
            // dropped, one from 40 to 60 stays.
            if (bounds.getBottom() <= topBar.getBottom())
                continue;   // wholly behind the bar
            const auto& marks = control->getProperties();
            targets.push_back ({ marks[midi::midiTargetProperty()].toString(),
                                 marks[midi::midiNameProperty()].toString(), bounds });
        }
        return targets;
    }

    std::optional<MapTarget> MidiMapOverlay::targetAt (juce::Point<int> point)
    {
        std::optional<MapTarget> best;
        std::int64_t bestArea = 0;
        for (auto& target : collectTargets())
        {
            if (! target.bounds.contains (point))
                continue;
            // The smallest area wins, so a control lying on a larger one can still be hit: a 20 x
            // 20 knob (400) beats the 200 x 100 panel (20000) around it, whichever comes first.
            // The product is 64-bit so that large bounds cannot overflow.
            const auto area = static_cast<std::int64_t> (target.bounds.getWidth()) * target.bounds.getHeight();
            if (! best.has_value() || area < bestArea)
            {
                // The list is this call's own, so its entry may be moved out; the bounds were read
                // before that.
                best = std::move (target);
                bestArea = area;
            }
        }
        return best;
    }

    juce::Rectangle<int> MidiMapOverlay::learnMarkArea (const MapTarget& control)
    {
        const auto box = learn::boxAround (control.bounds);
        // Rounds outwards and then adds 2 pixels on each side: an extent from 10.5 to 20.2 becomes
        // 10 to 21, then 8 to 23.
        return box.getUnion (learn::labelBox (box, learn::learningText)).getSmallestIntegerContainer().expanded (2);
    }

    juce::Rectangle<int> MidiMapOverlay::learningMarkArea()
    {
        const auto learnTarget = processor.getMidiMappings().getLearnTarget();
        // Several controls may share the target, so their areas are joined. JUCE's getUnion
        // ignores an empty rectangle, so starting from one does not pull in the point (0, 0).
        juce::Rectangle<int> area;
        if (learnTarget.isNotEmpty())
            for (const auto& control : collectShowingTargets())
                if (control.target == learnTarget)
                    area = area.getUnion (learnMarkArea (control));
        return area;
    }

    void MidiMapOverlay::addMarksToKey (PaintKey& key, const std::vector<MapTarget>& targets)
    {
        // Appends to the key, so the caller clears it first. Whatever paintMarks draws from
        // changing state must be added here, or the picture keeps showing the old state. The blink
        // phase is left out on purpose: the tick repaints that mark by itself.
        const auto mappings = processor.getMappings();
        key.add (processor.getMidiMappings().getLearnTarget()).add (topBar);
        for (const auto& control : targets)
        {
            key.add (control.target).add (control.bounds);
            const auto* mapping = firstMappingOf (mappings, control.target);
            key.add (mapping != nullptr ? describeMappingShort (*mapping) : juce::String());
        }
    }

    void MidiMapOverlay::paintMarks (juce::Graphics& g, const std::vector<MapTarget>& targets)
    {
        // Fills the clip region, which is just the stale part when painting into the picture. The
        // window below must have been painted there first.
        g.fillAll (P::mapVeil);

        const auto mappings = processor.getMappings();
        const auto learnTarget = processor.getMidiMappings().getLearnTarget();

        for (const auto& control : targets)
        {
            const auto box = learn::boxAround (control.bounds);

            // Learning goes before an existing mapping, so a control being learned again blinks
            // and does not show its old controller. The check for an empty target keeps a control
            // without an id from blinking when nothing is learned.
            if (learnTarget.isNotEmpty() && control.target == learnTarget)
            {
                learn::drawLearning (g, box, blink ? blinkOnAlpha : blinkOffAlpha);
            }
            else if (const auto* mapping = firstMappingOf (mappings, control.target))
            {
                g.setColour (mappedFill);
                g.fillRoundedRectangle (box, 4.0f);
                g.setColour (mappedOutline);
                g.drawRoundedRectangle (box, 4.0f, 2.0f);
                learn::drawLabel (g, box, describeMappingShort (*mapping), P::learnMapped);
            }
            else
            {
                g.setColour (unmappedOutline);
                g.drawRoundedRectangle (box, 4.0f, 1.0f);
            }
        }

        // The bar goes on after the marks, so it covers any box or label that reaches into it.
        g.setColour (P::mapBar);
        g.fillRect (topBar);
        g.setColour (P::learnHighlight);
        // The lowest 2 pixels of the bar, y 50 to 52 at full height; the max keeps the strip
        // inside a bar less than 2 pixels high.
        g.fillRect (topBar.withTop (std::max (topBar.getY(), topBar.getBottom() - 2)));
    }

    void MidiMapOverlay::paintWindowBelow (juce::Graphics& g)
    {
        // As JUCE paints the window, less what lies above the map (JUCE paints that after it).
        const auto origin = -getPosition();
        {
            // The graphics come in the map's coordinates; the shift by minus its position puts the
            // origin at the window's corner, for the window's own paint and again for each child.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (origin);
            editor.paint (g);
        }
        for (auto* child : editor.getChildren())
        {
            // Children are in back-to-front order, so the ones from here on lie above the map.
            // Going on would also paint the map inside its own paint.
            if (child == this)
                break;
            if (! child->isVisible())
                continue;
            // Undoes the child's transform, clip and origin at the end of each round, also when
            // continue leaves it early.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (origin);
            // The order matters: the bounds are in the parent's space before the transform, so
            // transform comes first, then the clip, and the origin moves to the child last.
            if (child->isTransformed())
                g.addTransform (child->getTransform());
            // reduceClipRegion returns false when nothing of the child is left in the clip, so a
            // small stale area paints just the children that touch it.
            if (! child->isPaintingUnclipped() && ! g.reduceClipRegion (child->getBounds()))
                continue;
            g.setOrigin (child->getPosition());
            if (auto* cached = child->getCachedComponentImage())
                cached->paint (g);
            else
                child->paintEntireComponent (g, false);
        }
    }

    void MidiMapOverlay::paint (juce::Graphics& g)
    {
        const auto targets = collectShowingTargets();
        // Not opaque means the map is not on the editor; what lies below is painted by its parent,
        // and only the marks are needed.
        if (! isOpaque())
        {
            paintMarks (g, targets);
            return;
        }

        // Between whole pixels of the screen, or when nothing tells the map where the window
        // repaints, the window is painted below the marks on every paint.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto wholeScale = juce::roundToInt (scale);
        // A scale of 1.25 rounds to 1 and differs, so it takes this way; 2.0 uses the picture. The
        // test for less than 1 also keeps the division by wholeScale further down from dividing by
        // zero.
        if (watch == nullptr || wholeScale < 1 || ! juce::approximatelyEqual (scale, static_cast<float> (wholeScale)))
        {
            // Freed while it is not in use; the null image makes the next paint at a whole scale
            // start from a full one.
            picture = {};
            paintWindowBelow (g);
            paintMarks (g, targets);
            return;
        }

        scratchKey.clear();
        scratchKey.add (wholeScale);
        addMarksToKey (scratchKey, targets);
        // In screen pixels: a map of 300 x 200 at scale 2 needs 600 x 400. At least 1, because an
        // image cannot have a side of 0.
        const auto width = juce::jmax (1, getWidth() * wholeScale), height = juce::jmax (1, getHeight() * wholeScale);
        if (! (scratchKey == marksKey) || picture.isNull() || picture.getWidth() != width || picture.getHeight() != height)
        {
            // The swap makes marksKey describe the picture about to be painted and leaves the old
            // key as scratch.
            marksKey.swap (scratchKey);
            // An image of the right size is kept and painted over. A new one need not be cleared,
            // as the whole area becomes stale just below.
            if (picture.getWidth() != width || picture.getHeight() != height)
                picture = juce::Image (juce::Image::RGB, width, height, false);
            stalePicture = getLocalBounds();
        }

        if (! stalePicture.isEmpty())
        {
            juce::Graphics pictureGraphics (picture);
            pictureGraphics.addTransform (juce::AffineTransform::scale (static_cast<float> (wholeScale)));
            // Set after the scaling, so the list can stay in the map's coordinates.
            pictureGraphics.getInternalContext().clipToRectangleList (stalePicture);
            // Emptied before the painting, so an area reported stale while it runs stays on the
            // list for the next paint.
            stalePicture.clear();
            paintWindowBelow (pictureGraphics);
            paintMarks (pictureGraphics, targets);
        }

        // The graphics already scale by wholeScale, so drawing at the inverse puts one picture
        // pixel on one screen pixel: 600 x 400 at 0.5 fills 300 x 200 units.
        if (wholeScale == 1)
            g.drawImageAt (picture, 0, 0);
        else
            g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / static_cast<float> (wholeScale)), false);
    }

    void MidiMapOverlay::parentHierarchyChanged()
    {
        // JUCE also calls this when a parent further up changes, so watchWindow has to bear being
        // called again.
        if (getParentComponent() == &editor)
            watchWindow();
        else
            stopWatchingWindow();
    }

    void MidiMapOverlay::watchWindow()
    {
        // Another cached image on the window (a test's repaint counter) stays; the map then
        // paints the window below it on every paint.
        if (watch == nullptr && editor.getCachedComponentImage() == nullptr)
        {
            // A picture from before the watch may have missed repaints, so it is not reused.
            picture = {};
            watch = new WindowWatch (editor, *this);
            // Hands ownership to the editor; the map keeps a plain pointer, which the watch's
            // destructor clears.
            editor.setCachedComponentImage (watch);
        }
        // An opaque child lets JUCE skip painting the window behind it, so from now on paint must
        // supply the window itself, with or without a watch.
        setOpaque (true);
    }

    void MidiMapOverlay::stopWatchingWindow()
    {
        // Taking the image off the editor deletes the watch. The comparison leaves another owner's
        // cached image in place.
        if (watch != nullptr && editor.getCachedComponentImage() == watch)
            editor.setCachedComponentImage (nullptr);
        watch = nullptr;
        picture = {};
        setOpaque (false);
    }

    void MidiMapOverlay::resized()
    {
        const auto barBottom = std::min (getHeight(), barHeight);
        topBar = { 0, 0, getWidth(), barBottom };

        // A bar of 52 leaves 38 pixels inside, with 7 above and below. The max keeps a very small
        // window from giving negative sizes.
        const auto innerHeight = std::max (barBottom - 14, 0);
        juce::Rectangle<int> inner (10, 7, std::max (getWidth() - 20, 0), innerHeight);

        // Right to left, each width and gap held to what is left.
        const auto place = [&inner] (juce::Component& button, int width, int gap)
        {
            button.setBounds (inner.removeFromRight (std::min (width, inner.getWidth())));
            inner.removeFromRight (std::min (gap, inner.getWidth()));
        };
        // With their gaps the five buttons take 428 pixels, so a window 900 wide leaves 880 - 428
        // = 452 for the two labels. In a narrow window the ones placed last shrink first, down to
        // 0.
        place (doneButton, 70, 8);
        place (clearAllButton, 80, 6);
        place (importButton, 80, 6);
        place (exportButton, 80, 6);
        place (presetsButton, 80, 12);

        // Of 38 pixels the help text gets 21 and the status line the remaining 17.
        helpLabel.setBounds (inner.removeFromTop (std::min (innerHeight / 2 + 2, innerHeight)));
        statusLabel.setBounds (inner);
    }

    void MidiMapOverlay::mouseMove (const juce::MouseEvent& event)
    {
        // Uses the same search as mouseDown, so the hand shows where a click would act.
        setMouseCursor (targetAt (event.getPosition()).has_value() ? juce::MouseCursor::PointingHandCursor
                                                                   : juce::MouseCursor::NormalCursor);
    }

    void MidiMapOverlay::mouseDown (const juce::MouseEvent& event)
    {
        // Before the search, so that a click on an empty spot also brings Escape to the map.
        grabKeyboardFocus();

        const auto control = targetAt (event.getPosition());
        if (! control.has_value())
            return;

        if (event.mods.isRightButtonDown())
        {
            // Edits a copy and hands it back only if something was removed, so a right-click on an
            // unmapped control changes no mappings.
            auto mappings = processor.getMappings();
            if (removeMappingsForTarget (mappings, control->target))
                processor.setMappings (mappings, true);
            // Ends learning whichever control it was for, and also when there was no mapping to
            // forget.
            processor.stopLearning();
            return;
        }

        // A second click on the control being learned stops it; a click on another control moves
        // the learning there.
        if (processor.getMidiMappings().getLearnTarget() != control->target)
            processor.startLearning (control->target, control->name);
        else
            processor.stopLearning();
    }

    bool MidiMapOverlay::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        {
            // Escape works in two steps: the first press ends a running learn, the next closes the
            // map.
            if (processor.getMidiMappings().isLearning())
                processor.stopLearning();
            else
                close();
            return true;
        }
        // The editor's Ctrl shortcuts keep working under the map; every other key stops here.
        return ! mods.isCtrlDown();
    }

    void MidiMapOverlay::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // Only what the marks show: the status line repaints itself.
        scratchKey.clear();
        // Kept apart from marksKey, which also holds the scale and belongs to the picture. News
        // that changes no mark ends at the comparison without a repaint.
        addMarksToKey (scratchKey, collectTargets());
        statusText();
        if (scratchKey == shownMarks)
            return;
        shownMarks.swap (scratchKey);
        repaint();
    }

    void MidiMapOverlay::timerCallback()
    {
        // Needed on every tick, as the age of the last CC grows without any news.
        statusText();
        if (! processor.getMidiMappings().isLearning())
        {
            // Each new learn thus starts in the off phase and turns on at its first tick.
            blink = false;
            return;
        }
        blink = ! blink;
        // The repaint goes through the window watch, which marks this area stale, so the next
        // paint renews just that part of the picture.
        repaint (learningMarkArea());
    }
}
