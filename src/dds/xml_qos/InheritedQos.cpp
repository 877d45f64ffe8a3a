/* The one element a new QoS element copies its QoS from when it is created. */

#include <string.h>

#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "reda/String.h"

static DDS_Boolean DDS_XMLQos_isTopicTag(const char *tag)
{
    return REDAString_compareIgnoreCase(tag, "topic_qos") == 0;
}

static DDS_Boolean DDS_XMLQos_isEndpointTagOf(const char *tag)
{
    return DDS_XMLQos_isEquivalentTag(tag, "writer_qos") || DDS_XMLQos_isEquivalentTag(tag, "reader_qos");
}

/*
 * Whether the candidate's tag is equivalent to the element's. Each kind is
 * decided by exactly one class of equivalent tags, so known kinds compare
 * without reading the tags.
 */
static DDS_Boolean DDS_XMLQos_isSameTagAs(const DDS_XMLQos *self, const DDS_XMLQos *candidate)
{
    if (self->qosKind >= 0 && candidate->qosKind >= 0) {
        return self->qosKind == candidate->qosKind;
    }
    return DDS_XMLQos_isEquivalentTag(QELXMLObject_getTagName(&candidate->base), QELXMLObject_getTagName(&self->base));
}

/* Whether the candidate is a topic element and the element a writer or reader element. */
static DDS_Boolean DDS_XMLQos_isTopicFor(const DDS_XMLQos *self, const DDS_XMLQos *candidate)
{
    if (self->qosKind >= 0 && candidate->qosKind >= 0) {
        return candidate->qosKind == DDS_XML_TOPIC_QOS &&
               (self->qosKind == DDS_XML_DATAWRITER_QOS || self->qosKind == DDS_XML_DATAREADER_QOS);
    }
    return DDS_XMLQos_isTopicTag(QELXMLObject_getTagName(&candidate->base)) &&
           DDS_XMLQos_isEndpointTagOf(QELXMLObject_getTagName(&self->base));
}

/* Same (normalized) tag, or a topic element for a writer or reader element. */
static DDS_Boolean DDS_XMLQos_isCompatible(const DDS_XMLQos *self, DDS_XMLObject *object)
{
    DDS_XMLQos *candidate = DDS_XMLQos_narrow(object);
    return candidate != nullptr && (DDS_XMLQos_isSameTagAs(self, candidate) || DDS_XMLQos_isTopicFor(self, candidate));
}

static DDS_Boolean DDS_XMLQos_filterMatches(const char *filter, const char *topicName)
{
    return DDS_XMLQos_topicFilterMatches(filter, topicName) || strcmp(filter, "*") == 0;
}

/* The choice among a profile's children; NULL when none fits. */
static DDS_XMLQos *DDS_XMLQos_chooseInProfile(DDS_XMLObject *profile, const DDS_XMLQos *self, const char *filter)
{
    DDS_XMLQos *sameTagFallback = nullptr;
    DDS_XMLQos *otherFallback = nullptr;
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(profile); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        if (!DDS_XMLQos_isCompatible(self, child)) {
            continue;
        }
        DDS_XMLQos *candidate = (DDS_XMLQos *)child;
        if (candidate->lookupCache) {
            continue;
        }
        DDS_Boolean sameTag = DDS_XMLQos_isSameTagAs(self, candidate);
        const char *childFilter = candidate->topicFilter;
        if (filter != nullptr) {
            if (childFilter != nullptr) {
                if (DDS_XMLQos_filterMatches(childFilter, filter)) {
                    if (sameTag) {
                        return candidate;
                    }
                    if (otherFallback == nullptr) {
                        otherFallback = candidate;
                    }
                }
            } else if (sameTag) {
                if (sameTagFallback == nullptr) {
                    sameTagFallback = candidate;
                }
            } else if (otherFallback == nullptr) {
                otherFallback = candidate;
            }
        } else if (childFilter == nullptr || strcmp(childFilter, "*") == 0) {
            if (sameTag) {
                return candidate;
            }
            if (otherFallback == nullptr) {
                otherFallback = candidate;
            }
        }
    }
    return sameTagFallback != nullptr ? sameTagFallback : otherFallback;
}

static DDS_Boolean DDS_XMLQos_isProfileObject(const DDS_XMLObject *object)
{
    return object != nullptr && object->extensionClass != nullptr &&
           strcmp(QELXMLObject_getTagName(object), "qos_profile") == 0;
}

DDS_XMLQos *DDS_XMLQos_getInheritedQos(DDS_XMLQos *self, DDS_Boolean *error)
{
    if (error != nullptr) {
        *error = DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObject *base = QELXMLObject_getBase(&self->base);
    if (base == nullptr) {
        DDS_XMLObject *parent = QELXMLObject_getParent(&self->base);
        base = parent != nullptr ? QELXMLObject_getBase(parent) : nullptr;
        if (base == nullptr) {
            return nullptr;
        }
    }
    if (!DDS_XMLQos_isProfileObject(base)) {
        return DDS_XMLQos_isCompatible(self, base) ? (DDS_XMLQos *)base : nullptr;
    }
    /* Profiles are searched along their base chain; a chain loops at most as long as the tree is deep. */
    while (base != nullptr) {
        DDS_XMLQos *chosen = DDS_XMLQos_chooseInProfile(base, self, self->topicFilter);
        if (chosen != nullptr) {
            return chosen;
        }
        base = QELXMLObject_getBase(base);
        if (base == nullptr) {
            return nullptr;
        }
        if (!DDS_XMLQos_isProfileObject(base)) {
            return DDS_XMLQos_isCompatible(self, base) ? (DDS_XMLQos *)base : nullptr;
        }
    }
    return nullptr;
}
