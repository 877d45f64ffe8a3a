#ifndef QEL_XML_DTDTABLE_H
#define QEL_XML_DTDTABLE_H

#include <stdint.h>

/*
 * The element and attribute-list declarations of a compiled-in DTD, read by
 * expat when the program is built (cmake/CompileDtdTable.cpp): the parser
 * fills its element table from them instead of reading the DTD's text.
 */

/* One node of a content model; an element's nodes lie breadth first, its top node first and named after it. */
struct QELXMLDtdTableNode {
    int32_t type;  /* enum XML_Content_Type */
    int32_t quant; /* enum XML_Content_Quant */
    uint32_t childCount;
    const char *name; /* NULL for a node without one */
};

/* One attribute as expat reports its declaration. */
struct QELXMLDtdTableAttribute {
    const char *name;
    const char *type;
    const char *defaultValue; /* NULL: none */
    int32_t required;         /* #REQUIRED, or #FIXED with its value */
};

struct QELXMLDtdTableElement {
    uint32_t firstNode;
    uint32_t nodeCount;
    uint32_t nameBytes; /* the names of its nodes with their terminators */
    uint32_t firstAttribute;
    uint32_t attributeCount;
};

/* Elements in the table's order of names, each declared once. */
struct QELXMLDtdTable {
    const QELXMLDtdTableElement *elements;
    uint32_t elementCount;
    const QELXMLDtdTableNode *nodes;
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
