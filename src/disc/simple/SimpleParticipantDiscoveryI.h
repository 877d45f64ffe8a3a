#ifndef QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYI_H
#define QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYI_H

#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"

/*
 * Asserts a remote participant's builtin participant writer (the anonymous or
 * the secure announcer) in the plug-in's service: topic, type
 * "DISCParticipantParameter", the reliability and liveliness given, transient
 * local, protocol 2.3, the security attributes when given, one channel.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix, uint32_t objectId,
    const char *topicName, const PRESReliabilityQosPolicy *reliability, const PRESLivelinessQosPolicy *liveliness,
    const PRESEndpointSecurityInfo *security, REDAWorker *worker);

/* Hands the destination list to the anonymous announcer's writer for the call only; false logged under method. */
QELBool DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                const char *method, REDAWorker *worker);

#endif
