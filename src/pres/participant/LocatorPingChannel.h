#ifndef QEL_PRES_PARTICIPANT_LOCATORPINGCHANNEL_H
#define QEL_PRES_PARTICIPANT_LOCATORPINGCHANNEL_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/LocatorPingProperty.h"
#include "dds/qos/NetioLocator.h"
#include "event/Generator.h"
#include "netio/LocatorList.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/participant/ServiceArguments.h"

/*
 * Which of the participant's own locators other participants reach: pings
 * go to every locator of every known remote participant and endpoint; pings
 * received mark {sender, local locator} reachable, and each sender is told
 * the list of local locators it reaches.
 */
struct COMMENDFacade;
struct PRESGroup;
struct PRESLocatorPingReader;
struct PRESLocatorPingWriter;
struct PRESParticipant;
struct PRESTopic;
struct PRESTypePlugin;
struct REDAExclusiveArea;
struct REDAWorker;

#define PRES_LOCATOR_PING_WRITER_OBJECT_ID 0x00020182u
#define PRES_LOCATOR_PING_READER_OBJECT_ID 0x00020187u

struct PRESLocatorPingMessage;
struct PRESRemoteParticipantProperty;
struct PRESEndpointLocatorQos;

/* The channel's writer: one endpoint with its registered instance (the local participant's GUID). */
struct PRESLocatorPingWriter {
    PRESPsWriterProperty property; /* as the endpoint was made; handed to the service again on each update */
    PRESParticipant *participant;
    int32_t serviceId;
    struct PRESLocalEndpoint *writer;
    PRESGroup *group;
    MIGRtpsGuid instanceKey;
    unsigned char instanceHandle[16];
    int32_t instanceHandleLength;
    int32_t instanceHandleValid;
};

/* The channel's reader. */
struct PRESLocatorPingReader {
    PRESParticipant *participant;
    int32_t serviceId;
    struct PRESLocalEndpoint *reader;
    PRESGroup *group;
    PRESParticipantReaderListener readerListener;
};

/* An event listener of the channel. */
struct PRESLocatorPingChannelListener {
    QELEventListener listener;
    void *userData;
};

struct PRESLocatorPingChannel {
    PRESLocatorPingChannelProperty property;
    PRESParticipant *participant;
    MIGRtpsGuid guid;
    COMMENDFacade *facade;
    PRESTypePlugin *typePlugin;
    PRESTopic *topic;
    QELNetioDestinationList destinationList;
    REDAExclusiveArea *groupExclusiveArea; /* guards the list, the epochs and the enabled flag */
    PRESLocatorPingWriter *writer;
    PRESGroup *writerGroup;
    PRESLocatorPingReader *reader;
    PRESGroup *readerGroup;
    QELBool enabled;
    int32_t epoch;
    int32_t updateEpoch;
    PRESLocatorPingChannelListener pingListener;
    PRESLocatorPingChannelListener checkListener;
    PRESLocatorPingChannelListener updateListener;
    PRESPsServiceBuiltinChannelForwarder *forwarder;
    void *serviceRequestSample;
    void *serviceRequestWriter;
    void *serviceRequestSecureWriter;
};

/*
 * The writer 0x00020182 and the reader 0x00020187 in the channel's groups;
 * null (nothing left behind) on failure. The writer's destination list is
 * handed to the service only while its property is.
 */
PRESLocatorPingWriter *PRESLocatorPingWriter_new(PRESParticipant *participant, PRESGroup *publisherGroup,
                                                 PRESTopic *topic, QELNetioDestinationList *destinationList,
                                                 PRESLocatorPingChannel *channel, REDAWorker *worker);
/* Enables the endpoint, hands it the destinations and registers its one instance, our participant's GUID. */
QELBool PRESLocatorPingWriter_enable(PRESLocatorPingWriter *self, QELNetioDestinationList *destinationList,
                                     REDAWorker *worker);
QELBool PRESLocatorPingWriter_updateDestinations(PRESLocatorPingWriter *self, QELNetioDestinationList *destinationList,
                                                 REDAWorker *worker);
PRESLocatorPingReader *PRESLocatorPingReader_new(PRESParticipant *participant, PRESGroup *subscriberGroup,
                                                 PRESTopic *topic, PRESLocatorPingChannel *channel, REDAWorker *worker);
QELBool PRESLocatorPingReader_enable(PRESLocatorPingReader *self, REDAWorker *worker);
/* Takes every ping the reader holds and refreshes the records of the participants that sent them. */
void PRESLocatorPingReaderGroupListener_onDataAvailable(const void *listener, struct PRESLocalEndpoint *reader,
                                                        REDAWorker *worker);
/* Type, topic, groups, reader and writer; null, nothing left, on failure. */
PRESLocatorPingChannel *PRESLocatorPingChannel_new(PRESParticipant *participant, COMMENDFacade *facade,
                                                   REDAExclusiveArea *readerGroupExclusiveArea,
                                                   REDAExclusiveArea *writerGroupExclusiveArea,
                                                   const PRESLocatorPingChannelProperty *property, REDAWorker *worker);
/* The service's forwarder and request writers, everything enabled, the periods started, the channel installed. */
QELBool PRESLocatorPingChannel_enable(PRESLocatorPingChannel *self, REDAWorker *worker);
/* Frees the reader and writer records, the type plug-in and the destination list; null returns false. */
QELBool PRESLocatorPingChannel_delete(PRESLocatorPingChannel *self, REDAWorker *worker);
/* The destination list to the writer, unless a later change has superseded this event; never re-posted. */
int32_t PRESLocatorPingEventGeneratorListener_onUpdateWriteDestinationsEvent(
    const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze, const QELNtpTime *now,
    const QELNtpTime *time, const QELNtpTime *snooze, void *storage, REDAWorker *worker);

/* Adds and removes consecutive locators of the destination list; an enabled channel posts one update. */
QELBool PRESLocatorPingChannel_addDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                               int32_t count, REDAWorker *worker);
QELBool PRESLocatorPingChannel_removeDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                                  int32_t count, REDAWorker *worker);
/* Writes the message to its one locator. */
QELBool PRESLocatorPingWriter_write(PRESLocatorPingWriter *self, const PRESLocatorPingMessage *message,
                                    REDAWorker *worker);
/* Old locators not in the new list go, then new ones not in the old list come (lists: {count, locators}). */
QELBool PRESLocatorPingChannel_updateDestinations(PRESLocatorPingChannel *self, const void *oldList,
                                                  const void *newList, REDAWorker *worker);
/*
 * A remote writer's unicast locators, a reader's unicast and multicast ones
 * (lists {count, locators}); unicast locators taken from the participant
 * are already there. A changed endpoint updates against its previous lists.
 */
QELBool PRESLocatorPingChannel_assertRemoteEndpointDestinations(
    PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteEndpointGuid, const PRESEndpointLocatorQos *unicast,
    const PRESEndpointLocatorQos *multicast, const PRESEndpointLocatorQos *previousUnicast,
    const PRESEndpointLocatorQos *previousMulticast, REDAWorker *worker);
/* The four lists of a new participant, or each list against its previous announcement. */
QELBool PRESLocatorPingChannel_assertRemoteParticipantDestinations(REDAWorker *worker, PRESLocatorPingChannel *self,
                                                                   const PRESRemoteParticipantProperty *participant,
                                                                   const PRESRemoteParticipantProperty *previous);
/* Destinations, then (new participants) a reachability record per local locator with its lease. */
QELBool PRESLocatorPingChannel_assertRemoteParticipant(PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteGuid,
                                                       const PRESRemoteParticipantProperty *participant,
                                                       const PRESRemoteParticipantProperty *previous,
                                                       REDAWorker *worker);
/* One ping {our GUID, locator} to every destination; the first failing write ends the pass. */
QELBool PRESLocatorPingChannel_pingRemoteLocators(PRESLocatorPingChannel *self, REDAWorker *worker);
/* Expires lapsed records and tells each participant whose reachable set changed the list it reaches now. */
QELBool PRESLocatorPingChannel_checkLocalLocators(PRESLocatorPingChannel *self, REDAWorker *worker);
/* The list (an inline list of record nodes, each followed by its locator) as a service request to the peer. */
QELBool PRESLocatorPingChannel_sendLocatorList(PRESLocatorPingChannel *self, const MIGRtpsGuidPrefix *remotePrefix,
                                               QELBool secure, REDAInlineList *locatorList, REDAWorker *worker);
/* The periodic events; a stale epoch returns 0 and is not re-posted. */
int32_t PRESLocatorPingEventGeneratorListener_onPingRemoteLocatorsEvent(const QELEventListener *listener,
                                                                        QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                        const QELNtpTime *now, const QELNtpTime *time,
                                                                        const QELNtpTime *snooze, void *storage,
                                                                        REDAWorker *worker);
int32_t PRESLocatorPingEventGeneratorListener_onCheckLocalLocatorsEvent(const QELEventListener *listener,
                                                                        QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                        const QELNtpTime *now, const QELNtpTime *time,
                                                                        const QELNtpTime *snooze, void *storage,
                                                                        REDAWorker *worker);
/* Sets the listeners' operations and data. */
void PRESLocatorPingChannel_initializeListeners(PRESLocatorPingChannel *self);

/* Destroy the endpoint (in its group) and clear it; a second call does nothing. */
QELBool PRESLocatorPingWriter_shutdown(PRESLocatorPingWriter *self, REDAWorker *worker);
QELBool PRESLocatorPingReader_shutdown(PRESLocatorPingReader *self, REDAWorker *worker);
/*
 * Makes queued events stale, destroys endpoints, groups and topic, removes
 * the remote ping endpoints, deletes the service-request sample, and takes
 * the channel out of the participant so that nothing reaches it any more.
 */
QELBool PRESLocatorPingChannel_shutdown(PRESLocatorPingChannel *self, REDAWorker *worker);

/* Drops the four lists ({count, locators}) from the destinations, then the participant's reachability records. */
QELBool PRESLocatorPingChannel_removeRemoteParticipant(PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteGuid,
                                                       const void *metatrafficMulticast, const void *metatrafficUnicast,
                                                       const void *defaultMulticast, const void *defaultUnicast,
                                                       REDAWorker *worker);

#endif
