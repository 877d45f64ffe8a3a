#include <stdio.h>
#include <string.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "tool/QosRetrieval.h"
#include "tool/QosText.h"

/* Room for the QoS of any kind, on the writer's stack. */
union QosToolAnyQos {
    DDS_DataWriterQos dataWriter;
    DDS_DataReaderQos dataReader;
    DDS_TopicQos topic;
    DDS_PublisherQos publisher;
    DDS_SubscriberQos subscriber;
    DDS_DomainParticipantQos participant;
};

/*
 * One entity kind: its tag, how its QoS is set up, fetched from a profile
 * (with the topic name for the kinds that take one), defaulted, saved with
 * its entity-name element, and released, and the messages of its failures.
 */
struct QosToolKind {
    const char *tag;
    void (*initialize)(QosToolAnyQos *qos);
    DDS_ReturnCode_t (*fetch)(DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *libraryName,
                              const char *profileName, const char *topicName);
    DDS_ReturnCode_t (*getDefault)(QosToolAnyQos *qos);
    QosToolSaveFunction save;
    DDS_ReturnCode_t (*finalize)(QosToolAnyQos *qos);
    DDS_Boolean takesTopic;
    const char *fetchFailureFormat; /* library, profile and, when takesTopic, topic */
    const char *defaultFailureMessage;
    const char *deleteFailureMessage;
};

static const QosToolAnyQos *QosTool_anyQos(const void *qos)
{
    return static_cast<const QosToolAnyQos *>(qos);
}

enum QosToolKindIndex {
    QOS_TOOL_KIND_DATAREADER,
    QOS_TOOL_KIND_DATAWRITER,
    QOS_TOOL_KIND_TOPIC,
    QOS_TOOL_KIND_PUBLISHER,
    QOS_TOOL_KIND_SUBSCRIBER,
    QOS_TOOL_KIND_PARTICIPANT,
    QOS_TOOL_KIND_COUNT
};

/* In the order writeQosForTag compares the tags. */
static const QosToolKind QOS_TOOL_KINDS[QOS_TOOL_KIND_COUNT] = {
    {"datareader_qos",
     [](QosToolAnyQos *qos) { qos->dataReader = DDS_DataReaderQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *topic) {
         return DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(factory, &qos->dataReader,
                                                                                         library, profile, topic);
     },
     [](QosToolAnyQos *qos) { return DDS_DataReaderQos_get_defaultI(&qos->dataReader); },
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_DataReaderQos *self = &QosTool_anyQos(qos)->dataReader;
         DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name, nullptr, context);
         DDS_DataReaderQos_save(self, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_DataReaderQos_finalize(&qos->dataReader); },
     DDS_BOOLEAN_TRUE,
     "Failed to fetch <datareader_qos> values under %s::%s for topic name %s! \n",
     "Failed to get the default values for <datareader_qos>! \n",
     "Failed to delete the <datareader_qos>! \n"},
    {"datawriter_qos",
     [](QosToolAnyQos *qos) { qos->dataWriter = DDS_DataWriterQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *topic) {
         return DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory, &qos->dataWriter,
                                                                                         library, profile, topic);
     },
     [](QosToolAnyQos *qos) { return DDS_DataWriterQos_get_defaultI(&qos->dataWriter); },
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_DataWriterQos *self = &QosTool_anyQos(qos)->dataWriter;
         DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name, nullptr, context);
         DDS_DataWriterQos_save(self, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_DataWriterQos_finalize(&qos->dataWriter); },
     DDS_BOOLEAN_TRUE,
     "Failed to fetch <datawriter_qos> values under %s::%s for topic name %s! \n",
     "Failed to get the default values for <datawriter_qos>! \n",
     "Failed to delete the <datawriter_qos>! \n"},
    {"topic_qos",
     [](QosToolAnyQos *qos) { qos->topic = DDS_TopicQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *topic) {
         return DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(factory, &qos->topic, library,
                                                                                    profile, topic);
     },
     [](QosToolAnyQos *qos) { return DDS_TopicQos_get_defaultI(&qos->topic); },
     [](const void *qos, QELXMLSaveContext *context) {
         DDS_TopicQos_save(&QosTool_anyQos(qos)->topic, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_TopicQos_finalize(&qos->topic); },
     DDS_BOOLEAN_TRUE,
     "Failed to fetch <topic_qos> values under %s::%s for topic name %s! \n",
     "Failed to get the default values for <topic_qos>! \n",
     "Failed to delete the <topic_qos>! \n"},
    {"publisher_qos",
     [](QosToolAnyQos *qos) { qos->publisher = DDS_PublisherQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *) {
         return DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &qos->publisher, library,
                                                                           profile);
     },
     /* The publisher defaults cannot fail. */
     [](QosToolAnyQos *qos) {
         DDS_PublisherQos_get_defaultI(&qos->publisher);
         return DDS_RETCODE_OK;
     },
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_PublisherQos *self = &QosTool_anyQos(qos)->publisher;
         DDS_EntityNameQosPolicy_save("publisher_name", &self->publisher_name, nullptr, context);
         DDS_PublisherQos_save(self, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_PublisherQos_finalize(&qos->publisher); },
     DDS_BOOLEAN_FALSE,
     "Failed to fetch <publisher_qos> values under %s::%s! \n",
     nullptr,
     "Failed to delete the <publisher_qos>! \n"},
    {"subscriber_qos",
     [](QosToolAnyQos *qos) { qos->subscriber = DDS_SubscriberQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *) {
         return DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(factory, &qos->subscriber, library,
                                                                            profile);
     },
     /* The subscriber defaults cannot fail. */
     [](QosToolAnyQos *qos) {
         DDS_SubscriberQos_get_defaultI(&qos->subscriber);
         return DDS_RETCODE_OK;
     },
     [](const void *qos, QELXMLSaveContext *context) {
         const DDS_SubscriberQos *self = &QosTool_anyQos(qos)->subscriber;
         DDS_EntityNameQosPolicy_save("subscriber_name", &self->subscriber_name, nullptr, context);
         DDS_SubscriberQos_save(self, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_SubscriberQos_finalize(&qos->subscriber); },
     DDS_BOOLEAN_FALSE,
     "Failed to fetch <subscriber_qos> values under %s::%s! \n",
     nullptr,
     "Failed to delete the <subscriber_qos>! \n"},
    {"participant_qos",
     [](QosToolAnyQos *qos) { qos->participant = DDS_DomainParticipantQos_INITIALIZER; },
     [](DDS_DomainParticipantFactory *factory, QosToolAnyQos *qos, const char *library, const char *profile,
        const char *) {
         return DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, &qos->participant, library,
                                                                             profile);
     },
     [](QosToolAnyQos *qos) { return DDS_DomainParticipantQos_get_defaultI(&qos->participant); },
     /* The participant QoS save writes participant_name itself, as its last element. */
     [](const void *qos, QELXMLSaveContext *context) {
         DDS_DomainParticipantQos_save(&QosTool_anyQos(qos)->participant, nullptr, context);
     },
     [](QosToolAnyQos *qos) { return DDS_DomainParticipantQos_finalize(&qos->participant); },
     DDS_BOOLEAN_FALSE,
     "Failed to fetch <participant_qos> values under %s::%s! \n",
     "Failed to get the default values for <participant_qos>! \n",
     "Failed to delete the <participant_qos>! \n"},
};

/*
 * Fetches the kind's QoS once, from the profile when both names are given,
 * else from the kind's defaults, and writes it as text in two passes.
 */
static DDS_Boolean QosTool_writeKind(const QosToolKind *kind, DDS_DomainParticipantFactory *factory,
                                     const char *libraryName, const char *profileName, const char *topicName,
                                     char **xmlText)
{
    QosToolAnyQos qos;
    kind->initialize(&qos);
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    *xmlText = nullptr;
    if (libraryName != nullptr && profileName != nullptr) {
        if (kind->fetch(factory, &qos, libraryName, profileName, topicName) != DDS_RETCODE_OK) {
            /* An absent topic name shows as "(null)" without handing a null text to printf. */
            printf(kind->fetchFailureFormat, libraryName, profileName, topicName != nullptr ? topicName : "(null)");
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else if (kind->getDefault(&qos) != DDS_RETCODE_OK) {
        printf("%s", kind->defaultFailureMessage != nullptr ? kind->defaultFailureMessage : "");
        printf("The processing of arguments failed! \n");
        goto done;
    }
    *xmlText = QosTool_writeQosText(kind->tag, kind->save, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (kind->finalize(&qos) != DDS_RETCODE_OK) {
        printf("%s", kind->deleteFailureMessage);
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeDataWriterQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_DATAWRITER], factory, libraryName, profileName, topicName,
                             xmlText);
}

DDS_Boolean writeDataReaderQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_DATAREADER], factory, libraryName, profileName, topicName,
                             xmlText);
}

DDS_Boolean writeTopicQos(DDS_DomainParticipantFactory *factory, const char *libraryName, const char *profileName,
                          const char *topicName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_TOPIC], factory, libraryName, profileName, topicName,
                             xmlText);
}

DDS_Boolean writePublisherQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                              const char *profileName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_PUBLISHER], factory, libraryName, profileName, nullptr,
                             xmlText);
}

DDS_Boolean writeSubscriberQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_SUBSCRIBER], factory, libraryName, profileName, nullptr,
                             xmlText);
}

DDS_Boolean writeParticipantQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                                const char *profileName, char **xmlText)
{
    return QosTool_writeKind(&QOS_TOOL_KINDS[QOS_TOOL_KIND_PARTICIPANT], factory, libraryName, profileName, nullptr,
                             xmlText);
}

DDS_Boolean writeQosForTag(const QosToolArguments *arguments, char **xmlText)
{
    *xmlText = nullptr;
    for (const QosToolKind &kind : QOS_TOOL_KINDS) {
        if (strcmp(arguments->qosTag, kind.tag) == 0) {
            /* The topic name only selects among the topic filters of the kinds that have them. */
            return QosTool_writeKind(&kind, DDS_DomainParticipantFactory_get_instance(), arguments->libraryName,
                                     arguments->profileName, kind.takesTopic ? arguments->topicName : nullptr,
                                     xmlText);
        }
    }
    return DDS_BOOLEAN_FALSE;
}
