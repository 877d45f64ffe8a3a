#ifndef QEL_DDS_FACTORY_QOSPROVIDER_H
#define QEL_DDS_FACTORY_QOSPROVIDER_H

#include <stdint.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/xml/Object.h"
#include "dds/xml/Parser.h"
#include "osapi/File.h"

struct DDS_DomainParticipantQos;
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

/*
 * Owner of the process's tree of QoS profiles: where profiles come from,
 * the order they are loaded in (every source into one <dds> root, all or
 * nothing), which profile is the default, and the lookup of a profile's QoS.
 */
struct DDS_QosProvider {
    DDS_ProfileQosPolicy profilePolicy; /* a private deep copy */
    DDS_XMLParser *parser;
    DDS_XMLObject *root;                /* null when nothing is loaded */
    char *defaultLibraryName;
    char *defaultProfileLibraryName;
    char *defaultProfileName;
    /* The files the loaded tree was read from, by identity, so that no one overwrites them unknowingly. */
    QELOsapiFileIdentity *loadedFiles;
    int32_t loadedFileCount;
    int32_t loadedFileMaximum;
    /* Of those, the profile documents parsed whole, so that a document two sources name is read once. */
    QELOsapiFileIdentity *parsedDocuments;
    int32_t parsedDocumentCount;
    int32_t parsedDocumentMaximum;
};

/* Longest environment value or profile path accepted, in characters. */
#define DDS_QOS_PROVIDER_PATH_MAX 4095

DDS_QosProvider *DDS_QosProvider_new(const DDS_ProfileQosPolicy *policy);
DDS_Boolean DDS_QosProvider_initialize(DDS_QosProvider *self, const DDS_ProfileQosPolicy *policy);
void DDS_QosProvider_finalize(DDS_QosProvider *self);
void DDS_QosProvider_delete(DDS_QosProvider *self);
DDS_ReturnCode_t DDS_QosProvider_set_profile_policy(DDS_QosProvider *self, const DDS_ProfileQosPolicy *policy);
DDS_Boolean DDS_QosProvider_has_root(const DDS_QosProvider *self);
DDS_XMLObject *DDS_QosProvider_get_root(const DDS_QosProvider *self);
DDS_XMLObject *DDS_QosProvider_get_default_profile(const DDS_QosProvider *self);

/* 0, or the code of the first failing source (1 parse or URL error, 5 out of memory); nothing stays loaded then. */
DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload);
void DDS_QosProvider_unload_profilesI(DDS_QosProvider *self);

const DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(DDS_QosProvider *self);
/* flags (two words): whether the XML set entity_factory, whether it set logging. */
const DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(DDS_QosProvider *self,
                                                                                           int32_t *flags);

/* Sources: 0 on success or when the source is absent. */
DDS_ReturnCode_t DDS_QosProvider_load_builtin_profilesI(DDS_XMLParser *parser, DDS_XMLObject **root);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_resource_dirI(DDS_QosProvider *self);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_env_varI(DDS_QosProvider *self);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_current_dirI(DDS_QosProvider *self);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_policyI(DDS_QosProvider *self);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_sequenceI(DDS_QosProvider *self, DDS_StringSeq *urls);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_listI(DDS_QosProvider *self, const char *text);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_groupI(DDS_QosProvider *self, const char *element);
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_string_sequenceI(DDS_QosProvider *self, DDS_StringSeq *pieces);
/* found: whether the URL named a document that exists (a "str://" document always does). */
DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_urlI(DDS_QosProvider *self, DDS_Boolean *found,
                                                         const char *url);
/* The file path a non-"str://" URL names. A leading '/' is dropped only before a drive letter ("/C:"). */
const char *DDS_QosProvider_get_url_pathI(const char *url);

/* Whether path names (by any spelling or link) a file the loaded profiles were read from. */
DDS_Boolean DDS_QosProvider_is_loaded_fileI(const DDS_QosProvider *self, const char *path);
/* Remembers the file at path as loaded, a profile document parsed whole; false when there was no room to. */
DDS_Boolean DDS_QosProvider_remember_loaded_fileI(DDS_QosProvider *self, const char *path);
/* Whether path names (by any spelling or link) a profile document the loaded tree already holds. */
DDS_Boolean DDS_QosProvider_is_parsed_documentI(const DDS_QosProvider *self, const char *path);
/* Remembers as loaded every file the last parse read, the files it included too; false when there was no room. */
DDS_Boolean DDS_QosProvider_remember_read_filesI(DDS_QosProvider *self);

/* Lookup of a profile (or a bare QoS element, or a type) by library and profile name. */
DDS_XMLObject *DDS_QosProvider_get_profile_xml_objectI(DDS_QosProvider *self, const char *libraryName,
                                                       const char *profileName);
DDS_XMLObject *DDS_QosProvider_find_profile_object(DDS_QosProvider *self, const char *libraryName,
                                                   const char *profileName);

DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                  DDS_DomainParticipantQos *qos,
                                                                  const char *libraryName, const char *profileName);
DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self, DDS_PublisherQos *qos,
                                                                const char *libraryName, const char *profileName);
DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self, DDS_SubscriberQos *qos,
                                                                 const char *libraryName, const char *profileName);
DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self, DDS_TopicQos *qos,
                                                            const char *libraryName, const char *profileName,
                                                            const char *topicName);
DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self, DDS_DataWriterQos *qos,
                                                                 const char *libraryName, const char *profileName,
                                                                 const char *topicName);
DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self, DDS_DataReaderQos *qos,
                                                                 const char *libraryName, const char *profileName,
                                                                 const char *topicName);

#endif
