#ifndef QEL_XML_PARSERRELAY_H
#define QEL_XML_PARSERRELAY_H

#include "xml/Parser.h"

/*
 * A large document costs expat's tokenizing and our handlers about alike, so
 * the two run side by side: expat reads the document in a thread of its own
 * and records every event with the place it would report for it, and the
 * parsing thread runs the handlers on the records in order. The handlers
 * see what they would see with expat calling them (the same events, places
 * and line numbers); when they stop the parse, the events expat read beyond
 * are dropped unseen and the parse ends as a stopped expat would have ended it.
 */

/*
 * Parses the `length` bytes just read into expat's buffer, the whole
 * document, as XML_ParseBuffer(expat, length, final) would, and returns
 * its status; the handlers' stop leaves XML_STATUS_ERROR and relayAborted
 * set. *relayed is false when no thread could be started: nothing was read.
 */
int QELXMLParser_parseRelayed(QELXMLParser *self, const char *document, int length, QELBool *relayed);

/* The current event's byte index and byte count, from its record when relayed, else from expat. */
int64_t QELXMLParser_eventByteIndex(QELXMLParser *self);
int64_t QELXMLParser_eventByteCount(QELXMLParser *self);
/* expat's line of the current event, without the shift of an instruction. */
int QELXMLParser_eventLineNumber(QELXMLParser *self);
/* Stops expat from within a handler: no handler is called for a later event. */
void QELXMLParser_stopExpat(QELXMLParser *self);

#endif
