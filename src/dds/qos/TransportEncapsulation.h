#ifndef QEL_DDS_QOS_TRANSPORTENCAPSULATION_H
#define QEL_DDS_QOS_TRANSPORTENCAPSULATION_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/Transport.h"

/* Which data encapsulations an endpoint offers on which transports (none named: every transport). */
struct DDS_TransportEncapsulationSettings_t {
    DDS_StringSeq transports;
    DDS_EncapsulationIdSeq encapsulations;
};

#define DDS_TRANSPORT_ENCAPSULATION_SETTINGS_INITIALIZER {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER}

DDS_SEQUENCE_DECLARE(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t);

struct DDS_TransportEncapsulationQosPolicy {
    DDS_TransportEncapsulationSettingsSeq value;
};

#define DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* One core entry: the ids offered on one transport plug-in (or on all of them). */
struct PRESTransportEncapsulationProperty {
    DDS_Long allTransports;
    HUVA_Transport_Plugin *plugin;
    DDS_Octet networkAddress[16];
    DDS_Long encapsulationCount;
    DDS_UnsignedShort encapsulation[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX];
};

/* The core encapsulation list of the core writer QoS. */
struct PRESTransportEncapsulationQosPolicy {
    DDS_Long maximum;
    DDS_Long length;
    PRESTransportEncapsulationProperty *elements;
};

#define PRES_TRANSPORT_ENCAPSULATION_QOS_POLICY_INITIALIZER {0, 0, nullptr}

/*
 * Adds the ids to the entry equal to the template in flag, plug-in and
 * address when merging, else to a new entry made from the template; ids
 * already held are skipped, an id beyond the 8 slots sets *overflow. The
 * list must have room for a new entry.
 */
void PRESCommon_addUniqueEntryToSequence(PRESTransportEncapsulationQosPolicy *list,
                                         const PRESTransportEncapsulationProperty *entryTemplate, DDS_Long count,
                                         const DDS_UnsignedShort *ids, QELBool merge, QELBool *overflow);

DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(DDS_TransportEncapsulationSettings_t *self);
void DDS_TransportEncapsulationSettings_t_finalize(DDS_TransportEncapsulationSettings_t *self);
DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(DDS_TransportEncapsulationSettings_t *self,
                                                      const DDS_TransportEncapsulationSettings_t *from);
void DDS_TransportEncapsulationQosPolicy_finalize(DDS_TransportEncapsulationQosPolicy *self);
DDS_TransportEncapsulationQosPolicy *DDS_TransportEncapsulationQosPolicy_copy(
    DDS_TransportEncapsulationQosPolicy *dst, const DDS_TransportEncapsulationQosPolicy *src);
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(const DDS_TransportEncapsulationQosPolicy *self);
/* The same settings in the same order: aliases and encapsulation ids compared by content. */
DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(const DDS_TransportEncapsulationQosPolicy *left,
                                                       const DDS_TransportEncapsulationQosPolicy *right);
DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
    const DDS_TransportEncapsulationQosPolicy *self, PRESTransportEncapsulationQosPolicy *dst, DDS_Boolean merge,
    QELNetioConfigurator *configuratorIn, REDAWorker *worker);
DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
    const DDS_TransportEncapsulationQosPolicy *self, PRESLocatorQosPolicy *unicastLocatorInOut, DDS_Long capacity,
    PRESLocatorQosPolicy *multicastLocatorInOut, DDS_Long unused, DDS_Long domainId, DDS_Long participantIndex,
    const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports, QELNetioConfigurator *configuratorIn,
    REDAWorker *worker);
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_locator_in_networkI(const DDS_Octet networkAddress[16],
                                                                      DDS_Long addressBitCount,
                                                                      const QELNetioLocator *locator);
void DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(PRESTransportEncapsulationQosPolicy *list);

/* Zeroes the entry. */
void PRESTransportEncapsulationProperty_clear(PRESTransportEncapsulationProperty *self);

#endif
