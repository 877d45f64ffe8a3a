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

/* The member order: declaration order, or sorted by id (key hashes). Free with QELOsapiHeap_freeArray. */
QELXCdrMemberIndexEntry *QELXCdrInterpreter_createMemberIndexArray(const DDS_TypeCode *type, QELBool sortById);

/* The member-id (byLabel false) or label index of a generated program; null after logging on failure. */
QELXCdrInstructionIndex *QELXCdrInstructionIndex_new(QELXCdrProgram *program, QELBool byLabel,
                                                               QELBool keyOnly);

#endif
