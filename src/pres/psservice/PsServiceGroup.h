#ifndef QEL_PRES_PSSERVICE_PSSERVICEGROUP_H
#define QEL_PRES_PSSERVICE_PSSERVICEGROUP_H

#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

/*
 * Groups: kinds 0x08, 0x48, 0x88, 0xC8 are writer groups, 0x09, 0x49, 0x89,
 * 0xC9 and 0x3E reader groups. property is a PRESPsWriterGroupProperty or a
 * PRESPsReaderGroupProperty by kind, or null for the defaults; a null area
 * takes the service's table area.
 */
PRESPsGroupEntity *PRESPsService_createGroup(PRESPsService *self, int32_t *status, int32_t reserved, int32_t kind,
                                             const void *property, const void *listener, uint32_t listenerMask,
                                             REDAExclusiveArea *exclusiveArea, REDAWorker *worker);

QELBool PRESPsService_enableGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsService_destroyGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsService_enableAllLocalEndpointsInGroupWithCursor(PRESPsService *self, int32_t groupKind,
                                                               uint32_t groupObjectId, REDAWorker *worker);

/*
 * A group record's copy of its QoS: at creation (modify 0) or on a change (modify 1: the immutable parts
 * must be equal, 0x20d1005 otherwise); and back into a caller's property where it gave storage.
 */
QELBool PRESPsServiceWriterGroupRW_copyFromProperty(int32_t *failReason, PRESPsWriterGroup *area, PRESPsService *self,
                                                    const PRESPsWriterGroupProperty *property, QELBool modify,
                                                    REDAWorker *worker);
QELBool PRESPsServiceReaderGroupRW_copyFromProperty(int32_t *failReason, PRESPsReaderGroup *area, PRESPsService *self,
                                                    const PRESPsReaderGroupProperty *property, QELBool modify,
                                                    REDAWorker *worker);
QELBool PRESPsServiceWriterGroupRW_copyToProperty(const PRESPsWriterGroup *area, PRESPsWriterGroupProperty *property,
                                                  PRESPsService *self, REDAWorker *worker);
QELBool PRESPsServiceReaderGroupRW_copyToProperty(const PRESPsReaderGroup *area, PRESPsReaderGroupProperty *property,
                                                  PRESPsService *self, REDAWorker *worker);

/*
 * After a group's data or partition changed: every endpoint of the group takes the new partition (when it changed);
 * each enabled one is announced again with the given group data and partition, and has matching redone when the
 * partition changed. 0 only when a cursor could not be had; single endpoints' failures are logged and passed over.
 */
QELBool PRESPsService_notifyOfGroupDataOrPartitionChange(PRESPsService *self, PRESPsGroupEntity *group,
                                                         const PRESSequenceOctet *groupData,
                                                         const PRESPartitionQosPolicy *partition,
                                                         QELBool partitionChanged, REDAWorker *worker);

/* Lookups: an entity by GUID (group or endpoint; null when none, or destroyed), a group's endpoint by GUID. */
QELBool PRESPsService_hasGroup(PRESService *self, REDAWorker *worker);
void *PRESPsService_lookupEntity(PRESService *self, int32_t *failReason, const MIGRtpsGuid *guid, REDAWorker *worker);
/* The DDS object of the group or endpoint of that GUID, read while its record is held; null when none. */
void *PRESPsService_lookupDdsObject(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                    REDAWorker *worker);
PRESPsEndpointEntity *PRESPsService_lookupEndpointByGuidFromGroup(PRESPsService *self, PRESPsGroupEntity *group,
                                                                  const MIGRtpsGuid *guid, REDAWorker *worker);
/*
 * A group's endpoint of that topic: a live one not tied to a content filter; a reader group answers first with the
 * reader of a content-filtered topic of that name and last with one whose filter's topic has that name.
 */
PRESPsEndpointEntity *PRESPsService_lookupEndpointFromGroup(PRESPsService *self, PRESPsGroupEntity *group,
                                                            const char *topicName, REDAWorker *worker);
/* Whether a reader of the reader group lends samples the application has not given back; false for a writer group. */
QELBool PRESPsService_groupLendsSamples(PRESPsService *self, PRESPsGroupEntity *group, REDAWorker *worker);
/* Whether the local reader lends samples the application has not given back; false for any other endpoint. */
QELBool PRESPsService_readerLendsSamples(PRESPsService *self, PRESLocalEndpoint *endpoint, REDAWorker *worker);
QELBool PRESPsService_destroyAllLocalEndpointsInGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group,
                                                      REDAWorker *worker);

/* Cursor-level steps of the group operations; the cursor is positioned on the group's record. */
QELBool PRESPsService_enableGroupWithCursor(PRESPsService *self, int32_t groupKind, REDACursor *cursor,
                                            REDAWorker *worker);
QELBool PRESPsService_destroyAllLocalEndpointsInGroupWithCursor(PRESPsService *self, int32_t *status, int32_t groupKind,
                                                                PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsService_destroyGroupWithCursor(PRESPsService *self, int32_t *status, int32_t groupKind,
                                             REDACursor *cursor, PRESPsGroupEntity *group, REDAWorker *worker);

/*
 * Stops and finalizes one of a writer group's event threads. The group's record area is left while the
 * stop is awaited (the thread may need the record for its last events), the group marked destroyed
 * meanwhile; *area is the record's area again afterwards.
 */
QELBool PRESPsService_releaseWriterGroupEventThread(REDACursor *cursor, void **area, PRESEventThread *thread,
                                                    const QELNtpTime *timeout);

#endif
