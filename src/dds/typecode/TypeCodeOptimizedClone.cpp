#include <string.h>

#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

/*
 * A plain tree tuned for member access, read from either form only through
 * the accessors: every aggregated and enum type indexed, representations
 * explicit, shareable types shared. With resolveAliases the aliases go (a
 * clone of an alias is its target bearing the alias's name) and member
 * pointer flags are dropped.
 */
namespace {

struct CloneWalk {
    DDS_TypeCodeFactory *factory;
    bool resolveAliases;
    DDS_TCError *ex;
};

DDS_TypeCode *cloneOptimized(CloneWalk &walk, const DDS_TypeCode *in, int depth);

bool indexedKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_VALUE ||
           kind == DDS_TK_SPARSE;
}

bool namedKind(DDS_TCKind kind)
{
    return indexedKind(kind) || kind == DDS_TK_ALIAS;
}

/* An accessor's failure is the clone's: its error stays in ex. */
bool readOk(const CloneWalk &walk)
{
    return *walk.ex == DDS_TC_ERROR_NONE;
}

bool fail(CloneWalk &walk, DDS_TCError error)
{
    *walk.ex = error;
    return false;
}

bool duplicate(CloneWalk &walk, char **slot, const char *text, const char *what)
{
    size_t length = strlen(text);
    if (QELOsapiHeap_allocateString(slot, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, what);
        return fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
    }
    memcpy(*slot, text, length + 1);
    return true;
}

/* A shareable type by pointer, any other cloned the same way. */
bool store(CloneWalk &walk, DDS_TypeCode **slot, DDS_TypeCode *type, const char *what, int depth)
{
    if (!readOk(walk)) {
        return false;
    }
    if (DDS_TypeCode_is_shareable(type)) {
        *slot = type;
        return true;
    }
    *slot = cloneOptimized(walk, type, depth + 1);
    if (*slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, what);
        return false;
    }
    return true;
}

bool cloneMember(CloneWalk &walk, const DDS_TypeCode *in, DDS_TCKind kind, DDS_UnsignedLong i, DDS_TypeCode *out,
                 int depth)
{
    DDS_TypeCode_Member *member = &out->members[i];
    const char *name = DDS_TypeCode_member_name(in, i, walk.ex);
    if (!readOk(walk)) {
        return false;
    }
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "members");
        return fail(walk, DDS_TC_ERROR_BAD_ARGUMENT);
    }
    if (!duplicate(walk, &member->name, name, "allocating member name")) {
        return false;
    }
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        member->flags = DDS_TypeCode_member_flags(in, i, walk.ex);
        if (readOk(walk) && kind != DDS_TK_STRUCT) {
            member->visibility = DDS_TypeCode_member_visibility(in, i, walk.ex);
        }
        if (!readOk(walk)) {
            return false;
        }
    } else if (kind == DDS_TK_UNION) {
        DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(in, i, walk.ex);
        if (!readOk(walk)) {
            return false;
        }
        if (labels > 1) {
            if (QELOsapiHeap_reallocateTyped(&member->labels, QELOsapiHeap_arraySize(labels, sizeof(int32_t)), -1,
                                             QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray",
                                             QEL_OSAPI_HEAP_TAG_ARRAY, "QELCdrLong") == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
                return fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
            }
            for (DDS_UnsignedLong j = 0; j < labels && readOk(walk); ++j) {
                member->labels[j] = DDS_TypeCode_member_label(in, i, j, walk.ex);
            }
        } else if (labels == 1) {
            member->label = DDS_TypeCode_member_label(in, i, 0, walk.ex);
        }
        member->labelCount = labels;
        if (!readOk(walk)) {
            return false;
        }
    } else {
        /* An enumerator is its name and ordinal. */
        member->ordinal = DDS_TypeCode_member_ordinal(in, i, walk.ex);
        return readOk(walk);
    }
    DDS_UnsignedShort count = DDS_TypeCode_member_representation_count(in, i, walk.ex);
    if (!readOk(walk)) {
        return false;
    }
    if (count == 0) {
        count = 1;
    }
    if (count > 1) {
        if (QELOsapiHeap_allocateArray(&member->representations, count, DDS_TypeCode_Representation) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating representations");
            return fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
        }
        memset(static_cast<void *>(member->representations), 0, sizeof(DDS_TypeCode_Representation) * count);
    }
    member->representationCount = count;
    for (DDS_UnsignedShort k = 0; k < count; ++k) {
        int32_t id = DDS_TypeCode_member_representation_id(in, i, k, walk.ex);
        DDS_Boolean isPointer = DDS_BOOLEAN_FALSE;
        if (readOk(walk) && !walk.resolveAliases) {
            isPointer = DDS_TypeCode_member_representation_is_pointer(in, i, k, walk.ex);
        }
        int16_t bits = -1;
        if (readOk(walk) && kind != DDS_TK_UNION && DDS_TypeCode_member_representation_is_bitfield(in, i, k, walk.ex)) {
            bits = DDS_TypeCode_member_representation_bits(in, i, k, walk.ex);
        }
        DDS_TypeCode *type = readOk(walk) ? DDS_TypeCode_member_representation_type(in, i, k, walk.ex) : nullptr;
        DDS_TypeCode **slot = count == 1 ? &member->type : &member->representations[k].type;
        if (!store(walk, slot, type, "cloning member type code", depth)) {
            return false;
        }
        if (count > 1) {
            member->representations[k].id = id;
            member->representations[k].isPointer = isPointer;
            member->representations[k].bits = bits;
        }
        /*
         * The member's own fields are representation 0 whatever the count: its
         * type is what the member type reads and what its annotations derive
         * from. With an array, the member holds a copy of its own.
         */
        if (k == 0) {
            if (count > 1 && !store(walk, &member->type, type, "cloning member type code", depth)) {
                return false;
            }
            member->id = id;
            member->isPointer = isPointer;
            member->bits = bits;
        }
    }
    if (!QELCdrTypeCode_copyMemberAnnotations(out, in, i)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "memberAnnotations");
        return fail(walk, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return true;
}

/* Everything after the record exists; false leaves the error in ex. */
bool fill(CloneWalk &walk, const DDS_TypeCode *in, DDS_TCKind kind, const char *name, DDS_TypeCode *out, int depth)
{
    if (name != nullptr && !duplicate(walk, &out->name, name, "allocating name")) {
        return false;
    }
    DDS_TCError error = DDS_TypeCode_copyAnnotationFlags(out, in);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "type code annotation flags");
        return fail(walk, error);
    }
    switch (kind) {
    case DDS_TK_UNION:
        out->defaultIndex = DDS_TypeCode_default_index(in, walk.ex);
        if (readOk(walk) &&
            !store(walk, &out->contentType, DDS_TypeCode_discriminator_type(in, walk.ex), "cloning type code", depth)) {
            return false;
        }
        break;
    case DDS_TK_ALIAS: {
        out->isPointer = DDS_TypeCode_is_alias_pointer(in, walk.ex);
        if (!readOk(walk)) {
            return false;
        }
        const QELCdrTypeCodeAnnotations *annotations = QELCdrTypeCode_getAnnotations(const_cast<DDS_TypeCode *>(in));
        if (annotations != nullptr && !QELCdrTypeCodeAnnotations_copy(&out->annotations, annotations)) {
            return false;
        }
    }
        [[fallthrough]];
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        if (!store(walk, &out->contentType, DDS_TypeCode_content_type(in, walk.ex), "cloning type code", depth)) {
            return false;
        }
        break;
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE: {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(in, walk.ex);
        if (!store(walk, &out->contentType, base != nullptr ? base : DDS_TypeCode_null(), "cloning type code", depth)) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    if (kind == DDS_TK_STRING || kind == DDS_TK_SEQUENCE || kind == DDS_TK_WSTRING || kind == DDS_TK_RAW ||
        kind == DDS_TK_RAW_KEYED) {
        out->length = DDS_TypeCode_length(in, walk.ex);
        if (!readOk(walk)) {
            return false;
        }
    }
    if (indexedKind(kind)) {
        DDS_UnsignedLong count = DDS_TypeCode_member_count(in, walk.ex);
        if (!readOk(walk)) {
            return false;
        }
        if (count != 0) {
            if (QELOsapiHeap_allocateArray(&out->members, count, DDS_TypeCode_Member) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating members");
                return fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
            }
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                DDS_TypeCodeMember_initialize(&out->members[i]);
            }
            out->memberCount = count;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (!cloneMember(walk, in, kind, i, out, depth)) {
                return false;
            }
        }
    }
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        out->typeModifier = DDS_TypeCode_type_modifier(in, walk.ex);
        if (!readOk(walk)) {
            return false;
        }
    }
    if (kind == DDS_TK_ARRAY) {
        DDS_UnsignedLong dimensions = DDS_TypeCode_array_dimension_count(in, walk.ex);
        if (readOk(walk) && dimensions < 2) {
            out->length = DDS_TypeCode_array_dimension(in, 0, walk.ex);
            out->dimensionCount = 1;
        } else if (readOk(walk)) {
            if (QELOsapiHeap_allocateArray(&out->dimensions, dimensions, DDS_UnsignedLong) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating dimensions array");
                return fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
            }
            out->dimensionCount = dimensions;
            for (DDS_UnsignedLong i = 0; i < dimensions && readOk(walk); ++i) {
                out->dimensions[i] = DDS_TypeCode_array_dimension(in, i, walk.ex);
            }
        }
        if (!readOk(walk)) {
            return false;
        }
    }
    if (!QELCdrTypeCode_copyAnnotations(out, in)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
        return fail(walk, DDS_TC_ERROR_BAD_TYPECODE);
    }
    if (indexedKind(kind)) {
        DDS_IndexedTypeCode *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(out);
        indexed->index = DDS_TypeCodeIndex_new(out);
        if (indexed->index == nullptr) {
            /* Usable without: its users search linearly. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "typecode index");
        }
    }
    return true;
}

DDS_TypeCode *cloneOptimized(CloneWalk &walk, const DDS_TypeCode *in, int depth)
{
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
        fail(walk, DDS_TC_ERROR_BAD_TYPECODE);
        return nullptr;
    }
    DDS_TCKind kind = DDS_TypeCode_kind(in, walk.ex);
    if (!readOk(walk)) {
        return nullptr;
    }
    const char *name = nullptr;
    if (namedKind(kind)) {
        name = DDS_TypeCode_name(in, walk.ex);
        if (!readOk(walk)) {
            return nullptr;
        }
    }
    for (int hops = 0; walk.resolveAliases && kind == DDS_TK_ALIAS; ++hops) {
        if (hops > QEL_CDR_TYPECODE_MAX_DEPTH) {
            fail(walk, DDS_TC_ERROR_BAD_TYPECODE);
            return nullptr;
        }
        in = DDS_TypeCode_content_type(in, walk.ex);
        kind = readOk(walk) ? DDS_TypeCode_kind(in, walk.ex) : DDS_TK_NULL;
        if (!readOk(walk)) {
            return nullptr;
        }
    }
    DDS_TypeCode *primitive = DDS_TypeCodeFactory_get_primitive_tc(walk.factory, (uint32_t)kind);
    if (primitive != nullptr) {
        return primitive;
    }
    DDS_TypeCode *out = DDS_TypeCode_create_typecodeI(indexedKind(kind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, kind);
    if (out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        fail(walk, DDS_TC_ERROR_OUT_OF_MEMORY);
        return nullptr;
    }
    if (!fill(walk, in, kind, name, out, depth)) {
        DDS_TCError ignored = DDS_TC_ERROR_NONE;
        DDS_TypeCodeFactory_delete_tc(walk.factory, out, &ignored);
        return nullptr;
    }
    return out;
}

} // namespace

DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn,
                                                      DDS_Boolean resolveAliases, DDS_TCError *ex)
{
    DDS_TCError local = DDS_TC_ERROR_NONE;
    CloneWalk walk = {self, resolveAliases != 0, ex != nullptr ? ex : &local};
    *walk.ex = DDS_TC_ERROR_NONE;
    if (self == nullptr || tcIn == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "tc_in");
        *walk.ex = DDS_TC_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    return cloneOptimized(walk, tcIn, 0);
}
