#ifndef QEL_DDS_DOMAIN_PARTICIPANTCONFIGURATOR_H
#define QEL_DDS_DOMAIN_PARTICIPANTCONFIGURATOR_H

#include "dds/domain/ParticipantTransportProperty.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/qos/WireProtocol.h"
#include "osapi/Library.h"
#include "reda/WeakReference.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct QELClock;
struct QELEventActiveDatabase;
struct QELNetioConfigurator;
struct QELNetioConfiguratorListener;
struct QELOsapiSemaphore;
struct REDAExclusiveArea;
struct REDAWorker;
struct MIGRtpsGuid;
struct HUVA_Transport_Listener;
struct HUVA_Discovery_EndpointPlugin;
struct HUVA_Discovery_ParticipantPlugin;
struct DISCEdpRegistration;
struct DISCPdpRegistration;

#define DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX 4
#define DDS_PARTICIPANT_LOADED_PLUGINS_MAX 8
#define DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX 8

/*
 * The participant's network I/O configurator and every transport plugged
 * into it: the builtin ones the QoS asks for, and the ones that
 * "dds.transport.load_plugins" names, each with the library it came from.
 * A filled slot owns its plug-in and its library.
 */
struct DDS_DomainParticipantConfigurator {
    DDS_Long state; /* 1 while enabled */
    QELEventActiveDatabase *database;
    QELNetioConfiguratorListener *shutdown_listener;
    DDS_Duration_t shutdown_timeout;
    QELNetioConfigurator *netio_configurator;
    DDS_UnsignedLong transport_builtin_mask;
    DDS_Long receiver_pool_buffer_size;
    DDS_Long rtps_overhead; /* what every writer keeps free in a message; 512 unless the participant's property says */
    DDS_Long remote_participant_incremental_count;
    DDS_WireProtocolQosPolicy wire_protocol;
    HUVA_Transport_Plugin *builtin_plugins[DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX];
    HUVA_Transport_Plugin *custom_plugins[DDS_PARTICIPANT_LOADED_PLUGINS_MAX];
    QELOsapiLibrary *custom_plugin_libraries[DDS_PARTICIPANT_LOADED_PLUGINS_MAX];
    HUVA_Transport_Shmem_Property_t shmem_property;
    HUVA_Transport_UDP_Property_t udpv4_property;
    HUVA_Transport_UDP_Property_t udpv6_property;
    HUVA_Transport_PropertyListOwnership shmem_allocated;
    HUVA_Transport_PropertyListOwnership udpv4_allocated;
    HUVA_Transport_PropertyListOwnership udpv6_allocated;
    REDAExclusiveArea *table_ea;
    /*
     * Discovery plug-ins that "dds.discovery.endpoint.load_plugins" and
     * "dds.discovery.participant.load_plugins" name, slot i for entry i, with
     * their libraries and the manager's registrations of them (which outlive
     * the plug-ins, so clean-up makes them forget the plug-in first).
     */
    HUVA_Discovery_EndpointPlugin *endpoint_discovery_plugins[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
    HUVA_Discovery_ParticipantPlugin *participant_discovery_plugins[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
    QELOsapiLibrary *endpoint_discovery_libraries[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
    QELOsapiLibrary *participant_discovery_libraries[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
    DISCEdpRegistration *endpoint_discovery_registrations[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
    DISCPdpRegistration *participant_discovery_registrations[DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX];
};

/* 0, or 5 when the network I/O configurator cannot be made. */
DDS_ReturnCode_t
DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                             const DDS_DomainParticipantQos *qos, QELEventActiveDatabase *database,
                                             REDAExclusiveArea *tableEA, QELOsapiSemaphore *shutdownSemaphore,
                                             const DDS_Duration_t *shutdownTimeout, REDAWorker *worker);
/*
 * Installs the builtin transports, then the loaded ones, and adds the default
 * routes; a failing step undoes everything through disable and its code is
 * returned. Transport properties are those named "dds.transport.", discovery
 * properties those named "dds.discovery." (either list may be null).
 */
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          const MIGRtpsGuid *guid, QELClock *clock,
                                                          DDS_DomainParticipant *participant,
                                                          DDS_PropertyQosPolicy *transportProperties,
                                                          DDS_PropertyQosPolicy *discoveryProperties,
                                                          const DDS_StringSeq *initialPeers, REDAWorker *worker);
/*
 * The discovery plug-ins the list property names, each created from its
 * ".library" and ".create_function" properties and registered with the
 * participant. 0, or 1 at the first failure (those registered stay).
 */
DDS_ReturnCode_t
DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                  DDS_PropertyQosPolicy *discoveryProperties,
                                                                  DDS_DomainParticipant *participant);
DDS_ReturnCode_t
DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                     DDS_PropertyQosPolicy *discoveryProperties,
                                                                     DDS_DomainParticipant *participant);
/* Endpoint slots then participant slots, last first: forgotten by the manager, deleted, library closed. */
void DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(DDS_DomainParticipantConfigurator *self);
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_disable(DDS_DomainParticipantConfigurator *self, REDAWorker *worker);
/* 0, or 10 when the network I/O configurator did not finish its shutdown in time. */
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_finalize(DDS_DomainParticipantConfigurator *self,
                                                            REDAWorker *worker);
void DDS_DomainParticipantConfigurator_get_qos(const DDS_DomainParticipantConfigurator *self,
                                               DDS_DomainParticipantQos *qos, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_transports_listener(DDS_DomainParticipantConfigurator *self,
                                                                             const HUVA_Transport_Listener *listener);
void DDS_DomainParticipantConfigurator_remove_transport_plugin(DDS_DomainParticipantConfigurator *self,
                                                               HUVA_Transport_Plugin *plugin, REDAWorker *worker);
/* Reports (without failing) every "_510_" transport property but the one that exists. */
void DDS_DomainParticipantConfigurator_validate_compatible_locator_property(DDS_PropertyQosPolicy *properties);
/* True when the plug-in of the locator's alias has a class id of 8 to 11. */
DDS_Boolean DDS_DomainParticipantConfigurator_is_port_address_locator(QELNetioConfigurator *configurator,
                                                                      const char *locator, REDAWorker *worker);
void DDS_DomainParticipantConfigurator_onShutdown(QELNetioConfigurator *configurator, void *semaphore,
                                                  REDAWorker *worker);

/* The result of registering a transport: the participant and the installed plug-in's record, or the nil handle. */
struct HUVA_Transport_Handle {
    DDS_DomainParticipant *participant;
    REDAWeakReference plugin;
};
HUVA_Transport_Handle HUVA_Transport_Support_register_transport(DDS_DomainParticipant *participant,
                                                                HUVA_Transport_Plugin *plugin,
                                                                const DDS_StringSeq *aliases,
                                                                const uint8_t *networkAddress);

#endif
