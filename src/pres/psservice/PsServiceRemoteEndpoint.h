#ifndef QEL_PRES_PSSERVICE_PSSERVICEREMOTEENDPOINT_H
#define QEL_PRES_PSSERVICE_PSSERVICEREMOTEENDPOINT_H

#include <stdint.h>

#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "pres/common/Sequence.h"
#include "pres/participant/RemoteEndpointProperty.h"
#include "pres/psservice/PsServiceRemote.h"

/*
 * Remote writers and readers entering and leaving the service: what
 * discovery hands over, what the service tells its remote-endpoint
 * configuration listener, and the event data that hands them to matching.
 */

/*
 * What the service tells of every remote endpoint that is not built in; each operation gets the listener record
 * first. property is a PRESPsRemoteWriterProperty or PRESPsRemoteReaderProperty; previousUnicast the locators the
 * record held before the assertion.
 */
struct PRESPsServiceRemoteEndpointConfigListener {
    void (*onRemoteEndpointAsserted)(const PRESPsServiceRemoteEndpointConfigListener *listener, const MIGRtpsGuid *guid,
                                     const void *property, REDAWorker *worker);
    void (*onRemoteEndpointModified)(const PRESPsServiceRemoteEndpointConfigListener *listener, const MIGRtpsGuid *guid,
                                     const PRESLocatorQosPolicy *previousUnicast, const void *property,
                                     REDAWorker *worker);
    void (*onRemoteEndpointRemoved)(const PRESPsServiceRemoteEndpointConfigListener *listener, const MIGRtpsGuid *guid,
                                    REDAWorker *worker);
};

/* The link and modify events' data: the remote record and the endpoint's entity id. */
struct PRESPsServiceLinkEventData {
    REDAWeakReference remoteEndpoint;
    uint32_t objectId;
};
/* The remove event's data; a writer's GROUP access scope (2) becomes TOPIC (1) when it is a persistence service. */
struct PRESPsServiceRemoveEventData {
    MIGRtpsGuid guid;
    uint32_t entityKind;
    int32_t sequenceNumberCount;
    int32_t accessScope;
};
/* The remove-matching event's data. */
struct PRESPsServiceRemoveMatchingEventData {
    MIGRtpsGuid guid;
    int32_t includeBuiltins;
    void *interceptorHandleNode;
};

/* Failure reasons of the remote-endpoint operations. */
#define PRES_PS_SERVICE_RETCODE_OUT_OF_RESOURCES 0x20d1003
#define PRES_PS_SERVICE_RETCODE_NOT_FOUND 0x20d1008
#define PRES_PS_SERVICE_RETCODE_IGNORED 0x20d1013

/*
 * Records or updates a remote writer or reader (property as the GUID's class says) and has it matched: a new
 * record is linked at once (linkByEvent 0) or through the link event; a known one posts the modify event. 0 with
 * 0x20d1013 when the endpoint or its topic is ignored, 0x20d1003 when a new one would pass the participant's limit of
 * remote writers or readers (it may come in once one of those held goes).
 */
QELBool PRESPsService_assertRemoteEndpoint(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                           const void *property, QELBool linkByEvent, REDAWorker *worker);
/* Whether one more remote writer (else reader) of an application's would be held now; false on a table failure. */
QELBool PRESPsService_hasRoomForRemoteEndpoint(PRESService *self, QELBool writer, REDAWorker *worker);
/*
 * The remote endpoints of the prefix whose unicast or multicast locators were their participant's take the
 * participant's lists as they are now; a changed one posts the modify event and tells the ping channel, as its own
 * new locators would. Endpoints with locators of their own, and records not asserted, are left alone.
 */
QELBool PRESPsService_followRemoteParticipantLocators(PRESService *self, const MIGRtpsGuidPrefix *prefix,
                                                      REDAWorker *worker);
/* Whether a remote endpoint of the GUID's participant has this topic and type (exists: 1). 0 on a table failure. */
QELBool PRESPsService_remoteTopicFromRemoteParticipantExists(const char *typeName, const char *topicName,
                                                             PRESPsService *self, int32_t *exists,
                                                             const MIGRtpsGuid *guid, REDAWorker *worker);
/* The remote endpoint's security masks and attribute flags, from what it announced or from the participant. */
QELBool PRESPsService_getEndpointSecurityAttributes(int32_t attributeFlags, const uint32_t propertyInfo[2],
                                                    PRESPsServiceEndpointSecurityInfo *info, PRESPsService *self,
                                                    uint32_t *flagsOut, const MIGRtpsGuid *guid, const char *topicName);

/* The endpoint goes into the participant's ignore table and out of the service; an unknown one counts as gone. */
QELBool PRESPsService_ignoreRemoteEndpoint(PRESPsService *self, const MIGRtpsGuid *guid, REDAWorker *worker);

/*
 * The walk over the matches of one remote reader that can carry data: both cursors stand on the current match and
 * its local writer after each successful findNext. Finish the cursors when the walk is over.
 */
struct PRESPsServiceWriterMatchingRemoteReaderIterator {
    REDACursor *writerCursor;
    REDACursor *matchCursor;
    REDACursor *startedCursors[2];
    int32_t startedCount;
    MIGRtpsGuid remoteReaderGuid;
};
QELBool PRESPsService_getWriterMatchingRemoteReaderIterator(PRESPsService *self,
                                                            PRESPsServiceWriterMatchingRemoteReaderIterator *iterator,
                                                            const MIGRtpsGuid *remoteReaderGuid, REDAWorker *worker);
QELBool
PRESPsServiceWriterMatchingRemoteReaderIterator_findNext(PRESPsServiceWriterMatchingRemoteReaderIterator *iterator,
                                                         REDAWorker *worker);
void PRESPsService_finishIteratorCursors(PRESPsServiceWriterMatchingRemoteReaderIterator *iterator);
/* One pool buffer for a sequence {maximum, length, buffer}: length 0, the given maximum. 0 when the pool is empty. */
QELBool PRESPsService_initializePoolSequence(PRESSequence *sequence, REDAFastBufferPool *pool, int32_t maximum);

/* Posts data (at most 32 bytes) to the event record now; nothing to do while no handler is installed. */
QELBool PRESPsService_postEventI(PRESPsService *self, int32_t record, const void *data, int32_t size);

/* The secure matches still waiting for the remote endpoint's tokens go. */
void PRESPsService_removeRemoteEndpointPendingMatches(PRESPsService *self, const MIGRtpsGuid *guid, int32_t *failReason,
                                                      REDAWorker *worker);

#endif
