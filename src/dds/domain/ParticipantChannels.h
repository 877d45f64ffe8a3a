#ifndef QEL_DDS_DOMAIN_PARTICIPANTCHANNELS_H
#define QEL_DDS_DOMAIN_PARTICIPANTCHANNELS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/InterParticipantProperty.h"
#include "dds/qos/LocatorPingProperty.h"
#include "osapi/Types.h"

struct COMMENDFacade;
struct DDS_DomainParticipantQos;
struct PRESInterParticipant;
struct PRESLocatorPingChannel;
struct PRESParticipant;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * The two builtin channels a participant owns: the inter-participant channel
 * over which participants assert their liveliness, and the locator-ping
 * channel (none when the locator reachability lease is infinite).
 */
struct DDS_DomainParticipantLiveliness {
    PRESInterParticipant *channel;
    /* Kept only so that the participant QoS reads back what creation was given. */
    DDS_Long interParticipantDataMaxLength;
};

struct DDS_DomainParticipantLocatorPing {
    PRESLocatorPingChannel *channel;
};

/*
 * The channels' creation, enabling, shutdown and deletion: the presentation
 * channels' own operations, in a table so that tests can stand in for them.
 */
struct DDS_ParticipantChannelOperations {
    PRESInterParticipant *(*interParticipantNew)(PRESParticipant *participant, COMMENDFacade *facade,
                                                 REDAExclusiveArea *readerGroupEA, REDAExclusiveArea *writerGroupEA,
                                                 const PRESInterParticipantProperty *property, REDAWorker *worker);
    QELBool (*interParticipantEnable)(PRESInterParticipant *channel, REDAWorker *worker);
    QELBool (*interParticipantShutdown)(PRESInterParticipant *channel, REDAWorker *worker);
    QELBool (*interParticipantDelete)(PRESInterParticipant *channel, REDAWorker *worker);
    PRESLocatorPingChannel *(*locatorPingNew)(PRESParticipant *participant, COMMENDFacade *facade,
                                              REDAExclusiveArea *readerGroupEA, REDAExclusiveArea *writerGroupEA,
                                              const PRESLocatorPingChannelProperty *property, REDAWorker *worker);
    QELBool (*locatorPingEnable)(PRESLocatorPingChannel *channel, REDAWorker *worker);
    QELBool (*locatorPingShutdown)(PRESLocatorPingChannel *channel, REDAWorker *worker);
    QELBool (*locatorPingDelete)(PRESLocatorPingChannel *channel, REDAWorker *worker);
};

extern DDS_ParticipantChannelOperations DDS_ParticipantChannel_g_operations;

/* OK, or ERROR (logged) when the channel cannot be made; the part then holds none. */
DDS_ReturnCode_t DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                            const DDS_DomainParticipantQos *qos, DDS_Long serviceId,
                                                            PRESParticipant *participant, COMMENDFacade *facade,
                                                            REDAExclusiveArea *readerGroupEA,
                                                            REDAExclusiveArea *writerGroupEA, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantLiveliness_enableI(DDS_DomainParticipantLiveliness *self,
                                                         PRESParticipant *participant, REDAWorker *worker);
/* Shutdown and finalize accept a part whose channel was never made (OK). */
DDS_ReturnCode_t DDS_DomainParticipantLiveliness_shutdownI(DDS_DomainParticipantLiveliness *self, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantLiveliness_finalizeI(DDS_DomainParticipantLiveliness *self, REDAWorker *worker);
void DDS_DomainParticipantLiveliness_get_qosI(const DDS_DomainParticipantLiveliness *self,
                                              DDS_DomainParticipantQos *qos);

/*
 * The assert and change-detection periods must each lie between 1 ns and one
 * year; anything else is an inconsistent QoS (ERROR, logged, no channel).
 */
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_initialize(PRESLocatorPingChannel **channel,
                                                             const DDS_DomainParticipantQos *qos, DDS_Long serviceId,
                                                             PRESParticipant *participant, COMMENDFacade *facade,
                                                             REDAExclusiveArea *readerGroupEA,
                                                             REDAExclusiveArea *writerGroupEA, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_enableI(DDS_DomainParticipantLocatorPing *self,
                                                          PRESParticipant *participant, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_shutdownI(DDS_DomainParticipantLocatorPing *self, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_finalizeI(DDS_DomainParticipantLocatorPing *self, REDAWorker *worker);

#endif
