// The pedal board's 40 parameters: one static table of their ids, names, ranges and texts.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace stomp
{

    /** One board parameter. Ranges and defaults are in the parameter's own units (dB, Hz, 0..1, a
        pedal type id, a slot count); skewCentre 0 means a linear travel. */
    struct BoardParamSpec
    {
        enum Kind : std::int32_t
        {
            floatKind = 0,
            boolKind = 1,
            choiceKind = 2,
            intKind = 3
        };
        enum TextFormat : std::int32_t
        {
            plain = 0,
            percent = 1,
            decibels = 2,
            pedalName = 3,
            hertzOrOff = 4,
            gateDecibels = 5
        };
        enum Flags : std::int32_t
        {
            notAutomatable = 2,
            notInBoardPresets = 4
        };

        const char* id;
        const char* name;
        std::int32_t kind;
        float minimum, maximum, defaultValue, skewCentre;
        std::int32_t textFormat;
        const char* choices;   // "|"-separated; empty when none
        std::int32_t group;    // 0-5 the slot, 6 the board strip, 7 the board switch and oversampling
        std::int32_t flags;
    };

    /** Rows of boardParamTable: five per slot (type, on, drive, character, level), then the board's. */
    namespace boardRow
    {
        inline constexpr int fieldsPerSlot = 5;
        inline constexpr int slotType = 0, slotOn = 1, slotDrive = 2, slotCharacter = 3, slotLevel = 4;
        inline constexpr int input = 30, output = 31, mix = 32, lowKeep = 33, gate = 34, limiter = 35,
                             dcBlock = 36, oversampling = 37, on = 38, split = 39;
        inline constexpr int count = 40;

        /** The row of one field of a slot (0-5). */
        [[nodiscard]] constexpr int ofSlot (int slot, int field) noexcept
        {
            return slot * fieldsPerSlot + field;
        }
    }

#define STOMP_BOARD_SLOT_ROWS(n, group)                                                                            \
    { "stompSlot" #n "Type", "Pedal Slot " #n " Pedal", BoardParamSpec::intKind, 0.0f, 31.0f, 0.0f, 0.0f,          \
      BoardParamSpec::pedalName, "", group, 0 },                                                                   \
        { "stompSlot" #n "On", "Pedal Slot " #n " On", BoardParamSpec::boolKind, 0.0f, 1.0f, 1.0f, 0.0f,           \
          BoardParamSpec::plain, "", group, 0 },                                                                   \
        { "stompSlot" #n "Drive", "Pedal Slot " #n " Drive", BoardParamSpec::floatKind, 0.0f, 1.0f, 0.5f, 0.0f,    \
          BoardParamSpec::percent, "", group, 0 },                                                                 \
        { "stompSlot" #n "Char", "Pedal Slot " #n " Character", BoardParamSpec::floatKind, 0.0f, 1.0f, 0.5f, 0.0f, \
          BoardParamSpec::percent, "", group, 0 },                                                                 \
    {                                                                                                              \
        "stompSlot" #n "Level", "Pedal Slot " #n " Level", BoardParamSpec::floatKind, -24.0f, 12.0f, 0.0f, 0.0f,   \
            BoardParamSpec::decibels, "", group, 0                                                                 \
    }

    /** The 40 rows in the order the host sees them, after the processor's own 45. */
    inline constexpr std::array<BoardParamSpec, boardRow::count> boardParamTable { {
        STOMP_BOARD_SLOT_ROWS (1, 0),
        STOMP_BOARD_SLOT_ROWS (2, 1),
        STOMP_BOARD_SLOT_ROWS (3, 2),
        STOMP_BOARD_SLOT_ROWS (4, 3),
        STOMP_BOARD_SLOT_ROWS (5, 4),
        STOMP_BOARD_SLOT_ROWS (6, 5),
        { "stompInput", "Pedals Input", BoardParamSpec::floatKind, -24.0f, 24.0f, 0.0f, 0.0f, BoardParamSpec::decibels, "", 6, 0 },
        { "stompOutput", "Pedals Output", BoardParamSpec::floatKind, -24.0f, 12.0f, 0.0f, 0.0f, BoardParamSpec::decibels, "", 6, 0 },
        { "stompMix", "Pedals Mix", BoardParamSpec::floatKind, 0.0f, 1.0f, 1.0f, 0.0f, BoardParamSpec::percent, "", 6, 0 },
        { "stompLowKeep", "Pedals Low Keep", BoardParamSpec::floatKind, 20.0f, 300.0f, 20.0f, 100.0f, BoardParamSpec::hertzOrOff, "", 6, 0 },
        { "stompGate", "Pedals Gate", BoardParamSpec::floatKind, -80.0f, 0.0f, -80.0f, 0.0f, BoardParamSpec::gateDecibels, "", 6, 0 },
        { "stompLimiter", "Pedals Limiter", BoardParamSpec::boolKind, 0.0f, 1.0f, 1.0f, 0.0f, BoardParamSpec::plain, "", 6, 0 },
        { "stompDcBlock", "Pedals DC Block", BoardParamSpec::boolKind, 0.0f, 1.0f, 1.0f, 0.0f, BoardParamSpec::plain, "", 6, 0 },
        { "stompOversampling", "Pedals Oversampling", BoardParamSpec::choiceKind, 0.0f, 3.0f, 2.0f, 0.0f, BoardParamSpec::plain,
          "Off|2x|4x|8x", 7, BoardParamSpec::notAutomatable | BoardParamSpec::notInBoardPresets },
        { "stompOn", "Pedals", BoardParamSpec::boolKind, 0.0f, 1.0f, 0.0f, 0.0f, BoardParamSpec::plain, "", 7,
          BoardParamSpec::notAutomatable | BoardParamSpec::notInBoardPresets },
        { "stompSplit", "Pedals Before Filter", BoardParamSpec::intKind, 0.0f, 6.0f, 0.0f, 0.0f, BoardParamSpec::plain, "", 6,
          BoardParamSpec::notAutomatable },
    } };

#undef STOMP_BOARD_SLOT_ROWS

    /** A row's range (the row is clamped to 0..39): whole steps for every kind but float; a float row
        with a skew centre strictly inside its range has that centre at the middle of its travel. */
    [[nodiscard]] juce::NormalisableRange<float> boardParameterRange (int row);

    /** One decimal, with a "+" in front of values above 0 ("+3.5", "0.0", "-2.0"). */
    [[nodiscard]] juce::String signedDbText (float value);

}   // namespace stomp
