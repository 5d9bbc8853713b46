// The preset bar's keys, their drawing, the poll, the layout and the Init and locks menus.
#include "ui/sound/PresetBar.h"

#include "librarian/formats/FormatTexts.h"
#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"
#include "ui/sound/PresetMenu.h"

#include <cmath>
#include <memory>
#include <optional>

namespace qarn::ui
{
    namespace
    {
        using presets::Kind;

        const juce::Colour ink { PanelPalette::ink };
        /** The lock red made darker by 0.15: each of R, G and B times 1/1.15, truncated. */
        const juce::Colour lockRed = PanelPalette::lockRed.darker (0.15f);

        /** The ink of a key: its alpha times disabledAlpha while the key or a parent is disabled. */
        juce::Colour keyInk (const juce::Component& key, float disabledAlpha)
        {
            return key.isEnabled() ? ink : ink.withMultipliedAlpha (disabledAlpha);
        }

        // The keys override paintButton, which replaces all of TextButton's own drawing. They call
        // this first for the look-and-feel's background in the on or off colour, then draw their
        // text or glyph over it.
        void drawKeyBackground (juce::TextButton& key, juce::Graphics& g, bool highlighted, bool down)
        {
            const auto colour = key.findColour (key.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
            key.getLookAndFeel().drawButtonBackground (g, key, colour, highlighted, down);
        }

        void setUpKey (juce::TextButton& key)
        {
            // Both calls are needed: the first keeps the key itself from taking focus, the second
            // keeps a click on it from moving the focus to a parent. Typing goes on where it was.
            key.setWantsKeyboardFocus (false);
            key.setMouseClickGrabsKeyboardFocus (false);
        }

        /** The kind line's name of a preset kind: "synth", "everything", else "effects". */
        juce::String kindLineName (Kind kind)
        {
            if (kind == Kind::everything)
                return "everything";
            if (kind == Kind::synth)
                return "synth";
            return "effects";
        }
    }

    //==============================================================================
    std::optional<int> presetPlace (const std::vector<presets::Preset>& factory, const std::vector<presets::Preset>& yours,
                                    const juce::String& name)
    {
        // The place counts from 0 through the factory list and then on through yours. With 12
        // factory presets, the third of yours has place 14. A name in both lists counts as
        // factory; among equal names the last factory one or the first of yours is taken.
        const auto factoryCount = static_cast<int> (factory.size());
        for (int i = factoryCount; --i >= 0;)
            if (factory[static_cast<size_t> (i)].name == name)
                return i;
        for (size_t i = 0; i < yours.size(); ++i)
            if (yours[i].name == name)
                return factoryCount + static_cast<int> (i);
        return std::nullopt;
    }

    void drawLockGlyph (juce::Graphics& g, juce::Rectangle<float> box)
    {
        const auto x = box.getX(), y = box.getY(), gw = box.getWidth(), gh = box.getHeight();

        juce::Path shackle;
        // JUCE measures arc angles clockwise from the top, so minus to plus a quarter turn is the
        // upper half of the ellipse. The line is 0.15 of the width but at least 1.4 px, which
        // matters for boxes narrower than about 9.3 px. The caller sets the colour.
        shackle.addCentredArc (x + gw / 2.0f, y + 0.45f * gh, 0.3f * gw, 0.4f * gh, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (juce::jmax (0.15f * gw, 1.4f)));
        // The body starts at the height where the shackle's two ends stop, so the parts join
        // without a gap at any box size.
        g.fillRoundedRectangle (x, y + 0.45f * gh, gw, 0.55f * gh, 1.5f);
    }

    void drawMenuChevron (juce::Graphics& g, juce::Point<float> centre)
    {
        juce::Path chevron;
        // Seven pixels wide and 3.6 high around the given centre, in the colour the caller has
        // set.
        chevron.startNewSubPath (centre.x - 3.5f, centre.y - 1.8f);
        chevron.lineTo (centre.x, centre.y + 1.8f);
        chevron.lineTo (centre.x + 3.5f, centre.y - 1.8f);
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }

    juce::Image lockMenuIcon (int count)
    {
        // The image starts cleared to transparent, so only the glyph shows in the menu. At 14 by
        // 20 it sits centred in 28 by 28, with margins of 7 and 4 px.
        juce::Image icon (juce::Image::ARGB, 28, 28, true);
        juce::Graphics g (icon);
        g.setColour (count > 0 ? lockRed : juce::Colour (PanelPalette::inkSecondary));
        drawLockGlyph (g, { 7.0f, 4.0f, 14.0f, 20.0f });
        return icon;
    }

    //==============================================================================
    PresetBar::Key::Key (Kind k)
        : kind (k)
    {
        setUpKey (*this);
    }

    void PresetBar::Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        drawKeyBackground (*this, g, highlighted, down);
        // Undo and redo are disabled by refresh when there is no step to take, and then their
        // symbol drops to 0.35 of its alpha. The colour set here holds for both drawing branches
        // below.
        g.setColour (keyInk (*this, 0.35f));

        const auto cx = static_cast<float> (getWidth()) / 2.0f;
        // A pressed key draws its symbol one pixel lower.
        const auto cy = static_cast<float> (getHeight()) / 2.0f + (down ? 1.0f : 0.0f);

        if (kind == previous || kind == next)
        {
            // The sign mirrors one triangle: the base is at cx + 3d and the tip at cx - 5d, so
            // previous points left with d = 1 and next points right with d = -1.
            const auto d = kind == previous ? 1.0f : -1.0f;
            juce::Path arrow;
            arrow.addTriangle (cx + 3.0f * d, cy - 6.0f, cx + 3.0f * d, cy + 6.0f, cx - 5.0f * d, cy);
            g.fillPath (arrow);
            return;
        }

        juce::Path arc;
        // The upper half of a circle of radius 6, whose ends lie at cx - 6 and cx + 6, 2 px below
        // the centre line.
        arc.addCentredArc (cx, cy + 2.0f, 6.0f, 6.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        g.strokePath (arc, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The arrowhead hangs on the left end of the arc for undo and on the right end for redo.
        // Its base is half a pixel above the arc's end, so the two overlap and no gap shows.
        const auto x0 = kind == undo ? cx - 6.0f : cx + 6.0f;
        juce::Path head;
        head.addTriangle (x0 - 3.2f, cy + 1.5f, x0 + 3.2f, cy + 1.5f, x0, cy + 6.2f);
        g.fillPath (head);
    }

    PresetBar::NameKey::NameKey()
    {
        setUpKey (*this);
    }

    void PresetBar::NameKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        drawKeyBackground (*this, g, highlighted, down);

        const auto w = getWidth(), h = getHeight();
        // Twelve pixels stay free on each side. The kind line is measured first and takes what it
        // needs; the name gets what is left.
        const auto inner = juce::jmax (w - 24, 0);

        const juce::Font kindFont (12.0f);
        // Rounded up with 4 px to spare and never wider than the inner area. On a key 200 wide, a
        // kind text of 75.3 px gets 80 and lies from 108 to 188; the name then gets 176 - 80 - 8 =
        // 88, from 12 to 100.
        const auto kindWidth = juce::jmin (inner, juce::roundToInt (std::ceil (kindFont.getStringWidthFloat (kindText))) + 4);
        g.setColour (juce::Colour (PanelPalette::inkSecondary));
        drawFittedLabel (g, *this, kindText, juce::Rectangle<int> (12 + inner - kindWidth, 0, kindWidth, h).toFloat(), kindFont,
                         juce::Justification::centredRight);

        g.setColour (keyInk (*this, 0.5f));
        // A long name may be narrowed to 80 % of its normal width to fit beside the kind line.
        TextFit squeeze;
        squeeze.minimumHorizontalScale = 0.8f;
        drawFittedLabel (g, *this, nameText, juce::Rectangle<int> (12, 0, juce::jmax (inner - kindWidth - 8, 0), h).toFloat(),
                         juce::Font (15.0f, juce::Font::bold), juce::Justification::centredLeft, squeeze);
    }

    PresetBar::LockKey::LockKey()
    {
        setUpKey (*this);
    }

    void PresetBar::LockKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        drawKeyBackground (*this, g, highlighted, down);

        const auto w = getWidth(), h = getHeight();
        const auto colour = lockCount < 1 ? ink : lockRed;
        // The key's width is shared out from the left: lock, count, then chevron, inside 8 px
        // margins. A key 56 wide has 40 inside, of which the lock takes 11 and leaves 29.
        const auto glyph = juce::jmin (juce::jmax (w - 16, 0), 11);
        const auto free = juce::jmax (w - 16, 0) - glyph;

        g.setColour (colour);
        // The lock is always drawn 11 by 14. When its share is smaller it moves left by half the
        // shortfall, so it stays centred on that share: a share of 6 puts it at 5.5.
        drawLockGlyph (g, { 8.0f + static_cast<float> (glyph - 11) / 2.0f, static_cast<float> (h - 14) / 2.0f, 11.0f, 14.0f });

        auto left = free;
        if (lockCount > 0)
        {
            // The count takes at most 20 px, of which 4 are the gap before its text. Without locks
            // this step is skipped and the space stays empty.
            const auto countWidth = juce::jmin (free, 20);
            drawFittedLabel (g, *this, juce::String (lockCount), juce::Rectangle<int> (glyph + 12, 0, juce::jmax (countWidth - 4, 0), h).toFloat(),
                             juce::Font (13.0f, juce::Font::bold), juce::Justification::centredLeft);
            left -= countWidth;
        }

        g.setColour (ink);
        // The chevron is centred in the last 8 px before the right margin, or in whatever the
        // count has left: for a width of 56 its centre is at 44.
        drawMenuChevron (g, { static_cast<float> (w) - 8.0f - static_cast<float> (juce::jmin (left, 8)) / 2.0f, static_cast<float> (h) / 2.0f });
    }

    PresetBar::MenuKey::MenuKey (const juce::String& caption)
    {
        setButtonText (caption);
        setUpKey (*this);
    }

    void PresetBar::MenuKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        drawKeyBackground (*this, g, highlighted, down);

        const auto h = getHeight();
        const auto e = juce::jmax (getWidth() - 24, 0);
        // The chevron's share comes off before the caption gets its width, so a narrow key loses
        // text first. At 90 wide the inside is 66: the caption has 58 from x = 12 and the chevron
        // is centred at 74.
        const auto o = juce::jmin (e, 8);

        g.setColour (ink);
        drawMenuChevron (g, { static_cast<float> (e - o + 12) + static_cast<float> (o) / 2.0f, static_cast<float> (h) / 2.0f });
        drawFittedLabel (g, *this, getButtonText(), juce::Rectangle<int> (12, 0, e - o, h).toFloat(), getLookAndFeel().getTextButtonFont (*this, h),
                         juce::Justification::centredLeft);
    }

    //==============================================================================
    PresetBar::PresetBar (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        // Drawn from its picture between changes: the controls repaint what they change.
        PaintCache::attachTo (*this);
        lockKey.setTooltip ("Locks and mutes in this slot: unlock a whole section at once (notes, octaves, accents, slides, ties, "
                            "whole steps), unmute every step, or all of it. The number is how many locks there are.");
        previousKey.setTooltip ("The previous preset (of the kind shown).");
        nameKey.setTooltip ("The sound preset last loaded; * when a control it holds has moved since. Click for the presets: "
                            "everything (synth, effects, kick), the synth only, the effects only, yours, save and delete. "
                            "Patterns are never in a preset.");
        nextKey.setTooltip ("The next preset (of the kind shown).");
        resetKey.setTooltip ("Init everything, or the pattern, the synth, the effects or the kick; or reset one part of this slot "
                             "(notes, accents, slides, ties, mutes, octaves, locks, step count). Each is one undo step.");

        lockKey.onClick = [this]
        { showLocksMenu(); };
        // These keys act on the processor and then refresh at once, so the name and the undo state
        // do not wait for the next poll.
        previousKey.onClick = [this]
        {
            processor.stepPreset (-1);
            refresh();
        };
        // The presets menu gets no refresh here; what is chosen in it shows at the next poll.
        nameKey.onClick = [this]
        { showPresetMenu (nameKey, processor, { Kind::everything, Kind::synth, Kind::effects }); };
        nextKey.onClick = [this]
        {
            processor.stepPreset (1);
            refresh();
        };
        undoKey.onClick = [this]
        {
            processor.undo();
            refresh();
        };
        redoKey.onClick = [this]
        {
            processor.redo();
            refresh();
        };
        resetKey.onClick = [this]
        { showInitMenu(); };

        for (auto* key : std::initializer_list<juce::Component*> { &lockKey, &previousKey, &nameKey, &nextKey, &undoKey, &redoKey, &resetKey })
            addAndMakeVisible (key);

        // Only the keys that act directly are MIDI targets. The lock, name and reset keys open
        // menus and get none.
        midi::setMidiTarget (previousKey, "ui:presets.previous", "previous preset");
        midi::setMidiTarget (nextKey, "ui:presets.next", "next preset");
        midi::setMidiTarget (undoKey, "ui:pattern.undo", "undo");
        midi::setMidiTarget (redoKey, "ui:pattern.redo", "redo");

        // Filled once before the timer starts, so the bar shows its state from the beginning;
        // after that the poll runs eight times a second.
        refresh();
        startTimer (125);
    }

    const std::vector<presets::Preset>& PresetBar::KindPresets::factory (Kind kind)
    {
        // One kind is cached at a time, so the poll does not rebuild the list while the kind stays
        // the same. The returned reference shows the new list once another kind is asked for.
        if (factoryKind != kind)
        {
            factoryList = presets::factoryPresets (kind);
            factoryKind = kind;
        }
        return factoryList;
    }

    const std::vector<presets::Preset>& PresetBar::KindPresets::yours (Kind kind)
    {
        // What the folder holds: every preset file's name, size and modification time.
        juce::String signature;
        // The folder is listed on every call, without subfolders or symbolic links, so a file
        // added, renamed, deleted or rewritten elsewhere is noticed. A missing folder gives an
        // empty signature.
        if (const auto folder = presets::presetFolder (kind); folder != juce::File() && folder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.vntrpreset", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::no))
                signature << entry.getFile().getFileName() << '\n'
                          << entry.getFileSize() << ' ' << entry.getModificationTime().toMilliseconds() << '\n';

        // The full scan runs only when something differs. The kind is compared as well, because
        // two empty folders have the same signature.
        if (yoursKind != kind || signature != yoursSignature)
        {
            yoursList = presets::scanPresetFolder (kind);
            yoursKind = kind;
            yoursSignature = signature;
        }
        return yoursList;
    }

    PresetBar::~PresetBar()
    {
        // Ends the poll before the keys it writes to are destroyed.
        stopTimer();
    }

    void PresetBar::timerCallback()
    {
        refresh();
    }

    void PresetBar::refresh()
    {
        // Called by the timer, after the direct keys and after a menu choice. Each text and count
        // is compared with what is shown and repainted only on a difference, since the bar is
        // drawn from a kept picture and most polls find no change.
        const auto status = processor.getCurrentPreset();

        juce::String nameLine = "no preset", kindLine;
        if (status.name.isNotEmpty())
        {
            // The star is added to the shown text only; the place below is looked up with the
            // plain name.
            nameLine = status.name + (status.modified ? " *" : "");
            kindLine = kindLineName (status.kind);
            const auto& factory = kindPresets.factory (status.kind);
            const auto& yours = kindPresets.yours (status.kind);
            // The place starts at 0 and is shown from 1: place 14 among 12 factory and 8 own
            // presets reads "15 / 20". A name in neither list, such as one whose file is gone,
            // shows its kind alone.
            if (const auto place = presetPlace (factory, yours, status.name))
                kindLine << "   " << (*place + 1) << " / " << static_cast<int> (factory.size() + yours.size());
        }
        if (nameLine != nameKey.nameText || kindLine != nameKey.kindText)
        {
            nameKey.nameText = nameLine;
            nameKey.kindText = kindLine;
            nameKey.repaint();
        }

        // The number on the key counts locks only; muted steps appear in the menu.
        if (const auto locks = slotLockCounts().locks(); locks != lockKey.lockCount)
        {
            lockKey.lockCount = locks;
            lockKey.repaint();
        }

        // A pending clear is carried out first, so the enabled states and the undo and redo texts
        // below are read from the history as it is afterwards.
        processor.applyPendingHistoryClear();
        undoKey.setEnabled (processor.canUndo());
        redoKey.setEnabled (processor.canRedo());

        const auto undoTip = undoKey.isEnabled() ? "Undo " + processor.undoText() + platformShortcutText (" (Cmd+Z)") : juce::String ("Nothing to undo");
        const auto redoTip = redoKey.isEnabled() ? "Redo " + processor.redoText() + platformShortcutText (" (Shift+Cmd+Z)") : juce::String ("Nothing to redo");
        // The tooltip is set only when its text has changed, not at every poll.
        if (undoKey.getTooltip() != undoTip)
            undoKey.setTooltip (undoTip);
        if (redoKey.getTooltip() != redoTip)
            redoKey.setTooltip (redoTip);
    }

    //==============================================================================
    void PresetBar::showInitMenu()
    {
        const auto label = slotLabel (processor.getCurrentSlot());
        const auto addItem = [] (juce::PopupMenu& menu, int id, const juce::String& text, const juce::String& rightText)
        {
            // The note on the right goes into the item's shortcut column, which the menu aligns to
            // its right edge; it does not bind a key.
            juce::PopupMenu::Item item (text);
            item.itemID = id;
            item.shortcutKeyDescription = rightText;
            menu.addItem (std::move (item));
        };

        juce::PopupMenu menu;
        menu.addSectionHeader ("Init");
        addItem (menu, 1, "Init all", "pattern, synth, fx, kick");
        addItem (menu, 2, "Init pattern", "slot " + label);
        addItem (menu, 3, "Init synth", {});
        addItem (menu, 4, "Init fx", {});
        addItem (menu, 5, "Init kick", {});
        menu.addSeparator();
        menu.addSectionHeader ("Reset in slot " + label);

        using domain::ResetPart;
        // The row order fixes both the menu order and the item IDs, so a row can be added or moved
        // here without touching the handler.
        const struct
        {
            const char* text;
            const char* rightText;
            ResetPart part;
        } parts[] = { { "Notes", "rests", ResetPart::notes },
                      { "Accents", "off", ResetPart::accents },
                      { "Slides", "off", ResetPart::slides },
                      { "Ties", "off", ResetPart::ties },
                      { "Mutes", "none", ResetPart::mutes },
                      { "Octaves", "home octave", ResetPart::octaves },
                      { "Locks", "none", ResetPart::locks },
                      { "Step count and triplet", "16, off", ResetPart::stepCountAndTriplet } };
        // The menu answers after this method has returned and the table is gone, so the handler
        // keeps its own copy of the parts.
        std::vector<ResetPart> partOfItem;
        for (const auto& part : parts)
        {
            // The ID is 100 plus the index, well clear of the Init items 1 to 5. "Slides" is the
            // third row, so it gets 102 and is found again at index 2.
            addItem (menu, 100 + static_cast<int> (partOfItem.size()), part.text, part.rightText);
            partOfItem.push_back (part.part);
        }

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&resetKey).withMinimumWidth (300),
                       [safe = juce::Component::SafePointer<PresetBar> (this), partOfItem] (int id)
                       {
                           // The bar may have been deleted while the menu was open, in which case
                           // the pointer is null. An ID of 0 means the menu was closed without a
                           // choice.
                           if (safe == nullptr || id < 1)
                               return;
                           auto& bar = *safe;
                           auto& p = bar.processor;
                           const auto& commands = bar.slotCommands;
                           const auto resetPattern = [&commands]
                           {
                               // The slot commands are functions set from outside and may be
                               // empty; then the pattern part does nothing, while "Init all" still
                               // resets the sound.
                               if (commands.resetPattern != nullptr)
                                   commands.resetPattern();
                           };
                           switch (id)
                           {
                           case 1:
                               resetPattern();
                               // The three flags stand for synth, effects and kick in that order,
                               // as the single items below show.
                               p.initSound (true, true, true);
                               break;
                           case 2: resetPattern(); break;
                           case 3: p.initSound (true, false, false); break;
                           case 4: p.initSound (false, true, false); break;
                           case 5: p.initSound (false, false, true); break;
                           default:
                               // The range check keeps the index inside the copied list; other IDs
                               // fall through without effect.
                               if (id >= 100 && id < 100 + static_cast<int> (partOfItem.size()) && commands.resetInSlot != nullptr)
                                   commands.resetInSlot (partOfItem[static_cast<size_t> (id - 100)]);
                               break;
                           }
                           bar.refresh();
                       });
    }

    domain::LockCounts PresetBar::slotLockCounts() const
    {
        // Without a counting function this gives default-made counts, so the lock key and its menu
        // still have something to read.
        return slotCommands.countLocksAndMutes != nullptr ? slotCommands.countLocksAndMutes() : domain::LockCounts {};
    }

    void PresetBar::addLockItem (juce::PopupMenu& menu, std::vector<domain::UnlockPart>& parts, const juce::String& text, int count,
                                 domain::UnlockPart part, bool withIcon)
    {
        // The part goes in before the ID is taken, so IDs start at 1 and 0 stays free for a closed
        // menu. "Unlock accents" is added third: it has ID 3 and lies at index 2.
        parts.push_back (part);
        juce::PopupMenu::Item item (text);
        item.itemID = static_cast<int> (parts.size());
        // A part with nothing to undo stays in the menu, greyed and marked "none", so the rows and
        // their IDs are the same each time.
        item.isEnabled = count > 0;
        item.shortcutKeyDescription = count > 0 ? juce::String (count) : juce::String ("none");
        if (withIcon)
        {
            // The item owns its picture, so the drawable is made anew for each row and moved into
            // it.
            auto icon = std::make_unique<juce::DrawableImage>();
            icon->setImage (lockMenuIcon (count));
            item.image = std::move (icon);
        }
        menu.addItem (std::move (item));
    }

    void PresetBar::showLocksMenu()
    {
        using domain::UnlockPart;
        // The counts and the slot label are read once, as the menu opens, and do not follow
        // changes made while it is open.
        const auto counts = slotLockCounts();
        const auto label = slotLabel (processor.getCurrentSlot());

        juce::PopupMenu menu;
        std::vector<UnlockPart> parts;
        menu.addSectionHeader ("Locks and mutes, slot " + label);
        addLockItem (menu, parts, "Unlock notes", counts.notes, UnlockPart::notes, true);
        addLockItem (menu, parts, "Unlock octaves", counts.octaves, UnlockPart::octaves, true);
        addLockItem (menu, parts, "Unlock accents", counts.accents, UnlockPart::accents, true);
        addLockItem (menu, parts, "Unlock slides", counts.slides, UnlockPart::slides, true);
        addLockItem (menu, parts, "Unlock ties", counts.ties, UnlockPart::ties, true);
        addLockItem (menu, parts, "Unlock whole steps", counts.wholeSteps, UnlockPart::wholeSteps, true);
        menu.addSeparator();
        addLockItem (menu, parts, "Unmute all steps", counts.muted, UnlockPart::mutes, false);
        menu.addSeparator();
        // Mutes are counted apart from locks, so this row adds them: 3 locks and 2 muted steps
        // show 5, while the key itself shows 3.
        addLockItem (menu, parts, "Unlock and unmute everything", counts.locks() + counts.muted, UnlockPart::everything, true);
        menu.addSeparator();
        // Far above the IDs of the eight rows, which count up from 1, so rows can be added without
        // a clash. The handler tests for it before it looks up a part.
        menu.addItem (1000, "The same in all 64 slots...");

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&lockKey).withMinimumWidth (260),
                       [safe = juce::Component::SafePointer<PresetBar> (this), parts] (int id)
                       {
                           if (safe == nullptr || id < 1)
                               return;
                           const auto& commands = safe->slotCommands;
                           if (id == 1000)
                           {
                               if (commands.confirmUnlockAllSlots != nullptr)
                                   commands.confirmUnlockAllSlots();
                           }
                           else if (id <= static_cast<int> (parts.size()) && commands.unlockInSlot != nullptr)
                           {
                               // Turns the ID back into its index, the reverse of how addLockItem
                               // numbered it.
                               commands.unlockInSlot (parts[static_cast<size_t> (id - 1)]);
                           }
                           safe->refresh();
                       });
    }

    //==============================================================================
    void PresetBar::resized()
    {
        const auto w = getWidth(), h = getHeight();
        // The keys keep a height of 28 and are centred: in a bar 40 high they start at 6.
        const auto y = (h - 28) / 2;
        auto x = 0;
        auto free = juce::jmax (w, 0);

        const auto take = [&] (int wanted)
        {
            // Cuts the next piece from the left, never more than is free. In a narrow bar the keys
            // at the right end shrink first and may reach zero width, and none passes the edge.
            const auto width = juce::jmin (wanted, free);
            const auto at = x;
            x += width;
            free -= width;
            return juce::Range<int> (at, at + width);
        };
        const auto place = [&] (juce::Component& key, int wanted)
        {
            const auto span = take (wanted);
            key.setBounds (span.getStart(), y, span.getLength(), 28);
        };

        place (lockKey, 56);
        take (10);
        place (previousKey, 30);
        take (6);
        // The 226 is what follows the name: 6 + 30 + 16 + 32 + 4 + 32 + 16 + 90. A bar 600 wide
        // has 498 free here, so the name gets 272. At 400 it has 298, and the minimum of 120 wins
        // over 72, which leaves the reset key 42 of its 90. Change the sum with any width below.
        place (nameKey, juce::jmin (free, juce::jmax (free - 226, 120)));
        take (6);
        place (nextKey, 30);
        take (16);
        place (undoKey, 32);
        take (4);
        place (redoKey, 32);
        take (16);
        place (resetKey, 90);
    }
}
