#include <stddef.h>
#include <string.h>

#include "dds/domain/Listener.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

/* A status bit and where, in its listener, the callback that must serve it lies. */
struct ListenerMaskRow {
    DDS_StatusMask bit;
    size_t callback;
};

const ListenerMaskRow kTopicListenerRows[] = {
    {DDS_INCONSISTENT_TOPIC_STATUS, offsetof(DDS_TopicListener, on_inconsistent_topic)},
};

const ListenerMaskRow kDataWriterListenerRows[] = {
    {DDS_OFFERED_DEADLINE_MISSED_STATUS, offsetof(DDS_DataWriterListener, on_offered_deadline_missed)},
    {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, offsetof(DDS_DataWriterListener, on_offered_incompatible_qos)},
    {DDS_LIVELINESS_LOST_STATUS, offsetof(DDS_DataWriterListener, on_liveliness_lost)},
    {DDS_PUBLICATION_MATCHED_STATUS, offsetof(DDS_DataWriterListener, on_publication_matched)},
    {DDS_APPLICATION_ACKNOWLEDGMENT_STATUS, offsetof(DDS_DataWriterListener, on_application_acknowledgment)},
    {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, offsetof(DDS_DataWriterListener, on_service_request_accepted)},
};

const ListenerMaskRow kDataReaderListenerRows[] = {
    {DDS_REQUESTED_DEADLINE_MISSED_STATUS, offsetof(DDS_DataReaderListener, on_requested_deadline_missed)},
    {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, offsetof(DDS_DataReaderListener, on_requested_incompatible_qos)},
    {DDS_SAMPLE_REJECTED_STATUS, offsetof(DDS_DataReaderListener, on_sample_rejected)},
    {DDS_LIVELINESS_CHANGED_STATUS, offsetof(DDS_DataReaderListener, on_liveliness_changed)},
    {DDS_DATA_AVAILABLE_STATUS, offsetof(DDS_DataReaderListener, on_data_available)},
    {DDS_SUBSCRIPTION_MATCHED_STATUS, offsetof(DDS_DataReaderListener, on_subscription_matched)},
    {DDS_SAMPLE_LOST_STATUS, offsetof(DDS_DataReaderListener, on_sample_lost)},
};

const ListenerMaskRow kSubscriberListenerRows[] = {
    {DDS_DATA_ON_READERS_STATUS, offsetof(DDS_SubscriberListener, on_data_on_readers)},
};

/* Callbacks are compared through their storage: every callback field is one function pointer. */
bool listenerCallbackSet(const void *listener, size_t offset)
{
    void (*callback)(void) = nullptr;
    memcpy(&callback, static_cast<const char *>(listener) + offset, sizeof(callback));
    return callback != nullptr;
}

template <size_t N>
bool listenerFitsRows(const void *listener, DDS_StatusMask mask, const ListenerMaskRow (&rows)[N])
{
    for (const ListenerMaskRow &row : rows) {
        if ((mask & row.bit) != 0 && !listenerCallbackSet(listener, row.callback)) {
            return false;
        }
    }
    return true;
}

/* True when nothing is left to check: no listener, or an empty mask (warned about when asked). */
bool listenerMaskTrivial(const void *listener, DDS_StatusMask mask, DDS_Boolean warn, const char *operation)
{
    if (listener == nullptr) {
        return true;
    }
    if (mask == DDS_STATUS_MASK_NONE) {
        if (warn) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, operation, QEL_LOG_LISTENER_MASK_NONE_WARNING);
        }
        return true;
    }
    return false;
}

} // namespace

DDS_Boolean DDS_Topic_check_listener_maskI(const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_Boolean warn)
{
    return listenerMaskTrivial(listener, mask, warn, __func__) || listenerFitsRows(listener, mask, kTopicListenerRows);
}

DDS_Boolean DDS_DataWriter_check_listener_maskI(const DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn)
{
    return listenerMaskTrivial(listener, mask, warn, __func__) ||
           listenerFitsRows(listener, mask, kDataWriterListenerRows);
}

DDS_Boolean DDS_Publisher_check_listener_maskI(const DDS_PublisherListener *listener, DDS_StatusMask mask,
                                               DDS_Boolean warn)
{
    if (listenerMaskTrivial(listener, mask, warn, __func__)) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_DataWriter_check_listener_maskI(&listener->as_datawriterlistener, mask, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_DataReader_check_listener_maskI(const DDS_DataReaderListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn)
{
    return listenerMaskTrivial(listener, mask, warn, __func__) ||
           listenerFitsRows(listener, mask, kDataReaderListenerRows);
}

DDS_Boolean DDS_Subscriber_check_listener_maskI(const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn)
{
    if (listenerMaskTrivial(listener, mask, warn, __func__)) {
        return DDS_BOOLEAN_TRUE;
    }
    return listenerFitsRows(listener, mask, kSubscriberListenerRows) &&
           DDS_DataReader_check_listener_maskI(&listener->as_datareaderlistener, mask, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_DomainParticipant_check_listener_maskI(const DDS_DomainParticipantListener *listener,
                                                       DDS_StatusMask mask, DDS_Boolean warn)
{
    if (listener == nullptr) {
        return DDS_Topic_check_listener_maskI(nullptr, mask, DDS_BOOLEAN_FALSE) &&
               DDS_Subscriber_check_listener_maskI(nullptr, mask, DDS_BOOLEAN_FALSE) &&
               DDS_Publisher_check_listener_maskI(nullptr, mask, DDS_BOOLEAN_FALSE);
    }
    if (warn && mask == DDS_STATUS_MASK_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_LISTENER_MASK_NONE_WARNING);
    }
    return DDS_Topic_check_listener_maskI(&listener->as_topiclistener, mask, DDS_BOOLEAN_FALSE) &&
           DDS_Publisher_check_listener_maskI(&listener->as_publisherlistener, mask, DDS_BOOLEAN_FALSE) &&
           DDS_Subscriber_check_listener_maskI(&listener->as_subscriberlistener, mask, DDS_BOOLEAN_FALSE);
}
