#ifndef QEL_TESTS_DDS_DOMAIN_CYCLONE_CYCLONEDISCOVERYPEER_H
#define QEL_TESTS_DDS_DOMAIN_CYCLONE_CYCLONEDISCOVERYPEER_H

#include <stdint.h>

/*
 * A Cyclone DDS participant in this process with many endpoints and user data on each, and what its builtin readers
 * saw of the others: in a C file of its own, as Cyclone's generated structs share their names with ours. One peer at
 * a time. User data follow a pattern: the seed in the first four octets (little-endian), then octet j =
 * seed * 31 + j * 7 + j / 251.
 */
/* A configuration for the peer: the loopback interface without multicast, 127.0.0.1 its only peer. */
#define CYCLONE_DISCOVERY_PEER_LOOPBACK_CONFIGURATION                                                      \
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"     \
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>" \
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The participant of the domain (configured by config), with participantLength octets of user data seeded
 * participantSeed, and count topics "<prefix><i>" of Final::KeyedOctets, each with a reliable writer and reader
 * whose user data hold endpointLength octets seeded writerSeed + i and readerSeed + i. 0 on failure.
 */
int cycloneDiscoveryPeer_start(int domain, const char *config, uint32_t participantSeed, int participantLength,
                               const char *prefix, int count, int endpointLength, uint32_t writerSeed,
                               uint32_t readerSeed);
/* The participant's GUID prefix, 12 octets. */
void cycloneDiscoveryPeer_guidPrefix(unsigned char prefix[12]);
/* Takes what the builtin readers hold; the counts below grow with it. */
void cycloneDiscoveryPeer_poll(void);
/* Whether the participant of that prefix was seen alive with length octets of user data seeded seed. */
int cycloneDiscoveryPeer_participantSeen(const unsigned char prefix[12], uint32_t seed, int length);
/*
 * Endpoints of that prefix seen alive whose user data hold length octets seeded seed + i for an i below count: the
 * number of distinct i (writers when publications, else readers). Any other endpoint of the prefix, or user data
 * that break the pattern, count in *others.
 */
int cycloneDiscoveryPeer_endpointsSeen(const unsigned char prefix[12], int publications, uint32_t seed, int count,
                                       int length, int *others);
/* The current matched counts of writer i and reader i; -1 when unknown. */
void cycloneDiscoveryPeer_matched(int i, int *writer, int *reader);
/*
 * Deletes writer i and reader i and makes them again, with the same QoS, rounds times in a row, each made right after
 * the last was deleted; 0 on failure.
 */
int cycloneDiscoveryPeer_remake(int i, int rounds, int endpointLength, uint32_t writerSeed, uint32_t readerSeed);
/*
 * A reliable keep-all writer of Final::KeyedOctets on a topic of that name, beside the others; its index for the two
 * operations below, -1 on failure.
 */
int cycloneDiscoveryPeer_addWriter(const char *topicName);
/* Writes the octets on the key with writer i; 0 on failure. */
int cycloneDiscoveryPeer_write(int i, const char *key, const unsigned char *octets, int length);
/* Deletes writer i; 0 on failure. */
int cycloneDiscoveryPeer_deleteWriter(int i);
/* Deletes the participant and the domain. */
void cycloneDiscoveryPeer_stop(void);

#ifdef __cplusplus
}
#endif

#endif
