#include "dds/sqlfilter/SqlFilterParametersI.h"

#include <string.h>

#include "SqlFilterGrammarParser.hpp"
#include "dds/sqlfilter/SqlFilterLogI.h"
#include "dds/sqlfilter/SqlFilterScannerI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

struct ParameterScan {
    const DDS_SqlFilterParseContext *context;
    int32_t index;
};

/* The one literal of the text, or 0 when the tokens are anything else. */
int readLiteral(DDS_SqlFilterScanner *scanner, DDS_SqlFilterLiteral *literal)
{
    DDS_SQLFILTERSTYPE value;
    memset(literal, 0, sizeof(*literal));
    int token = DDS_SqlFilterScanner_next(scanner, &value);
    switch (token) {
    case INTEGERVALUE:
        literal->kind = DDS_SQLFILTER_LITERAL_LONG;
        literal->value.integer = value.integer;
        return 1;
    case LONGINTEGERVALUE:
        literal->kind = DDS_SQLFILTER_LITERAL_LONGLONG;
        literal->value.longInteger = value.longInteger;
        return 1;
    case FLOATVALUE:
        literal->kind = DDS_SQLFILTER_LITERAL_DOUBLE;
        literal->value.real = value.real;
        return 1;
    case TRUE_:
    case FALSE_:
        literal->kind = DDS_SQLFILTER_LITERAL_BOOLEAN;
        literal->value.boolean = token == TRUE_ ? 1 : 0;
        return 1;
    case NULL_:
        literal->kind = DDS_SQLFILTER_LITERAL_NULL;
        return 1;
    case STRINGVALUESTART: {
        const char *first = value.position;
        if (DDS_SqlFilterScanner_next(scanner, &value) != STRINGVALUEEND) {
            return 0;
        }
        literal->kind = DDS_SQLFILTER_LITERAL_STRING;
        literal->text = first;
        literal->length = (uint32_t)(value.position - first);
        return 1;
    }
    default:
        return 0;
    }
}

int scanBody(DDS_SqlFilterScanner *scanner, void *argument)
{
    const ParameterScan *scan = static_cast<const ParameterScan *>(argument);
    DDS_SqlFilterLiteral literal;
    DDS_SQLFILTERSTYPE value;
    if (!readLiteral(scanner, &literal) || DDS_SqlFilterScanner_next(scanner, &value) != 0) {
        return DDS_SQLFILTER_PARAMETER_INVALID;
    }
    return scan->context->actions->setParameter(scan->context->generator, scan->index, &literal);
}

} // namespace

int DDS_SqlFilterParameters_scanOneWithBudget(const DDS_SqlFilterParseContext *context, int32_t index, const char *text,
                                              int32_t allocationBudget)
{
    if (context == nullptr || context->actions == nullptr || text == nullptr) {
        return DDS_SQLFILTER_PARAMETER_INVALID;
    }
    if (text[0] == '\0') {
        return 0;
    }
    ParameterScan scan = {context, index};
    return DDS_SqlFilterScanner_run(text, strlen(text), allocationBudget, scanBody, &scan);
}

int DDS_SqlFilterParameters_scanOne(const DDS_SqlFilterParseContext *context, int32_t index, const char *text)
{
    return DDS_SqlFilterParameters_scanOneWithBudget(context, index, text, -1);
}

int DDS_SqlFilterParameters_scan(const DDS_SqlFilterParseContext *context, int32_t count, const char *const *values,
                                 int32_t *failedIndex)
{
    for (int32_t i = 0; i < count; ++i) {
        int result = DDS_SqlFilterParameters_scanOne(context, i, values != nullptr ? values[i] : nullptr);
        if (result != 0) {
            if (failedIndex != nullptr) {
                *failedIndex = i;
            }
            if (result == DDS_SQLFILTER_PARAMETER_INVALID) {
                const char *shown = values != nullptr && values[i] != nullptr ? values[i] : "";
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_SqlFilter_compile", DDS_SQLFILTER_LOG_PARAMETER_STRING_s,
                              shown);
            }
            return result;
        }
    }
    return 0;
}
