#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/FactoryLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* A provider lookup over untyped QoS: (provider, qos, library, profile, topic). */
typedef DDS_ReturnCode_t (*DDS_DomainParticipantFactoryLookupFunction)(DDS_QosProvider *provider, void *qos,
                                                                       const char *libraryName,
                                                                       const char *profileName,
                                                                       const char *topicName);

static DDS_ReturnCode_t DDS_DomainParticipantFactory_lookupI(DDS_DomainParticipantFactory *self,
                                                             DDS_DomainParticipantFactoryLookupFunction lookup,
                                                             void *qos, const char *libraryName,
                                                             const char *profileName, const char *topicName,
                                                             const char *methodName)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = lookup(self->qosProvider, qos, libraryName, profileName, topicName);
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_publisher_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                             DDS_PublisherQos *qos,
                                                                             const char *libraryName,
                                                                             const char *profileName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *) {
            return DDS_QosProvider_get_publisher_qos_from_profile(provider, static_cast<DDS_PublisherQos *>(out),
                                                                  library, profile);
        },
        qos, libraryName, profileName, nullptr, __func__);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                              DDS_SubscriberQos *qos,
                                                                              const char *libraryName,
                                                                              const char *profileName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *) {
            return DDS_QosProvider_get_subscriber_qos_from_profile(provider, static_cast<DDS_SubscriberQos *>(out),
                                                                   library, profile);
        },
        qos, libraryName, profileName, nullptr, __func__);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_TopicQos *qos, const char *libraryName, const char *profileName,
    const char *topicName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *topic) {
            return DDS_QosProvider_get_topic_qos_from_profile(provider, static_cast<DDS_TopicQos *>(out), library,
                                                              profile, topic);
        },
        qos, libraryName, profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataWriterQos *qos, const char *libraryName, const char *profileName,
    const char *topicName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *topic) {
            return DDS_QosProvider_get_datawriter_qos_from_profile(provider, static_cast<DDS_DataWriterQos *>(out),
                                                                   library, profile, topic);
        },
        qos, libraryName, profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataReaderQos *qos, const char *libraryName, const char *profileName,
    const char *topicName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *topic) {
            return DDS_QosProvider_get_datareader_qos_from_profile(provider, static_cast<DDS_DataReaderQos *>(out),
                                                                   library, profile, topic);
        },
        qos, libraryName, profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                               DDS_DomainParticipantQos *qos,
                                                                               const char *libraryName,
                                                                               const char *profileName)
{
    return DDS_DomainParticipantFactory_lookupI(
        self,
        [](DDS_QosProvider *provider, void *out, const char *library, const char *profile, const char *) {
            return DDS_QosProvider_get_participant_qos_from_profile(
                provider, static_cast<DDS_DomainParticipantQos *>(out), library, profile);
        },
        qos, libraryName, profileName, nullptr, __func__);
}
