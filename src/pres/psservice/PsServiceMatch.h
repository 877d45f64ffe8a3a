#ifndef QEL_PRES_PSSERVICE_PSSERVICEMATCH_H
#define QEL_PRES_PSSERVICE_PSSERVICEMATCH_H

#include <stdint.h>

#include "dds/qos/ParticipantGlue.h"
#include "pres/psservice/PsServiceCompatibility.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/*
 * Linking local endpoints with remote ones, and the writer-side filter state
 * that linking builds for remote readers with content filters.
 */
struct DDS_CookieSeq;
struct QELCdrStream;
struct HUVA_WriterHistory_Instance;
struct PRESFilterSampleInfo;

/* The level of the service's content-filter and match-state traces. */
#define PRES_PS_SERVICE_LOG_LEVEL_CONTENT 0x20u
/* A filter index that names no reader. */
#define PRES_PS_SERVICE_FILTER_INDEX_NONE 0x7FFFFFFFu
/*
 * The remote tables' cursor that linking takes: an assertion that links at once still holds its own cursor of the
 * same table on the same worker.
 */
#define PRES_PS_SERVICE_LINK_REMOTE_CURSOR 2
/* Largest filter capacity of a writer. */
#define PRES_PS_SERVICE_FILTER_CAPACITY_MAX 0x7FFFFFFDu

/*
 * "pres filtered writer remote reader": one record per local writer and remote reader whose filter the writer
 * evaluates. Ordered by writer, then flag A, then flag B, then index.
 */
struct PRESPsServiceFilteredWrrKey {
    uint32_t writerKey[2];
    uint32_t filterIndex;
    int32_t flagA; /* the writer-compile's second word was 0: the record carries the writer service's reference */
    int32_t flagB; /* the key-only test's word was 0: the result may be cached per instance */
};
struct PRESPsServiceFilteredWrrRO {
    REDAWeakReference remoteReader;
    REDAWeakReference match;
};
/* Its first three fields are what the writer services read as a reader node of their passed-reader lists. */
struct PRESPsServiceFilteredWrrRW {
    REDAInlineListNode passedNode;
    REDAWeakReference writerServiceReader;
    int32_t readerReliability;
    REDAWeakReference self; /* null unless flag B is 0 */
};

/* "pres filtered type writer": one record per local writer and content-filter class. */
struct PRESPsServiceFilteredTypeWriterKey {
    uint32_t writerKey[2];
    REDAWeakReference filterClass; /* the class name in the participant's string table */
};
struct PRESPsServiceFilteredTypeWriterRO {
    PRESContentFilterType type;
    void *writerFilterData;
};

/* The two tables' key orders. */
int PRESPsServiceFilteredWrrKey_compare(const void *left, const void *right);
int PRESPsServiceFilteredTypeWriterKey_compare(const void *left, const void *right);

/* The writer-side operations of a content-filter class, at the words of PRESContentFilterType that hold them. */
typedef DDS_Long (*PRESContentFilterWriterCompileFunction)(void *pluginData, void *writerFilterData, DDS_Long *words,
                                                           const char *expression, const char *parameters,
                                                           DDS_Long parameterCount, DDS_TypeCode *typeCode,
                                                           const char *typeName, DDS_Octet *cookie);
typedef DDS_CookieSeq *(*PRESContentFilterWriterEvaluateFunction)(void *pluginData, void *writerFilterData,
                                                                  const void *sample, const PRESFilterSampleInfo *info,
                                                                  DDS_Boolean serialized);
typedef DDS_Long (*PRESContentFilterWriterFinalizeFunction)(void *pluginData, void *writerFilterData,
                                                            DDS_Octet *cookie);
typedef DDS_Long (*PRESContentFilterWriterAttachFunction)(void *pluginData, void **writerFilterData, const void *value);
typedef DDS_Long (*PRESContentFilterWriterDetachFunction)(void *pluginData, void *writerFilterData);
typedef DDS_Long (*PRESContentFilterWriterReturnLoanFunction)(void *pluginData, void *writerFilterData,
                                                              DDS_CookieSeq *sequence);
/* What writer-attach receives: the local participant's GUID prefix and the writer's filter maximum. */
struct PRESContentFilterWriterAttachValue {
    uint32_t guidPrefix[3];
    int32_t maxRemoteReaderFilters;
};

/* ---------------------------------------------------------------- filter indexes and records */

/* The writer's filter bitmap at enabling: capacity from the step (unlimited) or the maximum. */
QELBool PRESPsService_initializeWriterFilterState(PRESPsWriter *writer);
QELBool PRESPsService_allocateWriterFilterIndex(PRESPsWriter *writer, PRESPsServiceMatchRW *match, uint32_t *index);
void PRESPsService_releaseWriterFilterIndex(PRESPsWriter *writer, uint32_t index);
/*
 * A reader newly filtered for, or a filter set again: what the instances cached of the readers that passed is stale.
 * The writer's filter epoch moves on, never to 0, the epoch of a new instance.
 */
void PRESPsService_invalidateWriterFilterCacheI(PRESPsWriter *writer);

QELBool PRESPsService_assertFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2],
                                              const REDAWeakReference *remoteReader, const REDAWeakReference *match,
                                              uint32_t filterIndex, REDAExclusiveArea *recordArea,
                                              const int32_t stateWords[2], int32_t readerReliability,
                                              REDAWorker *worker);
QELBool PRESPsService_assertFilteredTypeWriterRecord(PRESPsService *self, PRESPsServiceFilteredTypeWriterRO *copy,
                                                     REDAWeakReference *reference, PRESPsWriter *writer,
                                                     const uint32_t writerKey[2], const char *filterClassName,
                                                     REDAWorker *worker);
QELBool PRESPsService_updateFilteredWrrRecord(int32_t *flagA, REDACursor *cursor, const REDAWeakReference *remoteReader,
                                              const REDAWeakReference *writerServiceReader,
                                              const PRESPsServiceFilteredWrrKey *key);
QELBool PRESPsService_findFilteredWrrRecordKey(PRESPsServiceFilteredWrrKey *key, REDACursor *cursor,
                                               const uint32_t writerKey[2], const REDAWeakReference *remoteReader);
/*
 * The state of the filtered record of a remote reader of the writer: writer key, filter index, not-compiled and
 * not-key-only flags (the record's key); false when the writer filters nothing for that reader.
 */
QELBool PRESPsService_getFilteredWrrRecordState(PRESPsServiceFilteredWrrKey *state, REDACursor *cursor,
                                                const uint32_t writerKey[2], const REDAWeakReference *remoteReader);
QELBool PRESPsService_remoteFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2],
                                              const REDAWeakReference *remoteReader, uint32_t *filterIndex,
                                              REDAWorker *worker);
QELBool PRESPsService_remoteAllFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2], REDAWorker *worker);
void PRESPsService_removeWriterFilteredTypeRecords(PRESPsService *self, const uint32_t writerKey[2],
                                                   REDAWorker *worker);

/*
 * Whether a writer's channels and a remote reader's filter can meet: 0 never, 1 no channels, 2 no reader filter,
 * 3 per channel in results (first word of each element), 4 different filter classes.
 */
int32_t PRESPsService_hasMatchingFilter(PRESPsService *self, const PRESChannelQosPolicy *channels,
                                        const PRESContentFilterProperty *filter,
                                        PRESPsServiceMatchSessionFilters *results);
/* The same test with a remote writer's locator filters as its channels. */
int32_t PRESPsService_hasMatchingFilter(PRESPsService *self, const PRESLocatorFilterQosPolicy *channels,
                                        const PRESContentFilterProperty *filter,
                                        PRESPsServiceMatchSessionFilters *results);
/* Words between two channel results in a filter-result buffer. */
#define PRES_PS_SERVICE_MATCH_FILTER_STRIDE (PRES_PS_SERVICE_LOCATOR_FILTER_MATCH_STATUS_SIZE / 4)
/* Gives the results' buffer back to the service's pool. */
void PRESPsService_returnMatchFilterResultsI(PRESPsService *self, PRESPsServiceMatchSessionFilters *results);

/* ---------------------------------------------------------------- linking */

QELBool PRESPsService_linkToRemoteReader(PRESPsService *self, const REDAWeakReference *writer, REDAWorker *worker);
QELBool PRESPsService_linkToLocalWriter(PRESPsService *self, const REDAWeakReference *remoteReader, REDAWorker *worker);
void PRESPsService_getMatchSessionSecurity(const PRESPsServiceMatchSecurity *security, void *out[4],
                                           int32_t sessionIndex);

int32_t PRESPsService_onLinkToRemoteEndpointEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t PRESPsService_onLinkToLocalEndpointEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                 QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                 const QELNtpTime *snooze, void *storage, REDAWorker *worker);
QELBool PRESPsService_linkToRemoteWriter(PRESPsService *self, const REDAWeakReference *reader, REDAWorker *worker);
QELBool PRESPsService_linkToLocalReader(PRESPsService *self, const REDAWeakReference *remoteWriter, REDAWorker *worker);
/* The endpoint's record in "pres psWriter" or "pres psReader" by its object id; false when there is none. */
QELBool PRESPsService_lookupLocalEndpointReferenceI(PRESPsService *self, int32_t table, uint32_t objectId,
                                                    REDAWeakReference *reference, REDAWorker *worker);

/*
 * Delivers an incompatible-QoS status (bit 0x400 for writers, 0x40 for readers) through the endpoint's listener,
 * its group's or the service's (listener records of operationCount operations, the status one second), then raises
 * it on the status condition; without a listener the change count stays.
 */
void PRESPsService_deliverIncompatibleQosI(PRESPsService *self, PRESPsEndpointHead *head,
                                           PRESPsServiceIncompatibleQosStatus *status,
                                           const PRESPsServiceIncompatibleQosStatus &copy, uint32_t bit,
                                           int operationCount, bool serviceAllowed, REDAWorker *worker);

/* Whether a local writer (reader) kind and a remote reader (writer) kind may be linked. */
bool PRESPsService_isKindConsistentI(uint32_t writerObjectId, uint32_t readerObjectId);

/*
 * Operations of units not built yet that linking calls: secure matching, reader-side match records and queues,
 * TopicQuery dispatch on a new match, deadlines (kind 1 reader, 2 writer).
 */
QELBool PRESPsService_assertMatchSecurity(PRESPsService *self, const PRESPsEndpointSecurity *local, QELBool protect,
                                          const PRESPsServiceMatchKey *key, int32_t count, PRESPsServiceMatchRW *match,
                                          REDAWorker *worker);
/* The pair leaves the cryptographic plug-in: the local tokens message and the crypto handles go. count: sessions. */
QELBool PRESPsService_removeMatchSecurity(PRESPsService *self, const MIGRtpsGuid *localGuid,
                                          const MIGRtpsGuid *remoteGuid, PRESPsServiceMatchRW *match, int32_t count,
                                          REDAWorker *worker);
QELBool PRESPsService_assertRemoteWriterInRrwTable(PRESPsServiceMatchRW **match, QELBool *alreadyExisted,
                                                   PRESPsReader *reader, REDACursor *cursor,
                                                   REDAWeakReference *reference, const PRESPsServiceMatchKey *key,
                                                   const PRESPsServiceMatchRO *readOnlyArea,
                                                   REDAExclusiveArea *recordArea);
QELBool PRESPsService_updateDeadline(PRESPsService *self, void *endpoint, int32_t kind, REDAWorker *worker);

/*
 * The arguments of the topic test from what linking holds: a remote record's TypeObject reference as a weak
 * reference and the six type-consistency words as the assignability options.
 */
REDAWeakReference PRESPsService_typeObjectWeakReferenceI(const PRESPsServiceTypeObjectReference &reference);
QELCdrTypeObjectAssignabilityProperty PRESPsService_assignabilityOptionsI(const int32_t options[6]);

/* ---------------------------------------------------------------- reader-side match queues and changes */

/*
 * The match's states in the reader's queues serving the remote writer's session (every TopicQuery queue, or the
 * reader's own queue), each linked on the match; firstSn is the first state's first sequence number. A queue at its
 * remote-writer limit is passed over with a warning; any other refusal gives 0.
 */
QELBool PRESPsService_getMatchingRemoteWriterQueues(PRESPsService *self, REDASequenceNumber *firstSn,
                                                    QELBool topicQuery, QELBool keyed, PRESPsReader *reader,
                                                    const MIGRtpsGuid *remoteWriter,
                                                    const PRESPsServiceRemoteWriterRO *remoteRO,
                                                    const PRESPsServiceRemoteWriterRW *remoteRW,
                                                    PRESPsServiceMatchRW *match);
/*
 * Gives every queue state of the match back to its queue; the reader's new read-state mask and the changed
 * query-condition masks (word 0 the indexes, 1 + i index i's mask) go out, anyChanged becomes 1 when an instance
 * changed. Every pointer out may be null.
 */
void PRESPsService_returnMatchingRemoteWriterQueues(uint32_t *readStateMask, uint32_t *queryConditionMasks,
                                                    QELBool *anyChanged, PRESPsServiceMatchRW *match,
                                                    const QELNtpTime *timestamp, const QELNtpTime *now, QELBool keyed,
                                                    QELBool collatorFlag);
/*
 * The match's queue state in the reader's own collator (keyed) or keyless queue, or null. The application may delete
 * that state through the reader, which takes it off the match's list but cannot reach the match's pointer: a state
 * the match no longer lists is forgotten here, as its memory may already be another writer's.
 */
void *PRESPsService_getOwnRemoteWriterQueueI(PRESPsServiceMatchRW *match, QELBool keyed);
/* The same return with the reception time as the changes' timestamp; the worker is the caller's. */
void PRESPsService_removeRemoteWriterQueues(uint32_t *readStateMask, uint32_t *queryConditionMasks, QELBool *anyChanged,
                                            PRESPsServiceMatchRW *match, const QELNtpTime *now, REDAWorker *worker,
                                            QELBool keyed, QELBool collatorFlag);
/*
 * After queue states of the reader were given back: data available (and data on readers) when data changed, then
 * the reader's conditions marked; fire the marks with the second call before leaving the reader.
 */
void PRESPsService_notifyReaderQueueChangeI(PRESPsService *self, PRESPsReader *reader, QELBool dataChanged,
                                            uint32_t readStateMask, const uint32_t *queryConditionMasks,
                                            REDAWorker *worker);
void PRESPsService_firePendingReaderConditionsI(PRESPsReader *reader, REDAWorker *worker);

/* A remote writer's changed QoS applied to every reader-side match of it: linked, kept or unlinked. */
QELBool PRESPsService_modifyRemoteWriterInRrwTable(PRESPsService *self, const REDAWeakReference *remoteWriter,
                                                   const QELNtpTime *now, REDAWorker *worker);
/* Every match of a remote writer (each of its sessions) unlinked, reported and removed. */
QELBool PRESPsService_removeRemoteWriterInRrwTable(PRESPsService *self, const MIGRtpsGuid *remoteWriter,
                                                   const QELNtpTime *now, int32_t sessionCount, REDAWorker *worker);
/*
 * The matches of the writer's sessions firstSession to sessionEnd - 1 removed as by the writer's removal, through
 * the caller's started cursors of the readers and of the locked reader-matching table. activeRemoved: how many of
 * them were active, which the writer, staying, no longer counts.
 */
QELBool PRESPsService_removeRemoteWriterSessionsI(PRESPsService *self, REDACursor *readers, REDACursor *matches,
                                                  const MIGRtpsGuid *remoteWriter, const QELNtpTime *now,
                                                  int32_t firstSession, int32_t sessionEnd, int32_t *activeRemoved,
                                                  REDAWorker *worker);
/* Every match of a remote reader with a local writer unlinked from the writer's channels, reported and removed. */
QELBool PRESPsService_removeRemoteReaderInWrrTable(PRESPsService *self, const MIGRtpsGuid *remoteReader,
                                                   REDAWorker *worker);
/*
 * Ends and deletes the matches of a removed participant's endpoints (GUID prefix), or, for a zero prefix, first the
 * remote endpoints of that object id and then their matches; then releases the participant's interceptor handle.
 */
struct PRESRemoteParticipantInterceptorHandleNode;
QELBool PRESPsService_internalRemoveMatchingRemoteEndpoints(PRESPsService *self, const MIGRtpsGuid *guid,
                                                            int32_t includeParticipantEndpoints,
                                                            PRESRemoteParticipantInterceptorHandleNode *security,
                                                            const QELNtpTime *now, REDAWorker *worker);
/* The handlers of the two removal events; both always answer false. */
int32_t PRESPsService_onRemoveMatchingRemoteEndpointsListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                              QELNtpTime *newSnooze, const QELNtpTime *now,
                                                              const QELNtpTime *time, const QELNtpTime *snooze,
                                                              void *storage, REDAWorker *worker);
int32_t PRESPsService_onRemoveRemoteEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                                 QELNtpTime *newSnooze, const QELNtpTime *now,
                                                                 const QELNtpTime *time, const QELNtpTime *snooze,
                                                                 void *storage, REDAWorker *worker);
/*
 * An unlinked session record of the reader (its area open under matches) gets its queues in the reader and its
 * entry in the reader service the pair takes: reliable, anonymous for the stateless writer, else best effort; the
 * record's service flags name them. False after a logged failure.
 */
bool PRESPsService_linkReaderSessionI(PRESPsService *self, REDACursor *matches, PRESPsServiceMatchRW *match,
                                      PRESPsReader *reader, const MIGRtpsGuid &writerGuid, int32_t session,
                                      const PRESPsServiceRemoteWriterRO *ro, const PRESPsServiceRemoteWriterRW *rw,
                                      int32_t shmem, REDAWorker *worker);
/* Takes one session of a remote writer out of the reader services the record's flags name, each logged. */
void PRESPsService_removeWriterFromReaderServicesI(PRESPsService *self, const PRESPsServiceMatchRW *match,
                                                   uint32_t readerObjectId, const uint32_t sessionGuid[4],
                                                   REDAWorker *worker);

/* ---------------------------------------------------------------- filtering at write time */

QELBool PRESPsService_filterRemoteReaders(REDACursor *remoteReaderCursor, REDACursor *filteredCursor,
                                          PRESPsService *self, const uint32_t writerKey[2], DDS_Boolean serialized,
                                          const void *sample, QELCdrStream *stream, const PRESFilterSampleInfo *info,
                                          PRESPsWriter *writer, HUVA_WriterHistory_Instance *instance,
                                          REDAWorker *worker);
/*
 * The filtering step of a write, on its first history sample: on the application sample when the filters can take
 * it, else on the serialized payload. The write's two cursors ("pres psRemoteReader", "pres filtered writer remote
 * reader") are started; the caller finishes them after. UNFILTERED: the payload cannot be read by the filters, the
 * sample goes to every reader with no filter result.
 */
#define PRES_PS_WRITER_FILTER_DONE 0
#define PRES_PS_WRITER_FILTER_UNFILTERED 1
#define PRES_PS_WRITER_FILTER_FAILED 2
struct HUVA_WriterHistory_Sample;
int32_t PRESPsWriter_filterWrittenSample(PRESPsService *self, PRESPsWriter *writer, const uint32_t writerKey[2],
                                         REDACursor *readers, REDACursor *filtered, HUVA_WriterHistory_Sample *sample,
                                         HUVA_WriterHistory_Instance *instance, const void *applicationSample,
                                         QELBool onApplicationSample, const PRESFilterSampleInfo *info,
                                         REDAWorker *worker);
/*
 * Positions a serialized sample's stream after its encapsulation header, in the header's byte order. False for a
 * stream shorter than the header or an encapsulation the filters cannot read.
 */
QELBool PRESPsService_openFilterStreamI(QELCdrStream *stream);

#endif
