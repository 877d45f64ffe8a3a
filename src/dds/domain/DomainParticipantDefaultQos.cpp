#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantMutexI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosCommon.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

DDS_Boolean DDS_DefaultQos_checkArgumentsI(const void *self, const void *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* Frees the caller's names, then copies the participant's when its reference is set. */
DDS_ReturnCode_t DDS_DefaultQos_copyProfileInfoI(const DDS_DomainParticipantQosProfileReference &reference,
                                                 DDS_Boolean *isSet, char **libraryName, char **profileName)
{
    *isSet = reference.set;
    DDS_String_free(*libraryName);
    *libraryName = nullptr;
    DDS_String_free(*profileName);
    *profileName = nullptr;
    if (!reference.set) {
        return DDS_RETCODE_OK;
    }
    *libraryName = DDS_String_dup(reference.library_name);
    if (*libraryName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    *profileName = DDS_String_dup(reference.profile_name);
    if (*profileName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "profile name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (self->factory == nullptr) {
        self->factory = DDS_DomainParticipantFactory_get_instance();
    }
    return self->factory;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self, DDS_PublisherQos *qos)
{
    if (!DDS_DefaultQos_checkArgumentsI(self, qos)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, "Pub");
    return DDS_DomainParticipant_under_mutexI(self, DDS_RETCODE_ERROR,
                                              [&] { return DDS_PublisherQos_copy(qos, &self->defaultPublisherQos); });
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                 const DDS_PublisherQos *qos)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_SET_DEFAULT_QOS_s, "Pub");
    if (!DDS_DefaultQos_checkArgumentsI(self, qos)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PublisherQos defaults = DDS_PublisherQos_INITIALIZER;
    if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
        DDS_PublisherQos_get_defaultI(&defaults);
        qos = &defaults;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!DDS_PublisherQos_is_consistentI(qos, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else if (!qos->asynchronous_publisher.disable_asynchronous_batch &&
               qos->asynchronous_publisher.asynchronous_batch_blocking_kind != DDS_SEMAPHORE_BLOCKING_KIND) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "batch blocking kind");
        result = DDS_RETCODE_UNSUPPORTED;
    } else {
        DDS_PublisherQos staged = DDS_PublisherQos_INITIALIZER;
        result = DDS_DomainParticipant_under_mutexI(self, DDS_RETCODE_ERROR, [&] {
            return DDS_EntityQos_replaceI(&self->defaultPublisherQos, &staged, qos, DDS_PublisherQos_copy,
                                          DDS_PublisherQos_finalize);
        });
    }
    DDS_PublisherQos_finalize(&defaults);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self, DDS_SubscriberQos *qos)
{
    if (!DDS_DefaultQos_checkArgumentsI(self, qos)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, "Sub");
    return DDS_DomainParticipant_under_mutexI(self, DDS_RETCODE_ERROR,
                                              [&] { return DDS_SubscriberQos_copy(qos, &self->defaultSubscriberQos); });
}

DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                  const DDS_SubscriberQos *qos)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_SET_DEFAULT_QOS_s, "Sub");
    if (!DDS_DefaultQos_checkArgumentsI(self, qos)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_SubscriberQos defaults = DDS_SubscriberQos_INITIALIZER;
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        DDS_SubscriberQos_get_defaultI(&defaults);
        qos = &defaults;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!DDS_SubscriberQos_is_consistentI(qos, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else {
        DDS_SubscriberQos staged = DDS_SubscriberQos_INITIALIZER;
        result = DDS_DomainParticipant_under_mutexI(self, DDS_RETCODE_ERROR, [&] {
            return DDS_EntityQos_replaceI(&self->defaultSubscriberQos, &staged, qos, DDS_SubscriberQos_copy,
                                          DDS_SubscriberQos_finalize);
        });
    }
    DDS_SubscriberQos_finalize(&defaults);
    return result;
}

/*
 * One kind's default QoS for a topic name: from the default profile recorded
 * at creation, whose topic filters choose the element, else the stored default.
 */
template <typename Qos>
static DDS_ReturnCode_t DDS_DomainParticipant_getDefaultQosForTopicI(
    DDS_DomainParticipant *self, Qos *qos, const char *topicName,
    const DDS_DomainParticipantQosProfileReference &profile,
    DDS_ReturnCode_t (*fromProfile)(DDS_DomainParticipantFactory *, Qos *, const char *, const char *, const char *),
    const char *profileFailure, DDS_ReturnCode_t (*copy)(Qos *, const Qos *), const Qos *stored, const char *kind)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    if (!DDS_DefaultQos_checkArgumentsI(self, qos)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (profile.set) {
        DDS_ReturnCode_t result = fromProfile(factory, qos, profile.library_name, profile.profile_name, topicName);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, profileFailure);
        }
        return result;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, kind);
    return copy(qos, stored);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                          DDS_TopicQos *qos, const char *topicName)
{
    return DDS_DomainParticipant_getDefaultQosForTopicI(
        self, qos, topicName,
        self != nullptr ? self->defaultTopicQosProfile : DDS_DomainParticipantQosProfileReference{},
        DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name, "topic qos from profile with topic name",
        DDS_TopicQos_copy, self != nullptr ? &self->defaultTopicQos : nullptr, "Topic");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                               DDS_DataWriterQos *qos,
                                                                               const char *topicName)
{
    return DDS_DomainParticipant_getDefaultQosForTopicI(
        self, qos, topicName,
        self != nullptr ? self->defaultDataWriterQosProfile : DDS_DomainParticipantQosProfileReference{},
        DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name,
        "datawriter qos from profile with topic name", DDS_DataWriterQos_copy,
        self != nullptr ? &self->defaultDataWriterQos : nullptr, "Writer");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                               DDS_DataReaderQos *qos,
                                                                               const char *topicName)
{
    return DDS_DomainParticipant_getDefaultQosForTopicI(
        self, qos, topicName,
        self != nullptr ? self->defaultDataReaderQosProfile : DDS_DomainParticipantQosProfileReference{},
        DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name,
        "datareader qos from profile with topic name", DDS_DataReaderQos_copy,
        self != nullptr ? &self->defaultDataReaderQos : nullptr, "Reader");
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self, DDS_DataWriterQos *qos)
{
    return DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self, DDS_DataReaderQos *qos)
{
    return DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                                DDS_Boolean *isSet, char **libraryName,
                                                                                char **profileName)
{
    return DDS_DefaultQos_copyProfileInfoI(self->defaultDataWriterQosProfile, isSet, libraryName, profileName);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                                DDS_Boolean *isSet, char **libraryName,
                                                                                char **profileName)
{
    return DDS_DefaultQos_copyProfileInfoI(self->defaultDataReaderQosProfile, isSet, libraryName, profileName);
}
