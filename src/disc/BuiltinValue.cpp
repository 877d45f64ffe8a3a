#include "disc/BuiltinParameter.h"

namespace {

QELBool readLocatorBody(QELCdrStream *stream, QELNetioLocator *locator)
{
    int32_t kind = 0;
    uint32_t port = 0;
    if (!QELCdrStream_deserializeLong(stream, &kind) || !QELCdrStream_deserializeUnsignedLong(stream, &port) ||
        !QELCdrStream_checkSize(stream, QEL_NETIO_LOCATOR_ADDRESS_LENGTH)) {
        return QEL_FALSE;
    }
    locator->kind = kind;
    locator->port = port;
    memcpy(locator->address, stream->currentPosition, QEL_NETIO_LOCATOR_ADDRESS_LENGTH);
    stream->currentPosition += QEL_NETIO_LOCATOR_ADDRESS_LENGTH;
    return QEL_TRUE;
}

} // namespace

QELBool DISCBuiltin_serializeShortBigEndian(void *, const void *value, QELCdrStream *stream, QELBool,
                                            QELCdrEncapsulationId, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 2)) {
        return QEL_FALSE;
    }
    const uint16_t held = *(const uint16_t *)value;
    stream->currentPosition[0] = (char)(held >> 8);
    stream->currentPosition[1] = (char)held;
    stream->currentPosition += 2;
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeShortBigEndian(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 2)) {
        return QEL_FALSE;
    }
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    *(uint16_t *)value = (uint16_t)((in[0] << 8) | in[1]);
    stream->currentPosition += 2;
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeDuration(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                      QELBool, void *)
{
    const QELNtpTime *duration = (const QELNtpTime *)value;
    return (QELCdrStream_serializeLong(stream, duration->sec) &&
            QELCdrStream_serializeUnsignedLong(stream, duration->frac))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DISCBuiltin_deserializeDuration(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    QELNtpTime *duration = (QELNtpTime *)value;
    return (QELCdrStream_deserializeLong(stream, &duration->sec) &&
            QELCdrStream_deserializeUnsignedLong(stream, &duration->frac))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DISCBuiltin_serializeBoolean(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                     QELBool, void *)
{
    return QELCdrStream_serializeOctet(stream, *(const uint32_t *)value == 1u ? 1u : 0u);
}

QELBool DISCBuiltin_deserializeBoolean(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    uint8_t octet = 0;
    const QELBool ok = QELCdrStream_deserializeOctet(stream, &octet);
    *(uint32_t *)value = (ok && octet == 1u) ? 1u : 0u;
    return ok;
}

QELBool DISCBuiltin_serializeKindAndTwoFlags(void *endpointData, const void *value, QELCdrStream *stream,
                                             QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                             QELBool serializeSample, void *endpointPluginQos)
{
    const int32_t *fields = (const int32_t *)value;
    return (QELCdrStream_serializeLong(stream, fields[0]) &&
            DISCBuiltin_serializeBoolean(endpointData, &fields[1], stream, serializeEncapsulation, encapsulationId,
                                         serializeSample, endpointPluginQos) &&
            DISCBuiltin_serializeBoolean(endpointData, &fields[2], stream, serializeEncapsulation, encapsulationId,
                                         serializeSample, endpointPluginQos))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DISCBuiltin_serializeLocator(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                     QELBool, void *)
{
    const QELNetioLocator *locator = (const QELNetioLocator *)value;
    if (!QELCdrStream_serializeLong(stream, locator->kind) ||
        !QELCdrStream_serializeUnsignedLong(stream, locator->port) ||
        !QELCdrStream_checkSize(stream, QEL_NETIO_LOCATOR_ADDRESS_LENGTH)) {
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, locator->address, QEL_NETIO_LOCATOR_ADDRESS_LENGTH);
    stream->currentPosition += QEL_NETIO_LOCATOR_ADDRESS_LENGTH;
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeLocator(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    QELNetioLocator *locator = (QELNetioLocator *)value;
    if (!readLocatorBody(stream, locator)) {
        return QEL_FALSE;
    }
    locator->encapsulationCount = 0;
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeLocatorWithEncapsulations(void *endpointData, const void *value, QELCdrStream *stream,
                                                       QELBool serializeEncapsulation,
                                                       QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                       void *endpointPluginQos)
{
    const QELNetioLocator *locator = (const QELNetioLocator *)value;
    if (!DISCBuiltin_serializeLocator(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                      serializeSample, endpointPluginQos)) {
        return QEL_FALSE;
    }
    if (locator->encapsulationCount <= 0) {
        return QEL_TRUE;
    }
    return QELCdrStream_serializePrimitiveSequence(
        stream, locator->encapsulations, (uint32_t)locator->encapsulationCount,
        QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX, QEL_CDR_PRIMITIVE_UNSIGNED_SHORT);
}

QELBool DISCBuiltin_deserializeLocatorWithEncapsulations(void *, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                         void *)
{
    QELNetioLocator *locator = (QELNetioLocator *)value;
    uint32_t count = 0;
    if (!readLocatorBody(stream, locator) ||
        !QELCdrStream_deserializePrimitiveSequence(stream, locator->encapsulations, &count,
                                                   QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX,
                                                   QEL_CDR_PRIMITIVE_UNSIGNED_SHORT)) {
        return QEL_FALSE;
    }
    locator->encapsulationCount = (int32_t)count;
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeIpv4Address(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    uint32_t address = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &address)) {
        return QEL_FALSE;
    }
    QELNetioLocator *locator = (QELNetioLocator *)value;
    memset(locator->address, 0, 12);
    locator->address[12] = (unsigned char)(address >> 24);
    locator->address[13] = (unsigned char)(address >> 16);
    locator->address[14] = (unsigned char)(address >> 8);
    locator->address[15] = (unsigned char)address;
    return QEL_TRUE;
}

namespace {

uint32_t paddedTo4(uint32_t currentAlignment, uint32_t octets)
{
    return ((currentAlignment + 3u) & ~3u) - currentAlignment + octets;
}

} // namespace

uint32_t DISCBuiltin_getParameterHeaderAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 4);
}

uint32_t DISCBuiltin_getUnsignedLongAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 4);
}

uint32_t DISCBuiltin_getDurationAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 8);
}

uint32_t DISCBuiltin_getGuidAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 16);
}

uint32_t DISCBuiltin_getLocatorAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 24);
}

uint32_t DISCBuiltin_getLocatorWithEncapsulationsAlignedSize(uint32_t currentAlignment)
{
    return paddedTo4(currentAlignment, 44);
}
