#include <string.h>

#include "commend/BeReaderService.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/SequenceNumberMathI.h"
#include "commend/ServiceSupportI.h"
#include "event/Generator.h"
#include "mig/RtpsBitmap.h"
#include "osapi/Clock.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_READER);

namespace {

/* One submessage's view of the writer's and the reader's records; listener calls release the holds. */
struct Reception : COMMENDReceptionHolds<COMMENDBeRemoteWriterRW, COMMENDBeReaderRW> {
    COMMENDBeReaderService *self;
    MIGInterpreterContext *context;
    REDAWorker *worker;
    COMMENDBeRemoteWriterRO *writerRO = nullptr;
    COMMENDBeReaderRO *readerRO = nullptr;
    QELNtpTime time = {0, 0};
    QELBool le = QEL_FALSE;

    Reception(COMMENDBeReaderService *service, MIGInterpreterContext *ctx, REDAWorker *w)
        : self(service), context(ctx), worker(w)
    {}
    bool holdRecords()
    {
        return holdAreas(COMMEND_SUBMODULE_MASK_BE_READER, COMMEND_BE_REMOTE_WRITER_TABLE_NAME,
                         COMMEND_BE_READER_TABLE_NAME);
    }
    /*
     * Takes the holds again after a listener call. False when the writer was removed while they were given up: its
     * removal clears the listener and deletes the fragment table, so nothing of it may be used any more.
     */
    bool hold() { return holdRecords() && writerRW->sampleListener != nullptr; }
    COMMENDReaderSampleListener *listener() const { return writerRW->sampleListener; }

    /* Both statistics records move together. */
    void count(int localIndex, int matchedIndex, uint64_t amount)
    {
        COMMENDStatisticsCounter_add(&COMMENDStatistics_counters(&readerRW->statistics)[localIndex], amount);
        COMMENDStatisticsCounter_add(&COMMENDStatistics_counters(writerRW->statistics)[matchedIndex], amount);
    }
    void remoteWriterActive()
    {
        COMMENDReaderActivityListener *activity = writerRW->activityListener;
        if (activity != nullptr && activity->onRemoteWriterActive != nullptr) {
            release();
            activity->onRemoteWriterActive(activity, writerRO->presentationReference, worker);
        }
    }
    /* Reports a loss and drops the partial samples before it; false when the writer went meanwhile. */
    bool lost(const REDASequenceNumber *below, uint64_t lostCount)
    {
        COMMENDReaderSampleListener *sampleListener = listener();
        release();
        if (sampleListener->onLostData != nullptr) {
            sampleListener->onLostData(sampleListener, below, -1, &time,
                                       lostCount > 0xFFFFFFFFull ? COMMEND_LOST_COUNT_UNKNOWN : (uint32_t)lostCount,
                                       writerRO, worker);
        }
        /* The table is the writer's record's: changed under its hold, like every other part of it. */
        if (!hold()) {
            return false;
        }
        if (writerRO->fragmentTable != nullptr) {
            COMMENDFragmentedSampleTable_removeSamplesBefore(writerRO->fragmentTable, below);
        }
        return true;
    }
    /* Delivers a sample; false when the records could not be held again afterwards. */
    bool deliver(COMMENDReceivedSample *record)
    {
        COMMENDReaderSampleListener *sampleListener = listener();
        release();
        const QELBool accepted =
            sampleListener->onNewData(sampleListener, nullptr, nullptr, &record->sample, -1, &time, writerRO, worker);
        if (!hold()) {
            return false;
        }
        if (!accepted) {
            count(14, 12, 1); /* rejectedSampleCount */
        }
        return true;
    }
};

uint64_t snDifference(const REDASequenceNumber *later, const REDASequenceNumber *earlier)
{
    return (uint64_t)REDASequenceNumber_toInt64(later) - (uint64_t)REDASequenceNumber_toInt64(earlier);
}

bool isZero(const REDASequenceNumber *sn)
{
    return sn->high == 0 && sn->low == 0;
}

/*
 * A participant made again under its GUID numbers its announcements from the start again, and the participant that
 * knew its first life must still see them to tell the lives apart: an announcement numbered no higher than the last
 * one but written later is the new life's. A copy of an announcement received before, or one overtaken on the way,
 * was written no later than the last. Only the participant announcer: other writers keep their numbers across lives
 * (a durable history) or are announced again as endpoints once their participant's new life is known.
 */
bool restartedAnnouncer(const Reception &rx)
{
    const MIGInterpreterContext *c = rx.context;
    const QELNtpTime &last = rx.writerRW->lastSourceTimestamp;
    return c->writerId == MIG_RTPS_OBJECT_ID_WRITER_SPDP && c->timestampValid && (last.sec != 0 || last.frac != 0) &&
           QELEvent_compareTime(&c->timestamp, &last) > 0;
}

void fillGuids(Reception &rx, COMMENDReceivedSample *record)
{
    record->writerGuid.prefix = rx.context->sourceGuidPrefix;
    record->writerGuid.objectId = rx.context->writerId;
    record->readerGuid.prefix = rx.context->destinationGuidPrefix;
    record->readerGuid.objectId = rx.context->readerId;
    record->vendorId = rx.context->vendorId;
}

void onHeartbeat(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageId == MIG_RTPS_HEARTBEAT_BATCH) {
        rx.writerRW->batchSeen = QEL_TRUE;
    }
    if ((c->submessageFlags & MIG_RTPS_HEARTBEAT_FLAG_L) == 0) {
        return;
    }
    if (c->version > 0x0100) {
        const int32_t countOffset = c->submessageId == MIG_RTPS_HEARTBEAT ? 16 : 32;
        if (c->submessageLength < countOffset + 4) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, countOffset + 4);
            return;
        }
        const uint32_t count = MIGRtps_read32(c->body + countOffset, rx.le);
        if (rx.writerRW->lastLivelinessCount - count < 0x80000000u) {
            return; /* old or repeated */
        }
        rx.writerRW->lastLivelinessCount = count;
    }
    rx.remoteWriterActive();
}

void onGap(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < 8) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, 8);
        return;
    }
    REDASequenceNumber gapStart;
    MIGRtps_readSequenceNumber(c->body, &gapStart, rx.le);
    const unsigned char *cursor = c->body + 8;
    MIGRtpsBitmap gapList;
    memset(&gapList, 0, sizeof(gapList));
    if (!MIGRtpsBitmap_deserialize(&gapList, &cursor, !rx.le, c->submessageLength - 8)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "GAP set does not fit its submessage");
        return;
    }
    REDASequenceNumber lastIrrelevant;
    if (!MIGRtpsBitmap_findLastBit(&gapList, &lastIrrelevant, QEL_TRUE)) {
        lastIrrelevant = gapList.lead;
        REDASequenceNumber_minusminus(&lastIrrelevant);
    }
    rx.count(12, 10, 1);                                   /* receivedGapCount */
    rx.count(13, 11, (uint64_t)c->submessageLength + 12u); /* receivedGapBytes */
    if (REDASequenceNumber_compare(&lastIrrelevant, &rx.writerRW->lastReceivedSn) <= 0) {
        return;
    }
    if (!isZero(&rx.writerRW->lastReceivedSn) && !rx.writerRW->batchSeen) {
        REDASequenceNumber firstLost = rx.writerRW->lastReceivedSn;
        REDASequenceNumber_plusplus(&firstLost);
        uint64_t lostCount = 0;
        if (gapList.numBits > 0) {
            MIGRtpsBitmap window;
            memset(&window, 0, sizeof(window));
            window.lead = REDASequenceNumber_compare(&firstLost, &gapList.lead) > 0 ? firstLost : gapList.lead;
            window.numBits = MIG_RTPS_BITMAP_BITS_MAX;
            MIGRtpsBitmap_merge(&window, &gapList);
            MIGRtpsBitmap_truncateAfter(&window, &lastIrrelevant);
            lostCount = (uint64_t)MIGRtpsBitmap_countBits(&window, QEL_FALSE);
        }
        if (REDASequenceNumber_compare(&gapStart, &firstLost) >= 0) {
            const uint64_t before = snDifference(&gapStart, &firstLost);
            if (before <= 0xFFFFFFFFull) {
                lostCount += before;
            }
        }
        if (lostCount != 0 && !rx.lost(&gapStart, lostCount)) {
            return;
        }
    }
    rx.writerRW->lastReceivedSn = lastIrrelevant;
    rx.writerRW->lastSampleSn = lastIrrelevant;
    COMMENDReaderSampleListener *sampleListener = rx.listener();
    rx.release();
    REDASequenceNumber commit = lastIrrelevant;
    REDASequenceNumber_plusplus(&commit);
    if (sampleListener->onCommitData != nullptr) {
        sampleListener->onCommitData(sampleListener, &commit, -1, &rx.time, rx.writerRO, rx.worker);
    }
}

/*
 * Reports samples missing before sn; expected is the next sequence number the writer owes, if known. False when the
 * writer went while the loss was reported.
 */
bool reportGapBefore(Reception &rx, const REDASequenceNumber *sn, const REDASequenceNumber *firstOfSample,
                     const REDASequenceNumber *lastTaken)
{
    REDASequenceNumber expected;
    bool known = false;
    if (!isZero(lastTaken)) {
        expected = *lastTaken;
        REDASequenceNumber_plusplus(&expected);
        known = true;
    } else if (rx.writerRO->fragmentTable != nullptr &&
               COMMENDFragmentedSampleTable_getLowestSn(rx.writerRO->fragmentTable, &expected) &&
               REDASequenceNumber_compare(&expected, sn) < 0) {
        known = true;
    }
    if (known && REDASequenceNumber_compare(firstOfSample, &expected) != 0) {
        return rx.lost(sn, snDifference(firstOfSample, &expected));
    }
    return true;
}

void onData(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    const bool batch = c->submessageId == MIG_RTPS_DATA_BATCH;
    const int32_t fixed = batch ? 24 : c->submessageId == MIG_RTPS_DATA_SESSION ? 16 : 8;
    if (c->submessageLength < fixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, fixed);
        return;
    }
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (COMMENDLocalReaderRW_shouldDropSample(&rx.readerRW->base, &rx.time, &rx.writerRW->lossStartTime, &sn)) {
        return;
    }
    REDASequenceNumber vSn = sn;
    uint32_t offsetToLastSn = 0;
    int32_t batchSampleCount = 1;
    if (c->submessageId == MIG_RTPS_DATA_SESSION || batch) {
        MIGRtps_readSequenceNumber(c->body + 8, &vSn, rx.le);
    }
    if (batch) {
        offsetToLastSn = MIGRtps_read32(c->body + 16, rx.le);
        batchSampleCount = (int32_t)MIGRtps_read32(c->body + 20, rx.le);
        rx.writerRW->batchSeen = QEL_TRUE;
    }
    const uint64_t wholeSize = (uint64_t)c->submessageLength + 16u;
    int cmp = REDASequenceNumber_compare(&sn, &rx.writerRW->lastReceivedSn);
    if (cmp <= 0 && !batch && restartedAnnouncer(rx)) {
        /* The new life's numbers start here: nothing before them is lost. */
        REDASequenceNumber before = sn;
        REDASequenceNumber_minusminus(&before);
        rx.writerRW->lastReceivedSn = before;
        rx.writerRW->lastSampleSn = before;
        cmp = 1;
    }
    if (cmp <= 0) {
        rx.count(2, 2, 1); /* duplicateSampleCount */
        rx.count(3, 3, wholeSize);
        if (cmp == 0) {
            rx.remoteWriterActive();
        }
        return;
    }
    rx.count(0, 0, 1); /* receivedSampleCount */
    rx.count(1, 1, wholeSize);
    if (!reportGapBefore(rx, &sn, &vSn, &rx.writerRW->lastSampleSn)) {
        return;
    }

    const unsigned char *end = c->body + c->submessageLength;
    const unsigned char *position = c->body + c->octetsToInlineQos;
    REDABuffer inlineQos = {0, nullptr};
    if (c->submessageFlags & MIG_RTPS_DATA_FLAG_Q) {
        const unsigned char *start = position;
        if (!MIGRtpsInlineQos_skip(&position, !rx.le, (int32_t)(end - position))) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SKIP_ERROR_s, "protocol parameters");
            return;
        }
        inlineQos.length = (int32_t)(position - start);
        inlineQos.pointer = (char *)start;
    }
    REDABuffer sampleInfo = {0, nullptr};
    if (batch) {
        /* The sample-info block: its own length word, then the list it counts. */
        if (end - position < 4) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, (int32_t)(end - position), 4);
            return;
        }
        const uint32_t octetsToEncapsulation = MIGRtps_read32(position, rx.le);
        if (octetsToEncapsulation > (uint64_t)(end - position - 4)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_DESERIALIZATION_ERROR_s,
                    "octets to encapsulation ID is too big");
            return;
        }
        sampleInfo.length = (int32_t)(4 + octetsToEncapsulation);
        sampleInfo.pointer = (char *)position;
        position += sampleInfo.length;
    }
    const int32_t dataLength = (int32_t)(end - position);
    if (dataLength < 4 && (c->submessageFlags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, dataLength, 4);
        return;
    }
    COMMENDReceivedSample record;
    memset(&record, 0, sizeof(record));
    record.sample.writerSn = sn;
    record.sample.secondSn = vSn;
    record.sample.batchSampleCount = batchSampleCount;
    record.sample.batchOffsetToLastSn = (int32_t)offsetToLastSn;
    record.sample.sampleInfo = sampleInfo;
    if (c->timestampValid) {
        record.sample.sourceTimestamp = c->timestamp;
        record.sample.flagWord |= MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
    }
    record.sample.flags = c->submessageFlags;
    record.sample.extraFlags = c->extraFlags;
    record.sample.data.length = dataLength;
    record.sample.data.pointer = (char *)position;
    record.sample.inlineQos = inlineQos;
    fillGuids(rx, &record);
    if (!rx.deliver(&record)) {
        return;
    }
    rx.writerRW->lastReceivedSn = sn;
    rx.writerRW->statistics->lastReceivedSn = sn;
    rx.writerRW->lastSourceTimestamp = c->timestampValid ? c->timestamp : QELNtpTime{0, 0u};
    if (batch) {
        COMMENDSequenceNumber_addInt(&rx.writerRW->lastSampleSn, &vSn, offsetToLastSn);
    } else {
        rx.writerRW->lastSampleSn = sn;
    }
}

void setAfterFragmentLoss(Reception &rx, const REDASequenceNumber *sn)
{
    rx.writerRW->lastReceivedSn = *sn;
    rx.writerRW->lastSampleSn = *sn;
}

/* Makes room in a full table by giving up its oldest pending samples; false when sn itself is the oldest. */
bool assertWithEviction(Reception &rx, const REDASequenceNumber *sn, uint32_t sampleSize, uint32_t fragmentSize,
                        const REDABuffer *parameters)
{
    COMMENDFragmentedSampleTable *table = rx.writerRO->fragmentTable;
    for (int32_t attempt = 0; attempt <= table->sampleCount + 1; ++attempt) {
        int32_t reason = -1;
        if (COMMENDFragmentedSampleTable_assertSample(table, sn, sampleSize, fragmentSize, parameters, rx.le,
                                                      &reason)) {
            return true;
        }
        if (reason != COMMEND_FRAGMENTED_SAMPLE_REASON_FULL) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_ASSERT_s, "data sample");
            return false;
        }
        REDASequenceNumber oldest;
        if (!COMMENDFragmentedSampleTable_getLowestSn(table, &oldest)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_ASSERT_s, "data sample. Fragment table too small.");
            return false;
        }
        if (REDASequenceNumber_compare(sn, &oldest) < 0) {
            return false; /* older than everything pending */
        }
        COMMENDFragmentedSampleTable_removeSample(table, &oldest, QEL_TRUE);
        if (REDASequenceNumber_compare(&oldest, &rx.writerRW->lastReceivedSn) <= 0) {
            /*
             * Settled since its fragments began (taken whole, or passed by a GAP): its fragments are old now and
             * it can never complete. Nothing is lost, and the writer stays where it is.
             */
            continue;
        }
        const uint64_t lostCount =
            isZero(&rx.writerRW->lastReceivedSn) ? 1u : snDifference(&oldest, &rx.writerRW->lastReceivedSn);
        REDASequenceNumber below = oldest;
        REDASequenceNumber_plusplus(&below);
        if (!rx.lost(&below, lostCount)) {
            return false;
        }
        setAfterFragmentLoss(rx, &oldest);
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_ASSERT_s, "data sample. Fragment table too small.");
    return false;
}

void onDataFrag(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < 20) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, 20);
        return;
    }
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (COMMENDLocalReaderRW_shouldDropSample(&rx.readerRW->base, &rx.time, &rx.writerRW->lossStartTime, &sn)) {
        return;
    }
    const int cmp = REDASequenceNumber_compare(&sn, &rx.writerRW->lastReceivedSn);
    if (cmp <= 0) {
        if (cmp == 0) {
            rx.remoteWriterActive();
        }
        return;
    }
    COMMENDFragmentedSampleTable *table = rx.writerRO->fragmentTable;
    if (table == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "support fragments. Message dropped.");
        REDASequenceNumber next = rx.writerRW->lastReceivedSn;
        REDASequenceNumber_plusplus(&next);
        if (!isZero(&rx.writerRW->lastReceivedSn) && REDASequenceNumber_compare(&sn, &next) != 0 &&
            !rx.lost(&sn, snDifference(&sn, &next))) {
            return;
        }
        setAfterFragmentLoss(rx, &sn);
        return;
    }
    const uint32_t first = MIGRtps_read32(c->body + 8, rx.le);
    const uint16_t count = MIGRtps_read16(c->body + 12, rx.le);
    const uint16_t fragmentSize = MIGRtps_read16(c->body + 14, rx.le);
    const uint32_t sampleSize = MIGRtps_read32(c->body + 16, rx.le);
    if (!COMMENDFragmentedSampleTable_checkSizes(table, sampleSize, fragmentSize, count, first)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "DATA_FRAG deserialized sizes are inconsistent. Dropping fragment...");
        return;
    }
    /* Buffers sized per sample still stop at the largest sample the type can have, when it has one. */
    const COMMENDFragmentedSampleTableResourcePoolProperty *limits = &table->pool->property;
    if (limits->dynamicSampleSize && limits->maxSampleSize > 0 && sampleSize > (uint32_t)limits->maxSampleSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, (int)sampleSize, limits->maxSampleSize);
        return;
    }
    /*
     * This reader's own choice: the context is the message's, read by the submessages after this one and by the
     * writer's other readers, whose source timestamp it must not take away.
     */
    QELBool timestampValid = c->timestampValid;
    if (rx.readerRW->base.timestampFirstFragOnly && first > 1) {
        timestampValid = QEL_FALSE;
    }
    const unsigned char *end = c->body + c->submessageLength;
    const unsigned char *position = c->body + (c->octetsToInlineQos > 20 ? c->octetsToInlineQos : 20);
    if (position > end) {
        return;
    }
    REDABuffer inlineQos = {0, nullptr};
    if (c->submessageFlags & MIG_RTPS_DATA_FLAG_Q) {
        const unsigned char *start = position;
        if (!MIGRtpsInlineQos_skip(&position, !rx.le, (int32_t)(end - position))) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SKIP_ERROR_s, "protocol parameters");
            return;
        }
        inlineQos.length = (int32_t)(position - start);
        inlineQos.pointer = (char *)start;
    }
    /* The bytes the fragments must carry: whole fragments, the sample's last one possibly short. */
    const uint64_t fragmentCount = ((uint64_t)sampleSize + fragmentSize - 1) / fragmentSize;
    const uint64_t offset = (uint64_t)(first - 1) * fragmentSize;
    uint64_t required = (uint64_t)count * fragmentSize;
    if (required > sampleSize - offset) {
        required = sampleSize - offset;
    }
    const uint64_t available = (uint64_t)(end - position);
    if (count == 0 || (uint64_t)first + count - 1 > fragmentCount || available < required) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "DATA_FRAG deserialized sizes are inconsistent with the size of the submessage. Dropping fragment...");
        return;
    }
    if (!assertWithEviction(rx, &sn, sampleSize, fragmentSize, &inlineQos)) {
        return;
    }
    const REDABuffer fragments = {(int32_t)required, (char *)position};
    if (!COMMENDFragmentedSampleTable_addFragments(table, &sn, first, count, &fragments,
                                                   timestampValid ? &c->timestamp : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "add fragments");
        return;
    }
    REDABuffer data, parameters;
    QELBool hasParameters = QEL_FALSE, parametersLittleEndian = QEL_FALSE, firstFragment = QEL_FALSE;
    QELNtpTime firstTimestamp = {0, 0};
    if (!COMMENDFragmentedSampleTable_getCompleteSample(table, &sn, &data, &hasParameters, &parameters,
                                                        &parametersLittleEndian, &firstFragment, &firstTimestamp)) {
        return;
    }
    uint8_t flags = c->submessageFlags;
    if (hasParameters) {
        /* The first fragment's inline QoS, whichever fragment completed the sample, read in that fragment's order. */
        flags = (uint8_t)((flags & ~MIG_RTPS_FLAG_E) | MIG_RTPS_DATA_FLAG_Q |
                          (parametersLittleEndian ? MIG_RTPS_FLAG_E : 0));
    }
    if (!rx.readerRO->base.largeDataFormat) {
        /* DATA_FRAG's key flag sits where DATA's data flag does. */
        const bool key = (flags & MIG_RTPS_DATA_FRAG_FLAG_K) != 0;
        flags = (uint8_t)((flags & ~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) |
                          (key ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D));
    }
    if (data.length < 4 && (flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, data.length, 4);
        return;
    }
    COMMENDReceivedSample record;
    memset(&record, 0, sizeof(record));
    record.sample.writerSn = sn;
    record.sample.secondSn = sn;
    record.sample.batchSampleCount = 1;
    if (firstFragment) {
        record.sample.sourceTimestamp = firstTimestamp;
        record.sample.flagWord |= MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
    }
    MIGRtps_writeGuidPrefix(record.sample.keyHash.value, &c->sourceGuidPrefix);
    record.sample.keyHash.length = 16;
    record.sample.flags = flags;
    record.sample.extraFlags = c->extraFlags;
    record.sample.data = data;
    if (hasParameters) {
        record.sample.inlineQos = parameters;
    }
    record.reassembled = QEL_TRUE;
    fillGuids(rx, &record);
    /*
     * The reassembled data leaves the writer's table before the holds are given up for the loss report and the
     * delivery: meanwhile another receive thread of the reader (the same writer over another transport) may report
     * a later loss and drop the samples below it, or the writer may go with its table.
     */
    COMMENDFragmentedSampleTableResourcePool *pool = table->pool;
    /* Read while held: the reader's record may be gone once the holds were given up. */
    const bool poolGiven = rx.readerRO->base.sampleDataPoolGiven != QEL_FALSE;
    COMMENDFragmentedSampleEntry *detached = COMMENDFragmentedSampleTable_detachSample(table, &sn);
    const bool reported = reportGapBefore(rx, &sn, &sn, &rx.writerRW->lastReceivedSn);
    const bool delivered = reported && rx.deliver(&record);
    /*
     * A reader destroyed while the holds were given up left its pool orphaned until this sample is back. A reader
     * given a data pool keeps the reassembled buffer with the sample it was handed.
     */
    rx.returnDetachedSample(pool, detached, reported && poolGiven ? QEL_FALSE : QEL_TRUE);
    if (!delivered) {
        return;
    }
    setAfterFragmentLoss(rx, &sn);
}

} // namespace

void COMMENDBeReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                         const QELNtpTime *receptionTime, const void *registrationData,
                                         REDAWorker *worker)
{
    COMMENDBeReaderService *self = reinterpret_cast<COMMENDBeReaderServiceListener *>(listener)->service;
    Reception rx(self, context, worker);
    REDACursor *remote = REDACursorPerWorker_assertCursor(self->listenerRemoteWriterCursor, worker);
    if (remote == nullptr || !REDACursor_start(remote, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.remoteCursor = remote;
    if (!REDACursor_gotoWeakReference(remote, nullptr, COMMENDReaderRegistration_getRemoteWriter(registrationData))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    const uint32_t readerId = ((const COMMENDRemoteEndpointKey *)REDACursor_getKey(remote))->localObjectId;
    rx.writerRO = (COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(remote);
    REDACursor *reader = REDACursorPerWorker_assertCursor(self->listenerReaderCursor, worker);
    if (reader == nullptr || !REDACursor_start(reader, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_BE_READER_TABLE_NAME);
        return;
    }
    rx.readerCursor = reader;
    if (!COMMENDReaderRegistration_gotoReader(registrationData, reader, readerId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_BE_READER_TABLE_NAME);
        return;
    }
    rx.readerRO = (COMMENDBeReaderRO *)REDACursor_getReadOnlyArea(reader);
    if (rx.writerRO == nullptr || rx.readerRO == nullptr ||
        COMMENDServiceSupport_refusesPlainSubmessage(
            COMMEND_SUBMODULE_MASK_BE_READER,
            rx.readerRO->base.protectedSubmessagesOnly || rx.writerRO->protectedSubmessagesOnly, context) ||
        !rx.holdRecords()) {
        return;
    }
    if (rx.writerRW->sampleListener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GET_s, "sample listener");
        return;
    }
    if (receptionTime != nullptr) {
        rx.time = *receptionTime;
    }
    rx.le = (context->submessageFlags & MIG_RTPS_FLAG_E) ? QEL_TRUE : QEL_FALSE;
    switch (context->submessageId) {
    case MIG_RTPS_HEARTBEAT:
    case MIG_RTPS_HEARTBEAT_BATCH:
    case MIG_RTPS_HEARTBEAT_SESSION:
        onHeartbeat(rx);
        break;
    case MIG_RTPS_GAP:
        onGap(rx);
        break;
    case MIG_RTPS_DATA:
    case MIG_RTPS_DATA_SESSION:
    case MIG_RTPS_DATA_BATCH:
        onData(rx);
        break;
    case MIG_RTPS_DATA_FRAG:
        onDataFrag(rx);
        break;
    default:
        break;
    }
}
