#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* A string buffer of capacity characters including the NUL, or NULL when unbounded. */
bool allocateStringBuffer(char **buffer, DDS_Long capacity, const char *method, const char *what)
{
    *buffer = nullptr;
    if (capacity == DDS_BUILTIN_TYPE_UNBOUNDED) {
        return true;
    }
    *buffer = DDS_String_alloc(capacity > 0 ? (size_t)(capacity - 1) : 0);
    if (*buffer == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, what);
        return false;
    }
    return true;
}

bool allocateOctetBuffer(DDS_Octet **buffer, DDS_Long size, const char *method)
{
    *buffer = nullptr;
    if (size <= 0 || size == DDS_BUILTIN_TYPE_UNBOUNDED) {
        return true;
    }
    if (QELOsapiHeap_allocateArray(buffer, size, DDS_Octet) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
        return false;
    }
    return true;
}

/* length first, then the octets into the destination's buffer, which a non-zero length needs. */
DDS_Boolean copyOctets(DDS_Long *length, DDS_Octet **value, DDS_Long sourceLength, const DDS_Octet *sourceValue)
{
    *length = sourceLength;
    if (sourceLength != 0) {
        if (*value == nullptr || sourceValue == nullptr || sourceLength < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "sample");
            return DDS_BOOLEAN_FALSE;
        }
        memcpy(*value, sourceValue, (size_t)sourceLength);
    }
    return DDS_BOOLEAN_TRUE;
}

} // namespace

DDS_Boolean DDS_String_initialize_exI(char **value, DDS_Boolean allocatePointers, DDS_Boolean allocateMemory,
                                      const DDS_BuiltinTypeSizes *sizes)
{
    (void)allocatePointers;
    (void)allocateMemory;
    return allocateStringBuffer(value, sizes->allocSize, __func__, "sample") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_KeyedString_initialize_exI(DDS_KeyedString *sample, DDS_Boolean allocatePointers,
                                           DDS_Boolean allocateMemory, const DDS_BuiltinTypeSizes *sizes)
{
    (void)allocatePointers;
    (void)allocateMemory;
    if (!allocateStringBuffer(&sample->key, sizes->allocKeySize, __func__, "sample key")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!allocateStringBuffer(&sample->value, sizes->allocSize, __func__, "sample value")) {
        DDS_String_free(sample->key);
        sample->key = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Octets_initialize_exI(DDS_Octets *sample, DDS_Boolean allocatePointers, DDS_Boolean allocateMemory,
                                      const DDS_BuiltinTypeSizes *sizes)
{
    (void)allocatePointers;
    (void)allocateMemory;
    sample->length = 0;
    return allocateOctetBuffer(&sample->value, sizes->allocSize, __func__) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_KeyedOctets_initialize_exI(DDS_KeyedOctets *sample, DDS_Boolean allocatePointers,
                                           DDS_Boolean allocateMemory, const DDS_BuiltinTypeSizes *sizes)
{
    (void)allocatePointers;
    (void)allocateMemory;
    if (!allocateStringBuffer(&sample->key, sizes->allocKeySize, __func__, "sample key")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!allocateOctetBuffer(&sample->value, sizes->allocSize, __func__)) {
        DDS_String_free(sample->key);
        sample->key = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_String_copy(char *destination, const char *source)
{
    if (destination == nullptr || source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(destination, source, strlen(source) + 1);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KeyedString_copy(DDS_KeyedString *destination, const DDS_KeyedString *source)
{
    if (destination == nullptr || source == nullptr || destination->key == nullptr || source->key == nullptr ||
        destination->value == nullptr || source->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(destination->key, source->key, strlen(source->key) + 1);
    memcpy(destination->value, source->value, strlen(source->value) + 1);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Octets_copy(DDS_Octets *destination, const DDS_Octets *source)
{
    if (destination == nullptr || source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return copyOctets(&destination->length, &destination->value, source->length, source->value);
}

DDS_Boolean DDS_KeyedOctets_copy(DDS_KeyedOctets *destination, const DDS_KeyedOctets *source)
{
    if (destination == nullptr || source == nullptr || destination->key == nullptr || source->key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(destination->key, source->key, strlen(source->key) + 1);
    return copyOctets(&destination->length, &destination->value, source->length, source->value);
}
