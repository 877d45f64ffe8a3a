#ifndef QEL_PRES_PARTICIPANT_PROPERTYQOSPOLICYI_H
#define QEL_PRES_PARTICIPANT_PROPERTYQOSPOLICYI_H

#include <stddef.h>

#include "osapi/Types.h"

/* -1 for a null text, 0 with *value set for a boolean form, 1 for anything else (value unchanged). */
int PRESProperty_parseBoolean(QELBool *value, const char *text);
/* Index of the prefix's last dot after position 0, or 0 without one. */
size_t PRESProperty_getParentLength(const char *prefix);
/*
 * The part of entryName after a non-empty prefix (or its parent) and one
 * separator; the whole name when the prefix has no parent and entryName is
 * not under it; null when entryName is under neither or has nothing after.
 */
const char *PRESProperty_nameUnderPrefix(const char *entryName, const char *prefix, size_t parentLength);

#endif
