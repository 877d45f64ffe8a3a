/* The identities of the files the provider's tree was read from. */

#include "dds/factory/QosProvider.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Parser.h"
#include "osapi/Heap.h"

static DDS_Boolean DDS_QosProvider_remember_identityI(DDS_QosProvider *self, const QELOsapiFileIdentity &identity)
{
    return QELOsapiFileIdentity_addUnique(&self->loadedFiles, &self->loadedFileCount, &self->loadedFileMaximum,
                                          &identity)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_QosProvider_remember_loaded_fileI(DDS_QosProvider *self, const char *path)
{
    QELOsapiFileIdentity identity;
    /* A file gone since its parse cannot be overwritten by mistake either. */
    if (!QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!QELOsapiFileIdentity_addUnique(&self->parsedDocuments, &self->parsedDocumentCount,
                                        &self->parsedDocumentMaximum, &identity)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_QosProvider_remember_identityI(self, identity);
}

DDS_Boolean DDS_QosProvider_is_parsed_documentI(const DDS_QosProvider *self, const char *path)
{
    QELOsapiFileIdentity identity;
    if (self == nullptr || !QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_FALSE;
    }
    return QELOsapiFileIdentity_isAmong(self->parsedDocuments, self->parsedDocumentCount, &identity)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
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
    /* A DTD that a document named is read with it: overwritten, that document no longer loads. */
    if (self->parser == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    read = QELXMLParser_getReadDtdFiles(&self->parser->base, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (!DDS_QosProvider_remember_identityI(self, read[i])) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    QELXMLParser_forgetReadDtdFiles(&self->parser->base);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_QosProvider_is_loaded_fileI(const DDS_QosProvider *self, const char *path)
{
    QELOsapiFileIdentity identity;
    if (self == nullptr || !QELOsapiFile_getIdentity(path, &identity)) {
        return DDS_BOOLEAN_FALSE;
    }
    return QELOsapiFileIdentity_isAmong(self->loadedFiles, self->loadedFileCount, &identity) ? DDS_BOOLEAN_TRUE
                                                                                             : DDS_BOOLEAN_FALSE;
}
