#include <string.h>

#include "dds/dynamicdata/DynamicData2InterpreterPlainSequence.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/* Inline without type information, for key or required members, and for union members. */
bool isInline(const DDS_TypeCode_Member *member)
{
    return member == nullptr ||
           (member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) != 0 ||
           member->labelCount != 0;
}

DDS_Sequence **pointerSlot(void *base, uint64_t offset)
{
    return reinterpret_cast<DDS_Sequence **>(static_cast<char *>(base) + offset);
}

uint32_t elementSizeOf(const DDS_TypeCode *element)
{
    uint32_t size = DDS_TypeCodeSupport2_getValueSize(element);
    if (size != 0)
        return size;
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(element, &error);
    if (error != 0)
        return 0;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING)
        return (uint32_t)sizeof(void *); /* plain-language strings are pointers */
    return DDS_TypeCodeSupport2_getKindSize(kind);
}

/*
 * The initialize-sample callback of the element type's plug-in. The only
 * plug-ins with one here are dynamic data's, whose callbacks work inside a
 * sample's inline memory; a plain-language sample has none, so its elements
 * are zero-filled instead.
 */
DDS_DynamicData2XCdrTypePlugin *pluginOf(const DDS_TypeCode *element, void *userData)
{
    DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(element);
    return (plugin != nullptr && plugin->initializeSample != nullptr && userData != nullptr) ? plugin : nullptr;
}

/* Without a finalize-sample callback (none exists for plain-language elements) strings are freed one by one. */
void finalizeElements(DDS_Sequence *sequence, const DDS_TypeCode *element, uint32_t size)
{
    char *buffer = reinterpret_cast<char *>(sequence->contiguous_buffer);
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(element, &error);
    if (error != 0 || (kind != DDS_TK_STRING && kind != DDS_TK_WSTRING))
        return;
    for (uint32_t i = 0; i < sequence->maximum; ++i) {
        void *text = nullptr;
        memcpy(&text, buffer + (size_t)i * size, sizeof(text));
        if (text == nullptr)
            continue;
        if (kind == DDS_TK_STRING)
            QELOsapiHeap_freeString(text);
        else
            QELOsapiHeap_freeArray(text);
    }
}

} // namespace

QELXCdrSampleAccessInfo DDS_Sequence_g_accessInfo = {1u,
                                                     {(uint32_t)sizeof(DDS_Sequence), (uint32_t)sizeof(DDS_Sequence),
                                                      (uint32_t)sizeof(DDS_Sequence), (uint32_t)sizeof(DDS_Sequence)},
                                                     0,
                                                     DDS_Sequence_get_member_value_pointer,
                                                     DDS_Sequence_set_member_element_count,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr};

QELXCdrAccessResult DDS_Sequence_get_member_value_pointer(void *base, uint32_t *length, uint64_t offset, uint32_t,
                                                          const DDS_TypeCode *, const DDS_TypeCode_Member *member,
                                                          uint8_t, void *)
{
    DDS_Sequence *sequence = isInline(member) ? reinterpret_cast<DDS_Sequence *>(static_cast<char *>(base) + offset)
                                              : *pointerSlot(base, offset);
    if (sequence == nullptr) {
        if (length != nullptr)
            *length = 0;
        return QELXCdrAccessResult{nullptr, 1u};
    }
    if (length != nullptr)
        *length = sequence->length;
    return QELXCdrAccessResult{sequence->contiguous_buffer, 0u};
}

QELXCdrAccessResult DDS_Sequence_set_member_element_count(uint8_t *status, void *base, uint32_t count, uint64_t offset,
                                                          const DDS_TypeCode *type, const DDS_TypeCode_Member *member,
                                                          uint8_t allocate, uint8_t trim, void *)
{
    *status = 1;
    DDS_TCError error = 0;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &error);
    uint32_t bound = error == 0 ? (uint32_t)DDS_TypeCode_length(type, &error) : 0u;
    if (error != 0 || element == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "sequence");
        return QELXCdrAccessResult{nullptr, 1u};
    }
    bool inlineRecord = isInline(member);
    DDS_Sequence *sequence = inlineRecord ? reinterpret_cast<DDS_Sequence *>(static_cast<char *>(base) + offset)
                                          : *pointerSlot(base, offset);
    if (sequence == nullptr) {
        if (!allocate) {
            *status = 0;
            return QELXCdrAccessResult{nullptr, 0u};
        }
        sequence = DDS_Sequence_create_or_trim_from_tc(nullptr, bound, element, count,
                                                       trim ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        if (sequence == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "sequence");
            return QELXCdrAccessResult{nullptr, 1u};
        }
        *pointerSlot(base, offset) = sequence;
    } else if (count != sequence->maximum && trim) {
        if (DDS_Sequence_create_or_trim_from_tc(sequence, bound, element, count, DDS_BOOLEAN_TRUE) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "sequence");
            return QELXCdrAccessResult{nullptr, 1u};
        }
    } else {
        /* Not trimmed: the received count must fit what the record holds. */
        if (count > sequence->maximum || !DDS_Sequence_initialize_elements_from_tc(count, sequence, element)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "sequence");
            return QELXCdrAccessResult{nullptr, 1u};
        }
    }
    sequence->length = count;
    *status = 0;
    return QELXCdrAccessResult{sequence->contiguous_buffer, 0u};
}

DDS_Sequence *DDS_Sequence_create_or_trim_from_tc(DDS_Sequence *sequence, uint32_t bound, const DDS_TypeCode *element,
                                                  uint32_t count, DDS_Boolean trim)
{
    uint32_t size = elementSizeOf(element);
    DDS_Sequence *made = nullptr;
    if (sequence == nullptr) {
        if (QELOsapiHeap_allocateStructure(&made, struct DDS_ShortSeq) == nullptr)
            return nullptr;
        sequence = made;
        if (!DDS_ShortSeq_initialize(sequence)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "sequence");
            QELOsapiHeap_freeStructure(made);
            return nullptr;
        }
    } else if (sequence->contiguous_buffer != nullptr) {
        finalizeElements(sequence, element, size);
        QELOsapiHeap_freeBufferNotAligned(sequence->contiguous_buffer);
        sequence->contiguous_buffer = nullptr;
        sequence->maximum = 0;
        sequence->length = 0;
    }
    uint32_t maximum = trim ? count : bound;
    if (maximum != 0) {
        unsigned char *buffer = nullptr;
        uint64_t bytes = (uint64_t)maximum * size;
        if (size == 0 || bytes > 0x7FFFFFFFull || QELOsapiHeap_allocateBufferNotAligned(&buffer, bytes) == nullptr) {
            if (made != nullptr)
                QELOsapiHeap_freeStructure(made);
            return nullptr;
        }
        memset(buffer, 0, (size_t)bytes);
        DDS_DynamicData2XCdrTypePlugin *plugin = pluginOf(element, nullptr);
        for (uint32_t i = 0; plugin != nullptr && i < maximum; ++i) {
            if (!plugin->initializeSample(buffer + (size_t)i * size, element, nullptr, nullptr, plugin->pluginData))
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "sequence element");
        }
        sequence->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
        sequence->maximum = maximum;
    }
    return sequence;
}

DDS_Boolean DDS_Sequence_initialize_elements_from_tc(uint32_t count, DDS_Sequence *sequence,
                                                     const DDS_TypeCode *element)
{
    DDS_DynamicData2XCdrTypePlugin *plugin = pluginOf(element, nullptr);
    if (count == 0 || plugin == nullptr)
        return DDS_BOOLEAN_TRUE;
    uint32_t size = elementSizeOf(element);
    char *buffer = reinterpret_cast<char *>(sequence->contiguous_buffer);
    for (uint32_t i = 0; i < count; ++i) {
        if (!plugin->initializeSample(buffer + (size_t)i * size, element, nullptr, nullptr, plugin->pluginData)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "sequence element");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
