#ifndef QEL_FUZZ_FUZZPROTOCOL_H
#define QEL_FUZZ_FUZZPROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "commend/Commend.h"
#include "event/Generator.h"
#include "osapi/Clock.h"

struct FakeTransport;

/*
 * What a protocol service runs on, for the targets that drive one: a worker,
 * a database, a network sender over an in-memory transport (what the service
 * sends is dropped), a generator and an interpreter for the given GUID
 * prefix, a clock the input moves and the events the service posts, kept for
 * the input to fire. The facade is filled with all of it.
 */
struct FuzzProtocolStand {
    struct Event {
        QELNtpTime time;
        QELNtpTime snooze;
        const QELEventListener *listener;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        int32_t compareSize;
    };
    /* The tables the service sees, each with the way back to the stand. */
    struct Generator {
        QELEventGenerator base;
        FuzzProtocolStand *stand;
    } eventGenerator;
    struct Clock {
        QELClock base;
        FuzzProtocolStand *stand;
    } clock;
    std::vector<Event> events;
    QELNtpTime now;
    FakeTransport *transport;
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDAExclusiveArea *databaseArea;
    REDADatabase *database;
    REDAExclusiveArea *tableArea;
    REDAExclusiveArea *recordArea;
    QELNetioConfigurator *configurator;
    QELNetioSender *sender;
    MIGGenerator *generator;
    MIGInterpreter *interpreter;
    COMMENDFacade facade;
};

/* Builds the stand once per process; traps when any part cannot be made. */
void FuzzProtocolStand_setUp(FuzzProtocolStand *stand, uint32_t hostId, uint32_t appId, uint32_t instanceId);

/* One datagram through the interpreter, from an exact-size copy. */
void FuzzProtocolStand_parse(FuzzProtocolStand *stand, const std::vector<unsigned char> &datagram);

/* Moves the clock by the given fraction of a second steps, then fires the posted event the choice picks, if any. */
void FuzzProtocolStand_fire(FuzzProtocolStand *stand, uint8_t choice, uint8_t steps);

/* Drops every posted event and sets the clock back (between inputs: each input starts from a quiet service). */
void FuzzProtocolStand_restart(FuzzProtocolStand *stand);

/*
 * An RTPS message from the given GUID prefix, whose submessages the caller
 * appends with FuzzProtocol_appendSubmessage.
 */
std::vector<unsigned char> FuzzProtocol_message(uint32_t hostId, uint32_t appId, uint32_t instanceId);

/*
 * Appends a submessage: id, flags, the 16-bit length in the flags' byte order,
 * then the body (at most 0xFFFF octets taken). The entity ids are written into
 * the body at the given offsets (big-endian, as on the wire) when the body
 * reaches them.
 */
void FuzzProtocol_appendSubmessage(std::vector<unsigned char> *message, uint8_t id, uint8_t flags, const uint8_t *body,
                                   size_t length, size_t readerIdAt, uint32_t readerId, size_t writerIdAt,
                                   uint32_t writerId);

/* The sum of every byte of a received sample's data, inline QoS and sample information; traps on a bad buffer. */
uint32_t FuzzProtocol_readSample(const MIGGeneratorSample *sample);

#endif
