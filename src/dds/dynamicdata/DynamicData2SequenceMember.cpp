#include <string.h>

#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "reda/InlineMemory.h"
#include "xcdr/SampleProgram.h"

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
        DDSDynamicData_logError(QEL_LOG_ASSERT_FAILURE_s, "sequence element size is 0");
        return DDS_RETCODE_ERROR;
    }
    uint64_t size = (uint64_t)sequence->elementSize * newMaximum;
    if (size > 0x7FFFFFFFull) {
        DDSDynamicData_logError(QEL_LOG_ASSERT_FAILURE_s, "new max cannot be larger than INT32_MAX");
        return DDS_RETCODE_ERROR;
    }
    void *block = REDAInlineMemory_reserveBuffer(memory, (int32_t)size, QEL_TRUE);
    if (block == nullptr) {
        DDSDynamicData_logError(DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)size, "a sequence");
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
            DDSDynamicData_logError(DDS_LOG_INITIALIZE_FAILURE_s, "new sequence members");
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
