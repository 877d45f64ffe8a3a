#include <initializer_list>

#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinServiceRequestChannel.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char kInternalServiceRequestTopic[] = "PRESServiceRequest";
const char kInternalSecureServiceRequestTopic[] = "PRESServiceRequestSecure";

/* The callbacks the builtin listeners do not name: each does nothing. */
void ignoreReaderDeadline(void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *) {}
void ignoreReaderIncompatibleQos(void *, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *) {}
void ignoreSampleRejected(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
void ignoreLivelinessChanged(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
void ignoreSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}
void ignoreSampleLost(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}

DDS_DataReaderListener makeReaderListener(void (*onDataAvailable)(void *, DDS_DataReader *),
                                          void (*onSubscriptionMatched)(void *, DDS_DataReader *,
                                                                        const DDS_SubscriptionMatchedStatus *))
{
    DDS_DataReaderListener listener = {};
    listener.on_requested_deadline_missed = ignoreReaderDeadline;
    listener.on_requested_incompatible_qos = ignoreReaderIncompatibleQos;
    listener.on_sample_rejected = ignoreSampleRejected;
    listener.on_liveliness_changed = ignoreLivelinessChanged;
    listener.on_data_available = onDataAvailable;
    listener.on_subscription_matched = onSubscriptionMatched;
    listener.on_sample_lost = ignoreSampleLost;
    return listener;
}

const DDS_DataReaderListener kServiceRequestListener =
    makeReaderListener(DDS_ServiceRequest_onDataAvailable, DDS_ServiceRequestChannel_onSubscriptionMatched);
const DDS_DataReaderListener kGenericMessageListener =
    makeReaderListener(DDS_ParticipantGenericMessageListener_onDataAvailable, ignoreSubscriptionMatched);

void ignoreWriterDeadline(void *, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *) {}
void ignoreWriterIncompatibleQos(void *, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *) {}
void ignoreLivelinessLost(void *, DDS_DataWriter *, const DDS_LivelinessLostStatus *) {}
void ignorePublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}
void ignoreCacheChanged(void *, DDS_DataWriter *, const DDS_ReliableWriterCacheChangedStatus *) {}
void ignoreReaderActivity(void *, DDS_DataWriter *, const DDS_ReliableReaderActivityChangedStatus *) {}
void ignoreDestinationUnreachable(void *, DDS_DataWriter *, const DDS_InstanceHandle_t *, const DDS_Locator_t *) {}
/* The service-request writer never lends samples out: its data requests give nothing. */
void *refuseDataRequest(void *, DDS_DataWriter *, const DDS_Cookie_t *)
{
    return nullptr;
}
void ignoreDataReturn(void *, DDS_DataWriter *, void *, const DDS_Cookie_t *) {}
void ignoreSampleRemoved(void *, DDS_DataWriter *, const DDS_Cookie_t *) {}
void ignoreInstanceReplaced(void *, DDS_DataWriter *, const DDS_InstanceHandle_t *) {}
void ignoreAcknowledgment(void *, DDS_DataWriter *, const DDS_AcknowledgmentInfo *) {}
void ignoreServiceRequestAccepted(void *, DDS_DataWriter *, const DDS_ServiceRequestAcceptedStatus *) {}

const DDS_DataWriterListener kServiceRequestWriterListener = {
    nullptr,
    ignoreWriterDeadline,
    ignoreWriterIncompatibleQos,
    ignoreLivelinessLost,
    ignorePublicationMatched,
    ignoreCacheChanged,
    ignoreReaderActivity,
    ignoreDestinationUnreachable,
    refuseDataRequest,
    ignoreDataReturn,
    ignoreSampleRemoved,
    ignoreInstanceReplaced,
    ignoreAcknowledgment,
    ignoreServiceRequestAccepted,
};

DDS_Entity *topicEntity(DDS_Topic *topic)
{
    return topic != nullptr ? &topic->entity : nullptr;
}

/* An empty slot has nothing to enable; an entity that refuses is logged with its text. */
bool enableSlot(DDS_Entity *entity, const char *what)
{
    if (entity != nullptr && DDS_Entity_enable(entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, what);
        return false;
    }
    return true;
}

struct EntityToEnable {
    DDS_Entity *entity;
    const char *what;
};

bool enableAll(std::initializer_list<EntityToEnable> entities)
{
    for (const EntityToEnable &entry : entities) {
        if (!enableSlot(entry.entity, entry.what)) {
            return false;
        }
    }
    return true;
}

/* Steps 12-15 of the secure branch: one participant-message reader. */
bool createMessageReader(DDS_Builtin *self, DDS_DomainParticipant *participant, DDS_Topic *topic,
                         DDS_Boolean (*buildQos)(DDS_Builtin *, DDS_DataReaderQos *, DDS_DomainParticipant *),
                         const char *qosWhat, const char *createWhat, const char *enableWhat, DDS_DataReader **slot)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    bool ok = buildQos(self, &qos, participant) != DDS_BOOLEAN_FALSE;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, qosWhat);
    } else {
        *slot =
            DDS_Subscriber_create_datareader(self->meta_subscriber, topic != nullptr ? &topic->description : nullptr,
                                             &qos, &kGenericMessageListener, DDS_STATUS_MASK_ALL);
        if (*slot == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, createWhat);
            ok = false;
        } else {
            ok = enableSlot(&(*slot)->entity, enableWhat);
        }
    }
    DDS_DataReaderQos_finalize(&qos);
    return ok;
}

bool createMessageWriter(DDS_Builtin *self, DDS_DomainParticipant *participant, DDS_Publisher *publisher,
                         DDS_Topic *topic,
                         DDS_Boolean (*buildQos)(DDS_Builtin *, DDS_DataWriterQos *, DDS_DomainParticipant *),
                         const char *qosWhat, const char *createWhat, const char *enableWhat, DDS_DataWriter **slot)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    bool ok = buildQos(self, &qos, participant) != DDS_BOOLEAN_FALSE;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, qosWhat);
    } else {
        *slot = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
        if (*slot == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, createWhat);
            ok = false;
        } else {
            ok = enableSlot(&(*slot)->entity, enableWhat);
        }
    }
    DDS_DataWriterQos_finalize(&qos);
    return ok;
}

DDS_ReturnCode_t enableSecureEntitiesI(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(participant);
    if (publisher == nullptr || publisher != self->builtin_publisher) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "builtin publisher");
        return DDS_RETCODE_ERROR;
    }
    if (!enableSlot(&publisher->entity, "built-in publisher") ||
        !createMessageReader(self, participant, self->participant_stateless_message_topic,
                             DDS_Builtin_get_participant_stateless_datareader_qosI,
                             "participant stateless datareader QoS", "participant stateless message data reader",
                             "participant stateless message data reader",
                             &self->participant_stateless_message_reader) ||
        !createMessageWriter(self, participant, publisher, self->participant_stateless_message_topic,
                             DDS_Builtin_get_participant_stateless_datawriter_qosI,
                             "participant stateless datawriter QoS", "participant stateless message data writer",
                             "participant stateless message data writer",
                             &self->participant_stateless_message_writer) ||
        !createMessageReader(
            self, participant, self->participant_volatile_message_secure_topic,
            DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI,
            "participant volatile message secure datareader QoS", "participant volatile message secure data reader",
            "participant volatile message data reader", &self->participant_volatile_message_secure_reader) ||
        !createMessageWriter(
            self, participant, publisher, self->participant_volatile_message_secure_topic,
            DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI,
            "participant volatile message secure datawriter QoS", "participant volatile message secure data writer",
            "participant volatile message data writer", &self->participant_volatile_message_secure_writer)) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_Builtin_create_service_request_datareader(participant, self, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "service request secure data reader");
        return DDS_RETCODE_ERROR;
    }
    if (!enableSlot(&self->secure_service_request_reader->entity, "service request secure data reader")) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_Builtin_create_service_request_datawriter(self, participant, DDS_BOOLEAN_TRUE) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "service request secure data writer");
        return DDS_RETCODE_ERROR;
    }
    if (!enableSlot(&self->secure_service_request_writer->entity, "service request secure data writer")) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Entity *readerEntity(DDS_DataReader *reader)
{
    return reader != nullptr ? &reader->entity : nullptr;
}

DDS_Entity *writerEntity(DDS_DataWriter *writer)
{
    return writer != nullptr ? &writer->entity : nullptr;
}

/* Deletes a present reader through the builtin subscriber and clears its slot. */
bool deleteBuiltinReader(DDS_Builtin *self, DDS_DataReader **slot, const char *what)
{
    if (*slot == nullptr) {
        return true;
    }
    if (DDS_Subscriber_delete_datareader(self->builtin_subscriber, *slot) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, what);
        return false;
    }
    *slot = nullptr;
    return true;
}

DDS_ReturnCode_t deleteBuiltinSubscriberI(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (self->builtin_subscriber == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!deleteBuiltinReader(self, &self->subscription_reader, "built-in subscription data reader") ||
        !deleteBuiltinReader(self, &self->publication_reader, "built-in publication data reader") ||
        !deleteBuiltinReader(self, &self->topic_reader, "built-in topic data reader") ||
        !deleteBuiltinReader(self, &self->participant_reader, "built-in participant data reader")) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DataReader *userReader = self->service_request_user_reader;
    if (userReader != nullptr && DDS_DataReader_is_enabledI(&userReader->entity)) {
        const DDS_ReturnCode_t result = DDS_DataReader_delete_all_remote_writer_queues(userReader);
        if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NOT_ENABLED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s,
                    "service request user data reader remote writer queues");
            return DDS_RETCODE_ERROR;
        }
    }
    if (!deleteBuiltinReader(self, &self->service_request_user_reader, "service request user data reader")) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipant_delete_subscriber(participant, self->builtin_subscriber) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "built-in subscriber");
        return DDS_RETCODE_ERROR;
    }
    self->builtin_subscriber = nullptr;
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_Builtin_enableI(DDS_Builtin *self, DDS_DomainParticipant *participant, DDS_Boolean autoenable)
{
    if (autoenable && !enableAll({{topicEntity(self->subscription_topic), "built-in subscription topic"},
                                  {topicEntity(self->publication_topic), "built-in publication topic"},
                                  {topicEntity(self->topic_topic), "built-in topic topic"},
                                  {topicEntity(self->participant_topic), "built-in participant topic"}})) {
        return DDS_RETCODE_ERROR;
    }
    if (!enableSlot(topicEntity(self->service_request_topic), "built-in service request topic")) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_Builtin_assert_service_request_internal_topics(self, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "internal service request topic");
        return DDS_RETCODE_ERROR;
    }
    if (!enableAll(
            {{topicEntity(self->internal_service_request_topic), "internal service request topic"},
             {topicEntity(self->internal_secure_service_request_topic), "internal secure service request topic"},
             {topicEntity(self->participant_stateless_message_topic), "built-in participant stateless message topic"},
             {topicEntity(self->participant_volatile_message_secure_topic),
              "built-in participant volatile message secure topic"}})) {
        return DDS_RETCODE_ERROR;
    }
    if (autoenable &&
        !enableAll(
            {{self->builtin_subscriber != nullptr ? &self->builtin_subscriber->entity : nullptr, "built-in subscriber"},
             {readerEntity(self->subscription_reader), "built-in subscription data reader"},
             {readerEntity(self->publication_reader), "built-in publication data reader"},
             {readerEntity(self->topic_reader), "built-in topic data reader"},
             {readerEntity(self->participant_reader), "built-in participant data reader"},
             {readerEntity(self->service_request_user_reader), "service request user data reader"}})) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *metaSubscriber = DDS_DomainParticipant_get_builtin_subscriberI(
        participant, &created, &needEnable, DDS_BOOLEAN_TRUE, DDS_BUILTIN_META_SUBSCRIBER_KIND);
    if (metaSubscriber == nullptr || metaSubscriber != self->meta_subscriber) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "builtin meta subscriber");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_Builtin_create_service_request_datareader(participant, self, DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "service request data reader");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_Builtin_create_service_request_datawriter(self, participant, DDS_BOOLEAN_FALSE) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "service request data writer");
        return DDS_RETCODE_ERROR;
    }
    if (!enableAll(
            {{&self->meta_subscriber->entity, "built-in meta subscriber"},
             {readerEntity(self->service_request_reader), "service request data reader"},
             {self->builtin_publisher != nullptr ? &self->builtin_publisher->entity : nullptr, "built-in publisher"},
             {writerEntity(self->service_request_writer), "service request data writer"}})) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_is_security_enabledI(participant)) {
        return DDS_RETCODE_OK;
    }
    return enableSecureEntitiesI(self, participant);
}

DDS_Boolean DDS_Builtin_assert_service_request_internal_topics(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    if (self->internal_service_request_topic == nullptr &&
        DDS_DomainParticipant_create_builtin_topic_disabledI(participant, &needEnable, kInternalServiceRequestTopic) ==
            nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "internal service request topic");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->internal_secure_service_request_topic == nullptr &&
        DDS_DomainParticipant_is_security_enabledI(participant) &&
        DDS_DomainParticipant_create_builtin_topic_disabledI(participant, &needEnable,
                                                             kInternalSecureServiceRequestTopic) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "internal secure service request topic");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_create_service_request_datareader(DDS_DomainParticipant *participant, DDS_Builtin *self,
                                                          DDS_Boolean secure)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    if (!DDS_Builtin_get_service_request_datareader_qosI(secure, participant, &qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "service request datareader qos");
        DDS_DataReaderQos_finalize(&qos);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Topic *topic = secure ? self->internal_secure_service_request_topic : self->internal_service_request_topic;
    DDS_DataReader **slot = secure ? &self->secure_service_request_reader : &self->service_request_reader;
    *slot = DDS_Subscriber_create_datareader(self->meta_subscriber, topic != nullptr ? &topic->description : nullptr,
                                             &qos, &kServiceRequestListener, DDS_STATUS_MASK_ALL);
    DDS_DataReaderQos_finalize(&qos);
    if (*slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                secure ? "service request secure data reader" : "service request data reader");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(DDS_Builtin *self, DDS_DomainParticipant *participant,
                                                              DDS_Boolean secure)
{
    DDS_DataWriter **slot = secure ? &self->secure_service_request_writer : &self->service_request_writer;
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    DDS_Publisher *publisher = nullptr;
    if (!DDS_Builtin_get_service_request_datawriter_qosI(self, &qos, participant, secure)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "writer qos");
    } else if ((publisher = DDS_DomainParticipant_get_builtin_publisher(participant)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "builtin publisher");
    } else if (!DDS_Builtin_assert_service_request_internal_topics(self, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "internal service request topic");
    } else if (!secure) {
        *slot = DDS_Publisher_create_datawriter(publisher, self->internal_service_request_topic, &qos,
                                                &kServiceRequestWriterListener, DDS_STATUS_MASK_ALL);
        if (*slot == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "service request data writer");
        }
    } else if (!DDS_DomainParticipant_is_security_enabledI(participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "security is not enabled");
    } else {
        *slot = DDS_Publisher_create_datawriter(publisher, self->internal_secure_service_request_topic, &qos,
                                                &kServiceRequestWriterListener, DDS_STATUS_MASK_ALL);
        if (*slot == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "service request secure data writer");
        }
    }
    DDS_DataWriterQos_finalize(&qos);
    return *slot;
}

DDS_ReturnCode_t DDS_Builtin_delete_non_user_entities(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (self->meta_subscriber != nullptr) {
        if (DDS_Subscriber_delete_contained_entities(self->meta_subscriber) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "meta-subscriber contained entities");
            return DDS_RETCODE_ERROR;
        }
        self->service_request_reader = nullptr;
        self->secure_service_request_reader = nullptr;
        self->participant_stateless_message_reader = nullptr;
        self->participant_volatile_message_secure_reader = nullptr;
        if (DDS_DomainParticipant_delete_subscriber(participant, self->meta_subscriber) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "built-in meta-subscriber");
            return DDS_RETCODE_ERROR;
        }
        self->meta_subscriber = nullptr;
    }
    if (self->builtin_publisher != nullptr) {
        if (DDS_Publisher_delete_contained_entities(self->builtin_publisher) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "builtin publisher contained entities");
            return DDS_RETCODE_ERROR;
        }
        self->service_request_writer = nullptr;
        self->secure_service_request_writer = nullptr;
        self->participant_stateless_message_writer = nullptr;
        self->participant_volatile_message_secure_writer = nullptr;
        if (DDS_DomainParticipant_delete_publisher(participant, self->builtin_publisher) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "built-in publisher");
            return DDS_RETCODE_ERROR;
        }
        self->builtin_publisher = nullptr;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Builtin_shutdownI(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    if (DDS_Builtin_delete_non_user_entities(self, participant) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "non-user entities");
        return DDS_RETCODE_ERROR;
    }
    if (deleteBuiltinSubscriberI(self, participant) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    const struct {
        DDS_Topic **slot;
        const char *what;
    } topics[] = {
        {&self->subscription_topic, "built-in subscription topic"},
        {&self->publication_topic, "built-in publication topic"},
        {&self->topic_topic, "built-in topic topic"},
        {&self->participant_topic, "built-in participant topic"},
        {&self->service_request_topic, "service request topic"},
        {&self->internal_service_request_topic, "internal service request topic"},
        {&self->internal_secure_service_request_topic, "internal secure service request topic"},
        {&self->participant_stateless_message_topic, "participant stateless message topic"},
        {&self->participant_volatile_message_secure_topic, "participant volatile message secure topic"},
    };
    for (const auto &topic : topics) {
        if (*topic.slot == nullptr) {
            continue;
        }
        if (DDS_DomainParticipant_delete_topic(participant, *topic.slot) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, topic.what);
            return DDS_RETCODE_ERROR;
        }
        *topic.slot = nullptr;
    }
    return DDS_RETCODE_OK;
}
