#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "dds/typecode/TypeCodeExpressionI.h"
#include "dds/typecode/TypeCodeLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* Room for a value printed from an identifier: 254 characters and the terminator. */
const size_t IDENTIFIER_VALUE_BUFFER_SIZE = 255;

int column(const DDS_ExpressionEvaluator *self)
{
    return (int)(self->cursor - self->start);
}

void skipSpace(DDS_ExpressionEvaluator *self)
{
    while (*self->cursor != '\0' && isspace((unsigned char)*self->cursor)) {
        ++self->cursor;
    }
}

/* The token keeps what was read, so the message shows it. */
int tooLong(DDS_ExpressionEvaluator *self, size_t length)
{
    self->token[length] = '\0';
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_ExpressionEvaluator_get_next_token",
                  DDS_TYPECODE_LOG_EXPRESSION_TOKEN_TOO_LONG_ds, column(self), self->token);
    return DDS_EXPRESSION_RESULT_INTERNAL_ERROR;
}

int fail(DDS_ExpressionEvaluator *self, const char *text)
{
    return DDS_ExpressionEvaluator_parseError(self, "DDS_ExpressionEvaluator_get_next_token", text);
}

bool isHexLetter(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int readNumber(DDS_ExpressionEvaluator *self)
{
    size_t length = 0;
    bool sawDot = false;
    bool sawX = false;
    for (char c = *self->cursor; c != '\0'; c = *self->cursor) {
        if (c == '.') {
            if (sawDot || sawX) {
                return fail(self, "unexpected '.'");
            }
            sawDot = true;
        } else if (c == 'x' || c == 'X') {
            if (sawDot || sawX) {
                return fail(self, "unexpected 'x'");
            }
            sawX = true;
        } else if (isHexLetter(c)) {
            if (!sawX) {
                return fail(self, "unexpected hexadecimal digit");
            }
        } else if (!isdigit((unsigned char)c)) {
            break;
        }
        if (length == DDS_EXPRESSION_TOKEN_MAX_LENGTH) {
            return tooLong(self, length);
        }
        self->token[length++] = c;
        ++self->cursor;
    }
    self->token[length] = '\0';
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_VALUE;
    if (!sawX) {
        /* Decimal and floating text is converted later, by the value's kind. */
        return DDS_EXPRESSION_RESULT_OK;
    }
    char *end = nullptr;
    unsigned long long parsed = strtoull(self->token, &end, 16);
    if (end == self->token) {
        return fail(self, "invalid HEX value");
    }
    /* Hexadecimal literals are 32-bit: larger ones clamp rather than wrap. */
    if (parsed > 0xFFFFFFFFull) {
        parsed = 0xFFFFFFFFull;
    }
    snprintf(self->token, sizeof(self->token), "%u", (unsigned)parsed);
    return DDS_EXPRESSION_RESULT_OK;
}

int readOperator(DDS_ExpressionEvaluator *self)
{
    char c = *self->cursor++;
    if (c == '<' || c == '>') {
        if (*self->cursor != c) {
            return fail(self, c == '<' ? "expected '<'" : "expected '>'");
        }
        ++self->cursor;
    }
    self->token[0] = c;
    self->token[1] = '\0';
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_OPERATOR;
    return DDS_EXPRESSION_RESULT_OK;
}

int readCharacter(DDS_ExpressionEvaluator *self)
{
    ++self->cursor; /* the opening quote */
    char c = *self->cursor;
    if (c == '\'') {
        return fail(self, "empty character");
    }
    if (c == '\0') {
        return fail(self, "expected '''");
    }
    if (c == '\\') {
        ++self->cursor;
        switch (*self->cursor) {
        case 'n':
            c = 10;
            break;
        case 't':
            c = 9;
            break;
        case 'b':
            c = 8;
            break;
        case 'v':
            c = 11;
            break;
        case 'f':
            c = 12;
            break;
        case 'r':
            c = 13;
            break;
        case '\\':
            c = 92;
            break;
        case '\'':
            c = 39;
            break;
        case '"':
            c = 34;
            break;
        case 'a':
            c = 7;
            break;
        case '0':
            c = 0;
            break;
        default:
            return fail(self, "invalid scape character");
        }
    }
    ++self->cursor;
    if (*self->cursor != '\'') {
        return fail(self, "expected '''");
    }
    ++self->cursor;
    snprintf(self->token, sizeof(self->token), "%d", (int)(signed char)c);
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_VALUE;
    return DDS_EXPRESSION_RESULT_OK;
}

bool isIdentifierStart(char c)
{
    return isalpha((unsigned char)c) || c == '_' || c == ':';
}

int readIdentifier(DDS_ExpressionEvaluator *self)
{
    size_t length = 0;
    for (char c = *self->cursor; isIdentifierStart(c) || isdigit((unsigned char)c); c = *self->cursor) {
        size_t take = 1;
        if (c == ':') {
            if (self->cursor[1] != ':') {
                return fail(self, "expected '::'");
            }
            if (self->cursor[2] == ':') {
                self->cursor += 2;
                return fail(self, "unexpected ':'");
            }
            take = 2;
        }
        if (length + take > DDS_EXPRESSION_TOKEN_MAX_LENGTH) {
            return tooLong(self, length);
        }
        memcpy(self->token + length, self->cursor, take);
        length += take;
        self->cursor += take;
    }
    self->token[length] = '\0';
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_VALUE;
    if (strcasecmp(self->token, "true") == 0) {
        strcpy(self->token, "1");
        return DDS_EXPRESSION_RESULT_OK;
    }
    if (strcasecmp(self->token, "false") == 0) {
        strcpy(self->token, "0");
        return DDS_EXPRESSION_RESULT_OK;
    }
    if (self->getVariableValue == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_ExpressionEvaluator_get_next_token", QEL_LOG_ANY_s,
                      "getVariableValue has not been set");
        return DDS_EXPRESSION_RESULT_INTERNAL_ERROR;
    }
    DDS_ExpressionValue value;
    memset(&value, 0, sizeof(value));
    int result = self->getVariableValue(self, &value, self->token, self->userData);
    if (result != DDS_EXPRESSION_RESULT_OK) {
        strcpy(self->token, "0");
        if (self->report) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_ExpressionEvaluator_get_next_token",
                          DDS_TYPECODE_LOG_EXPRESSION_PARSE_ERROR_ds, column(self), "error getting expression value");
        }
        return result;
    }
    if (!DDS_ExpressionValue_toString(&value, IDENTIFIER_VALUE_BUFFER_SIZE, self->token)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_ExpressionEvaluator_get_next_token", QEL_LOG_GET_FAILURE_s,
                      "string from const value");
        return DDS_EXPRESSION_RESULT_INTERNAL_ERROR;
    }
    return DDS_EXPRESSION_RESULT_OK;
}

} // namespace

int DDS_ExpressionEvaluator_parseError(DDS_ExpressionEvaluator *self, const char *method, const char *text)
{
    self->token[0] = '\0';
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_NONE;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_TYPECODE_LOG_EXPRESSION_PARSE_ERROR_ds, column(self), text);
    return DDS_EXPRESSION_RESULT_SYNTAX_ERROR;
}

DDS_Boolean DDS_ExpressionEvaluator_is_operator_char(char c)
{
    return c != '\0' && strchr("%&()*+-/<>^|~", c) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

int DDS_ExpressionEvaluator_get_next_token(DDS_ExpressionEvaluator *self)
{
    int result = DDS_EXPRESSION_RESULT_OK;
    self->token[0] = '\0';
    self->tokenKind = DDS_EXPRESSION_TOKEN_KIND_NONE;
    skipSpace(self);
    char c = *self->cursor;
    if (c == '\0') {
        return DDS_EXPRESSION_RESULT_OK;
    }
    if (isdigit((unsigned char)c)) {
        result = readNumber(self);
    } else if (DDS_ExpressionEvaluator_is_operator_char(c)) {
        result = readOperator(self);
    } else if (c == '\'') {
        result = readCharacter(self);
    } else if (isIdentifierStart(c)) {
        result = readIdentifier(self);
    } else {
        result = fail(self, "unexpected character");
    }
    if (result == DDS_EXPRESSION_RESULT_OK) {
        skipSpace(self);
    }
    return result;
}
