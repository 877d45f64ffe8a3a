#include <string.h>

#include "dds/domain/ContentFilter.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC);

namespace {

const char kStringMatchKeyword[] = " MATCH ";

/* A pattern or parameter quoted as '' or "" is empty; other quoted text loses its first and last characters. */
void stringMatchUnquote(const char *text, const char **start, size_t *length)
{
    size_t size = text != nullptr ? strlen(text) : 0;
    *start = text;
    *length = size;
    if (size == 0 || strcmp(text, "\"\"") == 0 || strcmp(text, "''") == 0) {
        *length = 0;
        return;
    }
    if (text[0] == '\'' || text[0] == '"') {
        /* A lone quote character has nothing between its quotes. */
        *start = text + 1;
        *length = size >= 2 ? size - 2 : 0;
    }
}

} // namespace

DDS_Boolean DDS_ContentFilter_is_builtin_filter_nameI(const char *name)
{
    static const char *const kBuiltinFilterNames[] = {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "QELSQLFILTER"};
    if (name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *builtin : kBuiltinFilterNames) {
        if (strcmp(builtin, name) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_StringMatchFilter_adjust_parametersI(const char *expression, DDS_StringSeq *parameters,
                                                          char **newExpression)
{
    if (expression == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "filter_expression");
        return DDS_RETCODE_ERROR;
    }
    if (parameters == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "filter_parameters");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long count = DDS_StringSeq_get_length(parameters);
    if (count > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "too many filter_parameters");
        return DDS_RETCODE_ERROR;
    }
    const char *keyword = strstr(expression, kStringMatchKeyword);
    if (keyword == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "filter_expression");
        return DDS_RETCODE_ERROR;
    }
    const char *afterKeyword = keyword + strlen(kStringMatchKeyword);
    const char *pattern = afterKeyword;
    while (*pattern == ' ') {
        ++pattern;
    }
    if (*pattern == '%') {
        if (pattern[1] != '0') {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "parameter index out of range");
            return DDS_RETCODE_ERROR;
        }
        pattern += 2;
    }

    size_t prefixLength = static_cast<size_t>(afterKeyword - expression);
    char *rewritten = DDS_String_alloc(prefixLength + 2);
    if (rewritten == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_String_alloc");
        return DDS_RETCODE_ERROR;
    }
    memcpy(rewritten, expression, prefixLength);
    memcpy(rewritten + prefixLength, "%0", 3);

    if (count == 0 && !DDS_StringSeq_ensure_length(parameters, 1, 1)) {
        DDS_String_free(rewritten);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "DDD_StringSeq_insure_length");
        return DDS_RETCODE_ERROR;
    }
    char **slot = DDS_StringSeq_get_reference(parameters, 0);
    const char *patternText = nullptr;
    size_t patternLength = 0;
    stringMatchUnquote(pattern, &patternText, &patternLength);
    const char *oldText = nullptr;
    size_t oldLength = 0;
    stringMatchUnquote(*slot, &oldText, &oldLength);

    bool comma = patternLength > 0 && oldLength > 0;
    size_t length = 1 + patternLength + (comma ? 1 : 0) + oldLength + 1;
    char *parameter = DDS_String_alloc(length);
    if (parameter == nullptr) {
        DDS_String_free(rewritten);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_String_alloc");
        return DDS_RETCODE_ERROR;
    }
    char *cursor = parameter;
    *cursor++ = '\'';
    if (patternLength > 0) {
        memcpy(cursor, patternText, patternLength);
        cursor += patternLength;
    }
    if (comma) {
        *cursor++ = ',';
    }
    if (oldLength > 0) {
        memcpy(cursor, oldText, oldLength);
        cursor += oldLength;
    }
    *cursor++ = '\'';
    *cursor = '\0';
    DDS_String_free(*slot);
    *slot = parameter;
    *newExpression = rewritten;
    return DDS_RETCODE_OK;
}
