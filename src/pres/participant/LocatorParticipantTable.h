#ifndef QEL_PRES_PARTICIPANT_LOCATORPARTICIPANTTABLE_H
#define QEL_PRES_PARTICIPANT_LOCATORPARTICIPANTTABLE_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "netio/Locator.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"

/*
 * Which local locators each remote participant has been heard on: one
 * "locatorRemoteParticipant" record per {remote GUID prefix, local locator},
 * with the time of the last ping and whether the locator counts as reachable.
 */
struct PRESParticipant;
struct REDACursor;
struct REDAWorker;

#define PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE 1
#define PRES_LOCATOR_PARTICIPANT_STATE_UNREACHABLE 2

struct PRESLocatorParticipantKey {
    MIGRtpsGuidPrefix prefix;
    QELNetioLocator locator;
};

struct PRESLocatorParticipantRO {
    QELNtpTime leaseDuration; /* infinite: never expires */
    int32_t secure;
};

struct PRESLocatorParticipantRW {
    QELNtpTime lastPingTime;
    int32_t state;
    QELBool announced; /* the current state was sent to the remote participant */
    REDAInlineListNode listNode;
    QELNetioLocator locator; /* follows listNode: a chained node is read with its locator */
};

/* A walk over all records in key order; the current read-write area stays held until the next step. */
struct PRESLocatorParticipantIterator {
    REDACursor *cursor;
    const PRESLocatorParticipantKey *key;
    const PRESLocatorParticipantRO *ro;
    PRESLocatorParticipantRW *rw;
};

/* Key order: the prefix's stored bytes, then QELNetioLocator_compare (kind -1 first). */
int PRESLocatorParticipantTable_compareKey(const void *left, const void *right);
int PRESLocatorParticipantTable_compareRO(const void *left, const void *right);
int PRESLocatorParticipantTable_compareRW(const void *left, const void *right);
void PRESLocatorParticipantTable_printRO(const void *value, const char *name, int indent);
void PRESLocatorParticipantTable_printRW(const void *value, const char *name, int indent);

/* Creates (create set, or other records of the participant exist) or refreshes one record. */
QELBool PRESLocatorParticipantTable_assertLocator(PRESParticipant *participant, const MIGRtpsGuid *remoteGuid,
                                                  const QELNetioLocator *locator, const QELNtpTime *leaseDuration,
                                                  QELBool secure, QELBool create, REDAWorker *worker);
QELBool PRESLocatorParticipantTable_assertLocatorList(PRESParticipant *participant, const MIGRtpsGuid *remoteGuid,
                                                      const QELNetioLocator *locators, int32_t count,
                                                      const QELNtpTime *leaseDuration, QELBool secure, QELBool create,
                                                      REDAWorker *worker);
QELBool PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(PRESParticipant *participant,
                                                                          const MIGRtpsGuid *remoteGuid,
                                                                          REDAWorker *worker);
QELBool PRESLocatorParticipantTable_getIterator(PRESParticipant *participant, PRESLocatorParticipantIterator *iterator,
                                                REDAWorker *worker);
QELBool PRESLocatorParticipantTable_getNextLocatorPing(PRESParticipant *participant,
                                                       PRESLocatorParticipantIterator *iterator);
void PRESLocatorParticipantTable_finishIterator(PRESParticipant *participant, PRESLocatorParticipantIterator *iterator);

#endif
