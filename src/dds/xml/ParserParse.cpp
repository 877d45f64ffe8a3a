/* Parsing profile documents from files and strings into one tree under a <dds> root. */

#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/ProductVersion.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Dds.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Parser.h"
#include "xml/Dtd.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

static DDS_Boolean DDS_XMLParser_checkDtd(const char *const *dtdPieces, int dtdPieceCount)
{
    if (dtdPieceCount != 0 && dtdPieces == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The given DTD, or the compiled-in QoS profile DTD when none is given. */
static void DDS_XMLParser_chooseDtd(const char *const **dtdPieces, int *dtdPieceCount)
{
    if (*dtdPieceCount == 0) {
        *dtdPieces = QELXMLDtd_g_qosProfilePieces;
        *dtdPieceCount = QELXMLDtd_QOS_PROFILE_PIECE_COUNT;
    }
}

static void DDS_XMLParser_setCurrentDirectory(DDS_XMLParser *self, char *directory)
{
    if (self->includeDirectories[0] != nullptr) {
        QELOsapiHeap_freeString(self->includeDirectories[0]);
    }
    self->includeDirectories[0] = directory;
    self->includeDirectories[1] = nullptr;
}

/* The directory part of a file name, separator kept, or NULL when it has none. */
static DDS_Boolean DDS_XMLParser_takeDirectoryOf(DDS_XMLParser *self, const char *fileName)
{
    size_t length = strlen(fileName);
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, length);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(copy, fileName, length + 1);
    char *cut = nullptr;
    for (char *p = copy; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            cut = p + 1;
        }
    }
    if (cut == nullptr) {
        QELOsapiHeap_freeString(copy);
        copy = nullptr;
    } else {
        *cut = '\0';
    }
    DDS_XMLParser_setCurrentDirectory(self, copy);
    return DDS_BOOLEAN_TRUE;
}

/* Marks are only remembered on a <dds> root (a <types> document has none). */
static void DDS_XMLParser_afterSuccess(DDS_XMLParser *self, DDS_XMLObject *root)
{
    DDS_XMLDds *dds = self->ignoreDefaultMarks ? DDS_XMLDds_narrow(root) : nullptr;
    if (dds != nullptr) {
        dds->defaultQosProfile = nullptr;
        dds->defaultParticipantFactoryProfile = nullptr;
    }
}

/*
 * After a document failed validation, a declared version other than ours
 * may be the cause: true with both versions when the hint applies.
 */
static QELBool DDS_XMLParser_needsVersionHint(DDS_XMLParser *self, const char **declared, char *current,
                                              size_t currentSize)
{
    if (self->base.context.state != QEL_XML_PARSE_STATE_INVALID) {
        return QEL_FALSE;
    }
    *declared = QELXMLParser_getLastXmlVersion(&self->base);
    if (*declared == nullptr) {
        return QEL_FALSE;
    }
    DDS_ProductVersion_t version = DDS_ProductVersion_get_current();
    snprintf(current, currentSize, "%d.%d.%d", version.major, version.minor, version.release);
    return strcmp(*declared, current) != 0;
}

/* Logged by the parse operation itself, so the line names it. */
#define DDS_XMLParser_hintAtVersion(self)                                                     \
    do {                                                                                      \
        const char *declared = nullptr;                                                       \
        char current[16];                                                                     \
        if (DDS_XMLParser_needsVersionHint((self), &declared, current, sizeof(current))) {    \
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XML_LOG_VERSION_MISMATCH_ss, declared, current); \
        }                                                                                     \
    } while (0)

DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                             const char *fileName, DDS_XMLObject *root)
{
    if (self == nullptr || fileName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (!DDS_XMLParser_checkDtd(dtdPieces, dtdPieceCount)) {
        return nullptr;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_XML_LOG_LOADING_s, fileName);
    if (!DDS_XMLParser_takeDirectoryOf(self, fileName)) {
        return nullptr;
    }

    /* A document may include itself at most once: it is the first file of its own list. */
    DDS_XMLFileInfoList_finalize(self->fileInfoList);
    DDS_Boolean alreadyListed = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLFileInfoList_assertFileUnread(self->fileInfoList, &alreadyListed, fileName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "file info");
        return nullptr;
    }

    DDS_XMLParser_chooseDtd(&dtdPieces, &dtdPieceCount);
    DDS_XMLObject *result =
        QELXMLParser_parseFromFile(&self->base, dtdPieces, dtdPieceCount, fileName, root, nullptr);
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error parsing file");
        DDS_XMLParser_hintAtVersion(self);
        return nullptr;
    }
    DDS_XMLParser_afterSuccess(self, result);
    return result;
}

DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char *const *dtdPieces,
                                               int dtdPieceCount, const char *const *strings, int stringCount,
                                               DDS_XMLObject *root)
{
    if (self == nullptr || strings == nullptr || stringCount == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (!DDS_XMLParser_checkDtd(dtdPieces, dtdPieceCount)) {
        return nullptr;
    }
    /* A string has no directory: its includes are looked up as written. */
    DDS_XMLParser_setCurrentDirectory(self, nullptr);

    DDS_XMLParser_chooseDtd(&dtdPieces, &dtdPieceCount);
    DDS_XMLObject *result = QELXMLParser_parseFromString(&self->base, dtdPieces, dtdPieceCount, strings, stringCount,
                                                         root, nullptr);
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error parsing string");
        DDS_XMLParser_hintAtVersion(self);
        return nullptr;
    }
    DDS_XMLParser_afterSuccess(self, result);
    return result;
}

DDS_XMLObject *DDS_XMLParser_parse_from_events(DDS_XMLParser *self, const char *events, size_t length,
                                               DDS_XMLObject *root)
{
    if (self == nullptr || events == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    /* Recorded events come from no file: their includes are looked up as written, as a string's are. */
    DDS_XMLParser_setCurrentDirectory(self, nullptr);
    DDS_XMLObject *result = QELXMLParser_parseFromEvents(&self->base, events, length, root, nullptr);
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error parsing string");
        DDS_XMLParser_hintAtVersion(self);
        return nullptr;
    }
    DDS_XMLParser_afterSuccess(self, result);
    return result;
}

void DDS_XMLParser_freeDOM(DDS_XMLParser *self, DDS_XMLObject *root)
{
    if (root == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "DOM");
        return;
    }
    QELXMLParser_freeDOM(&self->base, root);
}

const char *DDS_XMLParser_get_last_xml_version(DDS_XMLParser *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return QELXMLParser_getLastXmlVersion(&self->base);
}
