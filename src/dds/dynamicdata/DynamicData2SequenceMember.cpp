#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "reda/InlineMemory.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_ReturnCode_t DDS_DynamicData2SequenceMember_ensureLength(DDS_DynamicData2SequenceMember *sequence,
                                                             const DDS_TypeCode *sequenceType,
                                                             const QELXCdrProgram *program, REDAInlineMemory **memory,
                                                             uint32_t newLength, uint32_t newMaximum,
                                                             DDS_Boolean initialize)
{
    if (newMaximum <= sequence->maximum) {
        sequence->length = newLength;
        return DDS_RETCODE_OK;
    }
    if (sequence->elementSize == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "sequence element size is 0");
        return DDS_RETCODE_ERROR;
    }
    uint64_t size = (uint64_t)sequence->elementSize * newMaximum;
    if (size > 0x7FFFFFFFull) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "new max cannot be larger than INT32_MAX");
        return DDS_RETCODE_ERROR;
    }
    void *block = REDAInlineMemory_reserveBuffer(memory, (int32_t)size, QEL_TRUE);
    if (block == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)size, "a sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    memset(block, 0, (size_t)size);
    /* Found again by reference: the reservation may have moved the memory. */
    void *old = sequence->buffer != 0 ? REDAInlineMemory_getBufferFromReference(*memory, sequence->buffer) : nullptr;
    uint32_t kept = sequence->length < newMaximum ? sequence->length : newMaximum;
    if (old != nullptr) {
        memcpy(block, old, (size_t)sequence->elementSize * kept);
    }
    if (initialize && program != nullptr && kept < newMaximum) {
        DDS_DynamicData2InterpreterUserData userData = {memory, QEL_TRUE};
        QELXCdrSampleContext context = {&userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
        if (!QELXCdrSampleInterpreter_initializeSequenceMembers(block, kept, newMaximum - 1u, program, sequenceType,
                                                                &context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "new sequence members");
            REDAInlineMemory_returnBuffer(block);
            return DDS_RETCODE_ERROR;
        }
    }
    if (old != nullptr) {
        REDAInlineMemory_returnBuffer(old);
    }
    sequence->buffer = REDAInlineMemory_getReferenceFromBuffer(block);
    sequence->maximum = newMaximum;
    sequence->length = newLength;
    return DDS_RETCODE_OK;
}

void *DDS_DynamicData2SequenceMember_getReference(const DDS_DynamicData2SequenceMember *sequence,
                                                  const DDS_DynamicData2 *self, int64_t index)
{
    if (index < 0 || (uint64_t)index >= sequence->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_OUT_OF_BOUNDS_dsd, (int)index, "", (int)sequence->maximum - 1);
        return nullptr;
    }
    char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(sequence, self->_memoryManager));
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "sequence buffer");
        return nullptr;
    }
    return buffer + (uint64_t)index * sequence->elementSize;
}

uint32_t DDS_DynamicData2SequenceMember_getLength(const DDS_DynamicData2SequenceMember *sequence)
{
    return sequence->length;
}

uint32_t DDS_DynamicData2SequenceMember_getMaximum(const DDS_DynamicData2SequenceMember *sequence)
{
    return sequence->maximum;
}

void *DDS_DynamicData2SequenceMember_getBuffer(const DDS_DynamicData2SequenceMember *sequence,
                                               const REDAInlineMemory *memory)
{
    if (sequence->buffer == 0 || memory == nullptr)
        return nullptr;
    return REDAInlineMemory_getBufferFromReference(memory, sequence->buffer);
}

void DDS_DynamicData2SequenceMember_setMaximum(DDS_DynamicData2SequenceMember *sequence, uint32_t maximum)
{
    sequence->maximum = maximum;
}

void DDS_DynamicData2SequenceMember_setElementSize(DDS_DynamicData2SequenceMember *sequence, uint32_t elementSize)
{
    sequence->elementSize = elementSize;
}

DDS_Boolean DDS_DynamicData2SequenceMember_copyElementsIn(DDS_DynamicData2SequenceMember *sequence,
                                                          const REDAInlineMemory *memory,
                                                          const DDS_DynamicData2MemberValue *value)
{
    uint64_t bytes = (uint64_t)sequence->elementSize * value->capacity;
    if (value->capacity > sequence->maximum)
        return DDS_BOOLEAN_FALSE;
    if (bytes == 0)
        return DDS_BOOLEAN_TRUE;
    void *buffer = DDS_DynamicData2SequenceMember_getBuffer(sequence, memory);
    if (buffer == nullptr || value->value == nullptr)
        return DDS_BOOLEAN_FALSE;
    memcpy(buffer, value->value, (size_t)bytes);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData2SequenceMember_copyElementsOut(const DDS_DynamicData2SequenceMember *sequence,
                                                           const REDAInlineMemory *memory,
                                                           DDS_DynamicData2MemberValue *value)
{
    uint64_t bytes = (uint64_t)sequence->elementSize * value->length;
    if (value->length > sequence->maximum)
        return DDS_BOOLEAN_FALSE;
    if (bytes == 0)
        return DDS_BOOLEAN_TRUE;
    const void *buffer = DDS_DynamicData2SequenceMember_getBuffer(sequence, memory);
    if (buffer == nullptr || value->value == nullptr)
        return DDS_BOOLEAN_FALSE;
    memcpy(value->value, buffer, (size_t)bytes);
    return DDS_BOOLEAN_TRUE;
}
