#ifndef QEL_XMLUTILS_PARSERI_H
#define QEL_XMLUTILS_PARSERI_H

#include <stddef.h>

#include <libxml/parser.h>

#include "xmlutils/Parser.h"

/* Start-element callback: libxml2's own, then the duplicate-name check among siblings. */
void QELXMLUTILSParser_startElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                                    const xmlChar *uri, int namespaceCount, const xmlChar **namespaces,
                                    int attributeCount, int defaultedCount, const xmlChar **attributes);
/* A new document from the pieces, or null. */
xmlDocPtr QELXMLUTILSParser_parseFromStringArrayI(const char *const *pieces, int pieceCount);
/* Wraps the new document's root and hands it to *root, or merges it there; takes the document. */
QELBool QELXMLUTILSParser_createRootAndMergeI(QELXMLUTILSObject **root, xmlDocPtr document);
QELBool QELXMLUTILSParser_mergeRoot(QELXMLUTILSObject *existing, QELXMLUTILSObject *added);
QELBool QELXMLUTILSParser_mergeChildList(QELXMLUTILSObject *parent, QELXMLUTILSObject *first);

/* libxml2's memory functions, over the program's heap; installed once before first use. */
void QELXMLUTILS_free(void *block);
void *QELXMLUTILS_malloc(size_t size);
void *QELXMLUTILS_realloc(void *block, size_t size);
char *QELXMLUTILS_memStrdup(const char *text);
void QELXMLUTILS_setUpLibrary(void);

#endif
