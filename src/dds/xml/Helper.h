#ifndef QEL_DDS_XML_HELPER_H
#define QEL_DDS_XML_HELPER_H

#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"
#include "xml/Context.h"

/*
 * Conversions of element texts and attribute values shared by the DDS
 * element handlers. Each writes its result through the out pointer only on
 * success (str_to_int also on a text without digits: 0), and on failure
 * logs "Parse error at line %d: %s\n" (or "Parse error: %s\n" outside a
 * parse) and sets the context's error flag, which fails the parse.
 * Symbolic names are compared ignoring case; numbers are decimal, or
 * hexadecimal after "0x"; there is no octal form.
 */
void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, QELXMLContext *context);
/* Saturates at the 32-bit limits. */
void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, QELXMLContext *context);
/* The unsigned rules of a 32-bit C library: "-1" gives 4294967295, too large gives 4294967295. */
void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str, QELXMLContext *context);
/* A data representation identifier: -32768..32767 or a symbolic name. */
void DDS_XMLHelper_strToShort(DDS_Short *value, const char *str, QELXMLContext *context);
/* '|'-separated thread settings kinds. */
void DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_UnsignedLong *value, const char *str,
                                                    QELXMLContext *context);

/*
 * Reads a number as the converters do, without logging: hexadecimal when the
 * text begins with "0x" or "0X", else decimal; leading white space and a
 * sign accepted, the rest after the digits ignored. False when there is no
 * digit, the value then untouched. The unsigned form follows the 32-bit
 * unsigned rules above.
 */
QELBool DDS_XMLHelper_readSigned(int64_t *value, const char *str);
QELBool DDS_XMLHelper_readUnsigned32(uint32_t *value, const char *str);

/* Data representation mask bits: bit n for the identifier n. */
#define DDS_XCDR_DATA_REPRESENTATION_MASK 0x1u
#define DDS_XML_DATA_REPRESENTATION_MASK 0x2u
#define DDS_XCDR2_DATA_REPRESENTATION_MASK 0x4u

/* '|'-separated "xcdr", "xml", "xcdr2"; 0 when the text is not a valid mask. */
DDS_UnsignedLong DDS_XMLParser_is_valid_representation_mask(const char *str);

/*
 * Cut the text at its first ',' (or '|') and return what follows, or NULL
 * (text unchanged) when there is none.
 */
char *DDS_XMLHelper_next_comma_token(char *str);
char *DDS_XMLHelper_next_bar_token(char *str);

/* The first value whose name equals name exactly, or NULL. */
const char *DDS_XMLHelper_get_attribute_value(const char **attributes, const char *name);

/* The line of the parse in progress, for messages. */
int DDS_XMLContext_get_current_line_number(QELXMLContext *context);

#endif
