#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSerializedSizeI.h"
#include "dds/typecode/TypeCodeSizesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

bool minElement(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *element, uint64_t offset, uint64_t *size,
                bool initialSample)
{
    return DDS_TypeCodeSize_min(walk, element, offset, initialSample, true, size);
}

bool minElementPlain(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *element, uint64_t offset, uint64_t *size)
{
    return minElement(walk, element, offset, size, false);
}

bool minElementInitial(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *element, uint64_t offset, uint64_t *size)
{
    return minElement(walk, element, offset, size, true);
}

bool addMin(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, uint64_t at, DDS_TypeCodeSizeMode mode, uint64_t *b)
{
    return DDS_TypeCodeSize_addNested(walk, type, at, mode, b);
}

/* The member header of member i: 12 or 4 bytes by its resolved kind and id. */
bool memberHeader(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint32_t i, const DDS_TypeCode *type, uint64_t *b)
{
    int32_t id = 0;
    int32_t error = DDS_TypeCodeWalk_memberId(tc, i, &id);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_id");
    }
    const DDS_TypeCode *resolved = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    if ((error = DDS_TypeCodeWalk_resolveAlias(type, &resolved, &kind)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "memberKind");
    }
    uint64_t header = DDS_TypeCode_member_needs_extended_header(kind, id) ? 12 : 4;
    *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), header);
    return true;
}

bool collectionMin(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, DDS_TCKind kind, DDS_TypeCodeSizeMode mode,
                   uint64_t *b)
{
    if (kind == DDS_TK_SEQUENCE) {
        *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
        return true;
    }
    const DDS_TypeCode *element = nullptr;
    int32_t error = DDS_TypeCodeWalk_contentType(tc, &element);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "content_type");
    }
    DDS_TCKind elementKind = DDS_TK_NULL;
    if ((error = DDS_TypeCodeWalk_kind(element, &elementKind)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "kind");
    }
    uint64_t count = 0;
    if ((error = DDS_TypeCodeWalk_elementCount(tc, &count)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "element_count");
    }
    uint32_t alignment = 0;
    uint32_t size = 0;
    if (DDS_TypeCodeWalk_primitiveLayout(elementKind, &alignment, &size)) {
        if (count != 0) {
            *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, alignment), DDS_TypeCodeSize_multiply(count, size));
        }
        return true;
    }
    if (elementKind == DDS_TK_STRING || elementKind == DDS_TK_WSTRING) {
        *b = DDS_TypeCodeSize_add(*b,
                                  DDS_TypeCodeSize_stringElements(*b, count, 1, elementKind == DDS_TK_WSTRING, false));
        return true;
    }
    uint64_t elements = 0;
    if (!DDS_TypeCodeSize_arrayOfElements(walk, *b, count, mode.initialSample ? minElementInitial : minElementPlain,
                                          element, &elements)) {
        return false;
    }
    *b = DDS_TypeCodeSize_add(*b, elements);
    return true;
}

bool unionMin(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, bool headed, DDS_TypeCodeSizeMode mode, uint64_t *b)
{
    if (headed) {
        *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
    }
    const DDS_TypeCode *discriminator = nullptr;
    int32_t error = DDS_TypeCodeWalk_discriminatorType(tc, &discriminator);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "discriminator_type");
    }
    if (!addMin(walk, discriminator, headed ? 0 : *b, mode, b)) {
        return false;
    }
    if (mode.initialSample) {
        int32_t index = -1;
        if ((error = DDS_TypeCodeWalk_defaultIndex(tc, &index)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "default_index");
        }
        uint32_t selected = index < 0 ? 0 : (uint32_t)index;
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_memberType(tc, selected, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_type");
        }
        if (headed && !memberHeader(walk, tc, selected, type, b)) {
            return false;
        }
        if (!addMin(walk, type, headed ? 0 : *b, mode, b)) {
            return false;
        }
        /*
         * The case's body leaves the origin where it put it. A mutable union's writer then ends with an end
         * marker, from whose end what follows aligns; left out here, it leaves at least 4 bytes to spare, and
         * what follows counts from the union's own origin.
         */
        if (headed) {
            walk->originMoved = false;
        }
        return true;
    }
    uint32_t count = 0;
    if ((error = DDS_TypeCodeWalk_memberCount(tc, &count)) != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    DDS_TypeCodeSizeMode plain = {false, false, mode.headerless};
    uint64_t smallest = 0;
    DDS_TypeCodeSizeCases cases = {false};
    for (uint32_t i = 0; i == 0 || i < count; ++i) {
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_memberType(tc, i, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_type");
        }
        uint64_t size = 0;
        if (!DDS_TypeCodeSize_min(walk, type, (i == 0 || !headed) ? *b : 0, plain.initialSample, plain.headerless,
                                  &size)) {
            return false;
        }
        smallest = (i == 0 || size < smallest) ? size : smallest;
        if (!headed) {
            DDS_TypeCodeSize_addCase(&cases, walk, DDS_TypeCodeSize_add(*b, size));
        }
    }
    if (!headed) {
        /* A case that moved the origin moves it for what follows the union. */
        DDS_TypeCodeSize_endCases(&cases, walk, b);
        return true;
    }
    *b = DDS_TypeCodeSize_add(*b, smallest);
    *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4);
    /* The end marker is a header too: what follows the union aligns from its end, as the writer's does. */
    walk->originMoved = true;
    walk->originBack = 0;
    return true;
}

bool structMin(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, bool headed, DDS_TypeCodeSizeMode mode, uint64_t *b)
{
    uint32_t count = 0;
    int32_t error = DDS_TypeCodeWalk_memberCount(tc, &count);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    bool bodySeen = false;
    uint64_t origin = 0;
    /* A value type's base, walked just before, may have moved it already. */
    const bool aligned = !headed && !mode.headerless;
    if (aligned) {
        DDS_TypeCodeSize_takeOrigin(walk, *b, &origin, &bodySeen);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_memberType(tc, i, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_type");
        }
        if (mode.headerless) {
            if (!addMin(walk, type, *b, mode, b)) {
                return false;
            }
            continue;
        }
        bool required = false;
        if ((error = DDS_TypeCodeWalk_isMemberRequired(tc, i, &required)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_required");
        }
        if (headed) {
            /* An absent optional member of a mutable type leaves no trace. */
            if (required && !(memberHeader(walk, tc, i, type, b) && addMin(walk, type, 0, mode, b))) {
                return false;
            }
        } else if (!required) {
            /* Present or not, an optional member writes its header; what follows aligns from its body. */
            if (!memberHeader(walk, tc, i, type, b)) {
                return false;
            }
            origin = *b;
            bodySeen = true;
        } else {
            if (!addMin(walk, type, bodySeen ? *b - origin : *b, mode, b)) {
                return false;
            }
            DDS_TypeCodeSize_takeOrigin(walk, *b, &origin, &bodySeen);
        }
    }
    DDS_TypeCodeSize_leaveOrigin(walk, *b, origin, aligned && bodySeen);
    return true;
}

bool sparseMin(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t *b)
{
    uint32_t count = 0;
    int32_t error = DDS_TypeCodeWalk_memberCount(tc, &count);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool required = false;
        if ((error = DDS_TypeCodeWalk_isMemberRequired(tc, i, &required)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "is_member_required");
        }
        if (!required) {
            continue;
        }
        const DDS_TypeCode *type = nullptr;
        if ((error = DDS_TypeCodeWalk_representationType(tc, i, 0, &type)) != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "member_representation_type");
        }
        uint64_t size = 0;
        if (!DDS_TypeCodeSize_max(walk, type, 0, &size, nullptr)) {
            return false;
        }
        *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 4), size);
    }
    *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), 2);
    return true;
}

/* A string at its empty value; a raw kind adds nothing. */
bool textMin(DDS_TypeCodeSizeWalk *, const DDS_TypeCode *, DDS_TCKind kind, uint64_t, uint64_t *b, bool *)
{
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        *b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(*b, 4), kind == DDS_TK_WSTRING ? 8 : 5);
    }
    return true;
}

} // namespace

const DDS_TypeCodeSizeRules DDS_TypeCodeSize_g_minRules = {textMin, collectionMin, unionMin, structMin, sparseMin};

DDS_UnsignedLong DDS_TypeCode_get_type_serialized_min_size(const DDS_TypeCode *tc, DDS_Boolean, DDS_UnsignedShort,
                                                           DDS_UnsignedLong currentAlignment, DDS_Boolean initialSample,
                                                           DDS_Boolean headerless)
{
    DDS_TypeCodeSizeWalk walk = {__func__, 0};
    uint64_t size = 0;
    if (!DDS_TypeCodeSize_min(&walk, tc, currentAlignment, initialSample != 0, headerless != 0, &size)) {
        return 0;
    }
    return DDS_TypeCodeSize_result(size, 0);
}

DDS_UnsignedLong DDS_TypeCode_get_element_min_size(const DDS_TypeCode *tc, DDS_Boolean, DDS_UnsignedShort,
                                                   DDS_UnsignedLong currentAlignment)
{
    DDS_TypeCodeSizeWalk walk = {__func__, 0};
    uint64_t size = 0;
    return DDS_TypeCodeSize_min(&walk, tc, currentAlignment, false, true, &size) ? DDS_TypeCodeSize_result(size, 0) : 0;
}

DDS_UnsignedLong DDS_TypeCode_get_element_initial_size(const DDS_TypeCode *tc, DDS_Boolean, DDS_UnsignedShort,
                                                       DDS_UnsignedLong currentAlignment)
{
    DDS_TypeCodeSizeWalk walk = {__func__, 0};
    uint64_t size = 0;
    return DDS_TypeCodeSize_min(&walk, tc, currentAlignment, true, true, &size) ? DDS_TypeCodeSize_result(size, 0) : 0;
}
