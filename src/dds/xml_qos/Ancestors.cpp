/* Which objects may be bases, and the flattening of an element's bases into one ordered ancestor list. */

#include <string.h>

#include "dds/xml_qos/XMLQosInternal.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "reda/String.h"

/* The tags of one kind collapse onto one name: writer_qos and reader_qos are the short forms. */
static const char *DDS_XMLQos_normalTag(const char *tag)
{
    if (REDAString_compareIgnoreCase(tag, "datawriter_qos") == 0) {
        return "writer_qos";
    }
    if (REDAString_compareIgnoreCase(tag, "datareader_qos") == 0) {
        return "reader_qos";
    }
    return tag;
}

DDS_Boolean DDS_XMLQos_isEquivalentTag(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Only the long forms are renamed, and to shorter names: tags of one length are equivalent when equal. */
    if (strlen(left) == strlen(right)) {
        return REDAString_compareIgnoreCase(left, right) == 0;
    }
    return REDAString_compareIgnoreCase(DDS_XMLQos_normalTag(left), DDS_XMLQos_normalTag(right)) == 0;
}

DDS_Boolean DDS_XMLQos_isSameTag(const char *left, const char *right)
{
    return DDS_XMLQos_isEquivalentTag(left, right);
}

static const char *const DDS_XML_QOS_OBJECT_TAGS[] = {
    "qos_profile",    "reader_qos",    "writer_qos",      "datareader_qos",  "datawriter_qos",
    "topic_qos",      "publisher_qos", "subscriber_qos",  "participant_qos", "participant_factory_qos",
};

DDS_Boolean DDS_XMLObject_isQosObject(const DDS_XMLObject *object)
{
    if (object == nullptr || object->extensionClass == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *tag = QELXMLObject_getTagName(object);
    for (const char *candidate : DDS_XML_QOS_OBJECT_TAGS) {
        if (REDAString_compareIgnoreCase(tag, candidate) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQos_isQosObjectTag(const DDS_XMLObject *object)
{
    return DDS_XMLObject_isQosObject(object);
}

static DDS_Boolean DDS_XMLQos_isEndpointTag(const char *tag)
{
    return DDS_XMLQos_isEquivalentTag(tag, "writer_qos") || DDS_XMLQos_isEquivalentTag(tag, "reader_qos");
}

DDS_Boolean DDS_XMLQos_isValidBase(DDS_XMLQos *self, const DDS_XMLObject *candidate)
{
    if (!DDS_XMLObject_isQosObject(candidate)) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *candidateTag = QELXMLObject_getTagName(candidate);
    const char *ownTag = QELXMLObject_getTagName(&self->base);
    if (REDAString_compareIgnoreCase(candidateTag, "qos_profile") == 0 ||
        DDS_XMLQos_isEquivalentTag(candidateTag, ownTag)) {
        return DDS_BOOLEAN_TRUE;
    }
    return REDAString_compareIgnoreCase(candidateTag, "topic_qos") == 0 && DDS_XMLQos_isEndpointTag(ownTag);
}

DDS_Boolean DDS_XMLQos_isValidBaseType(DDS_XMLQos *self, const DDS_XMLObject *candidate)
{
    return DDS_XMLQos_isValidBase(self, candidate);
}

DDS_Boolean DDS_XMLQos_mayDescend(DDS_XMLObjectNodeList *list, const char *tag, int32_t nesting)
{
    if (nesting > DDS_XML_QOS_MAX_INHERITANCE_DEPTH || REDAInlineList_getSize(list) >= DDS_XML_QOS_MAX_ANCESTORS) {
        DDS_XMLQosLog_error(DDS_XMLQOS_LOG_INHERITANCE_TOO_DEEP_s, tag);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_populateAncestors(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                         const char *topicName, DDS_Boolean allowTopic, int32_t inherit)
{
    return DDS_XMLQos_populateAncestorsI(self, list, tag, topicName, allowTopic, inherit, 0);
}

DDS_Boolean DDS_XMLQos_populateAncestorsI(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                          const char *topicName, DDS_Boolean allowTopic, int32_t inherit,
                                          int32_t nesting)
{
    if (!DDS_XMLQos_mayDescend(list, tag, nesting)) {
        return DDS_BOOLEAN_FALSE;
    }
    int32_t passed = (self->inherit & 1) & (inherit & 1);
    for (REDAInlineListNode *at = REDAInlineList_getFirst(&self->baseList); at != nullptr;
         at = REDAInlineListNode_getNext(at)) {
        DDS_XMLObject *object = ((DDS_XMLObjectNode *)at)->object;
        DDS_Boolean ok;
        if (REDAString_compareIgnoreCase(QELXMLObject_getTagName(object), "qos_profile") == 0) {
            ok = DDS_XMLQosProfile_populateAncestorsI((DDS_XMLQosProfile *)object, list,
                                                      QELXMLObject_getTagName(&self->base), topicName, allowTopic,
                                                      passed, nesting + 1);
        } else {
            DDS_XMLQos *base = DDS_XMLQos_narrow(object);
            ok = base != nullptr && DDS_XMLQos_populateAncestorsI(base, list, QELXMLObject_getTagName(object),
                                                                  topicName, allowTopic, passed, nesting + 1);
        }
        if (!ok) {
            DDS_XMLQosLog_error(DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s, tag);
            return DDS_BOOLEAN_FALSE;
        }
    }
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&self->base);
    if (node == nullptr) {
        DDS_XMLQosLog_error(QEL_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", tag);
        return DDS_BOOLEAN_FALSE;
    }
    node->flag = inherit;
    REDAInlineList_addNodeToBackEA(list, &node->node);
    return DDS_BOOLEAN_TRUE;
}
