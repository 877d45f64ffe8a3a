#ifndef QEL_XCDR_SAMPLEPROGRAM_H
#define QEL_XCDR_SAMPLEPROGRAM_H

#include <stdint.h>

#include "xcdr/Program.h"

/*
 * Sample programs: initialize_sample lists the members that need more than
 * zeroed memory, allocated_members_sample those that own memory (finalize
 * frees them, copy duplicates them). They serve the dynamic-data, SQL-filter
 * and flat-data bindings, whose samples are reached through the type's
 * sample access info and its callbacks; without callbacks, strings and
 * optional members are the interpreter's own heap blocks and sequences are
 * QELXCdrSampleSequence records whose buffers the caller owns.
 */

/* One record per top-level call. */
struct QELXCdrSampleContext {
    void *userParam;              /* last argument of every access callback */
    uint8_t enclosingStorageKind; /* storage of the member through which a nested sample is reached */
    uint8_t wholeSampleFirst;     /* zero (initialize) or byte-copy (copy) the whole sample first; cleared once used */
    uint8_t languageBinding;      /* taken from the type's access info when it has one */
};

/* keepAlias: generate for the type as given (else aliases are resolved, pointer aliases kept). */
QELXCdrProgram *QELXCdrInterpreter_generateSampleProgramI(DDS_TypeCode *type, QELBool keepAlias,
                                                          QELXCdrInlineList *list, QELXCdrProgramKind kind,
                                                          const QELXCdrProgramParameters *parameters);
QELXCdrProgram *QELXCdrInterpreter_generateSampleProgram(DDS_TypeCode *type, QELXCdrInlineList *list,
                                                         QELXCdrProgramKind kind,
                                                         const QELXCdrProgramParameters *parameters);

/* Runs instructions [first, end) of an initialize_sample program (-1: from 0; to the end, 2 for a union). */
QELBool QELXCdrSampleInterpreter_initializeSampleWInstruction(void *sample, const DDS_TypeCode *type,
                                                              const QELXCdrProgram *program, QELBool zeroFirst,
                                                              int32_t first, int32_t end,
                                                              QELXCdrSampleContext *context);
QELBool QELXCdrSampleInterpreter_initializeUnion(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                                 QELBool zeroFirst, int32_t discriminator,
                                                 QELXCdrSampleContext *context);
/* Elements first..last of a sequence buffer, by the program of the sequence type. */
QELBool QELXCdrSampleInterpreter_initializeSequenceMembers(void *elements, uint32_t first, uint32_t last,
                                                           const QELXCdrProgram *program, const DDS_TypeCode *type,
                                                           QELXCdrSampleContext *context);
/* discriminator: the union's value to use, or null to read it from the sample. */
QELBool QELXCdrSampleInterpreter_finalizeSample(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                                const int32_t *discriminator, QELXCdrSampleContext *context);
QELBool QELXCdrSampleInterpreter_copySample(void *destination, const void *source, const DDS_TypeCode *type,
                                            const QELXCdrProgram *program, QELXCdrSampleContext *sourceContext,
                                            QELXCdrSampleContext *destinationContext);
/*
 * The instruction of the branch a discriminator value selects: its position,
 * instructionCount when no instruction has that label (nothing to do), or
 * the default branch's discriminatorIndex (possibly -1).
 */
QELBool QELXCdrSampleInterpreter_findUnionMemberInstruction(const int32_t *discriminator, int32_t *position,
                                                            const QELXCdrProgram *program, const void *sample,
                                                            QELXCdrSampleContext *context);

/* Size of a serialized mutable flat-data sample: its DHEADER + 4; 0 when it cannot be read. */
uint32_t QELXCdrFlatSample_getMutableSampleSize(const unsigned char *buffer, uint32_t offset);

#endif
