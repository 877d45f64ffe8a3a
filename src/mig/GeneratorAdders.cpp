#include <string.h>

#include "mig/AppAck.h"
#include "mig/GeneratorI.h"
#include "mig/MigLog.h"
#include "mig/RtpsBitmap.h"
#include "mig/WriterInfo.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_GENERATOR);

namespace {

/* What an adder may have to take back before it flushes and tries again. */
struct Snapshot {
    int32_t writePosition;
    int32_t messageLength;
    int32_t protectedLength;
    int32_t currentGatherIndex;
    REDABuffer currentEntry;
    MIGRtpsGuidPrefix infoDstPrefix;
    QELNtpTime infoTsTime;
    QELBool infoTsValid;
    int32_t protectedCount;
    int32_t submessageProtectionUsed;
    QELBool anySubmessageProtected;
    unsigned char *invertByte;
    unsigned char *invertProtectedByte;
};

Snapshot save(const MIGGeneratorContext *c)
{
    return Snapshot{c->writePosition,     c->messageLength,  c->protectedLength,
                    c->currentGatherIndex, c->gatherList[c->currentGatherIndex],
                    c->infoDstPrefix,     c->infoTsTime,     c->infoTsValid,
                    c->protectedCount,    c->submessageProtectionUsed,
                    c->anySubmessageProtected, c->invertByte, c->invertProtectedByte};
}

void restore(MIGGeneratorContext *c, const Snapshot &s)
{
    c->writePosition = s.writePosition;
    c->messageLength = s.messageLength;
    c->protectedLength = s.protectedLength;
    c->currentGatherIndex = s.currentGatherIndex;
    c->gatherList[c->currentGatherIndex] = s.currentEntry;
    c->infoDstPrefix = s.infoDstPrefix;
    c->infoTsTime = s.infoTsTime;
    c->infoTsValid = s.infoTsValid;
    c->protectedCount = s.protectedCount;
    c->submessageProtectionUsed = s.submessageProtectionUsed;
    c->anySubmessageProtected = s.anySubmessageProtected;
    c->invertByte = s.invertByte;
    c->invertProtectedByte = s.invertProtectedByte;
}

/*
 * Runs an adder's encoders; when the message is full, takes back what this
 * adder wrote, sends the message and runs them once more in the empty one.
 */
template <typename Sequence>
QELBool runAdder(MIGGenerator *self, MIGGeneratorContext *context, bool dataAdder, REDAWorker *worker,
                 Sequence sequence)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Snapshot before = save(context);
        int result = sequence();
        if (result == MIG_GENERATOR_OK) {
            return QEL_TRUE;
        }
        if (result != MIG_GENERATOR_NO_ROOM) {
            if (result == MIG_GENERATOR_FAILED) {
                restore(context, before);
            }
            return QEL_FALSE;
        }
        restore(context, before);
        const uint32_t localEntityId = context->localEntityId;
        if (attempt == 0 && !MIGGenerator_flush(self, context, self->rtpsHeader, worker)) {
            break;
        }
        /* The flush's reset forgot whose submessage this is: without it the retry would not be protected. */
        context->localEntityId = localEntityId;
    }
    if (dataAdder) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_SERIALIZE_BUFFER_TOO_SMALL);
    }
    return QEL_FALSE;
}

/* A set the wire can carry: 0 to 256 bits. */
QELBool isWritableSet(const MIGRtpsBitmap *set)
{
    if (set->numBits < 0 || set->numBits > MIG_RTPS_BITMAP_BITS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t setSize(const MIGRtpsBitmap *set)
{
    return 4 * MIGRtpsBitmap_getWordCount(set);
}

/* base, numBits and the words of a set at out; fragment sets have a 4-byte base. */
unsigned char *writeSet(unsigned char *out, const MIGRtpsBitmap *set, bool fragmentSet, QELBool littleEndian)
{
    if (fragmentSet) {
        MIGRtps_write32(out, set->lead.low, littleEndian);
        out += 4;
    } else {
        MIGRtps_writeSequenceNumber(out, &set->lead, littleEndian);
        out += 8;
    }
    int32_t words = MIGRtpsBitmap_getWordCount(set);
    MIGRtps_write32(out, (uint32_t)(set->numBits < 0 ? 0 : set->numBits), littleEndian);
    out += 4;
    for (int32_t i = 0; i < words; ++i) {
        MIGRtps_write32(out, set->bits[i], littleEndian);
        out += 4;
    }
    return out;
}

/* A submessage written whole into the encode buffer. */
int finishFixed(MIGGenerator *self, MIGGeneratorContext *context, int32_t size, REDAWorker *worker)
{
    MIGGeneratorContext_appendFixed(context, size);
    return MIGGenerator_finishSubmessage(self, context, size, worker);
}

int encodeInfoTs(MIGGenerator *self, MIGGeneratorContext *context, const QELNtpTime *timestamp, REDAWorker *worker)
{
    if (timestamp != nullptr) {
        if (context->infoTsValid && context->infoTsTime.sec == timestamp->sec &&
            context->infoTsTime.frac == timestamp->frac) {
            return MIG_GENERATOR_OK;
        }
    } else if (!context->infoTsValid) {
        return MIG_GENERATOR_OK;
    }
    int32_t size = timestamp != nullptr ? MIG_RTPS_INFO_TS_SIZE : MIG_RTPS_INFO_TS_INVALIDATE_SIZE;
    if (!MIGGeneratorContext_hasRoom(context, size, size, 0)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    unsigned char *out = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_INFO_TS);
    if (timestamp != nullptr) {
        MIGGenerator_writeSubmessageHeader(out, MIG_RTPS_INFO_TS, 0, size, context->littleEndian);
        MIGRtps_write32(out + 4, (uint32_t)timestamp->sec, context->littleEndian);
        MIGRtps_write32(out + 8, timestamp->frac, context->littleEndian);
        context->infoTsTime = *timestamp;
        context->infoTsValid = QEL_TRUE;
    } else {
        /* No body: its length field is 0, which for INFO_TS does not mean "to the end". */
        MIGGenerator_writeSubmessageHeader(out, MIG_RTPS_INFO_TS, MIG_RTPS_INFO_TS_FLAG_I, size,
                                           context->littleEndian);
        context->infoTsValid = QEL_FALSE;
    }
    return finishFixed(self, context, size, worker);
}

int encodeInfoDst(MIGGenerator *self, MIGGeneratorContext *context, const MIGRtpsGuidPrefix *prefix,
                  REDAWorker *worker)
{
    if (MIGRtpsGuidPrefix_equals(&context->infoDstPrefix, prefix)) {
        return MIG_GENERATOR_OK;
    }
    if (!MIGGeneratorContext_hasRoom(context, MIG_RTPS_INFO_DST_SIZE, MIG_RTPS_INFO_DST_SIZE, 0)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    unsigned char *out = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_INFO_DST);
    MIGGenerator_writeSubmessageHeader(out, MIG_RTPS_INFO_DST, 0, MIG_RTPS_INFO_DST_SIZE, context->littleEndian);
    MIGRtps_writeGuidPrefix(out + 4, prefix);
    context->infoDstPrefix = *prefix;
    return finishFixed(self, context, MIG_RTPS_INFO_DST_SIZE, worker);
}

/* readerId and writerId, always big-endian. */
unsigned char *writeEntityIds(unsigned char *out, uint32_t readerId, uint32_t writerId)
{
    MIGRtps_write32(out, readerId, QEL_FALSE);
    MIGRtps_write32(out + 4, writerId, QEL_FALSE);
    return out + 8;
}

QELBool sampleHasTimestamp(const MIGGeneratorSample *sample)
{
    return (sample->flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0;
}

const MIGGeneratorSerializedData payloadOf(const MIGGeneratorSample *sample, int32_t encapsulationIndex)
{
    if (sample->serializedData != nullptr) {
        return sample->serializedData[encapsulationIndex];
    }
    MIGGeneratorSerializedData single = {0, sample->data.length, sample->data.pointer};
    return single;
}

/* The inline-QoS pieces in their order; returns how many, their total in *length. */
int32_t inlineQosPieces(const MIGGeneratorSample *sample, REDABuffer pieces[3], int32_t *length)
{
    int32_t count = 0;
    *length = 0;
    if (sample->useOptionalInlineQos && sample->optionalInlineQos != nullptr &&
        sample->optionalInlineQos->pointer != nullptr && sample->optionalInlineQos->length > 0) {
        pieces[count++] = *sample->optionalInlineQos;
    }
    if (sample->extraInlineQos != nullptr && sample->extraInlineQos->pointer != nullptr &&
        sample->extraInlineQos->length > 0) {
        pieces[count++] = *sample->extraInlineQos;
    }
    if (sample->inlineQos.pointer != nullptr && sample->inlineQos.length > 0) {
        pieces[count++] = sample->inlineQos;
    }
    for (int32_t i = 0; i < count; ++i) {
        *length += pieces[i].length;
    }
    return count;
}

int encodeData(MIGGenerator *self, MIGGeneratorContext *context, uint8_t id, int32_t *size, uint32_t readerId,
               uint32_t writerId, const MIGGeneratorSample *sample, int32_t encapsulationIndex, REDAWorker *worker)
{
    const QELBool littleEndian = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    const int32_t fixed = id == MIG_RTPS_DATA           ? MIG_RTPS_DATA_FIXED_SIZE
                          : id == MIG_RTPS_DATA_SESSION ? MIG_RTPS_DATA_SESSION_FIXED_SIZE
                                                        : MIG_RTPS_DATA_BATCH_FIXED_SIZE;
    REDABuffer pieces[5];
    int32_t variable = 0;
    int32_t count = 0;
    if (sample->flags & MIG_RTPS_DATA_FLAG_Q) {
        count = inlineQosPieces(sample, pieces, &variable);
    }
    REDABuffer payload = {0, nullptr};
    if (id == MIG_RTPS_DATA_BATCH) {
        /* A list that is the sample's own block has that one entry. */
        REDABuffer info = sample->sampleInfoList != nullptr && sample->sampleInfoList != &sample->sampleInfo
                              ? sample->sampleInfoList[encapsulationIndex]
                              : sample->sampleInfo;
        if (info.pointer != nullptr && info.length > 0) {
            pieces[count++] = info;
            variable += info.length;
        }
    }
    if (id == MIG_RTPS_DATA_BATCH || (sample->flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K))) {
        MIGGeneratorSerializedData data = payloadOf(sample, encapsulationIndex);
        if (data.pointer != nullptr && data.length > 0) {
            payload.length = data.length;
            payload.pointer = data.pointer;
            pieces[count++] = payload;
            variable += payload.length;
        }
    }
    const int64_t total = (int64_t)fixed + variable;
    if (total > 0x7FFFFFFF || !MIGGeneratorContext_hasRoom(context, (int32_t)total, fixed, count)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    unsigned char *out = MIGGeneratorContext_beginSubmessage(context, id);
    MIGGenerator_writeSubmessageHeader(out, id, sample->flags, (int32_t)total, littleEndian);
    if (id == MIG_RTPS_DATA_BATCH) {
        MIGRtps_write16(out + 4, sample->extraFlags, littleEndian);
        MIGRtps_write16(out + 6, MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS, littleEndian);
    } else {
        MIGRtps_write16(out + 4, sample->extraFlags, QEL_FALSE);
        MIGRtps_write16(out + 6,
                        id == MIG_RTPS_DATA ? MIG_RTPS_DATA_OCTETS_TO_INLINE_QOS
                                            : MIG_RTPS_DATA_SESSION_OCTETS_TO_INLINE_QOS,
                        littleEndian);
    }
    writeEntityIds(out + 8, readerId, writerId);
    MIGRtps_writeSequenceNumber(out + 16, &sample->writerSn, littleEndian);
    if (id == MIG_RTPS_DATA_SESSION) {
        MIGRtps_writeSequenceNumber(out + 24, &sample->secondSn, littleEndian);
    } else if (id == MIG_RTPS_DATA_BATCH) {
        MIGRtps_writeSequenceNumber(out + 24, &sample->secondSn, littleEndian);
        MIGRtps_write32(out + 32, (uint32_t)sample->batchOffsetToLastSn, littleEndian);
        MIGRtps_write32(out + 36, (uint32_t)sample->batchSampleCount, littleEndian);
    }
    MIGGeneratorContext_appendFixed(context, fixed);
    for (int32_t i = 0; i < count; ++i) {
        MIGGeneratorContext_appendBuffer(context, pieces[i].pointer, pieces[i].length);
    }
    if (count > 0) {
        MIGGeneratorContext_closeBuffers(context);
    }
    MIGSecureDestination *secure = context->secureDestination;
    if (id == MIG_RTPS_DATA && secure != nullptr && secure->corruptPayload && readerId == 0 && payload.length > 0) {
        context->invertByte = (unsigned char *)payload.pointer + sample->writerSn.low % (uint32_t)payload.length;
    }
    *size = (int32_t)total;
    return MIGGenerator_finishSubmessage(self, context, (int32_t)total, worker);
}

/* Filler after fragment bytes: zeros, so that nothing past a short payload is read. */
const unsigned char kFiller[4] = {0, 0, 0, 0};

int encodeDataFrag(MIGGenerator *self, MIGGeneratorContext *context, int32_t *size, uint32_t readerId,
                   uint32_t writerId, const MIGGeneratorSample *sample, int32_t fragmentCountMax,
                   uint32_t firstFragment, uint16_t fragmentSize, int32_t *fragmentsWritten, int32_t keyFlagMode,
                   int32_t encapsulationIndex, REDAWorker *worker)
{
    if (fragmentSize == 0 || firstFragment == 0 || fragmentCountMax <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return MIG_GENERATOR_FAILED;
    }
    const QELBool littleEndian = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    uint8_t flags = sample->flags;
    if (keyFlagMode == 0) {
        const bool key = (flags & MIG_RTPS_DATA_FLAG_K) != 0;
        flags &= (uint8_t)~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K);
        if (key) {
            flags |= MIG_RTPS_DATA_FRAG_FLAG_K;
        }
    } else {
        flags &= (uint8_t)~MIG_RTPS_DATA_FLAG_K;
    }
    if (firstFragment > 1) {
        flags &= (uint8_t)~MIG_RTPS_DATA_FRAG_FLAG_Q;
    }
    REDABuffer pieces[5]; /* three inline QoS pieces, the payload and its filler */
    int32_t inlineLength = 0;
    int32_t count = 0;
    if (flags & MIG_RTPS_DATA_FRAG_FLAG_Q) {
        count = inlineQosPieces(sample, pieces, &inlineLength);
    }
    const int64_t fixed = MIG_RTPS_DATA_FRAG_FIXED_SIZE + inlineLength;
    MIGGeneratorSerializedData payload = payloadOf(sample, encapsulationIndex);
    const int64_t sampleSize = payload.length < 0 ? 0 : payload.length;
    const int64_t rest = sampleSize - (int64_t)(firstFragment - 1) * fragmentSize;
    if (rest <= 0 || payload.pointer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return MIG_GENERATOR_FAILED;
    }
    const int64_t room = (int64_t)context->messageSizeMax - context->submessageProtectionOverhead -
                         context->protectedLength - fixed;
    int64_t fragments;
    int64_t taken;
    bool sendNow = false;
    if (room < ((rest + 3) & ~3LL)) {
        int64_t k = room < 0 ? 0 : room / fragmentSize;
        if (k > 0 && ((k * fragmentSize + 3) & ~3LL) > room) {
            --k;
        }
        if (k < fragmentCountMax) {
            if (k == 0) {
                return MIG_GENERATOR_NO_ROOM;
            }
            sendNow = true; /* the message is full */
        } else {
            k = fragmentCountMax;
        }
        fragments = k;
        taken = k * fragmentSize;
    } else {
        int64_t k = (rest + fragmentSize - 1) / fragmentSize;
        if (k > fragmentCountMax) {
            fragments = fragmentCountMax;
            taken = (int64_t)fragmentCountMax * fragmentSize;
        } else {
            fragments = k;
            taken = rest;
        }
    }
    if (taken > rest) {
        taken = rest;
    }
    const int32_t filler = (int32_t)(((taken + 3) & ~3LL) - taken);
    const int64_t total = fixed + taken + filler;
    pieces[count++] = REDABuffer{(int32_t)taken, payload.pointer + (int64_t)(firstFragment - 1) * fragmentSize};
    if (filler > 0) {
        pieces[count++] = REDABuffer{filler, (char *)kFiller};
    }
    if (total > 0x7FFFFFFF ||
        !MIGGeneratorContext_hasRoom(context, (int32_t)total, MIG_RTPS_DATA_FRAG_FIXED_SIZE, count)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    unsigned char *out = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_DATA_FRAG);
    MIGGenerator_writeSubmessageHeader(out, MIG_RTPS_DATA_FRAG, flags, (int32_t)total, littleEndian);
    MIGRtps_write16(out + 4, sample->extraFlags, QEL_FALSE);
    MIGRtps_write16(out + 6, MIG_RTPS_DATA_FRAG_OCTETS_TO_INLINE_QOS, littleEndian);
    writeEntityIds(out + 8, readerId, writerId);
    MIGRtps_writeSequenceNumber(out + 16, &sample->writerSn, littleEndian);
    MIGRtps_write32(out + 24, firstFragment, littleEndian);
    MIGRtps_write16(out + 28, (uint16_t)fragments, littleEndian);
    MIGRtps_write16(out + 30, fragmentSize, littleEndian);
    MIGRtps_write32(out + 32, (uint32_t)sampleSize, littleEndian);
    MIGGeneratorContext_appendFixed(context, MIG_RTPS_DATA_FRAG_FIXED_SIZE);
    for (int32_t i = 0; i < count; ++i) {
        MIGGeneratorContext_appendBuffer(context, pieces[i].pointer, pieces[i].length);
    }
    MIGGeneratorContext_closeBuffers(context);
    *size = (int32_t)total;
    *fragmentsWritten = (int32_t)fragments;
    int result = MIGGenerator_finishSubmessage(self, context, (int32_t)total, worker);
    if (result == MIG_GENERATOR_OK && sendNow && (int32_t)total <= MIG_RTPS_SUBMESSAGE_SIZE_MAX &&
        !MIGGenerator_flush(self, context, self->rtpsHeader, worker)) {
        return MIG_GENERATOR_SEND_FAILED;
    }
    return result;
}

int encodeHeartbeatVirtual(MIGGenerator *self, MIGGeneratorContext *context, uint8_t flags, uint32_t readerId,
                           uint32_t writerId, MIGRtpsWriterInfoList *list, uint32_t count, REDAWorker *worker)
{
    uint8_t listFlags = flags;
    int32_t body = MIGRtpsWriterInfoList_getSerializedSizeAndFlags(list, &listFlags);
    if (body < 0) {
        return MIG_GENERATOR_FAILED;
    }
    const int32_t size = 16 + body;
    if (!MIGGeneratorContext_hasRoom(context, size, size, 0)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    const QELBool le = context->littleEndian;
    const bool v = (listFlags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V) != 0;
    const bool w = (listFlags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W) != 0;
    const bool n = (listFlags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N) != 0;
    unsigned char *start = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_HEARTBEAT_VIRTUAL);
    MIGGenerator_writeSubmessageHeader(start, MIG_RTPS_HEARTBEAT_VIRTUAL, listFlags, size, le);
    unsigned char *out = writeEntityIds(start + 4, readerId, writerId);
    if (!n && !v) {
        /* The shared GUID: the first entry of the first writer that has entries. */
        for (MIGRtpsWriterInfo *writer = MIGRtpsWriterInfoList_getFirstWriterInfo(list); writer != nullptr;
             writer = MIGRtpsWriterInfoList_getNextWriterInfo(list)) {
            MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(writer);
            if (entry != nullptr) {
                MIGRtps_writeGuid(out, &entry->virtualGuid);
                break;
            }
        }
        out += 16;
    }
    if (w) {
        MIGRtps_write32(out, (uint32_t)MIGRtpsWriterInfoList_getWriterInfoListSize(list), le);
        out += 4;
    }
    for (MIGRtpsWriterInfo *writer = MIGRtpsWriterInfoList_getFirstWriterInfo(list); writer != nullptr;
         writer = MIGRtpsWriterInfoList_getNextWriterInfo(list)) {
        if (w) {
            MIGRtps_write32(out, writer->writerGuid.objectId, QEL_FALSE);
            out += 4;
        }
        if (!n) {
            MIGRtps_write32(out, (uint32_t)MIGRtpsWriterInfo_getVirtualWriterInfoListSize(writer), le);
            out += 4;
        }
        for (MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(writer); entry != nullptr;
             entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(writer)) {
            if (v) {
                MIGRtps_writeGuid(out, &entry->virtualGuid);
                out += 16;
            }
            MIGRtps_writeSequenceNumber(out, &entry->lastReceivedVirtualSn, le);
            MIGRtps_writeSequenceNumber(out + 8, &entry->lastAvailableVirtualSn, le);
            MIGRtps_writeSequenceNumber(out + 16, &entry->lastReceivedRtpsSn, le);
            MIGRtps_writeSequenceNumber(out + 24, &entry->lastAvailableRtpsSn, le);
            out += 32;
        }
    }
    MIGRtps_write32(out, count, le);
    return finishFixed(self, context, size, worker);
}

/* Bytes of one virtual writer's intervals and count, or -1 when they cannot be written. */
int64_t appAckIntervalsSize(MIGRtpsAppAckPerVirtualWriter *entry)
{
    int64_t size = 4;
    for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(entry); interval != nullptr;
         interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(entry)) {
        int32_t length = interval->hasResponse ? interval->responseLength : 0;
        if (length < 0 || length > 0xFFFF) {
            return -1;
        }
        size += MIG_RTPS_APP_ACK_INTERVAL_SIZE + ((length + 3) & ~3);
    }
    return size;
}

int encodeAppAck(MIGGenerator *self, MIGGeneratorContext *context, uint8_t flags, uint32_t readerId,
                 uint32_t writerId, MIGRtpsAppAck *appAck, REDAWorker *worker)
{
    int64_t size = 16;
    uint32_t writers = 0;
    for (MIGRtpsAppAckPerVirtualWriter *entry = MIGRtpsAppAck_getFirstVirtualWriter(appAck); entry != nullptr;
         entry = MIGRtpsAppAck_getNextVirtualWriter(appAck)) {
        int64_t intervals = appAckIntervalsSize(entry);
        if (intervals < 0 || intervals > 0xFFFF) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
            return MIG_GENERATOR_FAILED;
        }
        size += 20 + intervals;
        ++writers;
    }
    if (size > 0x7FFFFFFF || !MIGGeneratorContext_hasRoom(context, (int32_t)size, (int32_t)size, 0)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    const QELBool le = context->littleEndian;
    unsigned char *start = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_APP_ACK);
    MIGGenerator_writeSubmessageHeader(start, MIG_RTPS_APP_ACK, flags, (int32_t)size, le);
    unsigned char *out = writeEntityIds(start + 4, readerId, writerId);
    MIGRtps_write32(out, writers, le);
    out += 4;
    for (MIGRtpsAppAckPerVirtualWriter *entry = MIGRtpsAppAck_getFirstVirtualWriter(appAck); entry != nullptr;
         entry = MIGRtpsAppAck_getNextVirtualWriter(appAck)) {
        MIGRtps_writeGuid(out, &entry->virtualGuid);
        MIGRtps_write16(out + 16, (uint16_t)MIGRtpsAppAckPerVirtualWriter_getIntervalCount(entry), le);
        MIGRtps_write16(out + 18, (uint16_t)appAckIntervalsSize(entry), le);
        out += 20;
        for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(entry);
             interval != nullptr; interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(entry)) {
            int32_t length = interval->hasResponse ? interval->responseLength : 0;
            MIGRtps_writeSequenceNumber(out, &interval->firstSn, le);
            MIGRtps_writeSequenceNumber(out + 8, &interval->lastSn, le);
            MIGRtps_write16(out + 16, interval->hasResponse ? 0 : MIG_RTPS_APP_ACK_INTERVAL_FLAG_NO_RESPONSE,
                            QEL_FALSE);
            MIGRtps_write16(out + 18, (uint16_t)length, le);
            out += 20;
            int32_t padded = (length + 3) & ~3;
            if (length > 0) {
                memcpy(out, interval->responseData, (size_t)length);
            }
            memset(out + length, 0, (size_t)(padded - length));
            out += padded;
        }
        MIGRtps_write32(out, entry->ackCount, le);
        out += 4;
    }
    return finishFixed(self, context, (int32_t)size, worker);
}

int encodeAppAckConf(MIGGenerator *self, MIGGeneratorContext *context, uint8_t flags, uint32_t readerId,
                     uint32_t writerId, MIGRtpsAppAck *appAck, REDAWorker *worker)
{
    uint32_t announced = appAck->list != nullptr ? (uint32_t)REDAInlineList_getSize(appAck->list)
                                                 : appAck->numVirtualWriters;
    if (announced > 0x7FFFFFF) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return MIG_GENERATOR_FAILED;
    }
    /* The count comes from a received APP_ACK: a large one must not wrap the size into a small one. */
    const int64_t size = 16 + 20 * (int64_t)announced;
    if (size > 0x7FFFFFFF || !MIGGeneratorContext_hasRoom(context, (int32_t)size, (int32_t)size, 0)) {
        return MIG_GENERATOR_NO_ROOM;
    }
    const QELBool le = context->littleEndian;
    unsigned char *start = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_APP_ACK_CONF);
    MIGGenerator_writeSubmessageHeader(start, MIG_RTPS_APP_ACK_CONF, flags, (int32_t)size, le);
    unsigned char *out = writeEntityIds(start + 4, readerId, writerId);
    MIGRtps_write32(out, announced, le);
    out += 4;
    MIGRtpsAppAckPerVirtualWriter *entry = nullptr;
    for (uint32_t i = 0; i < announced; ++i) {
        entry = i == 0 ? MIGRtpsAppAck_getFirstVirtualWriter(appAck) : MIGRtpsAppAck_getNextVirtualWriter(appAck);
        if (entry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_GET_s, i == 0 ? "first virtual writer" : "next virtual writer");
            return MIG_GENERATOR_FAILED;
        }
        MIGRtps_writeGuid(out, &entry->virtualGuid);
        MIGRtps_write32(out + 16, entry->ackCount, le);
        out += 20;
    }
    return finishFixed(self, context, (int32_t)size, worker);
}

MIGGeneratorContext *contextFor(MIGGenerator *self, uint32_t localEntityId, REDAWorker *worker)
{
    MIGGeneratorContext *context = MIGGenerator_getContext(self, worker);
    if (context != nullptr) {
        context->localEntityId = localEntityId;
    }
    return context;
}

QELBool addDataKind(MIGGenerator *self, uint8_t id, int32_t *size, const MIGRtpsGuid *destination, uint32_t writerId,
                    const MIGGeneratorSample *sample, int32_t encapsulationIndex, REDAWorker *worker)
{
    MIGGeneratorContext *context = contextFor(self, writerId, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    int32_t written = 0;
    QELBool ok = runAdder(self, context, true, worker, [&]() {
        int result = encodeInfoTs(self, context, sampleHasTimestamp(sample) ? &sample->sourceTimestamp : nullptr,
                                  worker);
        if (result == MIG_GENERATOR_OK) {
            result = encodeInfoDst(self, context, &destination->prefix, worker);
        }
        if (result == MIG_GENERATOR_OK) {
            result = encodeData(self, context, id, &written, destination->objectId, writerId, sample,
                                encapsulationIndex, worker);
        }
        return result;
    });
    if (ok && size != nullptr) {
        *size = written;
    }
    return ok;
}

/* The common shape of the adders without a timestamp: INFO_DST, then the submessage. */
template <typename Encoder>
QELBool addWithDestination(MIGGenerator *self, uint32_t localEntityId, const MIGRtpsGuid *destination,
                           REDAWorker *worker, Encoder encoder)
{
    MIGGeneratorContext *context = contextFor(self, localEntityId, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    return runAdder(self, context, false, worker, [&]() {
        int result = encodeInfoDst(self, context, &destination->prefix, worker);
        return result == MIG_GENERATOR_OK ? encoder(context) : result;
    });
}

} // namespace

QELBool MIGGenerator_addData(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination, uint32_t writerId,
                             const MIGGeneratorSample *sample, int32_t encapsulationIndex, REDAWorker *worker)
{
    return addDataKind(self, MIG_RTPS_DATA, size, destination, writerId, sample, encapsulationIndex, worker);
}

QELBool MIGGenerator_addDataBatch(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                  uint32_t writerId, const MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                  REDAWorker *worker)
{
    return addDataKind(self, MIG_RTPS_DATA_BATCH, size, destination, writerId, sample, encapsulationIndex, worker);
}

QELBool MIGGenerator_addDataSession(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                    uint32_t writerId, const MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                    REDAWorker *worker)
{
    return addDataKind(self, MIG_RTPS_DATA_SESSION, size, destination, writerId, sample, encapsulationIndex, worker);
}

QELBool MIGGenerator_addDataFrag_new(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                     uint32_t writerId, const MIGGeneratorSample *sample, int32_t fragmentCountMax,
                                     uint32_t firstFragment, uint16_t fragmentSize, int32_t *fragmentsWritten,
                                     int32_t keyFlagMode, int32_t encapsulationIndex, REDAWorker *worker)
{
    MIGGeneratorContext *context = contextFor(self, writerId, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    int32_t written = 0;
    int32_t fragments = 0;
    QELBool ok = runAdder(self, context, true, worker, [&]() {
        int result = encodeInfoTs(self, context, sampleHasTimestamp(sample) ? &sample->sourceTimestamp : nullptr,
                                  worker);
        if (result == MIG_GENERATOR_OK) {
            result = encodeInfoDst(self, context, &destination->prefix, worker);
        }
        if (result == MIG_GENERATOR_OK) {
            result = encodeDataFrag(self, context, &written, destination->objectId, writerId, sample,
                                    fragmentCountMax, firstFragment, fragmentSize, &fragments, keyFlagMode,
                                    encapsulationIndex, worker);
        }
        return result;
    });
    if (ok) {
        if (size != nullptr) {
            *size = written;
        }
        if (fragmentsWritten != nullptr) {
            *fragmentsWritten = fragments;
        }
    }
    return ok;
}

QELBool MIGGenerator_addGap(MIGGenerator *self, int32_t *size, uint8_t flags, const MIGRtpsGuid *destination,
                            uint32_t writerId, const REDASequenceNumber *gapStart, const MIGRtpsBitmap *gapList,
                            REDAWorker *worker)
{
    if (!isWritableSet(gapList)) {
        return QEL_FALSE;
    }
    const int32_t total = 32 + setSize(gapList);
    QELBool ok = addWithDestination(self, writerId, destination, worker, [&](MIGGeneratorContext *context) {
        if (!MIGGeneratorContext_hasRoom(context, total, total, 0)) {
            return MIG_GENERATOR_NO_ROOM;
        }
        unsigned char *start = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_GAP);
        MIGGenerator_writeSubmessageHeader(start, MIG_RTPS_GAP, flags, total, context->littleEndian);
        unsigned char *out = writeEntityIds(start + 4, destination->objectId, writerId);
        MIGRtps_writeSequenceNumber(out, gapStart, context->littleEndian);
        writeSet(out + 8, gapList, false, context->littleEndian);
        return finishFixed(self, context, total, worker);
    });
    if (ok && size != nullptr) {
        *size = total;
    }
    return ok;
}

QELBool MIGGenerator_addHeartbeat(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                  uint32_t writerId, const REDASequenceNumber *firstSn,
                                  const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn,
                                  const REDASequenceNumber *lastVirtualSn, uint32_t count, int32_t kind,
                                  REDAWorker *worker)
{
    uint8_t id;
    switch (kind) {
    case MIG_GENERATOR_HEARTBEAT_KIND_NORMAL: id = MIG_RTPS_HEARTBEAT; break;
    case MIG_GENERATOR_HEARTBEAT_KIND_BATCH: id = MIG_RTPS_HEARTBEAT_BATCH; break;
    case MIG_GENERATOR_HEARTBEAT_KIND_SESSION: id = MIG_RTPS_HEARTBEAT_SESSION; break;
    default: return QEL_FALSE;
    }
    const int32_t total = id == MIG_RTPS_HEARTBEAT ? MIG_RTPS_HEARTBEAT_SIZE : MIG_RTPS_HEARTBEAT_BATCH_SIZE;
    return addWithDestination(self, writerId, destination, worker, [&](MIGGeneratorContext *context) {
        if (!MIGGeneratorContext_hasRoom(context, total, total, 0)) {
            return MIG_GENERATOR_NO_ROOM;
        }
        const QELBool le = context->littleEndian;
        unsigned char *start = MIGGeneratorContext_beginSubmessage(context, id);
        MIGGenerator_writeSubmessageHeader(start, id, flags, total, le);
        unsigned char *out = writeEntityIds(start + 4, destination->objectId, writerId);
        MIGRtps_writeSequenceNumber(out, firstSn, le);
        MIGRtps_writeSequenceNumber(out + 8, lastSn, le);
        out += 16;
        if (id != MIG_RTPS_HEARTBEAT) {
            MIGRtps_writeSequenceNumber(out, firstVirtualSn, le);
            MIGRtps_writeSequenceNumber(out + 8, lastVirtualSn, le);
            out += 16;
        }
        MIGRtps_write32(out, count, le);
        return finishFixed(self, context, total, worker);
    });
}

QELBool MIGGenerator_addHeartbeatVirtual(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                         uint32_t writerId, MIGRtpsWriterInfoList *writerInfoList, uint32_t count,
                                         REDAWorker *worker)
{
    return addWithDestination(self, writerId, destination, worker, [&](MIGGeneratorContext *context) {
        return encodeHeartbeatVirtual(self, context, flags, destination->objectId, writerId, writerInfoList, count,
                                      worker);
    });
}

QELBool MIGGenerator_addAck(MIGGenerator *self, int32_t *size, uint8_t flags, uint32_t readerId,
                            const MIGRtpsGuid *destination, const MIGRtpsBitmap *readerSnState, uint32_t count,
                            int32_t kind, REDAWorker *worker)
{
    uint8_t id;
    switch (kind) {
    case MIG_GENERATOR_ACK_KIND_NORMAL: id = MIG_RTPS_ACKNACK; break;
    case MIG_GENERATOR_ACK_KIND_BATCH: id = MIG_RTPS_ACK_BATCH; break;
    case MIG_GENERATOR_ACK_KIND_SESSION: id = MIG_RTPS_ACK_SESSION; break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (!isWritableSet(readerSnState)) {
        return QEL_FALSE;
    }
    const int32_t total = 28 + setSize(readerSnState);
    QELBool ok = addWithDestination(self, readerId, destination, worker, [&](MIGGeneratorContext *context) {
        if (!MIGGeneratorContext_hasRoom(context, total, total, 0)) {
            return MIG_GENERATOR_NO_ROOM;
        }
        unsigned char *start = MIGGeneratorContext_beginSubmessage(context, id);
        MIGGenerator_writeSubmessageHeader(start, id, flags, total, context->littleEndian);
        unsigned char *out = writeEntityIds(start + 4, readerId, destination->objectId);
        out = writeSet(out, readerSnState, false, context->littleEndian);
        MIGRtps_write32(out, count, context->littleEndian);
        return finishFixed(self, context, total, worker);
    });
    if (ok && size != nullptr) {
        *size = total;
    }
    return ok;
}

QELBool MIGGenerator_addNackFrag(MIGGenerator *self, uint8_t flags, uint32_t readerId,
                                 const MIGRtpsGuid *destination, const REDASequenceNumber *writerSn,
                                 const MIGRtpsBitmap *fragmentNumberState, uint32_t count, REDAWorker *worker)
{
    if (!isWritableSet(fragmentNumberState)) {
        return QEL_FALSE;
    }
    const int32_t total = 32 + setSize(fragmentNumberState);
    return addWithDestination(self, readerId, destination, worker, [&](MIGGeneratorContext *context) {
        if (!MIGGeneratorContext_hasRoom(context, total, total, 0)) {
            return MIG_GENERATOR_NO_ROOM;
        }
        unsigned char *start = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_NACK_FRAG);
        MIGGenerator_writeSubmessageHeader(start, MIG_RTPS_NACK_FRAG, flags, total, context->littleEndian);
        unsigned char *out = writeEntityIds(start + 4, readerId, destination->objectId);
        MIGRtps_writeSequenceNumber(out, writerSn, context->littleEndian);
        out = writeSet(out + 8, fragmentNumberState, true, context->littleEndian);
        MIGRtps_write32(out, count, context->littleEndian);
        return finishFixed(self, context, total, worker);
    });
}

QELBool MIGGenerator_addAppAck(MIGGenerator *self, uint8_t flags, uint32_t readerId, const MIGRtpsGuid *destination,
                               MIGRtpsAppAck *appAck, REDAWorker *worker)
{
    return addWithDestination(self, readerId, destination, worker, [&](MIGGeneratorContext *context) {
        return encodeAppAck(self, context, flags, readerId, destination->objectId, appAck, worker);
    });
}

QELBool MIGGenerator_addAppAckConf(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                   uint32_t writerId, MIGRtpsAppAck *appAck, REDAWorker *worker)
{
    return addWithDestination(self, writerId, destination, worker, [&](MIGGeneratorContext *context) {
        return encodeAppAckConf(self, context, flags, destination->objectId, writerId, appAck, worker);
    });
}
