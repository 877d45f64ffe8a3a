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

static const char *QosTool_orNullText(const char *text)
{
    return text != nullptr ? text : "(null)";
}

static void QosTool_saveDataWriterQos(const void *qos, QELXMLSaveContext *context)
{
    const DDS_DataWriterQos *self = static_cast<const DDS_DataWriterQos *>(qos);
    DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name, nullptr, context);
    DDS_DataWriterQos_save(self, nullptr, context);
}

static void QosTool_saveDataReaderQos(const void *qos, QELXMLSaveContext *context)
{
    const DDS_DataReaderQos *self = static_cast<const DDS_DataReaderQos *>(qos);
    DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name, nullptr, context);
    DDS_DataReaderQos_save(self, nullptr, context);
}

static void QosTool_saveTopicQos(const void *qos, QELXMLSaveContext *context)
{
    DDS_TopicQos_save(static_cast<const DDS_TopicQos *>(qos), nullptr, context);
}

static void QosTool_savePublisherQos(const void *qos, QELXMLSaveContext *context)
{
    const DDS_PublisherQos *self = static_cast<const DDS_PublisherQos *>(qos);
    DDS_EntityNameQosPolicy_save("publisher_name", &self->publisher_name, nullptr, context);
    DDS_PublisherQos_save(self, nullptr, context);
}

static void QosTool_saveSubscriberQos(const void *qos, QELXMLSaveContext *context)
{
    const DDS_SubscriberQos *self = static_cast<const DDS_SubscriberQos *>(qos);
    DDS_EntityNameQosPolicy_save("subscriber_name", &self->subscriber_name, nullptr, context);
    DDS_SubscriberQos_save(self, nullptr, context);
}

/* The participant QoS save writes participant_name itself, as its last element. */
static void QosTool_saveParticipantQos(const void *qos, QELXMLSaveContext *context)
{
    DDS_DomainParticipantQos_save(static_cast<const DDS_DomainParticipantQos *>(qos), nullptr, context);
}

/* Whether the names select a profile; otherwise the kind's library defaults apply. */
static bool QosTool_hasProfile(const char *libraryName, const char *profileName)
{
    return libraryName != nullptr && profileName != nullptr;
}

DDS_Boolean writeDataWriterQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                factory, &qos, libraryName, profileName, topicName) != DDS_RETCODE_OK) {
            printf("Failed to fetch <datawriter_qos> values under %s::%s for topic name %s! \n", libraryName,
                   profileName, QosTool_orNullText(topicName));
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else if (DDS_DataWriterQos_get_defaultI(&qos) != DDS_RETCODE_OK) {
        printf("Failed to get the default values for <datawriter_qos>! \n");
        printf("The processing of arguments failed! \n");
        goto done;
    }
    *xmlText = QosTool_writeQosText("datawriter_qos", QosTool_saveDataWriterQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_DataWriterQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <datawriter_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeDataReaderQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
                factory, &qos, libraryName, profileName, topicName) != DDS_RETCODE_OK) {
            printf("Failed to fetch <datareader_qos> values under %s::%s for topic name %s! \n", libraryName,
                   profileName, QosTool_orNullText(topicName));
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else if (DDS_DataReaderQos_get_defaultI(&qos) != DDS_RETCODE_OK) {
        printf("Failed to get the default values for <datareader_qos>! \n");
        printf("The processing of arguments failed! \n");
        goto done;
    }
    *xmlText = QosTool_writeQosText("datareader_qos", QosTool_saveDataReaderQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_DataReaderQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <datareader_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeTopicQos(DDS_DomainParticipantFactory *factory, const char *libraryName, const char *profileName,
                          const char *topicName, char **xmlText)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(factory, &qos, libraryName,
                                                                                 profileName, topicName) !=
            DDS_RETCODE_OK) {
            printf("Failed to fetch <topic_qos> values under %s::%s for topic name %s! \n", libraryName,
                   profileName, QosTool_orNullText(topicName));
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else if (DDS_TopicQos_get_defaultI(&qos) != DDS_RETCODE_OK) {
        printf("Failed to get the default values for <topic_qos>! \n");
        printf("The processing of arguments failed! \n");
        goto done;
    }
    *xmlText = QosTool_writeQosText("topic_qos", QosTool_saveTopicQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_TopicQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <topic_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writePublisherQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                              const char *profileName, char **xmlText)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &qos, libraryName, profileName) !=
            DDS_RETCODE_OK) {
            printf("Failed to fetch <publisher_qos> values under %s::%s! \n", libraryName, profileName);
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else {
        /* The publisher defaults cannot fail. */
        DDS_PublisherQos_get_defaultI(&qos);
    }
    *xmlText = QosTool_writeQosText("publisher_qos", QosTool_savePublisherQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_PublisherQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <publisher_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeSubscriberQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, char **xmlText)
{
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(factory, &qos, libraryName, profileName) !=
            DDS_RETCODE_OK) {
            printf("Failed to fetch <subscriber_qos> values under %s::%s! \n", libraryName, profileName);
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else {
        /* The subscriber defaults cannot fail. */
        DDS_SubscriberQos_get_defaultI(&qos);
    }
    *xmlText = QosTool_writeQosText("subscriber_qos", QosTool_saveSubscriberQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_SubscriberQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <subscriber_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeParticipantQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                                const char *profileName, char **xmlText)
{
    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (QosTool_hasProfile(libraryName, profileName)) {
        if (DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, &qos, libraryName,
                                                                          profileName) != DDS_RETCODE_OK) {
            printf("Failed to fetch <participant_qos> values under %s::%s! \n", libraryName, profileName);
            printf("The processing of arguments failed! \n");
            goto done;
        }
    } else if (DDS_DomainParticipantQos_get_defaultI(&qos) != DDS_RETCODE_OK) {
        printf("Failed to get the default values for <participant_qos>! \n");
        printf("The processing of arguments failed! \n");
        goto done;
    }
    *xmlText = QosTool_writeQosText("participant_qos", QosTool_saveParticipantQos, &qos);
    result = *xmlText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
done:
    if (DDS_DomainParticipantQos_finalize(&qos) != DDS_RETCODE_OK) {
        printf("Failed to delete the <participant_qos>! \n");
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

DDS_Boolean writeQosForTag(const QosToolArguments *arguments, char **xmlText)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const char *tag = arguments->qosTag;
    const char *library = arguments->libraryName;
    const char *profile = arguments->profileName;
    *xmlText = nullptr;
    if (strcmp(tag, "datareader_qos") == 0) {
        return writeDataReaderQos(factory, library, profile, arguments->topicName, xmlText);
    }
    if (strcmp(tag, "datawriter_qos") == 0) {
        return writeDataWriterQos(factory, library, profile, arguments->topicName, xmlText);
    }
    if (strcmp(tag, "topic_qos") == 0) {
        return writeTopicQos(factory, library, profile, arguments->topicName, xmlText);
    }
    if (strcmp(tag, "publisher_qos") == 0) {
        return writePublisherQos(factory, library, profile, xmlText);
    }
    if (strcmp(tag, "subscriber_qos") == 0) {
        return writeSubscriberQos(factory, library, profile, xmlText);
    }
    if (strcmp(tag, "participant_qos") == 0) {
        return writeParticipantQos(factory, library, profile, xmlText);
    }
    return DDS_BOOLEAN_FALSE;
}
