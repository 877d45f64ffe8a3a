#include <stdio.h>
#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* A plain TypeCode written in serialized form (native order) into a caller buffer it fits. */
void serializeInto(const DDS_TypeCode *tcIn, char *buffer, DDS_UnsignedLong bufferSize, DDS_TCError *ex)
{
    int64_t body = QELCdrTypeCode_getContentStreamLength(6, tcIn);
    if (body < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", QEL_LOG_ANY_FAILURE_s,
                      "bad type code");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return;
    }
    /* Refused before a byte is written: the caller's buffer ends where it says. */
    if (body > 0xFFFF || 6 + body > (int64_t)bufferSize) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_BAD_PARAMETER_s,
                      "buffer size");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, (int32_t)(6 + body));
    uint32_t maximum = (uint32_t)(6 + body);
    if (!QELCdrTypeCode_serialize(nullptr, tcIn, &stream, 0, 0, 0, &maximum)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem",
                      DDS_TYPECODE_LOG_SERIALIZATION_ERROR_s, "type code");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
}

} // namespace

void DDS_TypeCode_cloneNoMemI(const DDS_TypeCode *tcIn, DDS_Boolean allocate, DDS_TypeCode **tcOut,
                              DDS_UnsignedLong bufferSize, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tcIn == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_BAD_PARAMETER_s, "tc_in");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    if (tcOut == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_BAD_PARAMETER_s, "tc_out");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    int32_t length = QELCdrTypeCode_getStreamLength(tcIn);
    bool serialized = QELCdrTypeCode_isSerialized(tcIn) != 0;
    if (allocate && !serialized) {
        DDS_TypeCode *primitive = DDS_TypeCodeFactory_get_primitive_tc(nullptr, tcIn->kind);
        if (primitive != nullptr) {
            *tcOut = primitive;
            return;
        }
        DDS_TypeCode *record = nullptr;
        if (QELOsapiHeap_allocateStructure(&record, DDS_TypeCode) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_OUT_OF_RESOURCES_s,
                          "allocating type code");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
            return;
        }
        if (!DDS_TypeCode_copyI(record, tcIn, ex)) {
            QELOsapiHeap_freeStructure(record);
            return;
        }
        *tcOut = record;
        return;
    }
    if (allocate) {
        if (length < 6) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", QEL_LOG_ANY_FAILURE_s,
                          "bad type code");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            return;
        }
        char *buffer = QELCdrTypeCode_newSerializedBuffer((uint32_t)length);
        if (buffer == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_OUT_OF_RESOURCES_s,
                          "allocating type code");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
            return;
        }
        if (!QELCdrTypeCode_copy_stream((DDS_TypeCode *)buffer, tcIn)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", QEL_LOG_ANY_FAILURE_s,
                          "copying stream");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            QELOsapiHeap_freeArray(buffer);
            return;
        }
        *tcOut = (DDS_TypeCode *)buffer;
        return;
    }
    if (*tcOut == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_BAD_PARAMETER_s, "*tc_out");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    char *buffer = (char *)*tcOut;
    if (!serialized) {
        serializeInto(tcIn, buffer, bufferSize, ex);
        return;
    }
    if (length < 6) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", QEL_LOG_ANY_FAILURE_s,
                      "bad type code");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return;
    }
    /* A TypeCode longer than the caller's buffer is refused, never written past its end. */
    if ((DDS_UnsignedLong)length > bufferSize) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_BAD_PARAMETER_s,
                      "buffer size");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    if (!QELCdrTypeCode_initializeSerializedBuffer(buffer, (uint32_t)length)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem",
                      DDS_TYPECODE_LOG_SERIALIZATION_ERROR_s, "type code");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return;
    }
    if (!QELCdrTypeCode_copy_stream((DDS_TypeCode *)buffer, tcIn)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc_no_mem", QEL_LOG_ANY_FAILURE_s,
                      "copying stream");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
}

void DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean allocate,
                                         DDS_TypeCode **tcOut, DDS_UnsignedLong bufferSize, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    DDS_TypeCode_cloneNoMemI(tcIn, allocate, tcOut, bufferSize, ex);
}

DDS_TypeCode *DDS_TypeCode_cloneI(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *clone = nullptr;
    DDS_TypeCode_cloneNoMemI(tc, DDS_BOOLEAN_TRUE, &clone, 0, &error);
    DDS_TypeCode_setErrorI(ex, error);
    if (error != DDS_TC_ERROR_NONE || clone == nullptr) {
        char text[64];
        snprintf(text, sizeof(text), "clone typecode (%p)", (void *)clone);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_clone_tc", QEL_LOG_ANY_FAILURE_s, text);
        return nullptr;
    }
    return clone;
}

DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return nullptr;
    }
    return DDS_TypeCode_cloneI(tc, ex);
}
