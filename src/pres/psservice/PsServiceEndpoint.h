#ifndef QEL_PRES_PSSERVICE_PSSERVICEENDPOINT_H
#define QEL_PRES_PSSERVICE_PSSERVICEENDPOINT_H

#include <stdint.h>

#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

/* What a local endpoint announces of its participant. */
struct PRESPsServiceEndpointVersions {
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
};

/*
 * The read-only area of a local writer's or reader's record: fixed for the
 * record's life. Its data tags live in a buffer of the service's data-tag pool
 * of that direction, unless the area is a temporary shallow copy.
 */
struct PRESPsServiceEndpointRO {
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
    PRESDataTagQosPolicy dataTags;
};
typedef PRESPsServiceEndpointRO PRESPsServiceWriterRO;
typedef PRESPsServiceEndpointRO PRESPsServiceReaderRO;

/* The participant's versions as its property keeps them (product version: major in the high byte). */
void PRESPsServiceEndpointVersions_fromParticipant(PRESPsServiceEndpointVersions *self,
                                                   const PRESParticipant *participant);

/*
 * Fill the area: versions from the participant, data tags from the property (the defaults: none, when null),
 * copied into the area's own buffer, or, shallow, as the property's sequence header for a comparison only.
 */
QELBool PRESPsServiceWriterRO_copyFromProperty(PRESPsServiceWriterRO *area, const PRESPsWriterProperty *property,
                                               const PRESPsServiceEndpointVersions *versions, QELBool shallow);
QELBool PRESPsServiceReaderRO_copyFromProperty(PRESPsServiceReaderRO *area, const PRESPsReaderProperty *property,
                                               const PRESPsServiceEndpointVersions *versions, QELBool shallow);
/* Versions and data tags back into the property; the tags are copied only into a property that has a buffer. */
QELBool PRESPsServiceWriterRO_copyToProperty(const PRESPsServiceWriterRO *area, PRESPsWriterProperty *property,
                                             QELBool shallow);
QELBool PRESPsServiceReaderRO_copyToProperty(const PRESPsServiceReaderRO *area, PRESPsReaderProperty *property,
                                             QELBool shallow);
/* Three-way, logging the first difference as an immutable change; also the tables' read-only compare. */
int PRESPsServiceWriterRO_compare(const void *left, const void *right);
int PRESPsServiceReaderRO_compare(const void *left, const void *right);

/*
 * A local writer's or reader's QoS copy from its property (the defaults when null). Creation (modify false) takes
 * every field, with the caller's group presentation and partition and, for writers without a virtual GUID of
 * their own, the fallback GUID (else the endpoint's own). A change of an enabled endpoint (modify true) first
 * compares the fields that cannot change and refuses the first difference, storing 0x20d1005 in *failReason
 * (may be null) and copying nothing; a refused copy of any other step leaves *failReason untouched.
 */
QELBool PRESPsServiceWriterRW_copyFromProperty(int32_t *failReason, PRESPsWriter *area, PRESPsService *service,
                                               const PRESPsWriterProperty *property,
                                               const PRESPresentationQosPolicy *presentation,
                                               const REDAWeakReference *partition,
                                               const MIGRtpsGuid *fallbackVirtualGuid, QELBool modify,
                                               REDAWorker *worker);
QELBool PRESPsServiceReaderRW_copyFromProperty(int32_t *failReason, PRESPsReader *area, PRESPsService *service,
                                               const PRESPsReaderProperty *property,
                                               const PRESPresentationQosPolicy *presentation,
                                               const REDAWeakReference *partition, QELBool modify);
/*
 * The QoS copy back into a caller's property. Shallow, the property shows the area's own user data, property list
 * and names for a comparison only; else those are copied where the property gave room.
 */
QELBool PRESPsServiceWriterRW_copyToProperty(const PRESPsWriter *area, PRESPsService *service,
                                             PRESPsWriterProperty *property, QELBool shallow, REDAWorker *worker);
QELBool PRESPsServiceReaderRW_copyToProperty(const PRESPsReader *area, PRESPsService *service,
                                             PRESPsReaderProperty *property, QELBool shallow, REDAWorker *worker);
/* The writer's own virtual GUID, or its publisher's when the publisher presents GROUP access to a non-kind-1 service. */
void PRESPsServiceWriterRW_getEffectiveVirtualGuid(const PRESPsWriter *area, MIGRtpsGuid *guid);
/*
 * Enables a local reader (kind 1) or writer (kind 2) on cursors the caller holds, the group cursor on its group's
 * record and the endpoint cursor on the endpoint's, with the group's data, partition and presentation (and, for a
 * writer, its publisher's asynchronous-publisher settings). An enabled endpoint succeeds at once. A failed build
 * keeps what it made while the entity's state stays 0; linking and announcing failures are only logged.
 */
QELBool PRESPsService_enableLocalEndpointWithCursor(
    PRESPsService *self, int32_t kind, const PRESSequenceOctet *groupData, const REDAWeakReference *partition,
    const PRESPresentationQosPolicy *presentation, const PRESAsynchronousPublisherQosPolicy *asynchronousPublisher,
    REDACursor *groupCursor, REDACursor *endpointCursor, REDAWorker *worker);
/* Frees what the copy allocated for the writer (its encapsulation list). */
void PRESPsServiceWriterRW_finalizeQos(PRESPsWriter *area);

#endif
