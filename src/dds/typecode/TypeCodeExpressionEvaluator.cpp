#include <string.h>

#include "dds/typecode/TypeCodeExpressionI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

/*
 * Recursive descent, lowest precedence first: or, xor, and, shift, additive,
 * multiplicative, unary. Each level leaves the token after its expression
 * read; the right operand of every binary operator takes the left one's kind.
 */

namespace {

const char *const EVALUATE = "DDS_ExpressionEvaluator_evaluate";

int parseOr(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value);

bool isOperator(const DDS_ExpressionEvaluator *self, char op)
{
    return self->tokenKind == DDS_EXPRESSION_TOKEN_KIND_OPERATOR && self->token[0] == op && self->token[1] == '\0';
}

int error(DDS_ExpressionEvaluator *self, const char *text)
{
    return DDS_ExpressionEvaluator_parseError(self, EVALUATE, text);
}

void startOperand(const DDS_ExpressionValue *left, DDS_ExpressionValue *right)
{
    memset(right, 0, sizeof(*right));
    right->kind = left->kind;
}

bool isIntegerZero(const DDS_ExpressionValue *value)
{
    return value->kind != DDS_TK_DOUBLE && value->value.unsignedLongLongValue == 0;
}

int parsePrimary(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    int result = DDS_EXPRESSION_RESULT_OK;
    if (isOperator(self, '(')) {
        if (self->depth >= DDS_EXPRESSION_MAX_DEPTH) {
            return error(self, "too many nested parentheses");
        }
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0) {
            return result;
        }
        if (isOperator(self, ')')) {
            return error(self, "empty parenthesis expression");
        }
        ++self->depth;
        result = parseOr(self, value);
        --self->depth;
        if (result != 0) {
            return result;
        }
        if (!isOperator(self, ')')) {
            return error(self, "expected ')'");
        }
        return DDS_ExpressionEvaluator_get_next_token(self);
    }
    if (self->tokenKind == DDS_EXPRESSION_TOKEN_KIND_VALUE) {
        if (!DDS_ExpressionValue_fromString(value, self->token, 10)) {
            return error(self, "invalid number");
        }
        return DDS_ExpressionEvaluator_get_next_token(self);
    }
    return error(self, "expected '(' or number");
}

int parseUnary(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    char prefix = '\0';
    int result = DDS_EXPRESSION_RESULT_OK;
    /* One prefix only: a second one reaches the primary and fails there. */
    if (isOperator(self, '+') || isOperator(self, '-') || isOperator(self, '~')) {
        prefix = self->token[0];
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0) {
            return result;
        }
    }
    if ((result = parsePrimary(self, value)) != 0) {
        return result;
    }
    if (prefix == '-') {
        DDS_ExpressionValue_negate(value);
    } else if (prefix == '~' && !DDS_ExpressionValue_bitflip(value)) {
        return error(self, "invalid bitflip operator");
    }
    return DDS_EXPRESSION_RESULT_OK;
}

int parseMultiplicative(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    int result = parseUnary(self, value);
    while (result == 0 && (isOperator(self, '*') || isOperator(self, '/') || isOperator(self, '%'))) {
        char op = self->token[0];
        DDS_ExpressionValue right;
        startOperand(value, &right);
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0 || (result = parseUnary(self, &right)) != 0) {
            return result;
        }
        if (op == '*') {
            DDS_ExpressionValue_multiply(value, &right);
        } else if (op == '/') {
            if (isIntegerZero(&right)) {
                return error(self, "division by zero");
            }
            DDS_ExpressionValue_divide(value, &right);
        } else {
            /* A double operand fails in the operator, which names the cause first. */
            if (value->kind != DDS_TK_DOUBLE && isIntegerZero(&right)) {
                return error(self, "modulo by zero");
            }
            if (!DDS_ExpressionValue_modulo(value, &right)) {
                return error(self, "invalid modulo operator");
            }
        }
    }
    return result;
}

int parseAdditive(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    int result = parseMultiplicative(self, value);
    while (result == 0 && (isOperator(self, '+') || isOperator(self, '-'))) {
        char op = self->token[0];
        DDS_ExpressionValue right;
        startOperand(value, &right);
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0 ||
            (result = parseMultiplicative(self, &right)) != 0) {
            return result;
        }
        if (op == '+') {
            DDS_ExpressionValue_add(value, &right);
        } else {
            DDS_ExpressionValue_subtract(value, &right);
        }
    }
    return result;
}

int parseShift(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    int result = parseAdditive(self, value);
    while (result == 0 && (isOperator(self, '<') || isOperator(self, '>'))) {
        char op = self->token[0];
        DDS_ExpressionValue right;
        startOperand(value, &right);
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0 ||
            (result = parseAdditive(self, &right)) != 0) {
            return result;
        }
        if (op == '<' && !DDS_ExpressionValue_lshift(value, &right)) {
            return error(self, "invalid left-shift operator");
        }
        if (op == '>' && !DDS_ExpressionValue_rshift(value, &right)) {
            return error(self, "invalid right-shift operator");
        }
    }
    return result;
}

typedef int (*LevelParser)(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value);
typedef DDS_Boolean (*BitwiseOperator)(DDS_ExpressionValue *left, const DDS_ExpressionValue *right);

/* One bitwise level: operands of the next level joined by one operator. */
int parseBitwise(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value, LevelParser next, char op,
                 BitwiseOperator apply, const char *failure)
{
    int result = next(self, value);
    while (result == 0 && isOperator(self, op)) {
        DDS_ExpressionValue right;
        startOperand(value, &right);
        if ((result = DDS_ExpressionEvaluator_get_next_token(self)) != 0 || (result = next(self, &right)) != 0) {
            return result;
        }
        if (!apply(value, &right)) {
            return error(self, failure);
        }
    }
    return result;
}

int parseAnd(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    return parseBitwise(self, value, parseShift, '&', DDS_ExpressionValue_and, "invalid & operator");
}

int parseXor(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    return parseBitwise(self, value, parseAnd, '^', DDS_ExpressionValue_xor, "invalid ^ operator");
}

int parseOr(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value)
{
    return parseBitwise(self, value, parseXor, '|', DDS_ExpressionValue_or, "invalid | operator");
}

} // namespace

DDS_ExpressionEvaluator *DDS_ExpressionEvaluator_new(DDS_ExpressionEvaluator_GetVariableValue getVariableValue,
                                                     void *userData, int32_t report)
{
    DDS_ExpressionEvaluator *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_ExpressionEvaluator);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_HEAP_STRUCTURE_d, (int)sizeof(DDS_ExpressionEvaluator));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->getVariableValue = getVariableValue;
    self->userData = userData;
    self->report = report;
    return self;
}

int DDS_ExpressionEvaluator_evaluate(DDS_ExpressionEvaluator *self, DDS_ExpressionValue *value, const char *text)
{
    if (self == nullptr || value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "value");
        return DDS_EXPRESSION_RESULT_INTERNAL_ERROR;
    }
    value->value.unsignedLongLongValue = 0;
    self->depth = 0;
    self->start = text != nullptr ? text : "";
    self->cursor = self->start;
    int result = DDS_ExpressionEvaluator_get_next_token(self);
    if (result != DDS_EXPRESSION_RESULT_OK) {
        return result;
    }
    if (self->token[0] == '\0') {
        return error(self, "empty expression");
    }
    /* Text after a complete expression is not examined. */
    return parseOr(self, value);
}
