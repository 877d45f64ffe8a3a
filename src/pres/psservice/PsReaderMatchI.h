#ifndef QEL_PRES_PSSERVICE_PSREADERMATCHI_H
#define QEL_PRES_PSSERVICE_PSREADERMATCHI_H

#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderSampleListener.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/readerqueue/VirtualWriterList.h"

struct PRESReaderQueueNotification;

/* Cursor registrations the read path's callbacks use, so that listener code they call may use the others. */
#define PRES_PS_SERVICE_READ_PATH_MATCH_CURSOR 1
#define PRES_PS_SERVICE_READ_PATH_REMOTE_WRITER_CURSOR 1
#define PRES_PS_SERVICE_READ_PATH_READER_CURSOR 6
#define PRES_PS_SERVICE_READ_PATH_EVENT_READER_CURSOR 7
/*
 * The subscriber table's registrations 0 to 3 serve what listener code may ask of a subscriber (its reader listing,
 * lock, QoS and listener, its readers' creation and deletion): the group-scope availability event, which calls
 * listeners while it holds the subscriber's record, has one of its own.
 */
#define PRES_PS_SERVICE_READ_PATH_GROUP_CURSOR 4

/*
 * One callback's hold on a match, its reader and, briefly, its remote writer. Opened in that order (the writer
 * before the match when both are needed); close() lets
 * every area and cursor go in reverse order, on every path.
 */
struct PRESPsServiceReaderMatchAccess {
    PRESPsService *service;
    REDAWorker *worker;
    REDACursor *matchCursor;
    REDACursor *readerCursor;
    const PRESPsServiceMatchKey *key;
    const PRESPsServiceMatchRO *ro;
    PRESPsServiceMatchRW *match;
    PRESPsReader *reader;
    bool matchHeld;
    bool readerHeld;
    bool livelinessChanged; /* the reactivation found the writer inactive in every match of the reader */
    bool livelinessCounted; /* one of the reader's matches of the writer counts in its statuses */
    int32_t livelinessKind;
    /*
     * The reactivation counted the match again among those the reader waits for historical data from: once for the
     * operation, however many of the reader's queues track the writer.
     */
    bool historicalRecounted;
};

void PRESPsServiceReaderMatchAccess_init(PRESPsServiceReaderMatchAccess *self, PRESPsService *service,
                                         REDAWorker *worker);
/* Starts the match cursor at the reference that opens remoteRO and takes the match's area; false logged. */
bool PRESPsServiceReaderMatchAccess_openMatch(PRESPsServiceReaderMatchAccess *self, const void *remoteRO);
/*
 * openMatch in two steps: find gives the key and the read-only area without entering the match's area, hold enters
 * it. The remote writer's area comes before the match's (the link takes them in that order), so a caller that needs
 * both opens the writer between the two.
 */
bool PRESPsServiceReaderMatchAccess_findMatch(PRESPsServiceReaderMatchAccess *self, const void *remoteRO);
bool PRESPsServiceReaderMatchAccess_holdMatch(PRESPsServiceReaderMatchAccess *self);
/*
 * Whether the worker may take the remote writer's record at writerCursor now: not while it holds an area at or above
 * the record's (a reader service answering a HEARTBEAT under its own records), where the entry would be refused.
 */
bool PRESPsServiceReaderMatchAccess_mayTakeWriter(const PRESPsServiceReaderMatchAccess *self,
                                                  const REDACursor *writerCursor);
/*
 * The remote writer's area (its cursor in *writerCursor, to finish), then the match's and its reader's; false
 * (logged) when one of them cannot be had, the match is unlinked or the reader is not enabled, *writerCursor then
 * finished already and the access to close. Not logged when the worker may not take the writer's area at all
 * (PRESPsServiceReaderMatchAccess_mayTakeWriter).
 */
bool PRESPsServiceReaderMatchAccess_openWithWriter(PRESPsServiceReaderMatchAccess *self, const void *remoteRO,
                                                   REDACursor **writerCursor, PRESPsServiceRemoteWriterRW **writer);
/*
 * For a caller holding the match and its reader without the writer: lets both go, takes the three again in order
 * and reactivates the match if it is still inactive. False when they could not be had again: the access to close.
 */
bool PRESPsServiceReaderMatchAccess_reactivateInOrder(PRESPsServiceReaderMatchAccess *self, const void *remoteRO);
/* Takes the match's reader; false (logged) when it cannot be had or is not enabled. */
bool PRESPsServiceReaderMatchAccess_openReader(PRESPsServiceReaderMatchAccess *self);
/*
 * Activates the match's queues, sets it linked and counts the remote writer active again, through heldWriter when
 * the caller holds the writer's area, else opening it; false when the writer cannot be reached.
 */
bool PRESPsServiceReaderMatchAccess_reactivate(PRESPsServiceReaderMatchAccess *self,
                                               PRESPsServiceRemoteWriterRW *heldWriter);
/*
 * The writer's active count goes up; the reader's first active match of the writer changes the reader's liveliness
 * of it, whatever other readers' matches of the writer do.
 */
void PRESPsServiceReaderMatchAccess_countWriterActive(PRESPsServiceReaderMatchAccess *self,
                                                      PRESPsServiceRemoteWriterRW *writer);
/*
 * An active match of the writer ends without its writer going silent (unlinked, removed): the writer's active count
 * no longer holds it, so that the liveliness check still sees the last active match go.
 */
void PRESPsService_uncountActiveWriterI(PRESPsServiceRemoteWriterRW *writer);
/*
 * One reader's standing with one remote writer over the reader's matches of the writer's channels: a reader hears
 * the writer alive while one of them is active, whatever other readers' matches do.
 */
struct PRESPsServiceReaderPairActivity {
    int32_t othersActive; /* the reader's matches of the writer, other than the one asked about, that are active */
    bool counted;         /* one of the reader's matches of the writer counts in its statuses */
};
/*
 * The standing of the reader of `key` with the writer of `match`, a writer of channelCount channels. A writer of one
 * channel has the match alone, looked up nowhere. False (logged) when the other matches cannot be looked at: the
 * activity then holds the match alone.
 */
bool PRESPsService_getReaderPairActivityI(PRESPsService *self, const PRESPsServiceMatchKey *key,
                                          const PRESPsServiceMatchRW *match, int32_t channelCount,
                                          PRESPsServiceReaderPairActivity *activity, REDAWorker *worker);
/* Both areas stay entered but their cursors no longer own them, so listener code may reach them. */
void PRESPsServiceReaderMatchAccess_releaseOwners(PRESPsServiceReaderMatchAccess *self);
/* Reports a liveliness change of a counted match; call once the owners are released. */
void PRESPsServiceReaderMatchAccess_reportLiveliness(PRESPsServiceReaderMatchAccess *self);
/*
 * The historical-data check after one queue of the match changed. A failed semaphore give is logged and the caller
 * goes on with the other queues.
 */
void PRESPsServiceReaderMatchAccess_checkHistoricalData(PRESPsServiceReaderMatchAccess *self);
void PRESPsServiceReaderMatchAccess_close(PRESPsServiceReaderMatchAccess *self);

/* (-1, 0xFFFFFFFF): not known yet. */
inline bool PRESPsService_isUnknownSnI(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu;
}
/* Historical data is incomplete while the historical number is unknown or the committed one is not above it. */
bool PRESPsService_isHistoricalDataIncompleteI(const PRESPsServiceMatchRW *match);
/* Takes one from the reader's pending historical count, giving its semaphore at 0; false when the give failed. */
bool PRESPsService_completeHistoricalDataI(PRESPsReader *reader);

/* Whether the reader keeps a keyless queue (kinds 3, 4, 0x3C). */
bool PRESPsService_isKeylessReaderI(const PRESPsReader *reader);
/* Whether deferred commits of the reader's kind are retried (2, 7, 0x3D). */
bool PRESPsService_retriesCommitsI(const PRESPsReader *reader);
/* A remote writer queue's owning queue and that queue's notification record, by the reader's kind. */
void *PRESPsService_getRemoteWriterQueueOwnerI(const PRESPsReader *reader, void *remoteWriterQueue,
                                               PRESReaderQueueNotification **notification);
/*
 * Hands the records a queue change produced to the notification: the queue's own record (queued in list, reset
 * when it was in none) gathers the operation's outputs; records that commits of a shared virtual writer list left
 * in that list are notified too.
 */
void PRESPsService_notifyQueueOutputsI(PRESPsService *self, const PRESPsReader *reader, void *queue,
                                       PRESReaderQueueNotification *node, QELBool dataAvailable, int32_t lostCount,
                                       int32_t lostReason, int32_t rejectedCount, int32_t rejectedReason,
                                       const unsigned char *rejectedInstance, uint32_t rejectedInstanceLength,
                                       uint32_t readStateMask, const uint32_t *queryConditionChanges,
                                       const QELNtpTime *receptionTime, const QELNtpTime *timestamp,
                                       QELBool directCommit, REDAWorker *worker);
/*
 * The remote writer queue of a node of the match's list: a keyed queue links its node with an owner word, a keyless
 * one links the queue's own node.
 */
void *PRESPsService_remoteWriterQueueOfNodeI(const PRESPsReader *reader, REDAInlineListNode *node);

#endif
