/* The documents of one top-level parse, known by the digest of their bytes. */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/FileInfoList.h"
#include "osapi/File.h"
#include "osapi/Md5.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_FILE_INFO_READ_CHUNK 4096

DDS_Boolean DDS_XMLFileInfoList_initialize(DDS_XMLFileInfoList *self)
{
    if (self->marker == DDS_XML_FILE_INFO_LIST_MARKER) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    REDAInlineList_init(&self->list);
    for (DDS_XMLFileInfo &info : self->preallocatedInfos) {
        info.preallocated = QEL_TRUE;
    }
    self->marker = DDS_XML_FILE_INFO_LIST_MARKER;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLFileInfoList *DDS_XMLFileInfoList_new(void)
{
    DDS_XMLFileInfoList *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLFileInfoList);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(DDS_XMLFileInfoList));
        return nullptr;
    }
    if (!DDS_XMLFileInfoList_initialize(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML file info list");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

/*
 * MD5 (RFC 1321) of the whole file, taken chunk by chunk: the file is never
 * held whole. Without digest, the file is only opened, to know that it can be.
 */
static DDS_Boolean DDS_XMLFileInfo_digestFile(unsigned char *digest, const char *path)
{
    QELOsapiFileOpenResult opened;
    FILE *file = QELOsapiFile_openRegular(path, &opened);
    if (file == nullptr) {
        if (opened == QEL_OSAPI_FILE_NOT_REGULAR) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XML_LOG_NOT_A_REGULAR_FILE_s, path);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "open file: ", path);
        }
        return DDS_BOOLEAN_FALSE;
    }
    if (digest == nullptr) {
        QELOsapiFile_close(file);
        return DDS_BOOLEAN_TRUE;
    }
    QELOsapiMd5Context md5;
    QELOsapiMd5_begin(&md5);
    unsigned char chunk[DDS_XML_FILE_INFO_READ_CHUNK];
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        QELOsapiMd5_add(&md5, chunk, count);
    }
    if (ferror(file)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "read file");
        ok = DDS_BOOLEAN_FALSE;
    }
    QELOsapiFile_close(file);
    if (ok) {
        QELOsapiMd5_end(&md5, digest);
    }
    return ok;
}

/* A new record at the back of the list, holding digest; false when none can be had. */
static DDS_Boolean DDS_XMLFileInfoList_append(DDS_XMLFileInfoList *self, const unsigned char *digest)
{
    DDS_XMLFileInfo *info = nullptr;
    if (self->preallocatedInUse < DDS_XML_FILE_INFO_PREALLOCATED_COUNT) {
        info = &self->preallocatedInfos[self->preallocatedInUse++];
    } else {
        QELOsapiHeap_allocateStructure(&info, struct DDS_XMLFileInfo);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                    (int)sizeof(DDS_XMLFileInfo));
            return DDS_BOOLEAN_FALSE;
        }
    }
    memcpy(info->digest, digest, DDS_XML_FILE_INFO_DIGEST_SIZE);
    REDAInlineList_addNodeToBackEA(&self->list, &info->node);
    return DDS_BOOLEAN_TRUE;
}

/* Keeps the identity of a file just read; a file gone meanwhile has none to keep. False when out of memory. */
static DDS_Boolean DDS_XMLFileInfoList_rememberRead(DDS_XMLFileInfoList *self, const char *path)
{
    QELOsapiFileIdentity identity;
    if (!QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!QELOsapiFileIdentity_addUnique(&self->readFiles, &self->readFileCount, &self->readFileMaximum, &identity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, self->readFileCount + 1,
                (int)sizeof(QELOsapiFileIdentity));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

const QELOsapiFileIdentity *DDS_XMLFileInfoList_getReadFiles(const DDS_XMLFileInfoList *self, int32_t *count)
{
    *count = self != nullptr ? self->readFileCount : 0;
    return self != nullptr ? self->readFiles : nullptr;
}

static void DDS_XMLFileInfoList_forgetUnread(DDS_XMLFileInfoList *self)
{
    if (self->unreadPath != nullptr) {
        QELOsapiHeap_freeString(self->unreadPath);
        self->unreadPath = nullptr;
    }
}

/* The first document's digest, taken now that another file is compared with it. */
static DDS_Boolean DDS_XMLFileInfoList_readUnread(DDS_XMLFileInfoList *self)
{
    if (self->unreadPath == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    unsigned char digest[DDS_XML_FILE_INFO_DIGEST_SIZE];
    DDS_Boolean ok = DDS_XMLFileInfo_digestFile(digest, self->unreadPath) && DDS_XMLFileInfoList_append(self, digest);
    DDS_XMLFileInfoList_forgetUnread(self);
    return ok;
}

DDS_Boolean DDS_XMLFileInfoList_assertFile(DDS_XMLFileInfoList *self, DDS_Boolean *alreadyListed, const char *path)
{
    *alreadyListed = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLFileInfoList_readUnread(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    unsigned char digest[DDS_XML_FILE_INFO_DIGEST_SIZE];
    if (!DDS_XMLFileInfo_digestFile(digest, path) || !DDS_XMLFileInfoList_rememberRead(self, path)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (memcmp(((DDS_XMLFileInfo *)node)->digest, digest, sizeof(digest)) == 0) {
            *alreadyListed = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_XMLFileInfoList_append(self, digest);
}

DDS_Boolean DDS_XMLFileInfoList_assertFileUnread(DDS_XMLFileInfoList *self, DDS_Boolean *alreadyListed,
                                                 const char *path)
{
    if (self->unreadPath != nullptr || REDAInlineList_getFirst(&self->list) != nullptr) {
        return DDS_XMLFileInfoList_assertFile(self, alreadyListed, path);
    }
    *alreadyListed = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLFileInfo_digestFile(nullptr, path) || !DDS_XMLFileInfoList_rememberRead(self, path)) {
        return DDS_BOOLEAN_FALSE;
    }
    size_t length = strlen(path);
    if (length >= UINT32_MAX || QELOsapiHeap_allocateString(&self->unreadPath, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(self->unreadPath, path, length + 1);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLFileInfoList_removeAll(DDS_XMLFileInfoList *self)
{
    DDS_XMLFileInfoList_forgetUnread(self);
    self->readFileCount = 0;
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->list);
    while (node != nullptr) {
        REDAInlineList_removeNodeEA(node);
        DDS_XMLFileInfo *info = (DDS_XMLFileInfo *)node;
        if (!info->preallocated) {
            QELOsapiHeap_freeStructure(info);
        }
        node = REDAInlineList_getFirst(&self->list);
    }
}

void DDS_XMLFileInfoList_finalize(DDS_XMLFileInfoList *self)
{
    DDS_XMLFileInfoList_removeAll(self);
    self->preallocatedInUse = 0;
    REDAInlineList_init(&self->list);
}

void DDS_XMLFileInfoList_delete(DDS_XMLFileInfoList *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->marker == DDS_XML_FILE_INFO_LIST_MARKER) {
        DDS_XMLFileInfoList_removeAll(self);
        if (self->readFiles != nullptr) {
            QELOsapiHeap_freeArray(self->readFiles);
        }
    }
    QELOsapiHeap_freeStructure(self);
}
