#ifndef QEL_DDS_DOMAIN_PARTICIPANTPRESENTATION_H
#define QEL_DDS_DOMAIN_PARTICIPANTPRESENTATION_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "reda/WeakReference.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct DDS_DomainParticipantFactory;
struct MIGRtpsGuid;
struct PRESParticipantProperty;
struct PRESSecurityPluginInterface;
struct DDS_TrustLocalParticipantTokens;
struct DDS_TrustLocalParticipantOverheads;
struct QELClock;
struct REDAExclusiveArea;
struct REDAWorkerFactory;
struct PRESParticipant;
struct QELNetioConfigurator;
struct PRESUserObjectSettings;
struct DDS_UserObjectSettings_t;
struct REDAWorker;

#define DDS_PARTICIPANT_UNICAST_ENTRYPORTS_MAX 16
#define DDS_PARTICIPANT_MULTICAST_LOCATORS_MAX 4
#define DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX 16

/* Entry ports the network facade opened, as its weak references; the invalid one is {0, -1, 0}. */
struct DDS_DomainParticipantEntryportList {
    DDS_Long count;
    REDAWeakReference entryports[DDS_PARTICIPANT_UNICAST_ENTRYPORTS_MAX];
};

/*
 * The participant's presentation participant and what the DDS layer keeps
 * beside it: the policies that cannot be rebuilt from the presentation
 * property, the four locator lists and the entry ports held while an index
 * is chosen.
 */
struct DDS_DomainParticipantPresentation {
    PRESParticipant *presentationParticipant;
    DDS_Long domainId;
    DDS_Long participantId;
    DDS_Boolean participantIdExplicit;
    DDS_TransportUnicastQosPolicy defaultUnicast;
    DDS_TransportMulticastMappingQosPolicy multicastMapping;
    DDS_DiscoveryQosPolicy discovery;
    DDS_RtpsWellKnownPorts_t wellKnownPorts;
    DDS_UnsignedLong reservedPortMask;
    PRESLocatorQosPolicy defaultUnicastLocators;
    PRESLocatorQosPolicy metatrafficUnicastLocators;
    PRESLocatorQosPolicy defaultMulticastLocators;     /* at most 4 */
    PRESLocatorQosPolicy metatrafficMulticastLocators; /* at most 4 */
    REDAWeakReference builtinMulticastEntryport;
    REDAWeakReference userMulticastEntryport;
    DDS_DomainParticipantEntryportList builtinUnicastEntryports;
    DDS_DomainParticipantEntryportList userUnicastEntryports;
    QELNetioConfigurator *configurator;
    DDS_Boolean entryportsReserved;
    DDS_Long maxAnnouncedLocatorListSize;
    DDS_Boolean locatorPingDisabled;
};

/* Every entry port invalid and every list empty, as the part starts. */
void DDS_DomainParticipantPresentation_reset_entryportsI(DDS_DomainParticipantPresentation *self);

/* Ports. The highest participant index whose ports the well-known ports can express; negative when none. */
DDS_Long DDS_DomainParticipantPresentation_get_max_participant_index(const DDS_RtpsWellKnownPorts_t *ports);
/* The list with every port replaced by the user multicast port of the part's domain. */
void DDS_DomainParticipantPresentation_set_user_multicast_port(DDS_DomainParticipantPresentation *self,
                                                               PRESLocatorQosPolicy *out,
                                                               const PRESLocatorQosPolicy *in);

/*
 * Entry ports, opened and closed through the presentation participant's
 * network facade. A list is all or nothing: on a failure the ports already
 * opened are closed and the count is 0. Only valid references are closed.
 */
DDS_Boolean DDS_DomainParticipantPresentation_add_entryport(const QELNetioLocator *locator, REDAWorker *worker,
                                                            REDAWeakReference *entryport,
                                                            DDS_DomainParticipantPresentation *self,
                                                            const char *transportAliases);
DDS_Boolean DDS_DomainParticipantPresentation_add_entryport_list(const PRESLocatorQosPolicy *locators,
                                                                 DDS_DomainParticipantEntryportList *entryports,
                                                                 DDS_DomainParticipantPresentation *self,
                                                                 const char *transportAliases, REDAWorker *worker);
void DDS_DomainParticipantPresentation_remove_entryport(DDS_DomainParticipantPresentation *self,
                                                        REDAWeakReference *entryport, REDAWorker *worker);
void DDS_DomainParticipantPresentation_remove_entryport_list(DDS_DomainParticipantPresentation *self,
                                                             DDS_DomainParticipantEntryportList *entryports,
                                                             REDAWorker *worker);
void DDS_DomainParticipantPresentation_release_builtin_entryports(DDS_DomainParticipantPresentation *self,
                                                                  REDAWorker *worker);
void DDS_DomainParticipantPresentation_release_user_entryports(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker);
void DDS_DomainParticipantPresentation_release_entryports(DDS_DomainParticipantPresentation *self, REDAWorker *worker);

/* The index search: 0, 1, or 11 when the index tried has no unicast locator at all. */
DDS_ReturnCode_t
DDS_DomainParticipantPresentation_reserve_participant_index_entryports(DDS_DomainParticipantPresentation *self,
                                                                       DDS_Long *participantIndex, REDAWorker *worker);
/* 0 once the facade reports no active entry port (the given one, or any with null); 10 after about 37.5 s. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wait_for_released_entryports(DDS_DomainParticipantPresentation *self,
                                                                                const REDAWeakReference *entryport,
                                                                                REDAWorker *worker);

/*
 * Fills the part and creates the presentation participant, whose user object
 * holds the participant record. With security (a table in security), the
 * presentation participant gets the record, its attribute bits and the two
 * tokens: the tokens are the presentation participant's once it is asked to
 * be created, and are then cleared here, whatever the result (untouched when
 * initialize fails earlier). The protection overheads (none without
 * security) go to the presentation participant's property. The protocol engine takes its defaults from the
 * GUID. OK or ERROR, leaving no presentation participant on failure.
 */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_initialize(
    DDS_DomainParticipantPresentation *self, DDS_DomainParticipantFactory *factory, DDS_Long domainId,
    const DDS_DomainParticipantQos *qos, const MIGRtpsGuid *guid, DDS_Long participantId, DDS_Boolean idExplicit,
    const void *listener, DDS_UnsignedLong mask, void *database, REDAExclusiveArea *tableEA,
    REDAExclusiveArea *recordEA, QELClock *internalClock, QELClock *externalClock, QELNetioConfigurator *configurator,
    REDAWorkerFactory *workerFactory, const PRESSecurityPluginInterface *security,
    DDS_TrustLocalParticipantTokens *tokens, const DDS_TrustLocalParticipantOverheads *overheads, REDAWorker *worker);
/*
 * A DDS record placed in a presentation user object needs its own size in
 * front of the application's bytes; the QoS conversion's sizes are those of
 * another word size.
 */
void DDS_DomainParticipantPresentation_placeRecordI(PRESUserObjectSettings *settings,
                                                    const DDS_UserObjectSettings_t &user, size_t recordSize);
/* The presentation participant's property from the participant QoS; OK or ERROR. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_translate_qos(const DDS_DomainParticipantQos *qos,
                                                                 const MIGRtpsGuid *guid, REDAWorker *worker,
                                                                 PRESParticipantProperty *property,
                                                                 DDS_DomainParticipantPresentation *self);
/* Copies default_unicast, multicast_mapping and discovery (deep), the well-known ports and the reserved-port mask. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_cache_irreversible_qos(const DDS_DomainParticipantQos *qos,
                                                                          DDS_DomainParticipantPresentation *self);
/* What the presentation participant holds, with the cached policies; the set-up flag sizes its variable members. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                           DDS_DomainParticipant *participant,
                                                           DDS_DomainParticipantQos *qos, DDS_Boolean setup,
                                                           REDAWorker *worker);
/*
 * Checks the locators (every metatraffic multicast one must be a multicast
 * address), gathers the transport information and enables the presentation
 * participant. OK or ERROR.
 */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable(DDS_DomainParticipantPresentation *self,
                                                          DDS_Long participantIndex,
                                                          const DDS_DomainParticipantQos *qos, DDS_Boolean *enabledNow,
                                                          REDAWorker *worker);
/* Tear-down: each accepts a part without a presentation participant. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_checkShutdownPrecondition(DDS_DomainParticipantPresentation *self,
                                                                             REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker);
/* A failed deletion leaves the part as it was, so that it can be retried. */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(DDS_DomainParticipantPresentation *self,
                                                            REDAWorker *worker);
DDS_Boolean
DDS_DomainParticipantPresentation_is_participant_index_explicit(const DDS_DomainParticipantPresentation *self);
DDS_Boolean DDS_DomainParticipantPresentation_is_locator_ping_disabled(const DDS_DomainParticipantPresentation *self);

DDS_Boolean DDS_DomainParticipantPresentation_are_entryports_reserved(const DDS_DomainParticipantPresentation *self);
DDS_Long
DDS_DomainParticipantPresentation_get_max_announced_locator_list_size(const DDS_DomainParticipantPresentation *self);

#endif
