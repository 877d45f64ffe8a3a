#ifndef QEL_DDS_TYPECODE_TYPECODEEXPRESSION_H
#define QEL_DDS_TYPECODE_TYPECODEEXPRESSION_H

#include <stddef.h>

#include "cdr/TypeCodeRecord.h"
#include "dds/infrastructure/Types.h"

/*
 * Constant expressions of XML type definitions: bounds, dimensions, union
 * labels, constant and annotation values. The caller fixes the kind of every
 * operand in advance from the TypeCode kind the result is for; identifiers
 * are resolved through the caller's callback.
 */

/* A value of kind 17 (long long), 18 (unsigned long long) or 6 (double). */
struct DDS_ExpressionValue {
    int32_t kind;
    union {
        int64_t longLongValue;
        uint64_t unsignedLongLongValue;
        double doubleValue;
        const char *stringValue; /* only as the source of a string or wide string copy */
    } value;
};

struct DDS_ExpressionEvaluator;

/*
 * Resolves an identifier: 0 after storing a complete value (kind and
 * value), or any non-zero code, which evaluate hands back to its caller.
 */
typedef int (*DDS_ExpressionEvaluator_GetVariableValue)(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value,
                                                        const char *identifier, void *userData);

/* Longest token, and the size of the buffer that holds it. */
#define DDS_EXPRESSION_TOKEN_MAX_LENGTH 254
#define DDS_EXPRESSION_TOKEN_BUFFER_SIZE 256

/* Deepest nesting of parentheses an expression may have. */
#define DDS_EXPRESSION_MAX_DEPTH 256

#define DDS_EXPRESSION_TOKEN_KIND_NONE 0
#define DDS_EXPRESSION_TOKEN_KIND_VALUE 1
#define DDS_EXPRESSION_TOKEN_KIND_OPERATOR 2

/* Results of evaluate besides 0 and the callback's own codes. */
#define DDS_EXPRESSION_RESULT_OK 0
#define DDS_EXPRESSION_RESULT_SYNTAX_ERROR 2
#define DDS_EXPRESSION_RESULT_NOT_DEFINED 3 /* the XML type reader's code for a name not defined yet */
#define DDS_EXPRESSION_RESULT_INTERNAL_ERROR 4

struct DDS_ExpressionEvaluator {
    DDS_ExpressionEvaluator_GetVariableValue getVariableValue; /* may be null */
    void *userData;
    int32_t report;    /* non-zero: a failed identifier lookup is logged here */
    const char *start; /* columns in messages count from here, from 0 */
    const char *cursor;
    char token[DDS_EXPRESSION_TOKEN_BUFFER_SIZE];
    int32_t tokenKind; /* DDS_EXPRESSION_TOKEN_KIND_* */
    int32_t depth;     /* open parentheses, bounded so that nesting cannot exhaust the stack */
};

/* Null when the allocation fails; freed with QELOsapiHeap_freeStructure. */
DDS_ExpressionEvaluator *DDS_ExpressionEvaluator_new(DDS_ExpressionEvaluator_GetVariableValue getVariableValue,
                                                     void *userData, int32_t report);
/*
 * 0 with the result in value (whose kind the caller set), 2 for a syntax or
 * operator error, 4 for an over-long token, a missing callback or an
 * unprintable identifier value, or the callback's own code. Errors are logged
 * once where they are found; the value is then not to be used.
 */
int DDS_ExpressionEvaluator_evaluate(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value, const char *text);

/* Reads one token at the cursor: 0, or an error code after logging. Empty token: end of text. */
int DDS_ExpressionEvaluator_get_next_token(DDS_ExpressionEvaluator *self);
DDS_Boolean DDS_ExpressionEvaluator_is_operator_char(char c);

/* Kind of the value a TypeCode kind is evaluated in; false (value untouched) for other kinds. */
DDS_Boolean DDS_ExpressionValue_set_kind(DDS_ExpressionValue *self, DDS_TCKind kind);
/* Into an annotation value whose kind the caller set; strings are copied from the source's text. */
DDS_Boolean DDS_ExpressionValue_copy_to_typed_value(const DDS_ExpressionValue *self,
                                                    QELCdrTypeCodeAnnotationValue *destination);
DDS_Boolean DDS_ExpressionValue_toString(const DDS_ExpressionValue *self, size_t bufferSize, char *buffer);
DDS_Boolean DDS_ExpressionValue_fromString(DDS_ExpressionValue *self, const char *text, int radix);

/* Operators: the result goes into the left value, whose kind decides. */
DDS_Boolean DDS_ExpressionValue_negate(DDS_ExpressionValue *self);
DDS_Boolean DDS_ExpressionValue_bitflip(DDS_ExpressionValue *self);
DDS_Boolean DDS_ExpressionValue_multiply(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
/* Integer division by zero fails and leaves left unchanged; INT64_MIN / -1 wraps. */
DDS_Boolean DDS_ExpressionValue_divide(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_modulo(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_add(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_subtract(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_lshift(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_rshift(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_and(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_xor(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);
DDS_Boolean DDS_ExpressionValue_or(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);

#endif
