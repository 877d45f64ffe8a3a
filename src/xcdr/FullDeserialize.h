#ifndef QEL_XCDR_FULLDESERIALIZE_H
#define QEL_XCDR_FULLDESERIALIZE_H

#include "xcdr/ExecutionContext.h"

/*
 * Runs a deserialize (or serialized-sample-to-key) program of any
 * instruction kind: mutable members by id in the order of the data, unknown
 * members passed over unless must-understand, early ends of extensible
 * types at a member boundary accepted.
 */
QELBool QELXCdrInterpreter_fullDeserializeSample(void *sample, QELCdrStream *stream, const DDS_TypeCode *type,
                                                 const QELXCdrProgram *program,
                                                 const QELXCdrDeserializeOptions *options,
                                                 QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_deserializeString(QELCdrStream *stream, const QELXCdrProgram *program,
                                             const QELXCdrInstruction *instruction, void *sample,
                                             const DDS_TypeCode *type, QELXCdrExecutionContext *context);

struct QELXCdrSampleAccessInfo;
/*
 * A union label the reader does not know: with substitution the default
 * discriminator is stored (true); otherwise value receives the received one.
 */
QELBool QELXCdrInterpreter_resolveUnknownDiscriminator(const QELXCdrProgram *program, void *place,
                                                       const QELXCdrSampleAccessInfo *accessInfo,
                                                       const QELXCdrInstruction *instruction, int32_t *value,
                                                       void *sample, const QELXCdrDeserializeOptions *options,
                                                       QELXCdrExecutionContext *context);

#endif
