#ifndef QEL_PRES_PSSERVICE_PSWRITERI_H
#define QEL_PRES_PSSERVICE_PSWRITERI_H

#include <stdint.h>

#include "mig/Generator.h"
#include "netio/Locator.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterThrottle.h"

/*
 * The writer's operations the write, dispose, blocking, acknowledgement and filtering paths share. A writer
 * read-write area is a PRESPsWriter.
 */
struct QELOsapiSemaphore;
struct PRESPsWriterListener;

/* Presentation reasons a write or dispose leaves. */
#define PRES_PS_WRITE_RETCODE_ERROR 0x20d1001
#define PRES_PS_WRITE_RETCODE_UNSUPPORTED 0x20d1002
#define PRES_PS_WRITE_RETCODE_OUT_OF_RESOURCES 0x20d1003
#define PRES_PS_WRITE_RETCODE_NO_INSTANCE 0x20d1009
#define PRES_PS_WRITE_RETCODE_TIMEOUT 0x20d100a
#define PRES_PS_WRITE_RETCODE_TIMESTAMP_ORDER 0x20d100c
#define PRES_PS_WRITE_RETCODE_BAD_PARAMETER 0x20d100d
#define PRES_PS_WRITE_RETCODE_ILLEGAL_OPERATION 0x20d1014
#define PRES_PS_WRITE_RETCODE_SN_ORDER 0x20d1016

/*
 * True, logged and *failReason ILLEGAL_OPERATION, while one of the writer's history callbacks reaches the application
 * on the worker's thread: a write, dispose or registration from that listener would change the history in the middle
 * of the operation that called it (an instance it is replacing, a sample list it is walking).
 */
bool PRESPsWriter_refuseInsideHistoryCallbackI(const PRESPsWriter *writer, REDAWorker *worker, int32_t *failReason);

/* An application cookie stored with a sample. */
struct PRESPsWriteCookie {
    int32_t word;
    int32_t length;
    void *value;
};

/*
 * What the caller of a write builds (the DDS layer from its write parameters); every member is optional. The
 * written identity is the output: the identity the history gave the sample.
 */
struct PRESPsWriteParams {
    const QELNtpTime *sourceTimestamp; /* null: the service's timestamp clock */
    PRESPsWriteCookie *cookie;
    const HUVA_WriterHistory_InstanceHandle *instanceHandle;
    int32_t flags;
    int32_t word;
    HUVA_WriterHistory_SampleIdentity writtenIdentity;
    HUVA_WriterHistory_OriginalWriterInfo relatedSampleIdentity; /* used when its GUID is not zero */
    int32_t historyWord;
    MIGRtpsGuid guids[4]; /* related reader, source, related source, TopicQuery */
    void *destinationList;
    int32_t words[2];
};

/* ---- Write path ---- */

/* One locator of a directed write's list (`PRESPsWriteParams::destinationList`): the node holds its own copy. */
struct PRESPsWriterLocatorNode {
    REDAInlineListNode node;
    QELNetioLocator locator;
};

/*
 * A directed write's destination list: a head from the service's "locator list" pool and one node per locator from
 * its "locator node" pool, in the given order. Null (logged) when a pool is empty; nothing is kept then.
 */
REDAInlineList *PRESPsWriter_getLocatorList(PRESLocalEndpoint *endpoint, const QELNetioLocator *locators, int32_t count,
                                            REDAWorker *worker);
/* Gives a list from PRESPsWriter_getLocatorList and its nodes back to their pools. */
void PRESPsWriter_returnLocatorList(PRESLocalEndpoint *endpoint, REDAInlineList *list, REDAWorker *worker);

/*
 * Adds an application sample to the writer's history and hands what the history returned to the protocol
 * writers. True when it was handed over, dropped by the history as already expired, or added while a later step
 * failed; otherwise false with failReason (preset 0x20d1001, never set on success). keyHash is 16 octets in
 * network order or null; identity null, or a GUID (all zero: the writer's own) and SN ((-1, -1): unknown).
 */
QELBool PRESPsWriter_writeInternal(PRESLocalEndpoint *writer, int32_t *failReason, int32_t historyValue,
                                   const unsigned char *keyHash, const HUVA_WriterHistory_OriginalWriterInfo *identity,
                                   const void *sample, PRESPsWriteParams *params, REDAWorker *worker);
/*
 * Hands returned sample index to the writer's protocol writers of its session: the anonymous one, or the
 * best-effort one and, for a reliable writer, the reliable one (whose first unacknowledged SN goes to
 * firstUnackedSn).
 */
QELBool PRESPsWriter_writeCommend(PRESPsWriter *writer, int32_t index, PRESPsService *service,
                                  REDASequenceNumber *firstUnackedSn, QELBool applyFilterResult,
                                  const QELNtpTime *remainingBlockingTime, const QELNtpTime *now, REDAWorker *worker);
/* The handle of the key sample's instance, registering it; keyless writers get the nil handle and a warning. */
QELBool PRESPsWriter_registerInstance(PRESLocalEndpoint *writer, HUVA_WriterHistory_InstanceHandle *handle,
                                      const void *keySample, const QELNtpTime *sourceTimestamp, REDAWorker *worker);
/*
 * Whether the writer's key hashes are MD5 digests whatever the length of the key: by its own property
 * "dds.type_plugin.force_md5_keyhash", or because its keys are protected. Its instance handles tell such hashes by
 * their kind, and the writer takes back only handles of that kind.
 */
QELBool PRESPsWriter_forcesMd5KeyHashI(const PRESPsWriter *writer);
/* The kind of the writer's instance handles, which its registrations give: what its statuses name instances by. */
int32_t PRESPsWriter_instanceHandleKindI(const PRESPsWriter *writer);
/*
 * Whether an instance handle given beside a sample names the sample's own instance (*matches); see
 * PRESWriterHistoryDriver_isHandleOfSample. Inside a call of the writer's own history nothing is looked at and the
 * handle matches: the write that follows refuses itself there.
 */
QELBool PRESPsWriter_isHandleOfSample(PRESLocalEndpoint *writer, QELBool *matches,
                                      const HUVA_WriterHistory_InstanceHandle *handle, const void *sample,
                                      REDAWorker *worker);
/*
 * The writer's immutable inline QoS in little-endian RTPS parameters after startOffset: topic name, durability,
 * presentation, ownership, liveliness, reliability, destination order, transport priority (no sentinel). The buffer
 * comes from the pool when the record has none; its length grows by the bytes written. word1 and word2 are the
 * parameter writers' encapsulation and serialize-sample words.
 */
QELBool PRESPsWriter_serializeImmutableInlineQos(PRESPsWriter *writer, const char *topicName, REDABuffer *buffer,
                                                 REDAFastBufferPool *pool, int32_t startOffset, int32_t word1,
                                                 int32_t word2, REDAWorker *worker);
/* The pending statuses of an enabled writer (none cleared); 0 otherwise. */
uint32_t PRESPsWriter_getStatusChange(PRESLocalEndpoint *writer, REDAWorker *worker);

/*
 * Posts the record's event on the service's event generator with the record's key length: a pending event of the
 * same listener and leading key bytes is updated rather than added. Whether it was posted.
 */
QELBool PRESPsService_postEvent(PRESPsServiceEventListener *record, const QELNtpTime *time, const QELNtpTime *snooze,
                                const void *data);

/* ---- Dispose ---- */

QELBool PRESPsWriter_disposeInternal(PRESLocalEndpoint *writer, int32_t *failReason, const unsigned char *keyHash,
                                     const HUVA_WriterHistory_OriginalWriterInfo *identity, const void *sample,
                                     PRESPsWriteParams *params, REDAWorker *worker);
/*
 * The dispose with the writer's area held by cursor (on "pres psWriter"); doNotBlock makes a full history fail at
 * once (writer destruction). The area is released when the end-of-write throttle runs.
 */
QELBool PRESPsWriter_disposeWithCursor(int32_t *failReason, HUVA_WriterHistory_SampleIdentity *writtenIdentity,
                                       PRESPsService *service, PRESPsWriter *writer, REDACursor *cursor,
                                       const unsigned char *keyHash,
                                       const HUVA_WriterHistory_OriginalWriterInfo *identity,
                                       const HUVA_WriterHistory_OriginalWriterInfo *relatedIdentity,
                                       const HUVA_WriterHistory_InstanceHandle *handle, const void *sample,
                                       const QELNtpTime *startTime, const QELNtpTime *sourceTimestamp,
                                       QELBool doNotBlock, int32_t flags, int32_t historyWord,
                                       PRESPsWriteParams *params, REDAWorker *worker);

/* A history sample's second sequence number: its number in the whole history (its own when it has none). */
const REDASequenceNumber *PRESPsWriter_getSecondSnI(const HUVA_WriterHistory_Sample *sample);

/* ---- Shared steps of the write paths (this folder's) ---- */

/*
 * The group identity of a write: under a GROUP publisher (not the persistence service) the group's SN is raised;
 * without a caller identity the group's, a caller identity with a zero GUID lends its SN (unless unknown) and takes
 * the group's, any other is used as given. Returns the identity to hand the history (null: none).
 */
const HUVA_WriterHistory_OriginalWriterInfo *
PRESPsWriter_resolveGroupIdentityI(PRESPsWriter *writer, HUVA_WriterHistory_OriginalWriterInfo *storage,
                                   const HUVA_WriterHistory_OriginalWriterInfo *identity);
/*
 * The remaining blocking time of a write that started at start: never negative, never above the maximum (a clock
 * set back since the start counts no time); infinite stays infinite.
 */
void PRESPsWriter_remainingBlockingTimeI(QELNtpTime *remaining, const QELNtpTime *maxBlockingTime,
                                         const QELNtpTime *start, const QELNtpTime *now);
/* The add outputs hold `entries` returned samples (made when the writer was enabled). */
bool PRESPsWriter_hasAddOutputsI(const PRESPsWriter *writer, int32_t entries);
/* Whether session s is the TopicQuery session of the writer. */
bool PRESPsWriter_isTopicQuerySessionI(const PRESPsWriter *writer, int32_t session);
/* After a hand-over: the per-session last SN and the highest written SN follow the sample. */
void PRESPsWriter_advanceWrittenSnsI(PRESPsWriter *writer, int32_t index);
/* The end-of-write throttle of writers without positive acknowledgements; releases the area first. */
void PRESPsWriter_throttleI(PRESPsService *service, PRESPsWriter *writer, REDACursor *cursor);
/*
 * Busy-waits re-reading the service's internal clock until it reads later than until, or earlier than where the
 * wait began (the clock was set back: waiting for it to come round again would spin for the whole step). The last
 * reading is the result.
 */
QELNtpTime PRESPsWriter_spinUntilI(PRESPsService *service, const QELNtpTime *from, const QELNtpTime *until);
/* The non-reclaimable counts {history (-1), largest session (-2)} of a reliable writer. */
void PRESPsWriter_getUnackedCountsI(PRESPsWriter *writer, int32_t counts[2]);
/* A key hash of 16 network-order octets as the handle the history takes (kind 0: the caller sets it). */
void PRESPsWriter_keyHashToHandleI(HUVA_WriterHistory_InstanceHandle *handle, const unsigned char *keyHash);

/* ---- Writer history at enabling, and its destruction ---- */

/*
 * The writer's history: its driver on the writer-history plug-in the properties name (the in-memory one by default,
 * the database one registered on first use), the history listener slots, and the write path's session arrays.
 * A retry after a failed build keeps a driver already made. The history is told the exclusive area of the writer's
 * record, under which all its operations run.
 */
bool PRESPsService_createWriterHistoryI(PRESPsService *self, PRESPsWriter *writer, PRESPsWriterGroup *group,
                                        REDAExclusiveArea *recordEA, REDAWorker *worker);
/* A keyless writer's history is enabled as soon as its protocol writers exist. */
bool PRESPsService_enableWriterHistoryI(PRESPsWriter *writer, REDAWorker *worker);
/*
 * What destroying an enabled writer undoes of its enabling: a keyed writer that disposes its instances when it goes
 * disposes each without blocking (a full history leaves the rest undisposed), its protocol writers leave the
 * protocol services, its history is deleted. The cursor holds the writer's area. False with the dispose's reason.
 */
QELBool PRESPsService_withdrawEnabledWriterI(PRESPsService *self, int32_t *failReason, PRESPsWriter *writer,
                                             REDACursor *cursor, REDAWorker *worker);
/*
 * Every match of a writer being destroyed leaves the match table: its remote reader leaves the writer services
 * (per session the pair serves), the security plug-ins and the writer's filter state; an active match reports the
 * publication-matched change. False when a record could not be removed (the rest of the walk still runs).
 */
QELBool PRESPsService_unmatchDestroyedWriterI(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker);
/* Deletes the writer's history driver and the write path's arrays. */
void PRESPsService_deleteWriterHistoryI(PRESPsWriter *writer);
/* ---- Other writer paths this one calls (blocking, acknowledgements, history listener: PsWriterListeners.h) ---- */

/* Continuous TopicQueries. */
QELBool PRESPsWriter_postTopicQueryPublicationEvent(PRESPsWriter *writer, const QELNtpTime *now);

#endif
