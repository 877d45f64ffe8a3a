#ifndef QEL_PRES_PARTICIPANT_LOCATORPINGCHANNEL_H
#define QEL_PRES_PARTICIPANT_LOCATORPINGCHANNEL_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/LocatorPingProperty.h"
#include "dds/qos/NetioLocator.h"
#include "event/Generator.h"
#include "netio/LocatorList.h"
#include "pres/participant/BuiltinChannelForwarder.h"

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

/* Adds and removes consecutive locators of the destination list; an enabled channel posts one update. */
QELBool PRESLocatorPingChannel_addDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                               int32_t count, REDAWorker *worker);
QELBool PRESLocatorPingChannel_removeDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                                  int32_t count, REDAWorker *worker);
/* Drops the four lists ({count, locators}) from the destinations, then the participant's reachability records. */
QELBool PRESLocatorPingChannel_removeRemoteParticipant(PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteGuid,
                                                       const void *metatrafficMulticast, const void *metatrafficUnicast,
                                                       const void *defaultMulticast, const void *defaultUnicast,
                                                       REDAWorker *worker);

#endif
