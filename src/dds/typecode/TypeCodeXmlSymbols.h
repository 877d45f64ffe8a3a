#ifndef QEL_DDS_TYPECODE_TYPECODEXMLSYMBOLS_H
#define QEL_DDS_TYPECODE_TYPECODEXMLSYMBOLS_H

#include "dds/infrastructure/Types.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "dds/xml/Object.h"
#include "reda/InlineList.h"

struct QELXMLContext;
struct DDS_XMLSymbol;

/* The check run on the element a name was resolved to; false fails the types element. */
typedef DDS_Boolean (*DDS_XMLSymbol_CheckFunction)(DDS_XMLSymbol *symbol);
/* Reports a name that names nothing. */
typedef void (*DDS_XMLSymbol_NotFoundFunction)(DDS_XMLSymbol *symbol);

/* Kinds of name used before its definition. */
#define DDS_XML_SYMBOL_KIND_MEMBER_TYPE 0
#define DDS_XML_SYMBOL_KIND_BASE_TYPE 1
#define DDS_XML_SYMBOL_KIND_DISCRIMINATOR_TYPE 2
#define DDS_XML_SYMBOL_KIND_CONST_TYPE 3
#define DDS_XML_SYMBOL_KIND_EXPRESSION 4

/*
 * A name used before its definition, queued by its creator on the XML
 * context's current list of unresolved names and worked off at the end of
 * the types element.
 */
struct DDS_XMLSymbol {
    REDAInlineListNode node;                 /* list, next, previous: empty at creation */
    int32_t kind;                            /* DDS_XML_SYMBOL_KIND_* */
    DDS_XMLObject *owner;                    /* the element that uses the name */
    char *name;                              /* owned */
    int32_t line;                            /* of the parse when the symbol was made */
    DDS_XMLSymbol_NotFoundFunction notFound; /* may be null */
    DDS_XMLSymbol_CheckFunction check;       /* may be null */
    DDS_XMLObject *found;                    /* the element the name resolved to; null at creation */
    int32_t memberIndex;                     /* -1 at creation */
    int32_t dimensionIndex;                  /* -1 at creation */
    int32_t labelIndex;                      /* -1 at creation */
    int32_t boundKind;                       /* 13 string bound, 14 sequence bound, 15 array dimension, 0 otherwise */
};

/*
 * Null after logging, with the context's error flag set, when the record or
 * the copy of the name cannot be allocated. A null context gives line 0.
 */
DDS_XMLSymbol *DDS_XMLSymbol_new(int32_t kind, DDS_XMLObject *owner, const char *name,
                                 DDS_XMLSymbol_CheckFunction check, DDS_XMLSymbol_NotFoundFunction notFound,
                                 QELXMLContext *context);
/* Frees the name and the record; null accepted. The symbol must be off every list. */
void DDS_XMLSymbol_delete(DDS_XMLSymbol *symbol);

/*
 * A const element's record: the generic object, then its value. Every
 * object whose tag is "const" begins with it.
 */
#define DDS_XML_CONST_TAG "const"
struct DDS_XMLConst {
    QELXMLObject base;
    DDS_Boolean is_numeric;   /* the value is evaluated as a number */
    DDS_Boolean is_evaluated; /* value holds the result */
    char *expression;         /* owned copy of the value attribute */
    DDS_ExpressionValue value;
    char *type_name;           /* owned copy of the type attribute */
    char *non_basic_type_name; /* owned, or null */
};

/*
 * The constant an identifier of an expression names, looked up from the
 * element that uses it: 0 with the constant's value (kind and 64 bits), or 3
 * when the name is not found, names an element that is not a const, or names
 * a const not evaluated yet (logged when report is set).
 */
int DDS_XMLConst_lookup_value(DDS_XMLObject *from, const char *identifier, DDS_ExpressionValue *value, int32_t report);

/*
 * The placeholder for a type used before its definition: one static struct
 * named DDS_TYPECODE_UNRESOLVED_TYPE_NAME with a single long member "dummy".
 * Always the same object; never freed.
 */
DDS_TypeCode *DDS_TypeCode_unresolved_type(void);

#endif
