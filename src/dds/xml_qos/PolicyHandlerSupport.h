#ifndef QEL_DDS_XML_QOS_POLICYHANDLERSUPPORT_H
#define QEL_DDS_XML_QOS_POLICYHANDLERSUPPORT_H

#include <ctype.h>

#include "dds/infrastructure/Types.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FieldCodes.h"
#include "dds/xml_qos/XMLQos.h"
#include "reda/String.h"
#include "xml/Context.h"

struct DDS_QosEnumName;
struct DDS_QosPolicyRow;

/*
 * The value grammars of the policy elements and the way their handlers
 * report. Every report carries the name of the handler that asks for it
 * and sets the parse context's error flag (the unsupported-tag warning
 * excepted).
 */

/* Signed: symbolic constants, else decimal or "0x" hexadecimal, saturated to 32 bits. False: no digit. */
DDS_Boolean DDS_XMLQosGrammar_parseLong(const char *text, DDS_Long *value);
/* Unsigned: its constants, else a number with the 32-bit unsigned rules ("-1" is 4294967295). */
DDS_Boolean DDS_XMLQosGrammar_parseUnsignedLong(const char *text, DDS_UnsignedLong *value);
/* Stores only on success. */
DDS_Boolean DDS_XMLQosGrammar_parseBoolean(const char *text, DDS_Boolean *value);

/* One enumerator, named without the "DDS_" prefix. */
struct DDS_XMLQosEnumerator {
    const char *name;
    int32_t value;
};
#define DDS_XML_QOS_ENUMERATORS(ARRAY) (ARRAY), (sizeof(ARRAY) / sizeof((ARRAY)[0]))
/* Tries the names in table order, each with and without "DDS_", ignoring case. */
DDS_Boolean DDS_XMLQosGrammar_matchEnumerator(const char *text, const DDS_XMLQosEnumerator *table, size_t count,
                                              int32_t *value);

/* The same over a policy field's value names (dds/qos rows). */
DDS_Boolean DDS_XMLQosGrammar_matchEnumName(const char *text, const DDS_QosEnumName *names, size_t count,
                                            int32_t *value);

/* "Parse error at line %d: %s\n", or "Parse error: %s\n" outside a parse. */
void DDS_XMLQos_reportParseError(const char *method, QELXMLContext *context, const char *reason);
/* Always the line form. */
void DDS_XMLQos_reportLineError(const char *method, QELXMLContext *context, const char *reason);
void DDS_XMLQos_reportInvalidValue(const char *method, QELXMLContext *context, const char *tag);
void DDS_XMLQos_reportInternalError(const char *method, QELXMLContext *context, const char *reason);
/* A warning only: the parse goes on. */
void DDS_XMLQos_reportUnsupportedTag(const char *method, QELXMLContext *context, const char *tag);
int DDS_XMLQos_currentLine(QELXMLContext *context);

/*
 * Case-insensitive tag test. The handlers test a tag against one name after
 * another and most tests fail on the first letter: two different lower-case
 * ASCII letters differ in every locale, so only other first letters are
 * folded before the names are compared.
 */
inline DDS_Boolean DDS_XMLQos_tagIs(const char *tag, const char *name)
{
    if (tag == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    unsigned char t = (unsigned char)tag[0];
    unsigned char n = (unsigned char)name[0];
    if (t != n && ((t >= 'a' && t <= 'z' && n >= 'a' && n <= 'z') || toupper(t) != toupper(n))) {
        return DDS_BOOLEAN_FALSE;
    }
    return REDAString_compareIgnoreCase(tag, name) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
/* The field code of the innermost open element (the parent of the element that just ended). */
int32_t DDS_XMLQos_parentCode(const DDS_XMLQos *self);

/*
 * Field setters of the handlers: convert, store, record one CopyField entry.
 * A rejected number is reported; storeOnError decides whether the field
 * still receives the conversion's 0. A rejected boolean stores nothing.
 * An invalid enumerator keeps the field but still records it.
 */
DDS_Boolean DDS_XMLQos_setLong(DDS_XMLQos *self, DDS_Long *field, const char *text, DDS_Boolean storeOnError,
                               QELXMLContext *context, const char *method);
DDS_Boolean DDS_XMLQos_setUnsignedLong(DDS_XMLQos *self, DDS_UnsignedLong *field, const char *text,
                                       DDS_Boolean storeOnError, QELXMLContext *context, const char *method);
DDS_Boolean DDS_XMLQos_setBoolean(DDS_XMLQos *self, DDS_Boolean *field, const char *text, QELXMLContext *context,
                                  const char *method);
DDS_Boolean DDS_XMLQos_setEnum(DDS_XMLQos *self, void *field, const DDS_XMLQosEnumerator *table, size_t count,
                               const char *valueTag, const char *text, QELXMLContext *context, const char *method);
DDS_Boolean DDS_XMLQos_setNamedEnum(DDS_XMLQos *self, void *field, const DDS_QosEnumName *names, size_t count,
                                    const char *valueTag, const char *text, QELXMLContext *context,
                                    const char *method);
/*
 * A duration half: "sec" (signed) or "nanosec" (unsigned) into the duration.
 * Returns false when the tag is neither (nothing done).
 */
DDS_Boolean DDS_XMLQos_setDurationHalf(DDS_XMLQos *self, DDS_Duration_t *duration, const char *tag,
                                       const char *text, DDS_Boolean storeOnError, QELXMLContext *context,
                                       const char *method);

/* The policy of that id in the element's QoS value, or NULL when its kind has none. */
void *DDS_XMLQos_policyOf(DDS_XMLQos *self, int32_t policyId);

/*
 * The end of a child of a policy element that a row describes: the field
 * of the tag's name, read in the field's grammar, or a half of a duration.
 * A policy with one duration takes <sec> and <nanosec> under any element; a
 * duration read by its parent (DDS_QOS_FIELD_BY_PARENT) only under the
 * element of its name, and elsewhere the half is converted and then
 * reported as "field does not exist in qos policy". Other tags, and a null
 * policy, do nothing.
 */
void DDS_XMLQos_onEndPolicyRowChild(DDS_XMLQos *self, void *policy, const DDS_QosPolicyRow *row, const char *tag,
                                    const char *text, QELXMLContext *context, const char *method);
/* The same for the element's own policy of the row's id. */
void DDS_XMLQos_onEndPolicyRowElement(DDS_XMLQos *self, const DDS_QosPolicyRow *row, const char *tag,
                                      const char *text, QELXMLContext *context, const char *method);

#endif
