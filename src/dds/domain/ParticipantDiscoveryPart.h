#ifndef QEL_DDS_DOMAIN_PARTICIPANTDISCOVERYPART_H
#define QEL_DDS_DOMAIN_PARTICIPANTDISCOVERYPART_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "osapi/Types.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct DISCPluginManager;
struct DISCSimpleEndpointDiscoveryPlugin;
struct DISCSimpleParticipantDiscoveryPlugin;
struct PRESParticipant;
struct QELNetioConfigurator;
struct QELNetioLocator;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorker;

/* Bits of the discovery configuration's builtin_discovery_plugins mask. */
#define DDS_DISCOVERY_BUILTIN_SPDP 0x1u
#define DDS_DISCOVERY_BUILTIN_SEDP 0x2u
#define DDS_DISCOVERY_BUILTIN_PA_CLIENT 0x4u

/*
 * The participant's discovery machinery: the plug-in manager and the builtin
 * participant (SPDP) and endpoint (SEDP) discovery plug-ins, each wanted
 * unless the QoS mask leaves it out.
 */
struct DDS_DomainParticipantDiscovery {
    DDS_Long domainId;
    DDS_Long isShutDown;
    DISCPluginManager *pluginManager;
    DDS_Long spdpEnabled;
    DDS_Long sedpEnabled;
    DDS_Long paClientEnabled;
    DISCSimpleParticipantDiscoveryPlugin *spdpPlugin;
    DISCSimpleEndpointDiscoveryPlugin *sedpPlugin;
    DISCSimpleParticipantDiscoveryPluginProperty spdpProperty;
    DISCSimpleEndpointDiscoveryPluginProperty sedpProperty;
    REDAExclusiveArea *readerGroupEA;
    REDAExclusiveArea *writerGroupEA;
    DDS_DiscoveryConfigQosPolicy discoveryConfig;
};

/*
 * The builtin plug-ins' creation, enabling, shutdown and deletion, and the
 * participant plug-in's destinations. The defaults are the simple discovery
 * plug-ins' own operations; enabling and shutting down succeed, as the
 * plug-ins follow the presentation participant's enabling and shutdown
 * through their plug-in manager. Tests replace slots to watch the part.
 */
struct DDS_ParticipantDiscoveryPluginOperations {
    DISCSimpleParticipantDiscoveryPlugin *(*spdpNew)(PRESParticipant *participant, REDAExclusiveArea *readerGroupEA,
                                                     REDAExclusiveArea *writerGroupEA,
                                                     const DISCSimpleParticipantDiscoveryPluginProperty *property,
                                                     DDS_Long paClientEnabled, DISCPluginManager *manager,
                                                     REDAWorker *worker);
    QELBool (*spdpEnable)(DISCSimpleParticipantDiscoveryPlugin *plugin, REDAWorker *worker);
    QELBool (*spdpShutdown)(DISCSimpleParticipantDiscoveryPlugin *plugin, REDAWorker *worker);
    void (*spdpDelete)(DISCSimpleParticipantDiscoveryPlugin *plugin);
    /* Announcement destinations of the participant plug-in. */
    QELBool (*spdpAssertDestinations)(DISCSimpleParticipantDiscoveryPlugin *plugin, const QELNetioLocator *locators,
                                      int32_t count, REDAWorker *worker);
    QELBool (*spdpAssertDomainBroadcastDestination)(DISCSimpleParticipantDiscoveryPlugin *plugin,
                                                    const QELNetioLocator *locator, REDAWorker *worker);
    DISCSimpleEndpointDiscoveryPlugin *(*sedpNew)(PRESParticipant *participant, REDAExclusiveArea *readerGroupEA,
                                                  REDAExclusiveArea *writerGroupEA,
                                                  const DISCSimpleEndpointDiscoveryPluginProperty *property,
                                                  DISCPluginManager *manager, REDAWorker *worker);
    QELBool (*sedpEnable)(DISCSimpleEndpointDiscoveryPlugin *plugin, REDAWorker *worker);
    QELBool (*sedpShutdown)(DISCSimpleEndpointDiscoveryPlugin *plugin, REDAWorker *worker);
    void (*sedpDelete)(DISCSimpleEndpointDiscoveryPlugin *plugin);
};

extern DDS_ParticipantDiscoveryPluginOperations DDS_ParticipantDiscovery_g_pluginOperations;

/*
 * Creates the manager and the wanted plug-ins. 0, or 1 (logged) with the part
 * shut down and finalized again.
 */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_initialize(
    DDS_DomainParticipantDiscovery *self, DDS_Long domainId, DDS_DomainParticipant *participant,
    const DDS_DomainParticipantQos *qos, PRESParticipant *presentationParticipant, DDS_Long serviceId,
    REDAExclusiveArea *readerGroupEA, REDAExclusiveArea *writerGroupEA, REDAExclusiveArea *managerEA,
    REDAExclusiveArea *recordEA, REDADatabase *database, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_createSPDP(DDS_DomainParticipantDiscovery *self,
                                                           PRESParticipant *presentationParticipant,
                                                           REDAWorker *worker);
/*
 * Turns the initial peers into announcement destinations (a peer that fails
 * only loses itself), adds the domain broadcast destination when asked and
 * enables the plug-ins: 0, or 1 when a plug-in cannot be enabled.
 */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipantDiscovery *self, DDS_Boolean broadcast,
                                                        const DDS_StringSeq *initialPeers,
                                                        const DDS_RtpsWellKnownPorts_t *ports,
                                                        PRESParticipant *presentationParticipant,
                                                        QELNetioConfigurator *configurator, REDAWorker *worker);
/* One peer's locators for each index it names; *locatorCount grows by its locator count. 0 or 1. */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_add_peer(DDS_DomainParticipantDiscovery *self, DDS_Long *locatorCount,
                                                         const char *peer, const DDS_RtpsWellKnownPorts_t *ports,
                                                         PRESParticipant *presentationParticipant,
                                                         QELNetioConfigurator *configurator, REDAWorker *worker);
/* Only the first call acts; 0, or 1 when a plug-in or the manager failed to shut down. */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker);
void DDS_DomainParticipantDiscovery_finalize(DDS_DomainParticipantDiscovery *self, REDAWorker *worker);
/* 0, or 1 when the discovery configuration could not be copied. */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_get_qos(const DDS_DomainParticipantDiscovery *self,
                                                        DDS_DomainParticipantQos *qos);

#endif
