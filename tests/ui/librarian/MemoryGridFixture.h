// The fixture of the memory grid tests: a grid on a board with the real processor, the reports
// it gives, and slots filled with every part of their state.
#pragma once

#include "ui/support/UiFixture.h"

#include "domain/PatternSketch.h"
#include "processor/SlotContents.h"
#include "ui/librarian/MemoryGrid.h"

#include <memory>
#include <vector>

namespace qarn::test
{
    /** What one slot is given before an operation: a slot with notes, mutes, locks, scale, unset
        flag, bands, source, carried bytes and sequence-file texts, or one without most of them. */
    struct SlotFill
    {
        domain::Pattern pattern;
        std::uint32_t mutes = 0;
        std::uint32_t noteLocks = 0;
        SlotScale scale;
        bool unset = false;
        std::array<std::int8_t, 16> bands {};
        std::optional<SlotSource> source;
        std::optional<domain::CarriedDumpBytes> carried;
        std::optional<VantorelAudioProcessor::SeqHeaderTexts> seqTexts;
    };

    class MemoryGridTest : public UiFixture
    {
    protected:
        MemoryGridTest()
        {
            board.setSize (400, 120);
            grid = std::make_unique<ui::MemoryGrid> (processor());
            grid->setBounds (0, 0, 340, 80);
            board.addAndMakeVisible (*grid);
            grid->onMessage = [this] (const juce::String& text)
            { messages.push_back (text); };
            grid->temporaryFolder = home.home().getChildFile ("tmp");
            grid->temporaryFolder.createDirectory();
        }

        void fill (int slot, const SlotFill& f)
        {
            auto& p = processor();
            p.setSlotPattern (slot, f.pattern, "Fill");
            p.setMuteMask (slot, f.mutes);
            domain::StepLocks locks;
            locks.note = f.noteLocks;
            p.setLocks (slot, locks);
            p.setSlotScale (slot, f.scale);
            p.setOctaveBands (slot, f.bands);
            p.setSlotSource (slot, f.source);
            if (f.carried)
                p.setSlotCarriedBytes (slot, *f.carried);
            else
                p.clearSlotCarriedBytes (slot);
            p.setSeqHeaderTexts (slot, f.seqTexts);
            p.setSlotScaleUnset (slot, f.unset);
        }

        /** The contents with the pattern's location taken out, to compare across slots. */
        SlotContents contentsOf (int slot)
        {
            auto contents = processor().getSlotMemory().getSlotContents (slot);
            contents.pattern.location.reset();
            if (contents.source)
                contents.source->pattern.location.reset();
            return contents;
        }

        /** The undo text of the slot's newest step; the slot becomes current. */
        juce::String undoTextOf (int slot)
        {
            processor().selectSlot (slot);
            return processor().undoText();
        }

        Board board;
        std::unique_ptr<ui::MemoryGrid> grid;
        std::vector<juce::String> messages;
    };
}
