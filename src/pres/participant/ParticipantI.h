#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTI_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTI_H

#include "dds/qos/TopicQos.h"
#include "pres/common/TypePlugin.h"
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
#define PRES_PARTICIPANT_RETCODE_IGNORED 0x20d1013
#define PRES_PARTICIPANT_RETCODE_IGNORED_LOCATOR 0x20d1017
#define PRES_PARTICIPANT_RETCODE_AUTHENTICATION_PENDING 0x20d1018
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

/* The "typeObject" record's read-write area. */
struct PRESParticipantTypeObjectCounts {
    int32_t remoteEndpointCount;
    int32_t localRegistrationCount;
};

/* The "topicType" record: key {topic name, type name} in the string table, then its area. */
struct PRESParticipantTopicTypeKey {
    REDAWeakReference topicName;
    REDAWeakReference typeName;
};
struct PRESParticipantTopicTypeRW {
    int32_t remoteEndpointCount;
    REDAWeakReference localTopic; /* empty while no enabled local topic has the pair */
    int32_t ignoreTopic;
};

/* The "topicSemaphore" key: a topic's name and a semaphore given once that topic is there. */
struct PRESParticipantTopicSemaphoreKey {
    REDAWeakReference topicName;
    QELOsapiSemaphore *semaphore;
};

/* The "ignoredEntity" record's read-write area: its place in the ignore list and its own reference. */
struct PRESParticipantIgnoredEntityRW {
    REDAInlineListNode node;
    REDAWeakReference self;
    int32_t reserved;
};

/* The "localType" record's areas. */
struct PRESParticipantLocalTypeRO {
    PRESTypePlugin plugin;
    void *registrationData;
    REDAWeakReference typeObject;
    int32_t filterOnSerialized;
};
struct PRESParticipantLocalTypeRW {
    int32_t topicCount;
    void *participantData;
};

/* The "localTopic" record's read-write area; the topic user object follows it. */
struct PRESParticipantLocalTopicRW {
    PRESTopic *topic;
    PRESInconsistentTopicStatus inconsistentTopicStatus;
    const PRESTopicListener *listener;
    uint32_t listenerMask;
    PRESTopicProperty property;
    int32_t endpointCount;
    int32_t creationCount;
    PRESTopic handle;
};

/* The "contentFilteredTopic" record's areas; the user object follows the read-write area. */
struct PRESParticipantContentFilteredTopicRO {
    void *filterObject;
    REDAWeakReference filterType;
    PRESTopic *relatedTopic;
};
struct PRESParticipantContentFilteredTopicRW {
    PRESContentFilteredTopic *topic;
    char *filterExpression;
    char *parameters;
    int32_t parameterCount;
    PRESContentFilterFunctions functions;
    PRESContentFilterPolicy policy;
    int32_t localEndpointCount;
    PRESContentFilteredTopic handle;
};

/* The "contentFilteredGroup" key: the topic's name, its record and the reader. */
struct PRESParticipantContentFilteredGroupKey {
    REDAWeakReference name;
    REDAWeakReference record;
    void *reader;
};

/* The record's flat filter property from the pool; false (buffer back in the pool) with the failure logged. */
QELBool PRESContentFilteredTopic_createFilterProperty(PRESParticipant *self, PRESContentFilterProperty *property,
                                                      const REDAWeakReference *name,
                                                      const PRESParticipantContentFilteredTopicRO *ro,
                                                      const PRESParticipantContentFilteredTopicRW *rw,
                                                      REDAWorker *worker);

/* Record callbacks the tables are created with. */
void PRESParticipant_finalizeTypeObjectRecordI(void *participant, void *key, void *readOnlyArea, void *readWriteArea,
                                               REDAWorker *worker);
void PRESParticipant_finalizeIgnoredEntityRecordI(void *participant, void *key, void *readOnlyArea, void *readWriteArea,
                                                  REDAWorker *worker);
int PRESParticipant_compareLocalTypeReadOnlyI(const void *left, const void *right);
void PRESParticipant_finalizeLocalTopicRecordI(void *participant, void *key, void *readOnlyArea, void *readWriteArea,
                                               REDAWorker *worker);
int PRESParticipant_compareContentFilteredTopicReadOnlyI(const void *left, const void *right);
void PRESParticipant_finalizeContentFilteredTopicRecordI(void *participant, void *key, void *readOnlyArea,
                                                         void *readWriteArea, REDAWorker *worker);

/* Where a user object of the settings goes after an area of recordSize bytes; null when there is none. */
void *PRESParticipant_userObjectAfterI(void *area, int32_t recordSize, const PRESUserObjectSettings *settings);

/* The cursor of the slot, started and its table locked; null (finished) with the failure logged. */
REDACursor *PRESParticipant_startAndLockCursorI(PRESParticipant *self, int32_t slot, REDAWorker *worker);

/* A 16-byte key hash of four words, each most significant byte first (the channels' identities). */
void PRESParticipant_wordsToKeyHashI(const uint32_t words[4], MIGRtpsKeyHash *keyHash);

#define PRES_PARTICIPANT_RETCODE_INCOMPATIBLE_TYPE 0x20d1014
#define PRES_PARTICIPANT_EMPTY_REFERENCE(REFERENCE) ((REFERENCE)->manager == nullptr)

#endif
