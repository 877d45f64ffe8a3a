#ifndef QEL_XML_HELPER_H
#define QEL_XML_HELPER_H

#include <stddef.h>

#include "osapi/Types.h"

/*
 * Room an expanded text may need: the expansion of "$(NAME)" references
 * stops short of QEL_XML_EXPANDED_TEXT_MAX_LENGTH characters, so a buffer
 * handed to QELXMLHelper_expandEnvironmentVariables holds this many bytes.
 */
#define QEL_XML_EXPANDED_TEXT_MAX_LENGTH 32768
/* Replacements one expansion may make before it gives up (self-reference). */
#define QEL_XML_EXPANSION_MAX_REPLACEMENTS 1024

/* attributes: NULL-terminated {name, value, name, value, ..., NULL}. */
const char *QELXMLHelper_getAttributeValue(const char **attributes, const char *name);

/* Removes leading and trailing white space in place. */
char *QELXMLHelper_trimWhitespace(char *text);
/* The same for a text whose length is known. */
char *QELXMLHelper_trimWhitespaceOfLength(char *text, size_t length);

/*
 * Replaces every "$(NAME)" by the environment variable NAME, in place; the
 * buffer must hold QEL_XML_EXPANDED_TEXT_MAX_LENGTH bytes when the text
 * has a reference. NULL on failure (the text is then partly changed).
 */
char *QELXMLHelper_expandEnvironmentVariables(char *text);

/*
 * Writes an address as "%p" prints it here ("0x" and lower-case hex digits,
 * "(nil)" for NULL) without the formatter: anonymous objects are named by
 * address in bulk. out holds QEL_XML_ADDRESS_TEXT_LENGTH bytes; returns the
 * characters written, before the terminating 0.
 */
#define QEL_XML_ADDRESS_TEXT_LENGTH 24
size_t QELXMLHelper_formatAddress(char *out, const void *address);

#endif
