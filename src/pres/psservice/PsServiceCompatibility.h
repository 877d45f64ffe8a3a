#ifndef QEL_PRES_PSSERVICE_PSSERVICECOMPATIBILITY_H
#define QEL_PRES_PSSERVICE_PSSERVICECOMPATIBILITY_H

#include "log/Log.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceRemote.h"
#include "reda/String.h"
#include "typeobject/TypeObjectAssignability.h"

/*
 * The questions asked of a local and a remote endpoint before they are
 * linked. Each is a pure decision (1: may match); the QoS tests also count
 * the failing policies in the caller's copy of the incompatible-QoS status.
 */

/* Every QoS rule is evaluated; each failure is logged and counted, the last one's policy id kept. */
QELBool PRESPsService_isLocalWriterRemoteReaderCompatible(PRESPsServiceIncompatibleQosStatus *offered,
                                                          PRESPsService *self, const PRESPsWriter *writer,
                                                          const MIGRtpsGuid *readerGuid,
                                                          const PRESPsServiceRemoteReaderRO *readerRO,
                                                          const PRESPsServiceRemoteReaderRW *readerRW,
                                                          REDAWorker *worker);
QELBool PRESPsService_isRemoteWriterLocalReaderCompatible(PRESPsServiceIncompatibleQosStatus *requested,
                                                          PRESPsService *self, const MIGRtpsGuid *writerGuid,
                                                          const PRESPsServiceRemoteWriterRO *writerRO,
                                                          const PRESPsServiceRemoteWriterRW *writerRW,
                                                          const PRESPsReader *reader, REDAWorker *worker);
/*
 * Types: TypeObjects when both sides have one (the reader's first), else refused under force_type_validation,
 * else the type names. remoteReadOnly is a remote writer's or reader's read-only area (its topic type leads).
 */
QELBool PRESPsService_matchTopics(const REDAWeakReference *remoteTypeObject, const REDAWeakReference *localTypeObject,
                                  REDACursor *topicTypeCursor, PRESPsService *self, const void *remoteReadOnly,
                                  const REDAWeakReference *localTopicType,
                                  const PRESTypeConsistencyEnforcementQosPolicy *readerConsistency,
                                  const QELCdrTypeObjectAssignabilityProperty *options, QELBool readerIsLocal,
                                  int32_t extraOptions, REDAWorker *worker);
QELBool PRESPsService_hasMatchingPartitions(const REDAWeakReference *writerPartition,
                                            const REDAWeakReference *readerPartition, PRESPsService *self,
                                            REDAWorker *worker);
QELBool PRESPsService_isDirectMatchAllowedForRemoteReader(const PRESPsServiceRemoteReaderRO *readerRO,
                                                          const PRESPsWriter *writer);
QELBool PRESPsService_isDirectMatchAllowedForRemoteWriter(const PRESPsReader *reader,
                                                          const PRESPsServiceRemoteWriterRO *writerRO);
QELBool PRESPsService_isDataRepresentationCompatible(const PRESDataRepresentationQosPolicy *reader,
                                                     const PRESDataRepresentationQosPolicy *writer);
QELBool PRESPsService_isSecurityCompatible(const PRESPsServiceEndpointSecurityInfo *readerInfo,
                                           const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *readerGuid,
                                           const PRESPsServiceEndpointSecurityInfo *writerInfo, uint32_t writerMask,
                                           uint32_t readerMask, const char *method, QELBool writerIsLocal);
/* Prints record (topic, local type, remote type) under method; nothing unless warnings are enabled. */
void PRESPsService_printMatchTopicsWarning(const char *method, const QELLogMessage *record, PRESPsService *self,
                                           REDACursor *topicTypeCursor, const void *remoteReadOnly,
                                           const REDAWeakReference *localTopicType, REDAWorker *worker);
QELBool PRESPsService_filterExpressionsIntersect(const char *writerExpression, const char *readerExpression,
                                                 char separator, const PRESContentFilterProperty *readerFilter);

#endif
