#include <string.h>

#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "xcdr/Program.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t kUnbounded = 0x7FFFFFFFu;

struct CollectionTexts {
    const char *findOperation;
    const char *infoOperation;
    const char *byName;   /* a name was given */
    const char *zeroId;   /* id 0 was given */
    const char *typeName; /* a type without a name in messages */
    const char *unsupported;
};

const CollectionTexts kSequenceTexts = {"DDS_DynamicData2SequencePlugin_findMemberInType",
                                        "DDS_DynamicData2SequencePlugin_getMemberInfo",
                                        "A member of a sequence may not be referenced by name",
                                        "Member IDs for sequences must be greater than 0 ",
                                        "sequence",
                                        "for sequences"};
const CollectionTexts kArrayTexts = {"DDS_DynamicData2ArrayPlugin_findMemberInType",
                                     "DDS_DynamicData2ArrayPlugin_getMemberInfo",
                                     "A member of an array may not be referenced by name",
                                     "Member IDs for an array must be greater than 0 ",
                                     "array",
                                     "for arrays"};

DDS_TypeCode *contentType(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    DDS_TypeCode *content = tc != nullptr ? DDS_TypeCode_content_type(tc, &error) : nullptr;
    return error == 0 ? content : nullptr;
}

/* The sequence's bound; unbounded sequences answer 0x7FFFFFFF. */
uint32_t sequenceBound(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    uint32_t bound = DDS_TypeCode_length(tc, &error);
    return (error != 0 || bound == 0 || bound > kUnbounded) ? kUnbounded : bound;
}

uint32_t arrayCount(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    uint32_t count = DDS_TypeCode_element_count(tc, &error);
    return error == 0 ? count : 0;
}

DDS_DynamicData2SequenceMember *sequenceOf(DDS_DynamicData2 *self)
{
    return static_cast<DDS_DynamicData2SequenceMember *>(self->_values);
}

bool isStringKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

/* The in-memory size of one element of the type. */
uint32_t elementSizeOf(const DDS_TypeCode *element)
{
    DDS_TCKind kind = DDS_DynamicData2_kindNoAlias(element);
    if (isStringKind(kind))
        return DDS_DYNAMIC_DATA2_REFERENCE_SIZE;
    if (kind == DDS_TK_SEQUENCE)
        return (uint32_t)sizeof(DDS_DynamicData2SequenceMember);
    uint32_t size = DDS_TypeCodeSupport2_getKindSize(kind);
    if (size != 0)
        return size;
    const DDS_TypeCode *resolved = DDS_DynamicData2_resolveAlias(element);
    return resolved != nullptr ? DDS_TypeCodeSupport2_getValueSize(resolved) : 0;
}

DDS_ReturnCode_t findElement(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info, const char *name, DDS_Long id,
                             const CollectionTexts &texts, uint32_t limit)
{
    info->container = DDS_DynamicData2_getLaidOutType(self);
    if (name != nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, texts.findOperation, DDS_DYNAMICDATA_LOG_TEXT_s, texts.byName);
        return DDS_RETCODE_NO_DATA;
    }
    if (id == 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, texts.findOperation, DDS_DYNAMICDATA_LOG_TEXT_s, texts.zeroId);
        return DDS_RETCODE_NO_DATA;
    }
    info->memberId = id;
    /* In unsigned arithmetic: the most negative id has no predecessor. */
    info->memberIndex = (uint32_t)id - 1u;
    info->memberName = nullptr;
    return info->memberIndex < limit ? DDS_RETCODE_OK : DDS_RETCODE_NO_DATA;
}

DDS_ReturnCode_t getElementInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info, const char *name, DDS_Long id,
                                const uint32_t *index, bool sequence)
{
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    const CollectionTexts &texts = sequence ? kSequenceTexts : kArrayTexts;
    if (index != nullptr)
        id = (DDS_Long)(*index + 1u);
    DDS_ReturnCode_t result = sequence ? DDS_DynamicData2SequencePlugin_findMemberInType(self, info, name, id)
                                       : DDS_DynamicData2ArrayPlugin_findMemberInType(self, info, name, id);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, texts.infoOperation, DDS_DYNAMICDATA_LOG_NO_MEMBER_sds,
                      name != nullptr ? name : "NULL", (int)id, DDS_DynamicData2_typeName(tc, texts.typeName));
        return result;
    }
    info->memberType = contentType(tc);
    if (info->memberType == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, texts.infoOperation, DDS_DYNAMICDATA_LOG_NO_MEMBER_INDEX_ds,
                      (int)info->memberIndex, DDS_DynamicData2_typeName(tc, "NULL"));
        return DDS_RETCODE_NO_DATA;
    }
    info->memberKind = DDS_DynamicData2_kindNoAlias(info->memberType);
    if (DDS_DynamicData2_getMemberElementInfo(self, info) != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, texts.infoOperation, DDS_LOG_GET_FAILURE_s, "element information");
        return DDS_RETCODE_ERROR;
    }
    info->optional = DDS_BOOLEAN_FALSE;
    info->memberExists = (!sequence || info->memberIndex < DDS_DynamicData2SequenceMember_getLength(sequenceOf(self)))
                             ? DDS_BOOLEAN_TRUE
                             : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t contentGetMemberType(DDS_TypeCode **type, const DDS_TypeCode *tc, const DDS_DynamicData2MemberInfo *)
{
    *type = DDS_DynamicData2_resolveAlias(contentType(tc));
    return *type != nullptr ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

/* Sequence slots. */

DDS_ReturnCode_t sequenceGetPrimitive(const int32_t *selector, DDS_DynamicData2 *self,
                                      DDS_DynamicData2MemberValue *value, DDS_TCKind requestedKind, DDS_Boolean loan,
                                      const char *operation)
{
    DDS_Boolean withinLength = value->info.memberIndex < DDS_DynamicData2SequenceMember_getLength(sequenceOf(self))
                                   ? DDS_BOOLEAN_TRUE
                                   : DDS_BOOLEAN_FALSE;
    return DDS_DynamicData2_getPrimitiveCommon(selector, self, value, requestedKind, withinLength, loan, operation);
}

DDS_ReturnCode_t sequenceSetPrimitive(const int32_t *selector, DDS_DynamicData2 *self,
                                      DDS_DynamicData2MemberValue *value, const char *operation)
{
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    const uint32_t bound = sequenceBound(tc);
    const uint32_t index = value->info.memberIndex;
    if (index >= bound) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_OUT_OF_BOUNDS_dsd, (int)index,
                DDS_DynamicData2_typeName(tc, ""), (int)(bound - 1u));
        return DDS_RETCODE_NO_DATA;
    }
    DDS_ReturnCode_t result = DDS_DynamicData2_setPrimitiveCommon(selector, self, value, operation);
    if (result != DDS_RETCODE_OK)
        return result;
    DDS_DynamicData2SequenceMember *sequence = sequenceOf(self);
    if (sequence->length < index + 1u)
        sequence->length = index + 1u;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t sequenceIsMemberKey(DDS_DynamicData2 *, DDS_Boolean *, const char *, DDS_Long)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, kSequenceTexts.unsupported);
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t sequenceGetMemberCount(DDS_DynamicData2 *self, uint32_t *count)
{
    *count = self->_values != nullptr ? DDS_DynamicData2SequenceMember_getLength(sequenceOf(self)) : 0u;
    return DDS_RETCODE_OK;
}

/* Array slots. */

DDS_ReturnCode_t arrayGetPrimitive(const int32_t *selector, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                   DDS_TCKind requestedKind, DDS_Boolean loan, const char *operation)
{
    return DDS_DynamicData2_getPrimitiveCommon(selector, self, value, requestedKind, DDS_BOOLEAN_TRUE, loan, operation);
}

DDS_ReturnCode_t arraySetPrimitive(const int32_t *selector, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                   const char *operation)
{
    return DDS_DynamicData2_setPrimitiveCommon(selector, self, value, operation);
}

DDS_ReturnCode_t arrayLocateMember(const int32_t *, DDS_DynamicData2 *self, DDS_DynamicData2MemberLocation *location,
                                   DDS_DynamicData2MemberValue *value, DDS_Boolean create)
{
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    if (tc == nullptr || self->_values == nullptr || value->info.memberIndex >= arrayCount(tc))
        return DDS_RETCODE_ERROR;
    const bool byReference = isStringKind(DDS_DynamicData2_kindNoAlias(contentType(tc)));
    const uint64_t elementSize = byReference ? DDS_DYNAMIC_DATA2_REFERENCE_SIZE : elementSizeOf(contentType(tc));
    char *address = static_cast<char *>(self->_values) + elementSize * value->info.memberIndex;
    return DDS_DynamicData2_locateMemberCommon(self, location, value, address,
                                               byReference ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, create);
}

DDS_ReturnCode_t arrayIsMemberKey(DDS_DynamicData2 *, DDS_Boolean *, const char *, DDS_Long)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, kArrayTexts.unsupported);
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t arrayGetMemberCount(DDS_DynamicData2 *self, uint32_t *count)
{
    *count = arrayCount(DDS_DynamicData2_getLaidOutType(self));
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_findMemberInType(DDS_DynamicData2 *self,
                                                                 DDS_DynamicData2MemberInfo *info, const char *name,
                                                                 DDS_Long id)
{
    return findElement(self, info, name, id, kSequenceTexts, sequenceBound(DDS_DynamicData2_getLaidOutType(self)));
}

DDS_ReturnCode_t DDS_DynamicData2ArrayPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id)
{
    return findElement(self, info, name, id, kArrayTexts, arrayCount(DDS_DynamicData2_getLaidOutType(self)));
}

DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id, const uint32_t *index)
{
    return getElementInfo(self, info, name, id, index, true);
}

DDS_ReturnCode_t DDS_DynamicData2ArrayPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                           const char *name, DDS_Long id, const uint32_t *index)
{
    return getElementInfo(self, info, name, id, index, false);
}

DDS_ReturnCode_t DDS_DynamicData2SequencePlugin_locateMember(const int32_t *, DDS_DynamicData2 *self,
                                                             DDS_DynamicData2MemberLocation *location,
                                                             DDS_DynamicData2MemberValue *value, DDS_Boolean create)
{
    location->value = nullptr;
    location->referenceSlot = nullptr;
    DDS_DynamicData2SequenceMember *sequence = sequenceOf(self);
    if (sequence == nullptr)
        return DDS_RETCODE_ERROR;
    const uint32_t index = value->info.memberIndex;
    if (index >= sequence->length && !create)
        return DDS_RETCODE_OK;
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    const DDS_TypeCode *element = contentType(tc);
    if (sequence->maximum < index + 1u) {
        if (sequence->elementSize == 0)
            sequence->elementSize = elementSizeOf(element);
        DDS_ReturnCode_t result = DDS_DynamicData2SequenceMember_ensureLength(
            sequence, tc, DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE), &self->_memoryManager,
            sequence->length, index + 1u, DDS_BOOLEAN_TRUE);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_RESIZE_FAILURE_lulu, (unsigned long)sequence->length,
                    (unsigned long)(index + 1u));
            return result;
        }
    } else if (create && index >= sequence->length && !DDS_DynamicData2_typeHoldsReferences(element)) {
        /* A shorter set keeps the buffer: the elements past its length still hold what it left behind. Those that
         * come into being with this one start from their initial values, as in a buffer grown for them. Elements
         * that own nothing (primitives, and structures or arrays of them) lose nothing by it; one holding
         * references is never set shorter as a whole, and writing over its references would lose their blocks. */
        const QELXCdrProgram *program = DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
        void *buffer = DDS_DynamicData2SequenceMember_getBuffer(sequence, self->_memoryManager);
        DDS_DynamicData2InterpreterUserData userData = {&self->_memoryManager, QEL_TRUE};
        QELXCdrSampleContext context = {&userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
        if (program != nullptr && buffer != nullptr &&
            !QELXCdrSampleInterpreter_initializeSequenceMembers(buffer, sequence->length, index, program, tc,
                                                                &context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "new sequence members");
            return DDS_RETCODE_ERROR;
        }
    }
    void *address = DDS_DynamicData2SequenceMember_getReference(sequence, self, index);
    if (address == nullptr)
        return DDS_RETCODE_NO_DATA;
    const bool byReference = isStringKind(DDS_DynamicData2_kindNoAlias(element));
    return DDS_DynamicData2_locateMemberCommon(self, location, value, address,
                                               byReference ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, create);
}

void DDS_DynamicData2SequencePlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind)
{
    plugin->kind = kind;
    plugin->getPrimitive = sequenceGetPrimitive;
    plugin->setPrimitive = sequenceSetPrimitive;
    plugin->getMemberInfo = DDS_DynamicData2SequencePlugin_getMemberInfo;
    plugin->locateMember = DDS_DynamicData2SequencePlugin_locateMember;
    plugin->isMemberKey = sequenceIsMemberKey;
    plugin->findMemberInType = DDS_DynamicData2SequencePlugin_findMemberInType;
    plugin->getMemberType = contentGetMemberType;
    plugin->getMemberCount = sequenceGetMemberCount;
}

void DDS_DynamicData2ArrayPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind)
{
    plugin->kind = kind;
    plugin->getPrimitive = arrayGetPrimitive;
    plugin->setPrimitive = arraySetPrimitive;
    plugin->getMemberInfo = DDS_DynamicData2ArrayPlugin_getMemberInfo;
    plugin->locateMember = arrayLocateMember;
    plugin->isMemberKey = arrayIsMemberKey;
    plugin->findMemberInType = DDS_DynamicData2ArrayPlugin_findMemberInType;
    plugin->getMemberType = contentGetMemberType;
    plugin->getMemberCount = arrayGetMemberCount;
}
