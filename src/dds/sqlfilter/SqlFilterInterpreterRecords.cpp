#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterInterpreterI.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "dds/sqlfilter/SqlFilterSampleLogI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * The interpreter's records in the filter-sample TypeCodes: an access info
 * with the layout of the plug-in tree (same offsets, same sizes) and a type
 * plug-in with the sample programs that initialize nested values.
 */
namespace {

const uint64_t REFERENCE_SIZE = sizeof(void *);
const uint64_t SEQUENCE_SIZE = sizeof(DDS_ShortSeq);
const uint64_t MAX_LAYOUT = 0x7FFFFFFFu;

void internalError(const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, text);
}

DDS_TCKind kindOf(const DDS_TypeCode *tc)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    return error == DDS_TC_ERROR_NONE ? kind : DDS_TK_NULL;
}

uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    if (alignment > 1 && value % alignment != 0) {
        value += alignment - value % alignment;
    }
    return value;
}

bool isAggregate(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE;
}

bool hasContained(DDS_TCKind kind)
{
    return kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS;
}

/* Our own access info, not a shared one: its member array and record are ours to free. */
bool ownsAccessInfo(const DDS_TypeCode *tc)
{
    const QELXCdrSampleAccessInfo *info = tc->sampleAccessInfo;
    return info != nullptr && info->languageBinding == QEL_XCDR_BINDING_SQL_FILTER &&
           !DDS_SqlTypeInterpreter_isSharedAccessInfo(info);
}

void setSize(DDS_TypeCode *tc, uint64_t size)
{
    QELXCdrSampleAccessInfo *info = tc->sampleAccessInfo;
    for (uint32_t &elementSize : info->elementSizes) {
        elementSize = (uint32_t)size;
    }
}

bool generate(DDS_SqlTypePlugin *typeSupport, DDS_SqlTypeSupport_DynamicType *node, uint64_t start, uint64_t *slot);

bool generateBody(DDS_SqlTypePlugin *typeSupport, DDS_SqlTypeSupport_DynamicType *node, uint64_t start, uint64_t *end)
{
    DDS_TypeCode *tc = node->typeCode;
    DDS_TCKind kind = kindOf(tc);
    uint64_t running = start;
    if (kind == DDS_TK_VALUE && node->base != nullptr) {
        uint64_t baseSize = 0;
        if (!generate(typeSupport, node->base, start, &baseSize)) {
            return false;
        }
        running = start + baseSize;
    }
    if (hasContained(kind)) {
        uint64_t contained = 0;
        if (node->contained == nullptr || !generate(typeSupport, node->contained, 0, &contained)) {
            return false;
        }
        DDS_TCError error = DDS_TC_ERROR_NONE;
        switch (kind) {
        case DDS_TK_ARRAY: {
            uint64_t count = DDS_TypeCode_element_count(tc, &error);
            uint64_t element = (node->isPointer && !node->isOptional) ? REFERENCE_SIZE : contained;
            if (error != DDS_TC_ERROR_NONE || count * element > MAX_LAYOUT) {
                return false;
            }
            running = start + count * element;
            break;
        }
        case DDS_TK_SEQUENCE:
            running = start + SEQUENCE_SIZE;
            break;
        case DDS_TK_UNION:
            running = start + alignUp(contained, node->alignment);
            break;
        default:
            running = start + contained;
            break;
        }
        if (kind == DDS_TK_SEQUENCE &&
            !DDS_SqlTypeInterpreter_configureSequenceSampleAccessInfo((DDS_UnsignedLong)contained, tc)) {
            return false;
        }
    } else if ((DDS_TCKind_is_primitive(kind) || kind == DDS_TK_ENUM || kind == DDS_TK_STRING ||
                kind == DDS_TK_WSTRING)) {
        DDS_UnsignedLong size = 0;
        if (DDS_TCKind_get_primitive_size(kind, &size) != 0) {
            internalError("failed to get primitive size");
            return false;
        }
        running += size;
    }
    if (isAggregate(kind) && node->memberCount > 0) {
        DDS_UnsignedLong entries = node->memberCount + (kind == DDS_TK_UNION ? 1 : 0);
        if (!DDS_SqlTypeInterpreter_configureGeneralSampleAccessInfo(entries, tc)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "member offsets");
            return false;
        }
        DDS_UnsignedLong current = (DDS_UnsignedLong)running;
        for (DDS_UnsignedLong i = 0; i < node->memberCount; ++i) {
            if (!DDS_SqlTypeInterpreter_generateMemberSampleAccessInfos(i, typeSupport, node, (DDS_UnsignedLong)start,
                                                                        &current)) {
                return false;
            }
        }
        uint64_t endAlignment = node->alignment;
        if (kind == DDS_TK_UNION && node->contained != nullptr && node->contained->alignment > endAlignment) {
            endAlignment = node->contained->alignment;
        }
        running = alignUp(current, endAlignment);
        if (running > MAX_LAYOUT) {
            return false;
        }
        setSize(tc, running - start);
    } else if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        tc->sampleAccessInfo = DDS_SqlTypeInterpreter_getStringAccessInfo(kind == DDS_TK_WSTRING);
    } else if (kind != DDS_TK_SEQUENCE && !DDS_SqlTypeInterpreter_isBuiltinTypeCode(tc)) {
        /* arrays, aliases, enumerations, sparse types and aggregations without members */
        if (!DDS_SqlTypeInterpreter_configureGeneralSampleAccessInfo(0, tc)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "member offsets");
            return false;
        }
        bool pointerAlias = kind == DDS_TK_ALIAS && node->isPointer;
        setSize(tc, pointerAlias ? REFERENCE_SIZE : running - start);
    }
    *end = running;
    return true;
}

bool generate(DDS_SqlTypePlugin *typeSupport, DDS_SqlTypeSupport_DynamicType *node, uint64_t start, uint64_t *slot)
{
    uint64_t end = start;
    if (!generateBody(typeSupport, node, start, &end)) {
        internalError("failed to configure base type");
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(node->typeCode);
        return false;
    }
    bool byReference = node->isOptional || (node->isPointer && kindOf(node->typeCode) != DDS_TK_ARRAY);
    *slot = byReference ? REFERENCE_SIZE : end - start;
    return true;
}

QELXCdrProgramSetParameters programParameters(bool flattenedTypePrograms)
{
    QELXCdrProgramSetParameters parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.generateXcdr1 = 1;
    parameters.generateXcdr2 = 1;
    parameters.generateLittleEndian = 1;
    parameters.generateBigEndian = 1;
    parameters.generateFullSample = 1;
    parameters.generateKeyOnly = 0;
    parameters.resolveAliases = 1;
    parameters.enumAsPrimitive = 1;
    parameters.flattenTypes = 1;
    parameters.generateFlattenedTypePrograms = flattenedTypePrograms ? 1 : 0;
    /* Arrays of references step by one machine address. */
    parameters.externalStride = (uint16_t)REFERENCE_SIZE;
    return parameters;
}

void releaseSet(DDS_TypeCodeFactoryTypeCodeProgramsData *set)
{
    if (set != nullptr) {
        DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), set);
    }
}

} // namespace

QELXCdrProgramSetParameters DDS_SqlTypeInterpreter_programParameters(DDS_Boolean sampleProgramSet)
{
    return programParameters(sampleProgramSet != 0);
}

DDS_Boolean DDS_SqlTypeInterpreter_isBuiltinTypeCode(const DDS_TypeCode *tc)
{
    if (tc == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TypeCode_is_static(tc)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TCKind kind = kindOf(tc);
    return DDS_SqlTypeInterpreter_getBuiltinTypeCode(kind) == tc ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_SqlTypeInterpreterTypePlugin *DDS_SqlTypeInterpreter_getTypePlugin(const DDS_TypeCode *tc)
{
    if (tc == nullptr || tc->typePlugin == nullptr || tc->sampleAccessInfo == nullptr ||
        tc->sampleAccessInfo->languageBinding != QEL_XCDR_BINDING_SQL_FILTER) {
        return nullptr;
    }
    return reinterpret_cast<DDS_SqlTypeInterpreterTypePlugin *>(tc->typePlugin);
}

DDS_Boolean DDS_SqlTypeInterpreter_generateSampleAccessInfos(DDS_SqlTypePlugin *typeSupport,
                                                             DDS_SqlTypeSupport_DynamicType *node,
                                                             DDS_UnsignedLong start, DDS_UnsignedLong *slotSize)
{
    if (node == nullptr || node->typeCode == nullptr || slotSize == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t slot = 0;
    if (!generate(typeSupport, node, start, &slot)) {
        return DDS_BOOLEAN_FALSE;
    }
    *slotSize = (DDS_UnsignedLong)slot;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeInterpreter_generateMemberSampleAccessInfos(DDS_UnsignedLong memberIndex,
                                                                   DDS_SqlTypePlugin *typeSupport,
                                                                   DDS_SqlTypeSupport_DynamicType *owner,
                                                                   DDS_UnsignedLong ownerStart,
                                                                   DDS_UnsignedLong *running)
{
    DDS_SqlTypeSupport_DynamicTypeMember *member = owner->members[memberIndex];
    if (member == nullptr || member->type == nullptr) {
        internalError("failed to get member type");
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t placed = alignUp(*running, member->alignment);
    bool isUnion = kindOf(owner->typeCode) == DDS_TK_UNION;
    QELXCdrMemberAccessInfo &entry =
        owner->typeCode->sampleAccessInfo->memberAccessInfos[memberIndex + (isUnion ? 1 : 0)];
    for (uint32_t &offset : entry.offsets) {
        offset = (uint32_t)(placed - ownerStart);
    }
    /* Union branches are always read: at most one is on the wire, so leaving the others out saves little. */
    entry.notInSample = (!member->referenced && !DDS_SqlTypeSupport_g_deserializeAll && !isUnion) ? 1 : 0;
    bool byReference = member->isOptional || (member->isPointer && kindOf(member->type->typeCode) != DDS_TK_ARRAY);
    uint64_t memberEnd = 0;
    uint64_t memberStart = byReference ? 0 : placed;
    if (!generateBody(typeSupport, member->type, memberStart, &memberEnd)) {
        internalError("failed to configure type offsets");
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(member->type->typeCode);
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t next = byReference ? placed + REFERENCE_SIZE : memberEnd;
    if (next > MAX_LAYOUT) {
        internalError("failed to configure type offsets");
        return DDS_BOOLEAN_FALSE;
    }
    *running = (DDS_UnsignedLong)next;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeInterpreter_configureGeneralSampleAccessInfo(DDS_UnsignedLong memberCount, DDS_TypeCode *tc)
{
    /* A TypeCode reached twice gets its records once more: the older ones go first. */
    DDS_SqlTypeInterpreter_finalizeTypePlugin(tc);
    DDS_SqlTypeInterpreter_finalizeGeneralSampleAccessInfo(tc);
    QELXCdrSampleAccessInfo *info = nullptr;
    if (QELOsapiHeap_allocateStructure(&info, QELXCdrSampleAccessInfo) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset(info, 0, sizeof(*info));
    info->languageBinding = (uint8_t)QEL_XCDR_BINDING_SQL_FILTER;
    info->getMemberPointerOnly = 1;
    info->getMember = DDS_SqlTypeInterpreter_getMemberValuePointer;
    info->releaseMember = DDS_SqlTypeInterpreter_resetMemberValuePointer;
    if (memberCount > 0 &&
        QELOsapiHeap_allocateArray(&info->memberAccessInfos, memberCount, QELXCdrMemberAccessInfo) == nullptr) {
        QELOsapiHeap_freeStructure(info);
        return DDS_BOOLEAN_FALSE;
    }
    if (memberCount > 0) {
        memset(info->memberAccessInfos, 0, sizeof(QELXCdrMemberAccessInfo) * memberCount);
    }
    tc->sampleAccessInfo = info;
    tc->typePlugin = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeInterpreter_configureSequenceSampleAccessInfo(DDS_UnsignedLong elementSize,
                                                                     DDS_TypeCode *sequence)
{
    if (sequence == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SqlTypeInterpreter_finalizeTypePlugin(sequence);
    DDS_SqlTypeInterpreter_finalizeGeneralSampleAccessInfo(sequence);
    sequence->sampleAccessInfo = DDS_SqlTypeInterpreter_getSequenceAccessInfo(elementSize);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeInterpreter_initializeTypePlugin(DDS_TypeCode *tc, DDS_SqlTypePlugin *typeSupport,
                                                        DDS_TypeCodeFactoryTypeCodeProgramsData *programSet,
                                                        DDS_Boolean *kept)
{
    *kept = DDS_BOOLEAN_FALSE;
    while (tc != nullptr && kindOf(tc) == DDS_TK_ALIAS && !tc->isPointer) {
        tc = DDS_TypeCode_content_type(tc, nullptr);
    }
    if (tc == nullptr || DDS_SqlTypeInterpreter_isBuiltinTypeCode(tc) || tc->typePlugin != nullptr ||
        tc->sampleAccessInfo == nullptr || tc->sampleAccessInfo->languageBinding != QEL_XCDR_BINDING_SQL_FILTER) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_SqlTypeInterpreterTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, DDS_SqlTypeInterpreterTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin");
        return DDS_BOOLEAN_FALSE;
    }
    memset(plugin, 0, sizeof(*plugin));
    if (QELOsapiHeap_allocateStructure(&plugin->userData, DDS_SqlTypeInterpreterTypePluginData) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin param");
        QELOsapiHeap_freeStructure(plugin);
        return DDS_BOOLEAN_FALSE;
    }
    plugin->interpreter.programs = &programSet->programs;
    plugin->userData->typeSupport = typeSupport;
    plugin->userData->programSet = programSet;
    plugin->userData->initializeProgram = programSet->programs.programs[QEL_XCDR_SLOT_INITIALIZE_SAMPLE];
    if (plugin->userData->initializeProgram != nullptr) {
        plugin->initializeSample = kindOf(tc) == DDS_TK_UNION ? DDS_SqlTypeInterpreter_initializeUnion
                                                              : DDS_SqlTypeInterpreter_initializeSample;
    }
    tc->typePlugin = &plugin->interpreter;
    *kept = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeInterpreter_generateTypePlugins(DDS_SqlTypePlugin *typeSupport,
                                                       DDS_SqlTypeSupport_DynamicType *node,
                                                       DDS_TypeCodeFactoryTypeCodeProgramsData *parentPrograms)
{
    DDS_TypeCode *tc = node->typeCode;
    DDS_TCKind kind = kindOf(tc);
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeFactoryTypeCodeProgramsData *set = nullptr;
    if (parentPrograms != nullptr) {
        set = DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory, tc, &parentPrograms->programs);
        if (set == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "samplePrograms from parentPrograms");
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        QELXCdrProgramSetParameters parameters = programParameters(true);
        set = DDS_TypeCodeFactory_assert_programs_in_global_list(
            factory, tc, &parameters, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE | QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
        if (set == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "samplePrograms");
            return DDS_BOOLEAN_FALSE;
        }
    }
    bool ok = true;
    if (hasContained(kind) && node->contained != nullptr) {
        ok = DDS_SqlTypeInterpreter_generateTypePlugins(typeSupport, node->contained, set) != 0;
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "contentType sample access info's typePlugin");
        }
    }
    if (ok && kind == DDS_TK_VALUE && node->base != nullptr) {
        ok = DDS_SqlTypeInterpreter_generateTypePlugins(typeSupport, node->base, nullptr) != 0;
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "baseTc sample access info's typePlugin");
        }
    }
    for (DDS_UnsignedLong i = 0; ok && isAggregate(kind) && i < node->memberCount; ++i) {
        if (node->members[i] == nullptr || node->members[i]->type == nullptr) {
            internalError("failed to get type");
            ok = false;
        } else if (!DDS_SqlTypeInterpreter_generateTypePlugins(typeSupport, node->members[i]->type, set)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "memberTc sample access info's typePlugins");
            ok = false;
        }
    }
    DDS_Boolean kept = DDS_BOOLEAN_FALSE;
    bool wantsPlugin = (isAggregate(kind) && (node->memberCount > 0 || node->base != nullptr)) ||
                       kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS;
    if (ok && wantsPlugin && !DDS_SqlTypeInterpreter_initializeTypePlugin(tc, typeSupport, set, &kept)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tc sample access info's typePlugin");
        ok = false;
    }
    if (!kept) {
        releaseSet(set);
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_SqlTypeInterpreter_finalizeTypePlugin(DDS_TypeCode *tc)
{
    DDS_SqlTypeInterpreterTypePlugin *plugin = DDS_SqlTypeInterpreter_getTypePlugin(tc);
    if (plugin == nullptr) {
        return;
    }
    if (plugin->userData != nullptr) {
        releaseSet(plugin->userData->programSet);
        QELOsapiHeap_freeStructure(plugin->userData);
    }
    QELOsapiHeap_freeStructure(plugin);
    tc->typePlugin = nullptr;
}

void DDS_SqlTypeInterpreter_finalizeGeneralSampleAccessInfo(DDS_TypeCode *tc)
{
    if (tc == nullptr || !ownsAccessInfo(tc)) {
        return;
    }
    QELXCdrSampleAccessInfo *info = tc->sampleAccessInfo;
    if (info->memberAccessInfos != nullptr) {
        QELOsapiHeap_freeArray(info->memberAccessInfos);
    }
    QELOsapiHeap_freeStructure(info);
    tc->sampleAccessInfo = nullptr;
}

void DDS_SqlTypeInterpreter_finalizeMemberSampleAccessInfosAndPlugins(DDS_TypeCode *tc, DDS_UnsignedLong memberIndex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, memberIndex, &error);
    if (error != DDS_TC_ERROR_NONE || memberType == nullptr) {
        internalError("failed to get type");
        return;
    }
    DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(memberType);
}

void DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(DDS_TypeCode *tc)
{
    if (tc == nullptr || DDS_SqlTypeInterpreter_isBuiltinTypeCode(tc)) {
        return;
    }
    DDS_TCKind kind = kindOf(tc);
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (hasContained(kind)) {
        DDS_TypeCode *contained =
            kind == DDS_TK_UNION ? DDS_TypeCode_discriminator_type(tc, &error) : DDS_TypeCode_content_type(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            internalError("failed to get contained type");
        } else {
            DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(contained);
        }
    }
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &error);
        if (error == DDS_TC_ERROR_NONE && base != nullptr) {
            DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(base);
        }
    }
    if (isAggregate(kind)) {
        DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            internalError("failed to get member count");
            count = 0;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_SqlTypeInterpreter_finalizeMemberSampleAccessInfosAndPlugins(tc, i);
        }
    }
    DDS_SqlTypeInterpreter_finalizeTypePlugin(tc);
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE) {
        if (tc->sampleAccessInfo != nullptr && DDS_SqlTypeInterpreter_isSharedAccessInfo(tc->sampleAccessInfo)) {
            tc->sampleAccessInfo = nullptr;
        }
        return;
    }
    DDS_SqlTypeInterpreter_finalizeGeneralSampleAccessInfo(tc);
}
