#include <string.h>

#include "cdr/Stream.h"
#include "disc/BuiltinParameter.h"
#include "disc/BuiltinPolicyCodec.h"
#include "pres/psservice/PsWriterI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* A kind and a duration as the parameter codec reads them. */
struct PsInlineKindAndDuration {
    int32_t kind;
    QELNtpTime duration;
    int32_t unused;
};

} // namespace

QELBool PRESPsWriter_serializeImmutableInlineQos(PRESPsWriter *writer, const char *topicName, REDABuffer *buffer,
                                                 REDAFastBufferPool *pool, int32_t startOffset, int32_t word1,
                                                 int32_t word2, REDAWorker *)
{
    if (buffer->pointer == nullptr) {
        buffer->pointer = pool != nullptr ? (char *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
        if (buffer->pointer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "NULL buffer->pointer");
            return QEL_FALSE;
        }
        buffer->length = 0;
    }
    const int32_t capacity = pool != nullptr ? REDAFastBufferPool_getBufferSize(pool) : buffer->length;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer->pointer, capacity);
    QELCdrStream_setByteOrderFromEncapsulation(&stream, (QELCdrEncapsulationId)1);
    stream.zeroPadding = writer->qos.type_support.cdrPaddingKind == 0 ? 1 : 0;
    const int32_t start = startOffset > 0 ? startOffset : 0;
    if (!QELCdrStream_setCurrentPositionOffset(&stream, start)) {
        return QEL_FALSE;
    }
    const QELCdrEncapsulationId encapsulation = (QELCdrEncapsulationId)word1;
    const QELBool serializeSample = word2 != 0 ? QEL_TRUE : QEL_FALSE;
    const PRESPsWriterQos &qos = writer->qos;
    /* Each parameter in its wire form; the fixed part of the writer's QoS every sample repeats. */
    if (!DISCBuiltin_serializeStringParameter(&stream, topicName, 256, 0x0005)) {
        return QEL_FALSE;
    }
    const char *failed = nullptr;
    const PsInlineKindAndDuration liveliness = {qos.liveliness.kind, qos.liveliness.lease_duration, 0};
    const PsInlineKindAndDuration reliability = {writer->head.reliable ? 2 : 1, qos.reliability.max_blocking_time, 0};
    if (!DISCBuiltin_serializeParameter(&stream, &qos.durability.kind, DISCBuiltin_serializeEnumKind, 0x001d, QEL_FALSE,
                                        encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "durability qos";
    } else if (!DISCBuiltin_serializeParameter(&stream, &writer->presentation,
                                               DISCBuiltin_serializePresentationQosPolicy, 0x0021, QEL_FALSE,
                                               encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "presentation qos";
    } else if (!DISCBuiltin_serializeParameter(&stream, &qos.ownership.kind, DISCBuiltin_serializeEnumKind, 0x001f,
                                               QEL_FALSE, encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "ownership qos";
    } else if (!DISCBuiltin_serializeParameter(&stream, &liveliness, DISCBuiltin_serializeKindAndDuration, 0x001b,
                                               QEL_FALSE, encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "liveliness qos";
    } else if (!DISCBuiltin_serializeParameter(&stream, &reliability, DISCBuiltin_serializeKindAndDuration, 0x001a,
                                               QEL_FALSE, encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "reliability qos";
    } else if (!DISCBuiltin_serializeParameter(&stream, &qos.destination_order.kind, DISCBuiltin_serializeEnumKind,
                                               0x0025, QEL_FALSE, encapsulation, serializeSample, nullptr, nullptr)) {
        failed = "destination order qos";
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SERIALIZATION_ERROR_s, failed);
        return QEL_FALSE;
    }
    if (!DISCBuiltin_serializePrimitiveParameter(&stream, &qos.transport_priority, QEL_CDR_PRIMITIVE_LONG, 0x0049)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "transport priority qos");
        return QEL_FALSE;
    }
    buffer->length += QELCdrStream_getCurrentPositionOffset(&stream) - start;
    return QEL_TRUE;
}
