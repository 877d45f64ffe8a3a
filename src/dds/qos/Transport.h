#ifndef QEL_DDS_QOS_TRANSPORT_H
#define QEL_DDS_QOS_TRANSPORT_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "dds/qos/SaveContext.h"

/*
 * Which transports an entity may use, and on which addresses and ports it
 * receives: transport selection, unicast and multicast policies.
 */

/* The core form of a list of transport aliases: joined with ",", at most 127 characters. */
#define DDS_TRANSPORT_ALIAS_LIST_SIZE 129
#define DDS_TRANSPORT_ALIAS_LIST_MAX_LENGTH 128

struct DDS_TransportSelectionQosPolicy {
    DDS_StringSeq enabled_transports;
};

#define DDS_TRANSPORT_SELECTION_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

struct DDS_TransportUnicastSettings_t {
    DDS_StringSeq transports;
    DDS_Long receive_port; /* 0: derived from the well-known ports */
};

#define DDS_TRANSPORT_UNICAST_SETTINGS_INITIALIZER {DDS_SEQUENCE_INITIALIZER, 0}

DDS_SEQUENCE_DECLARE(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t);

struct DDS_TransportUnicastQosPolicy {
    DDS_TransportUnicastSettingsSeq value;
};

#define DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

struct DDS_TransportMulticastSettings_t {
    DDS_StringSeq transports;
    char *receive_address;
    DDS_Long receive_port; /* 0: derived from the well-known ports */
};

#define DDS_TRANSPORT_MULTICAST_SETTINGS_INITIALIZER {DDS_SEQUENCE_INITIALIZER, nullptr, 0}

DDS_SEQUENCE_DECLARE(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t);

enum DDS_TransportMulticastQosPolicyKind : DDS_Long {
    DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS = 0,
    DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS = 1
};

struct DDS_TransportMulticastQosPolicy {
    DDS_TransportMulticastSettingsSeq value;
    DDS_TransportMulticastQosPolicyKind kind;
};

#define DDS_TRANSPORT_MULTICAST_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER, DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS}

/* Transport selection. */
void DDS_TransportSelectionQosPolicy_finalize(DDS_TransportSelectionQosPolicy *self);
DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(DDS_TransportSelectionQosPolicy *self,
                                                                      const DDS_TransportSelectionQosPolicy *from);
DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const DDS_TransportSelectionQosPolicy *left,
                                                   const DDS_TransportSelectionQosPolicy *right);
DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE],
                                                                          const DDS_StringSeq *aliases);
/* Writes the alias list of enabled_transports into the core QoS's 129-byte enabled-transports field. */
DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(
    const DDS_TransportSelectionQosPolicy *self, char enabledTransports[DDS_TRANSPORT_ALIAS_LIST_SIZE]);
DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(const DDS_TransportSelectionQosPolicy *self);
void DDS_TransportSelectionQosPolicy_save(const DDS_TransportSelectionQosPolicy *self,
                                          const DDS_TransportSelectionQosPolicy *base, QELXMLSaveContext *context);

/* Unicast. */
DDS_Boolean DDS_TransportUnicastSettings_t_initialize(DDS_TransportUnicastSettings_t *self);
void DDS_TransportUnicastSettings_t_finalize(DDS_TransportUnicastSettings_t *self);
DDS_Boolean DDS_TransportUnicastSettings_t_copy(DDS_TransportUnicastSettings_t *self,
                                                const DDS_TransportUnicastSettings_t *from);
DDS_Boolean DDS_TransportUnicastSettings_is_equal(const DDS_TransportUnicastSettings_t *left,
                                                  const DDS_TransportUnicastSettings_t *right, DDS_Boolean report);
void DDS_TransportUnicastQosPolicy_finalize(DDS_TransportUnicastQosPolicy *self);
DDS_TransportUnicastQosPolicy *DDS_TransportUnicastQosPolicy_copy(DDS_TransportUnicastQosPolicy *dst,
                                                                  const DDS_TransportUnicastQosPolicy *src);
DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const DDS_TransportUnicastQosPolicy *left,
                                                    const DDS_TransportUnicastQosPolicy *right, DDS_Boolean report);
DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const DDS_TransportUnicastQosPolicy *left,
                                                 const DDS_TransportUnicastQosPolicy *right);
DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(const DDS_TransportUnicastQosPolicy *self);
/* Writes the policy under the given element name; the caller saves it only when it differs from the base. */
void DDS_TransportUnicastQosPolicy_save(const char *name, const DDS_TransportUnicastQosPolicy *self,
                                        const DDS_TransportUnicastQosPolicy *base, QELXMLSaveContext *context);
DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
    const DDS_TransportUnicastQosPolicy *self, PRESLocatorQosPolicy *locators, DDS_Long capacity,
    DDS_Long domainId, DDS_Long participantIndex, const DDS_RtpsWellKnownPorts_t *ports,
    const char *enabledTransports, QELNetioConfigurator *configurator, DDS_Boolean builtin, REDAWorker *worker);
DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_locators_without_default(
    const char *enabledTransports, QELNetioConfigurator *configurator, PRESLocatorQosPolicy *locators,
    const DDS_TransportUnicastQosPolicy *self, DDS_Long capacity, DDS_Long domainId, DDS_Long participantIndex,
    const DDS_RtpsWellKnownPorts_t *ports, REDAWorker *worker);

/* Multicast. */
DDS_Boolean DDS_TransportMulticastSettings_t_initialize(DDS_TransportMulticastSettings_t *self);
void DDS_TransportMulticastSettings_t_finalize(DDS_TransportMulticastSettings_t *self);
DDS_Boolean DDS_TransportMulticastSettings_t_copy(DDS_TransportMulticastSettings_t *self,
                                                  const DDS_TransportMulticastSettings_t *from);
void DDS_TransportMulticastQosPolicy_initialize(DDS_TransportMulticastQosPolicy *self);
void DDS_TransportMulticastQosPolicy_finalize(DDS_TransportMulticastQosPolicy *self);
DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(DDS_TransportMulticastQosPolicy *dst,
                                                                      const DDS_TransportMulticastQosPolicy *src);
DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(const DDS_TransportMulticastSettingsSeq *left,
                                                        const DDS_TransportMulticastSettingsSeq *right,
                                                        const char *methodName, DDS_Boolean report);
DDS_Boolean DDS_TransportMulticastQosPolicy_is_equalI(const DDS_TransportMulticastQosPolicy *left,
                                                      const DDS_TransportMulticastQosPolicy *right);
/* A NULL receive_address is replaced by an empty string (the only change the check makes). */
DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(DDS_TransportMulticastQosPolicy *self);
void DDS_TransportMulticastSettings_t_save(const char *name, const DDS_TransportMulticastSettingsSeq *settings,
                                           QELXMLSaveContext *context);
void DDS_TransportMulticastQosPolicy_save(const char *name, const DDS_TransportMulticastQosPolicy *self,
                                          const DDS_TransportMulticastQosPolicy *base, QELXMLSaveContext *context);
DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locatorsI(
    const DDS_TransportMulticastSettingsSeq *settings, PRESLocatorQosPolicy *locators, DDS_Long capacity,
    DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports,
    QELNetioConfigurator *configurator, DDS_Boolean multicastOnly, REDAWorker *worker, const char *methodName);
DDS_ReturnCode_t DDS_TransportMulticastQosPolicy_to_locators(
    const DDS_TransportMulticastQosPolicy *self, PRESLocatorQosPolicy *locators, DDS_Long capacity,
    DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports,
    QELNetioConfigurator *configurator, REDAWorker *worker);

#endif
