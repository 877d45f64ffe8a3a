/*
 * Feeds arbitrary bytes as a QoS profile document to the DDS XML parser
 * with the QoS profile engine installed, merges a second document (what
 * follows a NUL byte, or the same one again) into the tree, then asks every profile for its QoS of every kind (for
 * no topic, a few fixed topic names and the topic filter of each of its
 * elements), reads every QoS element directly, and frees the tree. The QoS
 * of the first profiles is also written as the tool writes it and re-read
 * with the DOM layer, and the whole tree is saved into a buffer of exactly
 * the size its counting pass gave.
 */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzXmlSave.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Parser.h"
#include "dds/xml_qos/ProfileEngine.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "tool/QosText.h"
#include "tool/XmlPrinter.h"

namespace {

/* Lookups of one profile for one topic name, one row per kind. */
typedef const void *(*ProfileLookup)(DDS_XMLQosProfile *profile, const char *topicName);

const ProfileLookup PROFILE_LOOKUPS[] = {
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_participant_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_topic_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_publisher_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        return DDS_XMLQosProfile_get_datareader_dds_qos_filtered(p, nullptr, t);
    },
    [](DDS_XMLQosProfile *p, const char *t) -> const void * {
        int32_t flags[2] = {0, 0};
        return DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(p, flags, nullptr, t);
    },
};

const char *const FIXED_TOPICS[] = {nullptr, "", "Alpha", "Sq1"};

/* The tool's text of one kind: the lookup row above, and the save the tool runs for the kind. */
struct KindText {
    const char *tag;
    size_t lookup;
    QosToolSaveFunction save;
};

const KindText KIND_TEXTS[] = {
    {"participant_qos", 0,
     [](const void *qos, QELXMLSaveContext *context) {
         DDS_DomainParticipantQos_save((const DDS_DomainParticipantQos *)qos, nullptr, context);
     }},
    {"topic_qos", 1,
     [](const void *qos, QELXMLSaveContext *context) {
         DDS_TopicQos_save((const DDS_TopicQos *)qos, nullptr, context);
     }},
    {"publisher_qos", 2,
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_PublisherQos *self = (const DDS_PublisherQos *)qos;
         DDS_EntityNameQosPolicy_save("publisher_name", &self->publisher_name, nullptr, context);
         DDS_PublisherQos_save(self, nullptr, context);
     }},
    {"subscriber_qos", 3,
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_SubscriberQos *self = (const DDS_SubscriberQos *)qos;
         DDS_EntityNameQosPolicy_save("subscriber_name", &self->subscriber_name, nullptr, context);
         DDS_SubscriberQos_save(self, nullptr, context);
     }},
    {"datawriter_qos", 4,
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_DataWriterQos *self = (const DDS_DataWriterQos *)qos;
         DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name, nullptr, context);
         DDS_DataWriterQos_save(self, nullptr, context);
     }},
    {"datareader_qos", 5,
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_DataReaderQos *self = (const DDS_DataReaderQos *)qos;
         DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name, nullptr, context);
         DDS_DataReaderQos_save(self, nullptr, context);
     }},
};

/* Profiles per document whose QoS is also written as text: each costs a save and a re-read per kind. */
const int MAX_TEXT_PROFILES = 3;
FILE *g_sink = nullptr;

/* Most topic filters of one profile used as topic names: bounds the lookups of a wide profile. */
const size_t MAX_FILTER_TOPICS = 8;
/* Deeper trees are walked no further: the parser itself bounds nothing here. */
const int MAX_WALK_DEPTH = 64;

void lookUpProfile(DDS_XMLQosProfile *profile)
{
    std::vector<std::string> topics;
    for (DDS_XMLObject *child = DDS_XMLObject_get_first_child(&profile->base);
         child != nullptr && topics.size() < MAX_FILTER_TOPICS; child = DDS_XMLObject_get_next_sibling(child)) {
        DDS_XMLQos *qos = DDS_XMLQos_narrow(child);
        const char *filter = qos != nullptr ? DDS_XMLQos_get_topic_filter(qos) : nullptr;
        if (filter != nullptr) {
            topics.emplace_back(filter);
        }
    }
    for (ProfileLookup lookup : PROFILE_LOOKUPS) {
        for (const char *topic : FIXED_TOPICS) {
            lookup(profile, topic);
        }
        for (const std::string &topic : topics) {
            lookup(profile, topic.c_str());
        }
    }
    DDS_XMLQosProfile_get_participant_dds_qos(profile, nullptr);
    DDS_XMLQosProfile_get_publisher_dds_qos(profile, nullptr);
    DDS_XMLQosProfile_get_subscriber_dds_qos(profile, nullptr);
    int32_t flags[2] = {0, 0};
    DDS_XMLQosProfile_get_participant_factory_dds_qos(profile, flags, nullptr);
}

void readElement(DDS_XMLQos *qos)
{
    DDS_XMLObject *object = &qos->base;
    switch (qos->qosKind) {
    case DDS_XML_PARTICIPANT_QOS: DDS_XMLParticipantQos_get_dds_qos(object); break;
    case DDS_XML_TOPIC_QOS: DDS_XMLTopicQos_get_dds_qos(object); break;
    case DDS_XML_PUBLISHER_QOS: DDS_XMLPublisherQos_get_dds_qos(object); break;
    case DDS_XML_SUBSCRIBER_QOS: DDS_XMLSubscriberQos_get_dds_qos(object); break;
    case DDS_XML_DATAWRITER_QOS: DDS_XMLDataWriterQos_get_dds_qos(object); break;
    case DDS_XML_DATAREADER_QOS: DDS_XMLDataReaderQos_get_dds_qos(object); break;
    case DDS_XML_PARTICIPANT_FACTORY_QOS: {
        int32_t flags[2] = {0, 0};
        DDS_XMLParticipantFactoryQos_get_dds_qos(object, flags);
        break;
    }
    }
}

/* What the tool does with a profile's QoS of every kind: its text, re-read and printed. */
void writeAndReread(DDS_XMLQosProfile *profile)
{
    for (const KindText &kind : KIND_TEXTS) {
        const void *qos = PROFILE_LOOKUPS[kind.lookup](profile, nullptr);
        char *text = qos != nullptr ? QosTool_writeQosText(kind.tag, kind.save, qos) : nullptr;
        if (text == nullptr) {
            continue;
        }
        QELXMLUTILSObject *root = nullptr;
        QELXMLUTILSObject *selected = nullptr;
        if (selectXmlElement(text, nullptr, &root, &selected) == QOS_TOOL_SELECT_OK) {
            printXmlNode(selected, 0, g_sink, 1);
            QELXMLUTILSObject_deleteNode(root);
        }
        DDS_String_free(text);
    }
}

void walk(DDS_XMLObject *object, int depth, int *textProfiles)
{
    if (depth > MAX_WALK_DEPTH) {
        return;
    }
    /* A lookup adds merged elements under its profile: look up first, then visit what is there. */
    DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(object);
    if (profile != nullptr) {
        lookUpProfile(profile);
        if (*textProfiles < MAX_TEXT_PROFILES) {
            ++*textProfiles;
            writeAndReread(profile);
        }
    }
    DDS_XMLQos *qos = DDS_XMLQos_narrow(object);
    if (qos != nullptr) {
        readElement(qos);
    }
    for (DDS_XMLObject *child = DDS_XMLObject_get_first_child(object); child != nullptr;
         child = DDS_XMLObject_get_next_sibling(child)) {
        walk(child, depth + 1, textProfiles);
    }
}

struct Harness {
    DDS_XMLParser *parser = nullptr;

    Harness()
    {
        FuzzSupport_quietLogs();
        /* The tool's text steps report their failures on standard output. */
        g_sink = fopen("/dev/null", "w");
        if (g_sink == nullptr || freopen("/dev/null", "w", stdout) == nullptr) {
            __builtin_trap();
        }
        DDS_XMLQosProfileEngine_install();
        parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        if (parser == nullptr) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    /* A NUL byte ends the first document; the rest, or else the first again, is merged into its tree. */
    std::string text = FuzzSupport_text(data, size);
    std::string second = text.size() < size ? FuzzSupport_text(data + text.size() + 1, size - text.size() - 1) : text;
    const char *pieces[] = {text.c_str()};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(harness.parser, nullptr, 0, pieces, 1, nullptr);
    if (root == nullptr) {
        return 0;
    }
    /* Reopened libraries, later profiles inheriting earlier ones, duplicates and their refusal. */
    const char *secondPieces[] = {second.c_str()};
    (void)DDS_XMLParser_parse_from_string(harness.parser, nullptr, 0, secondPieces, 1, root);

    int textProfiles = 0;
    walk(root, 0, &textProfiles);
    /* Whether or not the merge was refused, the root names only objects still in its tree. */
    DDS_XMLDds *dds = DDS_XMLDds_narrow(root);
    if (dds != nullptr) {
        DDS_XMLObject *defaults[] = {DDS_XMLDds_get_default_qos_profile(dds),
                                     DDS_XMLDds_get_default_participant_factory_profile(dds)};
        for (DDS_XMLObject *object : defaults) {
            DDS_XMLQosProfile *defaultProfile = DDS_XMLQosProfile_narrow(object);
            DDS_XMLQos *defaultElement = DDS_XMLQos_narrow(object);
            if (defaultProfile != nullptr) {
                lookUpProfile(defaultProfile);
            } else if (defaultElement != nullptr) {
                readElement(defaultElement);
            }
        }
    }

    FuzzXmlSave_check(root);

    DDS_XMLParser_freeDOM(harness.parser, root);
    return 0;
}
