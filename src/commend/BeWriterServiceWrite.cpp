#include <string.h>

#include "commend/BeWriterServiceI.h"
#include "commend/SampleStatusI.h"
#include "commend/SequenceNumberMathI.h"
#include "event/JobDispatcher.h"
#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;
const MIGRtpsGuid kNoReader = {{0, 0, 0}, 0};

/* Iteration modes: one reader, every group, listed readers, multicast groups only. */
enum { kModeDirected = 0, kModeAll = 1, kModeListed = 2, kModeMulticast = 3 };

bool sameReference(const REDAWeakReference *a, const REDAWeakReference *b)
{
    return a->manager == b->manager && a->slot == b->slot && a->epoch == b->epoch;
}

uint64_t timeValue(const QELNtpTime *time)
{
    return ((uint64_t)(uint32_t)time->sec << 32) | time->frac;
}

} // namespace

/* ------------------------------------------------------------ the iterator */

struct COMMENDBeWriterServiceGroupIterator {
    int32_t mode;
    COMMENDBeWriterCursor *groups;
    int32_t position;
    COMMENDBeWriterCursor *readers;
    bool done;
    int32_t copiedCount;
    REDAWeakReference copied[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
    uint32_t writerObjectId;
    REDAInlineList *lists[2];
    int32_t listIndex;
    REDAInlineListNode *node;
    bool multicastPhaseOver;
    bool started;
    bool standsOnFirst;
    MIGSecureDestination *secureDestination;
};

namespace {

/* Copies the unicast groups of a reader that has no multicast destination. */
void copyReaderGroups(COMMENDBeWriterServiceGroupIterator *self, const REDAWeakReference *reader)
{
    self->copiedCount = 0;
    self->position = 0;
    if (!REDACursor_gotoWeakReference(self->readers->cursor, nullptr, reader)) {
        return;
    }
    COMMENDBeRemoteReaderRW *record = (COMMENDBeRemoteReaderRW *)self->readers->modify();
    if (record == nullptr) {
        return;
    }
    if (record->multicastDestinationCount == 0) {
        for (int32_t i = 0; i < record->unicastDestinationCount; ++i) {
            if (!COMMENDBeWriterService_isNullReference(&record->unicastGroups[i])) {
                self->copied[self->copiedCount++] = record->unicastGroups[i];
            }
        }
        if (self->secureDestination != nullptr) {
            MIGInterceptorHandleList_addRemoteEndpoint(self->secureDestination, &record->interceptorHandles);
        }
    }
    self->readers->release();
}

/* The next group of the current group walk in key order, multicast groups only when asked. */
bool nextInKeyOrder(COMMENDBeWriterServiceGroupIterator *self, bool multicastOnly)
{
    if (!self->started) {
        self->started = true;
        if (self->standsOnFirst && !multicastOnly) {
            return true;
        }
        const COMMENDBeGroupKey first =
            COMMENDBeWriterService_groupKey(self->writerObjectId, -1, &kNullReference, multicastOnly ? 1 : 0);
        if (!REDACursor_gotoKeyLargerOrEqual(self->groups->cursor, nullptr, &first)) {
            return false;
        }
        if (multicastOnly) {
            const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(self->groups->cursor);
            return key->writerObjectId == self->writerObjectId && key->multicast;
        }
    }
    if (!REDACursor_gotoNext(self->groups->cursor)) {
        return false;
    }
    const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(self->groups->cursor);
    return key->writerObjectId == self->writerObjectId && (!multicastOnly || key->multicast);
}

bool nextCopied(COMMENDBeWriterServiceGroupIterator *self)
{
    while (self->position < self->copiedCount) {
        if (REDACursor_gotoWeakReference(self->groups->cursor, nullptr, &self->copied[self->position++])) {
            return true;
        }
    }
    return false;
}

} // namespace

QELBool COMMENDBeWriterServiceGroupIterator_initialize(COMMENDBeWriterServiceGroupIterator *self, int32_t mode,
                                                       const MIGRtpsGuid *directedReader, COMMENDBeWriterCursor *groups,
                                                       COMMENDBeWriterCursor *readers, COMMENDBeWriterRW *writerRW,
                                                       const uint32_t *writerObjectId, REDAInlineList *firstList,
                                                       REDAInlineList *secondList, bool standsOnFirst)
{
    /* Every field but the copied references, which are read only below copiedCount. */
    self->mode = mode;
    self->groups = groups;
    self->position = 0;
    self->readers = readers;
    self->done = false;
    self->copiedCount = 0;
    self->writerObjectId = *writerObjectId;
    self->lists[0] = firstList;
    self->lists[1] = secondList;
    self->listIndex = 0;
    self->node = nullptr;
    self->multicastPhaseOver = false;
    self->started = false;
    self->standsOnFirst = standsOnFirst && mode == kModeAll;
    self->secureDestination = &writerRW->secureDestination;
    groups->release();
    MIGInterceptorHandleList_clear(&writerRW->secureDestination);
    if (mode == kModeDirected) {
        uint32_t guid[4] = {directedReader->prefix.hostId, directedReader->prefix.appId,
                            directedReader->prefix.instanceId, directedReader->objectId};
        const COMMENDRemoteEndpointKey key = COMMENDBeWriterService_readerKey(self->writerObjectId, guid);
        if (REDACursor_gotoKeyEqual(readers->cursor, nullptr, &key)) {
            REDAWeakReference reader = kNullReference;
            if (REDACursor_getWeakReference(readers->cursor, nullptr, &reader)) {
                copyReaderGroups(self, &reader);
            }
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterServiceGroupIterator_next(COMMENDBeWriterServiceGroupIterator *self, QELBool *done,
                                                 COMMENDBeWriterRW *)
{
    self->groups->release();
    *done = QEL_FALSE;
    switch (self->mode) {
    case kModeAll:
        if (nextInKeyOrder(self, false)) {
            return QEL_TRUE;
        }
        break;
    case kModeMulticast:
        if (nextInKeyOrder(self, true)) {
            return QEL_TRUE;
        }
        break;
    case kModeDirected:
        if (nextCopied(self)) {
            return QEL_TRUE;
        }
        self->mode = kModeMulticast;
        self->started = false;
        return COMMENDBeWriterServiceGroupIterator_next(self, done, nullptr);
    case kModeListed:
        if (!self->multicastPhaseOver) {
            if (nextInKeyOrder(self, true)) {
                return QEL_TRUE;
            }
            self->multicastPhaseOver = true;
        }
        for (;;) {
            if (nextCopied(self)) {
                return QEL_TRUE;
            }
            /* The next listed reader that is not skipped. */
            self->node = self->node != nullptr ? REDAInlineListNode_getNext(self->node) : nullptr;
            while (self->node == nullptr && self->listIndex < 2) {
                REDAInlineList *list = self->lists[self->listIndex++];
                self->node = list != nullptr ? REDAInlineList_getFirst(list) : nullptr;
            }
            if (self->node == nullptr) {
                break;
            }
            const COMMENDBeWriterReaderNode *reader = (const COMMENDBeWriterReaderNode *)self->node;
            if (!reader->skip) {
                copyReaderGroups(self, &reader->reader);
            } else {
                self->copiedCount = 0;
                self->position = 0;
            }
        }
        break;
    default:
        break;
    }
    self->done = true;
    *done = QEL_TRUE;
    return QEL_TRUE;
}

/* ---------------------------------------------------------- sample helpers */

QELBool COMMENDBeWriterService_canSampleBeSent(QELBool *needsFragmentation, const COMMENDBeGroupKey *groupKey,
                                               const COMMENDBeWriterRW *writerRW, const COMMENDLocalWriterRO *local,
                                               const MIGGeneratorSample *sample, int32_t encapsulationIndex)
{
    const int64_t size = COMMENDBeWriterService_payload(sample, encapsulationIndex).length;
    if (!writerRW->session || writerRW->sessionFragmentation) {
        if (local->fragmentationThreshold > 0 && size > local->fragmentationThreshold) {
            *needsFragmentation = QEL_TRUE;
            return QEL_TRUE;
        }
        if (size + local->rtpsOverhead <= groupKey->maxMessageSize) {
            *needsFragmentation = QEL_FALSE;
            return QEL_TRUE;
        }
    } else if (size + local->rtpsOverhead <= groupKey->maxMessageSize) {
        *needsFragmentation = QEL_FALSE;
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "fragment data. Not supported by this writer.");
    return QEL_FALSE;
}

QELBool COMMENDBeWriterService_addUnfragmented(COMMENDBeWriterService *self, int32_t *size,
                                               const MIGRtpsGuid *destination, uint32_t writerObjectId,
                                               const COMMENDBeWriterRW *writerRW, const MIGGeneratorSample *sample,
                                               int32_t encapsulationIndex, REDAWorker *worker)
{
    MIGGenerator *generator = self->facade->generator;
    QELBool ok;
    const char *kind;
    if (writerRW->batching) {
        kind = "DATA_BATCH";
        ok =
            MIGGenerator_addDataBatch(generator, size, destination, writerObjectId, sample, encapsulationIndex, worker);
    } else if (writerRW->session) {
        kind = "DATA_SESSION";
        ok = MIGGenerator_addDataSession(generator, size, destination, writerObjectId, sample, encapsulationIndex,
                                         worker);
    } else {
        kind = "DATA";
        ok = MIGGenerator_addData(generator, size, destination, writerObjectId, sample, encapsulationIndex, worker);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, kind);
    }
    return ok;
}

QELBool COMMENDBeWriterService_addFragments(COMMENDBeWriterService *self, int64_t *bytes, int32_t *fragmentsAdded,
                                            const MIGRtpsGuid *destination, uint32_t writerObjectId,
                                            const COMMENDBeWriterRO *writerRO, const MIGGeneratorSample *sample,
                                            uint32_t firstFragment, int32_t fragmentCount, int32_t encapsulationIndex,
                                            REDAWorker *worker)
{
    const int32_t fragmentSize = writerRO->base.fragmentSize;
    *fragmentsAdded = 0;
    while (*fragmentsAdded < fragmentCount) {
        int32_t size = 0;
        int32_t written = 0;
        if (!MIGGenerator_addDataFrag_new(self->facade->generator, &size, destination, writerObjectId, sample,
                                          fragmentCount - *fragmentsAdded, firstFragment + (uint32_t)*fragmentsAdded,
                                          (uint16_t)fragmentSize, &written, writerRO->keyFlagMode, encapsulationIndex,
                                          worker) ||
            written < 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "addDataFrag");
            return QEL_FALSE;
        }
        *bytes += size;
        *fragmentsAdded += written;
    }
    return QEL_TRUE;
}

namespace {

/* Adds the whole sample, in fragments when it needs them; *bytes gets what was added. */
QELBool addSample(COMMENDBeWriterService *self, int64_t *bytes, const MIGRtpsGuid *destination, uint32_t writerObjectId,
                  const COMMENDBeWriterRO *writerRO, const COMMENDBeWriterRW *writerRW,
                  const MIGGeneratorSample *sample, QELBool fragmented, int32_t encapsulationIndex, REDAWorker *worker)
{
    *bytes = 0;
    if (!fragmented) {
        int32_t size = 0;
        if (!COMMENDBeWriterService_addUnfragmented(self, &size, destination, writerObjectId, writerRW, sample,
                                                    encapsulationIndex, worker)) {
            return QEL_FALSE;
        }
        *bytes = size;
        return QEL_TRUE;
    }
    const int64_t length = COMMENDBeWriterService_payload(sample, encapsulationIndex).length;
    const int32_t fragmentSize = writerRO->base.fragmentSize;
    if (fragmentSize < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "addDataFrag");
        return QEL_FALSE;
    }
    const int32_t count = (int32_t)((length + fragmentSize - 1) / fragmentSize);
    int32_t added = 0;
    return COMMENDBeWriterService_addFragments(self, bytes, &added, destination, writerObjectId, writerRO, sample, 1,
                                               count, encapsulationIndex, worker);
}

/* The length of the sample's own inline QoS without its sentinel. */
int32_t inlineQosLengthWithoutSentinel(const MIGGeneratorSample *sample)
{
    if (!(sample->flags & MIG_RTPS_DATA_FLAG_Q) || sample->inlineQos.pointer == nullptr) {
        return 0;
    }
    const unsigned char *start = (const unsigned char *)sample->inlineQos.pointer;
    const unsigned char *cursor = start;
    if (MIGRtpsInlineQos_skip(&cursor, (sample->flags & MIG_RTPS_FLAG_E) == 0, sample->inlineQos.length)) {
        return (int32_t)(cursor - start) - 4;
    }
    return sample->inlineQos.length;
}

/* What one write keeps between its groups. */
struct Write {
    COMMENDBeWriterService *self;
    REDAWorker *worker;
    uint32_t writerObjectId;
    const COMMENDBeWriterRO *ro;
    COMMENDBeWriterRW *rw;
    MIGGeneratorSample *sample;
    REDAWeakReference *destinations;
    REDAWeakReference *groupArray;
    REDAWeakReference *readerArray;
    int32_t gatherCount;
    int32_t readerCount;
    int32_t gatherEncapsulationIndex;
    QELBool gatherFragmented;
    QELBool gatherInlineQos;
    int32_t lastReferenceCount;
    REDACursorPerWorker *statsGroupCursor;
    REDACursorPerWorker *statsReaderCursor;
    /* Listed readers behind one locator lead the walk to their group once each. */
    bool groupsRevisited;
    QELBool ok;
};

void countWriterPush(COMMENDBeWriterRW *rw, int64_t bytes)
{
    COMMENDStatisticsCounter_add(&rw->localStatistics.pushedSampleCount, 1);
    COMMENDStatisticsCounter_add(&rw->localStatistics.pushedSampleBytes, (uint64_t)bytes);
}

void countReaderPush(COMMENDBeRemoteReaderRW *reader, int64_t bytes)
{
    COMMENDStatisticsCounter_add(&reader->matchedStatistics.pushedSampleCount, 1);
    COMMENDStatisticsCounter_add(&reader->matchedStatistics.pushedSampleBytes, (uint64_t)bytes);
}

/* Sends one message to everything gathered so far and empties the gather. */
void sendGather(Write *w)
{
    if (w->gatherCount == 0) {
        return;
    }
    COMMENDBeWriterService *self = w->self;
    if (!MIGGenerator_beginMessage(self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, w->destinations,
                                   w->gatherCount, w->rw->transportPriority, &w->rw->secureDestination, w->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        w->ok = QEL_FALSE;
    } else {
        w->sample->useOptionalInlineQos = w->gatherInlineQos;
        const MIGRtpsGuid *to =
            w->gatherCount == 1 && w->lastReferenceCount == 1 ? &w->sample->relatedGuid : &kNoReader;
        int64_t bytes = 0;
        QELBool added = addSample(self, &bytes, to, w->writerObjectId, w->ro, w->rw, w->sample, w->gatherFragmented,
                                  w->gatherEncapsulationIndex, w->worker);
        if (!MIGGenerator_finishMessage(self->facade->generator, w->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
            added = QEL_FALSE;
        }
        if (!added) {
            w->ok = QEL_FALSE;
        } else {
            countWriterPush(w->rw, bytes);
            if (!w->gatherFragmented) {
                COMMENDBeWriterCursor groups;
                if (groups.start(w->statsGroupCursor, COMMEND_BE_GROUP_TABLE_NAME, w->worker)) {
                    for (int32_t i = 0; i < w->gatherCount; ++i) {
                        if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &w->groupArray[i])) {
                            continue;
                        }
                        COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups.modify();
                        if (group != nullptr) {
                            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[0], 1);
                            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[1], (uint64_t)bytes);
                            groups.release();
                        }
                    }
                }
                COMMENDBeWriterCursor readers;
                if (readers.start(w->statsReaderCursor, COMMEND_BE_REMOTE_READER_TABLE_NAME, w->worker)) {
                    for (int32_t i = 0; i < w->readerCount; ++i) {
                        if (!REDACursor_gotoWeakReference(readers.cursor, nullptr, &w->readerArray[i])) {
                            continue;
                        }
                        COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
                        if (reader != nullptr) {
                            countReaderPush(reader, bytes);
                            readers.release();
                        }
                    }
                }
            }
        }
    }
    for (int32_t i = 0; i < w->gatherCount; ++i) {
        w->destinations[i] = kNullReference;
        w->groupArray[i] = kNullReference;
    }
    for (int32_t i = 0; i < w->readerCount; ++i) {
        w->readerArray[i] = kNullReference;
    }
    w->gatherCount = 0;
    w->readerCount = 0;
    w->gatherInlineQos = QEL_FALSE;
}

/* Counts a sample the group did not get for the writer and for each listed reader. */
void countFiltered(Write *w, const COMMENDBeGroupRW *group)
{
    COMMENDStatisticsCounter_add(&w->rw->localStatistics.filteredSampleCount, 1);
    COMMENDBeWriterCursor readers;
    if (!readers.start(w->statsReaderCursor, COMMEND_BE_REMOTE_READER_TABLE_NAME, w->worker)) {
        return;
    }
    for (int32_t i = 0; i < group->readerSlotCount; ++i) {
        if (REDACursor_gotoWeakReference(readers.cursor, nullptr, &group->readerSlots[i])) {
            COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
            if (reader != nullptr) {
                COMMENDStatisticsCounter_add(&reader->matchedStatistics.filteredSampleCount, 1);
                readers.release();
            }
        }
    }
}

/* Schedules the sample's job on the group's agent. */
QELBool scheduleJob(Write *w, QELEventJobDispatcherDefinedJob *job, COMMENDBeGroupRW *group, QELBool fragmented)
{
    if (group->agent == nullptr || job == nullptr) {
        return QEL_FALSE;
    }
    QELEventJobDispatcher *dispatcher = w->self->facade->jobDispatcher;
    struct {
        int32_t priority;
        MIGGeneratorSample *sample;
    } argument = {w->rw->samplePriorityBase, w->sample};
    unsigned char priority[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE];
    memset(priority, 0, sizeof(priority));
    void *given = QELEventJobDispatcher_invokeAgentBucketCallback(dispatcher, group->agent, &argument, w->worker);
    if (given != nullptr) {
        memcpy(priority, given, sizeof(int32_t));
    } else {
        memcpy(priority, &argument.priority, sizeof(int32_t));
    }
    int32_t value = 0;
    memcpy(&value, priority, sizeof(value));
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SAMPLE_PRIORITY_d, value);
    const int32_t size = COMMENDBeWriterService_payload(w->sample, group->encapsulationIndex).length;
    COMMENDBeWriterJobInfo info;
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    memset(&info, 0, sizeof(info));
    memset(storage, 0, sizeof(storage));
    info.needsFragmentation = fragmented;
    info.extraTokens = 0;
    info.nextFragment = 1;
    memcpy(storage, &info, sizeof(info));
    int32_t result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
    /* A group met again already has the sample's job: a second one would send it there twice. */
    QELEventJobDispatcher_scheduleJob(dispatcher, &result, group->agent, job, priority, w->groupsRevisited ? 0 : 1,
                                      size > 0 ? size : 1, storage, w->worker);
    if (result == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                "schedule job. Increase outstanding_asynchronous_sample_allocation.");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The content-filter parameter, appended to the sample's own inline QoS at L. */
struct FilteredInlineQos {
    unsigned char local[1024];
    unsigned char *buffer = local;
    ~FilteredInlineQos()
    {
        if (buffer != local) {
            QELOsapiHeap_freeArray(buffer);
        }
    }
};

QELBool buildFilteredInlineQos(FilteredInlineQos *out, REDABuffer *result, const MIGGeneratorSample *sample,
                               const REDABuffer *own, int32_t ownLength, uint32_t bitmap, int32_t k,
                               const uint32_t (*signatures)[4])
{
    const int32_t total = ownLength + 16 * k + 20;
    if (total > (int32_t)sizeof(out->local)) {
        unsigned char *heap = nullptr;
        QELOsapiHeap_allocateArray(&heap, total, unsigned char);
        if (heap == nullptr) {
            return QEL_FALSE;
        }
        out->buffer = heap;
    }
    const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    unsigned char *p = out->buffer;
    if (ownLength > 0) {
        memcpy(p, own->pointer, (size_t)ownLength);
    }
    p += ownLength;
    p = COMMENDServiceSupport_putFilterInfo(p, little, bitmap, k, signatures);
    MIGRtps_write16(p, MIG_RTPS_PID_SENTINEL, little);
    MIGRtps_write16(p + 2, 0, little);
    result->pointer = (char *)out->buffer;
    result->length = total;
    return QEL_TRUE;
}

/* The verdict of the filter result for one filter index: 1 passes, 0 rejects, -1 none. */
int verdictOf(const COMMENDBeWriterFilterResult *filter, int32_t index)
{
    if (filter == nullptr || index == COMMEND_FILTER_INDEX_NONE || index < 0) {
        return -1;
    }
    uint32_t rejected = filter->rejectedMask;
    uint32_t none = filter->noVerdictMask;
    if (index >= 32) {
        if (filter->maskPairs == nullptr) {
            return -1;
        }
        rejected = filter->maskPairs[index / 32][0];
        none = filter->maskPairs[index / 32][1];
    }
    const uint32_t bit = 1u << (index % 32);
    if (none & bit) {
        return -1;
    }
    return (rejected & bit) ? 0 : 1;
}

} // namespace

QELBool COMMENDBeWriterService_write(COMMENDWriterService *service, REDASequenceNumber *completedSnOut,
                                     const REDAWeakReference *writer, const REDASequenceNumber *,
                                     const REDASequenceNumber *, MIGGeneratorSample *sample, int32_t,
                                     void *asynchJobParameter, const void *filterResultIn, REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || sample == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    const COMMENDBeWriterFilterResult *filter = static_cast<const COMMENDBeWriterFilterResult *>(filterResultIn);
    Write w;
    memset(&w, 0, sizeof(w));
    w.self = self;
    w.worker = worker;
    w.sample = sample;
    w.ok = QEL_TRUE;
    w.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    w.readerArray = (REDAWeakReference *)REDAWorker_assertObject(worker, self->readerArray);
    w.groupArray = (REDAWeakReference *)REDAWorker_assertObject(worker, self->groupArray);
    if (w.destinations == nullptr || w.readerArray == nullptr || w.groupArray == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    w.statsGroupCursor = self->groupCursor[1];
    w.statsReaderCursor = self->remoteReaderCursor[1];
    int32_t mode = kModeAll;
    const bool directed = sample->relatedGuid.prefix.hostId != 0 || sample->relatedGuid.prefix.appId != 0 ||
                          sample->relatedGuid.prefix.instanceId != 0 || sample->relatedGuid.objectId != 0;
    if (directed) {
        mode = kModeDirected;
    } else if (filter != nullptr && (filter->readerLists[0] != nullptr || filter->readerLists[1] != nullptr)) {
        mode = kModeListed;
        w.groupsRevisited = true;
    }
    /* A walk of every group reads the remote readers only for a group of filtered readers: started there. */
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    COMMENDBeWriterCursor readers;
    if (!writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker) ||
        (mode != kModeAll &&
         !readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker))) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    w.writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    w.ro = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    w.rw = (COMMENDBeWriterRW *)writers.modify();
    if (w.ro == nullptr || w.rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDBeWriterRW *rw = w.rw;
    const COMMENDLocalWriterRO *local = &w.ro->base;
    if (REDASequenceNumber_compare(&sample->writerSn, &rw->lastSn) > 0) {
        rw->lastSn = sample->writerSn;
    }
    if (!rw->batching) {
        rw->lastVirtualSn = rw->lastSn;
    } else if (REDASequenceNumber_compare(&sample->secondSn, &rw->lastVirtualSn) > 0) {
        rw->lastVirtualSn = sample->secondSn;
    }

    /* The sample's own inline QoS, which every message but a filtered group's carries as it is. */
    const REDABuffer ownInlineQos = sample->inlineQos;
    const uint8_t ownFlags = sample->flags;
    const int32_t ownLength = inlineQosLengthWithoutSentinel(sample);

    if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &rw->nullGroup) || !REDACursor_gotoNext(groups.cursor) ||
        ((const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor))->writerObjectId != w.writerObjectId) {
        /* No destination: an asynchronous writer completes the sample at once when nothing is pending. */
        if (w.ro->asynchronous && rw->jobGroup != nullptr) {
            int32_t found = 0;
            QELEventJobDispatcher_lookupJob(self->facade->jobDispatcher, &found, nullptr, nullptr, rw->jobGroup, 0, 0);
            if (!found) {
                if (completedSnOut != nullptr) {
                    *completedSnOut = sample->writerSn;
                }
            } else if (REDASequenceNumber_compare(&sample->writerSn, &rw->pendingCompletedSn) > 0) {
                rw->pendingCompletedSn = sample->writerSn;
            }
        }
        return QEL_TRUE;
    }
    QELEventJobDispatcherDefinedJob *job = nullptr;
    if (w.ro->asynchronous) {
        COMMENDBeWriterJobData data;
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
        memset(&data, 0, sizeof(data));
        memset(storage, 0, sizeof(storage));
        data.sn = sample->writerSn;
        data.parameter = asynchJobParameter;
        memcpy(storage, &data, sizeof(data));
        int32_t result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
        job = rw->jobGroup != nullptr ? QELEventJobDispatcher_defineJob(self->facade->jobDispatcher, &result,
                                                                        rw->jobGroup, 1, nullptr, storage, worker)
                                      : nullptr;
        if (job == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                    "define new job. Increase outstanding_asynchronous_sample_allocation.");
            return QEL_FALSE;
        }
    }

    COMMENDBeWriterServiceGroupIterator iterator;
    if (!COMMENDBeWriterServiceGroupIterator_initialize(&iterator, mode, &sample->relatedGuid, &groups, &readers, rw,
                                                        &w.writerObjectId,
                                                        filter != nullptr ? filter->readerLists[0] : nullptr,
                                                        filter != nullptr ? filter->readerLists[1] : nullptr, true)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "initialize group iterator");
        w.ok = QEL_FALSE;
    }
    uint64_t serializedOnDemand = 0;
    QELBool done = QEL_FALSE;
    while (w.ok) {
        if (!COMMENDBeWriterServiceGroupIterator_next(&iterator, &done, rw)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "goto next group");
            w.ok = QEL_FALSE;
            break;
        }
        if (done) {
            break;
        }
        const COMMENDBeGroupKey key = *(const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor);
        if (COMMENDBeWriterService_isNullReference(&key.destination)) {
            continue;
        }
        COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups.modify();
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
            w.ok = QEL_FALSE;
            break;
        }
        if (group->designatedEncapsulation == COMMEND_BE_GROUP_NO_ENCAPSULATION) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_TEXT_s, "invalid designated encapsulation");
            continue;
        }
        /* A group met again through a second listed reader already has this sample. */
        if (mode != kModeAll && REDASequenceNumber_compare(&group->lastSentSn, &sample->writerSn) == 0) {
            continue;
        }
        const int32_t index = group->encapsulationIndex;
        if (local->encapsulationCount > 1 && w.gatherCount > 0 && index != w.gatherEncapsulationIndex) {
            groups.release();
            sendGather(&w);
            group = (COMMENDBeGroupRW *)groups.modify();
            if (group == nullptr) {
                w.ok = QEL_FALSE;
                break;
            }
        }
        if ((sample->flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) && sample->serializedData != nullptr &&
            sample->serializedData[index].pointer == nullptr) {
            COMMENDWriterSampleListener *listener = rw->sampleListener;
            if (listener == nullptr || listener->onSerializeSample == nullptr ||
                !listener->onSerializeSample(listener, &local->presentationKey, sample, group->designatedEncapsulation,
                                             worker)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
                continue;
            }
            if (index < 64) {
                serializedOnDemand |= 1ull << index;
            }
        }
        QELBool fragmented = QEL_FALSE;
        if (!COMMENDBeWriterService_canSampleBeSent(&fragmented, &key, rw, local, sample, index)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "sample cannot be sent");
            continue;
        }
        if (w.gatherCount > 0 && fragmented != w.gatherFragmented) {
            groups.release();
            sendGather(&w);
            group = (COMMENDBeGroupRW *)groups.modify();
            if (group == nullptr) {
                w.ok = QEL_FALSE;
                break;
            }
        }
        const bool livelinessInfinite = COMMENDBeWriterService_isInfinite(&rw->livelinessPeriod);
        /* a separation of zero or less (a remote reader's word) filters nothing */
        const QELNtpTime &separation = group->minimumSeparation;
        if ((separation.sec > 0 || (separation.sec == 0 && separation.frac != 0)) &&
            (sample->flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) && !local->keyed && livelinessInfinite) {
            const uint64_t last =
                COMMENDBeWriterService_isInfinite(&group->lastSentTimestamp) ? 0 : timeValue(&group->lastSentTimestamp);
            const uint64_t now = timeValue(&sample->sourceTimestamp);
            if (now >= last && now - last < timeValue(&group->minimumSeparation)) {
                const COMMENDBeGroupRW copy = *group;
                groups.release();
                countFiltered(&w, &copy);
                continue;
            }
        }
        const bool keyed = local->keyed != 0;
        if (group->referenceCount >= 0 && group->referenceCount <= group->readerSlotCount && livelinessInfinite &&
            group->filteredReaderCount != 0 &&
            (!keyed || ((sample->flags & MIG_RTPS_DATA_FLAG_D) && COMMENDSample_statusBits(sample) == 0))) {
            /* The group's readers are all listed: it gets a message of its own with their verdicts. */
            int32_t k = 0;
            int32_t rejecting = 0;
            uint32_t bitmap = 0;
            uint32_t signatures[COMMEND_BE_GROUP_READER_SLOTS][4];
            MIGRtpsGuid lastGuid = kNoReader;
            QELBool lastExpectsInlineQos = QEL_FALSE;
            const COMMENDBeGroupRW copy = *group;
            groups.release();
            if (readers.cursor == nullptr &&
                !readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker)) {
                w.ok = QEL_FALSE;
                break;
            }
            for (int32_t i = 0; i < copy.readerSlotCount; ++i) {
                if (!REDACursor_gotoWeakReference(readers.cursor, nullptr, &copy.readerSlots[i])) {
                    continue;
                }
                const COMMENDRemoteEndpointKey *readerKey =
                    (const COMMENDRemoteEndpointKey *)REDACursor_getKey(readers.cursor);
                const COMMENDBeRemoteReaderRO *readerRO =
                    (const COMMENDBeRemoteReaderRO *)REDACursor_getReadOnlyArea(readers.cursor);
                lastGuid.prefix.hostId = readerKey->remoteGuid[0];
                lastGuid.prefix.appId = readerKey->remoteGuid[1];
                lastGuid.prefix.instanceId = readerKey->remoteGuid[2];
                lastGuid.objectId = readerKey->remoteGuid[3];
                lastExpectsInlineQos = readerRO != nullptr && readerRO->expectsInlineQos ? QEL_TRUE : QEL_FALSE;
                COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
                if (reader == nullptr) {
                    continue;
                }
                const int verdict = verdictOf(filter, reader->filterIndex);
                if (verdict >= 0) {
                    if (verdict == 0) {
                        ++rejecting;
                    } else {
                        bitmap |= 1u << (31 - k);
                    }
                    memcpy(signatures[k], reader->filterSignature, sizeof(signatures[k]));
                    ++k;
                }
                readers.release();
            }
            if (rejecting == copy.readerSlotCount) {
                countFiltered(&w, &copy);
                continue;
            }
            if (w.ro->asynchronous) {
                group = (COMMENDBeGroupRW *)groups.modify();
                if (group == nullptr || !scheduleJob(&w, job, group, fragmented)) {
                    w.ok = QEL_FALSE;
                }
                continue;
            }
            group = (COMMENDBeGroupRW *)groups.modify();
            if (group == nullptr) {
                w.ok = QEL_FALSE;
                break;
            }
            if (!COMMENDBeWriterService_sendLazyGap(self, &w.writerObjectId, w.ro, rw, &key, group,
                                                    self->remoteReaderCursor[2], sample, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
            }
            FilteredInlineQos scratch;
            REDABuffer filtered = {0, nullptr};
            if (!buildFilteredInlineQos(&scratch, &filtered, sample, &ownInlineQos, ownLength, bitmap, k, signatures)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_HEAP_SPACE_d, ownLength + 16 * k + 20);
                w.ok = QEL_FALSE;
                break;
            }
            if (!MIGGenerator_beginMessage(self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                           &key.destination, 1, rw->transportPriority, &rw->secureDestination,
                                           worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
                w.ok = QEL_FALSE;
                break;
            }
            if (k > 0) {
                sample->flags |= MIG_RTPS_DATA_FLAG_Q;
            }
            sample->inlineQos = filtered;
            sample->useOptionalInlineQos = lastExpectsInlineQos;
            int64_t bytes = 0;
            QELBool added = addSample(self, &bytes, copy.referenceCount == 1 ? &lastGuid : &kNoReader, w.writerObjectId,
                                      w.ro, rw, sample, fragmented, index, worker);
            if (!MIGGenerator_finishMessage(self->facade->generator, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
                added = QEL_FALSE;
            }
            sample->inlineQos = ownInlineQos;
            sample->flags = ownFlags;
            group->lastSentTimestamp = sample->sourceTimestamp;
            group->lastSentSn = sample->writerSn;
            groups.release();
            if (!added) {
                w.ok = QEL_FALSE;
                break;
            }
            countWriterPush(rw, bytes);
            if (!fragmented &&
                REDACursor_gotoWeakReference(readers.cursor, nullptr, &copy.readerSlots[copy.readerSlotCount - 1])) {
                COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
                if (reader != nullptr) {
                    countReaderPush(reader, bytes);
                    const COMMENDBeRemoteReaderRW snapshot = *reader;
                    readers.release();
                    COMMENDBeWriterCursor statsGroups;
                    if (statsGroups.start(self->groupCursor[2], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
                        COMMENDBeWriterServiceMatchedStats_updateGroupFromRemoteReader(
                            bytes, &snapshot, w.writerObjectId, COMMEND_BE_WRITER_STATS_SAMPLE, statsGroups.cursor);
                    }
                }
            }
            continue;
        }
        if (w.ro->asynchronous) {
            if (!scheduleJob(&w, job, group, fragmented)) {
                w.ok = QEL_FALSE;
            }
            continue;
        }
        if (!COMMENDBeWriterService_sendLazyGap(self, &w.writerObjectId, w.ro, rw, &key, group,
                                                self->remoteReaderCursor[2], sample, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
        }
        group->lastSentSn = sample->writerSn;
        if (group->referenceCount != 0) {
            REDAWeakReference groupReference = kNullReference;
            if (!REDACursor_getWeakReference(groups.cursor, nullptr, &groupReference)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "lookupWR of groupRW");
                w.ok = QEL_FALSE;
                break;
            }
            w.destinations[w.gatherCount] = key.destination;
            w.groupArray[w.gatherCount] = groupReference;
            ++w.gatherCount;
            w.gatherEncapsulationIndex = index;
            w.gatherFragmented = fragmented;
            w.lastReferenceCount = group->referenceCount;
            group->lastSentTimestamp = sample->sourceTimestamp;
            if (group->inlineQosReaderCount > 0) {
                w.gatherInlineQos = QEL_TRUE;
            }
            for (int32_t i = 0; i < group->readerSlotCount; ++i) {
                bool recorded = false;
                for (int32_t r = 0; r < w.readerCount && !recorded; ++r) {
                    recorded = sameReference(&w.readerArray[r], &group->readerSlots[i]);
                }
                if (!recorded && w.readerCount < self->readerArrayLength) {
                    w.readerArray[w.readerCount++] = group->readerSlots[i];
                }
            }
        }
        groups.release();
        if (w.gatherCount >= self->maxGatherDestinations) {
            sendGather(&w);
        }
    }
    groups.release();
    sendGather(&w);
    sample->inlineQos = ownInlineQos;
    sample->flags = ownFlags;

    if (serializedOnDemand != 0) {
        COMMENDWriterSampleListener *listener = rw->sampleListener;
        for (int32_t i = 0; i < 64 && i < local->encapsulationCount; ++i) {
            if (!(serializedOnDemand & (1ull << i))) {
                continue;
            }
            if (!COMMENDServiceSupport_returnSerializationBuffer(listener, &local->presentationKey, sample, i,
                                                                 local->encapsulations[i].encapsulationId, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "return serialization buffer");
            }
        }
    }
    /* The completion a finished job reports opens the writer's record: release it first. */
    writers.release();
    if (job != nullptr && !QELEventJobDispatcher_finalizeJob(self->facade->jobDispatcher, job, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finalize job");
        w.ok = QEL_FALSE;
    }
    return w.ok;
}

/* ------------------------------------------------------------------ lazy GAP */

QELBool COMMENDBeWriterService_sendLazyGap(COMMENDBeWriterService *self, const uint32_t *writerObjectId,
                                           const COMMENDBeWriterRO *writerRO, COMMENDBeWriterRW *writerRW,
                                           const COMMENDBeGroupKey *groupKey, COMMENDBeGroupRW *group,
                                           REDACursorPerWorker *remoteReaderCursor, const MIGGeneratorSample *sample,
                                           REDAWorker *worker)
{
    REDASequenceNumber gapStart;
    COMMENDSequenceNumber_addInt(&gapStart, &group->lastSentSn, 1);
    if (!writerRO->filteredGaps || REDASequenceNumber_compare(&sample->writerSn, &gapStart) <= 0) {
        return QEL_TRUE;
    }
    MIGGenerator *generator = self->facade->generator;
    /* Begun with the first GAP: a unicast group's readers may all have been told enough already. */
    bool begun = false;
    auto begin = [&]() -> bool {
        if (!begun &&
            !MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, &groupKey->destination, 1,
                                       writerRW->transportPriority, &writerRW->secureDestination, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
            return false;
        }
        begun = true;
        return true;
    };
    MIGRtpsBitmap gapList;
    memset(&gapList, 0, sizeof(gapList));
    gapList.lead = sample->writerSn;
    gapList.numBits = 0;
    QELBool ok = QEL_TRUE;
    if (group->referenceCount < 0) {
        int32_t size = 0;
        if (!begin()) {
            return QEL_FALSE;
        }
        if (!MIGGenerator_addGap(generator, &size, 0, &kNoReader, *writerObjectId, &gapStart, &gapList, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
            ok = QEL_FALSE;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_GAP_sxxxxxdudu, "sendLazyGap", *writerObjectId, 0u, 0u,
                    0u, 0u, gapStart.high, gapStart.low, sample->writerSn.high, sample->writerSn.low);
            COMMENDStatisticsCounter_add(&writerRW->localStatistics.sentGapCount, 1);
            COMMENDStatisticsCounter_add(&writerRW->localStatistics.sentGapBytes, (uint64_t)size);
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[8], 1);
            COMMENDStatisticsCounter_add(&group->groupStatistics.counters[9], (uint64_t)size);
            COMMENDBeWriterCursor readers;
            if (readers.start(remoteReaderCursor, COMMEND_BE_REMOTE_READER_TABLE_NAME, worker)) {
                COMMENDBeWriterServiceMatchedStats_updateRemoteReaderFromGroup(
                    worker, self, size, group, COMMEND_BE_WRITER_STATS_GAP, readers.cursor);
            }
        }
    } else {
        COMMENDBeWriterCursor readers;
        if (!readers.start(remoteReaderCursor, COMMEND_BE_REMOTE_READER_TABLE_NAME, worker)) {
            return QEL_FALSE;
        }
        int32_t gaps = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->readerNodes); node != nullptr && ok;) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            COMMENDBeWriterReaderNode *readerNode = (COMMENDBeWriterReaderNode *)node;
            if (!REDACursor_gotoWeakReference(readers.cursor, nullptr, &readerNode->reader)) {
                /* The reader is gone: its node goes too. */
                REDAInlineList_removeNodeEA(node);
                REDAFastBufferPool_returnBuffer(self->weakReferenceNodePool, node);
                node = next;
                continue;
            }
            /* What was sent before the reader came to this group may have reached it elsewhere. */
            REDASequenceNumber start = gapStart;
            if (REDASequenceNumber_compare(&readerNode->joinedAfterSn, &start) >= 0) {
                COMMENDSequenceNumber_addInt(&start, &readerNode->joinedAfterSn, 1);
            }
            if (REDASequenceNumber_compare(&sample->writerSn, &start) <= 0) {
                node = next;
                continue;
            }
            if (!begin()) {
                return QEL_FALSE;
            }
            const COMMENDRemoteEndpointKey *key = (const COMMENDRemoteEndpointKey *)REDACursor_getKey(readers.cursor);
            const MIGRtpsGuid to = {{key->remoteGuid[0], key->remoteGuid[1], key->remoteGuid[2]}, key->remoteGuid[3]};
            COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
            if (reader != nullptr) {
                MIGInterceptorHandleList_addRemoteEndpoint(&writerRW->secureDestination, &reader->interceptorHandles);
            }
            int32_t size = 0;
            if (!MIGGenerator_addGap(generator, &size, 0, &to, *writerObjectId, &start, &gapList, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
                ok = QEL_FALSE;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_GAP_sxxxxxdudu, "sendLazyGap", *writerObjectId,
                        to.prefix.hostId, to.prefix.appId, to.prefix.instanceId, to.objectId, start.high, start.low,
                        sample->writerSn.high, sample->writerSn.low);
                COMMENDStatisticsCounter_add(&writerRW->localStatistics.sentGapCount, 1);
                COMMENDStatisticsCounter_add(&writerRW->localStatistics.sentGapBytes, (uint64_t)size);
                COMMENDStatisticsCounter_add(&group->groupStatistics.counters[8], 1);
                COMMENDStatisticsCounter_add(&group->groupStatistics.counters[9], (uint64_t)size);
                if (reader != nullptr) {
                    COMMENDStatisticsCounter_add(&reader->matchedStatistics.sentGapCount, 1);
                    COMMENDStatisticsCounter_add(&reader->matchedStatistics.sentGapBytes, (uint64_t)size);
                }
            }
            readers.release();
            if (ok && ++gaps % 8 == 0) {
                if (!MIGGenerator_finishMessage(generator, worker) ||
                    !MIGGenerator_beginMessage(generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                               &groupKey->destination, 1, writerRW->transportPriority,
                                               &writerRW->secureDestination, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage - filter GAP");
                    return QEL_FALSE;
                }
            }
            node = next;
        }
    }
    if (begun && !MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage - filter GAP");
        return QEL_FALSE;
    }
    return ok;
}
