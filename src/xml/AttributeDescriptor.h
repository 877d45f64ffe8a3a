#ifndef QEL_XML_ATTRIBUTEDESCRIPTOR_H
#define QEL_XML_ATTRIBUTEDESCRIPTOR_H

#include "osapi/Types.h"

#define QEL_XML_ATTRIBUTE_DESCRIPTOR_INLINE_COUNT 5

/*
 * A start tag's attributes with "$(NAME)" references expanded. The list is
 * the caller's own array when nothing needed expansion, the inline storage
 * for up to five attributes, or two heap arrays. Names are never copied.
 */
struct QELXMLAttributeDescriptor {
    int32_t alive;
    const char **attributes;  /* NULL-terminated {name, value, ...} */
    QELBool *ownedValues;     /* one flag per attribute: value is an owned copy */
    const char *inlineAttributes[2 * QEL_XML_ATTRIBUTE_DESCRIPTOR_INLINE_COUNT + 1];
    QELBool inlineOwnedValues[QEL_XML_ATTRIBUTE_DESCRIPTOR_INLINE_COUNT];
    QELBool usesInline;
};

QELBool QELXMLAttributeDescriptor_initialize(QELXMLAttributeDescriptor *self, const char **attributes);
QELBool QELXMLAttributeDescriptor_increaseAttributeListSize(QELXMLAttributeDescriptor *self, int extra);
/* pair: {name, value}; both are shared, not copied. */
QELBool QELXMLAttributeDescriptor_addAttribute(QELXMLAttributeDescriptor *self, const char **pair);
void QELXMLAttributeDescriptor_copyAttributes(QELXMLAttributeDescriptor *self, const char **attributes,
                                              const QELBool *ownedValues);
void QELXMLAttributeDescriptor_finalize(QELXMLAttributeDescriptor *self);

#endif
