#ifndef QEL_DDS_DOMAIN_LISTENER_H
#define QEL_DDS_DOMAIN_LISTENER_H

#include "dds/domain/InstanceHandle.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/Types.h"

struct DDS_AcknowledgmentInfo;
struct DDS_Cookie_t;
struct DDS_DataReader;
struct DDS_DataWriter;
struct DDS_Locator_t;
struct DDS_Subscriber;
struct DDS_Topic;

/*
 * The application's listeners: a data word handed back to every callback,
 * then the callbacks. A status whose callback is NULL may not be in the mask
 * the listener is installed with; the mask checks below refuse that.
 */
struct DDS_TopicListener {
    void *listener_data;
    void (*on_inconsistent_topic)(void *listenerData, DDS_Topic *topic, const DDS_InconsistentTopicStatus *status);
};

struct DDS_DataWriterListener {
    void *listener_data;
    void (*on_offered_deadline_missed)(void *listenerData, DDS_DataWriter *writer,
                                       const DDS_OfferedDeadlineMissedStatus *status);
    void (*on_offered_incompatible_qos)(void *listenerData, DDS_DataWriter *writer,
                                        const DDS_OfferedIncompatibleQosStatus *status);
    void (*on_liveliness_lost)(void *listenerData, DDS_DataWriter *writer, const DDS_LivelinessLostStatus *status);
    void (*on_publication_matched)(void *listenerData, DDS_DataWriter *writer,
                                   const DDS_PublicationMatchedStatus *status);
    void (*on_reliable_writer_cache_changed)(void *listenerData, DDS_DataWriter *writer,
                                             const DDS_ReliableWriterCacheChangedStatus *status);
    void (*on_reliable_reader_activity_changed)(void *listenerData, DDS_DataWriter *writer,
                                                const DDS_ReliableReaderActivityChangedStatus *status);
    void (*on_destination_unreachable)(void *listenerData, DDS_DataWriter *writer, const DDS_InstanceHandle_t *handle,
                                       const DDS_Locator_t *locator);
    void *(*on_data_request)(void *listenerData, DDS_DataWriter *writer, const DDS_Cookie_t *cookie);
    void (*on_data_return)(void *listenerData, DDS_DataWriter *writer, void *data, const DDS_Cookie_t *cookie);
    void (*on_sample_removed)(void *listenerData, DDS_DataWriter *writer, const DDS_Cookie_t *cookie);
    void (*on_instance_replaced)(void *listenerData, DDS_DataWriter *writer, const DDS_InstanceHandle_t *handle);
    void (*on_application_acknowledgment)(void *listenerData, DDS_DataWriter *writer,
                                          const DDS_AcknowledgmentInfo *info);
    void (*on_service_request_accepted)(void *listenerData, DDS_DataWriter *writer,
                                        const DDS_ServiceRequestAcceptedStatus *status);
};

/* A publisher's listener serves its writers' statuses: the writer's fourteen fields. */
struct DDS_PublisherListener {
    DDS_DataWriterListener as_datawriterlistener;
};

struct DDS_DataReaderListener {
    void *listener_data;
    void (*on_requested_deadline_missed)(void *listenerData, DDS_DataReader *reader,
                                         const DDS_RequestedDeadlineMissedStatus *status);
    void (*on_requested_incompatible_qos)(void *listenerData, DDS_DataReader *reader,
                                          const DDS_RequestedIncompatibleQosStatus *status);
    void (*on_sample_rejected)(void *listenerData, DDS_DataReader *reader, const DDS_SampleRejectedStatus *status);
    void (*on_liveliness_changed)(void *listenerData, DDS_DataReader *reader,
                                  const DDS_LivelinessChangedStatus *status);
    void (*on_data_available)(void *listenerData, DDS_DataReader *reader);
    void (*on_subscription_matched)(void *listenerData, DDS_DataReader *reader,
                                    const DDS_SubscriptionMatchedStatus *status);
    void (*on_sample_lost)(void *listenerData, DDS_DataReader *reader, const DDS_SampleLostStatus *status);
};

struct DDS_SubscriberListener {
    DDS_DataReaderListener as_datareaderlistener;
    void (*on_data_on_readers)(void *listenerData, DDS_Subscriber *subscriber);
};

/* Each part keeps its own listener data; a callback gets the data of the part it belongs to. */
struct DDS_DomainParticipantListener {
    DDS_TopicListener as_topiclistener;
    DDS_PublisherListener as_publisherlistener;
    DDS_SubscriberListener as_subscriberlistener;
};

/*
 * Whether a listener fits a mask: a NULL listener or an empty mask always
 * does (with warn set, a listener with an empty mask is warned about); else
 * every status the kind checks that is in the mask needs its callback.
 */
DDS_Boolean DDS_Topic_check_listener_maskI(const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_Boolean warn);
DDS_Boolean DDS_DataWriter_check_listener_maskI(const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn);
DDS_Boolean DDS_Publisher_check_listener_maskI(const DDS_PublisherListener *listener, DDS_StatusMask mask,
                                               DDS_Boolean warn);
DDS_Boolean DDS_DataReader_check_listener_maskI(const DDS_DataReaderListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn);
DDS_Boolean DDS_Subscriber_check_listener_maskI(const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn);
/* The topic, publisher and subscriber parts in turn, warning at most once. */
DDS_Boolean DDS_DomainParticipant_check_listener_maskI(const DDS_DomainParticipantListener *listener,
                                                       DDS_StatusMask mask, DDS_Boolean warn);

#endif
