#include <string.h>

#include "dds/factory/FactoryLog.h"
#include "dds/factory/QosProvider.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* Which objects a container of the root may name. */
struct DDS_QosProviderContainerRow {
    const char *containerTags[2];
    const char *objectTags[9];
};

static const DDS_QosProviderContainerRow DDS_QOS_PROVIDER_CONTAINERS[] = {
    {{"qos_library", nullptr},
     {"qos_profile", "participant_qos", "publisher_qos", "subscriber_qos", "topic_qos", "datawriter_qos",
      "writer_qos", "datareader_qos", "reader_qos"}},
    {{"type_library", "types"}, {"struct", "union", "enum", "valuetype", "sparse_valuetype"}},
};

static DDS_Boolean DDS_QosProvider_tagInI(const char *tag, const char *const *tags, size_t count)
{
    for (size_t i = 0; i < count && tags[i] != nullptr; ++i) {
        if (strcmp(tag, tags[i]) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_XMLObject *DDS_QosProvider_find_profile_object(DDS_QosProvider *self, const char *libraryName,
                                                   const char *profileName)
{
    if (self == nullptr || self->root == nullptr || libraryName == nullptr || profileName == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *library = DDS_XMLObject_lookup(self->root, libraryName);
    if (library == nullptr) {
        return nullptr;
    }
    const char *libraryTag = DDS_XMLObject_get_tag_name(library);
    const DDS_QosProviderContainerRow *mode = nullptr;
    for (const DDS_QosProviderContainerRow &row : DDS_QOS_PROVIDER_CONTAINERS) {
        if (libraryTag != nullptr && DDS_QosProvider_tagInI(libraryTag, row.containerTags, 2)) {
            mode = &row;
            break;
        }
    }
    if (mode == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *object = DDS_XMLObject_lookup(library, profileName);
    if (object == nullptr) {
        return nullptr;
    }
    const char *objectTag = DDS_XMLObject_get_tag_name(object);
    return objectTag != nullptr && DDS_QosProvider_tagInI(objectTag, mode->objectTags, 9) ? object : nullptr;
}

DDS_XMLObject *DDS_QosProvider_get_profile_xml_objectI(DDS_QosProvider *self, const char *libraryName,
                                                       const char *profileName)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (self->root == nullptr && DDS_QosProvider_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return nullptr;
    }
    if (profileName == nullptr) {
        profileName = self->defaultProfileName;
        libraryName = self->defaultProfileLibraryName;
        if (profileName == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_NOT_FOUND_s, "profile");
            return nullptr;
        }
    }
    if (libraryName == nullptr) {
        libraryName = self->defaultLibraryName;
        if (libraryName == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    DDS_XMLObject *object = DDS_QosProvider_find_profile_object(self, libraryName, profileName);
    if (object == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_PROFILE_NOT_FOUND_ss, libraryName, profileName);
    }
    return object;
}

/* The operations of one QoS kind, over untyped QoS records. */
struct DDS_QosProviderKindRow {
    const char *elementTags[2];
    const void *(*fromProfile)(DDS_XMLQosProfile *profile, const char *topicName);
    const void *(*fromElement)(DDS_XMLObject *element);
    void (*initialize)(void *qos);
    void (*getDefault)(void *qos);
    DDS_ReturnCode_t (*copy)(void *out, const void *in);
    void (*finalize)(void *qos);
};

#define DDS_QOS_PROVIDER_KIND_ROW(TYPE, TAG0, TAG1, PROFILE_GET, ELEMENT_GET)                                  \
    {{TAG0, TAG1},                                                                                            \
     PROFILE_GET,                                                                                             \
     [](DDS_XMLObject *element) -> const void * { return ELEMENT_GET(element); },                             \
     [](void *qos) {                                                                                          \
         *static_cast<TYPE *>(qos) = TYPE##_INITIALIZER;                                                      \
         TYPE##_initialize(static_cast<TYPE *>(qos));                                                         \
     },                                                                                                       \
     [](void *qos) { TYPE##_get_defaultI(static_cast<TYPE *>(qos)); },                                         \
     [](void *out, const void *in) { return TYPE##_copy(static_cast<TYPE *>(out), static_cast<const TYPE *>(in)); }, \
     [](void *qos) { TYPE##_finalize(static_cast<TYPE *>(qos)); }}

enum DDS_QosProviderKind {
    DDS_QOS_PROVIDER_KIND_TOPIC,
    DDS_QOS_PROVIDER_KIND_PUBLISHER,
    DDS_QOS_PROVIDER_KIND_SUBSCRIBER,
    DDS_QOS_PROVIDER_KIND_DATAWRITER,
    DDS_QOS_PROVIDER_KIND_DATAREADER,
    DDS_QOS_PROVIDER_KIND_PARTICIPANT
};

static const DDS_QosProviderKindRow DDS_QOS_PROVIDER_KINDS[] = {
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_TopicQos, "topic_qos", nullptr,
        [](DDS_XMLQosProfile *profile, const char *topicName) -> const void * {
            return DDS_XMLQosProfile_get_topic_dds_qos_filtered(profile, nullptr, topicName);
        },
        DDS_XMLTopicQos_get_dds_qos),
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_PublisherQos, "publisher_qos", nullptr,
        [](DDS_XMLQosProfile *profile, const char *) -> const void * {
            return DDS_XMLQosProfile_get_publisher_dds_qos(profile, nullptr);
        },
        DDS_XMLPublisherQos_get_dds_qos),
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_SubscriberQos, "subscriber_qos", nullptr,
        [](DDS_XMLQosProfile *profile, const char *) -> const void * {
            return DDS_XMLQosProfile_get_subscriber_dds_qos(profile, nullptr);
        },
        DDS_XMLSubscriberQos_get_dds_qos),
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_DataWriterQos, "datawriter_qos", "writer_qos",
        [](DDS_XMLQosProfile *profile, const char *topicName) -> const void * {
            return DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile, nullptr, topicName);
        },
        DDS_XMLDataWriterQos_get_dds_qos),
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_DataReaderQos, "datareader_qos", "reader_qos",
        [](DDS_XMLQosProfile *profile, const char *topicName) -> const void * {
            return DDS_XMLQosProfile_get_datareader_dds_qos_filtered(profile, nullptr, topicName);
        },
        DDS_XMLDataReaderQos_get_dds_qos),
    DDS_QOS_PROVIDER_KIND_ROW(
        DDS_DomainParticipantQos, "participant_qos", nullptr,
        [](DDS_XMLQosProfile *profile, const char *) -> const void * {
            return DDS_XMLQosProfile_get_participant_dds_qos(profile, nullptr);
        },
        DDS_XMLParticipantQos_get_dds_qos),
};

/* The local QoS of any kind. */
union DDS_QosProviderAnyQos {
    DDS_TopicQos topic;
    DDS_PublisherQos publisher;
    DDS_SubscriberQos subscriber;
    DDS_DataWriterQos datawriter;
    DDS_DataReaderQos datareader;
    DDS_DomainParticipantQos participant;
};

static DDS_ReturnCode_t DDS_QosProvider_get_qos_from_profileI(DDS_QosProvider *self, DDS_QosProviderKind kind,
                                                              void *qos, const char *libraryName,
                                                              const char *profileName, const char *topicName,
                                                              const char *methodName)
{
    const DDS_QosProviderKindRow &row = DDS_QOS_PROVIDER_KINDS[kind];
    DDS_QosProviderAnyQos *localQos = nullptr;
    QELOsapiHeap_allocateStructure(&localQos, union DDS_QosProviderAnyQos);
    if (localQos == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_OUT_OF_RESOURCES_s, "local qos");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    row.initialize(localQos);
    DDS_XMLObject *object = DDS_QosProvider_get_profile_xml_objectI(self, libraryName, profileName);
    if (object == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_FACTORY_LOG_PROFILE_NOT_FOUND_ss,
                      libraryName != nullptr ? libraryName : "(null)", profileName != nullptr ? profileName : "(null)");
        row.finalize(localQos);
        QELOsapiHeap_freeStructure(localQos);
        return DDS_RETCODE_ERROR;
    }
    const void *chosen = nullptr;
    DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(object);
    if (profile != nullptr) {
        chosen = row.fromProfile(profile, topicName);
    } else {
        const char *tag = DDS_XMLObject_get_tag_name(object);
        if (tag != nullptr && DDS_QosProvider_tagInI(tag, row.elementTags, 2)) {
            chosen = row.fromElement(object);
        } else {
            /* A bare element of another kind, or a type, answers with the kind's library defaults. */
            row.getDefault(localQos);
            chosen = localQos;
        }
    }
    DDS_ReturnCode_t result = row.copy(qos, chosen);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s, "qos copy failure");
    }
    row.finalize(localQos);
    QELOsapiHeap_freeStructure(localQos);
    return result;
}

DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self, DDS_TopicQos *qos,
                                                            const char *libraryName, const char *profileName,
                                                            const char *topicName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_TOPIC, qos, libraryName,
                                                 profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self, DDS_PublisherQos *qos,
                                                                const char *libraryName, const char *profileName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_PUBLISHER, qos,
                                                 libraryName, profileName, nullptr, __func__);
}

DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self, DDS_SubscriberQos *qos,
                                                                 const char *libraryName, const char *profileName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_SUBSCRIBER, qos,
                                                 libraryName, profileName, nullptr, __func__);
}

DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self, DDS_DataWriterQos *qos,
                                                                 const char *libraryName, const char *profileName,
                                                                 const char *topicName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_DATAWRITER, qos,
                                                 libraryName, profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self, DDS_DataReaderQos *qos,
                                                                 const char *libraryName, const char *profileName,
                                                                 const char *topicName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_DATAREADER, qos,
                                                 libraryName, profileName, topicName, __func__);
}

DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                  DDS_DomainParticipantQos *qos,
                                                                  const char *libraryName, const char *profileName)
{
    return DDS_QosProvider_get_qos_from_profileI(self, DDS_QOS_PROVIDER_KIND_PARTICIPANT, qos,
                                                 libraryName, profileName, nullptr, __func__);
}
