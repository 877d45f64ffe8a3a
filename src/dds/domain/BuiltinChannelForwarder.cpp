#include <string.h>

#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinLocatorReachability.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

PRESPsServiceBuiltinChannelForwarder g_forwarder = {
    DDS_BuiltinChannelForwarder_create_sample,
    DDS_BuiltinChannelForwarder_delete_sample,
    DDS_BuiltinChannelForwarder_transform_sample_from_pres,
    DDS_BuiltinChannelForwarder_return_sample_loan,
    DDS_BuiltinChannelForwarder_transform_sample_to_pres,
    DDS_BuiltinChannelForwarder_return_pres_sample_loan,
};

bool isServiceRequest(const char *topicName)
{
    return topicName != nullptr && strcmp(topicName, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0;
}

bool isGenericMessage(const char *topicName)
{
    return topicName != nullptr && strcmp(topicName, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME) == 0;
}

void logUnexpectedServiceId()
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "unexpected service-id");
}

void logUnexpectedTopic()
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "unexpected channel topic name");
}

/*
 * The security message channel's samples come from the trust plug-ins channel's pools, which exist only with the
 * security plug-ins; without them no generic message is ever asked for.
 */
void logNoSecurityMessageChannel()
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "security message channel");
}

} // namespace

PRESPsServiceBuiltinChannelForwarder *DDS_BuiltinChannelForwarder_get_instance(void)
{
    return &g_forwarder;
}

void *DDS_BuiltinChannelForwarder_create_sample(PRESPsServiceBuiltinChannelForwarder *, const char *topicName,
                                                int32_t id, const PRESPsServiceBuiltinChannelSampleSource *source)
{
    if (isServiceRequest(topicName)) {
        if (id != DDS_SERVICE_ID_LOCATOR_REACHABILITY || source == nullptr || source->userData == nullptr) {
            logUnexpectedServiceId();
            return nullptr;
        }
        /* The context is the local participant's GUID: four host-order words. */
        return DDS_LocatorReachabilityPlugin_create_sample((const uint32_t *)source->userData);
    }
    if (isGenericMessage(topicName)) {
        if (source == nullptr || source->userData == nullptr) {
            logNoSecurityMessageChannel();
            return nullptr;
        }
        if (id == DDS_GENERIC_MESSAGE_DATA_HOLDER_ID) {
            return DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(id, source);
        }
        return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(id, source);
    }
    logUnexpectedTopic();
    return nullptr;
}

void DDS_BuiltinChannelForwarder_delete_sample(PRESPsServiceBuiltinChannelForwarder *, const char *topicName,
                                               int32_t id, const void *context, void *sample)
{
    if (isServiceRequest(topicName)) {
        if (id != DDS_SERVICE_ID_LOCATOR_REACHABILITY) {
            logUnexpectedServiceId();
            return;
        }
        DDS_LocatorReachabilityPlugin_delete_sample((DDS_ServiceRequest *)sample);
        return;
    }
    if (isGenericMessage(topicName)) {
        const DDS_DomainParticipantTrustPluginsChannelSampleContext *channel =
            (const DDS_DomainParticipantTrustPluginsChannelSampleContext *)context;
        if (channel == nullptr) {
            logNoSecurityMessageChannel();
        } else if (id == DDS_GENERIC_MESSAGE_DATA_HOLDER_ID) {
            DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(channel, (DDS_DataHolder_t *)sample,
                                                                                   DDS_BOOLEAN_TRUE);
        } else {
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
                id, channel, (DDS_ParticipantGenericMessage *)sample, DDS_BOOLEAN_TRUE);
        }
        return;
    }
    logUnexpectedTopic();
}

QELBool DDS_BuiltinChannelForwarder_transform_sample_from_pres(PRESPsServiceBuiltinChannelForwarder *,
                                                               const char *topicName, int32_t id, int32_t, void *sample,
                                                               const void *presentation)
{
    if (isServiceRequest(topicName)) {
        if (id != DDS_SERVICE_ID_LOCATOR_REACHABILITY) {
            logUnexpectedServiceId();
            return QEL_FALSE;
        }
        return DDS_LocatorReachabilityPlugin_transform_sample_from_pres((DDS_ServiceRequest *)sample,
                                                                        (const REDAInlineList *)presentation);
    }
    if (isGenericMessage(topicName)) {
        return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
            nullptr, (DDS_ParticipantGenericMessage *)sample, (const PRESSecurityMessageMetadata *)presentation);
    }
    logUnexpectedTopic();
    return QEL_FALSE;
}

QELBool DDS_BuiltinChannelForwarder_return_sample_loan(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t,
                                                       void *)
{
    /* No channel lends DDS samples out: whatever is asked, there is nothing to give back. */
    logUnexpectedTopic();
    return QEL_FALSE;
}

QELBool DDS_BuiltinChannelForwarder_transform_sample_to_pres(PRESPsServiceBuiltinChannelForwarder *,
                                                             const char *topicName, int32_t id, const void *context,
                                                             void *presentation, const void *sample)
{
    if (isServiceRequest(topicName)) {
        if (id == DDS_SERVICE_ID_TOPIC_QUERY) {
            /* The context is the sample info of the received request. */
            return DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(
                (const DDS_SampleInfo *)context, (PRESTopicQueryServiceRequest *)presentation,
                (const DDS_ServiceRequest *)sample);
        }
        if (id != DDS_SERVICE_ID_LOCATOR_REACHABILITY) {
            logUnexpectedServiceId();
            return QEL_FALSE;
        }
        return DDS_LocatorReachabilityPlugin_transform_sample_to_pres((DDS_LocatorReachabilityPresSample *)presentation,
                                                                      (REDAFastBufferPool *)context,
                                                                      (const DDS_ServiceRequest *)sample);
    }
    if (isGenericMessage(topicName)) {
        return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
            nullptr, (PRESSecurityMessageMetadata *)presentation, (const DDS_ParticipantGenericMessage *)sample);
    }
    logUnexpectedTopic();
    return QEL_FALSE;
}

QELBool DDS_BuiltinChannelForwarder_return_pres_sample_loan(PRESPsServiceBuiltinChannelForwarder *,
                                                            const char *topicName, int32_t id, const void *context,
                                                            void *presentation)
{
    if (!isServiceRequest(topicName)) {
        logUnexpectedTopic();
        return QEL_FALSE;
    }
    if (id == DDS_SERVICE_ID_TOPIC_QUERY) {
        return DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(nullptr,
                                                                       (PRESTopicQueryServiceRequest *)presentation);
    }
    if (id != DDS_SERVICE_ID_LOCATOR_REACHABILITY) {
        logUnexpectedServiceId();
        return QEL_FALSE;
    }
    return DDS_LocatorReachabilityPlugin_return_pres_sample_loan((DDS_LocatorReachabilityPresSample *)presentation,
                                                                 (REDAFastBufferPool *)context);
}
