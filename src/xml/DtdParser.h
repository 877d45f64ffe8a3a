#ifndef QEL_XML_DTDPARSER_H
#define QEL_XML_DTDPARSER_H

#include "osapi/File.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"

struct XML_ParserStruct;
struct XML_cp;
struct QELXMLDtdElement;

/* Longest element name the table can be asked for. */
#define QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH 511

/*
 * The element and attribute-list declarations of one DTD, read with expat.
 * Everything the table holds is our own copy: the expat parser that reads a
 * DTD is made from the document's parser and must be freed before it, so it
 * lives only while it reads.
 *
 * Every document still has expat read the attribute lists that change it
 * (expat supplies the attribute defaults and normalization), but a table read
 * from the same DTD text is kept: the next document with that text reuses it
 * instead of building it again. A DTD read from a file is never kept, as the
 * file may change.
 */
struct QELXMLDtdParser {
    int32_t alive;
    int32_t error;             /* a declaration could not be recorded */
    XML_ParserStruct *reader;  /* external-entity parser reading a DTD, only while it reads */
    REDASkiplist elementTable; /* QELXMLDtdElement by name */
    REDASkiplistDescription elementTableAllocator;
    char *tableText;                /* the DTD text the whole table was read from, or NULL */
    const char *const *tablePieces; /* instead, the compiled-in DTD it was read from, or NULL */
    int32_t tablePieceCount;
    char *replayText;          /* the table's attribute lists alone, for expat; NULL: read tableText */
    QELBool documentDependent; /* set by the caller: the next table is read for its document alone */
    size_t tableTextLength;
    /*
     * Changes whenever an element enters the table or the table is emptied:
     * what was looked up in an earlier generation may no longer hold. Never 0.
     */
    uint32_t generation;
    /* The element found last by name: attribute lists name one element after another. NULL after emptying. */
    QELXMLDtdElement *lastFound;
    uint32_t nextElementId; /* the id of the next element put in the table */
    /* The elements filled from a compiled table lie in this one block (DtdTable.h), or NULL. */
    QELXMLDtdElement *tableElements;
    /*
     * The DTD files documents named and had read, by file-system identity,
     * since the owner last forgot them: they are inputs of the tree as much
     * as the documents are.
     */
    QELOsapiFileIdentity *readFiles;
    int32_t readFileCount;
    int32_t readFileMaximum;
};

struct QELXMLDtdElement {
    XML_cp *model; /* our copy (QELXMLDtdContent_copy); its top node's name is the key */
    /*
     * Filled from a compiled table (DtdTable.h): the model is the table's,
     * and the element lies in its parser's block; neither is freed with it.
     */
    QELBool fromTable;
    REDAInlineList attributes; /* QELXMLDtdAttribute in declaration order */
    int32_t requiredCount;     /* #REQUIRED attributes: most elements have none to look for */
    uint32_t id;               /* unique in its table; QEL_XML_DTD_ELEMENT_NO_ID outside one */
    /*
     * What the element's model answered for the children of each id asked
     * about: per 64 ids a word of the ids asked and a word of those allowed.
     * Made on the first question, like the memo above.
     */
    uint64_t *childBits;
    uint32_t childBitWords; /* words of each kind */
};

#define QEL_XML_DTD_ELEMENT_NO_ID UINT32_MAX

struct QELXMLDtdAttribute {
    REDAInlineListNode link;
    char *name;
    char *type;
    char *defaultValue;
    QELBool required; /* #REQUIRED */
};

QELBool QELXMLDtdParser_initialize(QELXMLDtdParser *self);
void QELXMLDtdParser_finalize(QELXMLDtdParser *self);
/* With pieces, the pieces are the DTD; with NULL pieces, the file is. */
QELBool QELXMLDtdParser_parse(QELXMLDtdParser *self, XML_ParserStruct **documentParser, const char *entityContext,
                              int pieceCount, const char *const *pieces, const char *fileName);
QELXMLDtdElement *QELXMLDtdParser_findElement(QELXMLDtdParser *self, const char *name);

/*
 * A tag with its FNV-1a hash, worked out once for the lookups of one start
 * tag (its element and its class). length stops one past the longest name
 * an element can have.
 */
struct QELXMLTagRecord;
struct QELXMLTagKey {
    const char *name;
    uint32_t hash;
    size_t length;
    /* The parser's record of the tag once it has looked it up, for the other lookups of the same tag; NULL before. */
    struct QELXMLTagRecord *record;
};
void QELXMLTagKey_make(QELXMLTagKey *self, const char *name);
QELXMLDtdElement *QELXMLDtdParser_findElementByKey(QELXMLDtdParser *self, const QELXMLTagKey *tag);
/* Empties the table; the next DTD is read into it anew. */
void QELXMLDtdParser_clearElements(QELXMLDtdParser *self);
/* expat callbacks of the DTD's parser; userData is the QELXMLDtdParser. */
void QELXMLDtdParser_onElementDecl(void *userData, const char *name, XML_cp *model);
void QELXMLDtdParser_onAttlistDecl(void *userData, const char *elementName, const char *attributeName, const char *type,
                                   const char *defaultValue, int required);

/* Gives an element just put in the table its id, and tells earlier lookups that the table changed. */
void QELXMLDtdParser_noteAdded(QELXMLDtdParser *self, QELXMLDtdElement *element);
/* Puts an element with its model (ours, taken either way) in the table; false, logged, when it cannot. */
QELBool QELXMLDtdParser_addElement(QELXMLDtdParser *self, const char *name, XML_cp *model);
/*
 * Reads the element declarations of a DTD text into the table and takes
 * them and the comments out of the text (line ends kept), leaving the rest for expat. False
 * when the text holds more than comments and element and attribute-list
 * declarations, or a declaration the reader does not take: the table may
 * then hold part of the text's elements, and the text part of its declarations.
 */
QELBool QELXMLDtdParser_readElementDeclarations(QELXMLDtdParser *self, char *text);
/*
 * Reads the attribute-list declarations of what readElementDeclarations left
 * of a compiled-in DTD into the table, as expat would report them. Nothing is
 * recorded unless the whole text is blanks and declarations it can read
 * (plain default values, no NOTATION types, declared elements): false then,
 * and expat must read the text.
 */
QELBool QELXMLDtdParser_readAttributeLists(QELXMLDtdParser *self, const char *text);

/* Takes the model, a copy of ours. */
QELXMLDtdElement *QELXMLDtdElement_new(XML_cp *model);
/* An element made in place, of our own model (taken) and with no attributes. */
void QELXMLDtdElement_initialize(QELXMLDtdElement *self, XML_cp *model);
void QELXMLDtdElement_delete(QELXMLDtdElement *self);
int QELXMLDtdElement_compareName(const void *left, const void *right);
QELXMLDtdAttribute *QELXMLDtdElement_findAttribute(QELXMLDtdElement *self, const char *name);
QELBool QELXMLDtdElement_addAttribute(QELXMLDtdElement *self, QELXMLDtdAttribute *attribute);
/* The model node naming that element anywhere in the element's model, or NULL. */
const XML_cp *QELXMLDtdElement_findChild(const QELXMLDtdElement *self, const char *name);
/* allowsChild for a child not asked about before: searches the model and keeps the answer. */
QELBool QELXMLDtdElement_learnChild(const QELXMLDtdElement *self, const QELXMLDtdElement *child);
/* Whether the element's model names that element of the same table anywhere: a start tag's check of its parent. */
static inline QELBool QELXMLDtdElement_allowsChild(const QELXMLDtdElement *self, const QELXMLDtdElement *child)
{
    /* QEL_XML_DTD_ELEMENT_NO_ID is past the bits of any element: an element outside a table is searched. */
    uint32_t id = child->id;
    if (id / 64 < self->childBitWords) {
        const uint64_t *pair = &self->childBits[2 * (id / 64)];
        uint64_t bit = (uint64_t)1 << (id % 64);
        if ((pair[0] & bit) != 0) {
            return (pair[1] & bit) != 0 ? QEL_TRUE : QEL_FALSE;
        }
    }
    return QELXMLDtdElement_learnChild(self, child);
}
const XML_cp *QELXMLDtdContent_findChild(const XML_cp *model, const char *name);
/* A copy of expat's model in one block of our heap, its top node named elementName; NULL on failure. */
XML_cp *QELXMLDtdContent_copy(const char *elementName, const XML_cp *model);
/* One block for a model of nodeCount nodes followed by nameBytes of their names; NULL after reporting. */
XML_cp *QELXMLDtdContent_allocate(size_t nodeCount, size_t nameBytes);
void QELXMLDtdContent_free(XML_cp *model);

QELXMLDtdAttribute *QELXMLDtdAttribute_new(const char *name, const char *type, const char *defaultValue,
                                           QELBool required);
void QELXMLDtdAttribute_delete(QELXMLDtdAttribute *self);

#endif
