#include <string.h>

#include "commend/AnonWriterServiceI.h"
#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_WRITER);

namespace {

const MIGRtpsGuid kZeroGuid = {{0, 0, 0}, 0};
const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;
const int32_t kLentMax = 32;

bool isZeroTime(const QELNtpTime *time)
{
    return time->sec == 0 && time->frac == 0;
}

int32_t serializedLength(const MIGGeneratorSample *sample)
{
    return sample->serializedData != nullptr ? sample->serializedData[0].length : sample->data.length;
}

bool allZero(const unsigned char *bytes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

bool isMulticast(const unsigned char address[16])
{
    return (allZero(address, 12) && address[12] >= 0xE0 && address[12] <= 0xEF) || address[0] == 0xFF;
}

/* The samples one answer has lent, given back together. */
struct Loans {
    COMMENDWriterSampleListener *listener;
    const COMMENDWriterPresentationKey *key;
    REDAWorker *worker;
    MIGGeneratorSample *samples[kLentMax + 1];
    int32_t count = 0;

    Loans(COMMENDWriterSampleListener *l, const COMMENDWriterPresentationKey *k, REDAWorker *w)
        : listener(l), key(k), worker(w)
    {}
    Loans(const Loans &) = delete;
    Loans &operator=(const Loans &) = delete;
    ~Loans() { giveBack(); }
    void giveBack()
    {
        for (int32_t i = 0; i < count; ++i) {
            listener->onDataLoanFinish(listener, samples[i], key, worker);
        }
        count = 0;
    }
};

QELBool beginTo(COMMENDAnonWriterService *self, COMMENDAnonWriterRW *rw, const REDAWeakReference *destination,
                REDAWorker *worker)
{
    if (!MIGGenerator_beginMessage(self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, destination, 1,
                                   rw->transportPriority, &rw->secureDestination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool finish(COMMENDAnonWriterService *self, REDAWorker *worker)
{
    if (!MIGGenerator_finishMessage(self->facade->generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The message's reply address as a destination of the sender; false (warned) when there is none. */
bool addReplyDestination(COMMENDAnonWriterService *self, const COMMENDAnonWriterRecord *writer,
                         const MIGInterpreterContext *context, REDAWeakReference *destination, REDAWorker *worker)
{
    const unsigned char *address = nullptr;
    uint32_t port = 0;
    const char *what = nullptr;
    if (isMulticast(context->multicastReplyAddress) && context->multicastReplyPort != 0) {
        address = context->multicastReplyAddress;
        port = context->multicastReplyPort;
        what = "multicast destination";
    } else if (!allZero(context->unicastReplyAddress, 16) && context->unicastReplyPort != 0) {
        address = context->unicastReplyAddress;
        port = context->unicastReplyPort;
        what = "unicast destination";
    } else {
        return false;
    }
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    /* An IPv4 address is one in IPv6's mapped form with twelve zero octets; anything else is IPv6. */
    if (allZero(address, 12)) {
        info.locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    } else {
        info.locator.kind = self->facade->configurator != nullptr
                                ? QELNetioConfigurator_getUdpv6ClassId(self->facade->configurator)
                                : QEL_NETIO_LOCATOR_KIND_UDPv6;
    }
    memcpy(info.locator.address, address, sizeof(info.locator.address));
    info.locator.port = port;
    info.transport_priority = writer->rw->transportPriority;
    info.aliasList = writer->ro->localWriter.transportAliases;
    *destination = kNullReference;
    if (!QELNetioSender_addDestination(self->facade->sender, nullptr, nullptr, nullptr, 0, destination, nullptr, &info,
                                       worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_CREATE_s, what);
        return false;
    }
    return true;
}

/* Moves the request's lead to lead and ends it at end. */
void window(MIGRtpsBitmap *request, const REDASequenceNumber *lead, const REDASequenceNumber *end)
{
    if (REDASequenceNumber_compare(lead, &request->lead) > 0) {
        MIGRtpsBitmap_shiftLead(request, lead);
    }
    MIGRtpsBitmap_truncateAfter(request, end);
}

} // namespace

void COMMENDAnonWriterService_answer(COMMENDAnonWriterService *self, COMMENDAnonWriterRecord *writer,
                                     MIGRtpsBitmap *request, const REDAWeakReference *destination, QELBool fromEvent,
                                     REDAWorker *worker)
{
    COMMENDAnonWriterRW *rw = writer->rw;
    const COMMENDAnonWriterRO *ro = writer->ro;
    MIGGenerator *generator = self->facade->generator;
    COMMENDWriterSampleListener *listener = rw->writerListener;
    Loans loans(listener, &ro->localWriter.presentationKey, worker);
    REDASequenceNumber first;
    if (MIGRtpsBitmap_findFirstBit(request, &first, QEL_TRUE)) {
        if (REDASequenceNumber_compare(&rw->lastSn, &first) < 0) {
            return;
        }
        window(request, &first, &rw->lastSn);
        MIGRtpsBitmap_invert(request); /* a clear bit now asks for a sample */
        MIGRtpsBitmap_trimTrailingOnes(request);
        REDASequenceNumber rangeEnd = request->lead;
        for (int32_t i = 1; i < request->numBits; ++i) {
            REDASequenceNumber_plusplus(&rangeEnd);
        }
        int64_t bytes = 0;
        while (rw->maxBytesPerNackResponse > 0 && bytes < rw->maxBytesPerNackResponse) {
            REDASequenceNumber cur;
            if (!MIGRtpsBitmap_findFirstBit(request, &cur, QEL_FALSE) ||
                REDASequenceNumber_compare(&cur, &rw->lastSn) > 0) {
                break;
            }
            if (loans.count >= kLentMax) {
                if (!finish(self, worker)) {
                    return;
                }
                loans.giveBack();
                if (!beginTo(self, rw, destination, worker)) {
                    return;
                }
            }
            MIGGeneratorSample *sample = nullptr;
            QELBool found = QEL_FALSE;
            REDASequenceNumber next = cur;
            REDASequenceNumber lastVirtualSn = rw->lastVirtualSn;
            if (!listener->onDataRequest(listener, &sample, &found, &rw->firstSn, &next, &rw->firstVirtualSn,
                                         &lastVirtualSn, nullptr, &ro->localWriter.presentationKey, &cur,
                                         COMMEND_FILTER_INDEX_NONE, nullptr, nullptr, nullptr, worker)) {
                break;
            }
            const bool lent = found && sample != nullptr;
            if (lent) {
                loans.samples[loans.count++] = sample;
                bytes += serializedLength(sample);
                if (bytes > rw->maxBytesPerNackResponse) {
                    break; /* held back: it would make the answer too long */
                }
                int32_t size = 0;
                if (!MIGGenerator_addData(generator, &size, &kZeroGuid, writer->objectId, sample, 0, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, MIGRtps_getSubmessageName(MIG_RTPS_DATA));
                    return;
                }
                MIGRtpsBitmap_setBit(request, &cur, QEL_TRUE);
                REDASequenceNumber_plusplus(&cur);
            } else if (REDASequenceNumber_compare(&cur, &rw->firstSn) < 0) {
                /* Asked below what the history still holds: start again at its first sample. */
                window(request, &rw->firstSn, &rangeEnd);
                continue;
            }
            if (!lent && REDASequenceNumber_compare(&next, &cur) <= 0) {
                break; /* a history that names no later sample ends the answer */
            }
            if (REDASequenceNumber_compare(&next, &cur) > 0 && REDASequenceNumber_compare(&cur, &rw->firstSn) >= 0) {
                MIGRtpsBitmap gapList;
                memset(&gapList, 0, sizeof(gapList));
                gapList.lead = next;
                int32_t size = 0;
                if (!MIGGenerator_addGap(generator, &size, 0, &kZeroGuid, writer->objectId, &cur, &gapList, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, MIGRtps_getSubmessageName(MIG_RTPS_GAP));
                    return;
                }
            }
            if (REDASequenceNumber_compare(&next, &cur) < 0) {
                break;
            }
            window(request, &next, &rangeEnd);
        }
    } else if (!ro->onDemand) {
        if (fromEvent) {
            ++rw->heartbeatCount;
        }
        return; /* nothing asked: only an on-demand writer says where it stands */
    }
    if (ro->onDemand || fromEvent) {
        ++rw->heartbeatCount;
    }
    if (ro->onDemand && !MIGGenerator_addHeartbeat(generator, MIG_RTPS_HEARTBEAT_FLAG_F, &kZeroGuid, writer->objectId,
                                                   &rw->firstSn, &rw->lastSn, &rw->firstVirtualSn, &rw->lastVirtualSn,
                                                   rw->heartbeatCount, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, MIGRtps_getSubmessageName(MIG_RTPS_HEARTBEAT));
        return;
    }
    finish(self, worker);
}

void COMMENDAnonWriterService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                           const QELNtpTime *receptionTime, const void *registrationData,
                                           REDAWorker *worker)
{
    (void)receptionTime;
    if (listener == nullptr || context == nullptr || registrationData == nullptr || worker == nullptr ||
        context->submessageId != MIG_RTPS_ACKNACK) {
        return;
    }
    COMMENDAnonWriterService *self = reinterpret_cast<COMMENDAnonWriterServiceListener *>(listener)->service;
    COMMENDAnonWriterRecord writer;
    if (!writer.find(self, static_cast<const REDAWeakReference *>(registrationData), true, worker) ||
        writer.ro->broadcastData || writer.rw->writerListener == nullptr) {
        return;
    }
    COMMENDAnonWriterRW *rw = writer.rw;
    const QELBool littleEndian = (context->submessageFlags & MIG_RTPS_FLAG_E) != 0;
    MIGRtpsBitmap request;
    memset(&request, 0, sizeof(request));
    const unsigned char *cursor = context->body;
    if (context->body == nullptr || context->submessageLength < 12 ||
        !MIGRtpsBitmap_deserialize(&request, &cursor, !littleEndian, context->submessageLength)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "ACKNACK set does not fit its submessage");
        return;
    }
    if ((context->submessageFlags & MIG_RTPS_ACKNACK_FLAG_F) && MIGRtpsBitmap_countBits(&request, QEL_TRUE) == 0) {
        return;
    }
    window(&request, &rw->firstSn, &rw->lastSn);
    REDAWeakReference reply = kNullReference;
    const bool hasReply = addReplyDestination(self, &writer, context, &reply, worker);
    if (isZeroTime(&rw->nackResponseDelay)) {
        if (!hasReply) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "valid reply destination");
            return;
        }
        if (beginTo(self, rw, &reply, worker)) {
            COMMENDAnonWriterService_answer(self, &writer, &request, &reply, QEL_FALSE, worker);
        }
        /* The reply address served this answer only. */
        self->facade->removeDestination(self->facade, nullptr, &reply, worker);
        return;
    }
    if (!hasReply) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "valid reply destination");
        return;
    }
    COMMENDAnonWriterCursor groups;
    if (!groups.start(self->groupCursor, COMMEND_ANON_GROUP_TABLE_NAME, worker, false)) {
        self->facade->removeDestination(self->facade, nullptr, &reply, worker);
        return;
    }
    COMMENDWriterGroupKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = writer.objectId;
    key.maxMessageSize = -1;
    key.destination = reply;
    key.multicast = 0;
    QELBool existed = QEL_FALSE;
    REDAWeakReference groupReference = kNullReference;
    COMMENDAnonGroupRW *group = (COMMENDAnonGroupRW *)REDACursor_assertAndModifyReadWriteArea(
        groups.cursor, nullptr, &existed, &groupReference, &key, nullptr,
        REDACursor_getRecordExclusiveArea(writer.writers.cursor));
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_ANON_GROUP_TABLE_NAME);
        self->facade->removeDestination(self->facade, nullptr, &reply, worker);
        return;
    }
    groups.modifying = true;
    if (!existed) {
        group->request = request;
    } else {
        /* The pending answer holds the destination already, and will serve this request too. */
        self->facade->removeDestination(self->facade, nullptr, &reply, worker);
        const bool newIsLower = REDASequenceNumber_compare(&request.lead, &group->request.lead) < 0;
        const MIGRtpsBitmap &lower = newIsLower ? request : group->request;
        const MIGRtpsBitmap &higher = newIsLower ? group->request : request;
        /* The lower set grows to cover the other (as far as a set reaches), so no asked number is dropped. */
        const int64_t span =
            REDASequenceNumber_toInt64(&higher.lead) + higher.numBits - REDASequenceNumber_toInt64(&lower.lead);
        MIGRtpsBitmap merged;
        MIGRtpsBitmap_copyResized(&merged, &lower,
                                  (int32_t)(span > lower.numBits
                                                ? (span > MIG_RTPS_BITMAP_BITS_MAX ? MIG_RTPS_BITMAP_BITS_MAX : span)
                                                : lower.numBits));
        MIGRtpsBitmap_merge(&merged, &higher);
        group->request = merged;
        return;
    }
    groups.release();
    QELEventGenerator *events = self->facade->eventGenerator;
    QELClock *clock = self->facade->clock;
    QELNtpTime now = {0, 0};
    QELNtpTime snooze = {0, 0};
    QELOsapiUtility_getRandomDuration(&snooze, &rw->nackResponseDelay);
    COMMENDAnonWriterEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = groupReference;
    /* Generators copy their whole storage: the data goes in a full, zero-filled one. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    if (events == nullptr || clock == nullptr || !clock->getTime(clock, &now) ||
        !events->postEvent(events, &now, &snooze, &self->sendDataEvent.base, storage, (int32_t)sizeof(data))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ANON_ADD_s, "event");
        /* Without its event the record would hold the destination for ever. */
        REDACursor_removeRecord(groups.cursor, nullptr, nullptr);
        self->facade->removeDestination(self->facade, nullptr, &reply, worker);
    }
}

int32_t COMMENDAnonWriterService_onSendDataEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                 QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                 const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    (void)newTime, (void)newSnooze, (void)now, (void)time, (void)snooze;
    COMMENDAnonWriterService *self = reinterpret_cast<const COMMENDAnonWriterServiceEventListener *>(listener)->service;
    const COMMENDAnonWriterEventData *data = static_cast<const COMMENDAnonWriterEventData *>(storage);
    COMMENDAnonWriterCursor groups;
    if (!groups.start(self->groupCursor, COMMEND_ANON_GROUP_TABLE_NAME, worker, false) ||
        !REDACursor_gotoWeakReference(groups.cursor, nullptr, &data->writer)) {
        return 0;
    }
    const COMMENDWriterGroupKey key = *(const COMMENDWriterGroupKey *)REDACursor_getKey(groups.cursor);
    COMMENDAnonGroupRW *group = (COMMENDAnonGroupRW *)groups.modify(COMMEND_ANON_GROUP_TABLE_NAME);
    if (group == nullptr) {
        return 0;
    }
    MIGRtpsBitmap request = group->request;
    groups.release();
    {
        COMMENDAnonWriterRecord writer;
        if (writer.writers.start(self->writerCursor, COMMEND_ANON_WRITER_TABLE_NAME, worker, false) &&
            REDACursor_gotoKeyEqual(writer.writers.cursor, nullptr, &key.writerObjectId)) {
            writer.objectId = key.writerObjectId;
            writer.ro = (COMMENDAnonWriterRO *)REDACursor_getReadOnlyArea(writer.writers.cursor);
            writer.rw = (COMMENDAnonWriterRW *)writer.writers.modify(COMMEND_ANON_WRITER_TABLE_NAME);
            if (writer.ro != nullptr && writer.rw != nullptr && writer.rw->writerListener != nullptr &&
                beginTo(self, writer.rw, &key.destination, worker)) {
                COMMENDAnonWriterService_answer(self, &writer, &request, &key.destination, QEL_TRUE, worker);
            }
        }
    }
    /* Served: the group goes with its destination, so that a later ACKNACK is answered again. */
    if (!REDACursor_removeRecord(groups.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_ANON_GROUP_TABLE_NAME);
        return 0;
    }
    self->facade->removeDestination(self->facade, nullptr, &key.destination, worker);
    return 0;
}
