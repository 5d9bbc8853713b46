// Builders and measurements shared by the pedal-board tests.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/Pedal.h"
#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/RigEngine.h"

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace stomp::test
{

    constexpr double twoPi = 6.283185307179586;

    /** Catalog ids by name. */
    enum : int
    {
        rodent = 1,
        chainsaw,
        fold,
        warm,
        tape,
        iron,
        glitch,
        tweed,
        chime,
        stack,
        lead,
        modern,
        push,
        filter,
        eq
    };

    /** Uniform white noise in -amplitude..amplitude, the same for the same seed. */
    inline std::vector<float> noise (size_t length, float amplitude, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-amplitude, amplitude);
        std::vector<float> s (length);
        for (auto& x : s)
            x = d (rng);
        return s;
    }

    /** A pedal of a catalog type, allocated for maxRate, prepared at rate and reset, as the chain does. */
    inline std::unique_ptr<dsp::Pedal> makePedal (int id, double rate, double maxRate = 0.0)
    {
        auto pedal = findPedalType (id)->create();
        pedal->allocate (maxRate > 0.0 ? maxRate : rate, 256);
        pedal->prepare (rate);
        pedal->reset();
        return pedal;
    }

    /** Runs a mono signal through a pedal (the same on both channels) in blocks; returns the left channel. */
    inline std::vector<float> runPedal (dsp::Pedal& pedal, const std::vector<float>& input, float drive,
                                        float character, int blockSize = 64)
    {
        std::vector<float> left (input), right (input);
        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            const auto n = std::min (static_cast<size_t> (blockSize), input.size() - start);
            pedal.process (left.data() + start, right.data() + start, static_cast<int> (n), drive, character);
        }
        return left;
    }

    inline std::vector<float> sine (double frequency, double rate, float amplitude, size_t length)
    {
        std::vector<float> s (length);
        for (size_t i = 0; i < length; ++i)
            s[i] = amplitude * static_cast<float> (std::sin (twoPi * frequency * static_cast<double> (i) / rate));
        return s;
    }

    inline double rms (const std::vector<float>& s, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < s.size(); ++i)
            sum += static_cast<double> (s[i]) * static_cast<double> (s[i]);
        return std::sqrt (sum / static_cast<double> (s.size() - from));
    }

    /** Steady-state gain of a sine through a fresh pedal, in dB: 0.3 s to settle, then 0.2 s measured. */
    inline double sineGainDb (int id, double rate, double frequency, float amplitude, float drive, float character,
                              const std::function<void (dsp::Pedal&)>& setUp = {})
    {
        auto pedal = makePedal (id, rate);
        if (setUp)
            setUp (*pedal);
        const auto length = static_cast<size_t> (0.5 * rate);
        const auto settle = static_cast<size_t> (0.3 * rate);
        const auto input = sine (frequency, rate, amplitude, length);
        const auto output = runPedal (*pedal, input, drive, character);
        return 20.0 * std::log10 (rms (output, settle) / rms (input, settle));
    }

    /** The exact magnitude of a designed section at a frequency, in dB. */
    inline double magnitudeDb (const dsp::Biquad& s, double frequency, double rate)
    {
        const auto z = std::polar (1.0, -twoPi * frequency / rate);   // z^-1
        const auto num = static_cast<double> (s.b0) + static_cast<double> (s.b1) * z + static_cast<double> (s.b2) * z * z;
        const auto den = 1.0 + static_cast<double> (s.a1) * z + static_cast<double> (s.a2) * z * z;
        return 20.0 * std::log10 (std::abs (num / den));
    }

    inline double designedDb (dsp::BiquadType type, double f, double q, double gainDb, double rate, double probe)
    {
        dsp::Biquad s;
        dsp::designBiquad (s, type, f, q, gainDb, rate);
        return magnitudeDb (s, probe, rate);
    }

    /** Runs a stereo signal through a chain in pieces of at most 32 samples, as the board host does. */
    inline void runChain (RigEngine& engine, std::vector<float>& left, std::vector<float>& right,
                          const RigSettings& settings, int pieceSize = RigEngine::maxBlock)
    {
        for (size_t start = 0; start < left.size(); start += static_cast<size_t> (pieceSize))
        {
            const auto n = std::min (static_cast<size_t> (pieceSize), left.size() - start);
            engine.process (left.data() + start, right.data() + start, static_cast<int> (n), settings);
        }
    }

    /** Settings with every slot holding the given type, the other knobs at their defaults. */
    inline RigSettings allSlots (int type, float drive = 0.5f, float character = 0.5f)
    {
        RigSettings s;
        for (auto& slot : s.slots)
        {
            slot.type = type;
            slot.drive = drive;
            slot.character = character;
        }
        return s;
    }

}   // namespace stomp::test
