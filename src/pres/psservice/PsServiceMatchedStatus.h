#ifndef QEL_PRES_PSSERVICE_PSSERVICEMATCHEDSTATUS_H
#define QEL_PRES_PSSERVICE_PSSERVICEMATCHEDSTATUS_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"

struct MIGRtpsGuid;
struct PRESPsService;
struct PRESPsWriter;
struct PRESPsReader;
struct REDAWorker;

/*
 * The statuses a local endpoint keeps about its matches, as its listeners
 * receive them (a copy, by address), and the transitions that change them.
 */

/* One policy's count of the incompatible-QoS status. */
struct PRESPsServiceQosPolicyCount {
    int32_t policyId;
    int32_t count;
};
/* Entries of the incompatible-QoS status, in this order. */
enum PRESPsServiceIncompatiblePolicy {
    PRES_PS_SERVICE_INCOMPATIBLE_RELIABILITY,
    PRES_PS_SERVICE_INCOMPATIBLE_OWNERSHIP,
    PRES_PS_SERVICE_INCOMPATIBLE_PRESENTATION,
    PRES_PS_SERVICE_INCOMPATIBLE_LIVELINESS,
    PRES_PS_SERVICE_INCOMPATIBLE_DURABILITY,
    PRES_PS_SERVICE_INCOMPATIBLE_DEADLINE,
    PRES_PS_SERVICE_INCOMPATIBLE_LATENCY_BUDGET,
    PRES_PS_SERVICE_INCOMPATIBLE_DESTINATION_ORDER,
    PRES_PS_SERVICE_INCOMPATIBLE_DATA_REPRESENTATION,
    PRES_PS_SERVICE_INCOMPATIBLE_POLICY_COUNT
};
/* Offered (writers) or requested (readers) incompatible QoS. */
struct PRESPsServiceIncompatibleQosStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastPolicyId;
    PRESPsServiceQosPolicyCount policies[PRES_PS_SERVICE_INCOMPATIBLE_POLICY_COUNT];
};
/* Publication (writers) or subscription (readers) matched. */
struct PRESPsServiceMatchedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountPeak;
    int32_t currentCountChange;
    PRESReaderQueueSampleInfoHandle lastHandle;
};
/* Reliable reader activity changed (writers) or liveliness changed (readers). */
struct PRESPsServiceActivityStatus {
    int32_t activeCount;
    int32_t inactiveCount;
    int32_t activeCountChange;
    int32_t inactiveCountChange;
    int32_t becameActiveChange;
    int32_t becameInactiveChange;
    PRESReaderQueueSampleInfoHandle lastHandle;
};

/* The match-state transitions. */
#define PRES_PS_SERVICE_MATCH_NEW_ACTIVE 0
#define PRES_PS_SERVICE_MATCH_BECAME_ACTIVE 1
#define PRES_PS_SERVICE_MATCH_ACTIVE_DELETED 2
#define PRES_PS_SERVICE_MATCH_BECAME_INACTIVE 3
#define PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED 4

/* The transition's name for log lines; null for any other value. */
const char *PRESPsService_getMatchStateName(int32_t transition);
/* Applies a transition to the activity counters (an unknown one counts as ACTIVE_DELETED) and sets the handle. */
PRESPsServiceActivityStatus *PRESPsService_updateMatchActivityCounts(PRESPsServiceActivityStatus *status,
                                                                     int32_t transition, const MIGRtpsGuid *guid);
/*
 * The writer's publication matched status (NEW_ACTIVE, ACTIVE_DELETED, INACTIVE_DROPPED) and, for a pair the
 * reliable writer service serves, its reliable reader activity; each change is delivered at once.
 */
void PRESPsService_updatePublicationMatchedStatus(PRESPsService *self, PRESPsWriter *writer, const MIGRtpsGuid *guid,
                                                  QELBool reliable, int32_t transition, REDAWorker *worker);
/* The reader's subscription matched status and its liveliness changed status, delivered at once. */
void PRESPsService_updateSubscriptionMatchedStatus(PRESPsService *self, PRESPsReader *reader, const MIGRtpsGuid *guid,
                                                   int32_t transition, REDAWorker *worker);
/*
 * The match statuses of a writer (offered incompatible QoS, reliable reader activity, publication matched) or a
 * reader (requested incompatible QoS, liveliness changed, subscription matched) whose changes nobody took yet.
 */
uint32_t PRESPsService_getWriterMatchPendingStatusesI(const PRESPsWriter *writer);
uint32_t PRESPsService_getReaderMatchPendingStatusesI(const PRESPsReader *reader);
/* Delivers one of those statuses as the matching does when it changes it; any other bit is passed over. */
void PRESPsService_deliverWriterMatchStatusI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit,
                                             REDAWorker *worker);
void PRESPsService_deliverReaderMatchStatusI(PRESPsService *self, PRESPsReader *reader, uint32_t bit,
                                             REDAWorker *worker);
/* The handle of a remote endpoint: each GUID word most significant byte first, length 16, valid. */
void PRESPsService_guidToInstanceHandle(PRESReaderQueueSampleInfoHandle *handle, const MIGRtpsGuid *guid);

#endif
