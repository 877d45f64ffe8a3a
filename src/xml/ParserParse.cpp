/* Parsing a file or a string of pieces: expat set-up, feeding, and ending. */

#include <expat.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "osapi/File.h"
#include "osapi/Heap.h"
#include "osapi/Process.h"
#include "osapi/Utility.h"
#include "xml/Parser.h"
#include "xml/ParserRelay.h"
#include "xml/ParserStack.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* Largest file given to expat whole (it needs a buffer of a power of two as large). */
#define QEL_XML_PARSER_WHOLE_DOCUMENT_MAX ((int64_t)1 << 28)

/* Longest file name after trimming. */
#define QEL_XML_PARSER_FILE_NAME_MAX_LENGTH 512

static void QELXMLParser_startParse(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                    QELBool lenient, QELXMLObject *root, void *userData)
{
    if (self->lastVersion != nullptr) {
        QELOsapiHeap_freeString(self->lastVersion);
        self->lastVersion = nullptr;
    }
    self->root = root;
    self->expatParser = nullptr;
    self->context.expatParser = &self->expatParser;
    self->context.error = 0;
    self->context.depth = 0;
    QELXMLContext_resetLineOffset(&self->context);
    self->context.userData = userData;
    self->context.state = QEL_XML_PARSE_STATE_FAILED;
    self->dtdPieces = dtdPieces;
    self->dtdPieceCount = dtdPieceCount;
    self->lenient = lenient;
    self->dtdElementStackDepth = 0;
    self->validationActive = QEL_FALSE;
    self->textLength = 0;
    self->tagDepth = 0;
    self->context.tagHash = 0;
    self->wholeDocument = QEL_FALSE;
    self->feedPieces = nullptr;
    self->feedPieceCount = 0;
    self->feedLength = 0;
    self->stopIndex = -1;
    self->stopFinal = QEL_FALSE;
    self->relay = nullptr;
    self->relayAborted = QEL_FALSE;
    self->context.relayedPlace = nullptr;
}

/* Creates and configures the expat parser of one document. */
static QELBool QELXMLParser_createExpatParser(QELXMLParser *self)
{
    self->expatParser = XML_ParserCreate(nullptr);
    if (self->expatParser == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML parser");
        return QEL_FALSE;
    }
    if (!XML_SetParamEntityParsing(self->expatParser, XML_PARAM_ENTITY_PARSING_ALWAYS)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "initialize parser");
        self->context.error = 1;
        return QEL_FALSE;
    }
    /* Asks the external-entity callback for the DTD of every document, declared or not. */
    if (XML_UseForeignDTD(self->expatParser, XML_TRUE) != XML_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "initialize parser");
        return QEL_FALSE;
    }
    XML_SetElementHandler(self->expatParser, QELXMLParser_onStartTag, QELXMLParser_onEndTag);
    XML_SetCharacterDataHandler(self->expatParser, QELXMLParser_onCharacterData);
    XML_SetProcessingInstructionHandler(self->expatParser, QELXMLParser_onProcessingInstruction);
    XML_SetExternalEntityRefHandler(self->expatParser, QELXMLParser_onExternalEntityRef);
    XML_SetStartDoctypeDeclHandler(self->expatParser, QELXMLParser_onStartDoctype);
    XML_SetUserData(self->expatParser, self);

    /* expat's own fallback rule for the hash salt, with our clock. */
    uint32_t seed = (uint32_t)QELOsapiUtility_gethrtime() ^ (uint32_t)QELOsapiProcess_getId();
    XML_SetHashSalt(self->expatParser, (unsigned long)(uint32_t)(seed * 2147483647u));
    return QEL_TRUE;
}

static void QELXMLParser_logRejectedChunk(QELXMLParser *self)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_ds, (int)XML_GetCurrentLineNumber(self->expatParser),
            XML_ErrorString(XML_GetErrorCode(self->expatParser)));
}

/*
 * Whether expat's error is reported: not when it stopped because a handler
 * failed, nor when it lies past the piece the failure was in.
 */
static bool QELXMLParser_reportsExpatError(QELXMLParser *self)
{
    if (self->context.error && (self->relayAborted || XML_GetErrorCode(self->expatParser) == XML_ERROR_ABORTED)) {
        return false;
    }
    if (self->stopIndex < 0 || self->stopFinal) {
        return true;
    }
    int64_t index = XML_GetCurrentByteIndex(self->expatParser);
    int64_t count = XML_GetCurrentByteCount(self->expatParser);
    return index >= 0 && index + (count > 0 ? count : 1) <= self->stopIndex;
}

/*
 * Hands expat the bytes just read into its buffer; a large document read
 * whole, in single-byte units, is relayed (its lines are then all counted
 * from the buffer, which expat never moves while it holds the whole).
 */
static int QELXMLParser_parseRead(QELXMLParser *self, const char *buffer, size_t read, bool finished)
{
    if (finished && self->wholeDocument && QELXMLContext_countsLines(&self->context) &&
        (int64_t)read >= self->relayMinimumLength) {
        QELBool relayed = QEL_FALSE;
        int status = QELXMLParser_parseRelayed(self, buffer, (int)read, &relayed);
        if (relayed) {
            return status;
        }
    }
    return (int)XML_ParseBuffer(self->expatParser, (int)read, finished);
}

/* The size of a regular file, -1 when it has none, -2 when the file cannot be read from its start again. */
static int64_t QELXMLParser_fileSize(FILE *file)
{
    if (fseek(file, 0, SEEK_END) != 0) {
        clearerr(file);
        return -1;
    }
    long size = ftell(file);
    if (fseek(file, 0, SEEK_SET) != 0) {
        return -2;
    }
    return size >= 0 ? (int64_t)size : -1;
}

/*
 * Frees expat and, on failure, unwinds the open objects: the first one opened
 * goes with everything under it unless it continues an earlier tree.
 */
static QELXMLObject *QELXMLParser_endParse(QELXMLParser *self, QELBool succeeded, QELXMLObject *givenRoot)
{
    QELXMLContext_stopLineCount(&self->context);
    if (self->expatParser != nullptr) {
        XML_ParserFree(self->expatParser);
        self->expatParser = nullptr;
    }
    QELXMLParser_forgetDocumentDtd(self);
    if (succeeded) {
        self->context.state = QEL_XML_PARSE_STATE_SUCCEEDED;
        return self->root;
    }
    QELXMLObject *bottom = nullptr;
    for (QELXMLObject *object = QELXMLParser_popObject(self); object != nullptr;
         object = QELXMLParser_popObject(self)) {
        bottom = object;
    }
    bool bottomDeleted = false;
    if (bottom != nullptr && !bottom->reopened) {
        bottom->extensionClass->deleteObject(bottom);
        bottomDeleted = true;
    }
    /*
     * A tree this parse started would have no owner left once NULL is
     * returned (a failure after its root element ended, for instance).
     * A deleted bottom object is never the root: the root is only set
     * once the stack is empty, and later objects then continue it.
     */
    if (givenRoot == nullptr) {
        QELXMLObject *root = self->root;
        self->root = nullptr;
        if (root != nullptr && !(bottomDeleted && root == bottom)) {
            root->extensionClass->deleteObject(root);
        }
    }
    return nullptr;
}

QELXMLObject *QELXMLParser_parseFromFile_ex(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                            QELBool lenient, const char *fileName, QELXMLObject *root,
                                            void *userData)
{
    QELXMLParser_startParse(self, dtdPieces, dtdPieceCount, lenient, root, userData);

    /* The name without surrounding blanks and tabs; a name too long to keep is one that cannot be opened. */
    const char *start = fileName;
    while (*start == ' ' || *start == '\t') {
        ++start;
    }
    size_t length = strlen(start);
    while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) {
        --length;
    }
    char trimmedName[QEL_XML_PARSER_FILE_NAME_MAX_LENGTH + 1];
    FILE *file = nullptr;
    if (length <= QEL_XML_PARSER_FILE_NAME_MAX_LENGTH) {
        memcpy(trimmedName, start, length);
        trimmedName[length] = '\0';
        file = QELOsapiFile_open(trimmedName, "rb");
    }
    if (file == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "open XML file");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (!QELXMLParser_createExpatParser(self)) {
        fclose(file);
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }

    /*
     * expat is given the file whole, read into its own buffer in one go: it
     * then works out no line until asked, and the context counts lines
     * over that buffer. A file of unknown size, one too large for a
     * buffer, or bytes added since its size was read go in chunks.
     */
    size_t request = QEL_XML_PARSER_CHUNK_SIZE;
    int64_t size = QELXMLParser_fileSize(file);
    if (size < -1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "read XML file");
        fclose(file);
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (size >= 0 && size < QEL_XML_PARSER_WHOLE_DOCUMENT_MAX) {
        request = (size_t)size + 1; /* one byte more meets the end of the file */
    }
    QELBool succeeded = QEL_FALSE;
    bool finished = false;
    bool first = true;
    while (!self->context.error && !finished) {
        void *buffer = XML_GetBuffer(self->expatParser, (int)request);
        if (buffer == nullptr && request > QEL_XML_PARSER_CHUNK_SIZE) {
            request = QEL_XML_PARSER_CHUNK_SIZE;
            continue;
        }
        if (buffer == nullptr) {
            QELXMLParser_logRejectedChunk(self);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_IN_FILE_s, fileName);
            break;
        }
        size_t read = fread(buffer, 1, request, file);
        if (ferror(file)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "read XML file");
            break;
        }
        finished = feof(file) != 0;
        if (first) {
            QELXMLContext_startLineCount(&self->context, (const char *)buffer, read);
            self->wholeDocument = finished ? QEL_TRUE : QEL_FALSE;
            self->feedLength = (int64_t)read;
            first = false;
        }
        request = QEL_XML_PARSER_CHUNK_SIZE;
        if (QELXMLParser_parseRead(self, (const char *)buffer, read, finished) == XML_STATUS_ERROR) {
            if (QELXMLParser_reportsExpatError(self)) {
                QELXMLParser_logRejectedChunk(self);
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_IN_FILE_s, fileName);
            break;
        }
        if (finished) {
            if (self->context.error) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_IN_FILE_s, fileName);
            } else if (self->root == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                        "error parsing XML file: there is no extension class to manage the root object");
            } else {
                succeeded = QEL_TRUE;
            }
        } else if (self->context.error) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_IN_FILE_s, fileName);
        }
    }
    fclose(file);
    return QELXMLParser_endParse(self, succeeded, root);
}

QELXMLObject *QELXMLParser_parseFromFile(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                         const char *fileName, QELXMLObject *root, void *userData)
{
    return QELXMLParser_parseFromFile_ex(self, dtdPieces, dtdPieceCount, QEL_FALSE, fileName, root, userData);
}

QELXMLObject *QELXMLParser_parseFromString_ex(QELXMLParser *self, const char *const *dtdPieces,
                                              int dtdPieceCount, QELBool lenient, const char *const *textPieces,
                                              int textPieceCount, QELXMLObject *root, void *userData)
{
    QELXMLParser_startParse(self, dtdPieces, dtdPieceCount, lenient, root, userData);
    if (!QELXMLParser_createExpatParser(self)) {
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (textPieceCount <= 0) {
        return QELXMLParser_endParse(self, self->root != nullptr, root);
    }
    /* The pieces go to expat as one document in its own buffer, as a file does; piece by piece when too large. */
    size_t total = 0;
    for (int i = 0; i < textPieceCount && total <= INT_MAX; ++i) {
        total += strlen(textPieces[i]);
    }
    char *buffer = total <= INT_MAX ? (char *)XML_GetBuffer(self->expatParser, (int)total) : nullptr;
    if (buffer != nullptr) {
        size_t at = 0;
        for (int i = 0; i < textPieceCount; ++i) {
            size_t length = strlen(textPieces[i]);
            memcpy(buffer + at, textPieces[i], length);
            at += length;
        }
        QELXMLContext_startLineCount(&self->context, buffer, total);
        self->wholeDocument = QEL_TRUE;
        self->feedPieces = textPieces;
        self->feedPieceCount = textPieceCount;
        self->feedLength = (int64_t)total;
        if (QELXMLParser_parseRead(self, buffer, total, true) == XML_STATUS_ERROR &&
            QELXMLParser_reportsExpatError(self)) {
            QELXMLParser_logRejectedChunk(self);
            return QELXMLParser_endParse(self, QEL_FALSE, root);
        }
    }
    for (int i = 0; buffer == nullptr && i < textPieceCount; ++i) {
        if (self->context.error) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error parsing XML string");
            return QELXMLParser_endParse(self, QEL_FALSE, root);
        }
        size_t length = strlen(textPieces[i]);
        if (length > INT_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error parsing XML string");
            return QELXMLParser_endParse(self, QEL_FALSE, root);
        }
        if (XML_Parse(self->expatParser, textPieces[i], (int)length, i == textPieceCount - 1) == XML_STATUS_ERROR) {
            if (QELXMLParser_reportsExpatError(self)) {
                QELXMLParser_logRejectedChunk(self);
                return QELXMLParser_endParse(self, QEL_FALSE, root);
            }
        }
    }
    if (self->context.error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error parsing XML string");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (self->root == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "error parsing XML string: there is not extension class to manage the root object");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    return QELXMLParser_endParse(self, QEL_TRUE, root);
}

QELXMLObject *QELXMLParser_parseFromString(QELXMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                           const char *const *textPieces, int textPieceCount, QELXMLObject *root,
                                           void *userData)
{
    return QELXMLParser_parseFromString_ex(self, dtdPieces, dtdPieceCount, QEL_FALSE, textPieces, textPieceCount,
                                           root, userData);
}

/* Attributes one recorded start tag may have. */
#define QEL_XML_PARSER_EVENT_ATTRIBUTE_MAX 32

/* The length of the string at at, which must end before end; -1 when it does not. */
static int64_t QELXMLParser_eventStringLength(const char *at, const char *end)
{
    size_t length = strnlen(at, (size_t)(end - at));
    return at + length < end ? (int64_t)length : -1;
}

QELXMLObject *QELXMLParser_parseFromEvents(QELXMLParser *self, const char *events, size_t length, QELXMLObject *root,
                                           void *userData)
{
    /* No DTD: the events were checked when they were recorded, and attribute defaults are in them already. */
    QELXMLParser_startParse(self, nullptr, 0, QEL_FALSE, root, userData);
    const char *at = events;
    const char *end = events + length;
    bool malformed = false;
    while (at < end && *at != '\0' && !self->context.error && !malformed) {
        char kind = *at++;
        const char *value = at;
        int64_t valueLength = QELXMLParser_eventStringLength(at, end);
        if (valueLength < 0) {
            malformed = true;
            break;
        }
        at += valueLength + 1;
        if (kind == 'S') {
            const char *attributes[2 * QEL_XML_PARSER_EVENT_ATTRIBUTE_MAX + 1];
            int count = 0;
            while (at < end && *at == 'A' && !malformed) {
                int64_t nameLength = QELXMLParser_eventStringLength(at + 1, end);
                int64_t attributeLength =
                    nameLength < 0 ? -1 : QELXMLParser_eventStringLength(at + 1 + nameLength + 1, end);
                if (attributeLength < 0 || count == 2 * QEL_XML_PARSER_EVENT_ATTRIBUTE_MAX) {
                    malformed = true;
                    break;
                }
                attributes[count++] = at + 1;
                attributes[count++] = at + 1 + nameLength + 1;
                at += 1 + nameLength + 1 + attributeLength + 1;
            }
            attributes[count] = nullptr;
            if (!malformed) {
                QELXMLParser_onStartTag(self, value, attributes);
            }
        } else if (kind == 'E') {
            QELXMLParser_onEndTag(self, value);
        } else if (kind == 'T' && valueLength <= QEL_XML_PARSER_TEXT_MAX_LENGTH) {
            QELXMLParser_onCharacterData(self, value, (int)valueLength);
        } else {
            malformed = true;
        }
    }
    if (malformed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error replaying XML events: malformed record");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (self->context.error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error replaying XML events");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    if (self->root == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "error replaying XML events: there is no extension class to manage the root object");
        return QELXMLParser_endParse(self, QEL_FALSE, root);
    }
    return QELXMLParser_endParse(self, QEL_TRUE, root);
}
