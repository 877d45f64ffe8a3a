#ifndef QEL_FUZZ_FUZZPARTICIPANT_H
#define QEL_FUZZ_FUZZPARTICIPANT_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/Generator.h"
#include "mig/Interpreter.h"
#include "transport/Transport.h"

/*
 * What the whole-participant targets share: a participant of ours made by
 * the factory over an in-memory UDPv4 stand-in that sends nowhere and never
 * receives, handed datagrams through its interpreter as one more receive
 * thread, and the run of an input's datagrams.
 *
 * The input is a run of datagrams, each a 16-bit big-endian length and its
 * octets, parsed twice: the participant matches the endpoints the input
 * announces on its event thread, which the run waits for after each pass,
 * so the second pass finds them matched (a network that sends everything
 * twice). Every participant that sent one of the datagrams is disposed in its
 * own name afterwards, so that what one input discovered does not pile up
 * under the next.
 */

/*
 * UDPv4 as far as the participant can tell: one loopback interface, resources for any port. A send goes nowhere; a
 * receive waits until the participant unblocks it, so the participant's receive threads sleep.
 */
struct FuzzParticipantTransport {
    struct Resource {
        int32_t port;
        int32_t priority;
        bool unblocked = false;
        std::mutex lock;
        std::condition_variable woken;
    };

    HUVA_Transport_Plugin plugin;
    HUVA_Transport_Property_t property;
};

struct FuzzParticipant {
    const char *target; /* the target's name, for its traps */
    FuzzParticipantTransport transport;
    DDS_DomainParticipant *participant;
    MIGInterpreter *interpreter;
    QELEventGenerator *events;
    REDAWorker *worker;
    uint8_t prefix[12]; /* the participant's GUID prefix as the wire gives it */
};

/* Traps when made is false: a target that fuzzes nothing must not pass for a clean one. */
void FuzzParticipant_require(const FuzzParticipant *self, bool made, const char *what);

/*
 * Makes and enables the participant of the GUID prefix {hostId, appId, instanceId} in the domain over the
 * stand-in, with the factory's default QoS without built-in transports, peers and multicast reception, which
 * adjust (when not null) changes further before the participant is made. Traps when any of it cannot be made.
 */
void FuzzParticipant_create(FuzzParticipant *self, const char *target, uint32_t hostId, uint32_t appId,
                            uint32_t instanceId, DDS_Long domain, void (*adjust)(DDS_DomainParticipantQos *qos));

/* One datagram through the interpreter, from an exact-size copy: a read past the datagram is a read past the buffer. */
void FuzzParticipant_parse(FuzzParticipant *self, const uint8_t *bytes, size_t length);

/* Waits until the participant's event thread has fired what the datagrams made it post. */
void FuzzParticipant_settle(FuzzParticipant *self);

/*
 * The input's datagrams, parsed twice as above; the GUID prefixes of the other participants that sent them. With
 * eachSettled the participant also settles after every datagram, for what it answers on its event thread: a
 * handshake message it could take only after its own, which it begins there.
 */
std::set<std::vector<uint8_t>> FuzzParticipant_receive(FuzzParticipant *self, const uint8_t *data, size_t size,
                                                       bool eachSettled = false);

/* Disposes of each sender's participant in its own name, then waits for the participant to settle. */
void FuzzParticipant_dismiss(FuzzParticipant *self, const std::set<std::vector<uint8_t>> &senders);

/* Takes whatever a reader of keyed octets holds, reading every octet of it. */
void FuzzParticipant_takeAll(DDS_DataReader *reader);

/* Writes a sample of keyed octets, key "fuzz", whose 16 octets begin with the number, to whatever readers matched. */
void FuzzParticipant_write(DDS_DataWriter *writer, uint32_t number);

#endif
