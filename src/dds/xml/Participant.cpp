/* <domain_participant>: its domain, its base participant and its memory settings. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Helper.h"
#include "dds/xml/Participant.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLParticipant *DDS_XMLParticipant_narrow(DDS_XMLObject *object)
{
    if (object == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "xml_object");
        return nullptr;
    }
    if (strcmp(QELXMLObject_getTagName(object), "domain_participant") != 0) {
        DDS_XMLObject_printWarning("%s: Element \"%s\" is not a XML Participant object\n",
                                   "DDS_XMLParticipant_narrow", QELXMLObject_getName(object));
        return nullptr;
    }
    return (DDS_XMLParticipant *)object;
}

DDS_Boolean DDS_XMLParticipant_initialize(DDS_XMLParticipant *self, DDS_XMLExtensionClass *extensionClass,
                                          DDS_XMLObject *parent, const char *name, const char *baseName,
                                          const char *domainRef, const char *domainId, QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, baseName)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->domainRef = nullptr;
    self->domainId = 0;
    self->domainIdGiven = DDS_BOOLEAN_FALSE;
    const char *chosenDomainRef = domainRef;
    if (baseName != nullptr) {
        DDS_XMLParticipant *base = nullptr;
        if (QELXMLObject_getBase(&self->base) != nullptr) {
            base = DDS_XMLParticipant_narrow(QELXMLObject_getBase(&self->base));
        }
        if (base == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "Base participant");
            context->error = 1;
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
        if (domainRef != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "domain_ref is not overridable");
            context->error = 1;
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
        chosenDomainRef = base->domainRef;
        self->domainId = base->domainId;
        self->domainIdGiven = base->domainIdGiven;
    }
    if (chosenDomainRef != nullptr) {
        self->domainRef = DDS_String_dup(chosenDomainRef);
        if (self->domainRef == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Domain name string duplication");
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (domainId != nullptr) {
        if (!DDS_XMLObject_parseCount(&self->domainId, domainId, 0, context)) {
            DDS_String_free(self->domainRef);
            self->domainRef = nullptr;
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
        self->domainIdGiven = DDS_BOOLEAN_TRUE;
    }
    self->sampleBufferMinSize = -1;
    self->sampleBufferTrimToSize = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLParticipant_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                      const char **attributes, QELXMLContext *context)
{
    DDS_XMLParticipant *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLParticipant)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLParticipant_initialize(self, extensionClass, parent,
                                                            QELXMLHelper_getAttributeValue(attributes, "name"),
                                                            QELXMLHelper_getAttributeValue(attributes, "base_name"),
                                                            QELXMLHelper_getAttributeValue(attributes, "domain_ref"),
                                                            QELXMLHelper_getAttributeValue(attributes, "domain_id"),
                                                            context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML Participant object", __func__);
}

/* At most one participant_qos per participant. */
static int DDS_XMLParticipant_countParticipantQos(DDS_XMLParticipant *self)
{
    int count = 0;
    for (DDS_XMLObject *child = QELXMLObject_getFirstChildWithTag(&self->base, "participant_qos"); child != nullptr;
         child = QELXMLObject_getNextSiblingWithTag(child, "participant_qos")) {
        ++count;
    }
    return count;
}

void DDS_XMLParticipant_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text,
                                   QELXMLContext *context)
{
    DDS_XMLParticipant *self = (DDS_XMLParticipant *)object;
    if (strcmp(tag, "sample_buffer_min_size") == 0) {
        DDS_XMLHelper_str_to_int(&self->sampleBufferMinSize, text, context);
        if (context->error == 0 && self->sampleBufferMinSize < 0 &&
            self->sampleBufferMinSize != DDS_LENGTH_UNLIMITED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_ds, DDS_XMLContext_get_current_line_number(context),
                    "sample_buffer_min_size cannot be a negative number");
            context->error = 1;
        }
    } else if (strcmp(tag, "sample_buffer_trim_to_size") == 0) {
        DDS_XMLHelper_str_to_boolean(&self->sampleBufferTrimToSize, text, context);
    } else if (strcmp(tag, "domain_participant") == 0) {
        if (DDS_XMLParticipant_countParticipantQos(self) > 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XML_LOG_TAG_ALREADY_DEFINED_ds,
                    DDS_XMLContext_get_current_line_number(context), "participant_qos");
            context->error = 1;
        }
    }
}

void DDS_XMLParticipant_delete(DDS_XMLObject *object)
{
    DDS_XMLParticipant *self = (DDS_XMLParticipant *)object;
    DDS_String_free(self->domainRef);
    self->domainRef = nullptr;
    QELXMLObject_finalize(&self->base);
    QELOsapiHeap_freeStructure(self);
}
