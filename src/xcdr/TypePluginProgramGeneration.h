#ifndef QEL_XCDR_TYPEPLUGINPROGRAMGENERATION_H
#define QEL_XCDR_TYPEPLUGINPROGRAMGENERATION_H

#include "xcdr/Program.h"

/*
 * Generates the program of one kind (serialize ... serialized_sample_to_key)
 * for a type, with the programs of the same kind of every nested type on the
 * same list. list is null for a top-level call (the new program then owns a
 * new list). Null after logging on any failure; nothing half-made survives.
 */
QELXCdrProgram *QELXCdrInterpreter_generateTypePluginProgram(DDS_TypeCode *type, QELXCdrInlineList *list,
                                                             QELXCdrProgramKind kind,
                                                             const QELXCdrProgramParameters *parameters);

/* Opcode of a DHEADER, sentinel or member-header instruction for a program kind; false for other kinds. */
QELBool QELXCdrInterpreter_generateDHeaderInstruction(QELXCdrProgramKind kind, QELXCdrInstruction *instruction);
QELBool QELXCdrInterpreter_generateSentinelInstruction(QELXCdrProgramKind kind, QELXCdrInstruction *instruction);
QELBool QELXCdrInterpreter_generateMemberHeaderInstruction(const QELXCdrProgram *program, DDS_TypeCode *memberType,
                                                           DDS_TypeCode_Member *member,
                                                           QELXCdrInstruction *instruction);

QELBool QELXCdrInterpreter_hasMemberHeaders(const QELXCdrProgram *program, QELBool forKeyHash);
QELBool QELXCdrInterpreter_needsMemberIdIndex(const QELXCdrProgram *program);
QELBool QELXCdrInterpreter_needsLabelIndex(const QELXCdrProgram *program);
QELBool QELXCdrInterpreter_isFastPathAllowed(const QELXCdrProgram *program);
/* Marks the program's plain runs, and sets its block fields: its one block copy, or blockSize 0 when it is more than one. */
void QELXCdrInterpreter_findSingleBlock(QELXCdrProgram *program);

/* The member order: declaration order, or sorted by id (key hashes). Free with QELOsapiHeap_freeArray. */
QELXCdrMemberIndexEntry *QELXCdrInterpreter_createMemberIndexArray(const DDS_TypeCode *type, QELBool sortById);

/* The member-id (byLabel false) or label index of a generated program; null after logging on failure. */
QELXCdrInstructionIndex *QELXCdrInstructionIndex_new(QELXCdrProgram *program, QELBool byLabel,
                                                               QELBool keyOnly);

/* What generation remembers of the instruction it placed last. */
struct QELXCdrLastInstruction {
    uint8_t opcode;
    uint8_t storageKind;
    uint64_t byteLength;
    uint32_t maxLength;
    int32_t alignment; /* -1 for anything but primitive runs */
    uint8_t memoryElementSize;
    uint8_t isEnum;
    uint8_t accessedByCallback;
};

/*
 * Sets the instruction's opcode from the family's triple (serialize,
 * deserialize, skip) by the program kind. A member passed over (not in the
 * sample, or not a key member when the program extracts a key) gets the skip
 * variant and clears *swap. member is null for the base part (baseHasKey then
 * decides), a discriminator or a pseudo-structure's member.
 */
QELBool QELXCdrInterpreter_generateInstructionOpcode(const uint8_t opcodes[3], QELXCdrInstruction *instruction,
                                                     const DDS_TypeCode_Member *member, QELBool *swap,
                                                     QELBool typeHasKey, QELBool baseHasKey, QELBool notInSample,
                                                     QELXCdrProgramKind kind);
/* A primitive run that may be copied as bytes. */
QELBool QELXCdrInterpreter_canReduceToBytes(const QELXCdrInstruction *instruction, QELBool swap, QELBool xcdr2);
/* The new instruction may be added to the program's last one instead of being placed. */
QELBool QELXCdrInterpreter_canMergeInstruction(const QELXCdrProgram *program, const QELXCdrLastInstruction *last,
                                               const QELXCdrInstruction *instruction, QELBool swap, QELBool isEnum,
                                               QELBool keyOnly);
void QELXCdrInterpreter_rememberInstruction(QELXCdrLastInstruction *last, const QELXCdrInstruction *instruction,
                                            QELBool isEnum);
/* The offsets of the first member of the innermost base type that has members; notInSample 0. */
void QELXCdrInterpreter_getBaseTypeOffsets(const DDS_TypeCode *baseType, QELXCdrInstruction *instruction);
/*
 * A member of (alias-resolved) type memberType, as the instruction holds it so
 * far, becomes a primitive run of *size bytes whose unit is *unit: a plain
 * structure copied as one block.
 */
QELBool QELXCdrInterpreter_canFlattenMember(const QELXCdrProgram *program, const QELXCdrProgramParameters *parameters,
                                            const DDS_TypeCode *memberType, const QELXCdrInstruction *instruction,
                                            QELBool isBase, QELBool swap, uint32_t *unit, uint64_t *size);
/*
 * The maximum or minimum size of every program of the list, computed once at
 * generation by the program that owns the list; the programs then keep only
 * their precomputedSize. Nothing done for other programs and parameters.
 */
QELBool QELXCdrInterpreter_precomputeSizes(QELXCdrProgram *program, const QELXCdrProgramParameters *parameters);

#endif
