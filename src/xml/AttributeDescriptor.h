#ifndef QEL_XML_ATTRIBUTEDESCRIPTOR_H
#define QEL_XML_ATTRIBUTEDESCRIPTOR_H

#include "osapi/Types.h"
#include "xml/Object.h"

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

/* The parts of initialize and finalize for tags with attributes, and for storage of the descriptor's own. */
QELBool QELXMLAttributeDescriptor_initializeWithAttributes(QELXMLAttributeDescriptor *self, const char **attributes);
void QELXMLAttributeDescriptor_releaseStorage(QELXMLAttributeDescriptor *self);

/* Every start tag makes one, and most have no attribute: those are set up and let go without a call. */
static inline QELBool QELXMLAttributeDescriptor_initialize(QELXMLAttributeDescriptor *self, const char **attributes)
{
    if (self->alive == QEL_XML_ALIVE) {
        return QEL_TRUE;
    }
    if (attributes != nullptr && attributes[0] != nullptr) {
        return QELXMLAttributeDescriptor_initializeWithAttributes(self, attributes);
    }
    self->alive = QEL_XML_ALIVE;
    self->attributes = attributes;
    self->ownedValues = nullptr;
    self->usesInline = QEL_FALSE;
    return QEL_TRUE;
}

static inline void QELXMLAttributeDescriptor_finalize(QELXMLAttributeDescriptor *self)
{
    if (self->alive != QEL_XML_ALIVE) {
        return;
    }
    if (self->ownedValues != nullptr) {
        QELXMLAttributeDescriptor_releaseStorage(self);
    }
    self->alive = 0;
    self->ownedValues = nullptr;
    self->attributes = nullptr;
    self->usesInline = QEL_FALSE;
}
QELBool QELXMLAttributeDescriptor_increaseAttributeListSize(QELXMLAttributeDescriptor *self, int extra);
/* pair: {name, value}; both are shared, not copied. */
QELBool QELXMLAttributeDescriptor_addAttribute(QELXMLAttributeDescriptor *self, const char **pair);
void QELXMLAttributeDescriptor_copyAttributes(QELXMLAttributeDescriptor *self, const char **attributes,
                                              const QELBool *ownedValues);

#endif
