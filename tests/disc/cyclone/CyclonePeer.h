#ifndef QEL_TESTS_DISC_CYCLONE_CYCLONEPEER_H
#define QEL_TESTS_DISC_CYCLONE_CYCLONEPEER_H

#include <stdint.h>

/* The Cyclone side of the discovery test, apart: its names clash with ours. */

/* A participant of the domain under the given configuration; false when it cannot be made. */
bool CyclonePeer_start(int32_t domain, const char *configuration);
/* Whether Cyclone lists a participant whose GUID starts with that host word (its discovered participants). */
bool CyclonePeer_listsParticipant(uint32_t hostId);
/* A writer of Zoo::Point on the topic; its GUID as four host-order words. */
bool CyclonePeer_createWriter(const char *topicName, uint32_t guid[4]);
/* A reader of Zoo::Point on the topic made by CyclonePeer_createWriter; its GUID as four host-order words. */
bool CyclonePeer_createReader(uint32_t guid[4]);
void CyclonePeer_stop(void);

#endif
