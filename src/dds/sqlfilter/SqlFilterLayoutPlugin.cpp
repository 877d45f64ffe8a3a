#include <algorithm>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterSampleLogI.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

const uint64_t REFERENCE_SIZE = sizeof(void *);
const uint64_t SEQUENCE_SIZE = sizeof(DDS_OctetSeq);
/* Layouts past this would not fit the filter's buffer sizes; they fail instead of wrapping. */
const uint64_t MAX_LAYOUT = 0x7FFFFFFFu;

bool isAggregation(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    if (alignment > 1 && value % alignment != 0) {
        value += alignment - value % alignment;
    }
    return value;
}

DDS_TCKind nodeKind(const DDS_SqlTypeSupport_DynamicType *type)
{
    return DDS_TypeCode_kind(type->typeCode, nullptr);
}

void fail(const char *text)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_SqlTypeSupport_DynamicType_create_plugin",
                  DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, text);
}

/* Labels of union member i; the smallest (unsigned) goes to *smallest. False on failure. */
bool storeLabels(const DDS_TypeCode *unionTypeCode, DDS_UnsignedLong i,
                 DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, bool *hasLabel, DDS_UnsignedLong *smallest)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_label_count(unionTypeCode, i, &error);
    if (error != DDS_TC_ERROR_NONE) {
        fail("failed to get label count");
        return false;
    }
    *hasLabel = count > 0;
    if (count == 1) {
        member->label = (DDS_UnsignedLong)DDS_TypeCode_member_label(unionTypeCode, i, 0, &error);
        *smallest = member->label;
        return error == DDS_TC_ERROR_NONE;
    }
    if (count == 0) {
        return true;
    }
    if (QELOsapiHeap_allocateArray(&member->labels, count, DDS_UnsignedLong) == nullptr) {
        fail("plugin->member: out of memory");
        return false;
    }
    member->label = count;
    for (DDS_UnsignedLong j = 0; j < count; ++j) {
        member->labels[j] = (DDS_UnsignedLong)DDS_TypeCode_member_label(unionTypeCode, i, j, &error);
        if (error != DDS_TC_ERROR_NONE) {
            fail("failed to get label");
            return false;
        }
        if (j == 0 || member->labels[j] < *smallest) {
            *smallest = member->labels[j];
        }
    }
    return true;
}

/* Size, parameters and contained plug-ins of the kinds that are not aggregations. */
bool layOutContained(DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupport_DynamicTypePlugin *plugin,
                     DDS_UnsignedLong start, DDS_UnsignedLong *running, REDABufferManager *bufferManager)
{
    DDS_TCKind kind = plugin->kind;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE) {
        plugin->parameter.value = (DDS_Long)DDS_TypeCode_length(type->typeCode, &error);
        if (error != DDS_TC_ERROR_NONE) {
            fail("failed to get length");
            return false;
        }
    } else if (kind == DDS_TK_ENUM) {
        plugin->parameter.value = DDS_TypeCode_member_ordinal(type->typeCode, 0, &error);
        if (error != DDS_TC_ERROR_NONE) {
            fail("failed to get enum member ordinal");
            return false;
        }
    }
    if (kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        DDS_UnsignedLong containedOffset = 0;
        DDS_SqlTypeSupport_DynamicTypePlugin *contained =
            type->contained == nullptr
                ? nullptr
                : DDS_SqlTypeSupport_DynamicType_create_plugin(type->contained, &containedOffset, bufferManager);
        if (contained == nullptr) {
            fail("contained_plugin");
            return false;
        }
        if (kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE) {
            plugin->secondParameter.plugin = contained;
        } else {
            plugin->parameter.plugin = contained;
        }
        *running = start;
        switch (kind) {
        case DDS_TK_UNION: {
            plugin->defaultIndex = DDS_TypeCode_default_index(type->typeCode, &error);
            if (error != DDS_TC_ERROR_NONE) {
                fail("failed to get default union index");
                return false;
            }
            uint64_t afterDiscriminator = alignUp((uint64_t)start + contained->size, type->alignment);
            if (afterDiscriminator > MAX_LAYOUT) {
                fail("type too large");
                return false;
            }
            *running = (DDS_UnsignedLong)afterDiscriminator;
            break;
        }
        case DDS_TK_SEQUENCE:
            plugin->size = (DDS_UnsignedLong)SEQUENCE_SIZE;
            break;
        case DDS_TK_ARRAY: {
            DDS_UnsignedLong count = DDS_TypeCode_element_count(type->typeCode, &error);
            if (error != DDS_TC_ERROR_NONE) {
                fail("failed to get element count");
                return false;
            }
            uint64_t element = plugin->isPointer ? REFERENCE_SIZE : contained->size;
            uint64_t size = (uint64_t)count * element;
            if (size > MAX_LAYOUT) {
                fail("type too large");
                return false;
            }
            plugin->secondParameter.count = count;
            plugin->size = (DDS_UnsignedLong)size;
            break;
        }
        default: /* alias */
            plugin->size = plugin->isPointer ? (DDS_UnsignedLong)REFERENCE_SIZE : contained->size;
            break;
        }
        return true;
    }
    if (!isAggregation(kind) && DDS_TCKind_get_primitive_size(kind, &plugin->size) != 0) {
        fail("failed to get type information");
        return false;
    }
    return true;
}

bool layOutMembers(DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupport_DynamicTypePlugin *plugin,
                   DDS_UnsignedLong ownStart, DDS_UnsignedLong *running, REDABufferManager *bufferManager)
{
    bool isUnion = plugin->kind == DDS_TK_UNION;
    bool haveSmallest = false;
    DDS_UnsignedLong smallestLabel = 0;
    DDS_Long smallestMember = -1;
    for (DDS_UnsignedLong i = 0; i < type->memberCount; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member =
            DDS_SqlTypeSupport_DynamicType_create_plugin_member(type->members[i], ownStart, running, bufferManager);
        if (member == nullptr) {
            fail("plugin->member: out of memory");
            return false;
        }
        plugin->members[i] = member;
        if (plugin->kind == DDS_TK_SPARSE) {
            member->label = (DDS_UnsignedLong)member->memberId & 0xFFFFu;
        } else if (isUnion) {
            bool hasLabel = false;
            DDS_UnsignedLong smallest = 0;
            if (!storeLabels(type->typeCode, i, member, &hasLabel, &smallest)) {
                return false;
            }
            if (hasLabel && (!haveSmallest || smallest < smallestLabel)) {
                haveSmallest = true;
                smallestLabel = smallest;
                smallestMember = (DDS_Long)i;
            }
        }
    }
    if (plugin->extensibility == DDS_MUTABLE_EXTENSIBILITY && type->memberCount > 1) {
        std::stable_sort(plugin->members, plugin->members + type->memberCount,
                         [](const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *a,
                            const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *b) { return a->memberId < b->memberId; });
    }
    if (isUnion) {
        if (plugin->defaultIndex < 0) {
            plugin->selectedMember = smallestMember;
            plugin->defaultDiscriminator = (DDS_LongLong)smallestLabel;
        } else {
            plugin->selectedMember = plugin->defaultIndex;
            DDS_SqlTypeSupport_setDefaultDiscriminator(type, plugin, plugin->secondParameter.plugin);
        }
    }
    return true;
}

} // namespace

DDS_SqlTypeSupport_DynamicTypePlugin *DDS_SqlTypeSupport_DynamicType_create_plugin(DDS_SqlTypeSupport_DynamicType *type,
                                                                                   DDS_UnsignedLong *runningOffset,
                                                                                   REDABufferManager *bufferManager)
{
    if (type == nullptr || runningOffset == nullptr) {
        return nullptr;
    }
    const DDS_UnsignedLong start = *runningOffset;
    DDS_TCKind kind = nodeKind(type);
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, DDS_SqlTypeSupport_DynamicTypePlugin) == nullptr) {
        fail("type->type_plugin: out of memory");
        return nullptr;
    }
    plugin->kind = kind;
    plugin->defaultIndex = -1;
    if (isAggregation(kind) && type->memberCount > 0 &&
        QELOsapiHeap_allocateArray(&plugin->members, type->memberCount, DDS_SqlTypeSupport_DynamicTypeMemberPlugin *) ==
            nullptr) {
        fail("type->type_plugin: out of memory");
        QELOsapiHeap_freeStructure(plugin);
        return nullptr;
    }
    bool ok = true;
    DDS_UnsignedLong running = start;
    if ((kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) && type->base != nullptr) {
        plugin->parent = DDS_SqlTypeSupport_DynamicType_create_plugin(type->base, &running, bufferManager);
        if (plugin->parent == nullptr) {
            fail("failed to create parent plugin");
            ok = false;
        } else {
            running += plugin->parent->size;
            plugin->size = plugin->parent->size;
        }
    }
    const DDS_UnsignedLong ownStart = kind == DDS_TK_UNION ? start : running;
    DDS_SqlTypeSupport_KindOperations operations{};
    if (ok) {
        if (isAggregation(kind)) {
            plugin->parameter.value = (DDS_Long)type->memberCount;
            plugin->extensibility = DDS_TypeCode_extensibility_kind(type->typeCode, nullptr);
        }
        plugin->isPointer = type->isPointer;
        plugin->bufferManager = bufferManager;
        if (!DDS_SqlTypeSupport_getKindOperations(kind, &operations)) {
            fail("failed to get type information");
            ok = false;
        } else {
            plugin->deserialize = operations.deserialize;
            plugin->free = operations.free;
            plugin->initialize = operations.initialize;
        }
    }
    ok = ok && layOutContained(type, plugin, start, &running, bufferManager);
    if (ok && isAggregation(kind)) {
        ok = layOutMembers(type, plugin, ownStart, &running, bufferManager);
        if (ok) {
            uint64_t endAlignment = type->alignment;
            if (kind == DDS_TK_UNION && type->contained != nullptr && type->contained->alignment > endAlignment) {
                endAlignment = type->contained->alignment;
            }
            uint64_t end = alignUp(running, endAlignment);
            uint64_t size = (uint64_t)plugin->size + (end - ownStart);
            if (end > MAX_LAYOUT || size > MAX_LAYOUT) {
                fail("type too large");
                ok = false;
            } else {
                plugin->size = (DDS_UnsignedLong)size;
            }
        }
    }
    *runningOffset = start;
    if (!ok) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(plugin);
        return nullptr;
    }
    return plugin;
}

DDS_SqlTypeSupport_DynamicTypeMemberPlugin *
DDS_SqlTypeSupport_DynamicType_create_plugin_member(DDS_SqlTypeSupport_DynamicTypeMember *member,
                                                    DDS_UnsignedLong ownerStart, DDS_UnsignedLong *runningOffset,
                                                    REDABufferManager *bufferManager)
{
    if (member == nullptr || member->type == nullptr || runningOffset == nullptr) {
        return nullptr;
    }
    DDS_SqlTypeSupport_DynamicTypeMemberPlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, DDS_SqlTypeSupport_DynamicTypeMemberPlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "member_plugin: out of memory");
        return nullptr;
    }
    uint64_t aligned = alignUp(*runningOffset, member->alignment);
    if (aligned > MAX_LAYOUT || aligned < ownerStart) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "type too large");
        QELOsapiHeap_freeStructure(plugin);
        return nullptr;
    }
    DDS_UnsignedLong running = (DDS_UnsignedLong)aligned;
    plugin->offset = running - ownerStart;
    plugin->memberId = member->memberId;
    plugin->isPointer = member->isPointer;
    plugin->isOptional = member->isOptional;
    plugin->skip = member->referenced ? 0 : 1;
    bool inOwnBlock = member->isPointer && nodeKind(member->type) != DDS_TK_ARRAY;
    const DDS_UnsignedLong remembered = running;
    if (inOwnBlock) {
        running = 0;
    }
    plugin->typePlugin = DDS_SqlTypeSupport_DynamicType_create_plugin(member->type, &running, bufferManager);
    if (plugin->typePlugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s,
                "member_plugin->type_plugin: out of memory");
        QELOsapiHeap_freeStructure(plugin);
        return nullptr;
    }
    uint64_t next = inOwnBlock ? (uint64_t)remembered + REFERENCE_SIZE : (uint64_t)running + plugin->typePlugin->size;
    if (next > MAX_LAYOUT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "type too large");
        DDS_SqlTypeSupport_delete_dynamic_plugin(plugin->typePlugin);
        QELOsapiHeap_freeStructure(plugin);
        return nullptr;
    }
    *runningOffset = (DDS_UnsignedLong)next;
    return plugin;
}

DDS_SqlTypeSupport_DynamicTypePlugin *DDS_SqlTypeSupport_create_dynamic_plugin(DDS_SqlTypeSupport_DynamicType *type,
                                                                               REDABufferManager *bufferManager)
{
    if (type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "type");
        return nullptr;
    }
    DDS_UnsignedLong running = 0;
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin =
        DDS_SqlTypeSupport_DynamicType_create_plugin(type, &running, bufferManager);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_PLAIN_s, "failed to create type-plugin");
    }
    return plugin;
}

void DDS_SqlTypeSupport_delete_dynamic_plugin(DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "plugin");
        return;
    }
    DDS_SqlTypeSupport_DynamicTypePlugin *contained = nullptr;
    if (plugin->kind == DDS_TK_ARRAY || plugin->kind == DDS_TK_ALIAS) {
        contained = plugin->parameter.plugin;
    } else if (plugin->kind == DDS_TK_SEQUENCE || plugin->kind == DDS_TK_UNION) {
        contained = plugin->secondParameter.plugin;
    }
    if (contained != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(contained);
    }
    if (plugin->parent != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(plugin->parent);
    }
    if (isAggregation(plugin->kind) && plugin->members != nullptr) {
        for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
            DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
            if (member == nullptr) {
                continue;
            }
            if (member->labels != nullptr) {
                QELOsapiHeap_freeArray(member->labels);
            }
            if (member->typePlugin != nullptr) {
                DDS_SqlTypeSupport_delete_dynamic_plugin(member->typePlugin);
            }
            QELOsapiHeap_freeStructure(member);
        }
        QELOsapiHeap_freeArray(plugin->members);
    }
    QELOsapiHeap_freeStructure(plugin);
}
