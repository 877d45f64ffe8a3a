#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/common/TypePluginDefaultI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_TYPE_PLUGIN);

namespace {

const char *const kPoolBufferMaxSizeProperty[2] = {
    "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size",
    "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size",
};

bool isUnlimited(const char *token)
{
    return strcasecmp(token, "LENGTH_UNLIMITED") == 0 || strcasecmp(token, "DDS_LENGTH_UNLIMITED") == 0;
}

/* A whole token as a number not below -1 (base from its prefix), or LENGTH_UNLIMITED. */
bool parseValueToken(const char *token, int32_t *value)
{
    if (token == nullptr) {
        return false;
    }
    if (isUnlimited(token)) {
        *value = -1;
        return true;
    }
    char *end = nullptr;
    const long long parsed = strtoll(token, &end, 0);
    if (end == token || *end != '\0' || parsed < -1) {
        return false;
    }
    *value = parsed > INT32_MAX ? INT32_MAX : (int32_t)parsed;
    return true;
}

/* Splits text in place on blanks, parentheses and commas. */
char *nextToken(char **cursor)
{
    static const char kSeparators[] = " \t\r\n(),";
    char *text = *cursor;
    text += strspn(text, kSeparators);
    if (*text == '\0') {
        *cursor = text;
        return nullptr;
    }
    char *end = text + strcspn(text, kSeparators);
    if (*end != '\0') {
        *end++ = '\0';
    }
    *cursor = end;
    return text;
}

QELBool parseEncapsulationValues(int32_t *values, char *text, int32_t count,
                                 const QELCdrEncapsulationId *encapsulationIds)
{
    char *trimmed = text + strspn(text, " \t\r\n");
    size_t length = strlen(trimmed);
    while (length > 0 && isspace((unsigned char)trimmed[length - 1])) {
        trimmed[--length] = '\0';
    }
    if (isUnlimited(trimmed)) {
        return QEL_TRUE;
    }
    char *end = nullptr;
    const long long leading = strtoll(trimmed, &end, 0);
    if (end != trimmed) {
        if (leading < -1) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePlugin_getEncapsulationPropertyValueAsInt", PRES_LOG_TEXT_s,
                          "invalid encapsulation property value");
            return QEL_FALSE;
        }
        const int32_t value = leading > INT32_MAX ? INT32_MAX : (int32_t)leading;
        for (int32_t i = 0; i < count; ++i) {
            values[i] = value;
        }
        return QEL_TRUE;
    }
    char *cursor = trimmed;
    for (char *token = nextToken(&cursor); token != nullptr; token = nextToken(&cursor)) {
        QELCdrEncapsulationId id = 0;
        if (!PRESTypePlugin_tokenToEncapsulationId(&id, token)) {
            return QEL_FALSE;
        }
        int32_t value = -1;
        if (!parseValueToken(nextToken(&cursor), &value)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePlugin_getEncapsulationPropertyValueAsInt", PRES_LOG_TEXT_s,
                          "invalid encapsulation property value");
            return QEL_FALSE;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (encapsulationIds[i] == id) {
                values[i] = value;
            }
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESTypePlugin_tokenToEncapsulationId(QELCdrEncapsulationId *encapsulationId, const char *token)
{
    static const struct {
        const char *name;
        QELCdrEncapsulationId id;
    } kTokens[] = {
        {"ENCAPSULATION_ID_CDR_NATIVE", QEL_CDR_ENCAPSULATION_ID_NATIVE_V1},
        {"ENCAPSULATION_ID_CDR_BE", QEL_CDR_ENCAPSULATION_ID_CDR_BE},
        {"ENCAPSULATION_ID_CDR_LE", QEL_CDR_ENCAPSULATION_ID_CDR_LE},
        {"ENCAPSULATION_ID_CDR2_NATIVE", QEL_CDR_ENCAPSULATION_ID_NATIVE_V2},
        {"ENCAPSULATION_ID_CDR2_BE", QEL_CDR_ENCAPSULATION_ID_CDR2_BE},
        {"ENCAPSULATION_ID_CDR2_LE", QEL_CDR_ENCAPSULATION_ID_CDR2_LE},
    };
    if (token == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "invalid encapsulation id");
        return QEL_FALSE;
    }
    const char *name = strncasecmp(token, "DDS_", 4) == 0 ? token + 4 : token;
    for (const auto &entry : kTokens) {
        if (strcasecmp(name, entry.name) == 0) {
            *encapsulationId = entry.id;
            return QEL_TRUE;
        }
    }
    char *end = nullptr;
    const unsigned long long parsed = strtoull(token, &end, 0);
    if (end != token && *end == '\0' && token[0] != '-' && parsed <= 0xFFFFu) {
        *encapsulationId = (QELCdrEncapsulationId)parsed;
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "invalid encapsulation id");
    return QEL_FALSE;
}

QELBool PRESTypePlugin_getEncapsulationPropertyValueAsInt(int32_t *values, QELBool *found, const char *name,
                                                          const PRESTypePluginPropertyList *property, int32_t count,
                                                          const QELCdrEncapsulationId *encapsulationIds)
{
    for (int32_t i = 0; i < count; ++i) {
        values[i] = -1;
    }
    const char *text = PRESTypePlugin_getPropertyValue(property, name);
    if (found != nullptr) {
        *found = text != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    if (text == nullptr) {
        return QEL_TRUE;
    }
    /* The tokenizer cuts the text: work on a copy, on the stack when it is short. */
    char scratch[512];
    char *copy = scratch;
    const size_t length = strlen(text);
    if (length >= sizeof(scratch)) {
        copy = nullptr;
        if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_STRING_d, (int)length);
            return QEL_FALSE;
        }
    }
    memcpy(copy, text, length + 1);
    const QELBool ok = parseEncapsulationValues(values, copy, count, encapsulationIds);
    if (copy != scratch) {
        QELOsapiHeap_freeString(copy);
    }
    return ok;
}

int32_t PRESTypePlugin_getPoolBufferMaxSize(const PRESTypePluginPropertyList *property, int32_t endpointKind)
{
    static const QELCdrEncapsulationId kIds[4] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                                  QEL_CDR_ENCAPSULATION_ID_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    const char *name = kPoolBufferMaxSizeProperty[endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER ? 1 : 0];
    int32_t values[4];
    if (!PRESTypePlugin_getEncapsulationPropertyValueAsInt(values, nullptr, name, property, 4, kIds)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_ERROR_PARSING_PROPERTY_s, name);
        return -1;
    }
    int32_t smallest = -1;
    for (int32_t value : values) {
        if (value != -1 && (smallest == -1 || value < smallest)) {
            smallest = value;
        }
    }
    return (smallest > 0 && smallest <= INT32_MAX - 4) ? smallest + 4 : smallest;
}

uint32_t PRESTypePlugin_transformSerializedSize(const PRESTypePluginDefaultParticipantData *participantData,
                                                const PRESTypePluginEndpointInfo *endpointInfo, uint32_t size)
{
    if (endpointInfo == nullptr || !endpointInfo->serializedSizeTransform || participantData == nullptr ||
        participantData->serializedSizeTransform.function == nullptr) {
        return size;
    }
    const uint32_t transformed =
        participantData->serializedSizeTransform.function(participantData->serializedSizeTransform.context, size);
    const uint32_t larger = transformed > size ? transformed : size;
    return larger > PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX ? PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX : larger;
}

QELBool PRESTypePlugin_configurePreallocatedBufferSizes(
    int32_t *largestBufferSize, int32_t *bufferSizes, int32_t *batchBufferSizes, int32_t *serializedSampleMaxSizes,
    int32_t *poolBufferMaxSizes, const PRESTypePluginDefaultParticipantData *participantData,
    const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMaxSizeFnc,
    void *getSerializedSampleMaxSizeParam)
{
    const bool fromInfo = endpointInfo->encapsulationCount > 0 && endpointInfo->encapsulations != nullptr;
    const int32_t count = fromInfo ? endpointInfo->encapsulationCount : 1;
    int32_t largest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QELCdrEncapsulationId id =
            fromInfo ? endpointInfo->encapsulations[i].encapsulationId : QEL_CDR_ENCAPSULATION_ID_CDR_LE;
        uint32_t maxSize = getSerializedSampleMaxSizeFnc != nullptr
                               ? getSerializedSampleMaxSizeFnc(getSerializedSampleMaxSizeParam, QEL_TRUE, id, 0u)
                               : 0u;
        maxSize = PRESTypePlugin_transformSerializedSize(participantData, endpointInfo, maxSize);
        if (maxSize > PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX) {
            maxSize = PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX;
        }
        const int64_t maxSerialized = (int64_t)maxSize;
        if (serializedSampleMaxSizes != nullptr) {
            serializedSampleMaxSizes[i] = (int32_t)maxSerialized;
        }
        /* The pool buffer limit counts the header word in front of every buffer. */
        if (poolBufferMaxSizes[i] > 0 && poolBufferMaxSizes[i] <= INT32_MAX - 4) {
            poolBufferMaxSizes[i] += 4;
        }
        const int64_t poolMax = poolBufferMaxSizes[i];

        int64_t batchSize = 0;
        if (endpointInfo->batchingEnabled) {
            const int64_t v = (poolMax > 0 && poolMax < maxSerialized) ? poolMax : maxSerialized;
            const int32_t maxDataBytes = endpointInfo->maxDataBytesPerBatch;
            if (maxDataBytes == -1) {
                batchSize = ((v - 1) & ~(int64_t)3) * (int64_t)endpointInfo->maxSamplesPerBatch;
            } else if (maxDataBytes == 0) {
                batchSize = 0;
            } else if (maxDataBytes < v && !endpointInfo->enforceMaxDataBytes) {
                batchSize = v - 4;
            } else {
                batchSize = maxDataBytes;
            }
            /* Both batch limits unlimited (or overflowing) gives no usable dimension either. */
            if (batchSize <= 0 || batchSize > (int64_t)PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s,
                        "writer buffer pool (inconsistent batch dimension values)");
                return QEL_FALSE;
            }
        }
        if (batchBufferSizes != nullptr) {
            batchBufferSizes[i] = (int32_t)batchSize;
        }
        int64_t bufferSize = 0;
        if (poolMax != 0) {
            if (endpointInfo->batchingEnabled) {
                bufferSize = batchSize + 4;
            } else {
                bufferSize = (poolMax > 0 && poolMax < maxSerialized) ? poolMax : maxSerialized;
            }
            bufferSize += 4;
        }
        if (bufferSizes != nullptr) {
            bufferSizes[i] = (int32_t)bufferSize;
        }
        if (bufferSize > largest) {
            largest = (int32_t)bufferSize;
        }
    }
    if (largestBufferSize != nullptr) {
        *largestBufferSize = largest;
    }
    return QEL_TRUE;
}
