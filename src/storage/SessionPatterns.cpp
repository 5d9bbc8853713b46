// The pattern content of the session state and its strict reader.
#include "storage/SessionPatterns.h"

#include "domain/PatternText.h"
#include "midimap/MidiMapTree.h"
#include "storage/SessionStateIds.h"
#include "storage/StateProperties.h"
#include "textio/StoredText.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qarn
{
    namespace ids = stateids;

    namespace
    {
        using SlotRecord = std::array<bool, slotCount>;

        // The 16 low bits, one for each stored step. Bits above them do not count when a writer
        // decides whether a slot has anything to store.
        constexpr std::uint32_t storedStepBits = 0xffffu;

        std::size_t at (int slot) noexcept
        {
            return static_cast<std::size_t> (slot);
        }

        juce::String containerTag (const juce::Identifier& container)
        {
            return "<" + container.toString() + ">";
        }

        /** A refusal of the session: the sentence after the lead all refusals begin with. */
        juce::String refusal (const juce::String& sentence)
        {
            return sessionStateLead + sentence;
        }

        SessionStepRead refusedStep (const juce::String& sentence)
        {
            return refusedRead<SessionState> (refusal (sentence));
        }

        /** The "index" of a child of a per-slot container: absent gives the container's own
            sentence, out of range the whole-number one, a slot the container named before
            "<container> has slot n twice.". Marks the slot read in named. */
        Read<int> readSlotIndex (const juce::ValueTree& child, const juce::Identifier& container, const juce::String& missing,
                                 SlotRecord& named)
        {
            // The missing index is caught here, before the number is read, so that the container's
            // own sentence is given and the fallback of 0 below cannot pass for slot 0.
            if (! child.hasProperty (ids::index))
                return refusedRead<int> (refusal (missing));

            const auto index = readWholeNumber (child, ids::index, 0, slotCount - 1, 0);
            if (! index.value)
                return index;

            const auto slot = *index.value;
            // The slot is a valid array index by now, as the range was checked above. A second
            // child for a slot refuses the session instead of replacing the first.
            if (named[at (slot)])
                return refusedRead<int> (refusal (containerTag (container) + " has slot " + juce::String (slot) + " twice."));

            named[at (slot)] = true;
            return index;
        }

        /** For every child of that type in the container (other children are skipped), reads its
            index, then its value with readSlot (child, slot, session), which gives a Read record,
            and hands the value to store (session, slot, value); stops at the first refusal. */
        template <typename ReadSlot, typename Store>
        SessionStepRead readSlotChildren (const juce::ValueTree& container, const juce::Identifier& childType,
                                          const juce::String& missing, SessionState session, ReadSlot&& readSlot, Store&& store)
        {
            // The session is taken by value and handed back only when the whole container has
            // passed, so a refusal returns no half-read session. The record of named slots starts
            // afresh for each container.
            SlotRecord named {};
            for (const auto& child : container)
            {
                if (! child.hasType (childType))
                    continue;

                const auto slot = readSlotIndex (child, container.getType(), missing, named);
                if (! slot.value)
                    return refusedRead<SessionState> (slot.error);

                // The reader sees the session as const and can take the slot's present value as
                // its starting point; changing the session is left to store, which runs only after
                // the child has passed.
                auto read = readSlot (child, *slot.value, std::as_const (session));
                if (! read.value)
                    return refusedRead<SessionState> (read.error);
                store (session, *slot.value, std::move (*read.value));
            }
            return { std::move (session), {} };
        }

        /** Digits read from the start of the text, up to the first other character; held below
            10000 so that a long run cannot overflow. */
        int leadingNumber (juce::CharPointer_UTF8 p)
        {
            // Text without a leading digit gives 0, so callers check the characters themselves.
            // "12a" gives 12. As n is at most 10000 before each step, the largest value worked out
            // is 10000 * 10 + 9 = 100009, well inside an int.
            int n = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                n = std::min (n * 10 + static_cast<int> (*p - '0'), 10000);
            return n;
        }

        //==============================================================================
        juce::ValueTree writeMemory (const SessionState& session)
        {
            juce::ValueTree memory (ids::Memory);
            // readMemory refuses a current slot outside the range, so it is clamped here to keep
            // the written session readable.
            memory.setProperty (ids::currentSlot, std::clamp (session.currentSlot, 0, slotCount - 1), nullptr);

            // Empty slots are not written. On reading, a <Slot> child is what marks its slot as
            // filled, so writing an unfilled one would turn it into a filled one.
            for (int slot = 0; slot < slotCount; ++slot)
                if (session.slotFilled[at (slot)])
                    memory.appendChild (juce::ValueTree (ids::Slot, { { ids::index, slot } },
                                                         { writePatternElement (session.slots[at (slot)]) }),
                                        nullptr);
            return memory;
        }

        juce::ValueTree writeScales (const SessionState& session)
        {
            juce::ValueTree scales (ids::Scales);

            if (session.scaleUnsetSlots != 0)
            {
                juce::StringArray numbers;
                // Bit n of the 64-bit set stands for slot n: with bits 0 and 5 set the attribute
                // reads "0,5". With no bit set the attribute is left off.
                for (int slot = 0; slot < slotCount; ++slot)
                    if (((session.scaleUnsetSlots >> slot) & 1u) != 0)
                        numbers.add (juce::String (slot));
                scales.setProperty (ids::unset, numbers.joinIntoString (","), nullptr);
            }

            // The root is wrapped into 0 to 11 and the mask cut to its 12 low bits, the ranges
            // readScaleList accepts. A root of -1 becomes (-1 + 12) % 12 = 11, and 14 becomes 2.
            for (int slot = 0; slot < slotCount; ++slot)
                if (const auto& scale = session.slotScales[at (slot)])
                    scales.appendChild (juce::ValueTree (ids::Scale, { { ids::index, slot },
                                                                       { ids::scaleRoot, ((scale->root % 12) + 12) % 12 },
                                                                       { ids::scaleMask, static_cast<int> (scale->mask & 0x0fffu) } }),
                                        nullptr);
            return scales;
        }

        juce::ValueTree writeOctaves (const SessionState& session)
        {
            juce::ValueTree octaves (ids::Octaves);

            for (int slot = 0; slot < slotCount; ++slot)
            {
                const auto& bands = session.octaveBands[at (slot)];
                // A slot with no band set has no element. As soon as one band is set, the whole
                // row is written, since the reader counts 16 items and takes each by its position.
                if (std::all_of (bands.begin(), bands.end(), [] (auto band)
                                 { return band == domain::unsetOctaveBand; }))
                    continue;

                juce::StringArray bandTexts;
                // The unset marker is tested before the clamp, which would otherwise turn it into
                // a real band. Other values are held to -1 to 4, the range the reader's sentence
                // names.
                for (const auto band : bands)
                    bandTexts.add (band == domain::unsetOctaveBand ? juce::String ("x")
                                                                   : juce::String (std::clamp<int> (band, -1, 4)));
                octaves.appendChild (juce::ValueTree (ids::Slot, { { ids::index, slot },
                                                                   { ids::bands, bandTexts.joinIntoString (",") } }),
                                     nullptr);
            }
            return octaves;
        }

        bool hasStoredLock (const domain::StepLocks& locks) noexcept
        {
            // One bit in one plane is enough to store the slot, and writeLocks then writes all
            // five planes, including those that are all zero.
            return ((locks.note | locks.accent | locks.slide | locks.tie | locks.octave) & storedStepBits) != 0;
        }

        juce::ValueTree writeLocks (const SessionState& session)
        {
            juce::ValueTree locks (ids::Locks);

            for (int slot = 0; slot < slotCount; ++slot)
            {
                const auto& planes = session.locks[at (slot)];
                if (hasStoredLock (planes))
                    locks.appendChild (juce::ValueTree (ids::Slot, { { ids::index, slot },
                                                                     { ids::note, stepBitString (planes.note) },
                                                                     { ids::accent, stepBitString (planes.accent) },
                                                                     { ids::slide, stepBitString (planes.slide) },
                                                                     { ids::tie, stepBitString (planes.tie) },
                                                                     { ids::octave, stepBitString (planes.octave) } }),
                                       nullptr);
            }
            return locks;
        }

        juce::ValueTree writeMutes (const SessionState& session)
        {
            juce::ValueTree mutes (ids::Mutes);

            // A slot with no mute among its 16 steps gets no element. If no slot has one, the
            // container stays empty and appendSessionPatterns leaves it out.
            for (int slot = 0; slot < slotCount; ++slot)
                if (const auto mask = session.muteMasks[at (slot)]; (mask & storedStepBits) != 0)
                    mutes.appendChild (juce::ValueTree (ids::Slot, { { ids::index, slot }, { ids::steps, stepBitString (mask) } }),
                                       nullptr);
            return mutes;
        }

        /** "unit" for a pattern that came from the unit, "file" for one from a file; nothing for
            any other origin, whose source is then not stored. */
        juce::String originText (SlotOrigin origin)
        {
            return origin == SlotOrigin::unit ? "unit" : origin == SlotOrigin::file ? "file"
                                                                                    : "";
        }

        juce::ValueTree writeSources (const SessionState& session)
        {
            juce::ValueTree sources (ids::Sources);

            // The origin text is tested along with the source because readSources accepts only
            // "unit" and "file"; a source stored with an empty origin would refuse the session.
            for (int slot = 0; slot < slotCount; ++slot)
                if (const auto& source = session.slotSources[at (slot)]; source && originText (source->origin).isNotEmpty())
                    sources.appendChild (juce::ValueTree (ids::Source, { { ids::index, slot }, { ids::origin, originText (source->origin) } },
                                                          { writePatternElement (source->pattern) }),
                                         nullptr);
            return sources;
        }

        /** The mapping tree, without the mappings the mapping reader would refuse (an entry out
            of range, a target of no known form, a target mapped a second time): one of them would
            otherwise refuse the whole session when it is opened again. */
        juce::ValueTree writeMidiMap (const std::vector<MidiMapping>& mappings)
        {
            std::vector<MidiMapping> read;
            // The usual case: the reader itself judges the whole tree, and an empty answer means
            // it found no problem. What it reads into the vector is not used.
            if (auto tree = midiMapToValueTree (mappings); readMidiMap (tree, read).isEmpty())
                return tree;

            // The list is rebuilt one mapping at a time, and the newest is taken out again when
            // the reader refuses the tree with it. Of two mappings for the same target the earlier
            // one therefore stays. Each step reads all the mappings kept so far, so this path
            // costs more as the list grows.
            std::vector<MidiMapping> kept;
            for (const auto& mapping : mappings)
            {
                kept.push_back (mapping);
                if (readMidiMap (midiMapToValueTree (kept), read).isNotEmpty())
                    kept.pop_back();
            }
            // With nothing kept, the result is an invalid tree, which appendSessionPatterns tests
            // for before it appends.
            return kept.empty() ? juce::ValueTree() : midiMapToValueTree (kept);
        }

        //==============================================================================
        SessionStepRead readMemory (const juce::ValueTree& memory, SessionState session)
        {
            // The session's own current slot is handed in as the fallback value. The range check
            // matters later: readSessionPatterns uses the result as an array index without
            // checking it again.
            const auto current = readWholeNumber (memory, ids::currentSlot, 0, slotCount - 1, session.currentSlot);
            if (! current.value)
                return refusedRead<SessionState> (current.error);
            session.currentSlot = *current.value;

            return readSlotChildren (
                memory, ids::Slot, "a <Slot> in <Memory> has no " + quoted ("index") + ".", std::move (session),
                [] (const juce::ValueTree& child, int slot, const SessionState&) -> Read<domain::Pattern>
                {
                    const auto element = child.getChildWithName (ids::Pattern);
                    if (! element.isValid())
                        return refusedRead<domain::Pattern> (refusal ("<Slot index=" + quoted (juce::String (slot)) + "> holds no <Pattern>."));

                    // The element is read over an empty pattern, not over what the slot held, so
                    // nothing of the slot's former pattern shows through where an attribute is
                    // missing.
                    const auto read = readPatternElement (element, domain::makeEmptyPattern());
                    if (! read.pattern)
                        return refusedRead<domain::Pattern> (read.error + " (memory slot " + juce::String (slot) + ")");

                    // A pattern can be well formed as an element and still break the rules of the
                    // domain, so it is validated as a second step. An empty reason means valid.
                    if (const auto reason = domain::validatePattern (*read.pattern); ! reason.empty())
                        return refusedRead<domain::Pattern> (refusal ("memory slot " + juce::String (slot) + " is not valid: " + juce::String (reason)));
                    return { read.pattern, {} };
                },
                [] (SessionState& into, int slot, domain::Pattern pattern)
                {
                    // Pattern and filled flag are set together. Slots the memory does not name
                    // keep what the session passed in had for them.
                    into.slots[at (slot)] = pattern;
                    into.slotFilled[at (slot)] = true;
                });
        }

        SessionStepRead readUnsetScales (const juce::ValueTree& scales, SessionState session)
        {
            if (! scales.hasProperty (ids::unset))
                return { std::move (session), {} };

            const auto text = scales.getProperty (ids::unset).toString();
            // Empty items are skipped, so "3,,5" marks slots 3 and 5, and an empty attribute marks
            // none.
            for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
            {
                const auto item = token.trim();
                if (item.isEmpty())
                    continue;

                // An item with any character but digits is given slotCount, which is one past the
                // last slot, so that one test below refuses both "x" and "64". A very long number
                // is capped at 10000 and refused by the same test.
                const auto slot = item.containsOnly ("0123456789") ? leadingNumber (item.getCharPointer()) : slotCount;
                if (slot >= slotCount)
                    return refusedStep ("<Scales unset=" + quoted (text) + "> has " + quoted (item) + ", not a slot 0-63.");

                // The 1 has to be 64 bits wide, because slots 32 to 63 would shift past the end of
                // an int. Naming a slot twice only sets its bit again and is no refusal here.
                session.scaleUnsetSlots |= std::uint64_t { 1 } << slot;
            }
            return { std::move (session), {} };
        }

        SessionStepRead readScaleList (const juce::ValueTree& scales, SessionState session)
        {
            SlotRecord named {};
            for (const auto& child : scales)
            {
                if (! child.hasType (ids::Scale))
                    continue;

                // Presence is checked for all three attributes before their values are read, so
                // the locals set to 0 below cannot stand in for a missing one.
                if (! child.hasProperty (ids::index) || ! child.hasProperty (ids::scaleRoot) || ! child.hasProperty (ids::scaleMask))
                    return refusedStep ("a <Scale> in <Scales> needs index, scaleRoot and scaleMask.");

                int slot = 0, root = 0, mask = 0;
                // The three reads share one PropertyReads, and a single passed() at the end
                // answers for them all. The ranges match what writeScales produces.
                if (PropertyReads reads (child); ! reads.wholeNumber (ids::index, 0, slotCount - 1, slot).wholeNumber (ids::scaleRoot, 0, 11, root).wholeNumber (ids::scaleMask, 0, 4095, mask).passed())
                    return refusedRead<SessionState> (reads.error());

                if (named[at (slot)])
                    return refusedStep ("<Scales> has slot " + juce::String (slot) + " twice.");
                named[at (slot)] = true;

                // Only the slot's scale is set here. A bit that readUnsetScales set for the same
                // slot stays as it is.
                session.slotScales[at (slot)] = domain::ScaleSpec { root, static_cast<std::uint16_t> (mask) };
            }
            return { std::move (session), {} };
        }

        using Bands = std::array<std::int8_t, 16>;

        SessionStepRead readOctaves (const juce::ValueTree& octaves, SessionState session)
        {
            return readSlotChildren (
                octaves, ids::Slot, "a <Slot> in <Octaves> needs an index.", std::move (session),
                [] (const juce::ValueTree& child, int slot, const SessionState& read) -> Read<Bands>
                {
                    // A missing attribute gives empty text and so 0 bands, which is refused. An
                    // empty item between commas still counts as one of the 16 and is refused by
                    // the check of its step, so later bands cannot move up a place.
                    const auto bandTexts = juce::StringArray::fromTokens (child.getProperty (ids::bands).toString(), ",", "");
                    if (bandTexts.size() != 16)
                        return refusedRead<Bands> (refusal ("<Octaves> slot " + juce::String (slot) + " has " + juce::String (bandTexts.size()) + " bands; it must have 16 (" + quoted ("x") + " for none)."));

                    // A local copy is filled, so a refusal at a later step leaves the session's
                    // bands as they were.
                    auto bands = read.octaveBands[at (slot)];
                    for (int k = 0; k < 16; ++k)
                    {
                        const auto item = bandTexts[k].trim();
                        if (item == "x")
                        {
                            bands[at (k)] = domain::unsetOctaveBand;
                            continue;
                        }

                        // An optional minus sign, then the digits up to the first other character.
                        auto p = item.getCharPointer();
                        // For "-1" the sign is noted and passed over, leadingNumber reads 1 and
                        // the result is -1; for "3" it reads 3 directly.
                        const bool negative = *p == '-';
                        if (negative)
                            ++p;
                        const auto band = negative ? -leadingNumber (p) : leadingNumber (p);

                        // The empty test is needed because empty text would read as 0, which is a
                        // band. The range test comes before the cast to eight bits below, so a
                        // number such as 300 is refused and not cut down to a wrong band.
                        if (item.isEmpty() || ! item.containsOnly ("-0123456789") || ! domain::isOctaveBand (band))
                            return refusedRead<Bands> (refusal ("<Octaves> slot " + juce::String (slot) + " step " + juce::String (k + 1) + " is " + quoted (item) + "; it should be -1 to 4, or x."));

                        bands[at (k)] = static_cast<std::int8_t> (band);
                    }
                    return { bands, {} };
                },
                [] (SessionState& into, int slot, const Bands& bands)
                { into.octaveBands[at (slot)] = bands; });
        }

        SessionStepRead readLocks (const juce::ValueTree& locks, SessionState session)
        {
            return readSlotChildren (
                locks, ids::Slot, "a <Slot> in <Locks> needs an index.", std::move (session),
                [] (const juce::ValueTree& child, int slot, const SessionState& read) -> Read<domain::StepLocks>
                {
                    // The five pointers below lead into this local copy. A plane that parses is
                    // written to the copy at once, and the session sees none of them unless all
                    // the planes present pass.
                    auto planes = read.locks[at (slot)];
                    const std::pair<const juce::Identifier*, std::uint32_t*> stored[] = {
                        { &ids::note, &planes.note },
                        { &ids::accent, &planes.accent },
                        { &ids::slide, &planes.slide },
                        { &ids::tie, &planes.tie },
                        { &ids::octave, &planes.octave },
                    };

                    for (const auto& [name, plane] : stored)
                    {
                        // A plane may be missing: it then keeps the value the session had for that
                        // slot. A plane that is present must parse.
                        if (! child.hasProperty (*name))
                            continue;

                        const auto text = child.getProperty (*name).toString();
                        const auto mask = parseStepBitString (text);
                        if (! mask)
                            return refusedRead<domain::StepLocks> (refusal ("<Locks> slot " + juce::String (slot) + " " + name->toString() + " is " + quoted (text) + "; it should be 16 of 0 or 1."));
                        *plane = *mask;
                    }
                    return { planes, {} };
                },
                [] (SessionState& into, int slot, const domain::StepLocks& planes)
                { into.locks[at (slot)] = planes; });
        }

        SessionStepRead readMutes (const juce::ValueTree& mutes, SessionState session)
        {
            return readSlotChildren (
                mutes, ids::Slot, "a <Slot> in <Mutes> needs an index.", std::move (session),
                [] (const juce::ValueTree& child, int slot, const SessionState&) -> Read<std::uint32_t>
                {
                    // There is no separate test for a missing attribute here; it reads as empty
                    // text and goes through the same parse as any other.
                    const auto text = child.getProperty (ids::steps).toString();
                    const auto mask = parseStepBitString (text);
                    if (! mask)
                        return refusedRead<std::uint32_t> (refusal ("<Mutes> slot " + juce::String (slot) + " steps is " + quoted (text) + "; it should be 16 of 0 or 1."));
                    // The parsed mask is already an optional, so it becomes the value of the
                    // record as it stands.
                    return { mask, {} };
                },
                [] (SessionState& into, int slot, std::uint32_t mask)
                { into.muteMasks[at (slot)] = mask; });
        }

        SessionStepRead readSources (const juce::ValueTree& sources, SessionState session)
        {
            return readSlotChildren (
                sources, ids::Source, "a <Source> in <Sources> needs an index.", std::move (session),
                [] (const juce::ValueTree& child, int slot, const SessionState&) -> Read<SlotSource>
                {
                    const auto source = "<Source index=" + quoted (juce::String (slot)) + ">";
                    const auto origin = child.getProperty (ids::origin).toString();
                    // Only the two words originText writes pass, compared exactly. That lets the
                    // choice further down treat whatever is not "unit" as a file.
                    if (origin != "unit" && origin != "file")
                        return refusedRead<SlotSource> (refusal (source + " origin is " + quoted (origin) + "; it should be " + quoted ("unit") + " or " + quoted ("file") + "."));

                    const auto element = child.getChildWithName (ids::Pattern);
                    if (! element.isValid())
                        return refusedRead<SlotSource> (refusal (source + " holds no <Pattern>."));

                    const auto read = readPatternElement (element, domain::makeEmptyPattern());
                    // The reader's own sentence already begins with the session's lead, so the
                    // slot is added behind it and refusal() is not applied a second time.
                    if (! read.pattern)
                        return refusedRead<SlotSource> (read.error + " (source of slot " + juce::String (slot) + ")");

                    return { SlotSource { origin == "unit" ? SlotOrigin::unit : SlotOrigin::file, *read.pattern }, {} };
                },
                [] (SessionState& into, int slot, SlotSource source)
                { into.slotSources[at (slot)] = std::move (source); });
        }
    }

    //==============================================================================
    juce::ValueTree writePatternElement (const domain::Pattern& pattern)
    {
        juce::ValueTree element (ids::Pattern);
        // The length stored is the playing length, which need not be the stepCount field itself.
        // The reader accepts 1 to 16.
        element.setProperty (ids::stepCount, domain::playingLength (pattern), nullptr);
        setSwitch (element, ids::triplet, pattern.triplet);

        // The two location attributes are written together or not at all, and only inside the
        // ranges the reader accepts, because it refuses an element with just one of them or with
        // one out of range.
        if (const auto& location = pattern.location;
            location && location->group >= 0 && location->group <= 3 && location->pattern >= 0 && location->pattern <= 15)
        {
            element.setProperty (ids::locationGroup, location->group, nullptr);
            element.setProperty (ids::locationPattern, location->pattern, nullptr);
        }

        // Entries past the playing length are written as well, since the reader wants exactly 16
        // steps. Any flag other than 0 is stored as 1.
        for (const auto& entry : pattern.entries)
            element.appendChild (juce::ValueTree (ids::Step, { { ids::pitch, static_cast<int> (entry.note) },
                                                               { ids::accent, entry.accent != 0 ? 1 : 0 },
                                                               { ids::slide, entry.slide != 0 ? 1 : 0 },
                                                               { ids::tie, entry.tie != 0 ? 1 : 0 },
                                                               { ids::rest, entry.rest != 0 ? 1 : 0 } }),
                                 nullptr);
        return element;
    }

    PatternElementRead readPatternElement (const juce::ValueTree& element, const domain::Pattern& base)
    {
        // The base supplies what the element does not say, such as a missing location or a missing
        // step flag. All changes go to this copy, so a refusal returns no pattern and leaves the
        // base alone.
        auto target = base;
        int stepCount = target.stepCount;
        bool triplet = target.triplet;
        if (PropertyReads reads (element); ! reads.wholeNumber (ids::stepCount, 1, 16, stepCount).boolean (ids::triplet, triplet).passed())
            return { std::nullopt, reads.error() };

        const bool hasGroup = element.hasProperty (ids::locationGroup);
        // The two answers differ only when exactly one of the attributes is there, so both and
        // neither pass.
        if (hasGroup != element.hasProperty (ids::locationPattern))
            return { std::nullopt, sessionStateLead + juce::String ("<Pattern> has only one of locationGroup and locationPattern; both or neither.") };

        // Without location attributes the base's location stays, which may be none.
        std::optional<domain::PatternLocation> location = target.location;
        if (hasGroup)
        {
            int group = 0, number = 0;
            if (PropertyReads reads (element); ! reads.wholeNumber (ids::locationGroup, 0, 3, group).wholeNumber (ids::locationPattern, 0, 15, number).passed())
                return { std::nullopt, reads.error() };
            location = domain::PatternLocation { group, number };
        }

        // The steps are counted before any is read. This is what keeps the index k in the loop
        // below within the 16 entries; other children are not counted and are skipped there too.
        int stepElements = 0;
        for (const auto& child : element)
            if (child.hasType (ids::Step))
                ++stepElements;
        if (stepElements != 16)
            return { std::nullopt, sessionStateLead + ("<Pattern> has " + juce::String (stepElements) + " <Step> elements; it must have exactly 16.") };

        auto entries = target.entries;
        std::size_t k = 0;
        for (const auto& child : element)
        {
            if (! child.hasType (ids::Step))
                continue;

            // k has moved on by the time a problem is reported, so the sentence counts from 1: the
            // first entry, at index 0, is named as step 1.
            auto& entry = entries[k++];
            int pitch = entry.note;
            PropertyReads reads (child);
            reads.wholeNumber (ids::pitch, 0, 255, pitch);
            entry.note = static_cast<std::uint8_t> (pitch);

            const std::pair<const juce::Identifier*, std::uint8_t*> flags[] = {
                { &ids::accent, &entry.accent },
                { &ids::slide, &entry.slide },
                { &ids::tie, &entry.tie },
                { &ids::rest, &entry.rest },
            };
            for (const auto& [name, byte] : flags)
            {
                // The flag is changed only if the attribute is there; otherwise the base's value
                // stays, and the false set here is not mistaken for a stored 0.
                bool on = false;
                if (reads.boolean (*name, on).passed() && child.hasProperty (*name))
                    *byte = on ? 1 : 0;
            }

            // One test covers the pitch and the four flags, because they were all read through the
            // same record.
            if (! reads.passed())
                return { std::nullopt, reads.error() + " (step " + juce::String (static_cast<int> (k)) + ")" };
        }

        // The target is filled in only after all 16 steps have passed.
        target.stepCount = stepCount;
        target.triplet = triplet;
        target.location = location;
        target.entries = entries;
        return { target, {} };
    }

    Read<juce::ValueTree> readParameterValues (const juce::ValueTree& element)
    {
        // Children of other types are not checked but do stay in the result, as the whole element
        // is copied. One bad value refuses all the parameters.
        for (const auto& child : element)
        {
            if (! child.hasType (ids::PARAM))
                continue;

            const auto id = child.getProperty (ids::id).toString();
            const auto& value = child.getProperty (ids::value);
            const auto text = value.toString().trim();
            // Checked as the readers of stored numbers check one: JUCE reads it again when the
            // tree is restored, and overflows on a long exponent.
            const bool number = value.isDouble() || value.isInt() || value.isInt64() || (value.isString() && parseStoredNumber (text).has_value());

            // A missing value is neither a number nor text and is refused here, and so is a
            // boolean.
            if (id.isEmpty() || ! number)
                return refusedRead<juce::ValueTree> (refusal ("parameter " + quoted (id) + " has value " + quoted (value.toString()) + ", which is not a number."));
        }
        // A ValueTree is a reference to shared data; the deep copy keeps later changes to the
        // loaded tree out of the session's parameters.
        return { element.createCopy(), {} };
    }

    void appendSessionPatterns (juce::ValueTree& root, const SessionState& session)
    {
        root.appendChild (writePatternElement (session.editedPattern), nullptr);
        // Written even when no slot is filled: readSessionPatterns takes a missing <Memory> as the
        // sign of an older session and then works out the current slot from the pattern's
        // location.
        root.appendChild (writeMemory (session), nullptr);
        // Also written when empty, for the same reason: without <Scales>, readSessionScales would
        // spread the scale of the tool settings over the slots.
        root.appendChild (writeScales (session), nullptr);
        root.appendChild (writeOctaves (session), nullptr);

        // These three can be left out when they have no children, because readSlotElements simply
        // passes over a container it does not find.
        for (auto element : { writeLocks (session), writeMutes (session), writeSources (session) })
            if (element.getNumChildren() > 0)
                root.appendChild (element, nullptr);

        if (! session.mappings.empty())
            if (const auto map = writeMidiMap (session.mappings); map.isValid())
                root.appendChild (map, nullptr);
    }

    SessionStepRead readSessionPatterns (const juce::ValueTree& root, SessionState session)
    {
        const auto edited = root.getChildWithName (ids::Pattern);
        if (edited.isValid())
        {
            // An empty pattern is the base here, so the edited pattern has a location only if its
            // element stores one. The steps below for sessions without a memory depend on that.
            const auto read = readPatternElement (edited, domain::makeEmptyPattern());
            if (! read.pattern)
                return refusedRead<SessionState> (read.error);
            const auto& pattern = *read.pattern;
            if (const auto reason = domain::validatePattern (pattern); ! reason.empty())
                return refusedStep ("the saved pattern is not valid: " + juce::String (reason));
            session.editedPattern = pattern;
        }

        const auto memory = root.getChildWithName (ids::Memory);
        if (memory.isValid())
        {
            // The session is moved into the reader and is not usable until the result is moved
            // back below. On a refusal the record is returned as it is.
            auto read = readMemory (memory, std::move (session));
            if (! read.value)
                return read;
            session = std::move (*read.value);
        }

        // Sessions from before the memory existed name their slot by the edited pattern's location.
        if (! memory.isValid() && session.editedPattern.location)
            session.currentSlot = session.editedPattern.location->group * 16 + session.editedPattern.location->pattern;

        // For a session without a memory, the location has set the slot by now: group 2 and
        // pattern 5 give 2 * 16 + 5 = 37. Both numbers are range-checked when read from an
        // element, which keeps that slot within 0 to 63.
        const auto current = at (session.currentSlot);
        if (edited.isValid())
        {
            // The edited pattern replaces what the memory stored for the current slot, so edits
            // newer than the stored slot win. With a memory, the filled flag stays as the memory
            // gave it.
            session.slots[current] = session.editedPattern;
            // This has to come before the loop below, which gives all slots a location; here a
            // location still means that the session stored one.
            if (! memory.isValid())
                session.slotFilled[current] = session.editedPattern.location.has_value() || session.editedPattern != domain::makeEmptyPattern();
        }

        // The slot number decides the location, whatever the elements said: slot 37 gets group 37
        // / 16 = 2 and pattern 37 % 16 = 5.
        for (int slot = 0; slot < slotCount; ++slot)
            session.slots[at (slot)].location = domain::PatternLocation { slot / 16, slot % 16 };

        // Copied back after the loop so that the edited pattern carries the slot's location. When
        // the root had no <Pattern>, this also makes the current slot's pattern the edited one.
        session.editedPattern = session.slots[current];
        return { std::move (session), {} };
    }

    SessionStepRead readSessionScales (const juce::ValueTree& root, SessionState session)
    {
        const auto scales = root.getChildWithName (ids::Scales);
        // A <Scales> element settles the matter even when it is empty; the scale of the tool
        // settings is then not looked at.
        if (scales.isValid())
        {
            auto unset = readUnsetScales (scales, std::move (session));
            if (! unset.value)
                return unset;
            return readScaleList (scales, std::move (*unset.value));
        }

        // Sessions from before the per-slot scales kept one scale in the tool settings.
        const domain::ScaleSpec tools { session.toolSettings.scaleRoot, session.toolSettings.scaleMask };
        // Root 0 with all 12 bits set (4095) leaves no note out, so it is taken as no scale and no
        // slot is given one.
        if (tools == domain::ScaleSpec { 0, 4095 })
            return { std::move (session), {} };

        // The filled flags and the current slot must already be read, so this step belongs after
        // readSessionPatterns. The current slot gets the scale even when it is not filled.
        for (int slot = 0; slot < slotCount; ++slot)
            if (session.slotFilled[at (slot)] || slot == session.currentSlot)
                session.slotScales[at (slot)] = tools;
        return { std::move (session), {} };
    }

    SessionStepRead readSlotElements (const juce::ValueTree& root, SessionState session)
    {
        using Reader = SessionStepRead (*) (const juce::ValueTree&, SessionState);
        // Each container is optional and is read in this order, so when several hold a problem the
        // first one in the table gives the sentence. A new per-slot container needs a reader of
        // this signature and a row here.
        const std::pair<const juce::Identifier*, Reader> containers[] = {
            { &ids::Octaves, readOctaves },
            { &ids::Locks, readLocks },
            { &ids::Mutes, readMutes },
            { &ids::Sources, readSources },
        };

        for (const auto& [name, reader] : containers)
        {
            if (const auto element = root.getChildWithName (*name); element.isValid())
            {
                // Each reader receives the session with the results of those before it, and the
                // loop stops at the first refusal.
                auto read = reader (element, std::move (session));
                if (! read.value)
                    return read;
                session = std::move (*read.value);
            }
        }

        if (const auto map = root.getChildWithName (ids::MidiMap); map.isValid())
        {
            // The mappings are read into a local list, and the session's own are replaced as a
            // whole, only once the map has passed.
            std::vector<MidiMapping> mappings;
            if (const auto problem = readMidiMap (map, mappings); problem.isNotEmpty())
                return refusedStep (problem);
            session.mappings = std::move (mappings);
        }

        // Without a <Parameters> element the session's parameters stay as they were passed in.
        if (const auto parameters = root.getChildWithName (ids::Parameters); parameters.isValid())
        {
            auto read = readParameterValues (parameters);
            if (! read.value)
                return refusedRead<SessionState> (read.error);
            session.parameters = std::move (*read.value);
        }
        return { std::move (session), {} };
    }
}
