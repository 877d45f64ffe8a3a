#ifndef QEL_XMLUTILS_PARSER_H
#define QEL_XMLUTILS_PARSER_H

#include "osapi/Types.h"
#include "xmlutils/Object.h"

/*
 * Parses the pieces, read in order as one document. With *root null, *root
 * receives the wrapper of the new document's root element. Otherwise the
 * new root's top-level elements are copied under the existing root (the
 * root tags must be equal) and *root is unchanged. A failed parse leaves
 * *root and its tree as they were.
 */
QELBool QELXMLUTILSParser_parseStringArray(QELXMLUTILSObject **root, const char *const *pieces, int pieceCount);
/* The same with one piece. */
QELBool QELXMLUTILSParser_parseString(QELXMLUTILSObject **root, const char *text);

/*
 * Releases what the XML library keeps for itself, for a program about to
 * end: no parse may follow in this process.
 */
void QELXMLUTILS_tearDownLibrary(void);

#endif
