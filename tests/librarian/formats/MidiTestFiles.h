// Standard MIDI Files for tests, made and taken apart by hand, independently of JUCE's reader and
// writer: a builder of chunks and events (running status written as given) and a parser that
// gives each track's events as absolute ticks and whole bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qarn::test
{
    using MidiBytes = std::vector<std::uint8_t>;

    // Writes the MIDI variable-length form: seven bits to a byte, highest group first, with bit 7
    // set on every byte but the last. So 200 becomes 0x81 0x48, and zero still gives one byte,
    // 0x00. A value above 0x0fffffff comes out as five bytes, which parseSmf refuses, since it
    // reads at most four.
    inline void appendVariableLength (MidiBytes& bytes, std::uint32_t value)
    {
        MidiBytes groups { static_cast<std::uint8_t> (value & 0x7f) };
        // The groups come off lowest first, so each later one goes in at the front.
        while ((value >>= 7) != 0)
            groups.insert (groups.begin(), static_cast<std::uint8_t> (0x80 | (value & 0x7f)));
        bytes.insert (bytes.end(), groups.begin(), groups.end());
    }

    // Writes the low size bytes of value, highest first, and drops the bits above them: 480 in two
    // bytes is 0x01 0xe0. The size must be 1 to 4, because a shift of 32 or more is undefined for
    // this type.
    inline void appendBigEndian (MidiBytes& bytes, std::uint32_t value, int size)
    {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    /** The body of one track chunk: each event a delta time and its bytes exactly as given, so a
        status byte left out is running status. */
    struct TrackBody
    {
        MidiBytes bytes;

        // Nothing is checked, so a test can write malformed events too. Returning the body itself
        // lets calls be chained.
        TrackBody& event (std::uint32_t delta, std::initializer_list<std::uint8_t> data)
        {
            appendVariableLength (bytes, delta);
            bytes.insert (bytes.end(), data.begin(), data.end());
            return *this;
        }

        // The length written is the number of bytes in the text, not of characters.
        TrackBody& meta (std::uint32_t delta, std::uint8_t type, const std::string& text)
        {
            appendVariableLength (bytes, delta);
            bytes.insert (bytes.end(), { 0xff, type });
            appendVariableLength (bytes, static_cast<std::uint32_t> (text.size()));
            for (const auto c : text)
                bytes.push_back (static_cast<std::uint8_t> (c));
            return *this;
        }

        // The end-of-track event. smfFile does not add one, so a body that should have it must
        // call this last.
        TrackBody& end (std::uint32_t delta = 0) { return event (delta, { 0xff, 0x2f, 0x00 }); }
    };

    /** A whole file: MThd with the type, the track count and the time division, then one MTrk
        chunk per body. */
    inline MidiBytes smfFile (int type, int division, std::initializer_list<TrackBody> tracks)
    {
        // The 6 is the length of what follows in the header chunk: three fields of two bytes each.
        MidiBytes bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
        appendBigEndian (bytes, static_cast<std::uint32_t> (type), 2);
        appendBigEndian (bytes, static_cast<std::uint32_t> (tracks.size()), 2);
        appendBigEndian (bytes, static_cast<std::uint32_t> (division), 2);
        for (const auto& track : tracks)
        {
            bytes.insert (bytes.end(), { 'M', 'T', 'r', 'k' });
            // Taken from the finished body, so the stated length agrees with the bytes even when
            // the events in it are malformed.
            appendBigEndian (bytes, static_cast<std::uint32_t> (track.bytes.size()), 4);
            bytes.insert (bytes.end(), track.bytes.begin(), track.bytes.end());
        }
        return bytes;
    }

    struct SmfEvent
    {
        // Counted from the start of the track; 64 bits leave room for the sum of many 32-bit
        // deltas.
        std::int64_t tick = 0;
        MidiBytes bytes;

        bool operator== (const SmfEvent& other) const { return tick == other.tick && bytes == other.bytes; }
    };

    struct ParsedSmf
    {
        MidiBytes header;   // the 14 bytes of the header chunk
        std::vector<std::vector<SmfEvent>> tracks;
        // Empty when the whole file was parsed.
        std::string error;
    };

    /** Channel messages with running status expanded, meta events as FF, type, length, data. Any
        problem ends the parse with a word in error. */
    inline ParsedSmf parseSmf (const MidiBytes& file)
    {
        ParsedSmf parsed;
        // Hands back a copy of what was gathered so far: the header and the tracks already
        // finished stay, the track being read is dropped.
        const auto fail = [&parsed] (const char* why)
        {
            parsed.error = why;
            return parsed;
        };
        std::size_t at = 0;
        const auto need = [&] (std::size_t n)
        { return at + n <= file.size(); };
        // Does no bounds check of its own; the caller must have made sure of four bytes.
        const auto readU32 = [&]
        {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | file[at++];
            return v;
        };
        // Returns false when the file runs out or the fourth byte still has bit 7 set. The bytes
        // 0x81 0x48 give (1 << 7) | 0x48, which is 200.
        const auto readVariable = [&] (std::uint32_t& value)
        {
            value = 0;
            for (int i = 0; i < 4 && need (1); ++i)
            {
                const auto b = file[at++];
                value = (value << 7) | (b & 0x7fu);
                if ((b & 0x80) == 0)
                    return true;
            }
            return false;
        };

        if (! need (14))
            return fail ("short header");
        parsed.header.assign (file.begin(), file.begin() + 14);
        at = 14;

        while (at < file.size())
        {
            // Eight bytes cover the chunk name and its length, so this one check, made first,
            // guards both the comparison and readU32.
            if (! need (8) || ! std::equal (file.begin() + static_cast<std::ptrdiff_t> (at), file.begin() + static_cast<std::ptrdiff_t> (at) + 4, "MTrk"))
                return fail ("no MTrk");
            at += 4;
            const auto length = readU32();
            if (! need (length))
                return fail ("track past the end");
            const auto end = at + length;

            std::vector<SmfEvent> events;
            std::int64_t tick = 0;
            // Zero means that no status byte has been seen yet. It starts afresh for each track,
            // so running status does not carry over from the one before.
            std::uint8_t status = 0;
            while (at < end)
            {
                std::uint32_t delta = 0;
                if (! readVariable (delta))
                    return fail ("bad delta");
                tick += delta;

                SmfEvent event { tick, {} };
                if (! need (2))
                    return fail ("event past the end");
                if (file[at] == 0xff)
                {
                    event.bytes = { 0xff, file[at + 1] };
                    at += 2;
                    std::uint32_t size = 0;
                    if (! readVariable (size))
                        return fail ("bad meta length");
                    if (! need (size))
                        return fail ("meta past the end");
                    // The length is encoded anew in its shortest form, so a padded 0x80 0x05 in
                    // the file compares equal to a plain 0x05.
                    appendVariableLength (event.bytes, size);
                    event.bytes.insert (event.bytes.end(), file.begin() + static_cast<std::ptrdiff_t> (at), file.begin() + static_cast<std::ptrdiff_t> (at + size));
                    at += size;
                }
                else
                {
                    // Without bit 7 the byte is already data: it is left in place and the earlier
                    // status applies.
                    if (file[at] & 0x80)
                        status = file[at++];
                    // The mask joins 0xc0 and 0xd0, program change and channel pressure, which
                    // carry one data byte: 0xc5 & 0xe0 is 0xc0. A note-on, 0x90, gives 0x80 and so
                    // takes two.
                    const auto dataBytes = (status & 0xe0) == 0xc0 ? 1u : 2u;
                    if (status == 0 || ! need (dataBytes))
                        return fail ("bad channel message");
                    // The status goes into every event, so after 90 3c 64 a running 3c 00 is
                    // stored as 90 3c 00.
                    event.bytes = { status };
                    for (unsigned i = 0; i < dataBytes; ++i)
                        event.bytes.push_back (file[at++]);
                }
                events.push_back (std::move (event));
            }
            parsed.tracks.push_back (std::move (events));
        }
        return parsed;
    }
}
