// The monophonic 303-style voice that auditions patterns and played notes.
#pragma once

#include <array>
#include <cstdint>

#include "sound/SoundSettings.h"
#include "sound/ClassicLadder.h"
#include "sound/DiodeLadder.h"
#include "sound/Filter303Maps.h"

namespace qarn::audio
{
    class EffectsChain;
    class PreFilterInsert;

    /** What one render call (or, with an insert, one accent change) fixes for its samples. */
    struct VoiceBlockControls
    {
        bool model303 = false;           // the 303 filter in version 2 or higher
        float targetGain = 0.5f;         // level with the accent boost, linear
        float accentAttackCoef = 0.0f;   // 0 in the classic filter: it uses its own rates
        float accentReleaseCoef = 0.0f;
        float envModOct = 0.0f;     // filter-envelope depth in octaves, accent included
        float accentDepth = 0.0f;   // the accent knob as the accent envelope follows it
        double glideCoef = 1.0;     // per sample, on log2 of the pitch
        float pulseWidth = 0.5f;
    };

    /** The voice's fixed times in seconds, corners and factors, one set for every rate. */
    struct VoiceTuning
    {
        static constexpr double attackSeconds = 0.003;         // the amplitude envelope's linear rise
        static constexpr double decaySeconds = 1.2;            // its decay time constant, classic filter
        static constexpr double decaySeconds303 = 2.0;         // and in the 303 model (version 2 and up)
        static constexpr double releaseSeconds = 0.004;        // release time constant
        static constexpr float releaseEndLevel = 1.0e-5f;      // a release ends in silence below this
        static constexpr double smoothingSeconds = 0.005;      // cutoff, resonance, level and polarity
        static constexpr double modelFadeSeconds = 0.007;      // the cross-fade between the filter models
        static constexpr float modelFadeEnd = 1.0e-4f;         // the fade snaps to its end this close to it
        static constexpr double accentAttackSeconds = 0.015;   // the classic filter's accent envelope
        static constexpr double accentReleaseSeconds = 0.25;
        static constexpr float accentGain = 1.0f;            // level boost per unit of accent, classic filter
        static constexpr double glideTimeConstants = 3.0;    // the set glide time spans this many
        static constexpr double glideFloorSeconds = 0.001;   // the shortest glide time constant
        static constexpr float pulseWidth = 0.5f;            // classic filter
        static constexpr float pulseWidth303 = 0.45f;
        static constexpr float driveInputScale = 0.3f;                             // the borrowed drive's inputScale
        static constexpr double preHighPassRadiansPerSecond = 279.6017461694913;   // 2 pi x 44.5 Hz, before the diode ladder
        static constexpr double dcBlockRadiansPerSecond = 152.05308443374582;      // 2 pi x 24.2 Hz, behind it
        static constexpr double postLowPassRatio = 4.191;                          // the 303 model's low-pass, times the ladder's cutoff
        static constexpr double postLowPassHighestShare = 0.45;                    // of the rate
        static constexpr float postLowPassMix = 0.698f;                            // its share of the output, times the ladder's resonance
        static constexpr float outputScale = 0.5f;
        /** The diode ladder's voicing in the classic voice (where it sounds as the version-1 303
            filter) and in the 303 model from version 2 on. */
        static constexpr DiodeLadder::Constants ladder { 1.0, 0.4, 0.0, 0.0, 150.0 };
        static constexpr DiodeLadder::Constants ladder303 { 1.03, 0.343, 0.33, 0.053, 44.3 };
    };

    /** The preview voice: a band-limited saw or pulse oscillator with exponential glide, an
        optional drive borrowed from an effects chain, an optional insert before the filter, the
        classic ladder or the 303 diode-ladder model (cross-faded over about 7 ms when the model
        changes), an amplitude envelope, and the level, polarity and a fixed factor 0.5.

        Settings arrive as a whole record every block; every audible change is smoothed here, so a
        settings change never clicks. Settings are held to wide limits that every parameter value
        passes, so a record filled by hand cannot drive the voice to infinity.

        With an insert of latency L the oscillator follows a note at once, while the envelopes,
        the filter and the accent follow L samples later, when that signal leaves the insert;
        the waiting note events sit in a ring of 64 (a full ring applies them all at once).

        Threads: audio thread only; nothing here allocates, locks or waits. */
    class PreviewVoice
    {
    public:
        PreviewVoice() noexcept;

        /** Audio stopped. Sets the rate everywhere (not positive counts as 44100 Hz), makes the
            rate's constants and clears the state as reset does. */
        void prepare (double sampleRate) noexcept;
        /** Silence and a clean filter, the pitch back at its start; waiting events stay queued. */
        void reset() noexcept;

        /** Takes the block's settings (values that are not numbers become the limits' low ends). */
        void setSettings (const VoiceSettings& s) noexcept;
        [[nodiscard]] const VoiceSettings& getSettings() const noexcept { return settings; }

        /** Overwrites n mono samples. */
        void render (float* buffer, int n) noexcept;

        /** Nothing when unchanged; otherwise every waiting event is applied at once first. */
        void setPreFilterInsert (PreFilterInsert* newInsert) noexcept;
        /** The chain whose drive stage runs on every oscillator sample (null: none). */
        void setDriveLender (EffectsChain* lender) noexcept { driveLender = lender; }

        // Notes are MIDI note numbers 0-127. The processor calls these between render calls,
        // at the sample the event falls on.
        void noteOn (int note, bool accent) noexcept;
        void slideTo (int note, bool accent) noexcept;
        void release() noexcept;
        /** A pattern step: glides when slide is set and a note already holds the gate or a key. */
        void playNote (int note, bool accent, bool slide) noexcept;
        void gateOff() noexcept;
        /** A key: legato while another key or a pattern note holds; the newest key sounds. */
        void pressNote (int note, bool accent) noexcept;
        /** Releasing the newest key glides back to the one held before it. */
        void releaseNote (int note) noexcept;
        void allNotesOff() noexcept;

        /** Filter-envelope decay time in seconds for a note start with these settings. */
        [[nodiscard]] static double filterDecaySeconds (const VoiceSettings& s, bool accent) noexcept;

        /** A look at the voice's state, for tests and meters. */
        struct Probe
        {
            int envelopeStage;   // 0 idle, 1 attack, 2 decay, 3 release
            float envelopeLevel;
            float filterEnvelopeLevel;
            double pitch;   // log2 of the frequency in Hz
            double targetPitch;
            double phase;
            bool accent;
            float modelMix;   // 0 classic ladder only .. 1 303 model only
            int heldCount;
            int queuedEvents;
            std::uint64_t sampleCounter;
        };
        [[nodiscard]] Probe probe() const noexcept;

    private:
        /** What a waiting note event does once it falls due. */
        enum class VoiceEventKind : std::int32_t
        {
            noteStart,
            slide,
            release
        };

        struct VoiceEvent
        {
            std::int64_t dueSample;
            VoiceEventKind kind;
            bool accent;
        };

        /** Where the amplitude envelope stands; the probe gives it as its number. */
        enum class EnvelopeStage : std::int32_t
        {
            idle = 0,
            attack = 1,
            decay = 2,
            releasing = 3
        };

        /** What the filters need of one sounding sample, worked out before they run: a chunk's
            controls are made first, then the filters run over the chunk. */
        struct FilterSample
        {
            int index;                                     // position in the chunk
            float envelope, gain, polarity;                // the output factors, applied after the filter
            bool clearFilters, clearDiode, clearClassic;   // state to clear before this sample
            float modelMix;
            float classicCutoff, classicResonance;
            float ladderResonance;
        };
        static constexpr int chunkSize = 32;

        void renderChunk (float* out, int m, VoiceBlockControls& c, bool& seenAccent) noexcept;
        /** True when the envelope is idle and the glide, the smoothers and the filter envelope
            stand still, so that a chunk without an insert is silence and nothing else. */
        [[nodiscard]] bool idleAndSettled (const VoiceBlockControls& c) const noexcept;
        void queueEvent (VoiceEventKind kind, bool accent) noexcept;
        void applyDueEvents() noexcept;
        void startEnvelopes (bool accent) noexcept;
        /** The controls for the settings, the last accent and the rate: remade (with the
            amplitude decay and the ladder's constants they set) only when one of them changed. */
        [[nodiscard]] const VoiceBlockControls& blockControls() noexcept;
        [[nodiscard]] VoiceBlockControls makeBlockControls() noexcept;
        /** Which smoothers move in a chunk. One at rest stays so for every sample of it (see
            stepLeavesUnchanged), so its step is left out; curve says whether the cutoff curve's
            knob or the resonance moves, so that the curve needs checking past the first sample. */
        struct MovingSmoothers
        {
            bool cutoff, resonance, gain, polarity, logNorm, paramNorm, curve;
        };
        [[nodiscard]] MovingSmoothers movingSmoothers (const VoiceBlockControls& c) const noexcept;

        // The sample loop's steps, inline in it so that its states can stay in registers.
        [[nodiscard, gnu::always_inline]] inline float oscillatorSample (float pulseWidth) noexcept;
        [[gnu::always_inline]] inline void glideStep (const VoiceBlockControls& c) noexcept;
        [[nodiscard, gnu::always_inline]] inline bool advanceEnvelopes (const VoiceBlockControls& c, const MovingSmoothers& moving) noexcept;
        /** The controls of one sounding sample, and the diode ladder's cutoff as the exponent and
            scale of cutoffHzOfExponents (a stand-in while the ladder is faded out). The cutoff
            curve is checked once in a chunk (curveChecked), and again only while what it rests
            on moves. */
        [[gnu::always_inline]] inline void filterControls (FilterSample& f, const VoiceBlockControls& c, const MovingSmoothers& moving,
                                                           bool& curveChecked, float& cutoffExponent, float& cutoffScale) noexcept;
        /** Both ladders and the filters around them back to silence, for a note after silence. */
        void clearFilters() noexcept;
        [[nodiscard]] float filterTick (float input, const FilterSample& f, const DiodeLadder::CutoffTerms& ladder,
                                        float postLowPassCoef, const VoiceBlockControls& c) noexcept;
        /** The filter stage of a chunk whose every sounding sample runs the diode ladder alone
            and clears nothing: filterTick's work on the ladder's branch, its states held in
            locals. False, with nothing changed but out, when the ladder met a value that is not
            finite somewhere in the chunk; the caller then runs filterTick over the chunk. */
        template <bool model303>
        [[nodiscard]] bool ladderAlone (float* out, const FilterSample* sounding, const float* input,
                                        const DiodeLadder::CutoffTerms* ladder, const float* postLowPassCoefs, int count) noexcept;
        void enterRelease() noexcept;

        PreFilterInsert* insert = nullptr;
        std::array<VoiceEvent, 64> events {};
        int eventHead = 0;
        int eventCount = 0;
        std::uint64_t sampleCounter = 0;
        std::array<float, chunkSize> chunk {};   // the oscillator's chunk, handed to the insert
        double sampleRate = 44100.0;
        VoiceSettings settings;

        double phase = 0.0;
        double increment = 0.0;           // per sample, for incrementPitch
        double incrementPitch = -1.0e9;   // the pitch the increment was made for

        EnvelopeStage envelopeStage = EnvelopeStage::idle;
        float envelopeLevel = 0.0f;
        float attackStep = 0.0f;
        float decayCoef = 0.0f;
        float releaseCoef = 0.0f;
        double decayTimeFor = 1.2;   // s; the amplitude decay time decayCoef was made for

        struct FilterEnvelope
        {
            double sampleRate = 44100.0;
            float level = 0.0f;
            float decayCoef = 0.0f;
        } filterEnv;

        ClassicLadder classic;
        EffectsChain* driveLender = nullptr;
        DiodeLadder diode;

        float preHighPass = 0.0f, preHighPassCoef = 0.0f;
        float dcState = 0.0f, dcCoef = 0.0f;
        float accentLevel = 0.0f, accentAttackCoef = 0.0f, accentReleaseCoef = 0.0f;
        float smoothedLogNorm = 0.5f;
        float modelMix = 0.0f, modelMixCoef = 0.0f;
        float smoothedParamNorm = 0.5f;
        float postLowPass = 0.0f;
        bool clearFiltersPending = false;   // a note started after silence; the filters start clean

        // The model's cutoff curve and ladder resonance for the knob values they were made for;
        // remade when a knob moves or new settings arrive.
        CutoffCurve curve;
        float curveCutoff = -1.0f, curveEnvMod = -1.0f, curveResonance = -1.0f, curveLadderResonance = 0.0f;
        bool curveModel303 = false, curveValid = false;

        double pitch = 0.0, targetPitch = 0.0;
        bool lastAccent = false;

        VoiceBlockControls keptControls;
        bool keptControlsAccent = false, keptControlsValid = false;   // invalid after new settings or a new rate

        float smoothedCutoff = 500.0f, smoothedResonance = 0.6f, smoothedGain = 0.5f, smoothedPolarity = 1.0f;
        float smoothingCoef = 0.0f;

        std::array<int, 16> heldNotes {};
        int heldCount = 0;
        bool gate = false;
    };
}
