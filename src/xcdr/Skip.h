#ifndef QEL_XCDR_SKIP_H
#define QEL_XCDR_SKIP_H

#include "xcdr/ExecutionContext.h"

/* Passes over serialized data without storing it; lengths are still held against their bounds and the data. */
QELBool QELXCdrInterpreter_skipSample(QELCdrStream *stream, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                      QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_skipString(QELCdrStream *stream, const DDS_TypeCode *type,
                                      const QELXCdrInstruction *instruction, QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_skipPrimitiveSeq(const QELXCdrInstruction *instruction, QELCdrStream *stream,
                                            const DDS_TypeCode *type, QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_skipComplexSeq(QELXCdrExecutionContext *context, QELCdrStream *stream,
                                          const QELXCdrInstruction *instruction, const DDS_TypeCode *type);

#endif
