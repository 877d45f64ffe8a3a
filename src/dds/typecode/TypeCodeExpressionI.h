#ifndef QEL_DDS_TYPECODE_TYPECODEEXPRESSIONI_H
#define QEL_DDS_TYPECODE_TYPECODEEXPRESSIONI_H

#include "dds/typecode/TypeCodeExpression.h"

/*
 * Logs "expression parse error at column %d: %s" at the cursor under the
 * reporting operation's name, empties the token and returns 2.
 */
int DDS_ExpressionEvaluator_parseError(DDS_ExpressionEvaluator *self, const char *method, const char *text);

#endif
