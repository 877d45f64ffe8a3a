#include <limits.h>
#include <string.h>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "xmlutils/ParserI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

/* Schema and stylesheet elements legitimately repeat names among siblings. */
static QELBool QELXMLUTILSParser_isExemptPrefix(const xmlChar *prefix)
{
    return prefix != nullptr && (xmlStrEqual(prefix, BAD_CAST "xs") || xmlStrEqual(prefix, BAD_CAST "xsl"));
}

/* True when an earlier element sibling carries the same name attribute. */
static QELBool QELXMLUTILSParser_hasSiblingNamed(xmlNodePtr node, const xmlChar *name)
{
    for (xmlNodePtr sibling = node->prev; sibling != nullptr; sibling = sibling->prev) {
        if (sibling->type != XML_ELEMENT_NODE) {
            continue;
        }
        xmlChar *siblingName = xmlGetProp(sibling, BAD_CAST "name");
        QELBool equal = siblingName != nullptr && xmlStrEqual(siblingName, name);
        xmlFree(siblingName);
        if (equal) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

void QELXMLUTILSParser_startElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                                    const xmlChar *uri, int namespaceCount, const xmlChar **namespaces,
                                    int attributeCount, int defaultedCount, const xmlChar **attributes)
{
    xmlParserCtxtPtr parser = (xmlParserCtxtPtr)context;
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
    xmlNodePtr node = parser->node;
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return;
    }
    /* libxml2 leaves a tag or attribute name it could not copy null and parses on: such a tree is no copy. */
    QELBool named = node->name != nullptr;
    for (xmlAttrPtr attribute = node->properties; named && attribute != nullptr; attribute = attribute->next) {
        named = attribute->name != nullptr;
    }
    if (!named) {
        xmlStopParser(parser);
        parser->errNo = XML_ERR_NO_MEMORY;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_PARSE_FAILURE_sd, "element name", (int)XML_ERR_NO_MEMORY);
        return;
    }
    if (QELXMLUTILSParser_isExemptPrefix(prefix)) {
        return;
    }
    xmlChar *name = xmlGetProp(node, BAD_CAST "name");
    if (name == nullptr) {
        if (xmlHasProp(node, BAD_CAST "name") != nullptr) {
            xmlStopParser(parser);
            parser->errNo = XML_ERR_NO_MEMORY;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_PARSE_FAILURE_sd, "name attribute", (int)XML_ERR_NO_MEMORY);
        }
        return;
    }
    if (QELXMLUTILSParser_hasSiblingNamed(node, name)) {
        /* The node was given the input's line just now, but libxml2 keeps no more than 65535 in a node. */
        int line = parser->input != nullptr ? parser->input->line : (int)xmlGetLineNo(node);
        xmlStopParser(parser);
        parser->errNo = XML_ERR_ATTRIBUTE_REDEFINED;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_DUPLICATE_NAME_ds, line, (const char *)name);
    }
    xmlFree(name);
}

static void QELXMLUTILSParser_discard(xmlParserCtxtPtr parser)
{
    if (parser->myDoc != nullptr) {
        xmlFreeDoc(parser->myDoc);
        parser->myDoc = nullptr;
    }
    xmlFreeParserCtxt(parser);
}

/* libxml2 takes chunk sizes as int. */
static QELBool QELXMLUTILSParser_chunkLength(const char *piece, int *length)
{
    size_t size = piece != nullptr ? strlen(piece) : 0;
    if (size > (size_t)INT_MAX) {
        return QEL_FALSE;
    }
    *length = (int)size;
    return QEL_TRUE;
}

/*
 * libxml2 halts a push parse ("Huge input lookup") once more than ten
 * million characters wait in its input at a time: a piece goes in slices,
 * each parsed before the next arrives, so that a long document parses as
 * a short one does.
 */
static const int QEL_XMLUTILS_PARSER_SLICE = 1 << 20;

static int QELXMLUTILSParser_sliceLength(int remaining)
{
    return remaining < QEL_XMLUTILS_PARSER_SLICE ? remaining : QEL_XMLUTILS_PARSER_SLICE;
}

/* Feeds text[0..length) in slices, none of them final; libxml2's result of the first that fails, else 0. */
static int QELXMLUTILSParser_pushSlices(xmlParserCtxtPtr parser, const char *text, int length)
{
    for (int done = 0; done < length;) {
        int slice = QELXMLUTILSParser_sliceLength(length - done);
        int reason = xmlParseChunk(parser, text + done, slice, 0);
        if (reason != 0) {
            return reason;
        }
        done += slice;
    }
    return 0;
}

xmlDocPtr QELXMLUTILSParser_parseFromStringArrayI(const char *const *pieces, int pieceCount)
{
    QELXMLUTILS_setUpLibrary();

    int length = 0;
    if (pieces == nullptr || pieceCount < 1 || !QELXMLUTILSParser_chunkLength(pieces[0], &length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "pieces == NULL || pieceCount < 1");
        return nullptr;
    }

    xmlSAXHandler handler;
    memset(&handler, 0, sizeof(handler));
    xmlSAXVersion(&handler, 2);
    handler.warning = nullptr;
    handler.startElementNs = QELXMLUTILSParser_startElement;

    /* The first piece's first slice opens the parse; the rest of it follows like any other piece. */
    int opening = QELXMLUTILSParser_sliceLength(length);
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, nullptr, pieces[0], opening, nullptr);
    if (parser == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "push parser");
        return nullptr;
    }
    xmlCtxtUseOptions(parser, XML_PARSE_NODICT);
    parser->linenumbers = 1;

    for (int i = 0; i < pieceCount; ++i) {
        if (!QELXMLUTILSParser_chunkLength(pieces[i], &length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_PARSE_FAILURE_sd, "chunk", (int)XML_ERR_INTERNAL_ERROR);
            QELXMLUTILSParser_discard(parser);
            return nullptr;
        }
        int skipped = i == 0 ? opening : 0;
        int reason =
            QELXMLUTILSParser_pushSlices(parser, pieces[i] != nullptr ? pieces[i] + skipped : "", length - skipped);
        if (reason != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_PARSE_FAILURE_sd, "chunk", reason);
            QELXMLUTILSParser_discard(parser);
            return nullptr;
        }
    }
    int reason = xmlParseChunk(parser, nullptr, 0, 1);
    if (reason == 0 && !parser->wellFormed) {
        /* A document that is not well-formed is never handed on, whatever the return said. */
        reason = parser->errNo != 0 ? parser->errNo : (int)XML_ERR_INTERNAL_ERROR;
    }
    if (reason != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XMLUTILS_LOG_PARSE_FAILURE_sd, "end of chunk", reason);
        QELXMLUTILSParser_discard(parser);
        return nullptr;
    }

    xmlDocPtr document = parser->myDoc;
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);
    if (document == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "parse XML string array");
    }
    return document;
}
