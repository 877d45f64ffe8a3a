#ifndef QEL_TESTS_DISC_CYCLONE_CYCLONEPEER_H
#define QEL_TESTS_DISC_CYCLONE_CYCLONEPEER_H

#include <stdint.h>

/* The Cyclone side of the discovery test, apart: its names clash with ours. */

/* A participant of the domain under the given configuration; false when it cannot be made. */
bool CyclonePeer_start(int32_t domain, const char *configuration);
/* As CyclonePeer_start, the participant with user data CYCLONE_PEER_USER_DATA and name CYCLONE_PEER_PARTICIPANT_NAME. */
bool CyclonePeer_startWithQos(int32_t domain, const char *configuration);
#define CYCLONE_PEER_PARTICIPANT_NAME "zoo-keeper"
/* As CyclonePeer_start, the participant with that entity name. */
bool CyclonePeer_startNamed(int32_t domain, const char *configuration, const char *name);
/* A writer of Zoo::Point on the topic with that entity name; its GUID as four host-order words. */
bool CyclonePeer_createNamedWriter(const char *topicName, const char *name, uint32_t guid[4]);
/* Whether Cyclone lists a participant whose GUID starts with that host word (its discovered participants). */
bool CyclonePeer_listsParticipant(uint32_t hostId);
/* A writer of Zoo::Point on the topic; its GUID as four host-order words. */
bool CyclonePeer_createWriter(const char *topicName, uint32_t guid[4]);
/* A reader of Zoo::Point on the topic made by CyclonePeer_createWriter; its GUID as four host-order words. */
bool CyclonePeer_createReader(uint32_t guid[4]);
/*
 * A writer of Zoo::Point on the topic, in a publisher of partitions "Left" and "Right" with group data "peer-group",
 * with the QoS below set on the writer and topic data on its topic; its GUID as four host-order words.
 */
bool CyclonePeer_createWriterWithQos(const char *topicName, uint32_t guid[4]);
/*
 * A reader on the topic of CyclonePeer_createWriterWithQos, in a subscriber of the same partitions and group data,
 * with the writer's reliability, durability, deadline, latency budget, liveliness, ownership, destination order and
 * user data, and the minimum separation below; its GUID as four host-order words.
 */
bool CyclonePeer_createReaderWithQos(uint32_t guid[4]);
#define CYCLONE_PEER_SEPARATION_MS 125
#define CYCLONE_PEER_DEADLINE_MS 2500
#define CYCLONE_PEER_LATENCY_BUDGET_MS 250
#define CYCLONE_PEER_LEASE_MS 3000
#define CYCLONE_PEER_BLOCKING_MS 500
#define CYCLONE_PEER_LIFESPAN_MS 5000
#define CYCLONE_PEER_STRENGTH 7
#define CYCLONE_PEER_USER_DATA "peer-user"
#define CYCLONE_PEER_TOPIC_DATA "peer-topic"
#define CYCLONE_PEER_GROUP_DATA "peer-group"
#define CYCLONE_PEER_WRITER_NAME "squares-writer"
void CyclonePeer_stop(void);

#endif
