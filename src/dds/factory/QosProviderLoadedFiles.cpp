/* The identities of the files the provider's tree was read from. */

#include "dds/factory/QosProvider.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Parser.h"
#include "osapi/Heap.h"

static DDS_Boolean DDS_QosProvider_remember_identityI(DDS_QosProvider *self, const QELOsapiFileIdentity &identity)
{
    for (int32_t i = 0; i < self->loadedFileCount; ++i) {
        if (self->loadedFiles[i].device == identity.device && self->loadedFiles[i].inode == identity.inode) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    if (self->loadedFileCount == self->loadedFileMaximum) {
        int32_t grown = self->loadedFileMaximum > 0 ? self->loadedFileMaximum * 2 : 8;
        if (QELOsapiHeap_reallocateArray(&self->loadedFiles, grown, QELOsapiFileIdentity) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        self->loadedFileMaximum = grown;
    }
    self->loadedFiles[self->loadedFileCount++] = identity;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_QosProvider_remember_loaded_fileI(DDS_QosProvider *self, const char *path)
{
    QELOsapiFileIdentity identity;
    /* A file gone since its parse cannot be overwritten by mistake either. */
    if (!QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_QosProvider_remember_identityI(self, identity);
}

DDS_Boolean DDS_QosProvider_remember_read_filesI(DDS_QosProvider *self)
{
    int32_t count = 0;
    const QELOsapiFileIdentity *read =
        DDS_XMLFileInfoList_getReadFiles(self->parser != nullptr ? self->parser->fileInfoList : nullptr, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (!DDS_QosProvider_remember_identityI(self, read[i])) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_QosProvider_is_loaded_fileI(const DDS_QosProvider *self, const char *path)
{
    QELOsapiFileIdentity identity;
    if (self == nullptr || !QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int32_t i = 0; i < self->loadedFileCount; ++i) {
        if (self->loadedFiles[i].device == identity.device && self->loadedFiles[i].inode == identity.inode) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}
