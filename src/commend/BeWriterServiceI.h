#ifndef QEL_COMMEND_BEWRITERSERVICEI_H
#define QEL_COMMEND_BEWRITERSERVICEI_H

/* What the best-effort writer's sources share and nothing else includes. */

#include <string.h>

#include "commend/BeWriterService.h"
#include "commend/CommendLogI.h"
#include "commend/ServiceSupportI.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

/* Kinds of the statistics helpers. */
#define COMMEND_BE_WRITER_STATS_GAP 1
#define COMMEND_BE_WRITER_STATS_SAMPLE 2

inline COMMENDBeWriterService *COMMENDBeWriterService_of(COMMENDWriterService *service)
{
    return reinterpret_cast<COMMENDBeWriterService *>(service);
}

inline QELBool COMMENDBeWriterService_isNullReference(const REDAWeakReference *reference)
{
    return reference->manager == nullptr || reference->slot == REDA_WEAK_REFERENCE_SLOT_NONE;
}

inline QELBool COMMENDBeWriterService_isInfinite(const QELNtpTime *time)
{
    return time->sec == 0x7FFFFFFF;
}

using COMMENDBeWriterCursor = COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_BE_WRITER>;

/*
 * The read-write areas an operation holds: let go around a listener call,
 * so that the listener may call back into the service, and taken again after.
 * The records stay where they are, so pointers to their areas stay valid.
 */
struct COMMENDBeWriterHolds {
    COMMENDBeWriterCursor *writer = nullptr;
    COMMENDBeWriterCursor *reader = nullptr;
    bool writerHeld = false;
    bool readerHeld = false;

    void letGo()
    {
        writerHeld = writer != nullptr && writer->modifying;
        readerHeld = reader != nullptr && reader->modifying;
        if (writerHeld) {
            writer->release();
        }
        if (readerHeld) {
            reader->release();
        }
    }
    QELBool retake()
    {
        QELBool ok = QEL_TRUE;
        if (writerHeld && writer->modify() == nullptr) {
            ok = QEL_FALSE;
        }
        if (readerHeld && reader->modify() == nullptr) {
            ok = QEL_FALSE;
        }
        return ok;
    }

    /*
     * Lets go of the records while their areas stay entered: what this thread runs meanwhile may modify them
     * through cursors of its own, and no other thread can. retakeKeptAreas takes them again.
     */
    void letGoKeepingAreas(REDAWorker *worker)
    {
        COMMENDBeWriterCursor *held[] = {writer, reader};
        for (int i = 0; i < 2; ++i) {
            keptAreas[i] = nullptr;
            if (held[i] != nullptr && held[i]->modifying) {
                REDAExclusiveArea *area = REDACursor_getRecordExclusiveArea(held[i]->cursor);
                if (area != nullptr && REDAWorker_enterExclusiveArea(worker, nullptr, area)) {
                    keptAreas[i] = area;
                }
            }
        }
        letGo();
    }
    QELBool retakeKeptAreas(REDAWorker *worker)
    {
        QELBool ok = retake();
        for (REDAExclusiveArea *&area : keptAreas) {
            if (area != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
                ok = QEL_FALSE;
            }
            area = nullptr;
        }
        return ok;
    }

    REDAExclusiveArea *keptAreas[2] = {nullptr, nullptr};
};

/* Remote-reader key: the writer's object id, then the reader's GUID words. */
inline COMMENDRemoteEndpointKey COMMENDBeWriterService_readerKey(uint32_t writerObjectId, const void *guid)
{
    COMMENDRemoteEndpointKey key;
    key.localObjectId = writerObjectId;
    memcpy(key.remoteGuid, guid, sizeof(key.remoteGuid));
    return key;
}

inline COMMENDBeGroupKey COMMENDBeWriterService_groupKey(uint32_t writerObjectId, int32_t maxMessageSize,
                                                         const REDAWeakReference *destination, int32_t multicast)
{
    COMMENDBeGroupKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = writerObjectId;
    key.maxMessageSize = maxMessageSize;
    key.destination = *destination;
    key.multicast = multicast;
    return key;
}

/* The least common message_size_max of one destination; 0 when it cannot be told. */
QELBool COMMENDBeWriterService_maxMessageSize(COMMENDBeWriterService *self, int32_t *sizeOut,
                                              const REDAWeakReference *destination, REDAWorker *worker);

/* The group's reader-slot bookkeeping when a listed reader goes; always succeeds. */
QELBool COMMENDBeWriterService_removeReaderFromGroupSlots(COMMENDBeGroupRW *group, const REDAWeakReference *reader,
                                                          int32_t filterIndex);

/* The smallest minimum separation of the writer's readers served through the destination. */
QELBool COMMENDBeWriterService_calculateMinMs(const REDAWeakReference *destination, COMMENDBeWriterService *self,
                                              QELNtpTime *result, uint32_t writerObjectId, REDAWorker *worker);

/* Tells a group's readers that the numbers between its last sample and the sample's are not coming. */
QELBool COMMENDBeWriterService_sendLazyGap(COMMENDBeWriterService *self, const uint32_t *writerObjectId,
                                           const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW,
                                           const COMMENDBeGroupKey *groupKey, COMMENDBeGroupRW *group,
                                           REDACursorPerWorker *remoteReaderCursor, const MIGGeneratorSample *sample,
                                           REDAWorker *worker);

/* DATA, DATA_BATCH or DATA_SESSION by the writer's kind; the bytes through *size. */
QELBool COMMENDBeWriterService_addUnfragmented(COMMENDBeWriterService *self, int32_t *size,
                                               const MIGRtpsGuid *destination, uint32_t writerObjectId,
                                               const COMMENDBeWriterRW *writerRW, const MIGGeneratorSample *sample,
                                               int32_t encapsulationIndex, REDAWorker *worker);

/* The serialized form of the sample in one of the writer's encapsulations. */
inline MIGGeneratorSerializedData COMMENDBeWriterService_payload(const MIGGeneratorSample *sample,
                                                                 int32_t encapsulationIndex)
{
    if (sample->serializedData != nullptr) {
        return sample->serializedData[encapsulationIndex];
    }
    MIGGeneratorSerializedData single = {0, sample->data.length, sample->data.pointer};
    return single;
}

/* Statistics helpers of the write, send and GAP paths. */
QELBool COMMENDBeWriterServiceMatchedStats_updateRemoteReaderFromGroup(REDAWorker *worker, COMMENDBeWriterService *self,
                                                                       int64_t bytes, const COMMENDBeGroupRW *group,
                                                                       int32_t kind, REDACursor *remoteReaderCursor);
QELBool COMMENDBeWriterServiceMatchedStats_updateGroupFromRemoteReader(int64_t bytes,
                                                                       const COMMENDBeRemoteReaderRW *reader,
                                                                       uint32_t writerObjectId, int32_t kind,
                                                                       REDACursor *groupCursor);

/* Job-dispatcher storage of the service (each at most 32 bytes, zero-filled). */
struct COMMENDBeWriterJobGroupParameter {
    REDAWeakReference writer;
    COMMENDBeWriterService *service;
};
struct COMMENDBeWriterJobData {
    REDASequenceNumber sn;
    void *parameter; /* the presentation layer's asynchronous-job parameter */
};
struct COMMENDBeWriterAgentParameter {
    COMMENDBeWriterService *service;
    REDAWeakReference group;
};
/* What a scheduled job carries: fragmentation, tokens kept between runs, the next fragment. */
struct COMMENDBeWriterJobInfo {
    QELBool needsFragmentation;
    int32_t extraTokens;
    /* As wide as the DATA_FRAG's own number: a sample may have more fragments than 16 bits count. */
    uint32_t nextFragment;
};

/* The job group's notification: an ended, cancelled or pruned job completes its sample. */
void COMMENDBeWriterService_onJobNotification(QELEventJobDispatcherGroup *group, void *groupStorage, void *jobStorage,
                                              int32_t code, REDAWorker *worker);

/* The candidate locators of a reader, bounded by what its record can hold. */
struct COMMENDBeWriterCandidateLocators {
    QELNetioLocator unicast[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
    int32_t unicastCount;
    QELNetioLocator multicast[COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX];
    int32_t multicastCount;
    bool dropped; /* candidates past the record's room were left out */
};

/* The reader's reachable locators when it gives any, else its lists, less local UDP when pruning asks. */
QELBool COMMENDBeWriterService_getCandidateRemoteReaderLocatorsFromProperty(
    COMMENDBeWriterCandidateLocators *out, COMMENDBeWriterService *self, const COMMENDBeWriterRO *writerRO,
    const COMMENDBeWriterServiceRemoteReaderProperty *property, REDAWorker *worker);

/* Takes the reader out of the group the cursor stands on; the group goes when no reader uses it. */
QELBool COMMENDBeWriterService_removeGroup(COMMENDBeWriterService *self, uint32_t writerObjectId,
                                           const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW,
                                           const COMMENDBeRemoteReaderRW *reader,
                                           const REDAWeakReference *readerReference, COMMENDBeWriterCursor *groups,
                                           COMMENDBeWriterHolds *holds, REDAWorker *worker);

/* Returns the pair's transport buffer and removes the pair the cursor stands on. */
QELBool COMMENDBeWriterService_removeReaderGroup(const COMMENDBeWriterRO *writerRO, COMMENDBeWriterCursor *pairs);

/* Detaches a reader from one destination of it; always 1, failures are only logged. */
QELBool COMMENDBeWriterService_unregisterRemoteReaderLocator(
    COMMENDBeWriterService *self, COMMENDBeRemoteReaderRW *reader, uint32_t writerObjectId,
    const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW, const REDAWeakReference *readerReference,
    const REDAWeakReference *destination, int32_t multicast, COMMENDBeWriterCursor *groups,
    COMMENDBeWriterCursor *pairs, COMMENDBeWriterHolds *holds, REDAWorker *worker);

/* Whether the sample fits the group's messages, whole or in fragments. */
QELBool COMMENDBeWriterService_canSampleBeSent(QELBool *needsFragmentation, const COMMENDBeGroupKey *groupKey,
                                               const COMMENDBeWriterRW *writerRW, const COMMENDLocalWriterRO *local,
                                               const MIGGeneratorSample *sample, int32_t encapsulationIndex);

/* Adds fragmentCount fragments from firstFragment; *bytes grows by what was added. */
QELBool COMMENDBeWriterService_addFragments(COMMENDBeWriterService *self, int64_t *bytes, int32_t *fragmentsAdded,
                                            const MIGRtpsGuid *destination, uint32_t writerObjectId,
                                            const COMMENDBeWriterRO *writerRO, const MIGGeneratorSample *sample,
                                            uint32_t firstFragment, int32_t fragmentCount, int32_t encapsulationIndex,
                                            REDAWorker *worker);

/*
 * The groups one sample goes to, on the caller's stack. standsOnFirst: the
 * groups cursor already stands on the writer's first group (a walk of every
 * group starts there without searching for it again).
 */
struct COMMENDBeWriterServiceGroupIterator;
QELBool COMMENDBeWriterServiceGroupIterator_initialize(COMMENDBeWriterServiceGroupIterator *self, int32_t mode,
                                                       const MIGRtpsGuid *directedReader, COMMENDBeWriterCursor *groups,
                                                       COMMENDBeWriterCursor *readers, COMMENDBeWriterRW *writerRW,
                                                       const uint32_t *writerObjectId, REDAInlineList *firstList,
                                                       REDAInlineList *secondList, bool standsOnFirst);
QELBool COMMENDBeWriterServiceGroupIterator_next(COMMENDBeWriterServiceGroupIterator *self, QELBool *done,
                                                 COMMENDBeWriterRW *writerRW);

#endif
