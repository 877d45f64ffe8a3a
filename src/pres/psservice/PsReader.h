#ifndef QEL_PRES_PSSERVICE_PSREADER_H
#define QEL_PRES_PSSERVICE_PSREADER_H

#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/psservice/PsService.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueSampleCopy.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"

/*
 * What a local reader offers its application: read and take over its queue and its TopicQuery queues, the end of
 * a loan, copies and keys of what it holds, its pending statuses, the samples builtin readers make themselves, and
 * the remote writer queues the application feeds by hand. Every operation takes the reader's PRESLocalEndpoint, works
 * on its record under the worker's cursor and holds the record's area until it returns.
 *
 * State masks are the standard's bits (sample 1 read / 2 not read; view 1 new / 2 not new; instance 1 alive /
 * 2 disposed / 4 no writers; -1 any). queueFailReason, when given, receives the queue's own reason. The loaned arrays
 * come from the reader's queue and go back to it with PRESPsReader_finish.
 */

/* Which queues a read visits. */
#define PRES_PS_READER_QUEUE_SELECTION_OWN 0x1
#define PRES_PS_READER_QUEUE_SELECTION_TOPIC_QUERIES 0x2
#define PRES_PS_READER_QUEUE_SELECTION_ALL 255

/* Every instance; maximum -1 is the reader's max_samples_per_read. */
QELBool PRESPsReader_read(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples, int32_t *sampleCount,
                          PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, int32_t maximum, int32_t sampleStates,
                          int32_t viewStates, int32_t instanceStates, REDAWorker *worker);
QELBool PRESPsReader_take(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples, int32_t *sampleCount,
                          PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, int32_t maximum, int32_t sampleStates,
                          int32_t viewStates, int32_t instanceStates, REDAWorker *worker);
/*
 * One instance. topicQueryGuid null: every queue; all zero: the reader's own queue only; else that TopicQuery's
 * queue. failReason: 0x20d1000, 0x20d1009 (no queue knows the instance), 0x20d100d (no such TopicQuery), 0x20d1001.
 */
QELBool PRESPsReader_readInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                  void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                  int32_t *infoCount, int32_t maximum, const PRESReaderQueueSampleInfoHandle *instance,
                                  const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                  int32_t instanceStates, REDAWorker *worker);
QELBool PRESPsReader_takeInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                  void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                  int32_t *infoCount, int32_t maximum, const PRESReaderQueueSampleInfoHandle *instance,
                                  const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                  int32_t instanceStates, REDAWorker *worker);
/* The first instance above previous (by length, then bytes) that holds matching samples; count 0 when none does. */
QELBool PRESPsReader_readNextInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                      int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                      int32_t maximum, const PRESReaderQueueSampleInfoHandle *previous,
                                      int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                      REDAWorker *worker);
QELBool PRESPsReader_takeNextInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                      int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                      int32_t maximum, const PRESReaderQueueSampleInfoHandle *previous,
                                      int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                      REDAWorker *worker);
/*
 * The three with a take flag, a queue selection (PRES_PS_READER_QUEUE_SELECTION_*, -1 all) and a query-condition
 * index for the keyed queues (-1 none; the keyless queue selects by the masks alone). A copy (destination and
 * element size set by the caller) copies each sample into the application's elements before its queue marks it read
 * or takes it: a copy that fails ends the call, successful, with the samples copied before it, and sets failed; the
 * samples not copied stay as they were. Null lends the samples alone.
 */
QELBool PRESPsReader_readOrTakeI(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                 int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                 int32_t maximum, int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                 QELBool take, int32_t queueSelection, int32_t queryIndex,
                                 PRESReaderQueueSampleCopy *copy, REDAWorker *worker);
QELBool PRESPsReader_readOrTakeInstanceI(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                         void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                         int32_t *infoCount, int32_t maximum,
                                         const PRESReaderQueueSampleInfoHandle *instance,
                                         const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                         int32_t instanceStates, QELBool take, int32_t queueSelection,
                                         int32_t queryIndex, PRESReaderQueueSampleCopy *copy, REDAWorker *worker);
QELBool PRESPsReader_readOrTakeNextInstanceI(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                             int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                             int32_t *infoCount, int32_t maximum,
                                             const PRESReaderQueueSampleInfoHandle *previous, int32_t sampleStates,
                                             int32_t viewStates, int32_t instanceStates, QELBool take,
                                             int32_t queueSelection, int32_t queryIndex,
                                             PRESReaderQueueSampleCopy *copy, REDAWorker *worker);
/*
 * Takes every sample of the reader, hands each with its writer's GUID to the operation, then ends the loan: the
 * participant's channels take through it (PRESParticipantEndpointServices).
 */
QELBool PRESPsReader_takeEachI(PRESLocalEndpoint *reader, PRESParticipantTakenSampleOperation operation, void *param,
                               REDAWorker *worker);
/* Ends a loan; the arrays go back to the reader's queue, also when the reader was disabled meanwhile. */
void PRESPsReader_finish(PRESLocalEndpoint *reader, void **samples, int32_t sampleCount,
                         PRESReaderQueueSampleInfo **infos, int32_t infoCount, QELBool retryCommitAllowed,
                         REDAWorker *worker);
/*
 * The data of a keyed reader's retry-commit event: the reader's record and the TopicQuery of the queue (words in
 * network order; zero for the reader's own queue). The whole record identifies a pending event.
 */
struct PRESPsReaderRetryCommitEventData {
    REDAWeakReference reader;
    uint32_t topicQueryGuid[4];
};
/* Copies count loaned samples into consecutive elements of the destination; 0 at the first failed copy. */
QELBool PRESPsReader_copyToSampleArray(PRESLocalEndpoint *reader, void *destination, void **samples,
                                       int32_t elementSize, int32_t count, REDAWorker *worker);
/* The key of an instance the keyed reader holds; a keyless reader succeeds without touching the key. */
QELBool PRESPsReader_getReaderKey(PRESLocalEndpoint *reader, int32_t *failReason, void *keySample,
                                  const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker);
/*
 * A keyed reader's owner gives up the instance of a sample it has on loan: the instance goes once the samples of it
 * on loan come back, unless another sample of it came after that one. Nothing changes for an instance that the
 * queue of keeper (a remote writer of the reader) holds, nor for a keyless reader.
 */
void PRESPsReader_endInstanceOnceReturned(PRESLocalEndpoint *reader, const PRESReaderQueueSampleInfo *lent,
                                          const MIGRtpsGuid *keeper, REDAWorker *worker);
/*
 * A copy of a sample the reader lent, held apart from the reader as the reader's type writes it (a heap buffer the
 * caller frees with QELOsapiHeap_freeBufferNotAligned); taken back later as a sample of the reader's own, read from
 * the copy, which goes back with PRESPsReader_returnKeptSample. Null when the copy cannot be read.
 */
QELBool PRESPsReader_keepSample(PRESLocalEndpoint *reader, char **kept, int32_t *length, const void *sample,
                                REDAWorker *worker);
void *PRESPsReader_takeKeptSample(PRESLocalEndpoint *reader, void **handle, const char *kept, int32_t length,
                                  REDAWorker *worker);
void PRESPsReader_returnKeptSample(PRESLocalEndpoint *reader, void *sample, void *handle, REDAWorker *worker);
/* The reader's pending status bits; 0 for a reader that cannot be reached. */
uint32_t PRESPsReader_getStatusChange(PRESLocalEndpoint *reader, REDAWorker *worker);

/* What PRESPsReader_addSample inserts. */
#define PRES_PS_READER_ADD_SAMPLE_DATA 0
#define PRES_PS_READER_ADD_SAMPLE_DISPOSE 1
#define PRES_PS_READER_ADD_SAMPLE_UNREGISTER 2
/*
 * A sample, dispose or unregister a builtin reader made itself, shown under sourceGuid (host word order): keyHash
 * names the instance of a keyed reader, sourceTimestamp (may be null) its time; copyParameter goes to copy. An
 * ignored source inserts nothing and succeeds; a keyless reader refuses a dispose.
 */
QELBool PRESPsReader_addSample(PRESLocalEndpoint *reader, PRESPsReaderQueueCopySampleFunction copy, const void *sample,
                               const PRESCstReaderCollatorKeyHash *keyHash, const MIGRtpsGuid *sourceGuid,
                               const QELNtpTime *sourceTimestamp, int32_t kind, void *copyParameter,
                               REDAWorker *worker);

/* The source timestamp of an injected sample: {-1, 0} means none. */
struct PRESPsReaderWriteTime {
    int32_t sec;
    uint32_t nanosec;
};
/*
 * A sample injected as a remote writer's: kind 0 data, else the dispose or unregister kind (1, 2, or 3 for both) with
 * no sample, a keyed reader then finding the instance by its handle.
 */
struct PRESPsReaderRemoteWriterSample {
    int32_t kind;
    const void *sample;
    PRESPsReaderWriteTime sourceTimestamp;
    PRESReaderQueueSampleInfoHandle instanceHandle; /* used when valid */
};
/* The time form of the core: seconds kept, nanoseconds as a binary fraction of a second, rounded down. */
void PRESPsReader_toNtpTime(QELNtpTime *out, int32_t sec, uint32_t nanosec);
/*
 * Remote writer queues the application keeps (writer GUIDs in host word order). Delete gives 0x20d1000, 0x20d1014
 * for a writer without a queue, 0x20d1001 for a reader that cannot be reached; add-sample gives the queue's store
 * result.
 */
QELBool PRESPsReader_addRemoteWriterQueue(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                          const PRESPsReaderQueueRemoteWriterSettings *property, REDAWorker *worker);
QELBool PRESPsReader_remoteWriterQueueExists(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                             REDAWorker *worker);
int32_t PRESPsReader_deleteRemoteWriterQueue(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                             REDAWorker *worker);
QELBool PRESPsReader_deleteAllRemoteWriterQueues(PRESLocalEndpoint *reader, REDAWorker *worker);
QELBool PRESPsReader_addSampleToRemoteWriterQueue(PRESLocalEndpoint *reader,
                                                  const PRESPsReaderRemoteWriterSample *sample,
                                                  const MIGRtpsGuid *writerGuid, REDAWorker *worker);

#endif
