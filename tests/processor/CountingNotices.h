// Stands in for the processor that owns a collaborator: counts what the collaborator tells it.
#pragma once

#include "processor/HubNotices.h"

#include <utility>

namespace qarn::test
{
    struct CountingNotices : HubNotices
    {
        void markHostDirty() override { ++dirty; }
        void broadcastChange() override { ++changes; }
        void parameterTextsChanged() override { ++texts; }

        /** Whether any came since the last call; forgets them. */
        bool takeDirty() { return std::exchange (dirty, 0) > 0; }
        bool takeChanges() { return std::exchange (changes, 0) > 0; }

        int dirty = 0, changes = 0, texts = 0;
    };

    /** The questions a fixture's tests ask of the notices its collaborators sent: whether the last
        operations broadcast and asked to mark the host dirty (each answer forgets what it
        answers), and forgetting both. The notices must outlive the fixture's use of them. */
    class NoticeChecks
    {
    public:
        explicit NoticeChecks (CountingNotices& watched)
            : counted (watched) {}

        bool broadcast() { return counted.takeChanges(); }
        bool markedDirty() { return counted.takeDirty(); }
        void forgetNotices()
        {
            broadcast();
            markedDirty();
        }

    private:
        CountingNotices& counted;
    };
}
