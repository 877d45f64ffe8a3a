#ifndef QEL_DDS_SQLFILTER_SQLFILTERGRAMMARSUPPORTI_H
#define QEL_DDS_SQLFILTER_SQLFILTERGRAMMARSUPPORTI_H

#include "dds/sqlfilter/SqlFilterGrammarI.h"

/*
 * The grammar's actions that resolve field names, kept out of the generated
 * parser. Each returns a node index, or -1 with every looked-up symbol
 * released or handed to the generator.
 */
int32_t DDS_SqlFilterGrammar_compareField(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                          int32_t relop, DDS_SqlFilterSymbol *value, int fieldOnRight);
int32_t DDS_SqlFilterGrammar_compareFields(const DDS_SqlFilterParseContext *context, const char *leftFirst,
                                           const char *leftLast, int32_t relop, const char *rightFirst,
                                           const char *rightLast);
int32_t DDS_SqlFilterGrammar_compareNull(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                         int32_t relop, DDS_SqlFilterSymbol *nullLiteral);
int32_t DDS_SqlFilterGrammar_between(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                     DDS_SqlFilterSymbol *range);
/* LIKE or MATCH; a string literal pattern needs a string field. */
int32_t DDS_SqlFilterGrammar_pattern(const DDS_SqlFilterParseContext *context, const char *first, const char *last,
                                     DDS_SqlFilterSymbol *pattern, int stringLiteral);

/* Logs a parser message at error level under DDS_SqlFilterparse. */
void DDS_SqlFilterGrammar_report(const char *message);
/* Logs "syntax error, unexpected X" with ", expecting A or B" when count > 0. */
void DDS_SqlFilterGrammar_reportUnexpected(const char *unexpected, const char *const *expected, int count);

#endif
