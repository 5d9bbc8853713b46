// The session state tree, its root attributes, the device set-up and the calibrations, the
// strict reader and the host's binary wrapper.
#include "storage/SessionStateFormat.h"

#include "textio/GuardedXml.h"
#include "storage/SessionPatterns.h"
#include "storage/SessionStateIds.h"
#include "storage/StateProperties.h"
#include "textio/StoredText.h"
#include "storage/ToolSettingsState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qarn
{
    namespace ids = stateids;

    namespace
    {
        /** The first four bytes of JUCE's binary XML block, "VC2!" read as a little-endian int. */
        constexpr juce::uint32 binaryXmlMagic = 0x21324356;

        // writeDevice clamps to these two bounds and readClockDelay refuses anything outside them,
        // so both must use the same pair. A session holding 350 is stored as 300 and reads back,
        // while a stored 350 is refused.
        constexpr int clockDelayMinMs = -100, clockDelayMaxMs = 300;

        using Text = juce::String SessionState::*;
        using Switch = bool SessionState::*;

        // Ties an attribute name to the session field it carries, so that writeDevice and
        // readDevice can walk the same table and neither can pair a name with the wrong field.
        struct NamedText
        {
            // The address is kept instead of a copy because it can be taken before the identifier
            // itself has been constructed, so these tables do not depend on the order in which
            // statics are initialised.
            const juce::Identifier* name;
            Text field;
        };
        // The same pairing for on/off fields, kept as a separate type because a pointer to a bool
        // member and one to a String member are different types.
        struct NamedSwitch
        {
            // Held by address for the same reason as in NamedText.
            const juce::Identifier* name;
            Switch field;
        };

        /** The six calibration attributes in stored order. */
        const std::pair<const juce::Identifier*, float CalibrationValues::*> calibrationAttributes[] = {
            { &ids::cutoffLowHz, &CalibrationValues::cutoffLowHz },
            { &ids::cutoffHighHz, &CalibrationValues::cutoffHighHz },
            { &ids::envLowOct, &CalibrationValues::envLowOct },
            { &ids::envHighOct, &CalibrationValues::envHighOct },
            { &ids::accentLowOct, &CalibrationValues::accentLowOct },
            { &ids::accentHighOct, &CalibrationValues::accentHighOct },
        };

        // The Device attributes by kind, each list in stored order.
        const NamedText portTexts[] = {
            { &ids::midiInputIdentifier, &SessionState::midiInputIdentifier },
            { &ids::midiInputName, &SessionState::midiInputName },
            { &ids::midiOutputIdentifier, &SessionState::midiOutputIdentifier },
            { &ids::midiOutputName, &SessionState::midiOutputName },
            { &ids::patternPortIdentifier, &SessionState::patternPortIdentifier },
            { &ids::patternPortName, &SessionState::patternPortName },
        };
        // Only readDevice walks this list. writeDevice sets these three by hand, because the delay
        // is stored between the first and the second, so a switch added here needs its own line
        // there as well.
        const NamedSwitch clockSwitches[] = {
            { &ids::clockOut, &SessionState::clockOut },
            { &ids::patternStopped, &SessionState::patternStopped },
            { &ids::changeAtEnd, &SessionState::changeAtEnd },
        };
        // Used in both directions: an entry added here is written and read without further code.
        const NamedText inputTexts[] = {
            { &ids::controllerInputIdentifier, &SessionState::controllerInputIdentifier },
            { &ids::controllerInputName, &SessionState::controllerInputName },
            { &ids::notesInputIdentifier, &SessionState::notesInputIdentifier },
            { &ids::notesInputName, &SessionState::notesInputName },
            { &ids::tb03InputIdentifier, &SessionState::tb03InputIdentifier },
            { &ids::tb03InputName, &SessionState::tb03InputName },
            { &ids::tb03OutputIdentifier, &SessionState::tb03OutputIdentifier },
            { &ids::tb03OutputName, &SessionState::tb03OutputName },
        };
        // Also shared by writer and reader. Its entries come after the input texts in the stored
        // element.
        const NamedSwitch routingSwitches[] = {
            { &ids::sendToTd3, &SessionState::sendToTd3 },
            { &ids::sendToTb03, &SessionState::sendToTb03 },
            { &ids::tb03Controller, &SessionState::tb03Controller },
            { &ids::td3Controller, &SessionState::td3Controller },
            { &ids::td3ReceivesTb03, &SessionState::td3ReceivesTb03 },
        };

        /** A refused step: the sentence after the lead all refusals begin with. */
        SessionStepRead refusedStep (const juce::String& sentence)
        {
            // Meant for bare sentences only. Errors from readCalibrationElement or
            // readClockTargets already carry the lead and are passed on through refusedRead, since
            // coming through here would put it in twice.
            return refusedRead<SessionState> (sessionStateLead + sentence);
        }

        // For sentences that are already complete, lead included; it only fixes the result type
        // for the two public readers at the end of the file.
        Read<SessionState> refused (const juce::String& error)
        {
            return refusedRead<SessionState> (error);
        }

        /** A decimal number as a 32-bit float; beyond the float range it becomes infinite, which
            the calibration check refuses, instead of an undefined conversion. */
        float toFloat (double value) noexcept
        {
            constexpr auto infinity = std::numeric_limits<float>::infinity();
            // The largest float is about 3.4e38, so 1e39 becomes infinity and -1e39 negative
            // infinity. A NaN compares false here and goes on to the cast, which keeps it a NaN.
            if (std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
                return value > 0.0 ? infinity : -infinity;
            return static_cast<float> (value);
        }

        //==============================================================================
        juce::ValueTree writeDevice (const SessionState& session)
        {
            // Values are brought into the reader's ranges while the element is built, because
            // readDevice refuses the whole session over a single value out of range.
            juce::ValueTree device (ids::Device);
            for (const auto& text : portTexts)
                device.setProperty (*text.name, session.*text.field, nullptr);

            // Written out one by one instead of looping over clockSwitches, so that the delay
            // keeps its place after clockOut.
            setSwitch (device, ids::clockOut, session.clockOut);
            device.setProperty (ids::clockDelayMs, std::clamp (session.clockDelayMs, clockDelayMinMs, clockDelayMaxMs), nullptr);
            setSwitch (device, ids::patternStopped, session.patternStopped);
            setSwitch (device, ids::changeAtEnd, session.changeAtEnd);
            // Both channels use 0 to 16, the range readDevice accepts: a 17 in the session is
            // stored as 16 and a -1 as 0.
            device.setProperty (ids::notesInChannel, std::clamp (session.notesInChannel, 0, 16), nullptr);
            device.setProperty (ids::controllerChannel, std::clamp (session.controllerChannel, 0, 16), nullptr);

            for (const auto& text : inputTexts)
                device.setProperty (*text.name, session.*text.field, nullptr);
            for (const auto& on : routingSwitches)
                setSwitch (device, *on.name, session.*on.field);

            // An output without identifier could not be found again, and the reader refuses it.
            juce::ValueTree targets (ids::ClockTargets);
            // The list element is appended even when no target is left in it. An empty list
            // therefore reads back as empty, whereas a missing element would leave the reader's
            // starting list in place.
            for (const auto& target : session.clockTargets)
                if (target.identifier.isNotEmpty())
                    targets.appendChild (juce::ValueTree (ids::Target, { { ids::identifier, target.identifier },
                                                                         { ids::name, target.name } }),
                                         nullptr);
            device.appendChild (targets, nullptr);
            return device;
        }

        //==============================================================================
        SessionStepRead readRootAttributes (const juce::ValueTree& root, SessionState session)
        {
            // The writer leaves this attribute out when the colour is 0, so its absence is normal
            // and the session keeps the value it came with.
            if (root.hasProperty (ids::panelColour))
            {
                // The text is kept in a variable because the refusal quotes it exactly as stored.
                const auto text = root.getProperty (ids::panelColour).toString();
                const auto colour = colourFromText (text);
                if (! colour)
                    return refusedStep ("panelColour should be 8 hex digits (AARRGGBB) but is " + quoted (text));
                session.panelColour = *colour;
            }

            // The ranges below are the ones writeSessionState clamps to: 0 to 2 for the preset
            // kind, 1 to 4 for the filter version and 1 to 2 for the voicing. Widen one side and
            // the other must follow.
            PropertyReads reads (root);
            reads.text (ids::presetName, session.presetName)
                .wholeNumber (ids::presetKind, 0, 2, session.presetKind)
                .boolean (ids::presetModified, session.presetModified)
                .text (ids::boardPreset, session.boardPreset)
                .boolean (ids::boardPresetModified, session.boardPresetModified)
                .boolean (ids::filter303, session.filter303)
                .wholeNumber (ids::filter303Version, 1, 4, session.filter303Version)
                .boolean (ids::distortion303, session.distortion303)
                .wholeNumber (ids::distortionVoicing, 1, 2, session.distortionVoicing)
                .boolean (ids::modelLocked, session.modelLocked);
            // The outcome is asked once for the whole chain. The session here is this step's own
            // copy, so a refusal throws away whatever had already been read into it.
            if (! reads.passed())
                return refusedRead<SessionState> (reads.error());
            return { std::move (session), {} };
        }

        // Both elements are optional, but one that is present must read completely: a single bad
        // number refuses the session instead of leaving a calibration that is half stored and half
        // default.
        SessionStepRead readCalibrations (const juce::ValueTree& root, SessionState session)
        {
            if (const auto element = root.getChildWithName (ids::Calibration); element.isValid())
            {
                const auto read = readCalibrationElement (element);
                if (! read.values)
                    return refusedRead<SessionState> (read.error);
                // The whole set is replaced at once, and only after readCalibrationElement has
                // validated the six values together.
                session.calibration = *read.values;
            }

            if (const auto element = root.getChildWithName (ids::CalibrationDecidedFor); element.isValid())
            {
                const auto read = readCalibrationElement (element);
                if (! read.values)
                    return refusedRead<SessionState> (read.error);
                session.calibrationDecidedFor = *read.values;
                // No attribute stores this flag. The presence of the element is the flag, matching
                // writeSessionState, which appends it only when the flag is set.
                session.calibrationDecided = true;
            }
            return { std::move (session), {} };
        }

        using ClockTargets = std::vector<SessionState::ClockTarget>;

        // Gives the complete list or a refusal, never a partial list. An element without children
        // gives an empty list, which is a valid result.
        Read<ClockTargets> readClockTargets (const juce::ValueTree& targets)
        {
            ClockTargets read;
            for (const auto& child : targets)
            {
                // Strict about strangers: one child of another type refuses the list, unlike the
                // pattern reader, which skips children it does not know.
                if (! child.hasType (ids::Target))
                    return refusedRead<ClockTargets> (sessionStateLead + ("<" + child.getType().toString() + "> in <ClockTargets> is not a clock output"));

                SessionState::ClockTarget target;
                // A fresh target is filled for each child, so a name or identifier cannot carry
                // over from the child before.
                if (PropertyReads reads (child); ! reads.text (ids::identifier, target.identifier).text (ids::name, target.name).passed())
                    return refusedRead<ClockTargets> (reads.error());

                // Only the identifier is required. An empty name is accepted, as the output is
                // found again by its identifier.
                if (target.identifier.isEmpty())
                    return refusedRead<ClockTargets> (sessionStateLead + juce::String ("a clock output in <ClockTargets> has no identifier"));

                read.push_back (target);
            }
            return { std::move (read), {} };
        }

        /** A delay may be negative, which the whole-number reading does not allow: a leading "-"
            is taken off and the rest read as a whole number. Absent, it is the absent value. */
        Read<int> readClockDelay (const juce::ValueTree& device, int absent)
        {
            if (! device.hasProperty (ids::clockDelayMs))
                return { absent, {} };

            // The value is kept next to its text because the tree can hold the delay as a number
            // or, after XML, as text. The text form shows the sign in both cases: the number -40
            // also becomes "-40".
            const auto& value = device.getProperty (ids::clockDelayMs);
            const auto text = value.toString();
            std::optional<int> delay;
            if (text.startsWithChar ('-'))
            {
                // "-40" loses its sign, "40" reads as 40 and is negated to -40. A lone "-" leaves
                // an empty text with no number in it. Negating cannot overflow, because the parsed
                // value is not negative.
                if (const auto magnitude = parseWholeNumber (text.substring (1)))
                    delay = -*magnitude;
            }
            else
            {
                delay = parseWholeNumber (value);
            }

            // The one range check for both branches: "-100" and "300" pass, while "-101" and "301"
            // are refused. An unparseable text leaves the delay empty, which must be tested first
            // because the comparisons dereference it.
            if (! delay || *delay < clockDelayMinMs || *delay > clockDelayMaxMs)
                return refusedRead<int> (sessionStateLead + describeProperty (device, ids::clockDelayMs) + " should be a whole number of ms from " + juce::String (clockDelayMinMs) + " to " + juce::String (clockDelayMaxMs) + " but is " + quoted (text));
            return { delay, {} };
        }

        // Reads the attributes first, then the list of clock outputs, then the delay. Without a
        // "Device" element the session goes through unchanged.
        SessionStepRead readDevice (const juce::ValueTree& root, SessionState session)
        {
            const auto device = root.getChildWithName (ids::Device);
            if (! device.isValid())
                return { std::move (session), {} };

            PropertyReads reads (device);
            // The parameter is a reference to the array itself, which keeps its length, so one
            // lambda serves lists of different sizes. Passed by value, the array would become a
            // pointer and the loop would not compile.
            const auto readTexts = [&] (const auto& texts)
            {
                for (const auto& text : texts)
                    reads.text (*text.name, session.*text.field);
            };
            // The switch counterpart, needed because these entries are read with boolean instead
            // of text.
            const auto readSwitches = [&] (const auto& switches)
            {
                for (const auto& on : switches)
                    reads.boolean (*on.name, session.*on.field);
            };

            readTexts (portTexts);
            readSwitches (clockSwitches);
            reads.wholeNumber (ids::notesInChannel, 0, 16, session.notesInChannel).wholeNumber (ids::controllerChannel, 0, 16, session.controllerChannel);
            readTexts (inputTexts);
            readSwitches (routingSwitches);
            // Covers every attribute read so far. The delay is not among them and has its own
            // check below, because it may be negative.
            if (! reads.passed())
                return refusedRead<SessionState> (reads.error());

            if (const auto targets = device.getChildWithName (ids::ClockTargets); targets.isValid())
            {
                auto read = readClockTargets (targets);
                if (! read.value)
                    return refusedRead<SessionState> (read.error);
                // Replaces the list instead of adding to it, so a present but empty element clears
                // the targets.
                session.clockTargets = std::move (*read.value);
            }

            // The session's current delay goes in as the value for a missing attribute, so the
            // assignment below then changes nothing.
            const auto delay = readClockDelay (device, session.clockDelayMs);
            if (! delay.value)
                return refusedRead<SessionState> (delay.error);
            session.clockDelayMs = *delay.value;
            return { std::move (session), {} };
        }

        // Has to run before readSessionScales, which looks at the tool settings set here when the
        // tree has no "Scales".
        SessionStepRead readEditor (const juce::ValueTree& root, SessionState session)
        {
            const auto editor = root.getChildWithName (ids::Editor);
            if (! editor.isValid())
                return { std::move (session), {} };

            // The current settings are handed in along with the element, and the result replaces
            // them as a whole only if the read succeeded.
            const auto read = readToolSettings (editor, session.toolSettings);
            if (! read.settings)
                return refusedRead<SessionState> (read.error);
            session.toolSettings = *read.settings;
            return { std::move (session), {} };
        }
    }

    //==============================================================================
    juce::ValueTree writeCalibrationElement (const juce::Identifier& name, const CalibrationValues& values)
    {
        juce::ValueTree element (name);
        // The same table drives readCalibrationElement, so an attribute added to it is written
        // here and at once becomes required there.
        for (const auto& [attribute, field] : calibrationAttributes)
            element.setProperty (*attribute, trimmedFixedText (static_cast<double> (values.*field), calibrationDecimals), nullptr);
        return element;
    }

    // All six attributes are required and must agree with each other. Errors already begin with
    // the session lead, so callers pass them on as they are.
    CalibrationElementRead readCalibrationElement (const juce::ValueTree& element)
    {
        CalibrationValues values;
        for (const auto& [attribute, field] : calibrationAttributes)
        {
            // A missing attribute gives an empty text here, so the refusal below can quote it
            // without a special case.
            const auto stored = element.getProperty (*attribute).toString();
            const auto number = parseStoredNumber (stored);
            // Presence is tested separately from the number, so that a missing attribute is
            // refused whatever the parser makes of an empty text.
            if (! element.hasProperty (*attribute) || ! number)
                return { std::nullopt, sessionStateLead + describeProperty (element, *attribute) + " should be a number but is " + quoted (stored) };

            values.*field = toFloat (*number);
        }

        // Brought to the stored form before validation, so the values that are checked are exactly
        // the values returned.
        values = values.asStored();
        // The numbers can each be readable and still be refused as a set. This is also where an
        // infinity from toFloat is caught.
        if (const auto reason = values.validate(); reason.isNotEmpty())
            return { std::nullopt, juce::String (sessionStateLead) + "<" + element.getType().toString() + "> does not hold together: " + reason };
        return { values, {} };
    }

    // Builds a new tree that readSessionState is meant to accept: numbers are clamped to the
    // reader's ranges, and optional parts are left out instead of being stored as blanks.
    juce::ValueTree writeSessionState (const SessionState& session)
    {
        const auto device = writeDevice (session);

        juce::ValueTree root (ids::VantorelState);
        root.setProperty (ids::version, sessionStateVersion, nullptr);
        // Zero stands for no colour of its own. The attribute is then omitted and the reader
        // leaves its default untouched.
        if (session.panelColour != 0)
            root.setProperty (ids::panelColour, colourText (session.panelColour), nullptr);
        root.appendChild (device, nullptr);

        root.setProperty (ids::presetName, session.presetName, nullptr);
        // Clamped because the reader refuses instead of correcting: a kind of 3 is stored as 2 and
        // reads back, but stored as 3 it would cost the user the entire session.
        root.setProperty (ids::presetKind, std::clamp (session.presetKind, 0, 2), nullptr);
        setSwitch (root, ids::presetModified, session.presetModified);
        root.setProperty (ids::boardPreset, session.boardPreset, nullptr);
        setSwitch (root, ids::boardPresetModified, session.boardPresetModified);
        setSwitch (root, ids::filter303, session.filter303);
        root.setProperty (ids::filter303Version, std::clamp (session.filter303Version, 1, 4), nullptr);
        setSwitch (root, ids::distortion303, session.distortion303);
        root.setProperty (ids::distortionVoicing, std::clamp (session.distortionVoicing, 1, 2), nullptr);
        setSwitch (root, ids::modelLocked, session.modelLocked);

        root.appendChild (writeCalibrationElement (ids::Calibration, session.calibration), nullptr);
        // Appended only when decided, because the reader takes the element's mere presence as the
        // decision.
        if (session.calibrationDecided)
            root.appendChild (writeCalibrationElement (ids::CalibrationDecidedFor, session.calibrationDecidedFor), nullptr);

        appendSessionPatterns (root, session);
        root.appendChild (writeToolSettings (session.toolSettings), nullptr);

        // A ValueTree is a shared handle and a node can have only one parent. Appending the
        // session's own node would tie it to this root, and later edits to either would show in
        // both.
        if (session.parameters.isValid())
            root.appendChild (session.parameters.createCopy(), nullptr);
        return root;
    }

    // Checks the root's type and version before any content, then runs the steps in order. The
    // first refusal ends the read, so the caller gets a full session or one sentence, never a
    // mixture.
    Read<SessionState> readSessionState (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return refused (sessionStateLead + juce::String ("nothing to read (the tree is empty)"));

        // The host's tree may be shared with other code; the read works on its own copy.
        const auto root = tree.createCopy();
        const auto type = root.getType().toString();

        // Two root names are accepted and read by the same steps, while writeSessionState produces
        // only the first. A session read under the other name is therefore stored under the first
        // when next written.
        if (! root.hasType (ids::VantorelState) && ! root.hasType (ids::FerobindState))
            return refused (sessionStateLead + juce::String ("expected <") + ids::VantorelState.toString() + "> but found <" + type + ">. This is not Vantorel data.");

        if (! root.hasProperty (ids::version))
            return refused (sessionStateLead + juce::String ("<") + type + "> has no " + quoted ("version") + " property");

        const auto& versionValue = root.getProperty (ids::version);
        const auto version = parseWholeNumber (versionValue);
        // Zero, negative numbers and text that is no whole number stop here, so the comparison
        // below works on a real version.
        if (! version || *version < 1)
            return refused (sessionStateLead + quoted ("version") + " should be a whole number from 1 upwards but is " + quoted (versionValue.toString()));

        // Refused rather than read as far as possible, since a later layout could hold content
        // these steps would drop or misread. Lower versions go on through the same steps.
        if (*version > sessionStateVersion)
            return refused (sessionStateLead + juce::String ("saved by a newer Vantorel (state version ") + juce::String (*version) + "; this build reads up to " + juce::String (sessionStateVersion) + "). Update the plugin to open this session's settings.");

        // Each step reads over what the steps before it gave: the scales after the tool settings,
        // whose scale older sessions hand to the slots.
        using Step = SessionStepRead (*) (const juce::ValueTree&, SessionState);
        // The patterns must also come before the scales: without "Scales", the tool settings'
        // scale goes to every filled slot, and which slots are filled is known only once "Memory"
        // has been read.
        const Step steps[] = { readRootAttributes, readCalibrations, readDevice, readSessionPatterns, readEditor, readSessionScales, readSlotElements };

        // Starts with a default session already present, which makes the first dereference in the
        // loop valid and supplies the values for everything the tree leaves out.
        SessionStepRead read { SessionState {}, {} };
        for (const auto step : steps)
        {
            // Moving out of the variable being assigned is fine here: the session passes into the
            // step's own parameter, and the step has returned before its result is stored.
            read = step (root, std::move (*read.value));
            // Must stay inside the loop, because the next round dereferences the value. The
            // session was moved into the refusing step, so nothing of it survives.
            if (! read.value)
                return refused (read.error);
        }

        return { std::move (read.value), {} };
    }

    // Takes the host's block apart as four bytes of magic number, four bytes of text length, then
    // the XML text. Each check makes the next read possible, so their order matters.
    Read<SessionState> readSessionStateData (const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return refused (sessionStateLead + juce::String ("the host passed no data (") + juce::String (size) + " bytes)");

        const auto notXml = sessionStateLead + juce::String (size) + " bytes from the host are not Vantorel XML (bad magic number or unparseable)";

        // The size comes first, so the magic number and the length are read only from a block that
        // has both. Exactly 8 bytes is a header without text and is refused too.
        if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return refused (notXml);

        // A block shorter than the text its header announces was cut short. JUCE's parser accepts
        // many cut texts (one ending after any attribute of the root, say) as a whole document,
        // which would read as a session with nearly everything at its defaults.
        const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
        // For a block of 108 bytes a length of 100 passes and 101 is refused; bytes after the
        // announced text are ignored. An announced length of 2^31 or more turns negative in the
        // int and fails the first test. The subtraction stays positive because the size is above
        // 8.
        if (length <= 0 || length > size - 8)
            return refused (notXml);

        // Larger than any state this system writes: refused before it is copied into a text.
        if (static_cast<size_t> (length) > maxXmlTextBytes)
            return refused (sessionStateLead + juce::String (size) + " bytes from the host are more than any Vantorel state holds (at most " + juce::String (static_cast<juce::int64> (maxXmlTextBytes)) + " bytes of XML)");

        // JUCE's own unwrapping decodes the text in place, and a multi-byte sequence cut by the end
        // of the block reads past it; the text ends before the first broken sequence instead.
        const auto xml = parseXmlText (utf8TextBeforeFault (juce::addBytesToPointer (data, 8), static_cast<size_t> (length)));
        // Refused here because the next line dereferences the pointer.
        if (xml == nullptr)
            return refused (notXml);

        // Any well-formed XML gets this far. Whether it is a session at all is decided by
        // readSessionState, which also refuses an empty tree.
        return readSessionState (treeFromXml (*xml));
    }
}
