#include "dds/dynamicdata/DynamicDataSearch.h"

#include <string.h>

#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const DDS_Long NO_MUTABLE_ID = 0x7FFFFFFF;

/* Logs a TypeCode error; true when there was one. */
bool tcFailed(DDS_TCError ex, const char *question)
{
    if (ex == DDS_TC_ERROR_NONE) {
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, question);
    return true;
}

DDS_TypeCode *declaringType(const DDS_DynamicDataSearch *self)
{
    return self->currentType != nullptr ? self->currentType : self->type;
}

bool hasMembers(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

bool isChain(DDS_TCKind kind)
{
    return kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

/* Follows content types while the kind is alias; none on error. */
DDS_TypeCode *resolveAliases(DDS_TypeCode *tc)
{
    while (tc != nullptr) {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
        if (tcFailed(ex, "kind")) {
            return nullptr;
        }
        if (kind != DDS_TK_ALIAS) {
            return tc;
        }
        tc = DDS_TypeCode_content_type(tc, &ex);
        if (tcFailed(ex, "content_type")) {
            return nullptr;
        }
    }
    return nullptr;
}

/* The base of a value or sparse type; none without one, and on error (logged). */
DDS_TypeCode *baseOf(const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &ex);
    if (tcFailed(ex, "concrete_base_type")) {
        return nullptr;
    }
    return base;
}

/* Member count of one level; -1 on error (logged). */
DDS_Long memberCount(const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (tcFailed(ex, "member_count")) {
        return -1;
    }
    return (DDS_Long)count;
}

/* Members declared by every base of tc (0 without base); -1 on error. */
DDS_Long baseTotal(const DDS_TypeCode *tc)
{
    DDS_TypeCode *base = baseOf(tc);
    if (base == nullptr) {
        return 0;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong total = DDS_TypeCode_total_member_count(base, &ex);
    if (tcFailed(ex, "total_member_count")) {
        return -1;
    }
    return (DDS_Long)total;
}

/* Forgets what belonged to the member the search stood on. */
void leaveMember(DDS_DynamicDataSearch *self)
{
    self->memberId = 0;
    self->reprIndex = 0;
    self->reprCount = -1;
}

} // namespace

void DDS_DynamicDataSearch_initialize(DDS_DynamicDataSearch *self, DDS_TypeCode *type)
{
    self->kind = DDS_TK_NULL;
    self->type = type;
    self->memberId = 0;
    self->memberIndex = -1;
    self->reprIndex = -1;
    self->reprCount = 0;
    self->currentType = nullptr;
    self->baseMemberCount = -1;
}

DDS_TCKind DDS_DynamicDataSearch_get_kind(DDS_DynamicDataSearch *self)
{
    if (self->kind != DDS_TK_NULL && self->kind != DDS_TK_ALIAS) {
        return self->kind;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self->type, &ex);
    if (tcFailed(ex, "kind")) {
        return DDS_TK_NULL;
    }
    while (kind == DDS_TK_ALIAS) {
        DDS_TypeCode *content = DDS_TypeCode_content_type(self->type, &ex);
        if (tcFailed(ex, "content_type")) {
            return DDS_TK_NULL;
        }
        self->type = content;
        kind = DDS_TypeCode_kind(self->type, &ex);
        if (tcFailed(ex, "kind")) {
            return DDS_TK_NULL;
        }
    }
    self->kind = kind;
    return kind;
}

DDS_Long DDS_DynamicDataSearch_get_member_id(DDS_DynamicDataSearch *self)
{
    if (self->memberId != 0) {
        return self->memberId;
    }
    if (self->memberIndex == -1) {
        return 0;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    switch (DDS_DynamicDataSearch_get_kind(self)) {
    case DDS_TK_NULL:
        return 0;
    case DDS_TK_UNION: {
        DDS_Long defaultIndex = DDS_TypeCode_default_index(self->type, &ex);
        if (tcFailed(ex, "default_index")) {
            return 0;
        }
        if (self->memberIndex == defaultIndex) {
            DDS_Long discriminator = DDS_TypeCode_get_default_discriminator(self->type, &ex);
            if (tcFailed(ex, "select default discriminator")) {
                return 0;
            }
            self->memberId = discriminator;
            return discriminator;
        }
        /* Several labels may select the member: the one the search stands on, not cached. */
        DDS_Long label = DDS_TypeCode_member_label(self->type, (DDS_UnsignedLong)self->memberIndex,
                                                   (DDS_UnsignedLong)self->reprIndex, &ex);
        return tcFailed(ex, "member_label") ? 0 : label;
    }
    case DDS_TK_VALUE:
        return self->currentType != nullptr ? self->baseMemberCount + self->memberIndex + 1 : 0;
    case DDS_TK_SPARSE: {
        if (self->currentType == nullptr) {
            return 0;
        }
        DDS_Long id = DDS_TypeCode_member_representation_id(self->currentType, (DDS_UnsignedLong)self->memberIndex,
                                                            (DDS_UnsignedLong)self->reprIndex, &ex);
        return tcFailed(ex, "member_representation_id") ? 0 : id;
    }
    default:
        return self->memberIndex + 1;
    }
}

DDS_Boolean DDS_DynamicDataSearch_is_legal_member_id(DDS_DynamicDataSearch *self, DDS_Long id)
{
    if (self->memberId != 0 || self->memberIndex == -1) {
        return self->memberId != 0 && self->memberId == id;
    }
    if (DDS_DynamicDataSearch_get_kind(self) != DDS_TK_UNION) {
        return DDS_DynamicDataSearch_get_member_id(self) == id;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long defaultIndex = DDS_TypeCode_default_index(self->type, &ex);
    if (tcFailed(ex, "default_index")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->memberIndex == defaultIndex) {
        DDS_Long found = DDS_TypeCode_find_member_by_label(self->type, id, &ex);
        if (tcFailed(ex, "find_member_by_label")) {
            return DDS_BOOLEAN_FALSE;
        }
        return found < 0 || found == defaultIndex;
    }
    DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(self->type, (DDS_UnsignedLong)self->memberIndex, &ex);
    if (tcFailed(ex, "member_label_count")) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_UnsignedLong j = 0; j < labels; ++j) {
        DDS_Long label = DDS_TypeCode_member_label(self->type, (DDS_UnsignedLong)self->memberIndex, j, &ex);
        if (tcFailed(ex, "member_label")) {
            return DDS_BOOLEAN_FALSE;
        }
        if (label == id) {
            self->reprIndex = (DDS_Long)j;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

const char *DDS_DynamicDataSearch_get_member_name(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1 || !hasMembers(DDS_DynamicDataSearch_get_kind(self))) {
        return nullptr;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const char *name = DDS_TypeCode_member_name(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
    return tcFailed(ex, "member_name") ? nullptr : name;
}

DDS_Long DDS_DynamicDataSearch_get_member_mutable_id(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1) {
        return NO_MUTABLE_ID;
    }
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
        return NO_MUTABLE_ID;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long id = DDS_TypeCode_member_id(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
    return tcFailed(ex, "member_id") ? NO_MUTABLE_ID : id;
}

DDS_TypeCode *DDS_DynamicDataSearch_get_member_type(DDS_DynamicDataSearch *self)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode *result = nullptr;
    switch (DDS_DynamicDataSearch_get_kind(self)) {
    case DDS_TK_NULL:
        return nullptr;
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
        if (self->memberIndex == -1) {
            return nullptr;
        }
        result = DDS_TypeCode_member_type(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
        if (tcFailed(ex, "member_type")) {
            return nullptr;
        }
        break;
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        result = DDS_TypeCode_content_type(self->type, &ex);
        if (tcFailed(ex, "content_type")) {
            return nullptr;
        }
        break;
    case DDS_TK_SPARSE:
        if (self->memberIndex == -1) {
            return nullptr;
        }
        result = DDS_TypeCode_member_representation_type(declaringType(self), (DDS_UnsignedLong)self->memberIndex,
                                                         (DDS_UnsignedLong)self->reprIndex, &ex);
        if (tcFailed(ex, "member_representation_type")) {
            return nullptr;
        }
        break;
    default:
        result = self->type;
        break;
    }
    return resolveAliases(result);
}

DDS_Boolean DDS_DynamicDataSearch_is_member_key(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    if ((kind != DDS_TK_STRUCT && !isChain(kind)) || !DDS_TypeCode_is_type_keyed(self->type)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Boolean key = DDS_TypeCode_is_member_key(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
    return tcFailed(ex, "is_member_key") ? DDS_BOOLEAN_FALSE : key;
}

DDS_Boolean DDS_DynamicDataSearch_is_member_required(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    if (kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE) {
        return DDS_BOOLEAN_FALSE;
    }
    if (kind != DDS_TK_SPARSE) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Boolean required =
        DDS_TypeCode_is_member_required(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
    return tcFailed(ex, "is_member_required") ? DDS_BOOLEAN_FALSE : required;
}

DDS_Boolean DDS_DynamicDataSearch_first_member(DDS_DynamicDataSearch *self)
{
    self->memberId = 0;
    self->memberIndex = 0;
    self->reprIndex = 0;
    self->reprCount = -1;
    if (!isChain(DDS_DynamicDataSearch_get_kind(self))) {
        return DDS_BOOLEAN_TRUE;
    }
    /* The first member is declared by the deepest base that declares any. */
    DDS_TypeCode *level = self->type;
    for (;;) {
        DDS_TypeCode *base = baseOf(level);
        if (base == nullptr) {
            break;
        }
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_UnsignedLong total = DDS_TypeCode_total_member_count(base, &ex);
        if (tcFailed(ex, "total_member_count") || total == 0) {
            break;
        }
        level = base;
    }
    self->currentType = level;
    self->baseMemberCount = 0;
    return memberCount(level) > 0;
}

DDS_Boolean DDS_DynamicDataSearch_next_member(DDS_DynamicDataSearch *self)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        return DDS_BOOLEAN_TRUE; /* elements are counted by the stream walker */
    }
    if (!hasMembers(kind) || self->memberIndex == -1) {
        self->memberIndex = -1;
        return DDS_BOOLEAN_FALSE;
    }
    leaveMember(self);
    ++self->memberIndex;
    if (self->currentType == nullptr) {
        if (self->memberIndex < memberCount(self->type)) {
            return DDS_BOOLEAN_TRUE;
        }
        self->memberIndex = -1;
        return DDS_BOOLEAN_FALSE;
    }
    for (;;) {
        DDS_Long count = memberCount(self->currentType);
        if (count < 0) {
            break;
        }
        if (self->memberIndex < count) {
            return DDS_BOOLEAN_TRUE;
        }
        if (self->currentType == self->type) {
            break;
        }
        /* Up one level: the type whose base is the one left. */
        DDS_TypeCode *derived = self->type;
        DDS_TypeCode *base = baseOf(derived);
        while (base != nullptr && base != self->currentType) {
            derived = base;
            base = baseOf(derived);
        }
        if (base == nullptr) {
            break; /* the current type is not in the chain */
        }
        self->baseMemberCount += count;
        self->currentType = derived;
        self->memberIndex = 0;
    }
    self->memberIndex = -1;
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicDataSearch_reset_index(DDS_DynamicDataSearch *self, DDS_Long position)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    if (!hasMembers(kind)) {
        return DDS_BOOLEAN_TRUE;
    }
    self->memberId = 0;
    self->memberIndex = -1;
    self->reprIndex = -1;
    self->reprCount = 0;
    if (position < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!isChain(kind)) {
        if (self->baseMemberCount == -1) {
            self->baseMemberCount = 0;
        }
        self->currentType = nullptr;
        DDS_Long count = memberCount(self->type);
        if (count < 0 || position >= self->baseMemberCount + count) {
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        DDS_Long count = self->currentType != nullptr ? memberCount(self->currentType) : -1;
        if (self->baseMemberCount == -1 || count < 0 || position >= self->baseMemberCount + count) {
            self->currentType = self->type;
            self->baseMemberCount = baseTotal(self->type);
            count = memberCount(self->type);
            if (self->baseMemberCount < 0 || count < 0) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        if (position >= self->baseMemberCount + count) {
            return DDS_BOOLEAN_FALSE;
        }
        while (position < self->baseMemberCount) {
            DDS_TypeCode *base = baseOf(self->currentType);
            DDS_Long baseCount = base != nullptr ? memberCount(base) : -1;
            if (baseCount < 0) {
                return DDS_BOOLEAN_FALSE;
            }
            self->currentType = base;
            self->baseMemberCount -= baseCount;
        }
    }
    self->reprIndex = 0;
    self->memberIndex = position - self->baseMemberCount;
    return DDS_BOOLEAN_TRUE;
}

namespace {

/* Finds a member by name (id 0) or, in sparse types, by id, in the type then its bases. */
bool findInChain(DDS_DynamicDataSearch *self, DDS_TCKind kind, const char *name, DDS_Long id)
{
    DDS_TypeCode *level = self->type;
    DDS_Long index = -1;
    while (level != nullptr) {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        if (id == 0) {
            index = DDS_TypeCode_find_member_by_name(level, name, &ex);
            if (tcFailed(ex, "find_member_by_name")) {
                return false;
            }
        } else {
            DDS_Long repr = -1;
            index = DDS_TypeCode_find_member_by_id(level, &repr, id, &ex);
            if (tcFailed(ex, "find_member_by_id")) {
                return false;
            }
            self->reprIndex = repr;
        }
        if (index >= 0 || !isChain(kind)) {
            break;
        }
        level = baseOf(level);
    }
    if (index < 0 || level == nullptr) {
        self->currentType = nullptr;
        self->reprIndex = -1;
        return false;
    }
    self->currentType = level;
    self->baseMemberCount = baseTotal(level);
    if (self->baseMemberCount < 0) {
        return false;
    }
    self->memberIndex = index;
    return true;
}

bool nameMatches(DDS_DynamicDataSearch *self, const char *name)
{
    if (name == nullptr) {
        return true;
    }
    const char *actual = DDS_DynamicDataSearch_get_member_name(self);
    return actual != nullptr && strcmp(actual, name) == 0;
}

} // namespace

DDS_Boolean DDS_DynamicDataSearch_find_in_type(DDS_DynamicDataSearch *self, const char *name, DDS_Long id)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(self);
    self->reprIndex = -1;
    self->memberId = id;
    self->memberIndex = -1;
    self->reprCount = 0;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        if (id == 0) {
            if (name == nullptr || !findInChain(self, kind, name, 0)) {
                return DDS_BOOLEAN_FALSE;
            }
            if (kind == DDS_TK_SPARSE) {
                self->memberId = 0; /* depends on the representation, not yet chosen */
                self->reprCount = -1;
            } else {
                self->memberId = (kind == DDS_TK_VALUE ? self->baseMemberCount : 0) + self->memberIndex + 1;
            }
            self->reprIndex = 0;
            return DDS_BOOLEAN_TRUE;
        }
        if (kind == DDS_TK_SPARSE) {
            if (!findInChain(self, kind, nullptr, id)) {
                return DDS_BOOLEAN_FALSE;
            }
            self->reprCount = -1;
        } else {
            if (id <= 0 || !DDS_DynamicDataSearch_reset_index(self, id - 1)) {
                self->memberId = id;
                return DDS_BOOLEAN_FALSE;
            }
            self->memberId = id;
        }
        return nameMatches(self, name);
    case DDS_TK_UNION: {
        DDS_Long index = -1;
        if (id != 0 || name == nullptr) {
            index = DDS_TypeCode_find_member_by_label(self->type, id, &ex);
            if (tcFailed(ex, "find_member_by_label")) {
                return DDS_BOOLEAN_FALSE;
            }
            if (index < 0) {
                index = DDS_TypeCode_default_index(self->type, &ex);
                if (tcFailed(ex, "default_index")) {
                    return DDS_BOOLEAN_FALSE;
                }
            }
        } else {
            index = DDS_TypeCode_find_member_by_name(self->type, name, &ex);
            if (tcFailed(ex, "find_member_by_name")) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        self->reprIndex = 0;
        if (index < 0) {
            return DDS_BOOLEAN_FALSE;
        }
        self->memberIndex = index;
        return id != 0 ? nameMatches(self, name) : DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        if (name != nullptr || id <= 0) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_UnsignedLong limit = 0;
        if (kind == DDS_TK_SEQUENCE) {
            limit = DDS_TypeCode_length(self->type, &ex);
            if (tcFailed(ex, "length")) {
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            limit = DDS_TypeCode_element_count(self->type, &ex);
            if (tcFailed(ex, "element_count")) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        if ((DDS_UnsignedLong)id > limit) {
            return DDS_BOOLEAN_FALSE;
        }
        self->memberIndex = 0;
        self->reprIndex = 0;
        return DDS_BOOLEAN_TRUE;
    }
    default:
        return name == nullptr && id == 0;
    }
}

DDS_Long DDS_DynamicDataSearch_get_representation_count(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1) {
        return 0;
    }
    if (self->reprCount != -1) {
        return self->reprCount;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedShort count =
        DDS_TypeCode_member_representation_count(declaringType(self), (DDS_UnsignedLong)self->memberIndex, &ex);
    if (tcFailed(ex, "member_representation_count")) {
        return 0;
    }
    self->reprCount = count;
    return count;
}

void DDS_DynamicDataSearch_first_representation(DDS_DynamicDataSearch *self)
{
    if (self->memberIndex == -1) {
        return;
    }
    DDS_DynamicDataSearch_get_representation_count(self);
    self->reprIndex = 0;
}

DDS_Boolean DDS_DynamicDataSearch_next_representation(DDS_DynamicDataSearch *self)
{
    DDS_Long count = DDS_DynamicDataSearch_get_representation_count(self);
    if (self->memberIndex == -1 || count == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    self->memberId = 0;
    ++self->reprIndex;
    if (self->reprIndex >= count) {
        self->reprIndex = -1;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_DynamicDataSearch_choose_representation_of_typeI(DDS_DynamicDataSearch *self, DDS_TypeCode *tc)
{
    DDS_DynamicDataSearch_first_representation(self);
    if (self->memberIndex == -1) {
        return nullptr;
    }
    do {
        DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(self);
        if (memberType == nullptr) {
            return nullptr;
        }
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_Boolean equal = DDS_TypeCode_equal(memberType, tc, &ex);
        if (tcFailed(ex, "equal")) {
            return nullptr;
        }
        if (equal) {
            DDS_Long id = DDS_TypeCode_member_representation_id(
                declaringType(self), (DDS_UnsignedLong)self->memberIndex, (DDS_UnsignedLong)self->reprIndex, &ex);
            if (tcFailed(ex, "member_representation_id")) {
                return nullptr;
            }
            self->memberId = id;
            return tc;
        }
    } while (DDS_DynamicDataSearch_next_representation(self));
    return nullptr;
}

DDS_Boolean DDS_DynamicDataSearch_enter_member(DDS_DynamicDataSearch *self, DDS_DynamicDataSearchState *state)
{
    state->kind = self->kind;
    state->type = self->type;
    state->memberId = self->memberId;
    state->memberIndex = self->memberIndex;
    state->reprIndex = self->reprIndex;
    state->currentType = self->currentType;
    state->baseMemberCount = self->baseMemberCount;
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(self);
    if (memberType == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->type = memberType;
    self->kind = DDS_TK_NULL;
    self->currentType = nullptr;
    self->baseMemberCount = -1;
    return DDS_DynamicDataSearch_first_member(self);
}

void DDS_DynamicDataSearch_restore(DDS_DynamicDataSearch *self, const DDS_DynamicDataSearchState *state)
{
    self->kind = state->kind;
    self->type = state->type;
    self->memberId = state->memberId;
    self->memberIndex = state->memberIndex;
    self->reprIndex = state->reprIndex;
    self->currentType = state->currentType;
    self->baseMemberCount = state->baseMemberCount;
    self->reprCount = -1;
}
