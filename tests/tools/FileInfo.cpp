// vantorel-fileinfo: runs one pattern file's reader and prints what it found, one fact per line
// under fixed keys, so that tests and people can see exactly what a reader makes of a file.
// Usage: vantorel-fileinfo [--format vntr|syx|seq|prm|mid] <file>. Exit 0 read, 1 refused, 2 usage.
#include "domain/PatternDump.h"
#include "domain/PatternText.h"
#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/MidiImport.h"
#include "librarian/formats/SeqFile.h"
#include "librarian/formats/SysexFile.h"
#include "librarian/formats/Tb03Pattern.h"
#include "librarian/formats/VntrFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using namespace qarn;
    using Bytes = std::vector<std::uint8_t>;

    // The file actions read no more than this, whatever size a file reports.
    constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

    // The show functions return these values and main casts them to the process exit status, so
    // the numbers themselves are what callers of the tool see. A file counts as read even if one
    // of its patterns does not decode, since showVntr reports that as a fact and goes on.
    enum class Exit
    {
        read = 0,
        refused = 1,
        usage = 2
    };

    // Everything on standard output passes through here, so a change to the separator or line end
    // changes the output for every format. Usage problems go to standard error instead.
    void fact (const std::string& key, const std::string& value)
    {
        std::cout << key << ": " << value << "\n";
    }

    std::string yesNo (bool on)
    {
        return on ? "yes" : "no";
    }

    // The six bytes go out as one hexadecimal value in a fixed order: address, head, tail, two of
    // each.
    void carriedFact (const domain::CarriedDumpBytes& carried)
    {
        Bytes bytes { carried.addressBytes[0], carried.addressBytes[1], carried.headBytes[0], carried.headBytes[1], carried.tailBytes[0], carried.tailBytes[1] };
        fact ("carried", domain::hexBytes (bytes));
    }

    // Step lines follow the list that unpackSteps returns, not stepCount, so the two can be
    // compared in the output. Steps are numbered from 1.
    void patternFacts (const domain::Pattern& pattern)
    {
        fact ("steps", std::to_string (pattern.stepCount));
        fact ("triplet", yesNo (pattern.triplet));
        const auto steps = domain::unpackSteps (pattern);
        for (std::size_t i = 0; i < steps.size(); ++i)
            fact ("step " + std::to_string (i + 1), domain::stepText (steps[i]));
    }

    // Prints the closing line and hands back the matching exit value, so a caller can refuse in a
    // single return. Nothing is printed after it, though facts may come before it.
    Exit refused (const std::string& clause)
    {
        fact ("result", "refused: " + clause);
        return Exit::refused;
    }

    // Notes are printed ahead of the error check, so a refused file still shows what the reader
    // noted on the way.
    Exit showVntr (const Bytes& bytes)
    {
        const auto contents = readVntrFile (bytes);
        for (const auto& note : contents.notes)
            fact ("note", note);
        if (! contents.error.empty())
            return refused (contents.error);

        fact ("result", "ok");
        fact ("patterns", std::to_string (contents.patterns.size()));
        for (std::size_t i = 0; i < contents.patterns.size(); ++i)
        {
            const auto& entry = contents.patterns[i];
            fact ("pattern", std::to_string (i + 1));
            // The slot number is printed as stored, not counted from 1, with its label in
            // brackets. Without the flag the stored number is not shown at all.
            fact ("slot", entry.hasSlot ? std::to_string (entry.slot) + " (" + slotLabel (entry.slot).toStdString() + ")" : "none");
            fact ("scale", entry.hasScale ? "root " + std::to_string (entry.root) + " mask " + std::to_string (entry.mask) : "none");
            fact ("unset", yesNo (entry.unset));
            std::string bands;
            // The comma goes before each band but the first, so bands 1, 2 and 3 give "1,2,3" with
            // no comma at either end.
            for (const auto band : entry.octaves)
                bands += (bands.empty() ? "" : ",") + std::to_string (band);
            fact ("bands", bands);
            std::string mutes;
            // One character a step, first step leftmost: a mask with only the first and third
            // steps set prints 1010000000000000.
            for (std::size_t s = 0; s < 16; ++s)
                mutes += entry.muteMask[s] ? '1' : '0';
            fact ("mutes", mutes);
            fact ("dump", std::to_string (entry.dump.size()) + " bytes");

            const auto decoded = domain::decodePatternDump (entry.dump.data(), entry.dump.size());
            // A dump that does not decode gives its error as a fact and the loop moves to the next
            // entry. The skip is needed because the lines below dereference the decoded value. The
            // result stays "ok".
            if (! decoded.value.has_value())
            {
                fact ("decoded", decoded.error);
                continue;
            }
            carriedFact (decoded.value->carried);
            patternFacts (decoded.value->pattern);
        }
        return Exit::read;
    }

    // This format has no refusal here: bytes that yield no pattern still end as "ok", with a
    // pattern count of 0.
    Exit showSysex (const Bytes& bytes)
    {
        const auto contents = readSysexFile (bytes);
        for (const auto& note : contents.notes)
            fact ("note", note);
        fact ("result", "ok");
        fact ("messages", std::to_string (contents.messages.size()));
        fact ("patterns", std::to_string (contents.patterns.size()));
        for (std::size_t i = 0; i < contents.patterns.size(); ++i)
        {
            const auto& entry = contents.patterns[i];
            fact ("pattern", std::to_string (i + 1));
            // The message index is printed as the reader gives it, while the pattern number above
            // is the loop index plus 1.
            fact ("message", std::to_string (entry.messageIndex));
            fact ("offset", std::to_string (entry.offset));
            carriedFact (entry.carried);
            fact ("description", describePattern (entry.pattern, entry.carried));
            patternFacts (entry.pattern);
        }
        return Exit::read;
    }

    // A file of this kind gives a single pattern, so there is no count and no pattern number. The
    // check must come first, as every later line dereferences the value.
    Exit showSeq (const Bytes& bytes)
    {
        const auto contents = readSeqFile (bytes);
        if (! contents.value.has_value())
            return refused (contents.error);

        fact ("result", "ok");
        // Both texts are UTF-16 in the file's contents and are turned into printable ASCII for the
        // output.
        fact ("device", utf16ToPrintableAscii (contents.value->deviceName));
        fact ("version", utf16ToPrintableAscii (contents.value->version));
        carriedFact (contents.value->carried);
        patternFacts (contents.value->pattern);
        return Exit::read;
    }

    // The text is read twice: parsePrmText gives the record as written, readPrmPattern the pattern
    // made from it. Showing both lets a reader compare the record's fields with the resulting
    // steps.
    Exit showPrm (const Bytes& bytes)
    {
        const std::string text (bytes.begin(), bytes.end());
        const auto parsed = parsePrmText (text);
        const auto contents = readPrmPattern (text);

        if (parsed.ok)
        {
            fact ("record end step", std::to_string (parsed.record.endStep));
            fact ("record triplet", parsed.record.triplet ? "1" : "0");
            for (std::size_t i = 0; i < parsed.record.steps.size(); ++i)
            {
                const auto& step = parsed.record.steps[i];
                fact ("record step " + std::to_string (i + 1), "STATE=" + std::to_string (step.state) + " NOTE=" + std::to_string (step.note) + " ACCENT=" + (step.accent ? "1" : "0") + " SLIDE=" + (step.slide ? "1" : "0"));
            }
            for (const auto& warning : parsed.warnings)
                fact ("warning", warning);
        }
        // The reader's notes begin with the parser's warnings, shown above.
        for (auto i = parsed.warnings.size(); i < contents.notes.size(); ++i)
            fact ("note", contents.notes[i]);

        // The refusal comes after the record and the notes, so a record that parses but makes no
        // pattern is still shown in full.
        if (! contents.pattern.has_value())
            return refused (contents.error);

        fact ("result", "ok");
        patternFacts (*contents.pattern);
        return Exit::read;
    }

    // The mode has three states: 1 is triplet, 0 is straight, and any other value prints as
    // unknown.
    std::string modeText (int triplet)
    {
        return triplet == 1 ? "triplet" : (triplet == 0 ? "straight" : "unknown");
    }

    Exit showMidi (const Bytes& bytes)
    {
        const auto contents = readMidiFile (juce::MemoryBlock (bytes.data(), bytes.size()));
        if (contents.error.isNotEmpty())
            return refused (contents.error.toStdString());

        fact ("result", "ok");
        fact ("ticks per quarter", std::to_string (contents.ticksPerQuarter));
        for (const auto& note : contents.notes)
            fact ("note", note);
        fact ("segments", std::to_string (contents.segments.size()));

        for (std::size_t i = 0; i < contents.segments.size(); ++i)
        {
            const auto& segment = contents.segments[i];
            fact ("segment", std::to_string (i + 1));
            fact ("name", segment.name.toStdString());
            fact ("length", std::to_string (segment.length));
            // Zero or less means no step count is known. The raw value, not this text, is passed
            // to segmentToPattern below.
            fact ("marker steps", segment.steps > 0 ? std::to_string (segment.steps) : "unknown");
            fact ("mode", modeText (segment.triplet));
            fact ("notes", std::to_string (segment.notes.size()));
            for (const auto& n : segment.notes)
                fact ("midi note", "start " + std::to_string (n.start) + " length " + std::to_string (n.length) + " " + midiNoteName (n.note) + " velocity " + std::to_string (n.velocity));

            // Each segment starts from its own empty pattern, so no steps carry over from the
            // segment before it.
            const auto imported = segmentToPattern (segment.notes, contents.ticksPerQuarter, segment.length, domain::makeEmptyPattern(), segment.steps, segment.triplet);
            for (const auto& change : imported.notes)
                fact ("change", change);
            fact ("placed", std::to_string (imported.noteCount));
            patternFacts (imported.pattern);
        }
        return Exit::read;
    }

    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                        { return static_cast<char> (std::tolower (c)); });
        return text;
    }

    std::optional<std::string> formatOfExtension (const std::string& path)
    {
        const auto dot = path.find_last_of ('.');
        // A slash after the last dot means the dot belongs to a folder: "set.a/song" has no
        // extension, while "set.a/song.syx" gives "syx".
        if (dot == std::string::npos || path.find ('/', dot) != std::string::npos)
            return std::nullopt;
        const auto extension = lowerCase (path.substr (dot + 1));
        // This alias applies to extensions only; the --format option has to say "mid".
        if (extension == "midi")
            return std::string ("mid");
        for (const auto* known : { "vntr", "syx", "seq", "prm", "mid" })
            if (extension == known)
                return extension;
        return std::nullopt;
    }

    int usage (const std::string& problem)
    {
        std::cerr << problem << "\nUsage: vantorel-fileinfo [--format vntr|syx|seq|prm|mid] <file>\n";
        return static_cast<int> (Exit::usage);
    }
}

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    std::optional<std::string> format;
    std::optional<std::string> path;

    // The option may stand before or after the file, and a repeated one replaces the earlier
    // value. Any other argument is taken as the path, even one that starts with a dash.
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--format")
        {
            // Checked before the index moves on, so a trailing --format cannot read past the end
            // of the arguments.
            if (i + 1 == args.size())
                return usage ("--format needs one of vntr, syx, seq, prm, mid.");
            format = lowerCase (args[++i]);
        }
        else if (path.has_value())
        {
            return usage ("Only one file can be read at a time.");
        }
        else
        {
            path = args[i];
        }
    }

    if (! path.has_value())
        return usage ("No file was named.");
    // The extension is consulted only when no format was given, so --format overrides it.
    if (! format.has_value())
        format = formatOfExtension (*path);
    if (! format.has_value())
        return usage ("The file's extension names no pattern format; give one with --format.");

    using Reader = Exit (*) (const Bytes&);
    // The names must match those formatOfExtension returns; one without a row here would end as an
    // unknown format.
    const std::pair<const char*, Reader> readers[] = { { "vntr", showVntr }, { "syx", showSysex }, { "seq", showSeq }, { "prm", showPrm }, { "mid", showMidi } };
    Reader reader = nullptr;
    for (const auto& [name, function] : readers)
        if (*format == name)
            reader = function;
    if (reader == nullptr)
        return usage ("Unknown format \"" + *format + "\".");

    // The file is opened only once the arguments hold up, and a failure to open exits as a usage
    // problem, not a refusal. Binary mode keeps the bytes unchanged on every platform.
    std::ifstream in (*path, std::ios::binary);
    if (! in)
        return usage ("Cannot open " + *path + ".");

    // At most one byte past the cap is read, whatever size the file reports.
    Bytes bytes (maxFileBytes + 1);
    // A file shorter than the buffer sets the stream's fail bit, which is expected, so gcount is
    // used instead of the stream state. A 100-byte file leaves 100 bytes after the resize.
    in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    bytes.resize (static_cast<std::size_t> (in.gcount()));

    fact ("format", *format);
    // Exactly 16777216 bytes still pass; the extra byte in the buffer is what shows that a file is
    // longer.
    if (bytes.size() > maxFileBytes)
        return static_cast<int> (refused ("the file is too large to be a pattern file"));
    return static_cast<int> (reader (bytes));
}
