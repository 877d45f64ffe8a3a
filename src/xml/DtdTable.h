#ifndef QEL_XML_DTDTABLE_H
#define QEL_XML_DTDTABLE_H

#include <stdint.h>

struct XML_cp;

/*
 * The element and attribute-list declarations of a compiled-in DTD, read by
 * expat when the program is built (cmake/CompileDtdTable.cpp): the parser
 * fills its element table from them instead of reading the DTD's text.
 */

/* One attribute as expat reports its declaration. */
struct QELXMLDtdTableAttribute {
    const char *name;
    const char *type;
    const char *defaultValue; /* NULL: none */
    int32_t required;         /* #REQUIRED, or #FIXED with its value */
};

struct QELXMLDtdTableElement {
    /* The top node of its model, named after the element: the table's own, shared by every parser reading it. */
    XML_cp *model;
    uint32_t firstAttribute;
    uint32_t attributeCount;
};

/* Elements in the table's order of names, each declared once. */
struct QELXMLDtdTable {
    const QELXMLDtdTableElement *elements;
    uint32_t elementCount;
    const QELXMLDtdTableAttribute *attributes;
};

/* Of the QoS profile DTD (QELXMLDtd_g_qosProfilePieces) and of the type files' (QELXMLDtd_g_typesPieces). */
extern const QELXMLDtdTable QELXMLDtd_g_qosProfileTable;
extern const QELXMLDtdTable QELXMLDtd_g_typesTable;

struct QELXMLDtdParser;
/*
 * Fills the parser's empty element table from a compiled one: false, with
 * the table emptied again, when an element or attribute cannot be made;
 * false, with the table left as it is, when it is not empty.
 */
bool QELXMLDtdParser_readTable(QELXMLDtdParser *self, const QELXMLDtdTable *table);

#endif
