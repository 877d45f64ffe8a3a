#ifndef QEL_DDS_DOMAIN_DATAWRITER_H
#define QEL_DDS_DOMAIN_DATAWRITER_H

#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/infrastructure/Cookie.h"
#include "dds/qos/DataWriterQos.h"

struct DDS_Publisher;
struct DDS_Topic;
struct DDS_TopicDescription;
struct PRESLocalEndpoint;
struct PRESPsWriteCookie;
struct PRESPsWriteParams;
struct HUVA_WriterHistory_OriginalWriterInfo;

/*
 * A local writer. The presentation layer reserves the record as the user
 * object of its writer; the application's storage follows it at the data
 * writer alignment of the participant's user-object settings.
 */
struct DDS_DataWriter {
    DDS_Entity entity;
    PRESLocalEndpoint *presentation_writer;
    DDS_Publisher *publisher;
    DDS_Topic *topic;
    DDS_DataWriterListener listener;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_MultiChannelQosPolicy multi_channel;
    /* Compiled channel filters: all zero when there are none. */
    void *channel_filter;
    void *channel_filter_data;
    DDS_Long channel_expression_count;
    void *channel_expressions; /* heap array, 16 octets an entry */
    DDS_Octet vendor_specific;
    DDS_Octet builtin_entity;
    DDS_Octet special_object_id;
    DDS_Octet created;
    void *monitoring;
};

/* Where the QoS of a new writer comes from; compared by address only. */
extern const DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT;
extern const DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS;

DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                                const DDS_DataWriterListener *listener, DDS_StatusMask mask);
DDS_DataWriter *DDS_Publisher_create_datawriter_disabledI(DDS_Publisher *self, DDS_Boolean *needEnable,
                                                          DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                                          const DDS_DataWriterListener *listener, DDS_StatusMask mask);
DDS_DataWriter *DDS_DataWriter_createI(DDS_Boolean *needEnable, DDS_Publisher *publisher, DDS_Topic *topic,
                                       const DDS_DataWriterQos *qos, const DDS_DataWriterListener *listener,
                                       DDS_StatusMask mask, void *monitoring);
PRESLocalEndpoint *DDS_DataWriter_create_presentation_writerI(DDS_Topic *topic, DDS_Publisher *publisher,
                                                              DDS_Boolean *autoEnable, const DDS_DataWriterQos *qos,
                                                              const DDS_DataWriterListener *listener,
                                                              DDS_StatusMask mask);
/* rtps_object_id << 8 with the entity-kind octet the key kind and the protocol flags select; 0 on failure. */
DDS_UnsignedLong DDS_DataWriter_generateUserObjectId(DDS_Topic *topic, const DDS_DataWriterProtocolQosPolicy *protocol);
DDS_ReturnCode_t DDS_DataWriter_enableI(DDS_Entity *entity);
/* Destroys the presentation writer; the record goes with it. NULL: 0. */
DDS_ReturnCode_t DDS_DataWriter_destroyI(DDS_DataWriter *writer);
DDS_StatusMask DDS_DataWriter_get_status_changesI(DDS_Entity *entity);
DDS_Boolean DDS_DataWriter_is_enabledI(DDS_Entity *entity);
DDS_InstanceHandle_t *DDS_DataWriter_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity);
DDS_Boolean DDS_DataWriter_is_createdI(const DDS_DataWriter *writer);
DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self);
DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self);
DDS_ReturnCode_t DDS_DataWriter_get_listenerXI(DDS_DataWriter *self, DDS_DataWriterListener *listener);
DDS_DataWriter *DDS_DataWriter_from_entityI(DDS_Entity *entity);
/* The writer a presentation endpoint carries as its user object, or NULL. */
DDS_DataWriter *DDS_DataWriter_from_presentation_writerI(PRESLocalEndpoint *endpoint);
/* Whether the publisher holds the writer, and the deletion through the publisher. */
DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *writer);
/* Releases the record's own policy copies. */
void DDS_DataWriter_release_policiesI(DDS_DataWriter *writer);
/* The factory's release hook of writers: what the record owns is released. */
DDS_Boolean DDS_DataWriter_finalize_hookI(void *hookParameter, void *writer, void *value);

/* ---- Writing ---- */

struct DDS_WriteParams_t {
    DDS_Boolean replace_auto;
    DDS_SampleIdentity identity;
    DDS_SampleIdentity related_sample_identity;
    DDS_Time_t source_timestamp;
    DDS_Cookie_t cookie;
    DDS_InstanceHandle_t handle;
    DDS_Long priority;
    DDS_Long presentation_word;
    DDS_UnsignedLong flag;
    DDS_GUID_t source_guid;
    DDS_GUID_t related_source_guid;
    DDS_GUID_t related_reader_guid;
    DDS_GUID_t fourth_guid;
    DDS_Long words[2];
};

extern const DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT;
extern const DDS_SampleIdentity DDS_AUTO_SAMPLE_IDENTITY; /* the unknown identity */

void DDS_WriteParams_t_initialize(DDS_WriteParams_t *self);
DDS_WriteParams_t *DDS_WriteParams_copy(DDS_WriteParams_t *self, const DDS_WriteParams_t *src);
void DDS_WriteParams_t_finalize(DDS_WriteParams_t *self);
/* The first rule the parameters break is logged; protectionKind 2 asks for protected handles. */
DDS_Boolean DDS_WriteParams_is_consistent(const DDS_WriteParams_t *self, DDS_Boolean isXcdr2, DDS_Long protectionKind);
/* timeBuffer and cookie storage belong to the caller and outlive the write. */
void DDS_WriteParams_to_presentation_paramsI(const DDS_WriteParams_t *self, PRESPsWriteParams *out,
                                             struct QELNtpTime *timeBuffer, PRESPsWriteCookie *cookieBuffer);
void DDS_WriteParams_get_written_identityI(DDS_WriteParams_t *self, const PRESPsWriteParams *written);
/* The sample information of a sample queued locally with these parameters. */
void DDS_WriteParams_to_sample_infoI(const DDS_WriteParams_t *self, struct DDS_SampleInfo *info);
/*
 * The parameters that queue a received sample again with the same information: identities, source time, handle,
 * flag, the four GUIDs and two words after it; the rest keeps what the caller set.
 */
void DDS_WriteParams_from_sample_infoI(DDS_WriteParams_t *self, const struct DDS_SampleInfo *info);

DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *writer, DDS_Boolean *isXcdr2);
DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *writer, DDS_Long *kind);
/* The handle's kind word is 0 or the one kind the endpoint's encoding and key protection select. */
DDS_Boolean DDS_Endpoint_is_instance_handle_compatibleI(DDS_Boolean isXcdr2, DDS_Long protectionKind,
                                                        const DDS_InstanceHandle_t *handle);

DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self, const unsigned char *keyHash,
                                                                const void *instanceData, DDS_WriteParams_t *params);
DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self, const unsigned char *keyHash,
                                                         const void *instanceData, const DDS_InstanceHandle_t *handle,
                                                         const DDS_SampleIdentity *identity);
DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self, const void *instanceData);

/* The publisher's created writers; a loaned sequence keeps what fits and gives 5. */
DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self, DDS_DataWriterSeq *writers);

#endif
