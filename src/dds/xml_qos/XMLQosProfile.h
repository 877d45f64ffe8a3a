#ifndef QEL_DDS_XML_QOS_XMLQOSPROFILE_H
#define QEL_DDS_XML_QOS_XMLQOSPROFILE_H

#include "dds/xml/Object.h"
#include "dds/xml_qos/XMLQos.h"

/* One <qos_profile>: a group of QoS elements that may inherit from other profiles or elements. */
struct DDS_XMLQosProfile {
    QELXMLObject base;
    DDS_Octet isDefaultQos;
    DDS_XMLObjectNodeList baseList; /* the base_name attribute's object first, then <element> entries */
    /* Set once its end tag fixed its bases and elements: only then may its walks be remembered. */
    DDS_Octet finished;
    /*
     * The walk generation in which everything a lookup from it may go on to
     * was seen to be such a profile too (0: never): see DDS_XMLQosProfile_seal.
     */
    uint64_t sealedGeneration;
};

DDS_XMLObject *DDS_XMLQosProfile_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLQosProfile_initialize(DDS_XMLQosProfile *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *baseName,
                                         DDS_Boolean isDefaultQos, DDS_Boolean isDefaultParticipantFactoryProfile);
void DDS_XMLQosProfile_delete(DDS_XMLObject *self);
void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text, QELXMLContext *context);

/* Save handler: the profile's start tag, its elements, its end tag. */
void DDS_XMLQosProfile_save(DDS_XMLObject *self, QELXMLSaveContext *context);

/* The profile, or NULL when the object is not a <qos_profile>. */
DDS_XMLQosProfile *DDS_XMLQosProfile_narrow(DDS_XMLObject *object);

/* The profile's element of a tag for a topic name (NULL: none), as inheritance chooses it. */
DDS_XMLQos *DDS_XMLQosProfile_findQos(DDS_XMLQosProfile *self, const char *tag, const char *topicName,
                                      DDS_Boolean allowTopic);
/* The same for the kind of a tag (DDS_XMLQos_kindOfTag), -1 for a tag of no kind. */
DDS_XMLQos *DDS_XMLQosProfile_findQosOfKind(DDS_XMLQosProfile *self, int32_t kind, const char *topicName,
                                            DDS_Boolean allowTopic);
/* Whether a topic filter takes the name: as a pattern, or as the same text. */
DDS_Boolean DDS_XMLQos_topicFilterMatches(const char *filter, const char *topicName);
DDS_Boolean DDS_XMLQosProfile_populate_ancestors(DDS_XMLQosProfile *self, DDS_XMLObjectNodeList *list,
                                                 const char *tag, const char *topicName, DDS_Boolean allowTopic,
                                                 int32_t inherit);

/*
 * Lookups: the QoS of a kind for a topic name (NULL: none), a pointer into
 * the tree that the caller copies. isDefault (optional) tells whether the
 * answer is the library default of the kind. NULL only for a NULL profile.
 */
const DDS_DomainParticipantQos *DDS_XMLQosProfile_get_participant_dds_qos_filtered(DDS_XMLQosProfile *self,
                                                                                   DDS_Boolean *isDefault,
                                                                                   const char *topicName);
const DDS_TopicQos *DDS_XMLQosProfile_get_topic_dds_qos_filtered(DDS_XMLQosProfile *self, DDS_Boolean *isDefault,
                                                                 const char *topicName);
const DDS_PublisherQos *DDS_XMLQosProfile_get_publisher_dds_qos_filtered(DDS_XMLQosProfile *self,
                                                                         DDS_Boolean *isDefault,
                                                                         const char *topicName);
const DDS_SubscriberQos *DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(DDS_XMLQosProfile *self,
                                                                           DDS_Boolean *isDefault,
                                                                           const char *topicName);
const DDS_DataWriterQos *DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(DDS_XMLQosProfile *self,
                                                                           DDS_Boolean *isDefault,
                                                                           const char *topicName);
const DDS_DataReaderQos *DDS_XMLQosProfile_get_datareader_dds_qos_filtered(DDS_XMLQosProfile *self,
                                                                           DDS_Boolean *isDefault,
                                                                           const char *topicName);
/* flags (optional): {entityFactorySet, loggingSet} of the element found; untouched for the default. */
const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(
    DDS_XMLQosProfile *self, int32_t *flags, DDS_Boolean *isDefault, const char *topicName);

const DDS_DomainParticipantQos *DDS_XMLQosProfile_get_participant_dds_qos(DDS_XMLQosProfile *self,
                                                                          DDS_Boolean *isDefault);
const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos(DDS_XMLQosProfile *self,
                                                                                         int32_t *flags,
                                                                                         DDS_Boolean *isDefault);
const DDS_PublisherQos *DDS_XMLQosProfile_get_publisher_dds_qos(DDS_XMLQosProfile *self, DDS_Boolean *isDefault);
const DDS_SubscriberQos *DDS_XMLQosProfile_get_subscriber_dds_qos(DDS_XMLQosProfile *self,
                                                                  DDS_Boolean *isDefault);

/* A QoS element merged from the profile's bases for the tag and topic name, kept as a child; NULL if none. */
DDS_XMLQos *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLQosProfile *self, const char *tag,
                                                           const char *topicName);

#endif
