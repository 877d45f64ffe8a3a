#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATASEARCH_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATASEARCH_H

#include <stdint.h>

#include "dds/typecode/TypeCode.h"

/*
 * The type-side cursor of the first-generation stream walk: where the walker
 * stands in the type (member, representation, base in a value chain). Its
 * user sets it up with DDS_DynamicDataSearch_initialize.
 */
struct DDS_DynamicDataSearch {
    DDS_TCKind kind;           /* aliases resolved; 0 until first asked */
    DDS_TypeCode *type;        /* replaced by the alias-resolved type when the kind is first asked */
    DDS_Long memberId;         /* cached; 0 when not yet known */
    DDS_Long memberIndex;      /* -1 when there is none */
    DDS_Long reprIndex;        /* sparse: representation; union: label index; -1 none */
    DDS_Long reprCount;        /* -1 when not yet known */
    DDS_TypeCode *currentType; /* value/sparse: the base that declares the current member */
    DDS_Long baseMemberCount;  /* members declared by the bases of currentType; -1 unknown */
};

/* A saved search, to descend into a member and come back. */
struct DDS_DynamicDataSearchState {
    DDS_TCKind kind;
    DDS_TypeCode *type;
    DDS_Long memberId;
    DDS_Long memberIndex;
    DDS_Long reprIndex;
    DDS_TypeCode *currentType;
    DDS_Long baseMemberCount;
};

void DDS_DynamicDataSearch_initialize(DDS_DynamicDataSearch *self, DDS_TypeCode *type);
DDS_TCKind DDS_DynamicDataSearch_get_kind(DDS_DynamicDataSearch *self);
DDS_Long DDS_DynamicDataSearch_get_member_id(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_is_legal_member_id(DDS_DynamicDataSearch *self, DDS_Long id);
const char *DDS_DynamicDataSearch_get_member_name(DDS_DynamicDataSearch *self);
DDS_Long DDS_DynamicDataSearch_get_member_mutable_id(DDS_DynamicDataSearch *self);
DDS_TypeCode *DDS_DynamicDataSearch_get_member_type(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_is_member_key(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_is_member_required(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_first_member(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_next_member(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_reset_index(DDS_DynamicDataSearch *self, DDS_Long position);
DDS_Boolean DDS_DynamicDataSearch_find_in_type(DDS_DynamicDataSearch *self, const char *name, DDS_Long id);
DDS_Long DDS_DynamicDataSearch_get_representation_count(DDS_DynamicDataSearch *self);
void DDS_DynamicDataSearch_first_representation(DDS_DynamicDataSearch *self);
DDS_Boolean DDS_DynamicDataSearch_next_representation(DDS_DynamicDataSearch *self);
DDS_TypeCode *DDS_DynamicDataSearch_choose_representation_of_typeI(DDS_DynamicDataSearch *self, DDS_TypeCode *tc);
DDS_Boolean DDS_DynamicDataSearch_enter_member(DDS_DynamicDataSearch *self, DDS_DynamicDataSearchState *state);
void DDS_DynamicDataSearch_restore(DDS_DynamicDataSearch *self, const DDS_DynamicDataSearchState *state);

#endif
