#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTLIFECYCLEI_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTLIFECYCLEI_H

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/common/SecurityPlugin.h"

/*
 * What creation has made so far. The parts are built here first and copied
 * into the participant record once it exists; unwinding and destruction end
 * them from these copies, since the record goes away with the presentation
 * participant.
 */
struct DDS_DomainParticipantBuild {
    DDS_DomainParticipantGlobals *globals;
    REDAWorker *worker;
    const void *listener; /* the presentation and service listeners: none yet */
    QELClock *internalClock;
    QELClock *externalClock;
    MIGRtpsGuid guid;
    DDS_Long participantId;
    DDS_Boolean idExplicit;
    DDS_ThreadFactoryAdapter *threadFactoryAdapter;
    DDS_DomainParticipantConcurrency concurrency;
    DDS_DomainParticipantDatabase database;
    DDS_DomainParticipantConfigurator configurator;
    DDS_DomainParticipantTrustPlugins trustPlugins;               /* all zero without security */
    DDS_DomainParticipantTrustPluginsChannel trustPluginsChannel; /* all zero without security */
    /*
     * The local participant's security state, all zero without security: the
     * forwarder table with the handles and attributes (which the suite takes
     * back when the participant ends), and the tokens until the presentation
     * participant takes them.
     */
    PRESSecurityPluginInterface security;
    DDS_TrustLocalParticipantTokens tokens;
    DDS_TrustLocalParticipantOverheads overheads;
    DDS_DomainParticipantPresentation *presentation; /* heap: large */
    DDS_DomainParticipantDiscovery *discovery;       /* heap: large */
    DDS_DomainParticipantLiveliness liveliness;
    DDS_DomainParticipantLocatorPing locatorPing;
    DDS_DomainParticipantRemoteEndpointConfigListener remoteEndpointConfigListener;
    DDS_PropertyQosPolicy tokenBuckets;
    DDS_Boolean builtinFlowControllersCreated;
    DDS_DomainParticipant *participant;
};

/*
 * With "com.qel.serv.load_plugin" in the QoS: loads the security suite into
 * the build's trust plug-ins part and obtains the local participant's
 * security state into the build (the GUID becomes the one the suite
 * adjusted, the security record carries the forwarder table); false
 * (logged) ends creation. Without it, true at once.
 */
DDS_Boolean DDS_DomainParticipant_createTrustPluginsI(DDS_DomainParticipantBuild *build, DDS_Long domainId,
                                                      const DDS_DomainParticipantQos *qos);
/*
 * Hands the suite the participant and the permissions credential token and
 * creates the trust plug-ins channel into the build; true at once without a
 * suite, false (logged) ends creation.
 */
DDS_Boolean DDS_DomainParticipant_startTrustPluginsI(DDS_DomainParticipantBuild *build,
                                                     const DDS_DomainParticipantQos *qos);
/*
 * Gives back what of the local participant's security state the build still
 * holds: the tokens the presentation participant did not take, then the
 * crypto, permissions and identity handles. Nothing without a suite.
 */
void DDS_DomainParticipant_releaseTrustStateI(DDS_DomainParticipantBuild *build);

/* Undoes a creation that stopped, ignoring every result, and frees the build's heap records. */
void DDS_DomainParticipant_unwindI(DDS_DomainParticipantBuild *build);

#endif
