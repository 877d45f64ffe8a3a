/*
 * Integer values of bounds, dimensions and annotation values. Plain decimal
 * numbers for now; a name is looked up as a constant, and names that are no
 * constant, or none yet, answer 3 so that the caller can wait for the end of
 * <types>.
 */

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dds/typecode/XMLTypeCodeParserInternal.h"

int DDS_XMLTypeCode_evaluate_integer(DDS_XMLTypeCode *self, int64_t *value, const char *text, DDS_Boolean report,
                                     int line)
{
    *value = 0;
    const char *cursor = text;
    while (isspace((unsigned char)*cursor)) {
        ++cursor;
    }
    if (isalpha((unsigned char)*cursor) || *cursor == '_' || *cursor == ':') {
        /* No element defines a constant yet: every name is one not found. */
        if (report) {
            char message[255];
            if (snprintf(message, sizeof(message), "constant '%s' not found", cursor) >= (int)sizeof(message)) {
                snprintf(message, sizeof(message), "constant not found");
            }
            DDS_XMLLog_error(QEL_LOG_ANY_s, message);
        }
        (void)self;
        return 3;
    }
    char *end = nullptr;
    errno = 0;
    long long number = strtoll(cursor, &end, 10);
    while (end != nullptr && isspace((unsigned char)*end)) {
        ++end;
    }
    if (end == cursor || end == nullptr || *end != '\0' || errno == ERANGE) {
        DDS_XMLTypeCode_logParseErrorAtLine(line, "error evaluating const expression");
        return 2;
    }
    *value = (int64_t)number;
    return 0;
}
