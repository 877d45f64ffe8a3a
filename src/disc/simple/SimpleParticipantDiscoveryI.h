#ifndef QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYI_H
#define QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYI_H

#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"

/*
 * Asserts a remote participant's builtin participant writer (an announcer or
 * the proxy writer) in the plug-in's service: topic, type
 * "DISCParticipantParameter", the reliability, liveliness and durability
 * given, the send queue size when not 0, protocol 2.3, the security
 * attributes when given, one channel.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix, uint32_t objectId,
    const char *topicName, const PRESReliabilityQosPolicy *reliability, const PRESLivelinessQosPolicy *liveliness,
    int32_t durabilityKind, int32_t sendQueueSize, const PRESEndpointSecurityInfo *security, REDAWorker *worker);

/*
 * Asserts a remote participant's builtin reader: reliable (100 ms), reached at
 * the participant's metatraffic locators, protocol 2.3 and our vendor id, the
 * security attributes when given.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinReaderI(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix, uint32_t objectId,
    const char *topicName, const char *typeName, const DISCBuiltinTopicParticipantParameterData *remote,
    const PRESEndpointSecurityInfo *security, REDAWorker *worker);

/* Hands the destination list to the anonymous announcer's writer for the call only; false logged under method. */
QELBool DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                const char *method, REDAWorker *worker);

/* What a participant reader's listener does with one taken sample. */
typedef void (*DISCSimpleParticipantDiscoverySampleHandler)(DISCSimpleParticipantDiscoveryPlugin *self,
                                                            PRESLocalEndpoint *reader,
                                                            DISCBuiltinTopicParticipantData *data,
                                                            const PRESReaderQueueSampleInfo *info,
                                                            const QELNtpTime *now, REDAWorker *worker);
/*
 * Hands every sample the reader has to handler, with the time they were
 * taken, and gives the loan back; nothing is taken before the plug-in is
 * enabled ("plugin not enabled\n" under method).
 */
void DISCSimpleParticipantDiscoveryPlugin_takeEachI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                    PRESLocalEndpoint *reader, const char *method,
                                                    DISCSimpleParticipantDiscoverySampleHandler handler,
                                                    REDAWorker *worker);

/*
 * The participant a taken sample is about (its instance's key) and the origin
 * the base files it under: that participant's writerObjectId and the sample's
 * source time. False for our own participant, or, logged, when the key cannot
 * be had.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_sampleSubjectI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                            PRESLocalEndpoint *reader,
                                                            const PRESReaderQueueSampleInfo *info,
                                                            uint32_t writerObjectId, MIGRtpsGuid *guid,
                                                            DISCSampleOrigin *origin, REDAWorker *worker);

#endif
