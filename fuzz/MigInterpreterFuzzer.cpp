/*
 * Received RTPS messages: the input is one datagram for the interpreter,
 * whose listeners (registered under the zero prefix for the common entity
 * ids) decode every body the way the protocol services do: sets,
 * writer-info lists, APP_ACK bodies and inline QoS. The interpreter checks
 * CRCs and unwraps secure content through a stand-in interceptor. Inputs
 * whose first byte is 0xFF go to the body decoders directly instead.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "mig/AppAck.h"
#include "mig/Interpreter.h"
#include "mig/RtpsBitmap.h"
#include "mig/WriterInfo.h"
#include "netio/Receiver.h"
#include "osapi/Clock.h"
#include "reda/Database.h"

namespace {

/* Reads every field of every entry, so that a bad pointer or length is caught. */
volatile uint32_t g_sink;

void decodeWriterInfo(const unsigned char *body, int32_t length, uint8_t flags)
{
    MIGRtpsGuid writer = {{1, 2, 3}, 0x102};
    MIGRtpsWriterInfoList list;
    MIGRtpsWriterInfoList_initializeSerialized(&list, body, length, flags, &writer);
    int writers = 0;
    for (MIGRtpsWriterInfo *w = MIGRtpsWriterInfoList_getFirstWriterInfo(&list); w != nullptr && writers < 64;
         w = MIGRtpsWriterInfoList_getNextWriterInfo(&list), ++writers) {
        int entries = 0;
        for (MIGRtpsVirtualWriterInfo *e = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(w); e != nullptr && entries < 64;
             e = MIGRtpsWriterInfo_getNextVirtualWriterInfo(w), ++entries) {
            g_sink = g_sink + e->virtualGuid.objectId + e->lastAvailableRtpsSn.low;
        }
    }
    REDASequenceNumber sn;
    MIGRtpsWriterInfoList_getLastAvailableVirtualSn(&list, &sn, &writer);
}

void decodeAppAck(const unsigned char *body, int32_t length, uint8_t flags, bool confirmation)
{
    MIGRtpsAppAck appAck;
    const unsigned char *cursor = body;
    QELBool ok = confirmation ? MIGRtpsAppAckConf_initializeFromBuffer(&appAck, &cursor, length, flags)
                              : MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, length, flags);
    if (!ok) {
        return;
    }
    int writers = 0;
    for (MIGRtpsAppAckPerVirtualWriter *w = MIGRtpsAppAck_getFirstVirtualWriter(&appAck); w != nullptr && writers < 64;
         w = MIGRtpsAppAck_getNextVirtualWriter(&appAck), ++writers) {
        for (MIGRtpsAppAckInterval *i = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(w); i != nullptr;
             i = MIGRtpsAppAckPerVirtualWriter_getNextInterval(w)) {
            for (int32_t b = 0; b < i->responseLength; ++b) {
                g_sink = g_sink + i->responseData[b];
            }
        }
    }
}

void decodeSet(const unsigned char *body, int32_t length, QELBool swap, bool fragmentSet)
{
    MIGRtpsBitmap bitmap;
    const unsigned char *cursor = body;
    QELBool ok = fragmentSet ? MIGRtpsBitmap_deserializeFragmentNumberSet(&bitmap, &cursor, swap, length)
                             : MIGRtpsBitmap_deserialize(&bitmap, &cursor, swap, length);
    if (ok && (cursor > body + length || bitmap.numBits < 0 || bitmap.numBits > 256)) {
        __builtin_trap();
    }
    if (ok) {
        REDASequenceNumber sn;
        MIGRtpsBitmap_findLastBit(&bitmap, &sn, QEL_TRUE);
        MIGRtpsBitmap_trimTrailingOnes(&bitmap);
        g_sink = g_sink + (uint32_t)MIGRtpsBitmap_countBits(&bitmap, QEL_FALSE);
    }
}

void onSubmessage(MIGInterpreterListener *, MIGInterpreterContext *c, const QELNtpTime *, const void *, REDAWorker *)
{
    const QELBool swap = (c->submessageFlags & MIG_RTPS_FLAG_E) == 0;
    const unsigned char *body = c->body;
    const int32_t length = c->submessageLength;
    switch (c->submessageId) {
    case MIG_RTPS_ACKNACK:
    case MIG_RTPS_ACK_BATCH:
    case MIG_RTPS_ACK_SESSION:
        decodeSet(body, length, swap, false);
        break;
    case MIG_RTPS_GAP:
        if (length >= 8) {
            decodeSet(body + 8, length - 8, swap, false);
        }
        break;
    case MIG_RTPS_NACK_FRAG:
        if (length >= 8) {
            decodeSet(body + 8, length - 8, swap, true);
        }
        break;
    case MIG_RTPS_HEARTBEAT_VIRTUAL:
        decodeWriterInfo(body, length - 4 < 0 ? 0 : length - 4, c->submessageFlags);
        break;
    case MIG_RTPS_APP_ACK:
        decodeAppAck(body, length, c->submessageFlags, false);
        break;
    case MIG_RTPS_APP_ACK_CONF:
        decodeAppAck(body, length, c->submessageFlags, true);
        break;
    case MIG_RTPS_DATA:
    case MIG_RTPS_DATA_SESSION:
    case MIG_RTPS_DATA_FRAG:
    case MIG_RTPS_DATA_BATCH:
        if (c->octetsToInlineQos > length) {
            __builtin_trap();
        }
        if (c->submessageFlags & MIG_RTPS_DATA_FLAG_Q) {
            const unsigned char *qos = body + c->octetsToInlineQos;
            MIGRtpsInlineQos_skip(&qos, swap, length - c->octetsToInlineQos);
        }
        break;
    default:
        break;
    }
}

/* Secure content stand-in: the protected bytes are the plain ones after a 4-byte prefix header. */
QELBool decode(MIGSecurityInterceptor *, REDABuffer *out, const REDABuffer *in, int32_t kind, const MIGRtpsGuidPrefix *,
               REDAWorker *)
{
    if (kind == MIG_SECURITY_DECODE_MESSAGE) {
        if (in->length < 24 || in->length - 4 > out->length) {
            return QEL_FALSE;
        }
        memcpy(out->pointer, in->pointer, 20);
        memcpy(out->pointer + 20, in->pointer + 24, (size_t)(in->length - 24));
        out->length = in->length - 4;
        return QEL_TRUE;
    }
    if (in->length < 4 || in->length - 4 > out->length) {
        return QEL_FALSE;
    }
    memcpy(out->pointer, in->pointer + 4, (size_t)(in->length - 4));
    out->length = in->length - 4;
    return QEL_TRUE;
}

struct Harness {
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDADatabase *database;
    MIGInterpreter *interpreter;
    MIGInterpreterListener listener = {onSubmessage};
    MIGSecurityInterceptor interceptor = {decode};
    QELClock clock = {};

    Harness()
    {
        FuzzSupport_quietLogs();
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 1;
            time->frac = 0;
            return QEL_TRUE;
        };
        factory = REDAWorkerFactory_new(16);
        worker = REDAWorkerFactory_createWorker(factory, "fuzz");
        REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 10);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
        property.checkCrc = 1;
        property.useSecureBuffers = 1;
        property.securityInterceptor = &interceptor;
        interpreter = MIGInterperter_new(database, area, 0x0A0A0A0A, 0x0B0B0B0B, 0x0C0C0C0C, nullptr, &property, &clock,
                                         worker);
        const uint32_t writers[] = {0x102, 0x000100c2, 0x3, 0};
        const uint32_t readers[] = {0x107, 0x000100c7, 0x4, 0};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        for (uint32_t w : writers) {
            for (uint32_t r : readers) {
                MIGInterpreterListenerKey writerToReader = {0, 0, 0, w, r};
                MIGInterpreterListenerKey readerToWriter = {0, 0, 0, r, w};
                MIGInterpreter_assertListener(interpreter, &writerToReader, &listener, data, worker);
                MIGInterpreter_assertListener(interpreter, &readerToWriter, &listener, data, worker);
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    /* An exact-size copy: any read past the datagram is caught. */
    std::vector<unsigned char> bytes(data, data + size);
    if (size > 0 && data[0] == 0xFF) {
        const unsigned char *body = bytes.data() + 1;
        const int32_t length = (int32_t)size - 1;
        const uint8_t flags = size > 1 ? data[1] : 0;
        decodeSet(body, length, flags & 1, false);
        decodeSet(body, length, flags & 1, true);
        decodeWriterInfo(body, length, flags);
        decodeAppAck(body, length, flags, false);
        decodeAppAck(body, length, flags, true);
        const unsigned char *qos = body;
        MIGRtpsInlineQos_skip(&qos, flags & 1, length);
        return 0;
    }
    QELNetioReceivedMessage message = {};
    message.message.buffer.length = (int32_t)size;
    message.message.buffer.pointer = size > 0 ? (char *)bytes.data() : nullptr;
    message.message.loanToken = -1;
    MIGInterpreterContext *context = MIGInterpreter_getContext(harness.interpreter, harness.worker);
    if (context != nullptr) {
        MIGInterpreter_parse(harness.interpreter, context, &message, harness.worker);
    }
    return 0;
}
