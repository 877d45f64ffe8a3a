#include <string.h>

#include "cdr/Stream.h"
#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "xcdr/Program.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/XCdrLog.h"

const char *QELXCdrProgramKind_toString(QELXCdrProgramKind kind)
{
    switch (kind) {
    case QEL_XCDR_PROGRAM_SERIALIZE: return "serialize";
    case QEL_XCDR_PROGRAM_DESERIALIZE: return "deserialize";
    case QEL_XCDR_PROGRAM_SKIP: return "skip";
    case QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE: return "get_serialized_size";
    case QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE: return "get_max_serialized_size";
    case QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE: return "get_min_serialized_size";
    case QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY: return "serialized_sample_to_key";
    case QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE: return "initialize_sample";
    case QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE: return "allocated_members_sample";
    default: return "unknown";
    }
}

void QELXCdrInlineList_addToEnd(QELXCdrInlineList *list, QELXCdrProgram *program)
{
    program->next = nullptr;
    program->prev = list->last;
    if (list->last != nullptr) {
        list->last->next = program;
    } else {
        list->first = program;
    }
    list->last = program;
}

void QELXCdrInlineList_remove(QELXCdrInlineList *list, QELXCdrProgram *program)
{
    if (program->prev != nullptr) {
        program->prev->next = program->next;
    } else {
        list->first = program->next;
    }
    if (program->next != nullptr) {
        program->next->prev = program->prev;
    } else {
        list->last = program->prev;
    }
    program->next = nullptr;
    program->prev = nullptr;
}

QELXCdrProgram *QELXCdrInterpreter_newProgram(DDS_TypeCode *type, QELXCdrInlineList **list, QELXCdrProgramKind kind,
                                              const QELXCdrProgramParameters *parameters)
{
    QELXCdrProgram *program = nullptr;
    QELOsapiHeap_allocateStructure(&program, QELXCdrProgram);
    if (program == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_STRUCTURE,
                        QELXCdrLog_long((int32_t)sizeof(QELXCdrProgram)));
        return nullptr;
    }
    memset(program, 0, sizeof(*program));
    program->kind = kind;
    if (*list == nullptr) {
        QELXCdrInlineList *newList = nullptr;
        QELOsapiHeap_allocateStructure(&newList, QELXCdrInlineList);
        if (newList == nullptr) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_STRUCTURE,
                            QELXCdrLog_long((int32_t)sizeof(QELXCdrProgram)));
            QELOsapiHeap_freeStructure(program);
            return nullptr;
        }
        newList->first = nullptr;
        newList->last = nullptr;
        *list = newList;
        program->ownsProgramList = 1;
    }
    program->programList = *list;
    program->externalStride = parameters->externalStride;
    program->externalAccessor = parameters->externalAccessor;
    if (!parameters->xcdr2) {
        program->plainSentinel = parameters->plainSentinel;
        if (parameters->keyOnly || parameters->forKeyHash) {
            program->baseTypeSentinel = parameters->baseTypeSentinel;
        }
    }
    program->type = type;
    program->extensibility = QELXCdrTypeCode_getExtensibility(type);
    QELXCdrInlineList_addToEnd(program->programList, program);
    uint32_t typeKind = QELXCdrTypeCode_kind(type);
    program->hasBaseType =
        ((typeKind == DDS_TK_VALUE || typeKind == DDS_TK_SPARSE) && type->contentType != nullptr &&
         QELXCdrTypeCode_kind(type->contentType) != DDS_TK_NULL)
            ? 1
            : 0;
    program->perAlignmentOffsets =
        (type != nullptr && type->sampleAccessInfo != nullptr &&
         (type->sampleAccessInfo->languageBinding & QEL_XCDR_BINDING_FLAT_DATA_BIT))
            ? 1
            : 0;
    program->discriminatorKind = 0;
    program->isUnbounded = QELCdrTypeCode_hasUnboundedMembers(type, parameters->keyOnly) ? 1 : 0;
    program->isXcdr2 = parameters->xcdr2 ? 1 : 0;
    program->encapsulationId =
        QELCdrEncapsulation_getId(parameters->littleEndian, parameters->xcdr2, program->extensibility);
    program->keyOnly = parameters->keyOnly ? 1 : 0;
    return program;
}

void QELXCdrProgram_finalize(QELXCdrProgram *program)
{
    if (program->memberIdIndex != nullptr) {
        QELXCdrInstructionIndex_delete(program->memberIdIndex);
        program->memberIdIndex = nullptr;
    }
    if (program->labelIndex != nullptr) {
        QELXCdrInstructionIndex_delete(program->labelIndex);
        program->labelIndex = nullptr;
    }
    if (program->instructions != nullptr) {
        QELOsapiHeap_freeArray(program->instructions);
        program->instructions = nullptr;
    }
}

void QELXCdrProgram_delete(QELXCdrProgram *program)
{
    if (program == nullptr) {
        return;
    }
    QELXCdrInlineList *list = program->programList;
    if (list != nullptr && !program->ownsProgramList) {
        return; /* the list's owner frees it */
    }
    if (list != nullptr) {
        while (list->first != nullptr) {
            QELXCdrProgram *p = list->first;
            QELXCdrInlineList_remove(list, p);
            if (p != program) {
                QELXCdrProgram_finalize(p);
                QELOsapiHeap_freeStructure(p);
            }
        }
        QELOsapiHeap_freeStructure(list);
    }
    QELXCdrProgram_finalize(program);
    QELOsapiHeap_freeStructure(program);
}

QELXCdrProgram *QELXCdrProgramList_findProgram(const QELXCdrInlineList *list, const DDS_TypeCode *type,
                                               QELXCdrProgramKind kind)
{
    for (QELXCdrProgram *p = list != nullptr ? list->first : nullptr; p != nullptr; p = p->next) {
        if (p->type == type && p->kind == kind) {
            return p;
        }
    }
    return nullptr;
}

QELXCdrProgram *QELXCdrProgramList_findProgramForKey(const QELXCdrInlineList *list, const DDS_TypeCode *type,
                                                     QELXCdrProgramKind kind, QELBool keyOnly)
{
    for (QELXCdrProgram *p = list != nullptr ? list->first : nullptr; p != nullptr; p = p->next) {
        if (p->type == type && p->kind == kind && (p->keyOnly != 0) == (keyOnly != 0)) {
            return p;
        }
    }
    return nullptr;
}

void QELXCdrProgram_clearInstruction(QELXCdrInstruction *instruction)
{
    QELXCdrOpcode opcode = instruction->opcode;
    memset(instruction, 0, sizeof(*instruction));
    instruction->opcode = opcode;
}

namespace {

bool isDataInstruction(const QELXCdrInstruction &instruction)
{
    uint8_t family = QELXCdrOpcode_getFamily(instruction.opcode);
    return family != QEL_XCDR_OPCODE_DHEADER && family != QEL_XCDR_OPCODE_MEMBER_HEADER &&
           family != QEL_XCDR_OPCODE_SENTINEL;
}

} // namespace

int32_t QELXCdrProgram_getNextDataInstruction(const QELXCdrProgram *program, int32_t position)
{
    for (int32_t i = position + 1; i >= 0 && (uint32_t)i < program->instructionCount; ++i) {
        if (isDataInstruction(program->instructions[i])) {
            return i;
        }
    }
    return -1;
}

int32_t QELXCdrProgram_getFirstDataInstruction(const QELXCdrProgram *program)
{
    return QELXCdrProgram_getNextDataInstruction(program, -1);
}

const char *QELXCdrProgram_getMemberName(const QELXCdrInstruction *instruction, const DDS_TypeCode *type)
{
    if (instruction != nullptr && instruction->member != nullptr && instruction->member->name != nullptr) {
        return instruction->member->name;
    }
    uint32_t kind = QELXCdrTypeCode_kind(type);
    if (kind == DDS_TK_ALIAS) return "alias";
    if (kind == DDS_TK_UNION) return "disc";
    return "unknown";
}

void QELXCdrProgram_reportGenerationError(const DDS_TypeCode *type, const QELXCdrInstruction *instruction,
                                          QELXCdrProgramKind kind, int32_t messageKind, const char *routine,
                                          int32_t line)
{
    const char *typeName = (type != nullptr && type->name != nullptr) ? type->name : "(anonymous)";
    const char *kindName = QELXCdrProgramKind_toString(kind);
    if (messageKind == 27 || messageKind == 29 || messageKind == 30) {
        const QELXCdrLogArgument args[] = {QELXCdrLog_text(kindName), QELXCdrLog_text(typeName)};
        QELXCdrLog_report(__FILE__, routine, line, QEL_XCDR_LOG_LEVEL_ERROR, messageKind, 2, args);
    } else if (messageKind == 28) {
        uint32_t bound = instruction != nullptr ? instruction->u1.maxLength - 1u : 0u;
        const QELXCdrLogArgument args[] = {QELXCdrLog_text(kindName), QELXCdrLog_text(typeName),
                                           QELXCdrLog_unsignedLong(bound),
                                           QELXCdrLog_text(QELXCdrProgram_getMemberName(instruction, type))};
        QELXCdrLog_report(__FILE__, routine, line, QEL_XCDR_LOG_LEVEL_ERROR, messageKind, 4, args);
    } else {
        QELXCdrLog_report(__FILE__, routine, line, QEL_XCDR_LOG_LEVEL_ERROR, 41, 0, nullptr);
    }
}
