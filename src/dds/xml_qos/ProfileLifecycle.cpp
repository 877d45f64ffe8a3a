/* <qos_profile> objects: creation, release and the end tag that resolves the profile's bases. */

#include <string.h>

#include "dds/xml/Dds.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLQosProfile *DDS_XMLQosProfile_narrow(DDS_XMLObject *object)
{
    if (object == nullptr || object->extensionClass == nullptr ||
        object->extensionClass->newObject != DDS_XMLQosProfile_new) {
        return nullptr;
    }
    return (DDS_XMLQosProfile *)object;
}

static DDS_Boolean DDS_XMLQosProfile_readFlag(const char **attributes, const char *name, DDS_Boolean *value,
                                              QELXMLContext *context)
{
    *value = DDS_BOOLEAN_FALSE;
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, name);
    if (text == nullptr || DDS_XMLQos_parseBooleanWord(text, value)) {
        return DDS_BOOLEAN_TRUE;
    }
    char reason[128];
    snprintf(reason, sizeof(reason), "boolean expected for attribute '%s'", name);
    DDS_XMLQos_reportParseError("DDS_XMLQosProfile_new", context, reason);
    return DDS_BOOLEAN_FALSE;
}

DDS_XMLObject *DDS_XMLQosProfile_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    const char *baseName = DDS_XMLHelper_get_attribute_value(attributes, "base_name");
    DDS_Boolean isDefaultQos = DDS_BOOLEAN_FALSE;
    DDS_Boolean isDefaultFactory = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLQosProfile_readFlag(attributes, "is_default_qos", &isDefaultQos, context) ||
        !DDS_XMLQosProfile_readFlag(attributes, "is_default_participant_factory_profile", &isDefaultFactory, context)) {
        return nullptr;
    }
    DDS_XMLQosProfile *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_XMLQosProfile) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(struct DDS_XMLQosProfile));
        return nullptr;
    }
    if (!DDS_XMLQosProfile_initialize(self, extensionClass, parent, name, baseName, isDefaultQos, isDefaultFactory)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return &self->base;
}

DDS_Boolean DDS_XMLQosProfile_initialize(DDS_XMLQosProfile *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *baseName,
                                         DDS_Boolean isDefaultQos, DDS_Boolean isDefaultParticipantFactoryProfile)
{
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    if (!QELXMLObject_initialize(&self->base, extensionClass, parent, name, baseName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML QosProfile object");
        return DDS_BOOLEAN_FALSE;
    }
    self->isDefaultQos = isDefaultQos ? 1 : 0;
    DDS_XMLDds *dds = DDS_XMLDds_narrow(QELXMLObject_getRoot(&self->base));
    if (dds != nullptr) {
        if (isDefaultQos) {
            dds->defaultQosProfile = &self->base;
        }
        if (isDefaultParticipantFactoryProfile) {
            dds->defaultParticipantFactoryProfile = &self->base;
        }
    }
    REDAInlineList_init(&self->baseList);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQosProfile_delete(DDS_XMLObject *object)
{
    DDS_XMLQosProfile *self = (DDS_XMLQosProfile *)object;
    if (self == nullptr) {
        return;
    }
    /* Walks remembered from it would be taken for those of a later profile at the same address. */
    DDS_XMLQos_forgetWalks();
    if (self->base.alive == QEL_XML_ALIVE) {
        DDS_XMLDds_forget_default(&self->base);
        DDS_XMLObjectNodeList_finalize(&self->baseList);
        QELXMLObject_finalize(&self->base);
    }
    QELOsapiHeap_freeStructure(self);
}

/* A node for a base object; false after reporting. */
static DDS_Boolean DDS_XMLQosProfile_addBase(DDS_XMLQosProfile *self, DDS_XMLObject *base, const char *quotedName,
                                             DDS_Boolean atFront, QELXMLContext *context)
{
    /* The line is only told when something is reported: finding it costs a scan of the document. */
    if (base == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQosProfile_on_end_tag", DDS_XMLQOS_LOG_BASE_NOT_FOUND_ds,
                      DDS_XMLQos_currentLine(context), quotedName);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLQos_isQosObjectTag(base)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQosProfile_on_end_tag", DDS_XMLQOS_LOG_BASE_NOT_VALID_ds,
                      DDS_XMLQos_currentLine(context), quotedName);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_XMLQos_closesBaseCycle(&self->base, base, context, "DDS_XMLQosProfile_on_end_tag")) {
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(base);
    if (node == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQosProfile_on_end_tag", QEL_LOG_ANY_FAILURE_ss,
                      "create entry for profile with name=", quotedName);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (atFront) {
        REDAInlineList_addNodeToFrontEA(&self->baseList, &node->node);
    } else {
        REDAInlineList_addNodeToBackEA(&self->baseList, &node->node);
    }
    return DDS_BOOLEAN_TRUE;
}

/* Resolves, for each own element without bases of its own, what the profile's bases give it. */
static void DDS_XMLQosProfile_resolveChildren(DDS_XMLQosProfile *self, QELXMLContext *context)
{
    DDS_XMLQos *scratch = nullptr; /* made at the first element that needs one, shared by the rest */
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&self->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLQos *element = DDS_XMLQos_narrow(child);
        if (element == nullptr || REDAInlineList_getSize(DDS_XMLQos_baseList(element)) != 0) {
            continue;
        }
        element->propertyLead = {nullptr, 0, 0};
        const char *tag = QELXMLObject_getTagName(child);
        DDS_XMLObjectNodeList ancestors;
        REDAInlineList_init(&ancestors);
        /* An element's kind is the kind of its tag. */
        DDS_Boolean ok = DDS_XMLQos_walkAncestorsOfKind(&self->base, &ancestors, tag, element->qosKind,
                                                        element->topicFilter, DDS_BOOLEAN_TRUE, element->inherit);
        if (!ok) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQosProfile_on_end_tag",
                          DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s, tag);
        } else if (REDAInlineList_getSize(&ancestors) > 1) {
            /* The list ends with the profile's choice for the tag and filter; this element takes its place. */
            ((DDS_XMLObjectNode *)REDAInlineList_getLast(&ancestors))->object = child;
            if (scratch == nullptr) {
                scratch = DDS_XMLQos_allocateScratch(tag);
            }
            ok = scratch != nullptr && DDS_XMLQos_resolveWithAncestorsUsing(element, &ancestors, scratch);
            if (ok) {
                DDS_XMLQos_notePropertyLead(element, &ancestors);
            }
        }
        DDS_XMLObjectNodeList_finalize(&ancestors);
        if (!ok) {
            context->error = 1;
            break;
        }
    }
    DDS_XMLQos_releaseScratch(scratch);
}

/* The profile's elements are finished: each keeps only what differs from the library defaults. */
static void DDS_XMLQosProfile_freezeChildren(DDS_XMLQosProfile *self)
{
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&self->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLQos *element = DDS_XMLQos_narrow(child);
        if (element != nullptr) {
            DDS_XMLQos_freeze(element);
            DDS_XMLQos_stampPropertyLead(element);
        }
    }
}

static void DDS_XMLQosProfile_finish(DDS_XMLQosProfile *self, QELXMLContext *context)
{
    DDS_XMLObject *attributeBase = QELXMLObject_getBase(&self->base);
    if (attributeBase != nullptr &&
        !DDS_XMLQosProfile_addBase(self, attributeBase, QELXMLObject_getFullyQualifiedName(attributeBase),
                                   DDS_BOOLEAN_TRUE, context)) {
        return;
    }
    self->finished = 1;
    DDS_XMLQosProfile_seal(self);
    if (REDAInlineList_getSize(&self->baseList) == 0) {
        return;
    }
    DDS_XMLQosProfile_resolveChildren(self, context);
}

void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQosProfile *self = (DDS_XMLQosProfile *)object;
    if (strcmp(tag, "element") == 0) {
        (void)DDS_XMLQosProfile_addBase(self, QELXMLObject_lookup(&self->base, text), text, DDS_BOOLEAN_FALSE, context);
        return;
    }
    if (strcmp(tag, "qos_profile") != 0) {
        return;
    }
    DDS_XMLQosProfile_finish(self, context);
    DDS_XMLQosProfile_freezeChildren(self);
}
