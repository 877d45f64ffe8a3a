/* Reading a DTD's element and attribute-list declarations into the element table. */

#include <expat.h>
#include <stdio.h>
#include <string.h>

#include "osapi/File.h"
#include "osapi/Heap.h"
#include "xml/Dtd.h"
#include "xml/DtdParser.h"
#include "xml/DtdTable.h"
#include "xml/Object.h"
#include "xml/Parser.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

QELBool QELXMLDtdParser_initialize(QELXMLDtdParser *self)
{
    if (self->alive == QEL_XML_ALIVE) {
        return QEL_TRUE;
    }
    memset(self, 0, sizeof(*self));
    if (!QELXMLSkiplist_create(__func__, &self->elementTable, &self->elementTableAllocator, 31, 6,
                               QELXMLDtdElement_compareName, "skip list description", "element list")) {
        return QEL_FALSE;
    }
    self->generation = 1;
    self->alive = QEL_XML_ALIVE;
    return QEL_TRUE;
}

/* After 2^32 - 1 changes a generation comes back; 0 is skipped, as it marks what was never looked up. */
static void QELXMLDtdParser_changed(QELXMLDtdParser *self)
{
    if (++self->generation == 0) {
        self->generation = 1;
    }
}

void QELXMLDtdParser_clearElements(QELXMLDtdParser *self)
{
    /* The elements go first, then every node at once: no node is searched for to be unlinked. */
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&self->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        QELXMLDtdElement_delete((QELXMLDtdElement *)QELXMLSkiplist_data(node));
    }
    REDASkiplist_clear(&self->elementTable);
    if (self->tableElements != nullptr) {
        QELOsapiHeap_freeArray(self->tableElements);
        self->tableElements = nullptr;
    }
    self->lastFound = nullptr;
    self->nextElementId = 0;
    QELXMLDtdParser_changed(self);
    if (self->replayText != nullptr) {
        QELOsapiHeap_freeString(self->replayText);
        self->replayText = nullptr;
    }
    if (self->tableText != nullptr) {
        QELOsapiHeap_freeString(self->tableText);
        self->tableText = nullptr;
    }
    self->tableTextLength = 0;
    self->tablePieces = nullptr;
    self->tablePieceCount = 0;
}

void QELXMLDtdParser_finalize(QELXMLDtdParser *self)
{
    if (self->alive != QEL_XML_ALIVE) {
        return;
    }
    QELXMLDtdParser_clearElements(self);
    QELXMLSkiplist_destroy(&self->elementTable, &self->elementTableAllocator);
    QELOsapiHeap_freeArray(self->readFiles);
    self->readFiles = nullptr;
    self->readFileCount = 0;
    self->readFileMaximum = 0;
    self->alive = QEL_XML_DEAD;
}

static uint64_t QELXMLTagKey_load64(const char *at)
{
    uint64_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

static uint64_t QELXMLTagKey_load32(const char *at)
{
    uint32_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

/* One mixing round: odd multiplier, then the high half folded onto the low one that the memos index by. */
static uint64_t QELXMLTagKey_mix(uint64_t hash, uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 32);
}

void QELXMLTagKey_make(QELXMLTagKey *self, const char *name)
{
    /*
     * Every start tag is hashed: eight bytes at a time once the length is
     * known, rather than byte by byte. Only equal names need equal hashes.
     */
    size_t length = strlen(name);
    uint64_t hash = QELXMLTagKey_mix(0x6A09E667F3BCC909ull, length);
    const char *at = name;
    size_t left = length;
    for (; left > 8; at += 8, left -= 8) {
        hash = QELXMLTagKey_mix(hash, QELXMLTagKey_load64(at));
    }
    uint64_t tail = 0;
    if (left >= 4) {
        tail = QELXMLTagKey_load32(at) | (QELXMLTagKey_load32(at + left - 4) << 32);
    } else if (left > 0) {
        tail =
            (uint64_t)(uint8_t)at[0] | ((uint64_t)(uint8_t)at[left / 2] << 8) | ((uint64_t)(uint8_t)at[left - 1] << 16);
    }
    hash = QELXMLTagKey_mix(hash, tail) * 0xC2B2AE3D27D4EB4Full;
    self->name = name;
    self->hash = (uint32_t)(hash >> 32);
    self->length = length <= QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH ? length : QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH + 1;
    self->record = nullptr;
}

static QELXMLDtdElement *QELXMLDtdParser_searchElement(QELXMLDtdParser *self, const char *name)
{
    XML_Content keyModel;
    memset(&keyModel, 0, sizeof(keyModel));
    keyModel.name = const_cast<char *>(name); /* only compared */
    QELXMLDtdElement key;
    key.model = &keyModel;
    return (QELXMLDtdElement *)QELXMLSkiplist_find(&self->elementTable, &key);
}

QELXMLDtdElement *QELXMLDtdParser_findElement(QELXMLDtdParser *self, const char *name)
{
    /* Names too long for the lookup cannot be declared ones. */
    if (strnlen(name, QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH + 1) > QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH) {
        return nullptr;
    }
    /* Elements stay in the table until it is emptied: one found stays the answer for its name. */
    if (self->lastFound != nullptr && strcmp(self->lastFound->model->name, name) == 0) {
        return self->lastFound;
    }
    QELXMLDtdElement *element = QELXMLDtdParser_searchElement(self, name);
    if (element != nullptr) {
        self->lastFound = element;
    }
    return element;
}

QELXMLDtdElement *QELXMLDtdParser_findElementByKey(QELXMLDtdParser *self, const QELXMLTagKey *tag)
{
    if (tag->length > QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH) {
        return nullptr;
    }
    return QELXMLDtdParser_searchElement(self, tag->name);
}

void QELXMLDtdParser_onElementDecl(void *userData, const char *name, XML_cp *model)
{
    QELXMLDtdParser *self = (QELXMLDtdParser *)userData;
    /* expat's model goes back with its parser: the table keeps a copy. */
    XML_cp *copy = (name != nullptr) ? QELXMLDtdContent_copy(name, model) : nullptr;
    XML_FreeContentModel(self->reader, model);
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        self->error = 1;
        return;
    }
    if (copy == nullptr) {
        self->error = 1;
        return;
    }
    (void)QELXMLDtdParser_addElement(self, name, copy);
}

QELBool QELXMLDtdParser_addElement(QELXMLDtdParser *self, const char *name, XML_cp *model)
{
    QELXMLDtdElement *element = QELXMLDtdElement_new(model);
    if (element == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "element");
        QELXMLDtdContent_free(model);
        self->error = 1;
        return QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->elementTable, &existed, element, 0, 0) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "element");
        QELXMLDtdElement_delete(element);
        self->error = 1;
        return QEL_FALSE;
    }
    if (existed) {
        /* The table keeps the first declaration. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "Element already exists: ", name);
        QELXMLDtdElement_delete(element);
        self->error = 1;
        return QEL_FALSE;
    }
    QELXMLDtdParser_noteAdded(self, element);
    return QEL_TRUE;
}

void QELXMLDtdParser_noteAdded(QELXMLDtdParser *self, QELXMLDtdElement *element)
{
    element->id = self->nextElementId++;
    QELXMLDtdParser_changed(self);
}

void QELXMLDtdParser_onAttlistDecl(void *userData, const char *elementName, const char *attributeName, const char *type,
                                   const char *defaultValue, int required)
{
    QELXMLDtdParser *self = (QELXMLDtdParser *)userData;
    QELXMLDtdElement *element = QELXMLDtdParser_findElement(self, elementName);
    if (element == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Element not found");
        self->error = 1;
        return;
    }
    QELXMLDtdAttribute *attribute =
        QELXMLDtdAttribute_new(attributeName, type, defaultValue, required ? QEL_TRUE : QEL_FALSE);
    if (attribute == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "attribute");
        self->error = 1;
        return;
    }
    QELXMLDtdElement_addAttribute(element, attribute);
}

/* Hands one chunk to expat; false when expat rejects it. */
static QELBool QELXMLDtdParser_feed(XML_ParserStruct *reader, const char *chunk, size_t length, bool final)
{
    if (XML_Parse(reader, chunk, (int)length, final) == XML_STATUS_ERROR) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_ds, (int)XML_GetCurrentLineNumber(reader),
                XML_ErrorString(XML_GetErrorCode(reader)));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool QELXMLDtdParser_feedPieces(QELXMLDtdParser *self, XML_ParserStruct *reader, int pieceCount,
                                          const char *const *pieces)
{
    for (int i = 0; i < pieceCount && !self->error; ++i) {
        const char *piece = pieces[i];
        size_t length = strlen(piece);
        bool lastPiece = i == pieceCount - 1;
        if (length < QEL_XML_PARSER_CHUNK_SIZE) {
            if (!QELXMLDtdParser_feed(reader, piece, length, lastPiece)) {
                return QEL_FALSE;
            }
            continue;
        }
        for (size_t offset = 0; offset < length && !self->error; offset += QEL_XML_PARSER_CHUNK_SIZE) {
            size_t size = length - offset < QEL_XML_PARSER_CHUNK_SIZE ? length - offset : QEL_XML_PARSER_CHUNK_SIZE;
            if (!QELXMLDtdParser_feed(reader, piece + offset, size, lastPiece && offset + size == length)) {
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

static QELBool QELXMLDtdParser_feedWhole(XML_ParserStruct *reader, const char *text)
{
    size_t length = strlen(text);
    return length <= INT32_MAX && QELXMLDtdParser_feed(reader, text, length, true);
}

static QELBool QELXMLDtdParser_feedFile(QELXMLDtdParser *self, XML_ParserStruct *reader, FILE *file)
{
    char chunk[QEL_XML_PARSER_CHUNK_SIZE];
    bool finished = false;
    while (!finished && !self->error) {
        size_t read = fread(chunk, 1, sizeof(chunk), file);
        if (ferror(file)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "read configuration file");
            return QEL_FALSE;
        }
        finished = feof(file) != 0;
        if (!QELXMLDtdParser_feed(reader, chunk, read, finished)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Whether the pieces spell exactly the text the table was read from. */
static bool QELXMLDtdParser_tableReadFrom(const QELXMLDtdParser *self, int pieceCount, const char *const *pieces)
{
    if (self->tablePieces != nullptr) {
        return pieces == self->tablePieces && pieceCount == self->tablePieceCount;
    }
    if (self->tableText == nullptr) {
        return false;
    }
    size_t offset = 0;
    for (int i = 0; i < pieceCount; ++i) {
        size_t length = strlen(pieces[i]);
        if (length > self->tableTextLength - offset || memcmp(self->tableText + offset, pieces[i], length) != 0) {
            return false;
        }
        offset += length;
    }
    return offset == self->tableTextLength;
}

/* The document types compiled into the program: their text never changes, so the array alone names it. */
static bool QELXMLDtdParser_isCompiledIn(int pieceCount, const char *const *pieces)
{
    return (pieces == QELXMLDtd_g_qosProfilePieces && pieceCount == QELXMLDtd_g_qosProfilePieceCount) ||
           (pieces == QELXMLDtd_g_typesPieces && pieceCount == QELXMLDtd_g_typesPieceCount);
}

/* The table compiled from the pieces when the program was built, or NULL. */
static const QELXMLDtdTable *QELXMLDtdParser_compiledTable(int pieceCount, const char *const *pieces)
{
    if (pieces == QELXMLDtd_g_qosProfilePieces && pieceCount == QELXMLDtd_g_qosProfilePieceCount) {
        return &QELXMLDtd_g_qosProfileTable;
    }
    if (pieces == QELXMLDtd_g_typesPieces && pieceCount == QELXMLDtd_g_typesPieceCount) {
        return &QELXMLDtd_g_typesTable;
    }
    return nullptr;
}

/* The pieces joined in one string of our heap, or NULL. */
static char *QELXMLDtdParser_join(int pieceCount, const char *const *pieces)
{
    size_t total = 0;
    for (int i = 0; i < pieceCount; ++i) {
        total += strlen(pieces[i]);
    }
    char *text = nullptr;
    if (total >= UINT32_MAX || QELOsapiHeap_allocateString(&text, total) == nullptr) {
        return nullptr;
    }
    size_t offset = 0;
    for (int i = 0; i < pieceCount; ++i) {
        size_t length = strlen(pieces[i]);
        memcpy(text + offset, pieces[i], length);
        offset += length;
    }
    text[total] = '\0';
    return text;
}

/*
 * Remembers the text of a table read whole; without it the next DTD is simply
 * read again. A text with parameter-entity references is not kept: what they
 * stand for can depend on the document.
 */
static void QELXMLDtdParser_keepTableText(QELXMLDtdParser *self, int pieceCount, const char *const *pieces)
{
    for (int i = 0; i < pieceCount; ++i) {
        if (strchr(pieces[i], '%') != nullptr) {
            return;
        }
    }
    char *text = QELXMLDtdParser_join(pieceCount, pieces);
    if (text == nullptr) {
        return;
    }
    self->tableText = text;
    self->tableTextLength = strlen(text);
}

/* Appends text to buffer when there is one; returns the length it takes either way. */
static size_t QELXMLDtdParser_put(char *buffer, size_t offset, const char *text)
{
    size_t length = strlen(text);
    if (buffer != nullptr) {
        memcpy(buffer + offset, text, length);
    }
    return length;
}

/* A default value between double quotes, its quotes, markup and blanks as character references. */
static size_t QELXMLDtdParser_putValue(char *buffer, size_t offset, const char *value)
{
    size_t start = offset;
    offset += QELXMLDtdParser_put(buffer, offset, " \"");
    for (const char *c = value; *c != '\0'; ++c) {
        const char *reference = nullptr;
        switch (*c) {
        case '"':
            reference = "&#34;";
            break;
        case '&':
            reference = "&#38;";
            break;
        case '<':
            reference = "&#60;";
            break;
        case '\t':
            reference = "&#9;";
            break;
        case '\n':
            reference = "&#10;";
            break;
        case '\r':
            reference = "&#13;";
            break;
        default:
            break;
        }
        if (reference != nullptr) {
            offset += QELXMLDtdParser_put(buffer, offset, reference);
        } else {
            if (buffer != nullptr) {
                buffer[offset] = *c;
            }
            ++offset;
        }
    }
    offset += QELXMLDtdParser_put(buffer, offset, "\"");
    return offset - start;
}

/*
 * Whether expat reads a document the same with the attribute undeclared: a
 * CDATA attribute without a default, declared once for its element (of two
 * declarations expat keeps the first, which the other must not replace).
 */
static bool QELXMLDtdParser_changesNothing(const QELXMLDtdElement *element, const QELXMLDtdAttribute *attribute)
{
    if (attribute->defaultValue != nullptr || attribute->type == nullptr || strcmp(attribute->type, "CDATA") != 0) {
        return false;
    }
    for (REDAInlineListNode *link = REDAInlineList_getFirst(&element->attributes); link != nullptr;
         link = REDAInlineListNode_getNext(link)) {
        const QELXMLDtdAttribute *other = (const QELXMLDtdAttribute *)link;
        if (other != attribute && strcmp(other->name, attribute->name) == 0) {
            return false;
        }
    }
    return true;
}

/*
 * Writes (or, without buffer, measures) one attribute-list declaration per
 * recorded attribute that changes how expat reads a document.
 */
static size_t QELXMLDtdParser_putAttributeLists(QELXMLDtdParser *self, char *buffer)
{
    size_t offset = 0;
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&self->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        QELXMLDtdElement *element = (QELXMLDtdElement *)QELXMLSkiplist_data(node);
        for (REDAInlineListNode *link = REDAInlineList_getFirst(&element->attributes); link != nullptr;
             link = REDAInlineListNode_getNext(link)) {
            QELXMLDtdAttribute *attribute = (QELXMLDtdAttribute *)link;
            if (QELXMLDtdParser_changesNothing(element, attribute)) {
                continue;
            }
            offset += QELXMLDtdParser_put(buffer, offset, "<!ATTLIST ");
            offset += QELXMLDtdParser_put(buffer, offset, element->model->name);
            offset += QELXMLDtdParser_put(buffer, offset, " ");
            offset += QELXMLDtdParser_put(buffer, offset, attribute->name);
            offset += QELXMLDtdParser_put(buffer, offset, " ");
            /*
             * expat checks no value against an enumeration: it reads an
             * enumerated attribute as any other tokenized one, and is spared the list.
             */
            offset += QELXMLDtdParser_put(buffer, offset, attribute->type[0] == '(' ? "NMTOKEN" : attribute->type);
            if (attribute->defaultValue == nullptr) {
                offset += QELXMLDtdParser_put(buffer, offset, attribute->required ? " #REQUIRED" : " #IMPLIED");
            } else {
                if (attribute->required) {
                    offset += QELXMLDtdParser_put(buffer, offset, " #FIXED");
                }
                offset += QELXMLDtdParser_putValue(buffer, offset, attribute->defaultValue);
            }
            offset += QELXMLDtdParser_put(buffer, offset, ">\n");
        }
    }
    return offset;
}

/*
 * Of a DTD, expat itself keeps only what changes a document: attribute
 * defaults and types (and entities and notations). Element declarations
 * and comments it reads only for our handlers. When the kept table says all
 * there is, the later documents have expat read its attribute lists alone.
 */
static void QELXMLDtdParser_keepReplayText(QELXMLDtdParser *self, const char *tableText)
{
    if (tableText == nullptr || strstr(tableText, "<!ENTITY") != nullptr ||
        strstr(tableText, "<!NOTATION") != nullptr) {
        return;
    }
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&self->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        QELXMLDtdElement *element = (QELXMLDtdElement *)QELXMLSkiplist_data(node);
        for (REDAInlineListNode *link = REDAInlineList_getFirst(&element->attributes); link != nullptr;
             link = REDAInlineListNode_getNext(link)) {
            const QELXMLDtdAttribute *attribute = (const QELXMLDtdAttribute *)link;
            if (attribute->name == nullptr || attribute->type == nullptr ||
                strncmp(attribute->type, "NOTATION", 8) == 0) {
                return;
            }
        }
    }
    size_t length = QELXMLDtdParser_putAttributeLists(self, nullptr);
    if (length >= UINT32_MAX) {
        return;
    }
    char *text = nullptr;
    if (QELOsapiHeap_allocateString(&text, length) == nullptr) {
        return;
    }
    QELXMLDtdParser_putAttributeLists(self, text);
    text[length] = '\0';
    self->replayText = text;
}

/*
 * The compiled-in pieces joined, their element declarations read into the
 * table and taken out for expat; when the reader leaves them to expat, the
 * pieces joined as they are and the table empty. NULL when they cannot be joined.
 * *attributesRead tells whether the attribute lists are in the table as well
 * (what is left of the text then says nothing to expat).
 */
static char *QELXMLDtdParser_readOwnDeclarations(QELXMLDtdParser *self, int pieceCount, const char *const *pieces,
                                                 bool *attributesRead)
{
    *attributesRead = false;
    char *joined = QELXMLDtdParser_join(pieceCount, pieces);
    if (joined == nullptr) {
        return nullptr;
    }
    if (QELXMLDtdParser_readElementDeclarations(self, joined)) {
        *attributesRead = QELXMLDtdParser_readAttributeLists(self, joined) && !self->error;
        return joined;
    }
    QELOsapiHeap_freeString(joined);
    QELXMLDtdParser_clearElements(self);
    self->error = 0;
    return QELXMLDtdParser_join(pieceCount, pieces);
}

QELBool QELXMLDtdParser_parse(QELXMLDtdParser *self, XML_ParserStruct **documentParser, const char *entityContext,
                              int pieceCount, const char *const *pieces, const char *fileName)
{
    bool reuseTable =
        pieces != nullptr && !self->documentDependent && QELXMLDtdParser_tableReadFrom(self, pieceCount, pieces);
    if (!reuseTable) {
        QELXMLDtdParser_clearElements(self);
    }
    FILE *file = nullptr;
    if (pieces == nullptr) {
        /*
         * The document names this file itself: a FIFO that no one writes
         * would hold the open for ever, and a device or a directory is no
         * DTD, so only a regular file is read.
         */
        QELOsapiFileOpenResult opened;
        file = QELOsapiFile_openRegular(fileName, &opened);
        if (file == nullptr) {
            if (opened == QEL_OSAPI_FILE_NOT_REGULAR) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_DTD_NOT_A_REGULAR_FILE_s, fileName);
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "open DTD file");
            return QEL_FALSE;
        }
        QELOsapiFileIdentity identity;
        if (QELOsapiFile_getIdentity(fileName, &identity) &&
            !QELOsapiFileIdentity_addUnique(&self->readFiles, &self->readFileCount, &self->readFileMaximum,
                                            &identity)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "remember DTD file");
            fclose(file);
            return QEL_FALSE;
        }
    }
    /*
     * Shares the document's DTD, so expat applies the attribute defaults to
     * the document as well. It reaches back into the document's parser, so it
     * is freed here, before that parser, whatever the table keeps.
     */
    XML_ParserStruct *reader = XML_ExternalEntityParserCreate(*documentParser, entityContext, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML parser");
        if (file != nullptr) {
            fclose(file);
        }
        return QEL_FALSE;
    }
    self->error = 0;
    /*
     * The new parser inherits the document's handlers, which expect the XML
     * parser as user data: a DTD only gets its two declaration handlers, and
     * references to further external entities inside it are not followed.
     * A kept table needs neither: expat then reads the DTD for the document alone.
     */
    XML_SetElementHandler(reader, nullptr, nullptr);
    XML_SetCharacterDataHandler(reader, nullptr);
    XML_SetProcessingInstructionHandler(reader, nullptr);
    XML_SetExternalEntityRefHandler(reader, nullptr);
    XML_SetStartDoctypeDeclHandler(reader, nullptr);
    XML_SetUserData(reader, self);
    self->reader = reader;

    /*
     * A compiled-in DTD read for its table has its declarations read without
     * expat: expat then reads only the attribute lists that change a document.
     * When the reader leaves the attribute lists to expat, what is left goes
     * to expat in one piece: fed piece by piece, expat takes up every
     * declaration cut by a piece's end again. Only our own DTDs, which are
     * known to be sound: with another, where expat stops on an error stays as it was.
     */
    bool compiledIn = pieces != nullptr && QELXMLDtdParser_isCompiledIn(pieceCount, pieces);
    bool attributesRead = false;
    char *joined = nullptr;
    if (compiledIn && !reuseTable) {
        /* The declarations were read when the program was built: the table is filled from what was read. */
        const QELXMLDtdTable *table = QELXMLDtdParser_compiledTable(pieceCount, pieces);
        attributesRead = table != nullptr && QELXMLDtdParser_readTable(self, table);
        if (!attributesRead) {
            joined = QELXMLDtdParser_readOwnDeclarations(self, pieceCount, pieces, &attributesRead);
        }
    }
    if (attributesRead) {
        /* A compiled table holds no entity or notation: the text it was read from adds nothing for expat. */
        QELXMLDtdParser_keepReplayText(self, joined != nullptr ? joined : "");
        if (self->replayText == nullptr) {
            /* Nothing to tell expat the attribute lists with: it reads the whole text instead. */
            QELXMLDtdParser_clearElements(self);
            QELOsapiHeap_freeString(joined);
            joined = nullptr;
            attributesRead = false;
        }
    }
    if (!reuseTable && !attributesRead) {
        XML_SetElementDeclHandler(reader, QELXMLDtdParser_onElementDecl);
        XML_SetAttlistDeclHandler(reader, QELXMLDtdParser_onAttlistDecl);
    }
    const char *const replay[] = {self->replayText};
    bool replayOnly = (reuseTable || attributesRead) && self->replayText != nullptr;
    QELBool fed = (file != nullptr)     ? QELXMLDtdParser_feedFile(self, reader, file)
                  : replayOnly          ? QELXMLDtdParser_feedPieces(self, reader, 1, replay)
                  : (joined != nullptr) ? QELXMLDtdParser_feedWhole(reader, joined)
                                        : QELXMLDtdParser_feedPieces(self, reader, pieceCount, pieces);
    if (file != nullptr) {
        fclose(file);
    }
    XML_ParserFree(reader);
    self->reader = nullptr;
    if (fed && self->error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "read DTD file");
        fed = QEL_FALSE;
    }
    if (fed && !reuseTable && pieces != nullptr && !self->documentDependent) {
        if (compiledIn) {
            self->tablePieces = pieces;
            self->tablePieceCount = pieceCount;
            if (!attributesRead) {
                QELXMLDtdParser_keepReplayText(self, joined);
            }
        } else {
            QELXMLDtdParser_keepTableText(self, pieceCount, pieces);
            QELXMLDtdParser_keepReplayText(self, self->tableText);
        }
    }
    if (joined != nullptr) {
        QELOsapiHeap_freeString(joined);
    }
    return fed;
}
