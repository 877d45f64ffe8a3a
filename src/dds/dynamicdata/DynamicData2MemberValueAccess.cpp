#include <string.h>

#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/infrastructure/String.h"
#include "reda/InlineMemory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

bool isStringKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

uint32_t characterSize(DDS_TCKind kind)
{
    return kind == DDS_TK_WSTRING ? (uint32_t)sizeof(char16_t) : 1u;
}

/* In-memory size of a primitive or enumeration value; 0 for other kinds. */
uint32_t primitiveSize(DDS_TCKind kind)
{
    if (kind == DDS_TK_ENUM)
        return 4u;
    return DDS_TCKind_is_primitive(kind) ? DDS_TypeCodeSupport2_getKindSize(kind) : 0u;
}

uint32_t loadReference(const void *slot)
{
    uint32_t reference;
    memcpy(&reference, slot, sizeof(reference));
    return reference;
}

void storeReference(void *slot, uint32_t reference)
{
    memcpy(slot, &reference, sizeof(reference));
}

const DDS_TypeCode *resolvedMemberType(const DDS_DynamicData2MemberValue *value)
{
    if (value->info.memberType == nullptr)
        return nullptr;
    return DDS_DynamicData2_resolveAlias(value->info.memberType);
}

/* Bytes zeroMember writes for the kind; the caller's capacity must hold them. */
uint32_t zeroSize(const DDS_DynamicData2MemberValue *value)
{
    DDS_TCKind kind = value->info.memberKind;
    if (isStringKind(kind))
        return characterSize(kind);
    if (kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE)
        return 0;
    return primitiveSize(kind);
}

/* What the caller's capacity holds, in bytes, for the zero value. */
uint64_t capacityBytes(const DDS_DynamicData2MemberValue *value)
{
    return isStringKind(value->info.memberKind) ? (uint64_t)value->capacity * characterSize(value->info.memberKind)
                                                : value->capacity;
}

/* The block a member held by reference needs: its value, and at least what the caller writes. */
uint32_t blockSizeFor(const DDS_DynamicData2MemberValue *value)
{
    const DDS_TCKind kind = value->info.memberKind;
    uint32_t minimum = 4u;
    if (kind == DDS_TK_SEQUENCE) {
        minimum = (uint32_t)sizeof(DDS_DynamicData2SequenceMember);
    } else if (!isStringKind(kind)) {
        uint32_t own = primitiveSize(kind);
        if (own == 0)
            own = DDS_TypeCodeSupport2_getValueSize(resolvedMemberType(value));
        if (own > minimum)
            minimum = own;
    }
    return value->length > minimum ? value->length : minimum;
}

/* Deeper than any type a TypeCode can describe; a deeper one is taken as holding references. */
const int kMaxNesting = 64;

/*
 * Whether a value of the type holds references into the sample's memory (texts, sequences, optional members): its
 * bytes are then numbers only this sample's memory knows, not a value a caller can hand over or be given.
 */
bool holdsReferences(const DDS_TypeCode *tc, int depth)
{
    const DDS_TypeCode *type = DDS_DynamicData2_resolveAlias(tc);
    if (type == nullptr || depth > kMaxNesting)
        return true;
    DDS_TCError error = 0;
    const DDS_TCKind kind = DDS_DynamicData2_kindNoAlias(type);
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
    case DDS_TK_SEQUENCE:
        return true;
    case DDS_TK_ARRAY: {
        const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &error);
        return error != 0 || holdsReferences(element, depth + 1);
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
    case DDS_TK_UNION: {
        if (kind == DDS_TK_VALUE) {
            const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(type, &error);
            if (error != 0)
                return true;
            if (base != nullptr && DDS_DynamicData2_kindNoAlias(base) != DDS_TK_NULL &&
                holdsReferences(base, depth + 1))
                return true;
        }
        const uint32_t count = DDS_TypeCode_member_count(type, &error);
        for (uint32_t i = 0; error == 0 && i < count; ++i) {
            if (DDS_TypeCodeSupport2_isMemberPointer(type, i, &error) || error != 0)
                return true;
            const DDS_TypeCode *member = DDS_TypeCode_member_type(type, i, &error);
            if (error != 0 || holdsReferences(member, depth + 1))
                return true;
        }
        return error != 0;
    }
    default:
        return false;
    }
}

/* For an array or sequence copied whole as bytes, whether its elements hold references. */
bool elementsHoldReferences(const DDS_DynamicData2MemberValue *value)
{
    const DDS_TCKind kind = value->info.memberKind;
    if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY)
        return false;
    const DDS_TypeCode *type = resolvedMemberType(value);
    DDS_TCError error = 0;
    const DDS_TypeCode *element = type != nullptr ? DDS_TypeCode_content_type(type, &error) : nullptr;
    return error != 0 || holdsReferences(element, 0);
}

} // namespace

bool DDS_DynamicData2_typeHoldsReferences(const DDS_TypeCode *tc)
{
    return holdsReferences(tc, 0);
}

DDS_ReturnCode_t DDS_DynamicData2_locateMemberCommon(DDS_DynamicData2 *self, DDS_DynamicData2MemberLocation *location,
                                                     DDS_DynamicData2MemberValue *value, void *memberAddress,
                                                     DDS_Boolean byReference, DDS_Boolean create)
{
    if (!byReference) {
        location->value = memberAddress;
        location->referenceSlot = nullptr;
        return DDS_RETCODE_OK;
    }
    location->referenceSlot = static_cast<uint32_t *>(memberAddress);
    uint32_t reference = loadReference(memberAddress);
    if (create && reference == 0) {
        /* Never smaller than the member's own value: a sequence record, a nested sample, a primitive. */
        uint32_t size = blockSizeFor(value);
        void *block = size > 0x7FFFFFFFu
                          ? nullptr
                          : REDAInlineMemory_reserveBuffer(&self->_memoryManager, (int32_t)size, QEL_TRUE);
        if (block == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)value->length, "the member");
            location->value = nullptr;
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        memset(block, 0, size);
        reference = REDAInlineMemory_getReferenceFromBuffer(block);
        storeReference(memberAddress, reference);
    }
    location->value =
        reference != 0 ? REDAInlineMemory_getBufferFromReference(self->_memoryManager, reference) : nullptr;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_getMemberLength(const void *memberValue, DDS_DynamicData2MemberValue *value)
{
    switch (value->info.memberKind) {
    case DDS_TK_STRING:
        value->length = memberValue != nullptr ? (uint32_t)strlen(static_cast<const char *>(memberValue)) + 1u : 0u;
        break;
    case DDS_TK_WSTRING: {
        uint32_t count = 0;
        if (memberValue != nullptr) {
            const char *p = static_cast<const char *>(memberValue);
            char16_t c;
            do {
                memcpy(&c, p + (size_t)count * sizeof(c), sizeof(c));
                ++count;
            } while (c != 0);
        }
        value->length = count;
        break;
    }
    case DDS_TK_SEQUENCE: {
        uint32_t length = 0;
        if (memberValue != nullptr) {
            DDS_DynamicData2SequenceMember sequence;
            memcpy(&sequence, memberValue, sizeof(sequence));
            length = sequence.length;
        }
        value->length = length;
        break;
    }
    case DDS_TK_ARRAY: {
        DDS_TCError error = 0;
        const DDS_TypeCode *type = resolvedMemberType(value);
        value->length = type != nullptr ? DDS_TypeCode_element_count(type, &error) : 0u;
        break;
    }
    default:
        break;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_ensureOutputMemberSize(DDS_DynamicData2MemberValue *value)
{
    DDS_TCKind kind = value->info.memberKind;
    if (isStringKind(kind) && value->value == nullptr) {
        size_t characters = value->length != 0 ? value->length : 1u;
        void *text = kind == DDS_TK_STRING ? (void *)DDS_String_alloc(characters - 1u)
                                           : (void *)DDS_Wstring_alloc(characters - 1u);
        if (text == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_HEAP_STRING_d, (int)value->capacity);
            return DDS_RETCODE_ERROR;
        }
        value->value = text;
        value->capacity = (uint32_t)characters;
        return DDS_RETCODE_OK;
    }
    return value->capacity < value->length ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_zeroMember(DDS_DynamicData2MemberValue *value)
{
    char *out = static_cast<char *>(value->value);
    switch (value->info.memberKind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
    case DDS_TK_WSTRING:
        memset(out, 0, 2);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
        memset(out, 0, 4);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_DOUBLE:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        memset(out, 0, 8);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_STRING:
        out[0] = 0;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONGDOUBLE:
        memset(out, 0, 16);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ARRAY:
        memset(out, 0, value->capacity);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ENUM: {
        DDS_TCError error = 0;
        const DDS_TypeCode *type = resolvedMemberType(value);
        DDS_Long ordinal = type != nullptr ? DDS_TypeCode_member_ordinal(type, 0, &error) : 0;
        if (error != 0)
            ordinal = 0;
        memcpy(out, &ordinal, sizeof(ordinal));
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_SEQUENCE:
        return DDS_BOOLEAN_TRUE;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_TYPE_NOT_SUPPORTED_s,
                DDS_TypeCodeSupport2_kindToString(value->info.memberKind));
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_ReturnCode_t DDS_DynamicData2_getPrimitiveCommon(const int32_t *selector, DDS_DynamicData2 *self,
                                                     DDS_DynamicData2MemberValue *value, DDS_TCKind requestedKind,
                                                     DDS_Boolean missingReadsZero, DDS_Boolean loan,
                                                     const char *operation)
{
    DDS_ReturnCode_t result = DDS_DynamicData2_refuseSerializedForm(self, operation);
    if (result != DDS_RETCODE_OK)
        return result;
    DDS_DynamicData2MemberLocation location = {nullptr, nullptr};
    result = self->_plugin.locateMember(selector, self, &location, value, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, "member location");
        return result;
    }
    if (location.value == nullptr && !missingReadsZero)
        return DDS_RETCODE_NO_DATA;
    /* A text or collection is copied as it is held: into a buffer meant for another kind it would overrun it, or
     * hand over bytes that are no value of that kind. A collection is asked for as itself or as its elements. */
    const DDS_TCKind heldKind = value->info.memberKind;
    const bool collection = heldKind == DDS_TK_SEQUENCE || heldKind == DDS_TK_ARRAY;
    if ((isStringKind(heldKind) || collection) && requestedKind != heldKind &&
        !(collection && requestedKind == value->info.elementKind)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_CAST_NOT_ALLOWED_ss,
                      DDS_TypeCodeSupport2_kindToString(heldKind), DDS_TypeCodeSupport2_kindToString(requestedKind));
        return DDS_RETCODE_ERROR;
    }
    if (elementsHoldReferences(value)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s,
                      "Elements held by reference are read one by one");
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicData2_getMemberLength(location.value, value);
    if (!loan) {
        result = DDS_DynamicData2_ensureOutputMemberSize(value);
        if (result == DDS_RETCODE_PRECONDITION_NOT_MET)
            return result;
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "ensure member size");
            return result;
        }
    }
    const DDS_TCKind kind = value->info.memberKind;
    if (location.value == nullptr) {
        if (value->value != nullptr) {
            if (capacityBytes(value) < zeroSize(value)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_LOG_SET_FAILURE_s,
                              "provided output variable has insufficient length");
                return DDS_RETCODE_ERROR;
            }
            if (!DDS_DynamicData2_zeroMember(value)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, QEL_LOG_ANY_FAILURE_s, "zero member");
                return DDS_RETCODE_ERROR;
            }
        }
        return DDS_RETCODE_OK;
    }
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        if (loan) {
            value->value = location.value;
        } else {
            memcpy(value->value, location.value, (size_t)value->length * characterSize(kind));
        }
        return DDS_RETCODE_OK;
    case DDS_TK_SEQUENCE: {
        if (loan) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "loaning a sequence is not yet supported");
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(location.value);
        if (!DDS_DynamicData2SequenceMember_copyElementsOut(sequence, self->_memoryManager, value)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "sequence in Dynamic Data buffer");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    case DDS_TK_ARRAY:
        if (loan) {
            value->value = location.value;
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "loaning arrays has not been tested");
            return DDS_RETCODE_OK;
        }
        memcpy(value->value, location.value, DDS_TypeCodeSupport2_getValueSize(resolvedMemberType(value)));
        return DDS_RETCODE_OK;
    default:
        break;
    }
    if (value->capacity < value->length) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_LOG_SET_FAILURE_s,
                      "provided output variable has insufficient length");
        return DDS_RETCODE_ERROR;
    }
    if (requestedKind == kind) {
        /* The length must also be the member's own size: nothing is read past the member. */
        if (value->capacity != value->length || value->length != primitiveSize(kind)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s, "Primitive size mismatch");
            return DDS_RETCODE_ERROR;
        }
        if (loan) {
            value->value = location.value;
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "loaning primitives has not been tested");
        } else {
            memcpy(value->value, location.value, value->length);
        }
        return DDS_RETCODE_OK;
    }
    if (loan) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "loaning not possible when casting");
        return DDS_RETCODE_ERROR;
    }
    /* A conversion writes a whole value of the requested kind. */
    if (value->capacity < primitiveSize(requestedKind)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_LOG_SET_FAILURE_s,
                      "provided output variable has insufficient length");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_TypeCodeSupport2_copyPrimitive(value->value, location.value, requestedKind, kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "cast to primitive failed");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_ensureMemberSize(DDS_DynamicData2MemberLocation *location, DDS_DynamicData2 *self,
                                              DDS_DynamicData2MemberValue *value)
{
    const DDS_TCKind kind = value->info.memberKind;
    if (kind == DDS_TK_SEQUENCE) {
        DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(location->value);
        if (DDS_DynamicData2SequenceMember_ensureLength(sequence, nullptr, nullptr, &self->_memoryManager,
                                                        value->capacity, value->capacity,
                                                        DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESIZE_FAILURE_lulu, (unsigned long)value->capacity,
                    (unsigned long)value->capacity);
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (!isStringKind(kind) || location->referenceSlot == nullptr)
        return DDS_BOOLEAN_TRUE;
    if (location->value != nullptr && (uint32_t)REDAInlineMemBlock_getSize(location->value) >= value->length)
        return DDS_BOOLEAN_TRUE;
    void *block = value->length > 0x7FFFFFFFu
                      ? nullptr
                      : REDAInlineMemory_reserveBuffer(&self->_memoryManager, (int32_t)value->length, QEL_TRUE);
    if (block == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)value->length, "a string");
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t old = loadReference(location->referenceSlot);
    storeReference(location->referenceSlot, REDAInlineMemory_getReferenceFromBuffer(block));
    /* Found again by reference: the reservation may have added an area. */
    void *oldBlock = old != 0 ? REDAInlineMemory_getBufferFromReference(self->_memoryManager, old) : nullptr;
    if (oldBlock != nullptr)
        REDAInlineMemory_returnBuffer(oldBlock);
    location->value = block;
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData2_checkValueToSet(const DDS_DynamicData2 *self,
                                                  const DDS_DynamicData2MemberValue *value, const char *operation)
{
    if (DDS_DynamicData2_refuseSerializedForm(self, operation) != DDS_RETCODE_OK)
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    const DDS_TCKind kind = value->info.memberKind;
    const uint32_t size = primitiveSize(kind);
    /* Checked before anything is created: a value of another size would spill into its neighbours. */
    if (size != 0 && value->length != size) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s, "Primitive size mismatch");
        return DDS_RETCODE_ERROR;
    }
    /* A boolean is 0 or 1 on the wire: a sample with any other value is dropped by the readers that check it. */
    const bool booleans = kind == DDS_TK_BOOLEAN || ((kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) &&
                                                     value->info.elementKind == DDS_TK_BOOLEAN);
    if (booleans && value->value != nullptr) {
        /* As many as are copied: a sequence's elements, an array's bytes up to its size. */
        uint32_t count = kind == DDS_TK_SEQUENCE ? value->capacity : value->length;
        if (kind == DDS_TK_ARRAY && count > value->info.elementCount)
            count = value->info.elementCount;
        const unsigned char *bytes = static_cast<const unsigned char *>(value->value);
        for (uint32_t i = 0; i < count; ++i) {
            if (bytes[i] > 1) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s, "A boolean is 0 or 1");
                return DDS_RETCODE_BAD_PARAMETER;
            }
        }
    }
    /* Nor can an enumeration hold a value no enumerator has: no sample with it could be written. */
    const bool enumerations = kind == DDS_TK_ENUM || ((kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) &&
                                                      value->info.elementKind == DDS_TK_ENUM);
    if (enumerations && value->value != nullptr) {
        const DDS_TypeCode *type = resolvedMemberType(value);
        DDS_TCError error = 0;
        const DDS_TypeCode *enumeration =
            kind == DDS_TK_ENUM
                ? type
                : DDS_DynamicData2_resolveAlias(type != nullptr ? DDS_TypeCode_content_type(type, &error) : nullptr);
        uint32_t count = kind == DDS_TK_SEQUENCE ? value->capacity : kind == DDS_TK_ARRAY ? value->length / 4u : 1u;
        if (kind == DDS_TK_ARRAY && count > value->info.elementCount)
            count = value->info.elementCount;
        const unsigned char *bytes = static_cast<const unsigned char *>(value->value);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t v;
            memcpy(&v, bytes + (size_t)i * 4u, sizeof(v));
            if (!DDS_DynamicData2_isEnumerator(enumeration, v)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s,
                              "The value is no enumerator of the enumeration");
                return DDS_RETCODE_BAD_PARAMETER;
            }
        }
    }
    /* Bytes of references would name blocks of another memory, or this sample's own blocks twice. */
    if (elementsHoldReferences(value)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s,
                      "Elements held by reference are set one by one");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (kind == DDS_TK_SEQUENCE) {
        /* More elements than the bound would make a sample no encoding can carry. */
        DDS_TCError error = 0;
        const DDS_TypeCode *type = resolvedMemberType(value);
        const uint32_t bound = type != nullptr ? DDS_TypeCode_length(type, &error) : 0u;
        if (error == 0 && bound != 0 && bound <= 0x7FFFFFFFu && value->capacity > bound) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_OUT_OF_BOUNDS_dsd,
                          (int)value->capacity - 1, DDS_DynamicData2_typeName(type, ""), (int)bound - 1);
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (isStringKind(kind) && value->value != nullptr) {
        /* Nor more characters than the bound: the text that is stored ends at the caller's first terminator. */
        DDS_TCError error = 0;
        const DDS_TypeCode *type = resolvedMemberType(value);
        const uint32_t bound = type != nullptr ? DDS_TypeCode_length(type, &error) : 0x7FFFFFFFu;
        const uint32_t c = characterSize(kind);
        const uint32_t room = value->length >= c ? value->length / c - 1u : 0u;
        uint32_t n = 0;
        if (error == 0 && bound < 0x7FFFFFFFu && room > bound) {
            const unsigned char *text = static_cast<const unsigned char *>(value->value);
            while (n < room && (c == 1 ? text[n] != 0 : (text[2 * n] | text[2 * n + 1]) != 0))
                ++n;
        }
        if (n > bound) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_OUT_OF_BOUNDS_dsd, (int)n - 1,
                          DDS_DynamicData2_typeName(type, ""), (int)bound - 1);
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_setPrimitiveCommon(const int32_t *selector, DDS_DynamicData2 *self,
                                                     DDS_DynamicData2MemberValue *value, const char *operation)
{
    DDS_ReturnCode_t result = DDS_DynamicData2_checkValueToSet(self, value, operation);
    if (result != DDS_RETCODE_OK)
        return result;
    const DDS_TCKind kind = value->info.memberKind;
    const uint32_t size = primitiveSize(kind);
    DDS_DynamicData2MemberLocation location = {nullptr, nullptr};
    result = self->_plugin.locateMember(selector, self, &location, value, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK || location.value == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s, "Cannot locate member");
        return result != DDS_RETCODE_OK ? result : DDS_RETCODE_ERROR;
    }
    if (kind == DDS_TK_SEQUENCE) {
        DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(location.value);
        /* A sequence that never existed, or was never given elements, takes the element size of its kind. */
        if (!value->info.memberExists || (sequence->buffer == 0 && sequence->elementSize == 0)) {
            memset(sequence, 0, sizeof(*sequence));
            sequence->elementSize = primitiveSize(value->info.elementKind);
        }
    }
    if (!DDS_DynamicData2_ensureMemberSize(&location, self, value)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s, "Cannot ensure member size");
        return DDS_RETCODE_ERROR;
    }
    if (kind == DDS_TK_SEQUENCE) {
        if (!DDS_DynamicData2SequenceMember_copyElementsIn(
                static_cast<DDS_DynamicData2SequenceMember *>(location.value), self->_memoryManager, value)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "sequence in Dynamic Data buffer");
            return DDS_RETCODE_ERROR;
        }
    } else if (isStringKind(kind)) {
        const uint32_t c = characterSize(kind);
        if (value->length != 0)
            memcpy(location.value, value->value, value->length);
        /* Always terminated, whatever the caller's bytes held. */
        char *text = static_cast<char *>(location.value);
        uint32_t last = value->length >= c ? (value->length / c - 1u) * c : 0u;
        memset(text + last, 0, c);
    } else if (value->length != 0) {
        uint64_t bytes = value->length;
        if (size == 0) {
            /* Arrays and nested values: never more than the member holds. */
            uint32_t memberSize = DDS_TypeCodeSupport2_getValueSize(resolvedMemberType(value));
            if (bytes > memberSize)
                bytes = memberSize;
        }
        memcpy(location.value, value->value, (size_t)bytes);
    }
    self->_flags |= DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID;
    return DDS_RETCODE_OK;
}
