#ifndef QEL_DDS_DOMAIN_TRUSTPLUGINSCHANNEL_H
#define QEL_DDS_DOMAIN_TRUSTPLUGINSCHANNEL_H

#include "dds/domain/BuiltinGenericMessage.h"

struct PRESSecurityChannel;
struct REDAWorker;
struct DDS_DomainParticipantQos;
struct COMMENDFacade;
struct REDAExclusiveArea;

/*
 * The DDS side of the presentation layer's security channel: the pools of
 * generic-message samples and of DataHolder tokens it takes its samples
 * from, and the channel itself. All zero without security. The first three
 * words are the sample context the channel hands back with every request.
 */
struct DDS_DomainParticipantTrustPluginsChannel {
    DDS_DomainParticipantTrustPluginsChannelSampleContext context;
    PRESSecurityChannel *channel;
};

/*
 * Creates both pools and the presentation channel over the publication/
 * subscription service serviceId; OK or ERROR (logged, nothing left). The
 * QoS, facade and exclusive areas are not read.
 */
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                     const DDS_DomainParticipantQos *qos,
                                                                     DDS_Long serviceId, PRESParticipant *participant,
                                                                     COMMENDFacade *facade, REDAExclusiveArea *tableEA,
                                                                     REDAExclusiveArea *tableEA2, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  PRESParticipant *participant, REDAWorker *worker);
/* Nothing to do: samples go back at finalize. Always OK. */
DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_shutdownI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                    REDAWorker *worker);
/* The channel (which gives back the samples it tracks), then both pools; zeroed or partly built records are fine. */
void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                       REDAWorker *worker);

/* A sample of the kind from the channel's pools, without template; null (logged) when none can be had. */
DDS_ParticipantGenericMessage *
DDS_DomainParticipantTrustPluginsChannel_getSample(DDS_DomainParticipantTrustPluginsChannel *self, DDS_Long kind);
/* Gives the sample back, its tokens to the plug-ins first. */
DDS_Boolean DDS_DomainParticipantTrustPluginsChannel_returnSample(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  DDS_Long kind, DDS_ParticipantGenericMessage *sample);

#endif
