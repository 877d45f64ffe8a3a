#ifndef QEL_XCDR_FULLSERIALIZE_H
#define QEL_XCDR_FULLSERIALIZE_H

#include "xcdr/ExecutionContext.h"

/* Runs a serialize program of any instruction kind; nested programs that qualify take the fast routine. */
QELBool QELXCdrInterpreter_fullSerializeSample(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context);
/* Strings and wide strings, single (0x10, 0x20) or in sequences (0x90, 0xA0). */
QELBool QELXCdrInterpreter_serializeString(QELCdrStream *stream, const QELXCdrProgram *program,
                                           const QELXCdrInstruction *instruction, const void *sample,
                                           const DDS_TypeCode *type, QELXCdrExecutionContext *context);

/* Where an instruction's member lies in a sample (before external slots are resolved); null when none. */
char *QELXCdrInterpreter_getMemberAddress(const QELXCdrProgram *program, const QELXCdrInstruction *instruction,
                                          const void *sample, QELXCdrExecutionContext *context);
/* Resolves the external slot of element k of a member at address. */
char *QELXCdrInterpreter_resolveExternal(const QELXCdrProgram *program, char *address, uint32_t k);
/* The position the label index gives a discriminator value; -1 when none. */
int32_t QELXCdrInterpreter_selectUnionMember(const QELXCdrProgram *program, int32_t discriminator);
/* The discriminator value read from memory by the program's discriminator kind; -1 for other kinds. */
int32_t QELXCdrInterpreter_readDiscriminator(const QELXCdrProgram *program, const void *address);

#endif
