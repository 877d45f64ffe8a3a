/* Choosing a profile's QoS element for a tag and topic name, its ancestor chain, and the lookups by kind. */

#include <stdio.h>
#include <string.h>

#include "dds/xml/Parser.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* The characters that end a filter's literal head: its end, and those the pattern gives a meaning. */
struct DDS_XMLQosFilterHeadEnds {
    bool at[256];
};

static constexpr DDS_XMLQosFilterHeadEnds DDS_XMLQos_filterHeadEnds()
{
    DDS_XMLQosFilterHeadEnds ends{};
    const char patternCharacters[] = "*?[\\";
    ends.at[0] = true;
    for (size_t k = 0; patternCharacters[k] != '\0'; ++k) {
        ends.at[(unsigned char)patternCharacters[k]] = true;
    }
    return ends;
}

static constexpr DDS_XMLQosFilterHeadEnds DDS_XML_QOS_FILTER_HEAD_ENDS = DDS_XMLQos_filterHeadEnds();

DDS_Boolean DDS_XMLQos_topicFilterMatches(const char *filter, const char *topicName)
{
    /*
     * Filters of one document mostly differ in a literal head: a character
     * there the name does not have rules out both the pattern and equality,
     * without running the pattern.
     */
    size_t i = 0;
    for (;; ++i) {
        char c = filter[i];
        if (DDS_XML_QOS_FILTER_HEAD_ENDS.at[(unsigned char)c]) {
            break;
        }
        if (topicName[i] != c) {
            return DDS_BOOLEAN_FALSE; /* a different character, or the name ends inside the head */
        }
    }
    if (filter[i] == '\0') {
        return topicName[i] == '\0';
    }
    /* Most filters are a head and one star, which takes whatever the name has left. */
    size_t stars = i;
    while (filter[stars] == '*') {
        ++stars;
    }
    if (stars != i && filter[stars] == '\0') {
        return DDS_BOOLEAN_TRUE;
    }
    return REDAString_fnmatch(filter, topicName, 0) == 0 || strcmp(filter, topicName) == 0;
}

static DDS_Boolean DDS_XMLQosProfile_filterMatches(const char *filter, const char *topicName, DDS_XMLQosFilterLog *log)
{
    DDS_Boolean matched = (log != nullptr && filter == log->knownFilter)
                              ? log->knownMatched
                              : DDS_XMLQos_topicFilterMatches(filter, topicName);
    if (log != nullptr) {
        DDS_XMLQosFilterLog_add(log, filter, matched);
    }
    return matched;
}

static DDS_Boolean DDS_XMLQosProfile_isStar(const char *filter)
{
    return filter != nullptr && strcmp(filter, "*") == 0;
}

/* The profile's own elements; elements a lookup made are answers, not parts of the document. */
static DDS_XMLQos *DDS_XMLQosProfile_documentElement(DDS_XMLObject *child)
{
    DDS_XMLQos *element = DDS_XMLQos_narrow(child);
    return (element != nullptr && !element->lookupCache) ? element : nullptr;
}

DDS_XMLQos *DDS_XMLQosProfile_findQos(DDS_XMLQosProfile *self, const char *tag, const char *topicName,
                                      DDS_Boolean allowTopic)
{
    /*
     * An element's kind comes from its tag, one kind per equivalent tag: the
     * kinds compare the children's tags with the asked one without reading them.
     */
    return DDS_XMLQosProfile_findQosOfKind(self, DDS_XMLQos_kindOfTag(tag), topicName, allowTopic);
}

DDS_XMLQos *DDS_XMLQosProfile_findQosOfKind(DDS_XMLQosProfile *self, int32_t kind, const char *topicName,
                                            DDS_Boolean allowTopic)
{
    return DDS_XMLQosProfile_findQosOfKindNoting(self, kind, topicName, allowTopic, nullptr);
}

DDS_XMLQos *DDS_XMLQosProfile_findQosOfKindNoting(DDS_XMLQosProfile *self, int32_t kind, const char *topicName,
                                                  DDS_Boolean allowTopic, DDS_XMLQosFilterLog *log)
{
    DDS_XMLQos *sameTagFallback = nullptr;
    DDS_XMLQos *topicMatch = nullptr;
    DDS_XMLQos *topicFallback = nullptr;
    DDS_Boolean topicsCount = allowTopic && (kind == DDS_XML_DATAWRITER_QOS || kind == DDS_XML_DATAREADER_QOS);
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&self->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLQos *element = DDS_XMLQosProfile_documentElement(child);
        if (element == nullptr) {
            continue;
        }
        const char *filter = element->topicFilter;
        if (topicsCount && element->qosKind == DDS_XML_TOPIC_QOS) {
            if (topicName != nullptr) {
                if (filter != nullptr && DDS_XMLQosProfile_filterMatches(filter, topicName, log)) {
                    topicMatch = element;
                } else if (filter == nullptr && topicFallback == nullptr) {
                    topicFallback = element;
                }
            } else if (filter == nullptr) {
                topicMatch = element;
            } else if (DDS_XMLQosProfile_isStar(filter) && topicFallback == nullptr) {
                topicFallback = element;
            }
            continue;
        }
        if (kind < 0 || element->qosKind != kind) {
            continue;
        }
        if (topicName != nullptr) {
            if (filter != nullptr && DDS_XMLQosProfile_filterMatches(filter, topicName, log)) {
                return element;
            }
            if (filter == nullptr && sameTagFallback == nullptr) {
                sameTagFallback = element;
            }
        } else {
            if (filter == nullptr) {
                return element;
            }
            if (DDS_XMLQosProfile_isStar(filter) && sameTagFallback == nullptr) {
                sameTagFallback = element;
            }
        }
    }
    if (sameTagFallback != nullptr) {
        return sameTagFallback;
    }
    return topicMatch != nullptr ? topicMatch : topicFallback;
}

DDS_Boolean DDS_XMLQosProfile_populate_ancestors(DDS_XMLQosProfile *self, DDS_XMLObjectNodeList *list, const char *tag,
                                                 const char *topicName, DDS_Boolean allowTopic, int32_t inherit)
{
    return DDS_XMLQosProfile_populateAncestorsI(self, list, tag, topicName, allowTopic, inherit, 0);
}

DDS_Boolean DDS_XMLQosProfile_populateAncestorsI(DDS_XMLQosProfile *self, DDS_XMLObjectNodeList *list, const char *tag,
                                                 const char *topicName, DDS_Boolean allowTopic, int32_t inherit,
                                                 int32_t)
{
    return DDS_XMLQos_walkAncestorsI(&self->base, list, tag, topicName, allowTopic, inherit);
}

/* The DDS XML parser that loaded the profile, or NULL outside such a tree. */
static DDS_XMLParser *DDS_XMLQosProfile_parserOf(DDS_XMLQosProfile *self)
{
    QELXMLExtensionClass *extensionClass = QELXMLObject_getExtensionClass(&self->base);
    return extensionClass != nullptr ? (DDS_XMLParser *)extensionClass->userData : nullptr;
}

DDS_XMLQos *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLQosProfile *self, const char *tag,
                                                           const char *topicName)
{
    DDS_XMLObjectNodeList ancestors;
    REDAInlineList_init(&ancestors);
    if (!DDS_XMLQosProfile_populate_ancestors(self, &ancestors, tag, topicName, DDS_BOOLEAN_FALSE, 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s, tag);
        DDS_XMLObjectNodeList_finalize(&ancestors);
        return nullptr;
    }
    if (REDAInlineList_getSize(&ancestors) == 0) {
        return nullptr;
    }
    DDS_XMLParser *parser = DDS_XMLQosProfile_parserOf(self);
    if (parser == nullptr) {
        DDS_XMLObjectNodeList_finalize(&ancestors);
        return nullptr;
    }
    QELXMLExtensionClass *elementClass = QELXMLParser_findExtensionClassI(&parser->base, tag);
    DDS_XMLQos *result = nullptr;
    int32_t savedCounter = parser->base.anonymousCounter;
    if (elementClass != nullptr) {
        char name[64];
        snprintf(name, sizeof(name), "anonymous_%p_%d", (void *)parser, ++parser->base.anonymousCounter);
        const char *attributes[] = {"name", name, "topic_filter", topicName, nullptr, nullptr};
        if (topicName == nullptr) {
            attributes[2] = nullptr;
        }
        /*
         * The parser's context outlives its parses: the topic name a finished
         * parse left as its user value may be gone. The filter, when there is
         * one, is passed as the attribute.
         */
        QELXMLContext context = parser->base.context;
        context.userData = nullptr;
        result = DDS_XMLQos_narrow(DDS_XMLQos_new(elementClass, &self->base, attributes, &context));
    }
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(struct DDS_XMLQos));
        parser->base.anonymousCounter = savedCounter;
        DDS_XMLObjectNodeList_finalize(&ancestors);
        return nullptr;
    }
    result->inherit = 1;
    result->lookupCache = DDS_BOOLEAN_TRUE;
    /* Made from its ancestors, never read from a document. */
    DDS_XMLQos_releaseReading(result);
    DDS_Boolean ok = DDS_XMLQos_applyModificationChanges(result, &ancestors);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s, tag);
    } else if (!QELXMLObject_addChild(&self->base, &result->base)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_ADD_CHILD_FAILURE_s, tag);
        ok = DDS_BOOLEAN_FALSE;
    }
    if (!ok) {
        parser->base.anonymousCounter = savedCounter;
        DDS_XMLQos_delete(&result->base);
        result = nullptr;
    }
    DDS_XMLObjectNodeList_finalize(&ancestors);
    return result;
}
