// What the processor's collaborators tell the processor that owns them.
#pragma once

namespace qarn
{
    /** The processor's side of a change that a collaborator made. Message thread. */
    class HubNotices
    {
    public:
        virtual ~HubNotices() = default;

        /** State the host saves, other than parameters, changed: the host is told later. */
        virtual void markHostDirty() = 0;
        /** The pattern memory or what the views show of it changed: the views refresh. */
        virtual void broadcastChange() = 0;
        /** The texts a parameter shows changed (the cutoff's follow the filter model). */
        virtual void parameterTextsChanged() = 0;
    };
}
