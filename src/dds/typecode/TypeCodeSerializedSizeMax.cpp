#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSerializedSizeI.h"
#include "dds/typecode/TypeCodeSizesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

const uint64_t LONG_HEADER = 12;

bool maxElement(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *element, uint64_t offset, uint64_t *size)
{
    return DDS_TypeCodeSize_max(walk, element, offset, size, nullptr);
}

const DDS_TypeCodeSizeMode kMaximum = {true, false, false};

/* b advanced by the maximum of a nested type placed at b (or at 0 behind a member header). */
bool addMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, uint64_t at, uint64_t *b)
{
    return DDS_TypeCodeSize_addNested(walk, type, at, kMaximum, b);
}

uint64_t longHeader(uint64_t b)
{
    return DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(b, 4), LONG_HEADER);
}

bool collection(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, DDS_TCKind kind, DDS_TypeCodeSizeMode, uint64_t *b)
{
    const DDS_TypeCode *element = nullptr;
    int32_t error = DDS_TypeCodeWalk_contentType(tc, &element);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "content_type");
    }
    DDS_TCKind elementKind = DDS_TK_NULL;
    if ((error = DDS_TypeCodeWalk_kind(element, &elementKind)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "kind");
    }
    bool sequence = kind == DDS_TK_SEQUENCE;
    uint64_t count = 0;
    if (sequence) {
        uint32_t bound = 0;
        if ((error = DDS_TypeCodeWalk_length(tc, &bound)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "length");
        }
        count = bound;
    } else if ((error = DDS_TypeCodeWalk_elementCount(tc, &count)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "element_count");
    }
    uint32_t alignment = 0;
    uint32_t size = 0;
    if (DDS_TypeCodeWalk_primitiveLayout(elementKind, &alignment, &size)) {
        if (sequence) {
            *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
        }
        if (count != 0) {
            *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, alignment), DDS_TypeCodeSize_multiply(count, size));
        }
        return true;
    }
    if (elementKind == DDS_TK_STRING || elementKind == DDS_TK_WSTRING) {
        uint32_t bound = 0;
        if ((error = DDS_TypeCodeWalk_length(element, &bound)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "length");
        }
        *b = DDS_TypeCodeSize_add(*b, DDS_TypeCodeSize_stringElements(*b, count, (uint64_t)bound + 1,
                                                                      elementKind == DDS_TK_WSTRING, sequence));
        return true;
    }
    if (sequence) {
        *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
    }
    uint64_t elements = 0;
    if (!DDS_TypeCodeSize_arrayOfElements(walk, *b, count, maxElement, element, &elements)) {
        return false;
    }
    *b = DDS_TypeCodeSize_add(*b, elements);
    return true;
}

bool unionMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, bool isMutable, DDS_TypeCodeSizeMode, uint64_t *b)
{
    if (isMutable) {
        *b = longHeader(*b);
    }
    const DDS_TypeCode *discriminator = nullptr;
    int32_t error = DDS_TypeCodeWalk_discriminatorType(tc, &discriminator);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "discriminator_type");
    }
    if (!addMax(walk, discriminator, isMutable ? 0 : *b, b)) {
        return false;
    }
    uint32_t count = 0;
    if ((error = DDS_TypeCodeWalk_memberCount(tc, &count)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    uint64_t largest = 0;
    DDS_TypeCodeSizeCases cases = {true};
    for (uint32_t i = 0; i == 0 || i < count; ++i) {
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_memberType(tc, i, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_type");
        }
        /* Member 0 is sized before the selected member's header is counted, the others behind it. */
        uint64_t size = 0;
        if (!DDS_TypeCodeSize_max(walk, type, (i == 0 || !isMutable) ? *b : 0, &size, nullptr)) {
            return false;
        }
        largest = size > largest ? size : largest;
        if (!isMutable) {
            DDS_TypeCodeSize_addCase(&cases, walk, DDS_TypeCodeSize_add(*b, size));
        }
        if (i == 0 && isMutable) {
            *b = longHeader(*b);
        }
    }
    if (!isMutable) {
        /* A case that moved the origin moves it for what follows the union. */
        DDS_TypeCodeSize_endCases(&cases, walk, b);
        return true;
    }
    *b = DDS_TypeCodeSize_add(*b, largest);
    /*
     * The writer's end marker moves the origin to its end; this 12-byte one ends at least 8 bytes later, so
     * what follows, counted from the union's own origin, lies no earlier than the writer puts it.
     */
    *b = longHeader(*b);
    walk->originMoved = false;
    return true;
}

bool structMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, bool isMutable, DDS_TypeCodeSizeMode, uint64_t *b)
{
    uint32_t count = 0;
    int32_t error = DDS_TypeCodeWalk_memberCount(tc, &count);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    /*
     * A member body behind a header is padded to 4 inside its length, and the members after it align from
     * the body's start, where the writer's alignment origin stays.
     */
    bool bodySeen = false;
    uint64_t origin = 0;
    /* A value type's base, walked just before, may have moved it already. */
    if (!isMutable) {
        DDS_TypeCodeSize_takeOrigin(walk, *b, &origin, &bodySeen);
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool required = false;
        if ((error = DDS_TypeCodeWalk_isMemberRequired(tc, i, &required)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "is_member_required");
        }
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_memberType(tc, i, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_type");
        }
        bool header = isMutable || !required;
        if (header) {
            *b = longHeader(*b);
            origin = *b;
            bodySeen = true;
        }
        if (!addMax(walk, type, header ? 0 : (bodySeen ? *b - origin : *b), b)) {
            return false;
        }
        if (!isMutable) {
            DDS_TypeCodeSize_takeOrigin(walk, *b, &origin, &bodySeen);
        }
        if (header) {
            *b = DDS_TypeCodeSize_add(origin, DDS_TypeCodeSize_pad(*b - origin, 4));
        }
    }
    if (isMutable) {
        *b = longHeader(*b);
    }
    DDS_TypeCodeSize_leaveOrigin(walk, *b, origin, !isMutable && bodySeen);
    return true;
}

bool sparseMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t *b)
{
    uint32_t count = 0;
    int32_t error = DDS_TypeCodeWalk_memberCount(tc, &count);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t representations = 0;
        if ((error = DDS_TypeCodeWalk_representationCount(tc, i, &representations)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_representation_count");
        }
        for (uint32_t j = 0; j < representations; ++j) {
            const DDS_TypeCode *type = nullptr;
            if ((error = DDS_TypeCodeWalk_representationType(tc, i, j, &type)) != 0) {
                return DDS_TypeCodeSize_fail(walk, error, "member_representation_type");
            }
            *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
            if (!addMax(walk, type, 0, b)) {
                return false;
            }
        }
    }
    *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 2);
    return true;
}

/* Strings to their bound, terminator included; a raw kind is its bound, wherever it starts. */
bool text(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, DDS_TCKind kind, uint64_t offset, uint64_t *b,
          bool *raw)
{
    uint32_t bound = 0;
    int32_t error = DDS_TypeCodeWalk_length(type, &bound);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "length");
    }
    if (kind == DDS_TK_RAW || kind == DDS_TK_RAW_KEYED) {
        if (raw != nullptr) {
            *raw = true;
        }
        *b = DDS_TypeCodeSize_add(offset, bound);
        return true;
    }
    uint64_t characters = (uint64_t)bound + 1;
    *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
    *b = DDS_TypeCodeSize_add(*b, kind == DDS_TK_WSTRING ? 4 * characters : characters);
    return true;
}

} // namespace

const DDS_TypeCodeSizeRules DDS_TypeCodeSize_g_maxRules = {text, collection, unionMax, structMax, sparseMax};

DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_max_size(const DDS_TypeCode *tc,
                                                                  DDS_Boolean includeEncapsulation,
                                                                  DDS_UnsignedShort encapsulationId,
                                                                  DDS_UnsignedLong currentAlignment)
{
    DDS_TypeCodeSizeWalk walk = {__func__, 0};
    uint64_t header = 0;
    uint64_t start = currentAlignment;
    if (includeEncapsulation) {
        if (!QELCdrEncapsulation_isValidId(encapsulationId)) {
            return 0;
        }
        header = DDS_TypeCodeSize_pad(currentAlignment, 2) - currentAlignment + 4;
        start = 0;
    }
    uint64_t size = 0;
    bool raw = false;
    if (!DDS_TypeCodeSize_max(&walk, tc, start, &size, &raw)) {
        return 0;
    }
    return DDS_TypeCodeSize_result(raw ? size : DDS_TypeCodeSize_add(size, header), 0);
}

DDS_Boolean DDS_TypeCode_member_needs_extended_header(DDS_TCKind memberKind, DDS_Long memberId)
{
    return (memberId <= 0x3F00 && DDS_TypeCodeWalk_isPrimitiveKind(memberKind)) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
