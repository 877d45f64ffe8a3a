#ifndef QEL_DDS_DOMAIN_BUILTINSERVICEREQUESTCHANNEL_H
#define QEL_DDS_DOMAIN_BUILTINSERVICEREQUESTCHANNEL_H

#include "dds/domain/SampleInfo.h"
#include "dds/domain/Status.h"
#include "dds/qos/GenericMessage.h"

struct DDS_DataReader;
struct DDS_DomainParticipant;

/*
 * The DDS side of the service-request channel: what the internal reader
 * receives is copied into the user's "DDSServiceRequest" reader and handed to
 * the presentation services. Requests a service cannot take yet (out of
 * resources) stay in the internal reader and are offered again later.
 */

/* The internal reader's data-available callback: every instance it holds, pass after pass. */
void DDS_ServiceRequest_onDataAvailable(void *listenerData, DDS_DataReader *reader);
/* A writer gone (negative current-count change) takes its queue in the user's reader with it. */
void DDS_ServiceRequestChannel_onSubscriptionMatched(void *listenerData, DDS_DataReader *reader,
                                                     const DDS_SubscriptionMatchedStatus *status);
/*
 * Copies the batch into the user's reader, each sample into the queue of its
 * writer; TRUE with nothing done when that reader does not exist. Samples
 * already read (copied on an earlier pass) and those the service-id filter
 * rejects are skipped.
 */
DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DataReader *reader, DDS_SampleInfoSeq *infos,
                                                             DDS_DomainParticipant *participant,
                                                             DDS_ServiceRequestSeq *samples);
/* Takes every sample of the instance out of the internal reader. */
DDS_Boolean DDS_ServiceRequestChannel_removeSampleFromReader(DDS_DataReader *reader,
                                                             const DDS_InstanceHandle_t *handle);
/*
 * Hands each request to the presentation participant; keep is set when a
 * service reported it could not take one now (0x20d1003). FALSE when a
 * dispatch failed, at once when the presentation participant or the thread's
 * worker is missing.
 */
DDS_Boolean DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(DDS_DomainParticipant *participant,
                                                                           DDS_Boolean *keep, DDS_DataReader *reader,
                                                                           DDS_ServiceRequestSeq *samples,
                                                                           DDS_SampleInfoSeq *infos);

#endif
