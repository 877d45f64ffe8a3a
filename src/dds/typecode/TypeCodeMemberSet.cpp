#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeMemberSetI.h"
#include "osapi/Heap.h"

namespace {

uint32_t hashName(const char *name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *c = (const unsigned char *)name; *c != '\0'; ++c) {
        hash = (hash ^ *c) * 16777619u;
    }
    return hash;
}

uint32_t hashId(DDS_Long id)
{
    return (uint32_t)id * 2654435761u;
}

void put(uint32_t *table, uint32_t capacity, uint32_t hash, uint32_t index)
{
    uint32_t slot = hash & (capacity - 1);
    while (table[slot] != 0) {
        slot = (slot + 1) & (capacity - 1);
    }
    table[slot] = index + 1;
}

void insert(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc, uint32_t index)
{
    const DDS_TypeCode_Member *member = &tc->members[index];
    if (member->name != nullptr) {
        put(self->names, self->capacity, hashName(member->name), index);
    }
    /* Enumerators have no member ids: one shared id would make every probe walk them all. */
    if ((tc->kind & QEL_CDR_TYPECODE_KIND_MASK) != DDS_TK_ENUM) {
        put(self->ids, self->capacity, hashId(member->id), index);
    }
}

/* Tables for the TypeCode's members and one more; false when they cannot be had (the caller then walks). */
bool rebuild(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc)
{
    uint32_t capacity = 16;
    while (capacity < 2u * (tc->memberCount + 1u) && capacity < 0x80000000u) {
        capacity *= 2;
    }
    DDS_TypeCodeMemberSet_clear(self);
    QELOsapiHeap_allocateArray(&self->names, capacity, uint32_t);
    QELOsapiHeap_allocateArray(&self->ids, capacity, uint32_t);
    if (self->names == nullptr || self->ids == nullptr) {
        DDS_TypeCodeMemberSet_clear(self);
        return false;
    }
    self->capacity = capacity;
    self->typeCode = tc;
    self->memberCount = tc->memberCount;
    for (uint32_t i = 0; i < tc->memberCount; ++i) {
        insert(self, tc, i);
    }
    return true;
}

} // namespace

void DDS_TypeCodeMemberSet_clear(DDS_TypeCodeMemberSet *self)
{
    if (self->names != nullptr) {
        QELOsapiHeap_freeArray(self->names);
    }
    if (self->ids != nullptr) {
        QELOsapiHeap_freeArray(self->ids);
    }
    memset(self, 0, sizeof(*self));
}

bool DDS_TypeCodeMemberSet_sync(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc)
{
    if (self->typeCode == tc && self->memberCount == tc->memberCount && self->capacity >= 2u * (tc->memberCount + 1u)) {
        return true;
    }
    return rebuild(self, tc);
}

bool DDS_TypeCodeMemberSet_hasName(const DDS_TypeCodeMemberSet *self, const char *name)
{
    for (uint32_t slot = hashName(name) & (self->capacity - 1); self->names[slot] != 0;
         slot = (slot + 1) & (self->capacity - 1)) {
        const char *other = self->typeCode->members[self->names[slot] - 1].name;
        if (other != nullptr && strcmp(other, name) == 0) {
            return true;
        }
    }
    return false;
}

bool DDS_TypeCodeMemberSet_hasId(const DDS_TypeCodeMemberSet *self, DDS_Long id)
{
    for (uint32_t slot = hashId(id) & (self->capacity - 1); self->ids[slot] != 0;
         slot = (slot + 1) & (self->capacity - 1)) {
        if (self->typeCode->members[self->ids[slot] - 1].id == id) {
            return true;
        }
    }
    return false;
}

void DDS_TypeCodeMemberSet_added(DDS_TypeCodeMemberSet *self, const DDS_TypeCode *tc)
{
    if (self->typeCode != tc || self->memberCount + 1 != tc->memberCount) {
        DDS_TypeCodeMemberSet_clear(self);
        return;
    }
    insert(self, tc, self->memberCount);
    self->memberCount = tc->memberCount;
}
