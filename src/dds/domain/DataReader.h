#ifndef QEL_DDS_DOMAIN_DATAREADER_H
#define QEL_DDS_DOMAIN_DATAREADER_H

#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/SampleInfo.h"
#include "dds/qos/DataReaderQos.h"

struct DDS_Subscriber;
struct DDS_TopicDescription;
struct PRESLocalEndpoint;

/*
 * A local reader. The presentation layer reserves the record as the user
 * object of its reader; the application's storage follows it at the data
 * reader alignment of the participant's user-object settings.
 */
struct DDS_DataReader {
    DDS_Entity entity;
    PRESLocalEndpoint *presentation_reader;
    DDS_Subscriber *subscriber;
    DDS_TopicDescription *topic_description;
    void *monitoring;
    DDS_DataReaderListener listener;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_DataRepresentationQosPolicy representation;
    DDS_Long type_consistency_kind;
    DDS_Octet vendor_specific;
    DDS_Octet builtin_entity;
    DDS_Octet special_object_id;
    DDS_Octet security;
    DDS_Octet created;
    struct {
        DDS_Long words[2];
        REDAExclusiveArea *exclusive_area;
        DDS_Long word;
    } topic_query_count;
};

/* The object kinds of isolated readers (or-ed into the object id), keyed and unkeyed. */
#define DDS_DATAREADER_OBJECT_KIND_ISOLATED_KEYED 61
#define DDS_DATAREADER_OBJECT_KIND_ISOLATED_UNKEYED 60

extern const DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT;
extern const DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS;

DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic,
                                                 const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                                 DDS_StatusMask mask);
DDS_DataReader *DDS_Subscriber_create_datareader_disabledI(DDS_Subscriber *self, DDS_Boolean *needEnable,
                                                           DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                                           const DDS_DataReaderListener *listener, DDS_StatusMask mask);
DDS_DataReader *DDS_DataReader_createI(DDS_Boolean *needEnable, DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                       const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                       DDS_StatusMask mask, DDS_UnsignedLong objectKind, void *monitoring);
PRESLocalEndpoint *DDS_DataReader_create_presentation_readerI(DDS_Boolean *autoEnable, DDS_Subscriber *subscriber,
                                                              DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                                              const DDS_DataReaderListener *listener,
                                                              DDS_StatusMask mask, DDS_UnsignedLong objectKind,
                                                              DDS_TransportMulticastQosPolicy *multicastOut);
DDS_UnsignedLong DDS_DataReader_generateObjectId(DDS_TopicDescription *topic, DDS_UnsignedLong objectKind,
                                                 const DDS_DataReaderProtocolQosPolicy *protocol);
DDS_ReturnCode_t DDS_DataReader_enableI(DDS_Entity *entity);
/* Destroys the presentation reader; the record goes with it. NULL: 0. */
DDS_ReturnCode_t DDS_DataReader_deleteI(DDS_DataReader *reader);
DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader);
DDS_StatusMask DDS_DataReader_get_status_changesI(DDS_Entity *entity);
DDS_Boolean DDS_DataReader_is_enabledI(DDS_Entity *entity);
DDS_InstanceHandle_t *DDS_DataReader_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity);
DDS_Boolean DDS_DataReader_is_createdI(const DDS_DataReader *reader);
DDS_TopicDescription *DDS_DataReader_get_topicdescription(DDS_DataReader *self);
DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self);
DDS_ReturnCode_t DDS_DataReader_get_listenerXI(DDS_DataReader *self, DDS_DataReaderListener *listener);
DDS_DataReader *DDS_DataReader_from_entityI(DDS_Entity *entity);
/* The presentation reader's property-change epoch. */
DDS_ReturnCode_t DDS_DataReader_get_property_change_epoch(DDS_DataReader *self, DDS_LongLong *epoch);
DDS_DataReader *DDS_DataReader_from_presentation_readerI(PRESLocalEndpoint *endpoint);
/* Releases the record's own policy copies. */
void DDS_DataReader_release_policiesI(DDS_DataReader *reader);
/* The factory's release hook of readers: what the record owns is released. */
DDS_Boolean DDS_DataReader_finalize_hookI(void *hookParameter, void *reader, void *value);

/* ---- Read and take ---- */

/* Any sample, view or instance state. */
#define DDS_ANY_STATE_MASK 0xffff

/*
 * Maximum 0 lends the samples (is_loan 1, received_data the reader's array,
 * info_seq tied to it by its read token); above 0 copies them into
 * copyBuffer, elementSize apart, and nothing stays on loan.
 */
DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData,
                                                      DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
                                                      DDS_Long dataSeqLength, DDS_Long dataSeqMaximum,
                                                      DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
                                                      DDS_Long maxSamples, DDS_UnsignedLong sampleStates,
                                                      DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates,
                                                      DDS_Boolean take);
DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
    DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData, DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
    DDS_Long dataSeqLength, DDS_Long dataSeqMaximum, DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
    DDS_Long maxSamples, const DDS_InstanceHandle_t *handle, const DDS_GUID_t *topicQueryGuid,
    DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, DDS_Boolean take);
/* The first instance above previousHandle that holds matching samples. */
DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
    DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData, DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
    DDS_Long dataSeqLength, DDS_Long dataSeqMaximum, DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
    DDS_Long maxSamples, const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates,
    DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, DDS_Boolean take);
/* The key of an instance the reader holds; an unkeyed topic leaves keyHolder untouched (warning, 0). */
DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *keyHolder,
                                                       const DDS_InstanceHandle_t *handle);
DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **loanedSamples, DDS_Long sampleCount,
                                                     DDS_SampleInfoSeq *infoSeq);

/* ---- Remote-writer queues the application feeds (writer GUIDs in network order) ---- */

struct DDS_WriteParams_t;
struct DDS_DataWriterQos;

/* 0 also when the queue exists already. */
DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *writerGuid,
                                                           const DDS_DataWriterQos *writerQos);
DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *writerGuid);
DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self);
DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(DDS_DataReader *self, const void *localData,
                                                                           const DDS_GUID_t *writerGuid,
                                                                           const DDS_WriteParams_t *params);
/* kind 1 disposes, 2 unregisters (3 both) the instance the parameters' handle names; other kinds are refused (3). */
DDS_ReturnCode_t DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(DDS_DataReader *self,
                                                                                 const DDS_GUID_t *writerGuid,
                                                                                 const DDS_WriteParams_t *params,
                                                                                 DDS_Long kind);

/* The subscriber's created readers; a loaned sequence keeps what fits and gives 5. */
DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers);

#endif
