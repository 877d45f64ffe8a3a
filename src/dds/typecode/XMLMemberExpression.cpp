/* Constant expressions of the type elements: bounds, dimensions, labels and annotation values. */

#include <stdio.h>
#include <string.h>

#include "dds/typecode/TypeCodeExpression.h"
#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

int readFailure(DDS_ExpressionEvaluator *evaluator, const char *what)
{
    if (evaluator->report) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, what);
    }
    return DDS_EXPRESSION_RESULT_NOT_DEFINED;
}

/*
 * Under a union whose discriminator is (an alias of) an enumeration, a label
 * may name an enumerator, plainly or with its scope: 0 with the ordinal, 1
 * when the name is no enumerator there (the constants are tried next), 3 when
 * the TypeCode cannot be read.
 */
int enumeratorValue(DDS_ExpressionEvaluator *evaluator, DDS_XMLTypeCode *self, const char *identifier,
                    DDS_ExpressionValue *value)
{
    if (self->type_code == nullptr) {
        return 1;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self->type_code, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return readFailure(evaluator, "failed to retrieve type-code kind");
    }
    if (kind != DDS_TK_UNION) {
        return 1;
    }
    DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(self->type_code, &error);
    if (error != DDS_TC_ERROR_NONE || discriminator == nullptr) {
        return readFailure(evaluator, "failed to retrieve union discriminator");
    }
    kind = DDS_TypeCode_kind(discriminator, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return readFailure(evaluator, "failed to retrieve discriminator kind");
    }
    while (kind == DDS_TK_ALIAS) {
        discriminator = DDS_TypeCode_content_type(discriminator, &error);
        if (error != DDS_TC_ERROR_NONE || discriminator == nullptr) {
            return readFailure(evaluator, "failed to retrieve alias type-code");
        }
        kind = DDS_TypeCode_kind(discriminator, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return readFailure(evaluator, "failed to retrieve alias kind");
        }
    }
    if (kind != DDS_TK_ENUM) {
        return 1;
    }
    const char *scope = nullptr;
    for (const char *at = strstr(identifier, "::"); at != nullptr; at = strstr(at + 2, "::")) {
        scope = at;
    }
    const char *plain = scope != nullptr ? scope + 2 : identifier;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(discriminator, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return readFailure(evaluator, "failed to retrieve enum member count");
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const char *name = DDS_TypeCode_member_name(discriminator, i, &error);
        if (error != DDS_TC_ERROR_NONE || name == nullptr) {
            return readFailure(evaluator, "failed to retrieve enum member name");
        }
        if (strcmp(name, plain) != 0) {
            continue;
        }
        DDS_Long ordinal = DDS_TypeCode_member_ordinal(discriminator, i, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return readFailure(evaluator, "failed to retrieve ordinal value");
        }
        value->kind = DDS_TK_LONGLONG;
        value->value.longLongValue = (int64_t)ordinal;
        return DDS_EXPRESSION_RESULT_OK;
    }
    return 1;
}

} // namespace

int DDS_XMLTypeCode_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value,
                                    const char *identifier, void *userData)
{
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)userData;
    int result = enumeratorValue(evaluator, self, identifier, value);
    if (result != 1) {
        return result;
    }
    return DDS_XMLConst_lookup_value(&self->base, identifier, value, evaluator->report);
}

int DDS_XMLTypeCode_evaluate_with(DDS_ExpressionEvaluator_GetVariableValue getValue, void *userData,
                                  DDS_ExpressionValue *value, const char *text, DDS_Boolean report, int line)
{
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(getValue, userData, report ? 1 : 0);
    if (evaluator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "const expression evaluator");
        return DDS_EXPRESSION_RESULT_INTERNAL_ERROR;
    }
    int code = DDS_ExpressionEvaluator_evaluate(evaluator, value, text);
    if (code == DDS_EXPRESSION_RESULT_SYNTAX_ERROR || (code == DDS_EXPRESSION_RESULT_NOT_DEFINED && report)) {
        DDS_XMLTypeCode_logParseErrorAtLine(line, "error evaluating const expression");
    } else if (code != DDS_EXPRESSION_RESULT_OK && code != DDS_EXPRESSION_RESULT_NOT_DEFINED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error evaluating const expression");
    }
    QELOsapiHeap_freeStructure(evaluator);
    return code;
}

int DDS_XMLTypeCode_evaluate_expression(DDS_XMLTypeCode *self, DDS_ExpressionValue *value, const char *text,
                                        DDS_Boolean report, int line)
{
    return DDS_XMLTypeCode_evaluate_with(DDS_XMLTypeCode_get_const_value, self, value, text, report, line);
}

namespace {

int evaluateInteger(DDS_XMLTypeCode *self, int32_t kind, uint64_t *value, const char *text, DDS_Boolean report,
                    int line)
{
    DDS_ExpressionValue result;
    result.kind = kind;
    result.value.unsignedLongLongValue = 0;
    int code = DDS_XMLTypeCode_evaluate_expression(self, &result, text, report, line);
    *value = code == DDS_EXPRESSION_RESULT_OK ? result.value.unsignedLongLongValue : 0;
    return code;
}

} // namespace

int DDS_XMLTypeCode_evaluate_integer(DDS_XMLTypeCode *self, int64_t *value, const char *text, DDS_Boolean report,
                                     int line)
{
    uint64_t bits = 0;
    int code = evaluateInteger(self, DDS_TK_LONGLONG, &bits, text, report, line);
    *value = (int64_t)bits;
    return code;
}

int DDS_XMLTypeCode_evaluate_unsigned(DDS_XMLTypeCode *self, uint64_t *value, const char *text, DDS_Boolean report,
                                      int line)
{
    return evaluateInteger(self, DDS_TK_ULONGLONG, value, text, report, line);
}
