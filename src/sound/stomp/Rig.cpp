// The pedal board's routing, its fades, its meters and its host operations.
#include "sound/stomp/Rig.h"

#include "sound/ParameterValues.h"
#include "sound/PreviewVoice.h"

#include <algorithm>
#include <cmath>

namespace stomp
{

    namespace
    {

        // Runs two pedal chains, one as the voice's insert before its filter and one after it, and
        // divides the slots between them at the split. Parameter moves raise a flag; update takes
        // it at a block's start, rereads the parameters and, when the routing differs, steers a
        // fade out, a switch at silence and a fade in. applyFade moves the gain that update waits
        // for, so the two must keep alternating. The audio side works from the settings copied by
        // applySlotSettings, while slot edits go through the host parameters and come back by the
        // same flag.
        constexpr float fadeSeconds = 0.005f;
        constexpr float limiterActiveDb = 0.05f;

        /** Raises a meter to a larger value. The message thread only ever resets it to 0, so the loop
            ends after at most one retry. */
        void raiseTo (std::atomic<float>& meter, float value) noexcept
        {
            // A failed exchange reloads current, so the comparison is made again with the meter's
            // newest value. A NaN value fails the comparison and leaves the meter alone.
            auto current = meter.load();
            while (value > current && ! meter.compare_exchange_weak (current, value))
            {
            }
        }

        float takePeakDb (std::atomic<float>& meter) noexcept
        {
            // Reading and clearing are one atomic step, so no peak raised in between is lost, and
            // each reading covers the time since the previous one. Zero and NaN both give the -120
            // dB floor; a peak of 0.5 gives about -6 dB.
            const auto peak = meter.exchange (0.0f);
            if (! (peak > 0.0f))
                return -120.0f;
            return std::max (20.0f * std::log10 (peak), -120.0f);
        }

        bool isRow (int index) noexcept
        {
            return index >= 0 && index < boardRow::count;
        }

        bool isSlot (int slot) noexcept
        {
            return slot >= 0 && slot < RigEngine::numSlots;
        }

    }   // namespace

    Rig::Rig (juce::AudioProcessorValueTreeState& parameterTree)
        : tree (parameterTree)
    {
        for (size_t row = 0; row < boardParamTable.size(); ++row)
        {
            // A pointer may be null if the tree lacks the id; raw and getValue then answer 0 and
            // setValue does nothing.
            parameters[row] = tree.getParameter (boardParamTable[row].id);
            rawValues[row] = tree.getRawParameterValue (boardParamTable[row].id);
            tree.addParameterListener (boardParamTable[row].id, this);
        }
    }

    Rig::~Rig()
    {
        // The tree keeps plain pointers to its listeners, so each registration must end before
        // this object does.
        for (const auto& entry : boardParamTable)
            tree.removeParameterListener (entry.id, this);
    }

    void Rig::parameterChanged (const juce::String&, float)
    {
        // JUCE may call this on whichever thread moved the parameter, so it does no more than
        // raise the flag; the values are read later, in update.
        parametersMoved.raise();
    }

    //==============================================================================
    float Rig::raw (int row) const noexcept
    {
        const auto* value = rawValues[static_cast<size_t> (row)];
        return value != nullptr ? value->load() : 0.0f;
    }

    int Rig::rawRounded (int row) const noexcept
    {
        // Held to the row's range first, so that no value can overflow the conversion.
        const auto& entry = boardParamTable[static_cast<size_t> (row)];
        const auto v = raw (row);
        // NaN is caught separately because std::clamp would pass it through to lround; it becomes
        // the row's minimum.
        return static_cast<int> (std::lround (std::isnan (v) ? entry.minimum : std::clamp (v, entry.minimum, entry.maximum)));
    }

    RigRouting Rig::readRouting() const noexcept
    {
        RigRouting r;
        r.on = raw (boardRow::on) > 0.5f;
        r.split = std::clamp (rawRounded (boardRow::split), 0, RigEngine::numSlots);
        r.oversampling = std::clamp (rawRounded (boardRow::oversampling), 0, 3);
        // Left at 0 here; prepare and switchTo fill it in through latencyFor once the routing is
        // taken into force.
        r.latencySamples = 0;
        return r;
    }

    int Rig::latencyFor (const RigRouting& r) const noexcept
    {
        if (! r.on)
            return 0;
        const auto oneChain = afterFilter.latencyFor (r.oversampling);
        // With the split at either end a single chain holds all the slots; anywhere between, the
        // signal passes through both and their delays add up.
        return r.split == 0 || r.split == RigEngine::numSlots ? oneChain : 2 * oneChain;
    }

    //==============================================================================
    void Rig::prepare (double newSampleRate, int)
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

        routing = readRouting();
        // Both chains are prepared before latencyFor is asked, since the answer comes from
        // afterFilter.
        beforeFilter.prepare (sampleRate, routing.oversampling);
        afterFilter.prepare (sampleRate, routing.oversampling);
        routing.latencySamples = latencyFor (routing);

        // Sized for two chains at oversampling 3, the highest setting readRouting returns, so that
        // a later switch on the audio thread need not grow the line.
        latencyLine.assign (static_cast<size_t> (std::max (1024, 2 * afterFilter.latencyFor (3) + 64)), 0.0f);
        latencyWrite = 0;

        // A new preparation takes the routing directly, without a fade, and drops any fade still
        // under way.
        fadeGain = 1.0f;
        fadeStep = 0.0f;
        fadingOut = false;
        publishedLatency.store (routing.latencySamples);
        applySlotSettings();
        parametersMoved.raise();   // the first block reads them again
    }

    void Rig::reset() noexcept
    {
        beforeFilter.reset();
        afterFilter.reset();
        std::fill (latencyLine.begin(), latencyLine.end(), 0.0f);
        latencyWrite = 0;
    }

    void Rig::update (qarn::audio::PreviewVoice& voice) noexcept
    {
        // The settings follow the parameters and the routing in force; the flag is taken before
        // they are read, so a move in between is read again at the next block.
        auto settingsDue = parametersMoved.take();
        if (settingsDue)
            wanted = readRouting();
        // The gain change per sample for a 5 ms ramp: at 48 kHz that is 240 samples, so 1/240. The
        // lower bound of one sample keeps the step at 1 or below.
        const auto step = 1.0f / std::max (fadeSeconds * static_cast<float> (sampleRate), 1.0f);

        // Compares what the parameters ask for with what is running. The difference persists over
        // the blocks of the fade, even though wanted is read again only after a parameter move.
        if (! wanted.runsLike (routing))
        {
            if (! fadingOut)
            {
                // This block still runs the old routing while the output fades out.
                fadingOut = true;
                fadeStep = -step;
            }
            else if (fadeGain <= 0.0f)
            {
                switchTo (wanted, voice);
                fadeStep = step;
                // The slots are shared out by the split in force, so they must be shared out again
                // after a switch even if no parameter moved in this block.
                settingsDue = true;
            }
        }
        else if (fadingOut && fadeGain <= 0.0f)
        {
            // The routing went back while it faded out: nothing to switch, only the fade back in.
            fadingOut = false;
            fadeStep = step;
        }

        if (settingsDue)
            applySlotSettings();
        // Set on each update, which also puts the insert back after switchTo has removed it. With
        // split 0 no slot lies before the filter, so the voice gets none.
        voice.setPreFilterInsert (routing.on && routing.split > 0 ? this : nullptr);
    }

    // Called by update once the gain has reached 0, so the cleared filters and delay line cannot
    // be heard as a cut.
    void Rig::switchTo (RigRouting next, qarn::audio::PreviewVoice& voice) noexcept
    {
        next.latencySamples = latencyFor (next);
        routing = next;
        publishedLatency.store (routing.latencySamples);
        reset();   // allocates nothing and takes no lock, so the audio thread may call it here

        // Note events the voice holds back for the old insert's latency take effect now.
        voice.setPreFilterInsert (nullptr);
        fadingOut = false;
    }

    void Rig::applySlotSettings() noexcept
    {
        RigSettings settings;
        for (int s = 0; s < RigEngine::numSlots; ++s)
        {
            auto& slot = settings.slots[static_cast<size_t> (s)];
            slot.type = rawRounded (boardRow::ofSlot (s, boardRow::slotType));
            slot.on = raw (boardRow::ofSlot (s, boardRow::slotOn)) > 0.5f;
            slot.drive = raw (boardRow::ofSlot (s, boardRow::slotDrive));
            slot.character = raw (boardRow::ofSlot (s, boardRow::slotCharacter));
            slot.levelDb = raw (boardRow::ofSlot (s, boardRow::slotLevel));
        }
        settings.mix = raw (boardRow::mix);
        settings.lowKeepHz = raw (boardRow::lowKeep);
        settings.gateDb = raw (boardRow::gate);
        settings.dcBlock = raw (boardRow::dcBlock) > 0.5f;
        settings.oversampling = routing.oversampling;   // changes only through a routing change
        settings.limiter = false;
        settings.inputDb = settings.outputDb = 0.0f;

        beforeSettings = afterSettings = settings;
        for (int s = 0; s < RigEngine::numSlots; ++s)
        {
            // Both chains keep the slot numbering, and the slots belonging to the other are
            // emptied. With split 2, the first chain keeps slots 0 and 1 and the second keeps 2
            // and up.
            auto& unused = s < routing.split ? afterSettings : beforeSettings;
            unused.slots[static_cast<size_t> (s)].type = 0;
        }

        // The input gain goes to the first chain that runs, the output gain and the limiter to the
        // last one.
        const auto beforeRuns = routing.on && routing.split > 0;
        const auto afterRuns = routing.on && routing.split < RigEngine::numSlots;
        const auto inputDb = raw (boardRow::input);
        const auto outputDb = raw (boardRow::output);
        const auto limiter = raw (boardRow::limiter) > 0.5f;

        beforeSettings.inputDb = inputDb;
        // The conditions keep a gain from being applied twice when both chains run. If only one
        // runs, it gets the input gain, the output gain and the limiter together.
        afterSettings.inputDb = beforeRuns ? 0.0f : inputDb;
        afterSettings.outputDb = outputDb;
        afterSettings.limiter = limiter;
        beforeSettings.outputDb = afterRuns ? 0.0f : outputDb;
        beforeSettings.limiter = afterRuns ? false : limiter;
    }

    //==============================================================================
    void Rig::processChain (RigEngine& engine, const RigSettings& settings, float* buffer, int n,
                            bool trackInput, bool trackOutput) noexcept
    {
        // The engine runs on the mono signal alone: the same result as feeding it the signal on
        // both channels and taking their mean, at half the cost.
        auto largestInput = 0.0f, largestOutput = 0.0f;
        auto limited = false;

        // The engine takes at most maxBlock samples per call, so longer buffers go through in
        // pieces; the peaks and the limiter flag are gathered over all of them and published once.
        for (int start = 0; start < n; start += RigEngine::maxBlock)
        {
            const auto m = std::min (RigEngine::maxBlock, n - start);
            engine.process (buffer + start, nullptr, m, settings);
            largestInput = std::max (largestInput, engine.inputPeak());
            largestOutput = std::max (largestOutput, engine.outputPeak());
            limited = limited || engine.limiterReductionDb() > limiterActiveDb;
        }

        if (trackInput)
            raiseTo (inputPeak, largestInput);
        if (trackOutput)
        {
            raiseTo (outputPeak, largestOutput);
            limiterWasActive.store (limited);
        }
    }

    int Rig::latencySamples() const noexcept
    {
        // Covers the chain before the filter alone, unlike routing.latencySamples, which counts
        // both chains when both run.
        return beforeFilter.latencyFor (routing.oversampling);
    }

    void Rig::process (float* buffer, int n) noexcept
    {
        const auto afterRuns = routing.on && routing.split < RigEngine::numSlots;
        // The input meter belongs to this chain whenever it runs; the output meter is left to the
        // second chain if that one follows.
        processChain (beforeFilter, beforeSettings, buffer, n, true, ! afterRuns);
    }

    void Rig::processAfterFilter (float* buffer, int n) noexcept
    {
        if (routing.on && routing.split < RigEngine::numSlots)
            processChain (afterFilter, afterSettings, buffer, n, routing.split == 0, true);
    }

    void Rig::applyFade (float* left, float* right, int n) noexcept
    {
        // Skips the work at rest. A fade out also starts at gain 1, but its step is negative, so
        // it gets past this test.
        if (fadeStep == 0.0f && fadeGain >= 1.0f)
            return;

        for (int i = 0; i < n; ++i)
        {
            // The gain carries over from block to block. After a fade out the clamp holds it at 0
            // and the output stays silent until update reverses the step.
            fadeGain = std::clamp (fadeGain + fadeStep, 0.0f, 1.0f);
            left[i] *= fadeGain;
            if (right != nullptr)
                right[i] *= fadeGain;
        }

        if (fadeGain >= 1.0f && fadeStep > 0.0f)
            fadeStep = 0.0f;
    }

    void Rig::delayToLatency (float* buffer, int n) noexcept
    {
        const auto delay = routing.latencySamples;
        const auto length = static_cast<int> (latencyLine.size());
        if (delay < 1 || length == 0)
            return;

        for (int i = 0; i < n; ++i)
        {
            // Written before it is read, and the index wraps around: in a line of 1024, a delay of
            // 100 at position 30 reads position 954.
            latencyLine[static_cast<size_t> (latencyWrite)] = buffer[i];
            auto read = latencyWrite - delay;
            if (read < 0)
                read += length;
            buffer[i] = latencyLine[static_cast<size_t> (read)];
            if (++latencyWrite >= length)
                latencyWrite = 0;
        }
    }

    //==============================================================================
    juce::RangedAudioParameter* Rig::parameter (int index) const noexcept
    {
        return isRow (index) ? parameters[static_cast<size_t> (index)] : nullptr;
    }

    float Rig::getValue (int index) const noexcept
    {
        const auto* p = parameter (index);
        return p != nullptr ? qarn::params::denormalisedValue (*p) : 0.0f;
    }

    void Rig::setValue (int index, float value)
    {
        auto* p = parameter (index);
        if (p == nullptr || ! std::isfinite (value))
            return;

        // The gesture marks the change as one complete edit for the host. The value arrives in the
        // row's own units and is normalised for the parameter.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));   // snapped to the range's steps first
        p->endChangeGesture();
    }

    int Rig::slotType (int slot) const noexcept
    {
        if (! isSlot (slot))
            return 0;
        return static_cast<int> (std::lround (getValue (boardRow::ofSlot (slot, boardRow::slotType))));
    }

    void Rig::setSlotType (int slot, int type)
    {
        if (! isSlot (slot))
            return;

        setValue (boardRow::ofSlot (slot, boardRow::slotType), static_cast<float> (type));
        // Choosing a pedal also turns the board on; emptying a slot leaves the switch as it is.
        if (type != 0 && getValue (boardRow::on) < 0.5f)
            setValue (boardRow::on, 1.0f);
    }

    void Rig::swapSlots (int a, int b)
    {
        if (a == b || ! isSlot (a) || ! isSlot (b))
            return;

        for (int field = 0; field < boardRow::fieldsPerSlot; ++field)
        {
            const auto rowA = boardRow::ofSlot (a, field), rowB = boardRow::ofSlot (b, field);
            // Both values are read before either is written, as the first write replaces one of
            // them.
            const auto valueA = getValue (rowA), valueB = getValue (rowB);
            setValue (rowA, valueB);
            setValue (rowB, valueA);
        }
    }

    void Rig::moveSlot (int from, int to)
    {
        if (from == to || ! isSlot (from) || ! isSlot (to))
            return;

        const auto towards = to > from ? 1 : -1;
        for (int field = 0; field < boardRow::fieldsPerSlot; ++field)
        {
            const auto moved = getValue (boardRow::ofSlot (from, field));
            // Shifts the slots between by one place towards from. Moving 1 to 3 copies slot 2 into
            // 1 and 3 into 2, then puts the saved value in 3; each slot is read before it is
            // overwritten.
            for (int s = from; s != to; s += towards)
                setValue (boardRow::ofSlot (s, field), getValue (boardRow::ofSlot (s + towards, field)));
            setValue (boardRow::ofSlot (to, field), moved);
        }
    }

    float Rig::takeInputPeakDb() noexcept
    {
        return takePeakDb (inputPeak);
    }

    float Rig::takeOutputPeakDb() noexcept
    {
        return takePeakDb (outputPeak);
    }

    double Rig::latencyMs() const noexcept
    {
        if (sampleRate <= 0.0)
            return 0.0;
        return static_cast<double> (currentLatency()) * 1000.0 / sampleRate;
    }

}   // namespace stomp
