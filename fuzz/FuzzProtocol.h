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

/* A submessage a target sends, and where its body holds the entity ids (255: it has none). */
struct FuzzProtocolKind {
    uint8_t id;
    uint8_t readerIdAt;
    uint8_t writerIdAt;
};

/* What a run of commands sends and from whom. */
struct FuzzProtocolCommands {
    uint32_t sourcePrefix[3];
    const FuzzProtocolKind *kinds; /* 16 */
    uint32_t readerIds[4];         /* the entity pairs a submessage can name */
    uint32_t writerIds[4];
    void (*write)(void *parameter); /* or null */
    void *parameter;
};

/*
 * Runs the input as commands. A command byte with bits 7 and 6 set calls the
 * write operation, if any; with bit 7 alone it moves the clock and fires a
 * posted event, chosen by the next two bytes. Otherwise its low four bits
 * pick the submessage, bits 4-5 the entity pair, bit 6 whether the next
 * submessage joins the same message; then come the flags, a 16-bit
 * little-endian length and the body, into which the entity ids are written
 * (big-endian, as on the wire).
 */
void FuzzProtocol_run(FuzzProtocolStand *stand, const FuzzProtocolCommands *commands, const uint8_t *data, size_t size);

/* The sum of every byte of a received sample's data, inline QoS and sample information; traps on a bad buffer. */
uint32_t FuzzProtocol_readSample(const MIGGeneratorSample *sample);

#endif
