// The calibration boxes, their texts and gestures, the calibration preset menu and its dialogs,
// and the calibration question.
#include "ui/sound/CalibrationPanel.h"

#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"
#include "ui/kit/Knob.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"
#include "ui/sound/UserFiles.h"

#include <utility>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        const char* const descriptionText =
            "What the cutoff, env mod and accent knobs cover, end to end, for both filters (with the 303 filter, TB-303 is "
            "the model as it is). Click - or +, drag them up or down, or click a value to type one.\n"
            "New instances start with what is set here; saved projects keep theirs. Not in sound presets.";

        // Labels styled here let mouse clicks through to whatever lies behind them.
        void styleLabel (juce::Label& label, float height, juce::Colour ink)
        {
            label.setFont (juce::Font (height));
            label.setColour (juce::Label::textColourId, ink);
            label.setInterceptsMouseClicks (false, false);
        }

        juce::String octaveText (double octaves)
        {
            return juce::String (octaves, 1) + " oct";
        }

        juce::String quotedName (const juce::String& name)
        {
            return "\"" + name + "\"";
        }
    }

    //==============================================================================
    juce::String calibrationFrequencyText (double hz)
    {
        // The limit is 999.5 and not 1000 because of the rounding: 999.4 reads "999 Hz", while
        // 999.5 would round to "1000 Hz" and so goes to the kHz form.
        if (hz < 999.5)
            return juce::String (juce::roundToInt (hz)) + " Hz";
        return trimmedFixedText (hz / 1000.0, 2) + " kHz";
    }

    std::optional<double> calibrationFrequencyFromText (const juce::String& text)
    {
        // getDoubleValue() gives 0 for text without a number, which could not be told from a typed
        // 0, so such text is turned away first.
        if (! startsWithNumber (text))
            return std::nullopt;

        const auto value = text.getDoubleValue();
        // A "k" anywhere in the text, in either case, means thousands: "1.5k" and "1.5 kHz" both
        // give 1500, and "300 Hz" gives 300.
        return text.containsIgnoreCase ("k") ? value * 1000.0 : value;
    }

    juce::String describeCalibrationWithName (const CalibrationValues& values)
    {
        const auto name = calibrationNameFor (values);
        return values.describe() + (name.isNotEmpty() ? " (" + name + ")" : juce::String());
    }

    //==============================================================================
    CalibrationPanel::ValueBox::ValueBox()
    {
        setSliderStyle (juce::Slider::IncDecButtons);
        setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
        setTextBoxStyle (juce::Slider::TextBoxLeft, false, 100, 28);
        setColour (juce::Slider::textBoxBackgroundColourId, P::black);
        setColour (juce::Slider::textBoxTextColourId, P::amber);
        setColour (juce::Slider::textBoxOutlineColourId, P::black);
        setWantsKeyboardFocus (false);
    }

    // JUCE's slider makes its - and + buttons anew when the look and feel changes, so the focus
    // settings have to be applied again, and only after the base class has made the new buttons.
    // The text box is not a button and is left as it is, so a value can still be typed.
    void CalibrationPanel::ValueBox::lookAndFeelChanged()
    {
        juce::Slider::lookAndFeelChanged();
        for (auto* child : getChildren())
        {
            if (auto* key = dynamic_cast<juce::Button*> (child))
            {
                key->setWantsKeyboardFocus (false);
                key->setMouseClickGrabsKeyboardFocus (false);
            }
        }
    }

    CalibrationPanel::CalibrationPanel (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        // The row order is fixed: applyValues(), refreshFromProcessor() and the setUpBox() calls
        // below all take row 0 as cutoff, 1 as env mod and 2 as accent.
        const char* const names[] = { "cutoff", "env mod", "accent" };
        for (int i = 0; i < 3; ++i)
        {
            auto& row = rows[i];
            row.name.setText (names[i], juce::dontSendNotification);
            for (auto* label : { &row.name, &row.lowLabel, &row.highLabel })
                styleLabel (*label, 14.0f, P::ink);
        }

        // The ranges of the low and high cutoff boxes overlap from 500 to 2000 Hz, so the boxes
        // alone do not keep low under high; applyValues() does.
        setUpBox (rows[0].low, 20.0, 2000.0, 5.0, 200.0, true, "Where the cutoff knob's travel starts (the knob at 0).");
        setUpBox (rows[0].high, 500.0, 20000.0, 50.0, 3000.0, true, "Where the cutoff knob's travel ends (the knob at 10).");
        setUpBox (rows[1].low, 0.0, 8.0, 0.1, 0.0, false, "How far the envelope opens the filter with env mod at 0, in octaves.");
        setUpBox (rows[1].high, 0.0, 8.0, 0.1, 0.0, false, "How far the envelope opens the filter with env mod at 10, in octaves.");
        setUpBox (rows[2].low, 0.0, 4.0, 0.1, 0.0, false,
                  "How much further an accented note opens the filter with accent at 0, in octaves.");
        setUpBox (rows[2].high, 0.0, 4.0, 0.1, 0.0, false,
                  "How much further an accented note opens the filter with accent at 10, in octaves.");

        styleLabel (presetCaption, 14.0f, P::inkSecondary);
        styleLabel (description, 13.0f, P::inkSecondary);
        description.setJustificationType (juce::Justification::topLeft);
        description.setText (descriptionText, juce::dontSendNotification);

        presetKey.setTooltip ("Calibration presets: the factory ones and your own; delete one of yours, or show their folder.");
        saveKey.setTooltip ("Save these values as a calibration preset of your own.");
        for (auto* key : { &presetKey, &saveKey })
        {
            key->setWantsKeyboardFocus (false);
            key->setMouseClickGrabsKeyboardFocus (false);
        }
        presetKey.onClick = [this]
        { showCalibrationMenu (processor, presetKey); };
        saveKey.onClick = [this]
        { saveCalibrationAs (&saveKey, processor); };

        for (auto& row : rows)
            for (auto* part : std::initializer_list<juce::Component*> { &row.name, &row.low, &row.high, &row.lowLabel, &row.highLabel })
                addAndMakeVisible (part);
        for (auto* part : std::initializer_list<juce::Component*> { &presetCaption, &description, &presetKey, &saveKey })
            addAndMakeVisible (part);

        // The boxes have their ranges and text functions by now, so the processor's values can be
        // written into them and shown in the right form.
        refreshFromProcessor();
        setSize (600, 250);
        // The panel is not told when the calibration changes elsewhere, so it looks four times a
        // second.
        startTimer (250);
    }

    CalibrationPanel::~CalibrationPanel()
    {
        // No tick may reach the panel while its members are being destroyed.
        stopTimer();
    }

    void CalibrationPanel::setUpBox (ValueBox& box, double minimum, double maximum, double step, double centre, bool frequency,
                                     const juce::String& tooltip)
    {
        box.setRange (minimum, maximum, step);
        // Puts the centre value at half travel: with 20 to 2000 and a centre of 200, the lower
        // half of the travel covers 20 to 200 Hz. The octave boxes pass a centre equal to their
        // minimum of 0, which leaves them linear.
        if (centre > minimum)
            box.setSkewFactorFromMidPoint (centre);

        if (frequency)
        {
            box.textFromValueFunction = [] (double value)
            { return calibrationFrequencyText (value); };
            // Text that is not a number gives back the present value, so a mistyped entry changes
            // nothing. The box can be captured by reference because it owns this function.
            box.valueFromTextFunction = [&box] (const juce::String& text)
            { return calibrationFrequencyFromText (text).value_or (box.getValue()); };
        }
        else
        {
            box.textFromValueFunction = [] (double value)
            { return octaveText (value); };
            box.valueFromTextFunction = [&box] (const juce::String& text)
            { return startsWithNumber (text) ? text.getDoubleValue() : box.getValue(); };
        }
        // The text was made before the functions above were set, so it has to be made again.
        box.updateText();
        box.setTooltip (tooltip);

        // Every change through the box's own gestures (a drag, a key click, the wheel, a typed
        // value) is bracketed by a drag start and end: the change applies live, the end saves.
        box.onDragStart = [this]
        {
            dragging = true;
            changedInDrag = false;
        };
        box.onDragEnd = [this]
        {
            dragging = false;
            // Saves only if a value changed between start and end, so a mere click without a
            // change writes nothing. The exchange also clears the flag for the next drag.
            if (std::exchange (changedInDrag, false))
                applyValues (true);
        };
        box.onValueChange = [this]
        {
            // refreshFromProcessor() sets this while it writes the boxes. Without the check, a
            // change made by that writing could be sent back to the processor half way through,
            // with some boxes new and others old.
            if (updating)
                return;
            if (dragging)
                changedInDrag = true;
            applyValues (false);
        };
    }

    // Tells whether a mouse or touch that is held down is over one of the six boxes. applyValues()
    // asks this so that a change made under a held button is not saved yet.
    bool CalibrationPanel::mouseHeldOnABox() const
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            if (! source.isDragging())
                continue;

            // The component under the mouse is usually a part of the box, such as a button or the
            // text, so the box's children count as well as the box.
            const auto* under = source.getComponentUnderMouse();
            for (const auto& row : rows)
                for (const auto* box : { &row.low, &row.high })
                    if (under != nullptr && (under == box || box->isParentOf (under)))
                        return true;
        }
        return false;
    }

    // Reads all six boxes, brings each low value under its high one, and hands the set to the
    // processor. With dragEnded the values are also saved; otherwise they are saved only when no
    // drag is under way and no box is held.
    void CalibrationPanel::applyValues (bool dragEnded)
    {
        CalibrationValues values;
        values.cutoffHighHz = static_cast<float> (rows[0].high.getValue());
        // The low cutoff stays at or below nine tenths of the high one: with high at 500 and low
        // at 2000, low becomes 450. For env mod and accent, low may equal high.
        values.cutoffLowHz = static_cast<float> (juce::jmin (rows[0].low.getValue(), 0.9 * rows[0].high.getValue()));
        values.envHighOct = static_cast<float> (rows[1].high.getValue());
        values.envLowOct = static_cast<float> (juce::jmin (rows[1].low.getValue(), rows[1].high.getValue()));
        values.accentHighOct = static_cast<float> (rows[2].high.getValue());
        values.accentLowOct = static_cast<float> (juce::jmin (rows[2].low.getValue(), rows[2].high.getValue()));

        // Values that fail validation are dropped whole: the processor keeps its calibration, and
        // the boxes are not written back here.
        if (values.validate().isNotEmpty())
            return;

        // During a drag the sound follows each step but nothing is saved; the drag's end calls
        // again with dragEnded true and saves once.
        const auto save = dragEnded || (! dragging && ! mouseHeldOnABox());
        processor.setCalibration (values, save);
        // Shows what the processor now holds, so a low value that was cut down above also moves in
        // its box.
        refreshFromProcessor();
    }

    void CalibrationPanel::refreshFromProcessor()
    {
        // Kept as the processor gave them and not read back from the boxes, which round to their
        // steps. timerCallback() compares against these, and rounded values could look like a
        // change.
        shownValues = processor.getCalibration();

        {
            const juce::ScopedValueSetter<bool> writing (updating, true);
            // The fields and the boxes are paired by index, so both lists must keep the same
            // order.
            const float CalibrationValues::*fields[] = { &CalibrationValues::cutoffLowHz, &CalibrationValues::cutoffHighHz,
                                                         &CalibrationValues::envLowOct, &CalibrationValues::envHighOct,
                                                         &CalibrationValues::accentLowOct, &CalibrationValues::accentHighOct };
            ValueBox* boxes[] = { &rows[0].low, &rows[0].high, &rows[1].low, &rows[1].high, &rows[2].low, &rows[2].high };
            for (int i = 0; i < 6; ++i)
                boxes[i]->setValue (static_cast<double> (shownValues.*fields[i]), juce::dontSendNotification);
        }

        // The name comes from the values alone, so moving a box off a preset changes the key's
        // text to "your own values", and moving it back brings the name back.
        auto name = calibrationNameFor (shownValues);
        if (name.isEmpty())
            name = "your own values";
        else if (name == "Vantorel" && shownValues.matches (fallbackDefaultCalibration()))
            name << " (factory default)";
        presetKey.setButtonText (name + "  v");
    }

    void CalibrationPanel::timerCallback()
    {
        // Catches changes made past the boxes, such as a preset chosen from the menu, which only
        // sets the processor. When nothing differs the boxes are left untouched.
        if (! processor.getCalibration().matches (shownValues))
            refreshFromProcessor();
    }

    void CalibrationPanel::resized()
    {
        const auto w = getWidth(), h = getHeight();
        const auto rowHeight = juce::jmin (h, 32);
        // At a width of 600 this gives (600 - 112 - 50) / 2 = 219, cut to the limit of 190. A very
        // narrow panel gives 0 and never a negative width.
        const auto boxWidth = juce::jmax (0, juce::jmin ((w - 112 - 50) / 2, 190));

        auto y = 0;
        for (auto& row : rows)
        {
            auto x = 0;
            const auto place = [&] (juce::Component& c, int width)
            {
                // Each part gets at most the width that is left in the row, so in a narrow panel
                // the parts at the right shrink to nothing before they could pass the edge.
                const auto fitted = juce::jlimit (0, juce::jmax (0, w - x), width);
                c.setBounds (x, y, fitted, rowHeight);
                x += fitted;
            };
            place (row.name, 76);
            place (row.lowLabel, 36);
            place (row.low, boxWidth);
            x = juce::jmin (x + 14, juce::jmax (w, 0));
            place (row.highLabel, 40);
            place (row.high, boxWidth);
            y += rowHeight + 10;
        }

        // Takes back the gap added after the last row and puts a gap of 4 in its place: three rows
        // of 32 leave y at 126, so the preset line starts at 120.
        const auto presetTop = y - 10 + 4;
        const auto presetHeight = juce::jlimit (0, 32, h - presetTop);
        const auto saveWidth = juce::jmin (120, juce::jmax (0, w));
        presetCaption.setBounds (0, presetTop, juce::jmin (76, juce::jmax (0, w)), presetHeight);
        saveKey.setBounds (juce::jmax (0, w) - saveWidth, presetTop, saveWidth, presetHeight);
        // Fills the space between the caption and the save key. At a width of 600 the save key
        // starts at 480, so this one is 480 - 12 - 76 = 392 wide. It reads the save key's
        // position, so that has to be placed first.
        presetKey.setBounds (76, presetTop, juce::jmax (0, saveKey.getX() - 12 - 76), presetHeight);

        const auto descriptionTop = presetTop + presetHeight + 12;
        // The description takes the height that is left: at 250 high it starts at 120 + 32 + 12 =
        // 164 and gets 86.
        description.setBounds (0, descriptionTop, juce::jmax (0, w), juce::jmax (0, h - descriptionTop));
    }

    //==============================================================================
    void addCalibrationMenuItems (juce::PopupMenu& menu, std::vector<std::function<void()>>& actions,
                                  VantorelAudioProcessor& processor, juce::Component& anchor)
    {
        const auto current = processor.getCalibration();
        const juce::Component::SafePointer<juce::Component> safeAnchor (&anchor);
        // Presets can share the same values, so only the first match in menu order gets the tick.
        auto tickTaken = false;

        const auto addPreset = [&] (const CalibrationPreset& preset, const juce::String& text)
        {
            const auto ticked = ! tickTaken && preset.values.matches (current);
            tickTaken = tickTaken || ticked;
            // The values are copied into the action, since the presets are gone by the time an
            // item is chosen. The processor is held by reference and has to outlive the menu.
            actions.push_back ([&processor, values = preset.values]
                               { processor.setCalibration (values, true); });
            // An action is added first and its item then takes the new count as id. Ids therefore
            // start at 1, and item n runs actions[n - 1]. Every item below must keep this order of
            // steps.
            menu.addItem (static_cast<int> (actions.size()), text, true, ticked);
        };

        menu.addSectionHeader ("Factory");
        for (const auto& preset : factoryCalibrations())
        {
            const auto isDefault = preset.name == "Vantorel" && preset.values.matches (fallbackDefaultCalibration());
            addPreset (preset, preset.name + (isDefault ? "  - the factory default" : ""));
        }

        // Read once and used for both the list and the delete menu, so the two show the same
        // presets.
        const auto yours = scanCalibrationFolder();
        if (! yours.empty())
        {
            menu.addSeparator();
            menu.addSectionHeader ("Yours");
            for (const auto& preset : yours)
                addPreset (preset, preset.name);
        }

        menu.addSeparator();
        actions.push_back ([safeAnchor, &processor]
                           {
            if (safeAnchor != nullptr)
                saveCalibrationAs (safeAnchor.getComponent(), processor); });
        menu.addItem (static_cast<int> (actions.size()), "Save calibration as a preset...");

        juce::PopupMenu deleteMenu;
        for (const auto& preset : yours)
        {
            // The delete items go on with the same numbering, so an id from the submenu leads to
            // its action just as one from the main menu does.
            actions.push_back ([safeAnchor, preset]
                               { confirmDeleteCalibrationPreset (safeAnchor.getComponent(), preset); });
            deleteMenu.addItem (static_cast<int> (actions.size()), preset.name);
        }
        // Without presets of your own the entry stays visible but cannot be opened.
        menu.addSubMenu ("Delete one of yours", deleteMenu, deleteMenu.getNumItems() > 0);

        actions.push_back ([]
                           { showCalibrationFolder(); });
        menu.addItem (static_cast<int> (actions.size()), "Show the presets folder");
    }

    void showCalibrationMenu (VantorelAudioProcessor& processor, juce::Component& presetKey)
    {
        juce::PopupMenu menu;
        // Shared with the callback below, because the menu is answered after this function has
        // returned.
        auto actions = std::make_shared<std::vector<std::function<void()>>>();
        addCalibrationMenuItems (menu, *actions, processor, presetKey);

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&presetKey),
                       [actions, safeKey = juce::Component::SafePointer<juce::Component> (&presetKey)] (int id)
                       {
                           // JUCE reports 0 when the menu is dismissed without a choice. Nothing
                           // runs either when the key has been deleted in the meantime.
                           if (safeKey == nullptr || id < 1 || id > static_cast<int> (actions->size()))
                               return;
                           // A copy is run, so the action stays whole even if the list goes away
                           // while it runs.
                           const auto action = (*actions)[static_cast<size_t> (id - 1)];
                           action();
                       });
    }

    //==============================================================================
    void saveCalibrationAs (juce::Component* anchor, VantorelAudioProcessor& processor)
    {
        // Taken before the prompt opens, so the values saved are those the prompt describes, even
        // if the calibration changes while it is up.
        const auto values = processor.getCalibration();

        PanelDialog::showTextPrompt (
            anchor, "Save the calibration as a preset", values.describe() + ".", "My calibration", { "Save", "Cancel" },
            [safeAnchor = juce::Component::SafePointer<juce::Component> (anchor), values] (int button, const juce::String& text)
            {
                // Spaces around the name are dropped, and a name of nothing but spaces ends the
                // save without a message.
                const auto name = text.trim();
                if (safeAnchor == nullptr || button != 0 || name.isEmpty())
                    return;

                const auto file = calibrationFileFor (name);
                // A new name is written at once. Only an existing file leads to the second
                // question, and the same name, values and file are carried through to its answer.
                if (! file.existsAsFile())
                {
                    writeCalibrationPreset (safeAnchor.getComponent(), name, values, file);
                    return;
                }

                PanelDialog::show (safeAnchor.getComponent(), "Replace the calibration preset?",
                                   "A calibration named " + quotedName (name) + " is already there (" + file.getFullPathName() + "). Replace it with this one?",
                                   { "Replace", "Cancel" },
                                   [safeAnchor, name, values, file] (int answer)
                                   {
                                       if (answer == 0)
                                           writeCalibrationPreset (safeAnchor.getComponent(), name, values, file);
                                   });
            });
    }

    void writeCalibrationPreset (juce::Component* anchor, const juce::String& name, const CalibrationValues& values,
                                 const juce::File& file)
    {
        // The anchor is also null when the component went away while a dialog was open; in that
        // case nothing is written, because a failure could not be shown.
        if (anchor == nullptr)
            return;

        juce::String reason;
        if (! saveCalibrationFile (name, values, file, reason))
            PanelDialog::show (anchor, "Calibration not saved", quotedName (name) + ": " + reason + ".", { "OK" }, nullptr);
    }

    void confirmDeleteCalibrationPreset (juce::Component* anchor, const CalibrationPreset& preset)
    {
        if (anchor == nullptr)
            return;

        PanelDialog::show (anchor, "Delete the calibration preset?",
                           "Delete " + quotedName (preset.name) + " (" + preset.file.getFullPathName() + ")? It goes to the bin.",
                           { "Delete", "Cancel" },
                           [safeAnchor = juce::Component::SafePointer<juce::Component> (anchor), file = preset.file] (int button)
                           {
                               // Only the first button deletes, and only while the anchor still
                               // exists. The file is held by copy, so the answer does not depend
                               // on the menu's list of presets.
                               if (button == 0 && safeAnchor != nullptr)
                                   moveUserFileToTrash (safeAnchor.getComponent(), file);
                           });
    }

    void showCalibrationFolder()
    {
        showUserFolder (calibrationFolder());
    }

    //==============================================================================
    void askCalibrationChoice (VantorelAudioProcessor& processor, juce::Component* anchor)
    {
        // There is nothing to choose between when the project's calibration is the same as the
        // default.
        if (! processor.calibrationDiffersFromDefault())
            return;

        const auto project = processor.getCalibration();
        // The same copy is shown in the message and set on "Use my default", so the user gets the
        // values that were on display even if the default changes meanwhile.
        const auto standard = processor.defaultCalibrationValues();
        const auto message = "This project uses its own filter calibration: " + describeCalibrationWithName (project) + ".\n\nYour default is now: " + describeCalibrationWithName (standard) + ".\n\nKeep this project's, so it sounds as it did, or use your default? The knobs stay where they are "
                                                                                                                                                                                                "either way; the sound changes if you switch. (options > Filter and distortion changes it later.)";

        // The dialog answers Escape, and a question it cannot show, with its last button. Only a
        // press of "Use my default" itself replaces the project's calibration.
        auto usePressed = std::make_shared<bool> (false);
        auto* dialog = PanelDialog::show (anchor, "Filter calibration", message, { "Keep this project's", "Use my default" },
                                          [&processor, safeAnchor = juce::Component::SafePointer<juce::Component> (anchor), standard, usePressed] (int button)
                                          {
                                              if (safeAnchor == nullptr)
                                                  return;
                                              // Answer 1 without a real press falls through both
                                              // branches, so the project's calibration stays as it
                                              // is.
                                              if (button == 0)
                                                  processor.decideForDefaultCalibration();
                                              else if (button == 1 && *usePressed)
                                                  processor.setCalibration (standard, true);
                                          });

        if (dialog != nullptr)
            if (auto* use = dialog->getButton (1))
                use->onClick = [dialog, usePressed]
                {
                    *usePressed = true;
                    // The flag is set before this call because the answer callback above reads it
                    // to tell a press from Escape.
                    dialog->buttonPressed (1);
                };
    }
}
