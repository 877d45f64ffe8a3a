#include "dds/factory/FactoryLog.h"
#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Parser.h"
#include "dds/xml_qos/ProfileEngine.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_QosProvider_initialize(DDS_QosProvider *self, const DDS_ProfileQosPolicy *policy)
{
    self->root = nullptr;
    self->loadedFiles = nullptr;
    self->loadedFileCount = 0;
    self->loadedFileMaximum = 0;
    self->parsedDocuments = nullptr;
    self->parsedDocumentCount = 0;
    self->parsedDocumentMaximum = 0;
    DDS_ProfileQosPolicy_initialize(&self->profilePolicy);
    if (policy != nullptr && DDS_ProfileQosPolicy_copy(&self->profilePolicy, policy) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "profile policy");
        DDS_ProfileQosPolicy_finalize(&self->profilePolicy);
        return DDS_BOOLEAN_FALSE;
    }
    /* The parser learns the QoS tags from the engine installed before it is made. */
    DDS_XMLQosProfileEngine_install();
    /* And the type-definition tags, so that <types> and <include> in a profile file are read. */
    DDS_XMLTypeCodeParser_install_plugin();
    /* The parser keeps the flag it is made with; later policy changes do not reach it. */
    self->parser = DDS_XMLParser_new(self->profilePolicy.ignore_default_profile);
    if (self->parser == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "QosProvider QELXMLParser_new");
        DDS_ProfileQosPolicy_finalize(&self->profilePolicy);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_QosProvider *DDS_QosProvider_new(const DDS_ProfileQosPolicy *policy)
{
    DDS_QosProvider *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, DDS_QosProvider);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocate DDS_QosProvider");
        return nullptr;
    }
    if (!DDS_QosProvider_initialize(self, policy)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "DDS_QosProvider");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_QosProvider_unload_profilesI(DDS_QosProvider *self)
{
    if (self->root != nullptr) {
        DDS_XMLParser_freeDOM(self->parser, self->root);
        self->root = nullptr;
    }
    self->loadedFileCount = 0;
    self->parsedDocumentCount = 0;
    /* What a failed parse read before it stopped belongs to no tree. */
    if (self->parser != nullptr) {
        QELXMLParser_forgetReadDtdFiles(&self->parser->base);
    }
}

void DDS_QosProvider_finalize(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_QosProvider_unload_profilesI(self);
    if (self->loadedFiles != nullptr) {
        QELOsapiHeap_freeArray(self->loadedFiles);
        self->loadedFiles = nullptr;
        self->loadedFileMaximum = 0;
    }
    if (self->parsedDocuments != nullptr) {
        QELOsapiHeap_freeArray(self->parsedDocuments);
        self->parsedDocuments = nullptr;
        self->parsedDocumentMaximum = 0;
    }
    if (self->parser != nullptr) {
        DDS_XMLParser_delete(self->parser);
        self->parser = nullptr;
    }
    DDS_String_free(self->defaultLibraryName);
    DDS_String_free(self->defaultProfileLibraryName);
    DDS_String_free(self->defaultProfileName);
    self->defaultLibraryName = nullptr;
    self->defaultProfileLibraryName = nullptr;
    self->defaultProfileName = nullptr;
    DDS_ProfileQosPolicy_finalize(&self->profilePolicy);
}

void DDS_QosProvider_delete(DDS_QosProvider *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_QosProvider_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

DDS_ReturnCode_t DDS_QosProvider_set_profile_policy(DDS_QosProvider *self, const DDS_ProfileQosPolicy *policy)
{
    if (self == nullptr || policy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* Copied aside first: a copy that fails halfway leaves the policy the provider loads from as it was. */
    DDS_ProfileQosPolicy taken;
    DDS_ProfileQosPolicy_initialize(&taken);
    if (DDS_ProfileQosPolicy_copy(&taken, policy) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "profile policy");
        DDS_ProfileQosPolicy_finalize(&taken);
        return DDS_RETCODE_ERROR;
    }
    DDS_ProfileQosPolicy_finalize(&self->profilePolicy);
    self->profilePolicy = taken;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_QosProvider_has_root(const DDS_QosProvider *self)
{
    return self != nullptr && self->root != nullptr;
}

DDS_XMLObject *DDS_QosProvider_get_root(const DDS_QosProvider *self)
{
    return self != nullptr ? self->root : nullptr;
}

DDS_XMLObject *DDS_QosProvider_get_default_profile(const DDS_QosProvider *self)
{
    if (self == nullptr || self->root == nullptr || self->profilePolicy.ignore_default_profile) {
        return nullptr;
    }
    return DDS_XMLDds_get_default_qos_profile(reinterpret_cast<DDS_XMLDds *>(self->root));
}
