#ifndef QEL_DDS_DOMAIN_PARTICIPANTLOCATORUPDATE_H
#define QEL_DDS_DOMAIN_PARTICIPANTLOCATORUPDATE_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantPresentation;
struct DDS_EntityQosPresentationCapacity;
struct HUVA_Transport_IP_Interface_t;
struct HUVA_Transport_Plugin;
struct PRESLocalEndpoint;
struct REDAWorker;

/*
 * The listener a participant registers with its transports: when the host's
 * interfaces change, an enabled participant that is not being destroyed
 * recomputes what it announces and listens on, then its endpoints' locators,
 * all under its lock. listenerData is the participant.
 */
void DDS_DomainParticipant_onNetworkInterfaceChanged(void *listenerData, HUVA_Transport_Plugin *plugin,
                                                     const HUVA_Transport_IP_Interface_t *changedInterface);

/* The capacities of a writer's or a reader's property by the participant's cached limits. */
DDS_EntityQosPresentationCapacity DDS_DomainParticipant_endpoint_capacityI(DDS_DomainParticipant *participant,
                                                                           bool writer);

/* The participant's own lists at its index: 0, or 1 (logged). */
DDS_Long DDS_DomainParticipant_update_participant_locatorsI(REDAWorker *worker, DDS_DomainParticipant *participant);
/*
 * Default unicast, metatraffic unicast (up to 16 each) and metatraffic
 * multicast (1) recomputed into the presentation participant's property,
 * with new entry ports replacing the old ones where they can be opened. 0,
 * or the code of the step that stopped the update (logged).
 */
DDS_ReturnCode_t DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                                DDS_DomainParticipant *participant,
                                                                                DDS_Long participantIndex,
                                                                                REDAWorker *worker);
/* Every local reader, then every writer, that has a DDS entity; stops at the first failure (its code). */
DDS_Long DDS_DomainParticipant_update_local_endpoint_locatorsI(REDAWorker *worker, DDS_DomainParticipant *participant);
/* One endpoint's locators into its property, which is set again in every case; 0 or the failure's code. */
DDS_ReturnCode_t DDS_DomainParticipant_update_local_writer_locatorsI(REDAWorker *worker, PRESLocalEndpoint *writer,
                                                                     DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DomainParticipant_update_local_reader_locatorsI(REDAWorker *worker, PRESLocalEndpoint *reader,
                                                                     DDS_DomainParticipant *participant);

#endif
