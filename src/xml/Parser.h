#ifndef QEL_XML_PARSER_H
#define QEL_XML_PARSER_H

#include <string.h>

#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"
#include "xml/Context.h"
#include "xml/DtdParser.h"
#include "xml/ExtensionClass.h"
#include "xml/Object.h"

struct XML_ParserStruct;

/* Room of an element's text, its terminator included. */
#define QEL_XML_PARSER_TEXT_BUFFER_SIZE 32769
#define QEL_XML_PARSER_TEXT_MAX_LENGTH 32767
/* Nesting a validated document may reach. */
#define QEL_XML_DTD_ELEMENT_STACK_SIZE 128
/* Documents from this size up are relayed unless the owner says otherwise. */
#define QEL_XML_PARSER_RELAY_MINIMUM_LENGTH_DEFAULT ((int64_t)512 * 1024)
/* Chunk of a file or a long DTD piece handed to expat at once. */
#define QEL_XML_PARSER_CHUNK_SIZE 2048

/* Open tags whose hash is kept for their end tag; deeper ones are hashed again. */
#define QEL_XML_TAG_HASH_STACK_SIZE 64

/*
 * What the lookups of a start tag found for one tag name: a document repeats
 * a few hundred tags, and the records of those met lately answer again
 * without a search. The few names too long for a record's room are copied
 * apart; names too long to be declared elements are searched every time.
 */
#define QEL_XML_TAG_RECORD_SLOTS 512
#define QEL_XML_TAG_RECORD_NAME_SIZE 32
struct QELXMLTagRecord {
    union {
        char name[QEL_XML_TAG_RECORD_NAME_SIZE]; /* a name shorter than the room, with its terminator */
        char *longName;                          /* a longer one: our own copy */
    };
    uint32_t hash;
    uint32_t length;            /* 0 in an unused record */
    uint32_t classGeneration;   /* extensionClass is the class table's answer in this generation; 0: none yet */
    uint32_t elementGeneration; /* element is the DTD table's answer in this generation; 0: none yet */
    QELXMLExtensionClass *extensionClass;
    QELXMLDtdElement *element;
};

/*
 * Turns XML documents into a tree of QELXMLObject through the element classes
 * registered by its owner; a later document can continue the tree of an
 * earlier one. The parser does not own the trees it builds.
 */
struct QELXMLParser {
    QELXMLObject *root;
    int32_t alive;
    QELXMLDtdParser dtdParser;
    const char *const *dtdPieces;
    int32_t dtdPieceCount;
    QELXMLDtdElement **dtdElementStack;  /* NULL entries: elements that are not checked */
    int32_t dtdElementStackDepth;
    QELBool validationActive;
    QELBool lenient;
    REDASkiplistDescription classTableAllocator;
    REDASkiplist classTable;             /* QELXMLExtensionClass by tag */
    uint32_t classGeneration;            /* changes whenever the class table does; never 0 */
    /* A bit for each class's tag, by its length and first byte: a tag whose bit is clear names no class. */
    uint64_t classTagFilter[4];
    QELXMLTagRecord tagRecords[QEL_XML_TAG_RECORD_SLOTS]; /* by tag hash */
    REDAInlineList objectStack;          /* open objects; the last is the current one */
    QELXMLContext context;               /* handed to every handler */
    char *text;                          /* character data of the current element */
    int32_t textLength;
    int32_t anonymousCounter;          /* never reset */
    char *lastVersion;                 /* `version` of the last document's root element */
    QELBool included;                  /* set by the owner while parsing an included document */
    XML_ParserStruct *expatParser;     /* the handle context.expatParser refers to */
    char *documentDtdSystemId;         /* the DTD file the current document names, or NULL */
    QELBool documentHasInternalSubset; /* its declarations come before, and can change, the DTD's */
    /* Hashes of the open tags, by nesting (expat's, every element counted): end tags are not hashed again. */
    uint32_t tagHashes[QEL_XML_TAG_HASH_STACK_SIZE];
    int32_t tagDepth;
    /*
     * A document expat holds whole is read as far as it would have been
     * fed in pieces (chunks of a file, the strings given): after a handler
     * fails, expat goes on to the end of the piece that failed, and only its
     * own errors within that piece are reported.
     */
    QELBool wholeDocument;
    const char *const *feedPieces; /* the strings, or NULL for a file read in chunks */
    int32_t feedPieceCount;
    int64_t feedLength; /* bytes of the whole document */
    int64_t stopIndex;  /* -1; after a failure, the end of its piece */
    QELBool stopFinal;  /* that piece was the last, given as such */
    /*
     * A document of at least this many bytes, held whole in single-byte units, is
     * tokenized by expat in a thread of its own while this one runs the
     * handlers on what it relays (see ParserRelay.h).
     */
    int64_t relayMinimumLength;
    struct QELXMLParserRelay *relay; /* the relay of the current parse, or NULL */
    QELBool relayAborted;            /* the handlers stopped a relayed parse, as they would have stopped expat */
};

QELBool QELXMLParser_initialize(QELXMLParser *self);
void QELXMLParser_finalize(QELXMLParser *self);

QELBool QELXMLParser_registerExtensionClass(QELXMLParser *self, QELXMLExtensionClass *extensionClass);
QELXMLExtensionClass *QELXMLParser_unregisterExtensionClass(QELXMLParser *self, const char *tag);
QELXMLExtensionClass *QELXMLParser_findExtensionClassI(QELXMLParser *self, const char *tag);
QELXMLExtensionClass *QELXMLParser_findExtensionClassByKey(QELXMLParser *self, const QELXMLTagKey *key);
/* Whether the record's name is the tag of that length (up to a record's room), compared eight bytes at a time. */
static inline bool QELXMLParser_recordNames(const QELXMLTagRecord *record, const char *tag, size_t length)
{
    if (record->length != length) {
        return false;
    }
    if (length >= QEL_XML_TAG_RECORD_NAME_SIZE) {
        return memcmp(record->longName, tag, length) == 0;
    }
    if (length < 8) {
        if (length < 4) {
            for (size_t at = 0; at < length; ++at) {
                if (record->name[at] != tag[at]) {
                    return false;
                }
            }
            return true;
        }
        /* The first four bytes and the last four, overlapping when fewer than eight. */
        uint32_t left[2];
        uint32_t right[2];
        memcpy(&left[0], record->name, 4);
        memcpy(&left[1], record->name + length - 4, 4);
        memcpy(&right[0], tag, 4);
        memcpy(&right[1], tag + length - 4, 4);
        return left[0] == right[0] && left[1] == right[1];
    }
    uint64_t left;
    uint64_t right;
    size_t at = 0;
    for (; at + 8 < length; at += 8) {
        memcpy(&left, record->name + at, 8);
        memcpy(&right, tag + at, 8);
        if (left != right) {
            return false;
        }
    }
    /* The last eight bytes, overlapping those already compared. */
    memcpy(&left, record->name + length - 8, 8);
    memcpy(&right, tag + length - 8, 8);
    return left == right;
}

/* The record of the key's tag, made anew when the tag has none, and kept in the key; NULL for names too long to keep. */
QELXMLTagRecord *QELXMLParser_recordTag(QELXMLParser *self, QELXMLTagKey *key);
/* The same for a key that may already hold it, as the keys of the parser's own start tags do. */
static inline QELXMLTagRecord *QELXMLParser_recordOfKey(QELXMLParser *self, const QELXMLTagKey *key)
{
    if (key->record != nullptr) {
        return key->record;
    }
    QELXMLTagKey own = *key;
    return QELXMLParser_recordTag(self, &own);
}

/* QELXMLParser_recordTag, with the record of a short tag met lately found in line: every start tag asks. */
static inline void QELXMLParser_recordKey(QELXMLParser *self, QELXMLTagKey *key)
{
    QELXMLTagRecord *record = &self->tagRecords[key->hash % QEL_XML_TAG_RECORD_SLOTS];
    if (key->length != 0 && key->length < QEL_XML_TAG_RECORD_NAME_SIZE && record->hash == key->hash &&
        QELXMLParser_recordNames(record, key->name, key->length)) {
        key->record = record;
        return;
    }
    (void)QELXMLParser_recordTag(self, key);
}

/*
 * root: NULL for a new tree, or the root of an earlier parse to merge into.
 * dtdPieces may be NULL with count 0 (no validation unless the document
 * names its own DTD). Returns the root, or NULL on failure.
 */
QELXMLObject *QELXMLParser_parseFromFile(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                         const char *fileName, QELXMLObject *root, void *userData);
QELXMLObject *QELXMLParser_parseFromFile_ex(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                            QELBool lenient, const char *fileName, QELXMLObject *root,
                                            void *userData);
/* The text pieces are one document. */
QELXMLObject *QELXMLParser_parseFromString(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                           const char *const *textPieces, int textPieceCount, QELXMLObject *root,
                                           void *userData);
QELXMLObject *QELXMLParser_parseFromString_ex(QELXMLParser *self, const char *const *dtdPieces,
                                              int dtdPieceCount, QELBool lenient, const char *const *textPieces,
                                              int textPieceCount, QELXMLObject *root, void *userData);

/*
 * A document given as the events its parse reports, recorded beforehand:
 * each a kind byte and NUL-ended strings, the whole ended by a NUL byte.
 *   'S' tag { 'A' name value }   a start tag with its attributes
 *   'T' text                     text (a start tag drops what came before it)
 *   'E' tag                      an end tag
 * The handlers run as for a parse, without validation: the events are
 * checked when recorded. length counts the bytes before the final NUL.
 */
QELXMLObject *QELXMLParser_parseFromEvents(QELXMLParser *self, const char *events, size_t length, QELXMLObject *root,
                                           void *userData);

void QELXMLParser_freeDOM(QELXMLParser *self, QELXMLObject *root);
const char *QELXMLParser_getLastXmlVersion(const QELXMLParser *self);
/* The DTD files the documents parsed since the last forget named and had read; *count of them. */
const QELOsapiFileIdentity *QELXMLParser_getReadDtdFiles(const QELXMLParser *self, int32_t *count);
void QELXMLParser_forgetReadDtdFiles(QELXMLParser *self);

/* expat callbacks; the expat parser's user data is the QELXMLParser. */
void QELXMLParser_onStartTag(void *userData, const char *tag, const char **attributes);
/* The start tag of a key already made (its record not yet looked up). */
void QELXMLParser_onStartTagKey(QELXMLParser *self, QELXMLTagKey *tag, const char **attributes);
void QELXMLParser_onEndTag(void *userData, const char *tag);
void QELXMLParser_onCharacterData(void *userData, const char *data, int length);
void QELXMLParser_onProcessingInstruction(void *userData, const char *target, const char *data);
void QELXMLParser_onStartDoctype(void *userData, const char *doctypeName, const char *systemId,
                                  const char *publicId, int hasInternalSubset);
int QELXMLParser_onExternalEntityRef(XML_ParserStruct *expatParser, const char *context, const char *base,
                                     const char *systemId, const char *publicId);

/* Checks of a validated document; *skip: the element is not checked. */
QELBool QELXMLParser_validateOnStartTag(QELXMLParser *self, const QELXMLTagKey *tag, const char **attributes,
                                        QELBool *skip);
QELBool QELXMLParser_validateOnEndTag(QELXMLParser *self, const char *tag, QELBool *skip);

#endif
