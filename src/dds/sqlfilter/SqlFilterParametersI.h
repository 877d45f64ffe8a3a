#ifndef QEL_DDS_SQLFILTER_SQLFILTERPARAMETERSI_H
#define QEL_DDS_SQLFILTER_SQLFILTERPARAMETERSI_H

#include "dds/sqlfilter/SqlFilterGrammarI.h"

/* A parameter that is not one literal of the expression syntax. */
#define DDS_SQLFILTER_PARAMETER_INVALID (-13)

/*
 * Scans one filter parameter and stores it at index through the context's
 * setParameter. An empty text stores nothing (the index stays undefined);
 * any other text must be exactly one literal: an integer (a long), a long
 * integer, a float (a double), TRUE, FALSE, NULL or a quoted string.
 * Returns 0, DDS_SQLFILTER_PARAMETER_INVALID, DDS_SQLFILTER_PARSE_EXHAUSTED,
 * or the storage's own negative code.
 */
int DDS_SqlFilterParameters_scanOne(const DDS_SqlFilterParseContext *context, int32_t index, const char *text);

/*
 * Scans every parameter in order, each on its own so that a value holding
 * ':' cannot shift the later ones. On failure stores the failing index in
 * *failedIndex and, for an invalid text, logs "SQL compiler failed to parse
 * parameter string '<text>'".
 */
int DDS_SqlFilterParameters_scan(const DDS_SqlFilterParseContext *context, int32_t count, const char *const *values,
                                 int32_t *failedIndex);

/* Test hook: scanOne with a bounded number of scanner allocations. */
int DDS_SqlFilterParameters_scanOneWithBudget(const DDS_SqlFilterParseContext *context, int32_t index, const char *text,
                                              int32_t allocationBudget);

#endif
