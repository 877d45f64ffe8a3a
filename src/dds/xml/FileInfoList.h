#ifndef QEL_DDS_XML_FILEINFOLIST_H
#define QEL_DDS_XML_FILEINFOLIST_H

#include "dds/infrastructure/Types.h"
#include "osapi/File.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"

#define DDS_XML_FILE_INFO_LIST_MARKER 123456
#define DDS_XML_FILE_INFO_PREALLOCATED_COUNT 32
#define DDS_XML_FILE_INFO_DIGEST_SIZE 16

/* One document read, known only by the MD5 digest of its bytes. */
struct DDS_XMLFileInfo {
    REDAInlineListNode node; /* owning list, next, previous */
    QELBool preallocated;    /* part of the list record: never freed */
    unsigned char digest[DDS_XML_FILE_INFO_DIGEST_SIZE];
};

/*
 * The documents read by one top-level parse, in recording order, so that an
 * include of bytes already read (the document itself included) reads nothing.
 */
struct DDS_XMLFileInfoList {
    int32_t marker; /* DDS_XML_FILE_INFO_LIST_MARKER once initialized */
    DDS_XMLFileInfo preallocatedInfos[DDS_XML_FILE_INFO_PREALLOCATED_COUNT];
    int32_t preallocatedInUse;
    REDAInlineList list;
    /*
     * The first document, recorded by name alone: its digest is taken when
     * another file is compared with it, so a document that includes nothing
     * is read once, by its own parse. NULL once its record is in the list.
     */
    char *unreadPath;
    /*
     * Every file read, by its file-system identity: the first document, and
     * each included one even when its bytes were listed already, so that the
     * reader of the tree can tell whether a path names one of them.
     */
    QELOsapiFileIdentity *readFiles;
    int32_t readFileCount;
    int32_t readFileMaximum;
};

DDS_XMLFileInfoList *DDS_XMLFileInfoList_new(void);
DDS_Boolean DDS_XMLFileInfoList_initialize(DDS_XMLFileInfoList *self);
/*
 * Records the file at path unless a file with the same bytes is listed;
 * *alreadyListed tells which. False when the file cannot be read.
 */
DDS_Boolean DDS_XMLFileInfoList_assertFile(DDS_XMLFileInfoList *self, DDS_Boolean *alreadyListed, const char *path);
/*
 * As assertFile, except that into an empty list the file goes by name: it
 * is only opened now, and read for its digest when another file is
 * asserted. False when the file cannot be opened.
 */
DDS_Boolean DDS_XMLFileInfoList_assertFileUnread(DDS_XMLFileInfoList *self, DDS_Boolean *alreadyListed,
                                                 const char *path);
/* The identities of the files read since the list was last emptied; *count of them. */
const QELOsapiFileIdentity *DDS_XMLFileInfoList_getReadFiles(const DDS_XMLFileInfoList *self, int32_t *count);
/* Forgets every file; the list stays usable. */
void DDS_XMLFileInfoList_finalize(DDS_XMLFileInfoList *self);
/* Unlinks every record, freeing those allocated beyond the preallocated ones. */
void DDS_XMLFileInfoList_removeAll(DDS_XMLFileInfoList *self);
void DDS_XMLFileInfoList_delete(DDS_XMLFileInfoList *self);

#endif
