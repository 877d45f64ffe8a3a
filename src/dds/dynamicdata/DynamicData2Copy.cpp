#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "reda/InlineMemory.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t kCopiedFlags = DDS_DYNAMIC_DATA2_FLAG_PROPERTY_FLAG | DDS_DYNAMIC_DATA2_FLAG_SERIALIZED;

const char *nameForMessage(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    const char *name = tc != nullptr ? DDS_TypeCode_name(tc, &error) : nullptr;
    return (error == 0 && name != nullptr && name[0] != '\0') ? name : "anonymous type";
}

bool sameType(const DDS_DynamicData2 *self, const DDS_DynamicData2 *source)
{
    if (self->_userType.typeCode == source->_userType.typeCode)
        return true;
    if (self->_userType.typeCode == nullptr || source->_userType.typeCode == nullptr)
        return false;
    DDS_TCError error = 0;
    return DDS_TypeCode_equal(self->_userType.typeCode, source->_userType.typeCode, &error) && error == 0;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicData2_copy(DDS_DynamicData2 *self, const DDS_DynamicData2 *source)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* Copying onto itself would finalize the values it copies from. */
    if (self == source)
        return DDS_RETCODE_OK;
    if (DDS_DynamicData2_releaseCachedMember(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, "DDS_DynamicData2_copy") !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_UNBIND_CACHED_FAILURE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_MEMBER_BOUND_sd, "self", (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_BOUND) {
        /* The member is copied into member by member: a kept serialized form has no members to copy from, and its
         * bytes read as values would put the header in the first member and stray references in the others. */
        if (DDS_DynamicData2_refuseSerializedForm(source, "DDS_DynamicData2_copy") != DDS_RETCODE_OK)
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        /* The member keeps its place in the parent: only values of the same type fit there. */
        if (!sameType(self, source)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_DIFFERENT_TYPES_ss,
                    nameForMessage(self->_optimizedType.typeCode), nameForMessage(source->_optimizedType.typeCode));
            DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
            return DDS_RETCODE_ERROR;
        }
        if (!DDS_DynamicData2_finalizeValues(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "finalize members");
            DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
            return DDS_RETCODE_ERROR;
        }
    } else {
        DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_TRUE);
        self->_flags = (self->_flags & ~kCopiedFlags) | (source->_flags & kCopiedFlags);
        self->_serializedLength = source->_serializedLength;
        if (source->_optimizedType.typeCode == nullptr)
            return DDS_RETCODE_OK;
        DDS_ReturnCode_t result = DDS_DynamicData2_bind_typeI(self, &source->_userType, &source->_optimizedType,
                                                              nullptr, source->_programs, DDS_BOOLEAN_FALSE);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bind type");
            DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
            return result;
        }
    }
    DDS_ReturnCode_t result = DDS_DynamicData2_copyValues(self, source);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "values");
        DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
        return result;
    }
    self->_flags |= DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_copyValues(DDS_DynamicData2 *self, const DDS_DynamicData2 *source)
{
    if ((self->_flags | source->_flags) & DDS_DYNAMIC_DATA2_FLAG_BOUND) {
        DDS_DynamicData2InterpreterUserData sourceData = {const_cast<REDAInlineMemory **>(&source->_memoryManager),
                                                          QEL_FALSE};
        /* Every value made for the copy is then written over with the source's: initialized, what it made for
         * its own members would be left behind. */
        DDS_DynamicData2InterpreterUserData selfData = {&self->_memoryManager, QEL_FALSE};
        QELXCdrSampleContext sourceContext = {&sourceData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
        QELXCdrSampleContext selfContext = {&selfData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
        const QELXCdrProgram *program = DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
        if (program == nullptr || self->_values == nullptr || source->_values == nullptr ||
            !QELXCdrSampleInterpreter_copySample(self->_values, source->_values, self->_optimizedType.typeCode, program,
                                                 &sourceContext, &selfContext)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "self");
            return DDS_RETCODE_ERROR;
        }
    } else if ((source->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) != 0) {
        /*
         * The source's values are a received message it refers to, not a block
         * of its memory: the copy keeps its own copy of those bytes, as the
         * message buffer is reused once the source is given back.
         */
        void *stored =
            source->_values != nullptr && source->_serializedLength != 0 && source->_serializedLength <= 0x7FFFFFFFu
                ? REDAInlineMemory_reserveBuffer(&self->_memoryManager, (int32_t)source->_serializedLength, QEL_TRUE)
                : nullptr;
        if (stored == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "memory manager");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        memcpy(stored, source->_values, source->_serializedLength);
        self->_values = stored;
    } else {
        if (source->_memoryManager == nullptr || source->_values == nullptr ||
            !REDAInlineMemory_copy(&self->_memoryManager, source->_memoryManager)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "memory manager");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        self->_values = REDAInlineMemory_getBufferFromReference(
            self->_memoryManager, REDAInlineMemory_getReferenceFromBuffer(source->_values));
    }
    self->_flags |= DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID;
    return DDS_RETCODE_OK;
}
