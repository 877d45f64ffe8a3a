#include <string.h>

#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "osapi/Heap.h"

DDS_SqlTypeSupportGlobalUnionMap *DDS_SqlTypeSupportGlobalUnionMap_new(void)
{
    DDS_SqlTypeSupportGlobalUnionMap *map = nullptr;
    QELOsapiHeap_allocateStructure(&map, DDS_SqlTypeSupportGlobalUnionMap);
    return map;
}

void DDS_SqlTypeSupportGlobalUnionMap_delete(DDS_SqlTypeSupportGlobalUnionMap *self)
{
    if (self == nullptr) {
        return;
    }
    for (DDS_UnsignedLong i = 0; i < self->slotCount; ++i) {
        if (self->tables[i] != nullptr) {
            QELOsapiHeap_freeArray(self->tables[i]);
        }
    }
    if (self->tables != nullptr) {
        QELOsapiHeap_freeArray(self->tables);
    }
    QELOsapiHeap_freeStructure(self);
}

DDS_SqlTypeSupport_DynamicTypeLabel *
DDS_SqlTypeSupportGlobalUnionMap_addLabelTable(DDS_SqlTypeSupportGlobalUnionMap *self, DDS_UnsignedLong entryCount)
{
    if (self == nullptr || entryCount == 0) {
        return nullptr;
    }
    DDS_SqlTypeSupport_DynamicTypeLabel **tables = self->tables;
    if (QELOsapiHeap_reallocateArray(&tables, (uint64_t)self->slotCount + 1, DDS_SqlTypeSupport_DynamicTypeLabel *) ==
        nullptr) {
        return nullptr;
    }
    self->tables = tables;
    /* The new slot stays null until its table exists, so deleting the map never frees garbage. */
    self->tables[self->slotCount] = nullptr;
    ++self->slotCount;
    DDS_SqlTypeSupport_DynamicTypeLabel *table = nullptr;
    if (QELOsapiHeap_allocateArray(&table, entryCount, DDS_SqlTypeSupport_DynamicTypeLabel) == nullptr) {
        return nullptr;
    }
    self->tables[self->slotCount - 1] = table;
    ++self->tableCount;
    return table;
}

DDS_Boolean DDS_SqlTypeSupport_readDiscriminator(DDS_TCKind kind, const void *value, DDS_Long *result)
{
    if (value == nullptr || result == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_SHORT: {
        int16_t v;
        memcpy(&v, value, sizeof(v));
        *result = v;
        break;
    }
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM: {
        int32_t v;
        memcpy(&v, value, sizeof(v));
        *result = v;
        break;
    }
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: {
        uint16_t v;
        memcpy(&v, value, sizeof(v));
        *result = v;
        break;
    }
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: {
        /* Labels are 32-bit: a wider discriminator selects by its low word, as the interpreter reads it. */
        uint64_t v;
        memcpy(&v, value, sizeof(v));
        *result = (DDS_Long)(uint32_t)v;
        break;
    }
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET:
        *result = *(const uint8_t *)value;
        break;
    case DDS_TK_CHAR:
        *result = *(const int8_t *)value;
        break;
    default:
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_SqlTypeSupport_findUnionLabel(const DDS_SqlTypeSupport_DynamicTypeLabel *table, DDS_Long value)
{
    if (table == nullptr || table[0].value <= 0) {
        return -1;
    }
    DDS_Long low = 1;
    DDS_Long high = table[0].value;
    while (low <= high) {
        DDS_Long middle = low + (high - low) / 2;
        if (table[middle].value == value) {
            return table[middle].memberIndex;
        }
        if (table[middle].value < value) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}
