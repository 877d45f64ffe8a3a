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

#endif
