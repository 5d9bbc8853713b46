// The pedal board host: its 40 parameters and their texts, the panels' operations, routing and
// latency, the routing fades, the kick's delay, and the audio thread's rules.
#include <gtest/gtest.h>

#include "processor/ParametersFixture.h"
#include "sound/PreviewVoice.h"
#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/Rig.h"
#include "sound/stomp/StompTestSupport.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <random>

using namespace stomp;
using stomp::test::noise;
using stomp::test::sine;

namespace
{

    /** The board over the processor's whole parameter layout, with the voice it routes into. */
    struct Board : qarn::test::ParameterTree
    {
        // The parameter tree belongs to the base struct, which C++ constructs before any member,
        // so it already exists when the rig is built on it.
        Rig rig { tree };
        qarn::audio::PreviewVoice voice;

        // Both objects get the same rate. The 512 is a nominal block size: tests further down hand
        // over single blocks of 4096 and 8192 samples after this call.
        void prepare (double rate = 48000.0)
        {
            voice.prepare (rate);
            rig.prepare (rate, 512);
        }

        // Takes plain values such as dB, Hz or a whole type number, not 0 to 1. The row indexes
        // the table unchecked, so it has to lie between 0 and 39.
        void setRow (int row, float plainValue) { set (boardParamTable[static_cast<size_t> (row)].id, plainValue); }
        void setSlot (int slot, int field, float plainValue) { setRow (boardRow::ofSlot (slot, field), plainValue); }

        /** The board's calls of one audio block, on a signal standing in for the voice's output. */
        void block (float* samples, int n)
        {
            // The update comes first because it brings the parameters into the settings and the
            // routing that the next two calls work with. The voice is not rendered here, so its
            // insert never runs: with a split above 0 the slots before the filter go unheard, and
            // the whole board sounds only at split 0.
            rig.update (voice);
            rig.processAfterFilter (samples, n);
            rig.applyFade (samples, nullptr, n);
        }

        /** A whole signal in blocks of blockSize. */
        std::vector<float> run (std::vector<float> signal, int blockSize = 512)
        {
            // The last block takes what is left over. A signal of 9600 samples in blocks of 512
            // gives 18 full blocks and one of 384. The signal is taken by value, so the caller's
            // copy stays as it was for a later comparison.
            for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
                block (signal.data() + start, static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize))));
            return signal;
        }
    };

    /** Six different pedals with knobs off their middles, the board on with the given split. */
    void mixedBoard (Board& b, int split, int oversampling)
    {
        // Drive climbs from 0.2 in the first slot to 0.8 in the last while character falls from
        // 0.8 to 0.3, so no two slots share a pair of knob settings.
        const int types[] = { test::lead, test::rodent, test::tape, test::fold, test::eq, test::filter };
        for (int s = 0; s < 6; ++s)
        {
            b.setSlot (s, boardRow::slotType, static_cast<float> (types[s]));
            b.setSlot (s, boardRow::slotDrive, 0.2f + 0.12f * static_cast<float> (s));
            b.setSlot (s, boardRow::slotCharacter, 0.8f - 0.1f * static_cast<float> (s));
            b.setSlot (s, boardRow::slotLevel, -2.0f);
        }
        b.setRow (boardRow::on, 1.0f);
        b.setRow (boardRow::split, static_cast<float> (split));
        // The value is an index into the choices Off, 2x, 4x and 8x, so 2 means 4x and not
        // twofold.
        b.setRow (boardRow::oversampling, static_cast<float> (oversampling));
        b.setRow (boardRow::lowKeep, 90.0f);
        b.setRow (boardRow::gate, -60.0f);
        b.setRow (boardRow::input, 4.0f);
        b.setRow (boardRow::output, -3.0f);
    }

    // The largest jump between neighbouring samples, the measure used for clicks. The jump into
    // sample from is counted, so a window that starts at a block's first sample also sees the seam
    // to the block before it.
    float largestStep (const std::vector<float>& s, size_t from, size_t to)
    {
        float step = 0.0f;
        // Starting no earlier than 1 keeps s[i - 1] inside the vector, and the end is limited to
        // the signal's length. An empty window gives 0.
        for (size_t i = std::max<size_t> (from, 1); i < std::min (to, s.size()); ++i)
            step = std::max (step, std::abs (s[i] - s[i - 1]));
        return step;
    }

    bool allFinite (const std::vector<float>& s)
    {
        return std::all_of (s.begin(), s.end(), [] (float v)
                            { return std::isfinite (v); });
    }

    // The delay of one chain in samples, indexed by the oversampling choice: none for Off, 49 for
    // 2x, 60 for 4x and 65 for 8x. The routing tests expect the same counts at 44.1 and 48 kHz. A
    // board split over two chains costs twice the entry, such as 120 at 4x.
    const int chainLatency[] = { 0, 49, 60, 65 };

}   // namespace

//==============================================================================
TEST (BoardParameters, FollowTheProcessorsOwnInTableOrderWithTheirNamesKindsAndDefaults)
{
    Board b;
    const auto& list = b.host.getParameters();
    // The processor's own 45 parameters come first and the board's 40 follow. A parameter added to
    // either group changes this sum, and one added to the first group also moves the offset of 45
    // used below.
    ASSERT_EQ (list.size(), 85);

    // Each slot's five rows, with the slot's digit in id and name.
    const struct
    {
        const char* id;
        const char* name;
        const char* defaultText;
    } slotRows[] = {
        { "stompSlot#Type", "Pedal Slot # Pedal", "Empty" },
        { "stompSlot#On", "Pedal Slot # On", "On" },
        { "stompSlot#Drive", "Pedal Slot # Drive", "50 %" },
        { "stompSlot#Char", "Pedal Slot # Character", "50 %" },
        { "stompSlot#Level", "Pedal Slot # Level", "0.0 dB" },
    };
    const struct
    {
        const char* id;
        const char* name;
        const char* defaultText;
        bool automatable;
    } boardRows[] = {
        { "stompInput", "Pedals Input", "0.0 dB", true },
        { "stompOutput", "Pedals Output", "0.0 dB", true },
        { "stompMix", "Pedals Mix", "100 %", true },
        { "stompLowKeep", "Pedals Low Keep", "Off", true },
        { "stompGate", "Pedals Gate", "Off", true },
        { "stompLimiter", "Pedals Limiter", "On", true },
        { "stompDcBlock", "Pedals DC Block", "On", true },
        { "stompOversampling", "Pedals Oversampling", "4x", false },
        { "stompOn", "Pedals", "Off", false },
        { "stompSplit", "Pedals Before Filter", "none", false },
    };

    // Rows 0 to 29 are six slots of five fields, and rows 30 to 39 belong to the board as a whole.
    // Row 12, for example, gives digit 12 / 5 + 1 = 3 and field 12 % 5 = 2, so it must be
    // stompSlot3Drive at position 57 of the host's list.
    for (int row = 0; row < 40; ++row)
    {
        juce::String id, name, defaultText;
        bool automatable = true;
        if (row < 30)
        {
            const auto digit = juce::String (row / 5 + 1);
            id = juce::String (slotRows[row % 5].id).replace ("#", digit);
            name = juce::String (slotRows[row % 5].name).replace ("#", digit);
            defaultText = slotRows[row % 5].defaultText;
        }
        else
        {
            id = boardRows[row - 30].id;
            name = boardRows[row - 30].name;
            defaultText = boardRows[row - 30].defaultText;
            automatable = boardRows[row - 30].automatable;
        }

        SCOPED_TRACE (id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[45 + row]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), id);
        EXPECT_EQ (p->getName (100), name);
        EXPECT_EQ (p->getVersionHint(), 1);
        // getText takes a value from 0 to 1, and so does getDefaultValue return one. The
        // comparison therefore covers the default, the range and the text conversion in one go.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), defaultText);
        EXPECT_EQ (p->isAutomatable(), automatable);
        // The same object is expected, not just an equal one: the rig has to look up the tree's
        // parameter for this row.
        EXPECT_EQ (b.rig.parameter (row), p);
    }

    // The parameter's class decides how a host steps it and what it stores, so the kinds are
    // checked apart from ids and texts. Type and split are whole numbers, the switch is a bool and
    // oversampling is a list whose order gives the index its meaning.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (b.rig.parameter (boardRow::ofSlot (2, boardRow::slotType))), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (b.rig.parameter (boardRow::split)), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (b.rig.parameter (boardRow::on)), nullptr);
    auto* oversampling = dynamic_cast<juce::AudioParameterChoice*> (b.rig.parameter (boardRow::oversampling));
    ASSERT_NE (oversampling, nullptr);
    EXPECT_EQ (oversampling->choices, juce::StringArray ({ "Off", "2x", "4x", "8x" }));
}

// The middle of the knob shows the shape of a range. A linear low keep from 20 to 300 Hz would
// have 160 Hz there, but 100 Hz is expected, which gives the low frequencies more of the travel.
TEST (BoardParameters, RangesAreLinearButForLowKeepWhichHasAHundredHertzInTheMiddle)
{
    const struct
    {
        int row;
        float lo, hi, middle;
    } cases[] = {
        { boardRow::lowKeep, 20.0f, 300.0f, 100.0f }, { boardRow::input, -24.0f, 24.0f, 0.0f }, { boardRow::output, -24.0f, 12.0f, -6.0f }, { boardRow::gate, -80.0f, 0.0f, -40.0f }, { boardRow::ofSlot (5, boardRow::slotLevel), -24.0f, 12.0f, -6.0f }, { boardRow::split, 0.0f, 6.0f, 3.0f }, { boardRow::ofSlot (0, boardRow::slotType), 0.0f, 31.0f, 16.0f },   // whole steps: 15.5 snaps up
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (boardParamTable[static_cast<size_t> (c.row)].id);
        const auto range = boardParameterRange (c.row);
        EXPECT_EQ (range.start, c.lo);
        EXPECT_EQ (range.end, c.hi);
        EXPECT_NEAR (range.snapToLegalValue (range.convertFrom0to1 (0.5f)), c.middle, 1.0e-4f);
    }
    // A row below 0 gets the range of row 0 and one above 39 that of row 39, where parameter()
    // answers such rows with a null pointer instead.
    EXPECT_EQ (boardParameterRange (-3).start, boardParameterRange (0).start);   // rows are clamped
    EXPECT_EQ (boardParameterRange (99).end, boardParameterRange (39).end);
}

// The awkward values are those near a rounding edge. An input of -0.04 dB must lose its minus sign
// when it rounds to zero, a low keep of 20.4 Hz rounds to the bottom of its range and so reads
// Off, and a gate of -79.96 dB does the same at -80.0.
TEST (BoardParameters, ShowTheirValuesAsText)
{
    const struct
    {
        int row;
        float value;
        const char* text;
    } cases[] = {
        { boardRow::mix, 0.5f, "50 %" },
        { boardRow::ofSlot (0, boardRow::slotDrive), 0.004f, "0 %" },
        { boardRow::input, 3.0f, "+3.0 dB" },
        { boardRow::input, 0.0f, "0.0 dB" },
        { boardRow::input, -0.04f, "0.0 dB" },
        { boardRow::output, -2.0f, "-2.0 dB" },
        { boardRow::ofSlot (1, boardRow::slotType), 0.0f, "Empty" },
        { boardRow::ofSlot (1, boardRow::slotType), 7.0f, "Glitch" },
        { boardRow::ofSlot (1, boardRow::slotType), 31.0f, "Pedal 31 (not in this version)" },
        { boardRow::lowKeep, 20.4f, "Off" },
        { boardRow::lowKeep, 21.0f, "21 Hz" },
        { boardRow::lowKeep, 149.6f, "150 Hz" },
        { boardRow::gate, -79.96f, "Off" },
        { boardRow::gate, -40.0f, "-40.0 dB" },
        { boardRow::split, 0.0f, "none" },
        { boardRow::split, 3.0f, "slots 1-3" },
        { boardRow::split, 6.0f, "all" },
        { boardRow::oversampling, 2.0f, "2.00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (boardParamTable[static_cast<size_t> (c.row)].id) + " " + juce::String (c.value));
        // formatValue needs no board, just a row and a plain value. For the oversampling row it
        // gives the bare number 2.00; the name 4x comes from the choice parameter itself, as the
        // default text in the first test shows.
        EXPECT_EQ (Rig::formatValue (c.row, c.value), c.text);
    }
}

// Units may be left out, and percentages are divided by 100, so 12.5 % is stored as 0.125. Off
// stands for the bottom of a range, in any case and with spaces around it, while text that cannot
// be read gives 0.
TEST (BoardParameters, ReadTypedTextBack)
{
    const struct
    {
        int row;
        const char* text;
        float value;
    } cases[] = {
        { boardRow::lowKeep, "OFF", 20.0f },
        { boardRow::lowKeep, "  off ", 20.0f },
        { boardRow::lowKeep, "120 Hz", 120.0f },
        { boardRow::gate, "Off", -80.0f },
        { boardRow::gate, "-35.5 dB", -35.5f },
        { boardRow::mix, "50", 0.5f },
        { boardRow::mix, "12.5 %", 0.125f },
        { boardRow::input, "+3.5 dB", 3.5f },
        { boardRow::output, "nonsense", 0.0f },
        { boardRow::ofSlot (4, boardRow::slotType), "Glitch", 7.0f },
        { boardRow::ofSlot (4, boardRow::slotType), "Empty", 0.0f },
        { boardRow::ofSlot (4, boardRow::slotType), "12", 12.0f },
        { boardRow::ofSlot (4, boardRow::slotType), "glitch", 0.0f },   // names match exactly
        { boardRow::split, "3", 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (boardParamTable[static_cast<size_t> (c.row)].id) + " \"" + c.text + "\"");
        EXPECT_FLOAT_EQ (Rig::parseValue (c.row, c.text), c.value);
    }

    // Through the parameters, which keep what they store inside their ranges.
    Board b;
    EXPECT_EQ (b.valueForText ("stompSlot2Type", "Tweed"), 8.0f);
    EXPECT_EQ (b.valueForText ("stompSlot2Type", "20"), 20.0f);
    // A float of 1e30 does not fit into an int, and converting it unchecked would be undefined in
    // C++. The value therefore has to be limited to the range before it becomes a whole number,
    // and ends at 6 or at 0.
    EXPECT_EQ (b.valueForText ("stompSplit", "1e30"), 6.0f);
    EXPECT_EQ (b.valueForText ("stompSplit", "-1e30"), 0.0f);
    EXPECT_EQ (b.valueForText ("stompInput", "+30"), 24.0f);
    EXPECT_EQ (b.valueForText ("stompLowKeep", "Off"), 20.0f);
}

//==============================================================================
TEST (BoardHost, BadRowsAndSlotsDoNothing)
{
    Board b;
    EXPECT_EQ (b.rig.parameter (-1), nullptr);
    // Row 40 is the first one past the table, the place where an off-by-one in the bounds check
    // would show.
    EXPECT_EQ (b.rig.parameter (40), nullptr);
    EXPECT_EQ (b.rig.getValue (40), 0.0f);
    EXPECT_EQ (b.rig.slotType (6), 0);
    EXPECT_EQ (b.rig.slotType (-1), 0);

    // Comparing the whole state as XML catches a write to any parameter, not just to the rows
    // named in the calls. A bad slot number that spilled into a neighbouring row would show up
    // here.
    const auto before = b.tree.copyState().toXmlString();
    b.rig.setValue (40, 1.0f);
    b.rig.setValue (-1, 1.0f);
    b.rig.setSlotType (6, 3);
    b.rig.setSlotType (-1, 3);
    b.rig.swapSlots (0, 6);
    // Swapping or moving a slot onto itself passes the bounds check but still has to leave every
    // value as it was.
    b.rig.swapSlots (2, 2);
    b.rig.moveSlot (-1, 2);
    b.rig.moveSlot (4, 4);
    // A NaN or an infinity is refused outright, so the old value stays. Infinity is not turned
    // into the top of the range, unlike a finite number that is too large.
    b.rig.setValue (boardRow::input, std::numeric_limits<float>::quiet_NaN());
    b.rig.setValue (boardRow::input, std::numeric_limits<float>::infinity());
    EXPECT_EQ (b.tree.copyState().toXmlString(), before);
}

// Only a type other than 0 turns the board on. Type 0 leaves the switch as it stands, whether on
// or off, so emptying a slot neither silences nor starts the rest of the board.
TEST (BoardHost, ChoosingAPedalSwitchesTheBoardOnAndEmptyingASlotLeavesItAlone)
{
    const struct
    {
        bool boardOn;
        int type;
        bool onAfter;
        int typeAfter;
    } cases[] = {
        { false, 7, true, 7 }, { false, 0, false, 0 }, { true, 0, true, 0 }, { false, 20, true, 20 },   // an id a newer version may know is kept
        { false, 40, true, 31 },                                                                        // beyond the range: the range's end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << c.boardOn << ", type " << c.type);
        Board b;
        b.setRow (boardRow::on, c.boardOn ? 1.0f : 0.0f);
        b.rig.setSlotType (2, c.type);
        EXPECT_EQ (b.rig.slotType (2), c.typeAfter);
        EXPECT_EQ (b.rig.getValue (boardRow::on), c.onAfter ? 1.0f : 0.0f);
    }

    Board b;
    b.rig.setSlotType (0, 20);
    // The unknown number survives in the parameter and its text names it, so opening a state with
    // such a pedal does not lose the choice.
    EXPECT_EQ (b.parameter ("stompSlot1Type").getCurrentValueAsText(), "Pedal 20 (not in this version)");
}

TEST (BoardHost, MovingASlotShiftsTheOnesBetweenAndSwappingExchangesAllFiveFields)
{
    // Slot s holds type s + 1 and knobs that tell the slots apart in every field.
    const auto fill = [] (Board& b)
    {
        for (int s = 0; s < 6; ++s)
        {
            b.setSlot (s, boardRow::slotType, static_cast<float> (s + 1));
            // On and off can only tell even slots from odd ones. The other four fields differ for
            // every slot, so a field left behind by a move is noticed there.
            b.setSlot (s, boardRow::slotOn, s % 2 == 0 ? 1.0f : 0.0f);
            b.setSlot (s, boardRow::slotDrive, 0.1f * static_cast<float> (s));
            b.setSlot (s, boardRow::slotCharacter, 0.9f - 0.1f * static_cast<float> (s));
            b.setSlot (s, boardRow::slotLevel, -static_cast<float> (s));
        }
    };
    const auto fields = [] (Board& b, int slot)
    {
        std::array<float, 5> v {};
        for (int f = 0; f < 5; ++f)
            v[static_cast<size_t> (f)] = b.rig.getValue (boardRow::ofSlot (slot, f));
        return v;
    };

    // expected[s] names the original slot whose contents end up at s. Moving 0 to 3 takes slot 0
    // out, lets 1, 2 and 3 each step down by one and puts it at 3, which reads 1, 2, 3, 0, 4, 5. A
    // swap leaves the slots between the two alone.
    const struct
    {
        const char* name;
        int a, b;
        bool swap;
        std::array<int, 6> expected;
    } cases[] = {
        { "move 0 to 3", 0, 3, false, { 1, 2, 3, 0, 4, 5 } },
        { "move 3 to 0", 3, 0, false, { 3, 0, 1, 2, 4, 5 } },
        { "move 5 to 4", 5, 4, false, { 0, 1, 2, 3, 5, 4 } },
        { "swap 1 and 4", 1, 4, true, { 0, 4, 2, 3, 1, 5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One board is changed and the other keeps the filled state as reference. Both got their
        // values through the same parameters, so any rounding on the way is the same and the
        // fields can be compared for exact equality.
        Board original, b;
        fill (original);
        fill (b);
        if (c.swap)
            b.rig.swapSlots (c.a, c.b);
        else
            b.rig.moveSlot (c.a, c.b);
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ (fields (b, s), fields (original, c.expected[static_cast<size_t> (s)])) << "slot " << s;
    }
}

TEST (BoardHost, PeaksAreTakenOnceAndTheLimiterLampFollowsTheLastChain)
{
    Board b;
    b.setSlot (0, boardRow::slotType, test::push);
    b.setRow (boardRow::on, 1.0f);
    b.prepare();

    // A peak of -120 dB is the floor that both meters give when no sample has been measured since
    // the last reading.
    EXPECT_EQ (b.rig.takeInputPeakDb(), -120.0f);   // nothing processed yet
    EXPECT_EQ (b.rig.takeOutputPeakDb(), -120.0f);

    b.run (sine (100.0, 48000.0, 0.25f, 9600));
    // An amplitude of 0.25 is 20 * log10 (0.25) = -12.04 dB. Input gain is at 0 dB here, so the
    // meter has to show the signal's own level.
    EXPECT_NEAR (b.rig.takeInputPeakDb(), -12.04f, 0.05f);
    EXPECT_GT (b.rig.takeOutputPeakDb(), -12.0f);   // the push boosts
    EXPECT_EQ (b.rig.takeInputPeakDb(), -120.0f);   // taken: nothing in between
    EXPECT_FALSE (b.rig.limiterActive());

    // Twelve dB more lift the peak of 0.25 to about 0.995 before the pedal boosts it further,
    // which is above the limiter's ceiling of -0.3 dB, or 0.966. The output peak was taken above,
    // so the next reading covers just the 4800 samples that follow.
    b.setRow (boardRow::input, 12.0f);
    b.run (sine (100.0, 48000.0, 0.25f, 4800));
    EXPECT_TRUE (b.rig.limiterActive());
    EXPECT_NEAR (b.rig.takeOutputPeakDb(), -0.3f, 0.01f);   // the limiter's ceiling

    // Switched off, the limiter lets go with its 80 ms release.
    b.setRow (boardRow::limiter, 0.0f);
    // These 4800 samples last 100 ms, little more than one release time, so the lamp is still lit.
    // The full second after them is more than twelve release times, enough for it to go out.
    b.run (sine (100.0, 48000.0, 0.25f, 4800));
    EXPECT_TRUE (b.rig.limiterActive());
    b.run (sine (100.0, 48000.0, 0.25f, 48000));
    EXPECT_FALSE (b.rig.limiterActive());
}

//==============================================================================
TEST (BoardRouting, LatencyIsOneChainsForOneSideAndTwoForBothAndNothingWhenOff)
{
    for (int factor = 0; factor < 4; ++factor)
        for (const auto split : { 0, 1, 3, 5, 6 })
            for (const auto on : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "factor " << factor << ", split " << split << ", on " << on);
                Board b;
                b.setRow (boardRow::on, on ? 1.0f : 0.0f);
                b.setRow (boardRow::split, static_cast<float> (split));
                b.setRow (boardRow::oversampling, static_cast<float> (factor));
                const auto one = chainLatency[factor];
                // Split 0 and split 6 put all slots into a single chain, while anything between
                // runs two chains one after the other. All slots are empty in this test, so the
                // latency depends on the routing alone and does not move when a pedal is chosen.
                const auto expected = ! on ? 0 : (split == 0 || split == 6 ? one : 2 * one);

                EXPECT_EQ (b.rig.currentLatency(), expected);   // known before prepare
                // The count in samples needs no sample rate, but milliseconds do, so they read 0
                // until prepare. Afterwards 120 samples at 44.1 kHz come to about 2.72 ms.
                EXPECT_EQ (b.rig.latencyMs(), 0.0);
                b.prepare (44100.0);
                EXPECT_EQ (b.rig.publishedLatencySamples(), expected);
                EXPECT_DOUBLE_EQ (b.rig.latencyMs(), expected * 1000.0 / 44100.0);
                // This is the delay of one chain for the chosen oversampling, whatever the split
                // and even with the board off. It must not be mistaken for currentLatency, which
                // counts the chains in use.
                EXPECT_EQ (b.rig.latencySamples(), one);   // what the voice waits for
            }
}

// Input gain may act once, at the first chain that runs, and output gain and limiter once, at the
// last. With split 3 the chain before the filter gets +5 dB in and 0 dB out, the other 0 dB in and
// -4 dB out. Passing both gains to both chains would apply them twice.
TEST (BoardRouting, SplitsTheSlotsAndGivesTheInputToTheFirstChainAndOutputAndLimiterToTheLast)
{
    const struct
    {
        int split;
        bool on;
        float beforeIn, beforeOut, afterIn, afterOut;
        bool beforeLimits, afterLimits;
    } cases[] = {
        { 3, true, 5.0f, 0.0f, 0.0f, -4.0f, false, true },
        { 0, true, 5.0f, 0.0f, 5.0f, -4.0f, false, true },   // no chain before the filter runs
        { 6, true, 5.0f, -4.0f, 0.0f, -4.0f, true, true },   // no chain after the filter runs
        { 3, false, 5.0f, -4.0f, 5.0f, -4.0f, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "split " << c.split << ", on " << c.on);
        Board b;
        for (int s = 0; s < 6; ++s)
            b.setSlot (s, boardRow::slotType, static_cast<float> (s + 1));
        b.setRow (boardRow::on, c.on ? 1.0f : 0.0f);
        b.setRow (boardRow::split, static_cast<float> (c.split));
        b.setRow (boardRow::input, 5.0f);
        b.setRow (boardRow::output, -4.0f);
        b.setRow (boardRow::mix, 0.7f);
        b.setRow (boardRow::oversampling, 3.0f);
        b.prepare();
        // The settings of both chains are read after this call, which fills them from the
        // parameters set above.
        b.rig.update (b.voice);

        const auto& before = b.rig.beforeFilterSettings();
        const auto& after = b.rig.afterFilterSettings();
        for (int s = 0; s < 6; ++s)
        {
            // Each slot keeps its position in both chains and is empty in the one that does not
            // own it. Split 3 gives 1, 2, 3, 0, 0, 0 before the filter and 0, 0, 0, 4, 5, 6 after
            // it. The slots are divided this way even when the board is off.
            EXPECT_EQ (before.slots[static_cast<size_t> (s)].type, s < c.split ? s + 1 : 0) << "slot " << s;
            EXPECT_EQ (after.slots[static_cast<size_t> (s)].type, s < c.split ? 0 : s + 1) << "slot " << s;
        }
        EXPECT_EQ (before.inputDb, c.beforeIn);
        EXPECT_EQ (before.outputDb, c.beforeOut);
        EXPECT_EQ (after.inputDb, c.afterIn);
        EXPECT_EQ (after.outputDb, c.afterOut);
        EXPECT_EQ (before.limiter, c.beforeLimits);
        EXPECT_EQ (after.limiter, c.afterLimits);
        EXPECT_EQ (after.mix, 0.7f);
        EXPECT_EQ (after.oversampling, 3);
    }
}

TEST (BoardRouting, AChangeFadesOutOverFiveMillisecondsSwitchesAtTheNextBlockAndFadesBackIn)
{
    Board b;
    mixedBoard (b, 3, 2);
    b.prepare();
    const auto signal = sine (110.0, 48000.0, 0.5f, 100);
    // The fade's 240 samples are no multiple of 100, so it ends 40 samples into its third block.
    // That shows that the other 60 samples stay silent and that the switch waits for the next
    // update.
    constexpr int n = 100;   // blocks of 100 samples; a 5 ms fade is 240

    std::vector<float> gains;
    std::vector<int> latencies;
    const auto runBlock = [&]
    {
        auto samples = signal;
        b.rig.update (b.voice);
        b.rig.processAfterFilter (samples.data(), n);
        // Fading a buffer of ones leaves the gain curve itself in it, free of the signal and of
        // what the pedals do to it.
        std::vector<float> ones (n, 1.0f);
        b.rig.applyFade (ones.data(), nullptr, n);   // the gain itself
        gains.insert (gains.end(), ones.begin(), ones.end());
        latencies.push_back (b.rig.publishedLatencySamples());
    };

    for (int i = 0; i < 3; ++i)
        runBlock();
    b.voice.noteOn (40, false);   // waits in the voice for the insert's latency
    // The voice is never rendered in this test, so the event can leave the queue only through the
    // routing switch. Without this check the later one for an empty queue would prove nothing.
    ASSERT_EQ (b.voice.probe().queuedEvents, 1);

    b.setRow (boardRow::on, 0.0f);
    for (int i = 0; i < 8; ++i)
        runBlock();

    // Full gain, then from the fourth block on (sample 300) 240 samples down to 0, silent to the
    // end of the block in which the fade ends.
    for (size_t i = 0; i < 300; ++i)
        EXPECT_EQ (gains[i], 1.0f) << i;
    // The first faded sample is already one step down, at 1 - 1 / 240, and the 240th, sample 539,
    // is exactly 0.
    for (size_t i = 300; i < 540; ++i)
        EXPECT_NEAR (gains[i], 1.0f - static_cast<float> (i - 299) / 240.0f, 1.0e-4f) << i;
    for (size_t i = 540; i < 600; ++i)
        EXPECT_EQ (gains[i], 0.0f) << i;

    // The switch comes with the next block: the latency goes, the voice's event is applied,
    // the voice runs without the insert, and the gain rises over 240 samples.
    EXPECT_EQ (latencies[5], 120);
    EXPECT_EQ (latencies[6], 0);
    EXPECT_EQ (b.voice.probe().queuedEvents, 0);
    for (size_t i = 600; i < 840; ++i)
        EXPECT_NEAR (gains[i], static_cast<float> (i - 599) / 240.0f, 1.0e-4f) << i;
    for (size_t i = 840; i < gains.size(); ++i)
        EXPECT_EQ (gains[i], 1.0f) << i;
    EXPECT_FALSE (b.rig.currentRouting().on);
    b.voice.noteOn (41, false);
    EXPECT_EQ (b.voice.probe().queuedEvents, 0);   // no insert: nothing waits
}

TEST (BoardRouting, ARoutingThatComesBackDuringTheFadeFadesBackInWithoutASwitch)
{
    Board b;
    mixedBoard (b, 0, 2);
    b.prepare();
    b.rig.update (b.voice);

    std::vector<float> gains;
    const auto runBlock = [&]
    {
        std::vector<float> ones (100, 1.0f);
        b.rig.update (b.voice);
        b.rig.applyFade (ones.data(), nullptr, 100);
        gains.insert (gains.end(), ones.begin(), ones.end());
        // The parameter has moved to 2 for the first block, but the routing in use must stay at 0
        // until a fade-out has finished, and by then the parameter is back. Split 0 and 4x mean
        // one chain, hence 60 samples throughout.
        EXPECT_EQ (b.rig.currentRouting().split, 0);
        EXPECT_EQ (b.rig.publishedLatencySamples(), 60);
    };

    b.setRow (boardRow::split, 2.0f);
    runBlock();
    b.setRow (boardRow::split, 0.0f);
    for (int i = 0; i < 8; ++i)
        runBlock();

    // The fade-out that began runs to its end; the next block fades back in.
    EXPECT_EQ (*std::min_element (gains.begin(), gains.end()), 0.0f);
    EXPECT_EQ (gains.back(), 1.0f);
}

TEST (BoardRouting, APrepareDuringAFadeOutLeavesTheOutputAtFullGain)
{
    Board b;
    mixedBoard (b, 0, 2);
    b.prepare();
    std::vector<float> block (100, 1.0f);
    b.rig.update (b.voice);

    b.setRow (boardRow::oversampling, 3.0f);
    b.rig.update (b.voice);
    b.rig.applyFade (block.data(), nullptr, 100);
    // After 100 of 240 samples the gain is about 0.58. This makes sure that a fade is really under
    // way when prepare is called.
    ASSERT_LT (block.back(), 1.0f);

    // Prepare takes over the waiting routing and drops the fade. If the fade's position survived,
    // the next block would go on falling or start from a low gain.
    b.prepare (44100.0);
    EXPECT_EQ (b.rig.currentRouting().oversampling, 3);   // taken at once
    // The buffer still holds the faded values, so it is filled with ones again to show the gain of
    // the next block alone.
    std::fill (block.begin(), block.end(), 1.0f);
    b.rig.update (b.voice);
    b.rig.applyFade (block.data(), nullptr, 100);
    EXPECT_TRUE (std::all_of (block.begin(), block.end(), [] (float g)
                              { return g == 1.0f; }));
}

TEST (BoardRouting, TheKickIsDelayedByTheBoardsLatency)
{
    const struct
    {
        bool on;
        int split, factor, delay;
    } cases[] = {
        { true, 3, 2, 120 },
        { true, 0, 3, 65 },
        { true, 6, 1, 49 },
        { false, 3, 2, 0 },
        { true, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "split " << c.split << ", factor " << c.factor << ", on " << c.on);
        Board b;
        b.setRow (boardRow::on, c.on ? 1.0f : 0.0f);
        b.setRow (boardRow::split, static_cast<float> (c.split));
        b.setRow (boardRow::oversampling, static_cast<float> (c.factor));
        // Prepare alone has to set the kick's delay, as no update follows in this test.
        b.prepare();

        std::vector<float> kick (2048, 0.0f);
        kick[10] = 1.0f;
        kick[1500] = -0.5f;
        // The pulse at 1500 lies in the chunk from 1280 to 1535. With a delay of 120 it comes out
        // at 1620, in the next chunk, so the delay line has to carry samples from one call to the
        // next. The pulse at 10 stays within its first chunk.
        for (size_t start = 0; start < kick.size(); start += 256)   // in chunks, as the callback renders the kick
            b.rig.delayToLatency (kick.data() + start, 256);
        EXPECT_EQ (kick[static_cast<size_t> (10 + c.delay)], 1.0f);
        EXPECT_EQ (kick[static_cast<size_t> (1500 + c.delay)], -0.5f);
        // All samples but the two pulses must be exactly 0, so the delay works in whole samples
        // and neither smears a pulse nor repeats it.
        EXPECT_EQ (std::count (kick.begin(), kick.end(), 0.0f), 2046);
    }
}

//==============================================================================
// The engines run on the mono signal alone. Feeding them the signal on both channels and taking
// the mean, as a plain stereo host would, must give the same samples: the two channels of a
// chain come out identical, and (x + x) * 0.5 is x exactly.
TEST (BoardAudio, TheMonoPathGivesExactlyWhatTheTwoChannelPathGives)
{
    for (int factor = 0; factor < 4; ++factor)
        for (const auto split : { 0, 3, 6 })
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", split " << split);
            Board b;
            mixedBoard (b, split, factor);
            b.prepare();
            b.rig.update (b.voice);

            // The reference has engines of its own, because filters and delay lines carry state.
            // They are prepared with the rate and factor of the board's chains.
            RigEngine plainBefore, plainAfter;
            plainBefore.prepare (48000.0, factor);
            plainAfter.prepare (48000.0, factor);
            const auto plain = [] (RigEngine& engine, const RigSettings& settings, std::vector<float>& samples)
            {
                std::vector<float> left (32), right (32);
                // Each pass copies 32 samples without looking at what is left, so the signal's
                // length has to be a multiple of 32. The 9600 samples used here make 300 passes.
                for (size_t start = 0; start < samples.size(); start += 32)
                {
                    std::copy_n (samples.begin() + static_cast<long> (start), 32, left.begin());
                    std::copy_n (samples.begin() + static_cast<long> (start), 32, right.begin());
                    engine.process (left.data(), right.data(), 32, settings);
                    for (size_t i = 0; i < 32; ++i)
                        samples[start + i] = (left[i] + right[i]) * 0.5f;
                }
            };

            auto input = noise (9600, 0.7f, 31);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] += 0.4f * std::sin (0.02f * static_cast<float> (i));

            auto board = input, reference = input;
            for (size_t start = 0; start < board.size(); start += 480)
            {
                if (split > 0)
                    b.rig.process (board.data() + start, 480);   // as the voice's insert
                // This call is made at split 6 too, where the reference gets no second engine. It
                // then has to hand the samples through untouched, to the bit.
                b.rig.processAfterFilter (board.data() + start, 480);
            }
            if (split > 0)
                plain (plainBefore, b.rig.beforeFilterSettings(), reference);
            if (split < 6)
                plain (plainAfter, b.rig.afterFilterSettings(), reference);
            ASSERT_EQ (board, reference);
        }
}

TEST (BoardAudio, NothingButFiniteSamplesLeavesTheBoardForAnyKnobsAtCommonRates)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> any (0.0f, 1.0f);
    const std::vector<std::vector<float>> inputs = {
        std::vector<float> (2048, 1.0f),
        std::vector<float> (2048, -1.0f),   // DC at full scale
        noise (2048, 1.0f, 8),
        sine (55.0, 48000.0, 1.0f, 2048),
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, round " << round);
            Board b;
            for (int row = 0; row < boardRow::count; ++row)
            {
                // Ends of every range in the first rounds, anywhere after.
                const auto v = round < 2 ? static_cast<float> (round) : any (rng);
                b.rig.parameter (row)->setValueNotifyingHost (v);
            }
            // The loop above moves the switch as well, so it is set back on here, and before
            // prepare, so that the chains run from the first block without a fade.
            b.setRow (boardRow::on, 1.0f);
            b.prepare (rate);

            for (const auto& input : inputs)
            {
                auto samples = input;
                for (size_t start = 0; start < samples.size(); start += 256)
                {
                    b.rig.update (b.voice);
                    // With update done, the two chains are run by hand on the raw input, the one
                    // before the filter first. The voice further down reaches that chain through
                    // its insert instead, which puts its filter between the two.
                    b.rig.process (samples.data() + start, 256);
                    b.rig.processAfterFilter (samples.data() + start, 256);
                    b.rig.applyFade (samples.data() + start, nullptr, 256);
                }
                ASSERT_TRUE (allFinite (samples));

                // And inside the voice, as the preview plays it.
                b.voice.noteOn (36 + round, round % 2 == 0);
                std::vector<float> voiced (2048);
                b.voice.render (voiced.data(), 2048);
                b.rig.processAfterFilter (voiced.data(), 2048);
                ASSERT_TRUE (allFinite (voiced));
            }
        }
}

// A slot crossfades through its input over 15 ms, so its change adds no step of its own. A
// routing change fades the output to silence over 5 ms and restarts the chains, whose delay
// lines then start empty: the signal comes back one chain latency (60 samples) into the 5 ms
// fade-in, at a quarter of its level. That is the most a routing change lets through.
TEST (BoardAudio, SwitchingASlotTheBoardOrTheSplitStepsNoFurtherThanTheFadesAllow)
{
    constexpr float peak = 0.5f;
    // At 4x the chain's delay line of 60 samples is empty after the switch, and by the time it
    // delivers sound the fade-in stands at 60 / 240 = 0.25. With a peak of 0.5 that allows a jump
    // of 0.125.
    constexpr float returnGain = 60.0f / 240.0f;
    const struct
    {
        const char* name;
        int row;
        float from, to;
        float allowance;
    } changes[] = {
        { "slot type", boardRow::ofSlot (1, boardRow::slotType), test::rodent, test::stack, 0.0f },
        { "slot off", boardRow::ofSlot (1, boardRow::slotOn), 1.0f, 0.0f, 0.0f },
        { "board off", boardRow::on, 1.0f, 0.0f, 0.0f },   // the raw signal needs no delay line
        { "board on", boardRow::on, 0.0f, 1.0f, returnGain * peak },
        { "split", boardRow::split, 0.0f, 3.0f, returnGain * peak },
        { "oversampling", boardRow::oversampling, 2.0f, 1.0f, returnGain * peak },
    };
    const auto signal = sine (110.0, 48000.0, peak, 48000);
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        Board b;
        mixedBoard (b, 0, 2);
        b.setSlot (1, boardRow::slotType, test::rodent);
        // The starting value goes in before prepare and after mixedBoard, which sets the same
        // rows. The board then begins in that state, with no fade left from the setup.
        b.setRow (c.row, c.from);
        b.prepare();

        auto out = signal;
        for (size_t start = 0; start < out.size(); start += 64)
        {
            // The change comes at 0.4 s. It is found by comparing for equality, which works
            // because 19200 is 300 times 64 and so falls on a block's start.
            if (start == 19200)
                b.setRow (c.row, c.to);
            b.block (out.data() + start, 64);
        }

        // The steadiest the output is before and after, against the change.
        const auto steady = std::max (largestStep (out, 9600, 19200), largestStep (out, 38400, 48000));
        const auto during = largestStep (out, 19200, 38400);
        // The window begins at the very sample of the change, so the seam between the two blocks
        // is included. The 10 percent are a margin for the sound while both states mix.
        EXPECT_LE (during, 1.1f * steady + c.allowance) << "steady " << steady;
    }
}

TEST (BoardAudio, AllocatesNothingOnTheAudioThreadAfterPrepare)
{
    Board b;
    mixedBoard (b, 3, 2);
    b.prepare();
    auto input = noise (8192, 0.8f, 4);
    std::vector<float> kick (8192, 0.0f);

    std::size_t allocations = 0;
    for (int round = 0; round < 48; ++round)
    {
        // Parameters move on the message thread, between blocks.
        b.setSlot (round % 6, boardRow::slotType, static_cast<float> (1 + (round * 7) % 31));
        b.setRow (boardRow::split, static_cast<float> (round % 7));
        b.setRow (boardRow::oversampling, static_cast<float> ((round / 6) % 4));
        b.setRow (boardRow::on, round % 5 == 4 ? 0.0f : 1.0f);

        // The counter starts after the parameters have moved, because setting them may allocate
        // and belongs to another thread. Each round opens a new scope, and its count is added up
        // before it closes.
        qarn::test::AllocationScope scope;
        // The sizes add up to 5045 samples a round, so a routing change has room for its fade-out,
        // the switch and the fade-in. The switch itself is thus counted too, along with blocks far
        // longer than the 512 given to prepare.
        for (const auto n : { 1, 7, 32, 64, 333, 512, 4096 })
        {
            b.rig.update (b.voice);
            b.voice.noteOn (40 + round % 12, round % 2 == 0);
            b.voice.render (input.data(), n);
            b.rig.processAfterFilter (input.data(), n);
            b.rig.delayToLatency (kick.data(), n);
            // Here the fade gets the kick as its second buffer, which the other tests mostly leave
            // out with a null pointer.
            b.rig.applyFade (input.data(), kick.data(), n);
            (void) b.rig.takeInputPeakDb();
        }
        allocations += scope.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (BoardAudio, EveryRateFromEightTo384KilohertzAndAnyBlockSizeIsSafe)
{
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        Board b;
        mixedBoard (b, 2, 3);
        b.prepare (rate);
        auto samples = noise (8192, 1.0f, 2);
        std::vector<float> kick (8192, 0.5f);

        qarn::test::AllocationScope scope;
        // The sizes 31, 32 and 33 lie on both sides of 32, where work in pieces of that length
        // would go wrong, and 8192 fills both buffers to the end. Each size comes three times, so
        // the state left by one block is used by the next of the same length.
        for (const auto n : { 1, 5, 31, 32, 33, 100, 512, 1000, 8192 })
            for (int repeat = 0; repeat < 3; ++repeat)
            {
                b.rig.update (b.voice);
                b.voice.render (samples.data(), n);
                b.rig.processAfterFilter (samples.data(), n);
                b.rig.delayToLatency (kick.data(), n);
                b.rig.applyFade (samples.data(), kick.data(), n);
            }
        EXPECT_EQ (scope.count(), 0u);
        EXPECT_TRUE (allFinite (samples));
        EXPECT_TRUE (allFinite (kick));
    }
}

TEST (BoardAudio, ATypeTheCatalogDoesNotHoldProcessesAsAnEmptySlot)
{
    const auto input = sine (220.0, 48000.0, 0.6f, 9600);
    std::vector<float> outputs[3];
    const int types[] = { 0, 16, 31 };
    for (size_t k = 0; k < 3; ++k)
    {
        // Every type gets a fresh board with the other five slots empty, so nothing lingers from
        // the run before and slot 0 alone can make a difference.
        Board b;
        b.setRow (boardRow::on, 1.0f);
        b.setSlot (0, boardRow::slotType, static_cast<float> (types[k]));
        b.prepare();
        outputs[k] = b.run (input);
        EXPECT_EQ (b.rig.slotType (0), types[k]);   // kept as it is
    }
    // Exact equality is asked for, since an unknown type has to take the very path of an empty
    // slot. Numbers 16 and 31 are inside the parameter's range of 0 to 31, so the range does not
    // catch them and the processing has to.
    EXPECT_EQ (outputs[1], outputs[0]);
    EXPECT_EQ (outputs[2], outputs[0]);
}
