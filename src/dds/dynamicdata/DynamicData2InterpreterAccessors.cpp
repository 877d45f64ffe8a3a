#include <string.h>

#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "reda/InlineMemory.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_DynamicData2InterpreterUserData *userDataOf(void *userData)
{
    return static_cast<DDS_DynamicData2InterpreterUserData *>(userData);
}

uint32_t loadReference(const void *base, uint64_t offset)
{
    uint32_t reference;
    memcpy(&reference, static_cast<const char *>(base) + offset, sizeof(reference));
    return reference;
}

void storeReference(void *base, uint64_t offset, uint32_t reference)
{
    memcpy(static_cast<char *>(base) + offset, &reference, sizeof(reference));
}

void *resolve(void *userData, uint32_t reference)
{
    return reference == 0 ? nullptr : REDAInlineMemory_getBufferFromReference(*userDataOf(userData)->memory, reference);
}

QELXCdrAccessResult getString(void *base, uint32_t *length, uint64_t offset, void *userData, bool wide)
{
    void *value = resolve(userData, loadReference(base, offset));
    if (length != nullptr) {
        uint32_t count = 0;
        if (value != nullptr) {
            if (wide) {
                const char16_t *w = static_cast<const char16_t *>(value);
                while (w[count] != 0)
                    ++count;
            } else {
                count = (uint32_t)strlen(static_cast<const char *>(value));
            }
            ++count;
        }
        *length = count;
    }
    return QELXCdrAccessResult{value, value != nullptr ? 0u : 1u};
}

QELXCdrAccessResult setStringLength(uint8_t *status, void *base, uint32_t count, uint64_t offset, void *userData,
                                    uint32_t characterSize)
{
    *status = 1;
    uint64_t bytes = (uint64_t)count * characterSize;
    if (bytes > 0x7FFFFFFFull) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, -1, "a string");
        return QELXCdrAccessResult{nullptr, 1u};
    }
    REDAInlineMemory **memory = userDataOf(userData)->memory;
    uint32_t oldReference = loadReference(base, offset);
    void *old = resolve(userData, oldReference);
    if (old != nullptr && (uint64_t)REDAInlineMemBlock_getSize(old) >= bytes) {
        *status = 0;
        return QELXCdrAccessResult{old, 0u};
    }
    void *block = REDAInlineMemory_reserveBuffer(memory, (int32_t)(bytes != 0 ? bytes : characterSize), QEL_TRUE);
    if (block == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, (int)bytes, "a string");
        return QELXCdrAccessResult{nullptr, 1u};
    }
    memset(block, 0, characterSize);
    storeReference(base, offset, REDAInlineMemory_getReferenceFromBuffer(block));
    /* Found again by reference: the reservation may have moved the memory. */
    old = oldReference != 0 ? REDAInlineMemory_getBufferFromReference(*memory, oldReference) : nullptr;
    if (old != nullptr)
        REDAInlineMemory_returnBuffer(old);
    *status = 0;
    return QELXCdrAccessResult{block, 0u};
}

/* The sequence value of a member, made when allocate is set and it is held by reference; null on failure. */
DDS_DynamicData2SequenceMember *locateSequence(void *base, uint64_t offset, const DDS_TypeCode_Member *member,
                                               bool allocate, void *userData, const char *what)
{
    char *address = static_cast<char *>(base) + offset;
    /* Inline unless the member is optional: union members and required members are stored in place. */
    bool byReference = member != nullptr && member->flags == 0 && member->labelCount == 0;
    if (!byReference)
        return reinterpret_cast<DDS_DynamicData2SequenceMember *>(address);
    uint32_t reference = loadReference(base, offset);
    if (reference != 0) {
        void *value = resolve(userData, reference);
        if (value == nullptr)
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_TEXT_s, "get buffer from reference");
        return static_cast<DDS_DynamicData2SequenceMember *>(value);
    }
    if (!allocate)
        return nullptr;
    void *block = REDAInlineMemory_reserveBuffer(userDataOf(userData)->memory,
                                                 (int32_t)sizeof(DDS_DynamicData2SequenceMember), QEL_TRUE);
    if (block == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, what);
        return nullptr;
    }
    memset(block, 0, sizeof(DDS_DynamicData2SequenceMember));
    storeReference(base, offset, REDAInlineMemory_getReferenceFromBuffer(block));
    return static_cast<DDS_DynamicData2SequenceMember *>(block);
}

} // namespace

QELXCdrAccessResult DDS_DynamicData2Interpreter_getStringValuePointer(void *base, uint32_t *length, uint64_t offset,
                                                                      uint32_t, const DDS_TypeCode *,
                                                                      const DDS_TypeCode_Member *, uint8_t,
                                                                      void *userData)
{
    return getString(base, length, offset, userData, false);
}

QELXCdrAccessResult DDS_DynamicData2Interpreter_getWstringValuePointer(void *base, uint32_t *length, uint64_t offset,
                                                                       uint32_t, const DDS_TypeCode *,
                                                                       const DDS_TypeCode_Member *, uint8_t,
                                                                       void *userData)
{
    return getString(base, length, offset, userData, true);
}

QELXCdrAccessResult DDS_DynamicData2Interpreter_getExternalMemberValuePointer(void *base, uint32_t *length,
                                                                              uint64_t offset, uint32_t,
                                                                              const DDS_TypeCode *type,
                                                                              const DDS_TypeCode_Member *,
                                                                              uint8_t allocate, void *userData)
{
    if (length != nullptr)
        *length = 0;
    void *value = resolve(userData, loadReference(base, offset));
    if (value != nullptr)
        return QELXCdrAccessResult{value, 0u};
    if (!allocate)
        return QELXCdrAccessResult{nullptr, 1u};
    uint32_t size = DDS_TypeCodeSupport2_getValueSize(type);
    void *block =
        REDAInlineMemory_reserveBuffer(userDataOf(userData)->memory, (int32_t)(size != 0 ? size : 1u), QEL_TRUE);
    if (block == nullptr) {
        storeReference(base, offset, 0);
        return QELXCdrAccessResult{nullptr, 1u};
    }
    memset(block, 0, size);
    DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(type);
    if (userDataOf(userData)->initialize && plugin != nullptr && plugin->initializeSample != nullptr &&
        !plugin->initializeSample(block, type, nullptr, userData, plugin->pluginData)) {
        REDAInlineMemory_returnBuffer(block);
        return QELXCdrAccessResult{nullptr, 1u};
    }
    storeReference(base, offset, REDAInlineMemory_getReferenceFromBuffer(block));
    return QELXCdrAccessResult{block, 0u};
}

QELXCdrAccessResult DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(void *base, uint32_t *length,
                                                                              uint64_t offset, uint32_t,
                                                                              const DDS_TypeCode *,
                                                                              const DDS_TypeCode_Member *member,
                                                                              uint8_t allocate, void *userData)
{
    DDS_DynamicData2SequenceMember *sequence =
        locateSequence(base, offset, member, allocate != 0, userData, "sequence buffer");
    if (sequence == nullptr) {
        if (length != nullptr)
            *length = 0;
        return QELXCdrAccessResult{nullptr, 1u};
    }
    if (length != nullptr)
        *length = sequence->length;
    return QELXCdrAccessResult{resolve(userData, sequence->buffer), 0u};
}

QELXCdrAccessResult DDS_DynamicData2Interpreter_setStringLength(uint8_t *status, void *base, uint32_t count,
                                                                uint64_t offset, const DDS_TypeCode *,
                                                                const DDS_TypeCode_Member *, uint8_t, uint8_t,
                                                                void *userData)
{
    return setStringLength(status, base, count, offset, userData, 1u);
}

QELXCdrAccessResult DDS_DynamicData2Interpreter_setWstringLength(uint8_t *status, void *base, uint32_t count,
                                                                 uint64_t offset, const DDS_TypeCode *,
                                                                 const DDS_TypeCode_Member *, uint8_t, uint8_t,
                                                                 void *userData)
{
    return setStringLength(status, base, count, offset, userData, (uint32_t)sizeof(char16_t));
}

QELXCdrAccessResult
DDS_DynamicData2Interpreter_setSequenceMemberElementCount(uint8_t *status, void *base, uint32_t count, uint64_t offset,
                                                          const DDS_TypeCode *type, const DDS_TypeCode_Member *member,
                                                          uint8_t, uint8_t, void *userData, uint32_t elementSize)
{
    *status = 1;
    DDS_DynamicData2SequenceMember *sequence = locateSequence(base, offset, member, true, userData, "sequence buffer");
    if (sequence == nullptr)
        return QELXCdrAccessResult{nullptr, 1u};
    DDS_TCError error = 0;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &error);
    if (elementSize == 0)
        elementSize = DDS_TypeCodeSupport2_getValueSize(element);
    sequence->elementSize = elementSize;
    if (count != 0) {
        DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(type);
        const QELXCdrProgram *program =
            (plugin != nullptr && plugin->pluginData != nullptr) ? plugin->pluginData->initializeProgram : nullptr;
        DDS_TCKind elementKind = error == 0 ? DDS_TypeCode_get_kind_no_alias(element, &error) : DDS_TK_NULL;
        DDS_Boolean initialize = (program != nullptr && userDataOf(userData)->initialize &&
                                  !DDS_TCKind_is_primitive(elementKind) && elementKind != DDS_TK_ENUM)
                                     ? DDS_BOOLEAN_TRUE
                                     : DDS_BOOLEAN_FALSE;
        if (DDS_DynamicData2SequenceMember_ensureLength(sequence, type, program, userDataOf(userData)->memory, count,
                                                        count, initialize) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESIZE_FAILURE_lulu, (unsigned long)count,
                    (unsigned long)count);
            return QELXCdrAccessResult{nullptr, 1u};
        }
    }
    *status = 0;
    return QELXCdrAccessResult{resolve(userData, sequence->buffer), 0u};
}

void DDS_DynamicData2Interpreter_finalizeExternalMember(void *base, uint64_t offset, const DDS_TypeCode *,
                                                        const DDS_TypeCode_Member *, void *userData)
{
    void *value = resolve(userData, loadReference(base, offset));
    if (value != nullptr)
        REDAInlineMemory_returnBuffer(value);
    storeReference(base, offset, 0);
}

void DDS_DynamicData2Interpreter_finalizeSequenceMember(void *base, uint64_t offset, const DDS_TypeCode *,
                                                        const DDS_TypeCode_Member *member, void *userData)
{
    DDS_DynamicData2SequenceMember *sequence = locateSequence(base, offset, member, false, userData, "");
    if (sequence == nullptr)
        return;
    void *buffer = resolve(userData, sequence->buffer);
    if (buffer != nullptr)
        REDAInlineMemory_returnBuffer(buffer);
    sequence->buffer = 0;
    sequence->length = 0;
    sequence->maximum = 0;
    if (reinterpret_cast<char *>(sequence) != static_cast<char *>(base) + offset) {
        REDAInlineMemory_returnBuffer(sequence);
        storeReference(base, offset, 0);
    }
}

QELBool DDS_DynamicData2Interpreter_initializeSample(void *value, const DDS_TypeCode *type, const int32_t *,
                                                     void *userData,
                                                     DDS_DynamicData2InterpreterTypePluginData *pluginData)
{
    if (pluginData == nullptr || pluginData->initializeProgram == nullptr)
        return QEL_FALSE;
    QELXCdrSampleContext context = {userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
    return QELXCdrSampleInterpreter_initializeSampleWInstruction(value, type, pluginData->initializeProgram, QEL_TRUE,
                                                                 -1, -1, &context);
}

QELBool DDS_DynamicData2Interpreter_initializeUnion(void *value, const DDS_TypeCode *type,
                                                    const int32_t *discriminatorPair, void *userData,
                                                    DDS_DynamicData2InterpreterTypePluginData *pluginData)
{
    if (pluginData == nullptr || pluginData->initializeProgram == nullptr)
        return QEL_FALSE;
    QELXCdrSampleContext context = {userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
    int32_t discriminator;
    if (discriminatorPair != nullptr) {
        if (discriminatorPair[0] == discriminatorPair[1])
            return QEL_TRUE;
        if (pluginData->finalizeProgram != nullptr &&
            !QELXCdrSampleInterpreter_finalizeSample(value, type, pluginData->finalizeProgram, &discriminatorPair[0],
                                                     &context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, "union member");
            return QEL_FALSE;
        }
        discriminator = discriminatorPair[1];
    } else {
        discriminator = pluginData->initializeProgram->defaultDiscriminator;
    }
    return QELXCdrSampleInterpreter_initializeUnion(value, type, pluginData->initializeProgram, QEL_TRUE, discriminator,
                                                    &context);
}

namespace {

/* (union sample, union type, previous discriminator, interpreter user data, unused); 0 on failure. */
int changeUnionBranch(void *sample, const DDS_TypeCode *type, int32_t previous, void *userData, void *)
{
    DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(type);
    if (plugin == nullptr || plugin->pluginData == nullptr || plugin->pluginData->initializeProgram == nullptr)
        return 1; /* not a layout of ours: nothing to make ready */
    const QELXCdrProgram *program = plugin->pluginData->initializeProgram;
    if (program->instructionCount == 0)
        return 1;
    const char *discriminator = static_cast<const char *>(sample) + program->instructions[0].sampleOffsets[0];
    const int32_t pair[2] = {previous, QELXCdrInterpreter_readDiscriminator(program, discriminator)};
    return DDS_DynamicData2Interpreter_initializeUnion(sample, type, pair, userData, plugin->pluginData) ? 1 : 0;
}

/* Every serialization hook null: the interpreter runs the union's own programs. */
QELCdrTypeHooks unionHooks()
{
    QELCdrTypeHooks hooks = {};
    hooks.initializeSampleWithType = changeUnionBranch;
    return hooks;
}

} // namespace

QELCdrTypeHooks DDS_DynamicData2_g_unionHooks = unionHooks();
