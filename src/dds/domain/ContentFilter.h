#ifndef QEL_DDS_DOMAIN_CONTENTFILTER_H
#define QEL_DDS_DOMAIN_CONTENTFILTER_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/* "DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR" and "QELSQLFILTER", compared exactly. */
DDS_Boolean DDS_ContentFilter_is_builtin_filter_nameI(const char *name);

/*
 * Rewrites a string-match filter's "<field> MATCH <pattern>" into
 * "<field> MATCH %0" with the pattern moved into parameter 0 (joined to what
 * parameter 0 held, comma-separated, inside apostrophes). The sequence is
 * changed in place; the new expression is the caller's to free with
 * DDS_String_free. 0 on success, 1 (logged) otherwise.
 */
DDS_ReturnCode_t DDS_StringMatchFilter_adjust_parametersI(const char *expression, DDS_StringSeq *parameters,
                                                          char **newExpression);

#endif
