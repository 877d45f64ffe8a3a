#include <string.h>

#include <algorithm>

#include "dds/typecode/TypeCodeI.h"
#include "osapi/Heap.h"

namespace {

/* Byte-wise with unsigned bytes, as strcmp orders: "B" before "a", a prefix before its extensions. */
bool nameBefore(const DDS_TypeIndexNameEntry &a, const DDS_TypeIndexNameEntry &b)
{
    return strcmp(a.name, b.name) < 0;
}

template <typename Entry, typename Key, typename KeyOf, typename Compare>
DDS_Long bisect(const Entry *table, int32_t count, Key key, KeyOf keyOf, Compare compare)
{
    if (table == nullptr || count <= 0) {
        return -1;
    }
    int32_t lower = 0;
    int32_t upper = count - 1;
    while (lower <= upper) {
        int32_t middle = lower + (upper - lower) / 2;
        int c = compare(keyOf(table[middle]), key);
        if (c < 0) {
            lower = middle + 1;
        } else if (c > 0) {
            upper = middle - 1;
        } else {
            return table[middle].index;
        }
    }
    return -1;
}

int compareLong(int32_t a, int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

/* Number of value entries, read through the accessors; false when a read fails. */
bool countValues(const DDS_TypeCode *tc, DDS_TCKind kind, uint32_t count, int32_t *values)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    uint64_t total = 0;
    if (kind == DDS_TK_UNION) {
        DDS_Long defaultIndex = DDS_TypeCode_default_index(tc, &error);
        for (uint32_t i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
            if ((DDS_Long)i != defaultIndex) {
                total += DDS_TypeCode_member_label_count(tc, i, &error);
            }
        }
    } else if (kind == DDS_TK_ENUM) {
        total = count;
    } else if (kind == DDS_TK_SPARSE) {
        for (uint32_t i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
            total += DDS_TypeCode_effectiveRepresentationCountI(tc, kind, i, &error);
        }
    }
    if (error != DDS_TC_ERROR_NONE || total > 0x7FFFFFFF) {
        return false;
    }
    *values = (int32_t)total;
    return true;
}

bool fill(const DDS_TypeCode *tc, DDS_TCKind kind, uint32_t count, DDS_TypeCodeIndex *index)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_Long defaultIndex = kind == DDS_TK_UNION ? DDS_TypeCode_default_index(tc, &error) : -1;
    int32_t next = 0;
    for (uint32_t i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
        const char *name = DDS_TypeCode_member_name(tc, i, &error);
        if (error != DDS_TC_ERROR_NONE) {
            break;
        }
        index->names[i].name = name;
        index->names[i].index = (int32_t)i;
        if (index->values != nullptr) {
            if (kind == DDS_TK_UNION && (DDS_Long)i != defaultIndex) {
                DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(tc, i, &error);
                for (DDS_UnsignedLong j = 0; error == DDS_TC_ERROR_NONE && j < labels; ++j) {
                    index->values[next].value = DDS_TypeCode_member_label(tc, i, j, &error);
                    index->values[next++].index = (int32_t)i;
                }
            } else if (kind == DDS_TK_ENUM) {
                index->values[next].value = DDS_TypeCode_member_ordinal(tc, i, &error);
                index->values[next++].index = (int32_t)i;
            } else if (kind == DDS_TK_SPARSE) {
                DDS_UnsignedLong representations = DDS_TypeCode_effectiveRepresentationCountI(tc, kind, i, &error);
                for (DDS_UnsignedLong j = 0; error == DDS_TC_ERROR_NONE && j < representations; ++j) {
                    index->values[next].value = DDS_TypeCode_member_representation_id(tc, i, j, &error);
                    index->values[next++].index = (int32_t)i;
                }
            }
        }
        if (error == DDS_TC_ERROR_NONE && index->memberIds != nullptr) {
            index->memberIds[i].id = DDS_TypeCode_member_id(tc, i, &error);
            index->memberIds[i].index = (int32_t)i;
        }
    }
    return error == DDS_TC_ERROR_NONE && next == index->valueCount;
}

} // namespace

DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return nullptr;
    }
    uint32_t count = DDS_TypeCode_member_count(tc, &error);
    if (error != DDS_TC_ERROR_NONE || count > 0x7FFFFFFF) {
        return nullptr;
    }
    DDS_TypeCodeIndex *index = nullptr;
    if (QELOsapiHeap_allocateStructure(&index, struct DDS_TypeCodeIndex) == nullptr) {
        return nullptr;
    }
    index->nameCount = (int32_t)count;
    bool ok = countValues(tc, kind, count, &index->valueCount);
    if (ok && count > 0) {
        ok = QELOsapiHeap_allocateArray(&index->names, count, struct DDS_TypeIndexNameEntry) != nullptr;
    }
    if (ok && index->valueCount > 0) {
        ok = QELOsapiHeap_allocateArray(&index->values, index->valueCount, struct DDS_TypeIndexIdEntry) != nullptr;
    }
    if (ok && (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE)) {
        DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(tc, &error);
        ok = error == DDS_TC_ERROR_NONE;
        if (ok && extensibility == DDS_MUTABLE_EXTENSIBILITY && count > 0) {
            ok = QELOsapiHeap_allocateArray(&index->memberIds, count, struct DDS_TypeIndexMutableIdEntry) != nullptr;
            index->memberIdCount = ok ? (int32_t)count : 0;
        }
    }
    if (ok) {
        ok = fill(tc, kind, count, index);
    }
    if (!ok) {
        DDS_TypeCodeIndex_delete(index);
        return nullptr;
    }
    if (index->names != nullptr) {
        std::sort(index->names, index->names + index->nameCount, nameBefore);
    }
    if (index->values != nullptr) {
        std::sort(index->values, index->values + index->valueCount,
                  [](const DDS_TypeIndexIdEntry &a, const DDS_TypeIndexIdEntry &b) { return a.value < b.value; });
    }
    if (index->memberIds != nullptr) {
        std::sort(
            index->memberIds, index->memberIds + index->memberIdCount,
            [](const DDS_TypeIndexMutableIdEntry &a, const DDS_TypeIndexMutableIdEntry &b) { return a.id < b.id; });
    }
    return index;
}

void DDS_TypeCodeIndex_delete(DDS_TypeCodeIndex *index)
{
    if (index == nullptr) {
        return;
    }
    if (index->names != nullptr) {
        QELOsapiHeap_freeArray(index->names);
    }
    if (index->values != nullptr) {
        QELOsapiHeap_freeArray(index->values);
    }
    if (index->memberIds != nullptr) {
        QELOsapiHeap_freeArray(index->memberIds);
    }
    QELOsapiHeap_freeStructure(index);
}

DDS_Long DDS_TypeCodeIndex_find_by_name(const DDS_TypeCodeIndex *index, const char *name)
{
    if (index == nullptr || name == nullptr) {
        return -1;
    }
    return bisect(
        index->names, index->nameCount, name, [](const DDS_TypeIndexNameEntry &e) { return e.name; },
        [](const char *a, const char *b) { return strcmp(a, b); });
}

DDS_Long DDS_TypeCodeIndex_find_by_value(const DDS_TypeCodeIndex *index, DDS_Long value)
{
    if (index == nullptr) {
        return -1;
    }
    return bisect(
        index->values, index->valueCount, value, [](const DDS_TypeIndexIdEntry &e) { return e.value; }, compareLong);
}

DDS_Long DDS_TypeCodeIndex_find_by_member_id(const DDS_TypeCodeIndex *index, DDS_Long memberId)
{
    if (index == nullptr) {
        return -1;
    }
    return bisect(
        index->memberIds, index->memberIdCount, memberId, [](const DDS_TypeIndexMutableIdEntry &e) { return e.id; },
        compareLong);
}
