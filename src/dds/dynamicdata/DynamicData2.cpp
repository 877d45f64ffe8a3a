#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2Member.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "osapi/Heap.h"
#include "reda/InlineMemory.h"
#include "xcdr/ProgramSet.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const char *const kValidKinds = "DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION";

void fillInitialValues(DDS_DynamicData2 *self)
{
    memset(self, 0, sizeof(*self));
    self->_memorySettings.maximumSize = -1;
    self->_memorySettings.growthPercentage = 50;
    self->_propertyWord = 1;
    DDS_DynamicData2NoTypePlugin_initialize(&self->_plugin, 0);
}

void clearTypeBinding(DDS_DynamicData2 *self)
{
    self->_programs = nullptr;
    self->_optimizedType.typeCode = nullptr;
    self->_userType.typeCode = nullptr;
    DDS_DynamicData2NoTypePlugin_initialize(&self->_plugin, 0);
}

void resetValuesBlock(DDS_DynamicData2 *self)
{
    if (self->_values != nullptr) {
        REDAInlineMemory_returnBuffer(self->_values);
        self->_values = nullptr;
    }
}

} // namespace

void DDS_DynamicData2TypeEntry_fromListEntry(DDS_DynamicData2TypeEntry *entry,
                                             const DDS_TypeCodeFactoryTypeCodeData *listEntry)
{
    memset(entry, 0, sizeof(*entry));
    if (listEntry == nullptr)
        return;
    entry->typeCode = listEntry->typeCode;
    memcpy(entry->key, listEntry->key, sizeof(entry->key));
    entry->keyLength = listEntry->keyLength;
    entry->keyValid = listEntry->keyValid;
    entry->language = listEntry->language;
    entry->optimizationLevel = listEntry->optimizationLevel;
}

QELXCdrProgram *DDS_DynamicData2_getProgram(const DDS_DynamicData2 *self, uint32_t programKind)
{
    if (self == nullptr || self->_programs == nullptr)
        return nullptr;
    int32_t slot = QELXCdrInterpreterPrograms_getSlot((QELXCdrProgramKind)programKind, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    return slot < 0 ? nullptr : self->_programs->programs.programs[slot];
}

namespace {

/* The initialize program keeps a primitive's instruction only for a value other than zero. */
bool programSetsNonZero(const QELXCdrProgram *program, int depth)
{
    if (program == nullptr)
        return false;
    if (depth > 64)
        return true; /* a recursive type: initialize rather than guess */
    for (uint32_t i = 0; i < program->instructionCount; ++i) {
        const QELXCdrInstruction &in = program->instructions[i];
        switch (in.opcode) {
        case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_INITIALIZE:
            return true;
        case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_INITIALIZE:
        case QEL_XCDR_OPCODE_ARRAY | QEL_XCDR_VARIANT_INITIALIZE:
            if (programSetsNonZero(in.u1.nestedSampleProgram, depth + 1))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

DDS_Boolean DDS_DynamicData2_hasNonZeroDefaults(const DDS_TypeCodeFactoryTypeCodeProgramsData *programs)
{
    if (programs == nullptr)
        return DDS_BOOLEAN_FALSE;
    int32_t slot =
        QELXCdrInterpreterPrograms_getSlot(QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    return slot >= 0 && programSetsNonZero(programs->programs.programs[slot], 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_DynamicData2 *DDS_DynamicData2_new(const DDS_TypeCode *type, const DDS_DynamicDataProperty *property)
{
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    return DDS_DynamicData2_newI(type, nullptr, nullptr, nullptr, property);
}

DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type, const DDS_DynamicData2TypeEntry *user,
                                        const DDS_DynamicData2TypeEntry *optimized,
                                        DDS_TypeCodeFactoryTypeCodeProgramsData *programs,
                                        const DDS_DynamicDataProperty *property)
{
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    DDS_DynamicData2 *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, DDS_DynamicData2);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(DDS_DynamicData2));
        return nullptr;
    }
    if (!DDS_DynamicData2_initialize_ex(self, type, user, optimized, programs, property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicData2_initialize_ex(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                           const DDS_DynamicData2TypeEntry *user,
                                           const DDS_DynamicData2TypeEntry *optimized,
                                           DDS_TypeCodeFactoryTypeCodeProgramsData *programs,
                                           const DDS_DynamicDataProperty *property)
{
    fillInitialValues(self);
    if (!DDS_DynamicData2_checkProperty(property, "DDS_DynamicData2_initialize_ex")) {
        DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicData2_setMemorySettings(&self->_memorySettings, property);
    self->_propertyWord = property->word;
    if (DDS_DynamicData2_bind_typeI(self, user, optimized, type, programs, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
        return DDS_BOOLEAN_FALSE;
    }
    if (property->flag)
        self->_flags |= DDS_DYNAMIC_DATA2_FLAG_PROPERTY_FLAG;
    self->_flags |= DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID;
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData2_finalize_ex(DDS_DynamicData2 *self, DDS_Boolean keepMemory)
{
    if (self == nullptr)
        return;
    if (DDS_DynamicData2_releaseCachedMember(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
                                             "DDS_DynamicData2_finalize_ex") != DDS_RETCODE_OK) {
        return;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_MEMBER_BOUND_sd, "self", (int)self->_boundMemberId);
        return;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_BOUND) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_AUTO_UNBIND);
        if (DDS_DynamicData2_unbind_complex_member(self->_parent, self) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_UNBIND_FAILURE);
            return;
        }
    }
    DDS_DynamicData2_unbindType(self);
    if (self->_memoryManager != nullptr) {
        if (keepMemory) {
            /* A reset cannot fail here; the manager stays for the next binding. */
            REDAInlineMemory_reset(self->_memoryManager);
        } else {
            if (!(self->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER)) {
                REDAInlineMemory_delete(self->_memoryManager);
            } else if (!(self->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED)) {
                REDAInlineMemory_freeExtensions(self->_memoryManager);
            }
            self->_memoryManager = nullptr;
        }
    }
    self->_values = nullptr;
    self->_flags = 0;
}

void DDS_DynamicData2_delete(DDS_DynamicData2 *self)
{
    if (self == nullptr)
        return;
    if (DDS_DynamicData2_releaseCachedMember(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, "DDS_DynamicData2_delete") !=
        DDS_RETCODE_OK) {
        return;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_MEMBER_BOUND_sd, "self", (int)self->_boundMemberId);
        return;
    }
    DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
    QELOsapiHeap_freeStructure(self);
}

DDS_ReturnCode_t DDS_DynamicData2_unbindType(DDS_DynamicData2 *self)
{
    clearTypeBinding(self);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_initialize_plugin(DDS_DynamicData2 *self, const DDS_TypeCode *type)
{
    if (type == nullptr) {
        DDS_DynamicData2NoTypePlugin_initialize(&self->_plugin, 0);
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(type, &error);
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        DDS_DynamicData2StructPlugin_initialize(&self->_plugin, kind);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_UNION:
        DDS_DynamicData2UnionPlugin_initialize(&self->_plugin, kind);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_SEQUENCE:
        DDS_DynamicData2SequencePlugin_initialize(&self->_plugin, kind);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ARRAY:
        DDS_DynamicData2ArrayPlugin_initialize(&self->_plugin, kind);
        return DDS_BOOLEAN_TRUE;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_INVALID_KIND_ss, DDS_TypeCodeSupport2_kindToString(kind),
                kValidKinds);
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_ReturnCode_t DDS_DynamicData2_bind_typeI(DDS_DynamicData2 *self, const DDS_DynamicData2TypeEntry *user,
                                             const DDS_DynamicData2TypeEntry *optimized, const DDS_TypeCode *type,
                                             DDS_TypeCodeFactoryTypeCodeProgramsData *programs, DDS_Boolean allocate)
{
    clearTypeBinding(self);
    const DDS_TypeCode *t = (user != nullptr && user->typeCode != nullptr) ? user->typeCode : type;
    if (t == nullptr)
        return DDS_RETCODE_OK;
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    if (!DDS_DynamicData2_initialize_plugin(self, t)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "plugin");
        clearTypeBinding(self);
        return DDS_RETCODE_ERROR;
    }
    if (user != nullptr && optimized != nullptr && optimized->typeCode != nullptr) {
        self->_optimizedType = *optimized;
        self->_userType = *user;
        self->_programs = programs;
    } else {
        DDS_TypeCodeFactoryTypeCodeData *e =
            DDS_DynamicData2_assert_typecode(&self->_programs, t, DDS_BOOLEAN_TRUE, DDS_DYNAMIC_DATA2_OPTIMIZED_LEVEL);
        if (e == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "optimized type");
            clearTypeBinding(self);
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicData2TypeEntry_fromListEntry(&self->_optimizedType, e);
        DDS_TCError error = 0;
        if (DDS_TypeCode_equal(t, e->typeCode, &error)) {
            self->_userType = self->_optimizedType;
        } else {
            DDS_TypeCodeFactoryTypeCodeData *o =
                DDS_DynamicData2_assert_typecode(nullptr, t, DDS_BOOLEAN_FALSE, DDS_DYNAMIC_DATA2_USER_LEVEL);
            if (o == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "original type");
                clearTypeBinding(self);
                return DDS_RETCODE_ERROR;
            }
            DDS_DynamicData2TypeEntry_fromListEntry(&self->_userType, o);
        }
    }
    if (!DDS_DynamicData2_allocateMembers(self, allocate)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Cannot allocate space for members");
        result = DDS_RETCODE_OUT_OF_RESOURCES;
        clearTypeBinding(self);
        return result;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_allocateMembers(DDS_DynamicData2 *self, DDS_Boolean initialize)
{
    const DDS_TypeCode *optimized = self->_optimizedType.typeCode;
    if (self->_memoryManager == nullptr) {
        REDAInlineMemoryProperty property;
        DDS_DynamicData2_getInlineMemoryProperty(&property, &self->_memorySettings, optimized);
        self->_memoryManager = REDAInlineMemory_new(&property);
        if (self->_memoryManager == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_CREATE_FAILURE_s, "DynamicData memory manager");
            return DDS_BOOLEAN_FALSE;
        }
    }
    uint32_t size = DDS_TypeCodeSupport2_getValueSize(optimized);
    if (size > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)size, "values");
        return DDS_BOOLEAN_FALSE;
    }
    self->_values = REDAInlineMemory_reserveBuffer(&self->_memoryManager, (int32_t)size, QEL_TRUE);
    if (self->_values == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)size, "values");
        return DDS_BOOLEAN_FALSE;
    }
    if (initialize && !DDS_DynamicData2_initializeValues(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "values");
        resetValuesBlock(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData2_initializeValues(DDS_DynamicData2 *self)
{
    const QELXCdrProgram *program = DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    DDS_DynamicData2InterpreterUserData userData = {&self->_memoryManager, QEL_TRUE};
    QELXCdrSampleContext context = {&userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
    if (program == nullptr || self->_values == nullptr ||
        !QELXCdrSampleInterpreter_initializeSampleWInstruction(self->_values, self->_optimizedType.typeCode, program,
                                                               QEL_TRUE, -1, -1, &context)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "default values");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData2_finalizeValues(DDS_DynamicData2 *self)
{
    const QELXCdrProgram *program = DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    DDS_DynamicData2InterpreterUserData userData = {&self->_memoryManager, QEL_FALSE};
    QELXCdrSampleContext context = {&userData, 0, 0, QEL_XCDR_BINDING_DYNAMIC_DATA};
    if (program == nullptr || self->_values == nullptr ||
        !QELXCdrSampleInterpreter_finalizeSample(self->_values, self->_optimizedType.typeCode, program, nullptr,
                                                 &context)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, "values");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TCKind DDS_DynamicData2_get_type_kind(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_TK_NULL;
    }
    if (self->_userType.typeCode == nullptr)
        return DDS_TK_NULL;
    DDS_TCError error = 0;
    return DDS_TypeCode_kind(self->_userType.typeCode, &error);
}

DDS_UnsignedLong DDS_DynamicData2_get_member_count(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    uint32_t count = 0;
    if (self->_plugin.getMemberCount(self, &count) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, "getMemberCount");
    }
    return count;
}
