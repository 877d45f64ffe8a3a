#ifndef QEL_PRES_PSSERVICE_PSSERVICEI_H
#define QEL_PRES_PSSERVICE_PSSERVICEI_H

#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceLog.h"

/* What only the service folder shares. */

/* The tables' names, by PRESPsServiceTableIndex. */
extern const char *const PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_COUNT];
/* Cursor registrations each table gets, by PRESPsServiceTableIndex. */
extern const int32_t PRESPsService_g_cursorCounts[PRES_PS_SERVICE_TABLE_COUNT];
/* The pools' names, by PRESPsServicePoolIndex. */
extern const char *const PRESPsService_g_poolNames[PRES_PS_SERVICE_POOL_COUNT];

/* Sizes of the pooled records whose layouts the endpoint operations own: one such record per buffer. */
#define PRES_PS_SERVICE_NAME_BUFFER_SIZE 256
#define PRES_PS_SERVICE_CONTENT_FILTER_POLICY_SIZE ((int32_t)sizeof(PRESContentFilterPolicy))
#define PRES_PS_SERVICE_CONDITION_RECORD_SIZE (24 * (int32_t)sizeof(void *))
#define PRES_PS_SERVICE_WAIT_FOR_RECORD_SIZE (8 * (int32_t)sizeof(void *))
#define PRES_PS_SERVICE_INLINE_QOS_BUFFER_SIZE 420
#define PRES_PS_SERVICE_LOCATOR_FILTER_ITEM_SIZE 16
#define PRES_PS_SERVICE_LOCATOR_FILTER_NAME_AREA 256
#define PRES_PS_SERVICE_LOCATOR_FILTER_SIZE 788
#define PRES_PS_SERVICE_LOCATOR_FILTER_MATCH_STATUS_SIZE 32

/* The worker's cursor number `which` of a table, started; null (logged "!start %s\n") when it cannot be. */
REDACursor *PRESPsService_startCursorI(PRESPsService *self, int32_t table, int32_t which, REDAWorker *worker);
/*
 * The first of the worker's cursors first..first+count-1 of a table it is not already using, started; null (logged
 * "!start %s\n") when every one is in use or cannot be started. Restarting a cursor in use would lose its hold on
 * the record it stands on.
 */
REDACursor *PRESPsService_startUnusedCursorI(PRESPsService *self, int32_t table, int32_t first, int32_t count,
                                             REDAWorker *worker);
/*
 * The first of the worker's cursors of a table from `first` on that it is not already using, started. For what an
 * application's listener may call: the listener runs inside walks and writes that stand on these cursors.
 */
REDACursor *PRESPsService_startFreeCursorI(PRESPsService *self, int32_t table, int32_t first, REDAWorker *worker);
/*
 * Registers a table's cursors (PRESPsService_g_cursorCounts of them) in self->cursors, each with the creating
 * worker's cursor made at once (the service's shutdown on that worker then needs no memory); false, logged, when one
 * cannot be had. A table left without its first cursor is removed again, since the service's shutdown removes its
 * tables through that cursor.
 */
QELBool PRESPsService_createTableCursorsI(PRESPsService *self, int32_t table, const REDAWeakReference *reference,
                                          REDAWorker *worker);
/* Starts and locks; null (logged) on failure, the cursor finished. */
REDACursor *PRESPsService_startLockedCursorI(PRESPsService *self, int32_t table, int32_t which, REDAWorker *worker);
/*
 * For a creation in a table whose records' pooled parts come from pools as large as `limit` (negative: unlimited),
 * with the table locked through `cursor`: when the records it holds and those removed but not yet finalized reach
 * that limit, runs the table's clean-up now rather than at the next periodic one (see the definition).
 */
void PRESPsService_cleanRemovedRecordsAtLimitI(REDACursor *cursor, int32_t limit, REDAWorker *worker);
/* The cursors of one walk, finished in reverse order on every exit. */
struct PRESPsServiceCursorStack {
    REDACursor *cursors[4] = {};
    int32_t count = 0;
    PRESPsServiceCursorStack() = default;
    PRESPsServiceCursorStack(const PRESPsServiceCursorStack &) = delete;
    PRESPsServiceCursorStack &operator=(const PRESPsServiceCursorStack &) = delete;
    ~PRESPsServiceCursorStack();
    /* Starts a cursor on the table (locking the table when asked); null, logged, on failure. */
    REDACursor *start(PRESPsService *self, int32_t table, int32_t which, bool lock, REDAWorker *worker);
};
QELBool PRESPsService_enterTableEAI(PRESPsService *self, REDAWorker *worker);
QELBool PRESPsService_leaveTableEAI(PRESPsService *self, REDAWorker *worker);
/*
 * Give a record's pooled parts back to the service pool `pool` (a pool left out by the settings is passed over)
 * and clear them. A list from the pools keeps its entries and strings in one buffer that starts at the entries.
 */
void PRESPsService_returnOctetsI(PRESPsService *self, int32_t pool, PRESSequenceOctet *sequence);
void PRESPsService_returnNameI(PRESPsService *self, int32_t pool, char **name);
void PRESPsService_returnListI(PRESPsService *self, int32_t pool, PRESPropertyQosPolicy *list);
/*
 * Keeps a copy of the endpoint groups given in `kept`, the groups and then their role names in one buffer of the
 * service pool `pool` (taken when `kept` has none); an empty list gives the buffer back. False, logged, when the
 * buffer cannot be had or the groups do not fit the service's endpoint-group limits; `kept` is then empty.
 */
QELBool PRESPsService_keepEndpointGroupsI(PRESPsService *self, int32_t pool, PRESEndpointGroupList *kept,
                                          const PRESEndpointGroupList *given);
void PRESPsService_returnEndpointGroupsI(PRESPsService *self, int32_t pool, PRESEndpointGroupList *kept);
/* Names as the pooled buffers keep them: an absent name equals an empty one; at most 255 characters count. */
bool PRESPsService_namesEqualI(const char *a, const char *b);
/* Installs the service's operations in its PRESService head. */
void PRESPsService_fillOperationsI(PRESPsService *self);

/*
 * What an object id names, by its kind octet: PRES_PS_SERVICE_GROUP_KIND_WRITER for a writer (low six bits 2, 3),
 * PRES_PS_SERVICE_GROUP_KIND_READER for a reader (4, 7, 0x3C, 0x3D), 0 for anything else.
 */
inline int32_t PRESPsService_getEndpointKindI(uint32_t objectId)
{
    const uint32_t kind = objectId & 0x3Fu;
    if (kind == 0x02u || kind == 0x03u) {
        return PRES_PS_SERVICE_GROUP_KIND_WRITER;
    }
    if (kind == 0x04u || kind == 0x07u || kind == 0x3Cu || kind == 0x3Du) {
        return PRES_PS_SERVICE_GROUP_KIND_READER;
    }
    return 0;
}

/* What a group's object id names, by its kind octet: a writer group (low nibble 8), a reader group (9, 0x3E), or 0. */
inline int32_t PRESPsService_getGroupKindI(uint32_t objectId)
{
    const uint32_t kind = objectId & 0xFFu;
    if ((kind & 0xFu) == 0x8u) {
        return PRES_PS_SERVICE_GROUP_KIND_WRITER;
    }
    if ((kind & 0xFu) == 0x9u || kind == 0x3Eu) {
        return PRES_PS_SERVICE_GROUP_KIND_READER;
    }
    return 0;
}

/* Counted against the service's limits: neither builtin nor vendor-specific, and not an isolated kind (0x3C-0x3F). */
inline bool PRESPsService_isCountedKindI(uint32_t objectId)
{
    const uint32_t kind = objectId & 0xFFu;
    return (kind & 0xC0u) == 0 && (kind < 0x3Cu || kind > 0x3Fu);
}

/* A reader of a keyless kind (0x03, 0x04, 0x3C) keeps its samples in a queue, any other in a keyed collator. */
inline bool PRESPsService_isKeylessReaderKindI(uint32_t objectId)
{
    const uint32_t kind = objectId & 0x3Fu;
    return kind == 0x03u || kind == 0x04u || kind == 0x3Cu;
}

/*
 * What a walk over the local writers or readers judges an endpoint by before it takes the endpoint's record: the
 * head, the entity's state, GUID and topic type, and a reader's presentation (zero for a writer).
 */
struct PRESPsServiceLocalEndpointView {
    PRESPsEndpointHead head;
    int32_t state;
    MIGRtpsGuid guid;
    REDAWeakReference topicType;
    PRESPresentationQosPolicy presentation;
};
/*
 * Copies the view of the local endpoint at the cursor, each part consistent with the record's modifications, the
 * state first: a state of 1 (enabled) comes with the topic type its enabling set. Nothing else of the record is
 * read: the entity layer fills the status condition of a new endpoint after the record is in the table, and status
 * changes write it outside the record's modifications. False when a copy failed.
 */
QELBool PRESPsService_copyLocalEndpointViewI(REDACursor *cursor, bool writer, PRESPsServiceLocalEndpointView *view);

/* Gives the facade's interpreter the service's decode listener, or takes back the service's own. */
void PRESPsService_installSecurityDecoderI(PRESPsService *self, QELBool install);
/*
 * Installs (or, when they are still the service's, removes) what protects what leaves: the service's hook in the
 * engine's message generator, with the participant's protection overheads and the buffers its protection needs,
 * and the participant's suite that payload-protected writers encode and readers decode with.
 */
void PRESPsService_installSecurityEncodersI(PRESPsService *self, QELBool install);
/* The participant's submessage and message protection overheads, each 0 when unset or negative. */
void PRESPsService_getProtectionOverheadsI(const PRESPsService *self, int32_t *submessage, int32_t *message);
/*
 * The protection settings of a local endpoint's protocol writer or reader: its submessages when its attributes
 * protect them, whole messages when the participant protects RTPS messages (unless wholeMessages is false: the
 * endpoints that carry the handshake and its keys cannot wait for them), and its crypto handle. All zero but the
 * receiver reset without security.
 */
void PRESPsService_getSecureDestinationSettingsI(const PRESPsService *self, const PRESPsEndpointEntity *entity,
                                                 QELBool wholeMessages, MIGSecureDestination *out);
/*
 * The participant's suite and the endpoint's crypto handle when the endpoint's payload is protected (its writer
 * history encodes, its reader queue decodes), else null.
 */
PRESWriterHistoryDriverSecurityParticipant *PRESPsService_getPayloadSecurityI(PRESPsService *self,
                                                                              const PRESPsEndpointEntity *entity);

/*
 * Whether a remote writer's or reader's submessages count only when they come in a secure envelope: it announced
 * them protected, and this participant has the security to tell. The remote's security words (its securityInfo).
 */
QELBool PRESPsService_remoteProtectsSubmessagesI(const PRESPsService *self, uint32_t remoteEndpointAttributes);

/*
 * The clock samples are stamped with: the engine's external clock, the wall clock peers compare stamps with, or
 * the internal clock when there is none. Timers and time-outs stay on the internal clock.
 */
QELClock *PRESPsService_getTimestampClockI(const PRESPsService *self);
/*
 * The timestamp samples get, received or written: the given time of the internal clock, unless the service stamps
 * with a clock of its own.
 */
void PRESPsService_getSampleTimestampI(PRESPsService *self, QELNtpTime *timestamp, const QELNtpTime *receptionTime);

/* Deletes the reader's queue or collator, if enabling made one. */
void PRESPsService_deleteReaderQueueI(PRESPsReader *reader);
/*
 * What destroying an enabled reader undoes of its enabling: every match of it leaves the match table, the protocol
 * services and the security plug-ins, the remote writer queues go back to its queue, then its protocol readers leave
 * the protocol services. An isolated reader (0x3C, 0x3D) has none of these. The caller holds the reader's area. False
 * when a match could not be removed: the reader keeps its protocol readers and the caller may try again.
 */
QELBool PRESPsService_withdrawEnabledReaderI(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker);

#endif
