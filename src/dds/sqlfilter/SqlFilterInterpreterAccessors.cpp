#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterInterpreterI.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "reda/BufferManager.h"
#include "xcdr/SampleProgram.h"

/*
 * The accessors the interpreter calls while it fills a filter sample. Every
 * block comes from the type support's buffer manager, which is reset before
 * each sample: nothing here is freed one by one.
 */
namespace {

const uint32_t REFERENCE_SIZE = (uint32_t)sizeof(void *);
const uint32_t SEQUENCE_SIZE = (uint32_t)sizeof(DDS_ShortSeq);

REDABufferManager *managerOf(void *bufferManager)
{
    return static_cast<REDABufferManager *>(bufferManager);
}

/* Key, required and union members are in place; the others' slots hold the address of their block. */
bool inPlace(const DDS_TypeCode_Member *member)
{
    return member == nullptr ||
           (member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) != 0 ||
           member->labelCount != 0;
}

void *loadAddress(const void *sample, uint64_t offset)
{
    void *address = nullptr;
    memcpy(&address, static_cast<const char *>(sample) + offset, sizeof(address));
    return address;
}

void storeAddress(void *sample, uint64_t offset, const void *address)
{
    memcpy(static_cast<char *>(sample) + offset, &address, sizeof(address));
}

/* count x size bytes, computed in 64 bits: more than a signed 32-bit request can ask for fails. */
void *take(void *bufferManager, uint64_t count, uint64_t size, int32_t alignment)
{
    uint64_t bytes = count * size;
    if (size != 0 && count > 0x7FFFFFFFull / size) {
        return nullptr;
    }
    if (bytes == 0) {
        bytes = 1;
    }
    void *block = REDABufferManager_getBuffer(managerOf(bufferManager), (int32_t)bytes, alignment);
    if (block != nullptr) {
        memset(block, 0, (size_t)bytes);
    }
    return block;
}

void makeEmptySequence(DDS_ShortSeq *sequence)
{
    memset(sequence, 0, sizeof(*sequence));
    sequence->owned = DDS_BOOLEAN_FALSE;
    sequence->magic = DDS_SEQUENCE_MAGIC_NUMBER;
    sequence->absolute_maximum = DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT;
}

/* The sequence record of a member; made when absent and allocate is set. Null: absent (or no memory). */
DDS_ShortSeq *locateSequence(void *sample, uint64_t offset, const DDS_TypeCode_Member *member, bool allocate,
                             void *bufferManager)
{
    if (inPlace(member)) {
        return reinterpret_cast<DDS_ShortSeq *>(static_cast<char *>(sample) + offset);
    }
    DDS_ShortSeq *sequence = static_cast<DDS_ShortSeq *>(loadAddress(sample, offset));
    if (sequence != nullptr || !allocate) {
        return sequence;
    }
    sequence = static_cast<DDS_ShortSeq *>(take(bufferManager, 1, SEQUENCE_SIZE, 8));
    if (sequence != nullptr) {
        makeEmptySequence(sequence);
        storeAddress(sample, offset, sequence);
    }
    return sequence;
}

uint32_t valueSize(const DDS_TypeCode *type)
{
    if (type == nullptr) {
        return 0;
    }
    if (type->sampleAccessInfo != nullptr) {
        return type->sampleAccessInfo->elementSizes[0];
    }
    DDS_UnsignedLong size = 0;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &error);
    if (error != DDS_TC_ERROR_NONE || DDS_TCKind_get_primitive_size(kind, &size) != 0) {
        return 0;
    }
    return size;
}

QELXCdrAccessResult setText(uint8_t *failed, void *sample, uint32_t count, uint64_t offset, void *bufferManager,
                            uint32_t characterSize)
{
    void *text = take(bufferManager, count, characterSize, (int32_t)characterSize);
    if (text == nullptr) {
        *failed = 1;
        return QELXCdrAccessResult{nullptr, 1u};
    }
    storeAddress(sample, offset, text);
    *failed = 0;
    return QELXCdrAccessResult{text, 0u};
}

QELXCdrSampleContext contextFor(void *bufferManager)
{
    return QELXCdrSampleContext{bufferManager, 0, 1, (uint8_t)QEL_XCDR_BINDING_SQL_FILTER};
}

QELBool zeroFirst()
{
    return DDS_SqlTypeSupport_g_pluginInitialization ? QEL_FALSE : QEL_TRUE;
}

template <uint32_t SIZE>
QELXCdrAccessResult setSequenceCount(uint8_t *failed, void *sample, uint32_t count, uint64_t offset,
                                     const DDS_TypeCode *type, const DDS_TypeCode_Member *member, uint8_t allocate,
                                     uint8_t, void *bufferManager)
{
    return DDS_SqlTypeInterpreter_setSequenceMemberElementCount(failed, sample, count, offset, type, member, allocate,
                                                                bufferManager, SIZE);
}

#define SQL_ACCESS_INFO(SIZE, GET, PREPARE)                                                                    \
    {                                                                                                          \
        (uint8_t) QEL_XCDR_BINDING_SQL_FILTER, {(SIZE), (SIZE), (SIZE), (SIZE)}, 1, (GET), (PREPARE), nullptr, \
            DDS_SqlTypeInterpreter_resetMemberValuePointer, nullptr                                            \
    }

QELXCdrSampleAccessInfo g_primitiveInfos[5] = {
    SQL_ACCESS_INFO(1u, DDS_SqlTypeInterpreter_getMemberValuePointer, nullptr),
    SQL_ACCESS_INFO(2u, DDS_SqlTypeInterpreter_getMemberValuePointer, nullptr),
    SQL_ACCESS_INFO(4u, DDS_SqlTypeInterpreter_getMemberValuePointer, nullptr),
    SQL_ACCESS_INFO(8u, DDS_SqlTypeInterpreter_getMemberValuePointer, nullptr),
    SQL_ACCESS_INFO(16u, DDS_SqlTypeInterpreter_getMemberValuePointer, nullptr)};

QELXCdrSampleAccessInfo g_stringInfo = SQL_ACCESS_INFO(REFERENCE_SIZE, nullptr, DDS_SqlTypeInterpreter_setStringLength);
QELXCdrSampleAccessInfo g_wstringInfo =
    SQL_ACCESS_INFO(REFERENCE_SIZE, nullptr, DDS_SqlTypeInterpreter_setWstringLength);

QELXCdrSampleAccessInfo g_sequenceInfos[6] = {
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<1>),
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<2>),
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<4>),
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<8>),
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<16>),
    SQL_ACCESS_INFO(SEQUENCE_SIZE, DDS_SqlTypeInterpreter_getSequenceBuffer, setSequenceCount<0>)};

int sizeIndex(DDS_UnsignedLong size)
{
    switch (size) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return -1;
    }
}

} // namespace

QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getPrimitiveAccessInfo(DDS_UnsignedLong size)
{
    int index = sizeIndex(size);
    return index < 0 ? nullptr : &g_primitiveInfos[index];
}

QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getStringAccessInfo(DDS_Boolean wide)
{
    return wide ? &g_wstringInfo : &g_stringInfo;
}

QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getSequenceAccessInfo(DDS_UnsignedLong elementSize)
{
    int index = sizeIndex(elementSize);
    return &g_sequenceInfos[index < 0 ? 5 : index];
}

DDS_Boolean DDS_SqlTypeInterpreter_isSharedAccessInfo(const QELXCdrSampleAccessInfo *info)
{
    return (info >= g_primitiveInfos && info < g_primitiveInfos + 5) || info == &g_stringInfo ||
                   info == &g_wstringInfo || (info >= g_sequenceInfos && info < g_sequenceInfos + 6)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

QELXCdrAccessResult DDS_SqlTypeInterpreter_getMemberValuePointer(void *sample, uint32_t *length, uint64_t offset,
                                                                 uint32_t, const DDS_TypeCode *type,
                                                                 const DDS_TypeCode_Member *member, uint8_t allocate,
                                                                 void *bufferManager)
{
    if (length != nullptr) {
        *length = 0;
    }
    if (inPlace(member)) {
        return QELXCdrAccessResult{static_cast<char *>(sample) + offset, 0u};
    }
    void *value = loadAddress(sample, offset);
    if (value != nullptr || !allocate) {
        return QELXCdrAccessResult{value, value != nullptr ? 0u : 1u};
    }
    value = take(bufferManager, 1, valueSize(type), 8);
    DDS_SqlTypeInterpreterTypePlugin *plugin = DDS_SqlTypeInterpreter_getTypePlugin(type);
    if (value != nullptr && plugin != nullptr && plugin->initializeSample != nullptr &&
        !plugin->initializeSample(value, type, nullptr, bufferManager, plugin->userData)) {
        value = nullptr;
    }
    storeAddress(sample, offset, value);
    return QELXCdrAccessResult{value, value != nullptr ? 0u : 1u};
}

void DDS_SqlTypeInterpreter_resetMemberValuePointer(void *sample, uint64_t offset, const DDS_TypeCode *,
                                                    const DDS_TypeCode_Member *member, void *)
{
    if (!inPlace(member) && loadAddress(sample, offset) != nullptr) {
        storeAddress(sample, offset, nullptr);
    }
}

QELXCdrAccessResult DDS_SqlTypeInterpreter_getSequenceBuffer(void *sample, uint32_t *length, uint64_t offset, uint32_t,
                                                             const DDS_TypeCode *, const DDS_TypeCode_Member *member,
                                                             uint8_t, void *bufferManager)
{
    DDS_ShortSeq *sequence = locateSequence(sample, offset, member, false, bufferManager);
    if (length != nullptr) {
        *length = sequence != nullptr ? sequence->length : 0;
    }
    if (sequence == nullptr) {
        return QELXCdrAccessResult{nullptr, 1u};
    }
    return QELXCdrAccessResult{sequence->contiguous_buffer, 0u};
}

QELXCdrAccessResult DDS_SqlTypeInterpreter_setStringLength(uint8_t *failed, void *sample, uint32_t count,
                                                           uint64_t offset, const DDS_TypeCode *,
                                                           const DDS_TypeCode_Member *, uint8_t, uint8_t,
                                                           void *bufferManager)
{
    return setText(failed, sample, count, offset, bufferManager, 1u);
}

QELXCdrAccessResult DDS_SqlTypeInterpreter_setWstringLength(uint8_t *failed, void *sample, uint32_t count,
                                                            uint64_t offset, const DDS_TypeCode *,
                                                            const DDS_TypeCode_Member *, uint8_t, uint8_t,
                                                            void *bufferManager)
{
    return setText(failed, sample, count, offset, bufferManager, (uint32_t)sizeof(char16_t));
}

QELXCdrAccessResult DDS_SqlTypeInterpreter_setSequenceMemberElementCount(uint8_t *failed, void *sample, uint32_t count,
                                                                         uint64_t offset, const DDS_TypeCode *type,
                                                                         const DDS_TypeCode_Member *member,
                                                                         uint8_t allocate, void *bufferManager,
                                                                         uint32_t elementSize)
{
    *failed = 1;
    DDS_ShortSeq *sequence = locateSequence(sample, offset, member, allocate != 0, bufferManager);
    if (sequence == nullptr) {
        if (!allocate) {
            *failed = 0; /* an absent optional sequence */
        }
        return QELXCdrAccessResult{nullptr, 1u};
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &error);
    if (elementSize == 0) {
        elementSize = valueSize(element);
    }
    if (count > sequence->maximum) {
        void *buffer = take(bufferManager, count, elementSize, 8);
        if (buffer == nullptr) {
            return QELXCdrAccessResult{nullptr, 1u};
        }
        DDS_UnsignedLong first = sequence->maximum;
        sequence->contiguous_buffer = static_cast<DDS_Short *>(buffer);
        sequence->maximum = count;
        sequence->owned = DDS_BOOLEAN_FALSE;
        sequence->magic = DDS_SEQUENCE_MAGIC_NUMBER;
        DDS_SqlTypeInterpreterTypePlugin *plugin = DDS_SqlTypeInterpreter_getTypePlugin(type);
        DDS_TCKind elementKind = element != nullptr ? DDS_TypeCode_get_kind_no_alias(element, &error) : DDS_TK_NULL;
        bool composite = elementKind == DDS_TK_STRUCT || elementKind == DDS_TK_UNION || elementKind == DDS_TK_VALUE;
        if (composite && plugin != nullptr && plugin->userData != nullptr &&
            plugin->userData->initializeProgram != nullptr) {
            QELXCdrSampleContext context = contextFor(bufferManager);
            if (!QELXCdrSampleInterpreter_initializeSequenceMembers(
                    buffer, first, count - 1, plugin->userData->initializeProgram, type, &context)) {
                return QELXCdrAccessResult{nullptr, 1u};
            }
        }
    }
    sequence->length = count;
    *failed = 0;
    return QELXCdrAccessResult{sequence->contiguous_buffer, 0u};
}

QELBool DDS_SqlTypeInterpreter_initializeSample(void *sample, const DDS_TypeCode *type, const int32_t *,
                                                void *bufferManager, DDS_SqlTypeInterpreterTypePluginData *data)
{
    if (data == nullptr || data->initializeProgram == nullptr) {
        return QEL_TRUE;
    }
    QELXCdrSampleContext context = contextFor(bufferManager);
    return QELXCdrSampleInterpreter_initializeSampleWInstruction(sample, type, data->initializeProgram, zeroFirst(), -1,
                                                                 -1, &context);
}

QELBool DDS_SqlTypeInterpreter_initializeUnion(void *sample, const DDS_TypeCode *type, const int32_t *discriminatorPair,
                                               void *bufferManager, DDS_SqlTypeInterpreterTypePluginData *data)
{
    if (data == nullptr || data->initializeProgram == nullptr) {
        return QEL_TRUE;
    }
    QELXCdrSampleContext context = contextFor(bufferManager);
    int32_t discriminator = (discriminatorPair != nullptr && discriminatorPair[0] != discriminatorPair[1])
                                ? discriminatorPair[1]
                                : data->initializeProgram->defaultDiscriminator;
    return QELXCdrSampleInterpreter_initializeUnion(sample, type, data->initializeProgram, zeroFirst(), discriminator,
                                                    &context);
}
