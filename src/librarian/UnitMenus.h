// The unit strip's fly-outs: what the "pattern", "bank" and "midi" keys open next to them.
#pragma once

namespace qarn::ui
{
    class UnitStrip;

    /** Opens one of the strip's fly-outs next to its key, as a menu: 0 the bank fly-out ("save
        memory...", the TB-03's "read all" and "send all"), 1 the pattern fly-out (open, save,
        MIDI files and the TB-03's pattern rows), 2 the midi fly-out ("MIDI map..."). A chosen row
        runs its hook once the menu has closed, while the strip still exists; any other which
        does nothing. */
    void showUnitMenu (UnitStrip& strip, int which);

    /** Closes the open fly-out, if any, and deletes its box and content. */
    void closeFlyout (UnitStrip& strip);
}
