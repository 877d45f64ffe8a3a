#include <string.h>

#include "commend/AnonReaderService.h"
#include "commend/BeReaderService.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/ServiceSupportI.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_READER);

namespace {

const char kMethod[] = "COMMENDAnonReaderService_onSubmessage";
const int32_t kDataFixed = 8;      /* writerSN */
const int32_t kDataFragFixed = 20; /* writerSN, first fragment, count, fragment size, sample size */

/* One submessage's view of the writer's and the reader's records; listener calls release the holds. */
struct Reception : COMMENDReceptionHolds<COMMENDAnonRemoteWriterRW, COMMENDLocalReaderRW> {
    MIGInterpreterContext *context;
    REDAWorker *worker;
    uint32_t readerId = 0;
    const COMMENDRemoteEndpointKey *writerKey = nullptr;
    COMMENDAnonRemoteWriterRO *writerRO = nullptr;
    COMMENDAnonReaderRO *readerRO = nullptr;
    QELNtpTime time = {0, 0};
    QELBool le = QEL_FALSE;

    Reception(MIGInterpreterContext *ctx, REDAWorker *w) : context(ctx), worker(w) {}
    /* Holds both areas again; false (logged) when they cannot be had or the writer is being removed. */
    bool hold()
    {
        if (!holdAreas(COMMEND_SUBMODULE_MASK_ANON_READER, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME,
                       COMMEND_ANON_READER_TABLE_NAME)) {
            return false;
        }
        if (writerRW->sampleListener == nullptr) {
            release();
            return false;
        }
        return true;
    }
    void deliver(COMMENDReceivedSample *record, void *first, void *second)
    {
        COMMENDReaderSampleListener *listener = writerRW->sampleListener;
        release();
        /* The stateless reader keeps nothing per sample, so the listener's answer changes nothing. */
        (void)listener->onNewData(listener, first, second, &record->sample, -1, &time, writerRO, worker);
    }
    /* The reader's test-drop rule; a dropped sample is printed at the most detailed verbosity. */
    bool dropped(const REDASequenceNumber *sn, const char *kind)
    {
        if (!COMMENDLocalReaderRW_shouldDropSample(readerRW, &time, &writerRW->dropWindowStart, sn)) {
            return false;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_TEST_DROP_sduxsddxxxx, kMethod, time.sec, time.frac, readerId,
                kind, sn->high, sn->low, writerKey->remoteGuid[0], writerKey->remoteGuid[1], writerKey->remoteGuid[2],
                writerKey->remoteGuid[3]);
        return true;
    }
};

void fillSource(const Reception &rx, COMMENDReceivedSample *record)
{
    record->writerGuid.prefix = rx.context->sourceGuidPrefix;
    record->writerGuid.objectId = rx.context->writerId;
    record->readerGuid.prefix = rx.context->destinationGuidPrefix;
    record->readerGuid.objectId = rx.context->readerId;
    record->vendorId = rx.context->vendorId;
}

/* Where the inline QoS or the payload begins, never before the fixed fields nor past the end. */
const unsigned char *afterFixedFields(const MIGInterpreterContext *c, int32_t fixed)
{
    const int32_t offset = c->octetsToInlineQos > fixed ? c->octetsToInlineQos : fixed;
    return offset <= c->submessageLength ? c->body + offset : nullptr;
}

/* Skips the inline QoS at *position when flag Q is set; false (warned) for a bad list. */
bool skipInlineQos(const Reception &rx, const unsigned char **position, const unsigned char *end, REDABuffer *inlineQos)
{
    inlineQos->length = 0;
    inlineQos->pointer = nullptr;
    if ((rx.context->submessageFlags & MIG_RTPS_DATA_FLAG_Q) == 0) {
        return true;
    }
    const unsigned char *start = *position;
    if (!MIGRtpsInlineQos_skip(position, !rx.le, (int32_t)(end - *position))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SKIP_ERROR_s, "protocol parameters");
        return false;
    }
    inlineQos->length = (int32_t)(*position - start);
    inlineQos->pointer = (char *)start;
    return true;
}

void onData(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < kDataFixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, kDataFixed);
        return;
    }
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (rx.dropped(&sn, "DATA")) {
        return;
    }
    const unsigned char *end = c->body + c->submessageLength;
    const unsigned char *position = afterFixedFields(c, kDataFixed);
    if (position == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, (int)c->octetsToInlineQos);
        return;
    }
    REDABuffer inlineQos;
    if (!skipInlineQos(rx, &position, end, &inlineQos)) {
        return;
    }
    const REDABuffer payload = {(int32_t)(end - position), (char *)position};
    if (payload.length < 4 && (c->submessageFlags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, payload.length, 4);
        return;
    }
    COMMENDReceivedSample record;
    memset(&record, 0, sizeof(record));
    MIGGeneratorSample_set(&record.sample, &sn, &sn, nullptr, 0, nullptr, c->timestampValid ? &c->timestamp : nullptr,
                           nullptr, c->submessageFlags, c->extraFlags, &payload, &inlineQos, nullptr, nullptr, nullptr,
                           nullptr);
    fillSource(rx, &record);
    uint32_t scratch = 0;
    rx.deliver(&record, &record.sample, &scratch);
}

/* Makes room by giving up the entries that arrived first; false (warned) when sn cannot get an entry. */
bool assertSample(Reception &rx, COMMENDFragmentedSampleTable *table, const REDASequenceNumber *sn, uint32_t sampleSize,
                  uint32_t fragmentSize, const REDABuffer *inlineQos)
{
    /* Every round evicts one entry, so the table's own count bounds the rounds. */
    for (int32_t round = 0; round <= table->sampleCount + 1; ++round) {
        int32_t reason = -1;
        if (COMMENDFragmentedSampleTable_assertSample(table, sn, sampleSize, fragmentSize, inlineQos, rx.le, &reason)) {
            return true;
        }
        if (reason != COMMEND_FRAGMENTED_SAMPLE_REASON_FULL) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, "data sample");
            return false;
        }
        REDASequenceNumber oldest;
        if (!COMMENDFragmentedSampleTable_removeFirstArrived(table, &oldest)) {
            break;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_REMOVED_FROM_FST_sxXX, kMethod, rx.readerId,
                (unsigned)oldest.high, oldest.low);
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, "data sample. Fragment table too small.");
    return false;
}

void onDataFrag(Reception &rx)
{
    MIGInterpreterContext *c = rx.context;
    if (c->submessageLength < kDataFragFixed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, kDataFragFixed);
        return;
    }
    REDASequenceNumber sn;
    MIGRtps_readSequenceNumber(c->body, &sn, rx.le);
    if (rx.dropped(&sn, "DATA_FRAG")) {
        return;
    }
    COMMENDFragmentedSampleTable *table = rx.writerRO->fragmentedSampleTable;
    if (table == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "support fragments. Message dropped.");
        return;
    }
    /*
     * A writer asserted without a prefix stands for that writer of every participant, each numbering its samples
     * from 1: the fragments of one sample are those of one number from one participant.
     */
    COMMENDFragmentedSampleTable_setSource(table, &c->sourceGuidPrefix);
    const uint32_t first = MIGRtps_read32(c->body + 8, rx.le);
    const uint16_t count = MIGRtps_read16(c->body + 12, rx.le);
    const uint16_t fragmentSize = MIGRtps_read16(c->body + 14, rx.le);
    const uint32_t sampleSize = MIGRtps_read32(c->body + 16, rx.le);
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_RECEIVED_FRAGMENTS_sxddXX, kMethod, rx.readerId, (int)first,
            (int)(first + count - 1), (unsigned)sn.high, sn.low);
    if (!COMMENDFragmentedSampleTable_checkSizes(table, sampleSize, fragmentSize, count, first)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "DATA_FRAG deserialized sizes are inconsistent. Dropping fragment...");
        return;
    }
    /* Buffers sized per sample still stop at the largest sample the type can have, when it has one. */
    const COMMENDFragmentedSampleTableResourcePoolProperty *pool = &table->pool->property;
    if (pool->dynamicSampleSize && pool->maxSampleSize > 0 && sampleSize > (uint32_t)pool->maxSampleSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, (int)sampleSize, pool->maxSampleSize);
        return;
    }
    const unsigned char *end = c->body + c->submessageLength;
    const unsigned char *position = afterFixedFields(c, kDataFragFixed);
    if (position == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, c->submessageLength, (int)c->octetsToInlineQos);
        return;
    }
    REDABuffer inlineQos;
    if (!skipInlineQos(rx, &position, end, &inlineQos)) {
        return;
    }
    /* The bytes the fragments must carry: whole fragments, the sample's last one possibly short. */
    const uint64_t totalFragments = ((uint64_t)sampleSize + fragmentSize - 1) / fragmentSize;
    const uint64_t offset = (uint64_t)(first - 1) * fragmentSize;
    uint64_t required = (uint64_t)count * fragmentSize;
    if (required > sampleSize - offset) {
        required = sampleSize - offset;
    }
    if (count == 0 || (uint64_t)first + count - 1 > totalFragments || (uint64_t)(end - position) < required) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s,
                "DATA_FRAG deserialized sizes are inconsistent with the size of the submessage. Dropping fragment...");
        return;
    }
    if (!assertSample(rx, table, &sn, sampleSize, fragmentSize, &inlineQos)) {
        return;
    }
    const REDABuffer fragments = {(int32_t)required, (char *)position};
    if (!COMMENDFragmentedSampleTable_addFragments(table, &sn, first, count, &fragments,
                                                   c->timestampValid ? &c->timestamp : nullptr)) {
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
    /* DATA_FRAG's key flag sits where DATA's data flag does. */
    uint8_t flags = c->submessageFlags;
    if (hasParameters) {
        /* The first fragment's inline QoS, whichever fragment completed the sample, read in that fragment's order. */
        flags = (uint8_t)((flags & ~MIG_RTPS_FLAG_E) | MIG_RTPS_DATA_FLAG_Q |
                          (parametersLittleEndian ? MIG_RTPS_FLAG_E : 0));
    }
    const bool key = (flags & MIG_RTPS_DATA_FRAG_FLAG_K) != 0;
    flags = (uint8_t)((flags & ~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) |
                      (key ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D));
    if (data.length < 4) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_AVAILABLE_SPACE_dd, data.length, 4);
        return;
    }
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    MIGRtps_writeGuidPrefix(keyHash.value, &c->sourceGuidPrefix);
    keyHash.length = 16;
    COMMENDReceivedSample record;
    memset(&record, 0, sizeof(record));
    MIGGeneratorSample_set(&record.sample, &sn, nullptr, nullptr, 0, &keyHash,
                           firstFragment ? &firstTimestamp : nullptr, nullptr, flags, c->extraFlags, &data,
                           hasParameters ? &parameters : nullptr, nullptr, nullptr, nullptr, nullptr);
    record.reassembled = QEL_TRUE;
    fillSource(rx, &record);
    /*
     * The reassembled data leaves the writer's table before the holds are given up for the delivery: meanwhile the
     * writer may go with its table, or another receive thread may evict the entry from a full table, and either
     * would free the buffers the listener is reading.
     */
    COMMENDFragmentedSampleTableResourcePool *fragmentPool = table->pool;
    /* Read while held: the reader's record may be gone once the delivery gave the holds up. */
    const QELBool keepBuffer = rx.readerRO->base.sampleDataPoolGiven;
    COMMENDFragmentedSampleEntry *detached = COMMENDFragmentedSampleTable_detachSample(table, &sn);
    rx.deliver(&record, nullptr, nullptr);
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_ANON_FULLY_RECEIVED_sxXX, kMethod, rx.readerId, (unsigned)sn.high,
            sn.low);
    /*
     * The pool is shared by the tables of all the reader's writers. The two-area hold is refused once the writer is
     * unmatched or being removed; the sample then goes back under the reader's area alone. A reader given a data pool
     * keeps the reassembled buffer with the sample.
     */
    (void)rx.hold();
    rx.returnDetachedSample(fragmentPool, detached, keepBuffer ? QEL_FALSE : QEL_TRUE);
}

} // namespace

void COMMENDAnonReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                           const QELNtpTime *receptionTime, const void *registrationData,
                                           REDAWorker *worker)
{
    if (listener == nullptr || context == nullptr || registrationData == nullptr || worker == nullptr ||
        (context->body == nullptr && context->submessageLength != 0) || context->submessageLength < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return;
    }
    COMMENDAnonReaderService *self = reinterpret_cast<COMMENDAnonReaderServiceListener *>(listener)->service;
    Reception rx(context, worker);
    REDACursor *remote = REDACursorPerWorker_assertCursor(self->listenerRemoteWriterCursor, worker);
    if (remote == nullptr || !REDACursor_start(remote, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.remoteCursor = remote;
    if (!REDACursor_gotoWeakReference(remote, nullptr, static_cast<const REDAWeakReference *>(registrationData))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.writerKey = (const COMMENDRemoteEndpointKey *)REDACursor_getKey(remote);
    rx.writerRO = (COMMENDAnonRemoteWriterRO *)REDACursor_getReadOnlyArea(remote);
    if (rx.writerKey == nullptr || rx.writerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_REMOTE_WRITER_TABLE_NAME);
        return;
    }
    rx.readerId = rx.writerKey->localObjectId;
    REDACursor *reader = REDACursorPerWorker_assertCursor(self->listenerReaderCursor, worker);
    if (reader == nullptr || !REDACursor_start(reader, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, COMMEND_ANON_READER_TABLE_NAME);
        return;
    }
    rx.readerCursor = reader;
    if (!REDACursor_gotoKeyEqual(reader, nullptr, &rx.readerId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_ANON_READER_TABLE_NAME);
        return;
    }
    rx.readerRO = (COMMENDAnonReaderRO *)REDACursor_getReadOnlyArea(reader);
    if (rx.readerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, COMMEND_ANON_READER_TABLE_NAME);
        return;
    }
    if (!rx.hold()) {
        return; /* the writer is being removed */
    }
    if (receptionTime != nullptr) {
        rx.time = *receptionTime;
    }
    rx.le = (context->submessageFlags & MIG_RTPS_FLAG_E) ? QEL_TRUE : QEL_FALSE;
    switch (context->submessageId) {
    case MIG_RTPS_HEARTBEAT:
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "expected HB");
        break;
    case MIG_RTPS_DATA:
        onData(rx);
        break;
    case MIG_RTPS_DATA_FRAG:
        onDataFrag(rx);
        break;
    default:
        break;
    }
}
