/* Integer values of bounds, dimensions and annotation values, through the constant-expression evaluator. */

#include "dds/typecode/TypeCodeExpression.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "dds/typecode/XMLTypeCodeParserInternal.h"
#include "osapi/Heap.h"

/* Identifiers name constants, looked up from the type element that uses them. */
int DDS_XMLTypeCode_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value,
                                    const char *identifier, void *userData)
{
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)userData;
    return DDS_XMLConst_lookup_value(&self->base, identifier, value, evaluator->report);
}

int DDS_XMLTypeCode_evaluate_integer(DDS_XMLTypeCode *self, int64_t *value, const char *text, DDS_Boolean report,
                                     int line)
{
    *value = 0;
    DDS_ExpressionEvaluator *evaluator =
        DDS_ExpressionEvaluator_new(DDS_XMLTypeCode_get_const_value, self, report ? 1 : 0);
    if (evaluator == nullptr) {
        DDS_XMLLog_error(QEL_LOG_CREATION_FAILURE_s, "const expression evaluator");
        return 4;
    }
    DDS_ExpressionValue result;
    result.kind = DDS_TK_LONGLONG;
    result.value.longLongValue = 0;
    int code = DDS_ExpressionEvaluator_evaluate(evaluator, &result, text);
    if (code == 0) {
        *value = result.value.longLongValue;
    } else if (code == 2 || (code == 3 && report)) {
        DDS_XMLTypeCode_logParseErrorAtLine(line, "error evaluating const expression");
    } else if (code != 3) {
        DDS_XMLLog_error(QEL_LOG_ANY_s, "error evaluating const expression");
    }
    QELOsapiHeap_freeStructure(evaluator);
    return code;
}
