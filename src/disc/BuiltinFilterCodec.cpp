#include "disc/BuiltinFilterCodec.h"

#include "cdr/String.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

/* What is left of bound after the octets written since start; 0 when nothing is. */
uint32_t remainingBound(const QELCdrStream *stream, int32_t start, int32_t bound)
{
    const int32_t used = QELCdrStream_getCurrentPositionOffset(stream) - start;
    return bound > used ? (uint32_t)(bound - used) : 0u;
}

QELBool writeContentFilter(const PRESContentFilterProperty *property, QELCdrStream *stream, int32_t bound)
{
    const int32_t start = QELCdrStream_getCurrentPositionOffset(stream);
    if (property->contentFilterTopicName == nullptr) {
        for (int i = 0; i < 5; ++i) {
            if (!QELCdrStream_serializeString(stream, "", 10)) {
                return QEL_FALSE;
            }
        }
        return QEL_TRUE;
    }
    const char *names[4] = {property->contentFilterTopicName, property->relatedTopicName, property->filterClassName,
                            property->filterExpression};
    for (const char *name : names) {
        if (!QELCdrStream_serializeString(stream, name, remainingBound(stream, start, bound))) {
            return QEL_FALSE;
        }
    }
    if (property->parameterCount < 0 ||
        !QELCdrStream_serializeUnsignedLong(stream, (uint32_t)property->parameterCount)) {
        return QEL_FALSE;
    }
    const char *parameter = property->parameters;
    for (DDS_Long i = 0; i < property->parameterCount; ++i) {
        if (parameter == nullptr ||
            !QELCdrStream_serializeString(stream, parameter, remainingBound(stream, start, bound))) {
            return QEL_FALSE;
        }
        parameter += strlen(parameter) + 1;
    }
    return QELCdrStream_getCurrentPositionOffset(stream) - start <= bound - 3 ? QEL_TRUE : QEL_FALSE;
}

/* Reads one string at the buffer's first free octet; its place through at. */
QELBool readPacked(QELCdrStream *stream, PRESContentFilterProperty *property, char **at)
{
    char *place = property->buffer + property->totalLength;
    if (!QELCdrStream_deserializeString(stream, place, (uint32_t)(property->capacity - property->totalLength))) {
        return QEL_FALSE;
    }
    property->totalLength += (DDS_Long)strlen(place) + 1;
    *at = place;
    return QEL_TRUE;
}

QELBool readContentFilter(PRESContentFilterProperty *property, QELCdrStream *stream)
{
    char *parameter = nullptr;
    uint32_t count = 0;
    if (!readPacked(stream, property, &property->contentFilterTopicName) ||
        !readPacked(stream, property, &property->relatedTopicName) ||
        !readPacked(stream, property, &property->filterClassName) ||
        !readPacked(stream, property, &property->filterExpression) ||
        !QELCdrStream_deserializeUnsignedLong(stream, &count) || count > 0x7FFFFFFFu) {
        return QEL_FALSE;
    }
    property->parameters = property->buffer + property->totalLength;
    for (uint32_t i = 0; i < count; ++i) {
        if (!readPacked(stream, property, &parameter)) {
            return QEL_FALSE;
        }
    }
    property->parameterCount = (DDS_Long)count;
    return property->contentFilterTopicName[0] != '\0' && property->relatedTopicName[0] != '\0' &&
                   property->filterClassName[0] != '\0'
               ? QEL_TRUE
               : QEL_FALSE;
}

void clearContentFilter(PRESContentFilterProperty *property)
{
    property->capacity = 0;
    property->totalLength = 0;
    property->buffer = nullptr;
    property->contentFilterTopicName = nullptr;
    property->relatedTopicName = nullptr;
    property->filterClassName = nullptr;
    property->filterExpression = nullptr;
    property->parameters = nullptr;
    property->parameterCount = 0;
}

/* Appends a zero-terminated string at the destination's first free octet. */
char *appendPacked(PRESContentFilterProperty *destination, const char *text)
{
    char *place = destination->buffer + destination->totalLength;
    const size_t length = strlen(text) + 1;
    memcpy(place, text, length);
    destination->totalLength += (DDS_Long)length;
    return place;
}

} // namespace

QELBool DISCBuiltin_serializeContentFilterProperty(void *maximumLength, const void *value, QELCdrStream *stream,
                                                   QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    const int32_t bound = *(const int32_t *)maximumLength + DISC_BUILTIN_CONTENT_FILTER_OVERHEAD;
    if (!writeContentFilter((const PRESContentFilterProperty *)value, stream, bound > 0 ? bound : 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_TEXT_s, "content filter serialization error");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeContentFilterProperty(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                     void *)
{
    PRESContentFilterProperty *property = (PRESContentFilterProperty *)value;
    clearContentFilter(property);
    char *buffer = pool == nullptr ? nullptr
                                   : (char *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)pool,
                                                                          REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer != nullptr) {
        property->buffer = buffer;
        property->capacity = REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)pool);
        if (readContentFilter(property, stream)) {
            return QEL_TRUE;
        }
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, buffer);
        clearContentFilter(property);
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_TEXT_s, "content filter de-serialization error");
    return QEL_FALSE;
}

QELBool DISCBuiltin_copyContentFilterProperty(PRESContentFilterProperty *destination,
                                              const PRESContentFilterProperty *source)
{
    if (source == nullptr || destination->buffer == nullptr || destination->capacity < source->totalLength) {
        return QEL_FALSE;
    }
    destination->totalLength = 0;
    char *const *from[4] = {&source->contentFilterTopicName, &source->relatedTopicName, &source->filterClassName,
                            &source->filterExpression};
    char **to[4] = {&destination->contentFilterTopicName, &destination->relatedTopicName, &destination->filterClassName,
                    &destination->filterExpression};
    for (int i = 0; i < 4; ++i) {
        *to[i] = *from[i] == nullptr ? nullptr : appendPacked(destination, *from[i]);
    }
    destination->parameters = destination->buffer + destination->totalLength;
    const char *parameter = source->parameters;
    for (DDS_Long i = 0; i < source->parameterCount && parameter != nullptr; ++i) {
        appendPacked(destination, parameter);
        parameter += strlen(parameter) + 1;
    }
    destination->parameterCount = source->parameterCount;
    destination->totalLength = source->totalLength;
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getContentFilterPropertyMaxSize(uint32_t, uint32_t maximumLength)
{
    return maximumLength + (uint32_t)DISC_BUILTIN_CONTENT_FILTER_OVERHEAD;
}

QELBool DISCBuiltin_serializeLocatorFilterQosProperty(void *, const void *value, QELCdrStream *stream, QELBool,
                                                      QELCdrEncapsulationId, QELBool, void *)
{
    const PRESLocatorFilterQosPolicy *policy = (const PRESLocatorFilterQosPolicy *)value;
    const DDS_Long count = policy->count < 0 ? 0 : policy->count;
    QELBool ok = QELCdrStream_serializeLong(stream, count);
    if (ok && count > 0) {
        ok = QELCdrStream_serializeString(stream, policy->filterName, PRES_LOCATOR_FILTER_NAME_MAX);
        for (DDS_Long i = 0; ok && i < count; ++i) {
            const PRESLocatorFilterQosPolicyEntry &filter = policy->filters[i];
            const DDS_Long locators = filter.locators.count;
            ok = locators >= 0 && locators <= PRES_LOCATOR_LIST_MAX && QELCdrStream_serializeLong(stream, locators);
            for (DDS_Long k = 0; ok && k < locators; ++k) {
                /* Address before port here, unlike a locator parameter. */
                const QELNetioLocator &locator = filter.locators.locator[k];
                ok = QELCdrStream_serializeLong(stream, locator.kind) &&
                     QELCdrStream_serializePrimitiveArrayNoAlign(
                         stream, locator.address, QEL_NETIO_LOCATOR_ADDRESS_LENGTH, QEL_CDR_PRIMITIVE_OCTET) &&
                     QELCdrStream_serializeUnsignedLong(stream, locator.port);
            }
            ok = ok && QELCdrStream_serializeString(stream, filter.filterExpression.buffer,
                                                    (uint32_t)filter.filterExpression.length + 1u);
        }
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_TEXT_s, "locator filter serialization error");
    }
    return ok;
}

QELBool DISCBuiltin_deserializeLocatorFilterQosProperty(void *pool, void *value, QELCdrStream *stream)
{
    PRESLocatorFilterQosPolicy *policy = (PRESLocatorFilterQosPolicy *)value;
    char *buffer = nullptr;
    int32_t capacity = 0;
    if (!DISCBuiltin_takePoolBuffer((REDAFastBufferPool *)pool, &buffer, &capacity)) {
        return QEL_FALSE;
    }
    policy->filters = (PRESLocatorFilterQosPolicyEntry *)buffer;
    int32_t count = 0;
    if (!QELCdrStream_deserializeLong(stream, &count)) {
        return QEL_FALSE;
    }
    policy->maximum = count;
    policy->count = count;
    if (count <= 0) {
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, buffer);
        policy->maximum = 0;
        policy->count = 0;
        policy->filters = nullptr;
        policy->filterName[0] = '\0';
        policy->stringCapacity = 0;
        policy->stringUsed = 0;
        policy->stringArea = nullptr;
        return QEL_TRUE;
    }
    /* Each filter's entry and at least one expression octet must fit. */
    const int64_t fixed = (int64_t)count * (int64_t)sizeof(PRESLocatorFilterQosPolicyEntry);
    if ((int64_t)capacity < fixed + count) {
        policy->count = 0;
        return QEL_FALSE;
    }
    if (!QELCdrStream_deserializeString(stream, policy->filterName, PRES_LOCATOR_FILTER_NAME_MAX)) {
        policy->count = 0;
        return QEL_FALSE;
    }
    policy->stringArea = buffer + fixed;
    policy->stringCapacity = (DDS_Long)(capacity - fixed);
    policy->stringUsed = 0;
    const uint32_t room = (uint32_t)(policy->stringCapacity / count);
    for (int32_t i = 0; i < count; ++i) {
        PRESLocatorFilterQosPolicyEntry *filter = &policy->filters[i];
        memset(filter, 0, sizeof(*filter));
        int32_t locators = 0;
        if (!QELCdrStream_deserializeLong(stream, &locators) || locators < 0) {
            policy->count = i;
            return QEL_FALSE;
        }
        if (locators > PRES_LOCATOR_LIST_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TOO_MANY_LOCATORS_dsd, locators, "locator filter qos",
                    PRES_LOCATOR_LIST_MAX);
        }
        for (int32_t k = 0; k < locators; ++k) {
            QELNetioLocator scratch;
            QELNetioLocator &locator = k < PRES_LOCATOR_LIST_MAX ? filter->locators.locator[k] : scratch;
            memset(&locator, 0, sizeof(locator));
            if (!QELCdrStream_deserializeLong(stream, &locator.kind) ||
                !QELCdrStream_deserializePrimitiveArrayNoAlign(
                    stream, locator.address, QEL_NETIO_LOCATOR_ADDRESS_LENGTH, QEL_CDR_PRIMITIVE_OCTET) ||
                !QELCdrStream_deserializeUnsignedLong(stream, &locator.port)) {
                policy->count = i;
                return QEL_FALSE;
            }
        }
        filter->locators.count = locators < PRES_LOCATOR_LIST_MAX ? locators : PRES_LOCATOR_LIST_MAX;
        char *expression = policy->stringArea + policy->stringUsed;
        /* Every filter gets an equal share, so one long expression cannot starve the others. */
        if (!QELCdrStream_deserializeString(stream, expression, room)) {
            policy->count = i;
            return QEL_FALSE;
        }
        const DDS_Long length = (DDS_Long)strlen(expression) + 1;
        filter->filterExpression.buffer = expression;
        filter->filterExpression.maximum = length;
        filter->filterExpression.length = length;
        policy->stringUsed += length;
    }
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getLocatorFilterQosPropertyMaxSize(uint32_t currentAlignment, uint32_t filters,
                                                        uint32_t expressionOctets)
{
    /* The filter name goes once before the filters, at its longest; each filter's allowance covers its padding. */
    const uint32_t filterName = 4u + PRES_LOCATOR_FILTER_NAME_MAX;
    return filters * (expressionOctets + 488u) + (((currentAlignment + 3u) & ~3u) - currentAlignment) + 4u + filterName;
}

int32_t DISCBuiltin_getLocatorFilterBufferSize(int32_t filters, int32_t expressionOctets)
{
    const int64_t bytes =
        (int64_t)filters * ((int64_t)sizeof(PRESLocatorFilterQosPolicyEntry) + (int64_t)expressionOctets);
    return bytes > 0x7FFFFFFF ? -1 : (int32_t)bytes;
}
