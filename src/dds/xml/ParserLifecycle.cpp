/* Creation and destruction of the DDS XML parser. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Parser.h"
#include "dds/xml/ParserI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Bound given to strings and sequences that a type definition leaves unbounded. */
#define DDS_XML_UNBOUNDED_MAX 2147483647

DDS_Boolean DDS_XMLParser_initialize(DDS_XMLParser *self, DDS_Boolean ignoreDefaultMarks)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    if (!QELXMLParser_initialize(&self->base)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "parser");
        return DDS_BOOLEAN_FALSE;
    }
    self->ignoreDefaultMarks = ignoreDefaultMarks;

    if (!DDS_XMLParser_initializeDefaultQos(self)) {
        DDS_XMLParser_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }

    self->typeContext.unboundedStringMax = DDS_XML_UNBOUNDED_MAX;
    self->typeContext.unboundedSequenceMax = DDS_XML_UNBOUNDED_MAX;
    self->typeContext.includeDirectories = self->includeDirectories;
    self->typeContext.classes = self->typeClasses;

    self->fileInfoList = DDS_XMLFileInfoList_new();
    if (self->fileInfoList == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML include file info list");
        DDS_XMLParser_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    self->typeContext.fileInfoList = self->fileInfoList;

    if (!DDS_XMLParser_register_builtin_extensions(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error registering builtin XML extensions");
        DDS_XMLParser_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLParser_finalize(DDS_XMLParser *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    DDS_XMLParser_unregister_builtin_extensions(self);
    DDS_XMLParser_finalizeDefaultQos(self);
    if (self->includeDirectories[0] != nullptr) {
        QELOsapiHeap_freeString(self->includeDirectories[0]);
        self->includeDirectories[0] = nullptr;
    }
    if (self->fileInfoList != nullptr) {
        DDS_XMLFileInfoList_delete(self->fileInfoList);
        self->fileInfoList = nullptr;
        self->typeContext.fileInfoList = nullptr;
    }
    QELXMLParser_finalize(&self->base);
}

DDS_XMLParser *DDS_XMLParser_new(DDS_Boolean ignoreDefaultMarks)
{
    DDS_XMLParser *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLParser);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLParser));
        return nullptr;
    }
    if (!DDS_XMLParser_initialize(self, ignoreDefaultMarks)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "parser");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_XMLParser_delete(DDS_XMLParser *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_XMLParser_finalize(self);
    QELOsapiHeap_freeStructure(self);
}
