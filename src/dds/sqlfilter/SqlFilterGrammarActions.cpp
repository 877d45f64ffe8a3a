#include <stdio.h>
#include <string.h>

#include "dds/sqlfilter/SqlFilterGrammarSupportI.h"
#include "dds/sqlfilter/SqlFilterLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

const char *const PARSE_METHOD = "DDS_SqlFilterparse";

DDS_SqlFilterSymbol *lookup(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                            int nullComparison)
{
    return context->actions->lookup(context->generator, first, last, nullComparison);
}

/*
 * A string pattern needs a text member. Wide strings and wide characters are
 * matched in their UTF-8 form, so the pattern is written as any other text.
 */
bool takesTextPattern(int32_t kind)
{
    return kind == DDS_SQLFILTER_KIND_STRING || kind == DDS_SQLFILTER_KIND_WSTRING || kind == DDS_SQLFILTER_KIND_WCHAR;
}

} // namespace

int32_t DDS_SqlFilterGrammar_compareField(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                          int32_t relop, DDS_SqlFilterSymbol *value, int fieldOnRight)
{
    DDS_SqlFilterSymbol *field = lookup(context, first, last, 0);
    if (field == nullptr) {
        return -1;
    }
    if (fieldOnRight) {
        return context->actions->addComparison(context->generator, value, field, relop, 1, 0);
    }
    return context->actions->addComparison(context->generator, field, value, relop, 1, 0);
}

int32_t DDS_SqlFilterGrammar_compareFields(const DDS_SqlFilterParseContext *context, const char *leftFirst,
                                           const char *leftLast, int32_t relop, const char *rightFirst,
                                           const char *rightLast)
{
    DDS_SqlFilterSymbol *left = lookup(context, leftFirst, leftLast, 0);
    if (left == nullptr) {
        return -1;
    }
    DDS_SqlFilterSymbol *right = lookup(context, rightFirst, rightLast, 0);
    if (right == nullptr) {
        context->actions->release(context->generator, left);
        return -1;
    }
    return context->actions->addComparison(context->generator, left, right, relop, 1, 0);
}

int32_t DDS_SqlFilterGrammar_compareNull(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                         int32_t relop, DDS_SqlFilterSymbol *nullLiteral)
{
    /* The field is the left operand whichever side it was written on. */
    DDS_SqlFilterSymbol *field = lookup(context, first, last, 1);
    if (field == nullptr) {
        return -1;
    }
    return context->actions->addComparison(context->generator, field, nullLiteral, relop, 1, 0);
}

int32_t DDS_SqlFilterGrammar_between(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                     DDS_SqlFilterSymbol *range)
{
    DDS_SqlFilterSymbol *field = lookup(context, first, last, 0);
    if (field == nullptr) {
        return -1;
    }
    return context->actions->addBetween(context->generator, field, range);
}

int32_t DDS_SqlFilterGrammar_pattern(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                     DDS_SqlFilterSymbol *pattern, int stringLiteral)
{
    DDS_SqlFilterSymbol *field = lookup(context, first, last, 0);
    if (field == nullptr) {
        return -1;
    }
    if (stringLiteral && !takesTextPattern(context->actions->kindOf(context->generator, field))) {
        context->actions->release(context->generator, field);
        return -1;
    }
    return context->actions->addComparison(context->generator, field, pattern, DDS_SQLFILTER_OPERATOR_EQUAL, 1, 1);
}

void DDS_SqlFilterGrammar_report(const char *message)
{
    /* The parser's fixed texts; its stack limit is reported as such. */
    if (strcmp(message, "memory exhausted") == 0) {
        message = "parser stack overflow";
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, PARSE_METHOD, DDS_SQLFILTER_LOG_PARSE_MESSAGE_s, message);
}

void DDS_SqlFilterGrammar_reportUnexpected(const char *unexpected, const char *const *expected, int count)
{
    /* Token names are short and at most five appear: the text always fits, so no allocation can fail. */
    char text[512];
    size_t used = 0;
    auto append = [&](const char *part) {
        size_t length = strlen(part);
        if (used + length >= sizeof(text)) {
            length = sizeof(text) - 1 - used;
        }
        memcpy(text + used, part, length);
        used += length;
        text[used] = '\0';
    };
    text[0] = '\0';
    append("syntax error, unexpected ");
    append(unexpected);
    for (int i = 0; i < count; ++i) {
        append(i == 0 ? ", expecting " : " or ");
        append(expected[i]);
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, PARSE_METHOD, DDS_SQLFILTER_LOG_PARSE_MESSAGE_s, text);
}
