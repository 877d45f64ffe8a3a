#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYVIRTUALWRITERINFO_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYVIRTUALWRITERINFO_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * Per virtual writer and session, which samples of that writer the session
 * holds: first and last SNs in the writer's numbering and in the session's.
 * Kept by the in-memory history when asked for its virtual writer info list.
 */
struct WriterHistoryMemoryVirtualWriterNode;

/* What a session announces for one virtual writer. */
struct WriterHistoryMemoryVirtualWriterSummary {
    MIGRtpsGuid virtualWriterGuid;
    REDASequenceNumber firstVirtualSn;
    REDASequenceNumber lastVirtualSn;
    REDASequenceNumber firstSessionSn;
    REDASequenceNumber lastSessionSn;
};

/* Key first: {GUID, session index} orders the list. */
struct WriterHistoryMemoryVirtualWriterNode {
    MIGRtpsGuid virtualWriterGuid;
    int32_t sessionIndex;
    REDAInlineList identities; /* oldest first */
    REDAInlineListNode sessionNode;
    WriterHistoryMemoryVirtualWriterSummary info;
    int32_t reserved;
};

/* One stored sample as one virtual writer and one session number it. */
struct WriterHistoryMemorySampleIdentity {
    REDAInlineListNode node;
    REDASequenceNumber sessionSn;
    REDASequenceNumber virtualSn;
    WriterHistoryMemoryVirtualWriterNode *virtualWriterNode;
    /* The same sample's identity in the next session: a slot of a virtual sample holds one per session. */
    WriterHistoryMemorySampleIdentity *nextInSlot;
};

/* The node a session list link belongs to. */
WriterHistoryMemoryVirtualWriterNode *WriterHistoryMemoryVirtualWriterNode_fromSessionNode(REDAInlineListNode *node);

#endif
