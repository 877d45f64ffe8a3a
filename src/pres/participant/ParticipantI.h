#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTI_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTI_H

#include "pres/participant/Participant.h"
#include "pres/participant/ParticipantLog.h"

/* What only the participant folder shares. */

/* Presentation status codes the participant's operations leave. */
#define PRES_PARTICIPANT_RETCODE_OK 0x20d1000
#define PRES_PARTICIPANT_RETCODE_ERROR 0x20d1001
#define PRES_PARTICIPANT_RETCODE_OUT_OF_RESOURCES 0x20d1003
#define PRES_PARTICIPANT_RETCODE_INCONSISTENT 0x20d1005
#define PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET 0x20d1007
#define PRES_PARTICIPANT_RETCODE_NOT_FOUND 0x20d1008
#define PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS 0x20d100B
/* The cursor's reason when an assertion is refused for a key that is not unique. */
#define PRES_PARTICIPANT_REDA_NOT_UNIQUE 0x2042C09

#define PRES_PARTICIPANT_STRING_MAX 255

/* The "string" table's key: the string and its terminator. */
struct PRESParticipantStringKey {
    char string[PRES_PARTICIPANT_STRING_MAX + 1];
};

/* A content-filter type's record areas: the operations and object as registered, then its users. */
struct PRESParticipantContentFilterTypeRO {
    void *reserved;
    void *operations[11];
    void *filterObject;
    int32_t filterFlag;
};
struct PRESParticipantContentFilterTypeRW {
    uint32_t *reference; /* three words, cleared when the record goes */
    int32_t referenceCount;
    REDAWeakReference weakReference;
};

/* The filter-type table's callbacks: read-only areas equal (0) when compile, evaluate, evaluate on serialized
 * data and filter object agree, else 1; read-write areas compared bytewise; a finalized record clears the three
 * words its reference names. */
int PRESParticipant_compareContentFilterTypeReadOnlyI(const void *left, const void *right);
int PRESParticipant_compareContentFilterTypeReadWriteI(const void *left, const void *right);
void PRESParticipant_finalizeContentFilterTypeRecordI(void *participant, void *key, void *readOnlyArea,
                                                      void *readWriteArea, REDAWorker *worker);

/* The name each cursor slot's table has (the second slots repeat the first's). */
extern const char *const PRESParticipant_g_cursorTableNames[PRES_PARTICIPANT_CURSOR_COUNT];

/* The worker's cursor of the slot, started; null with "!start %s\n" logged when it cannot be. */
REDACursor *PRESParticipant_startCursorI(PRESParticipant *self, int32_t slot, REDAWorker *worker);

/* Enter and leave the table area; failures log "worker %s !EA\n" and return false. */
QELBool PRESParticipant_enterTableEAI(PRESParticipant *self, REDAWorker *worker);
QELBool PRESParticipant_leaveTableEAI(PRESParticipant *self, REDAWorker *worker);

/* Where a user object follows a record: the record's size rounded up to the object's alignment. */
int32_t PRESParticipant_userObjectOffsetI(int32_t recordSize, int32_t alignment);
#define PRES_PARTICIPANT_ALIGN_USER_OBJECT(SIZE, ALIGNMENT) \
    PRESParticipant_userObjectOffsetI((int32_t)(SIZE), (ALIGNMENT))

#endif
