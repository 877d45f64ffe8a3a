#ifndef QEL_DISC_SIMPLE_PLUGINMANAGERI_H
#define QEL_DISC_SIMPLE_PLUGINMANAGERI_H

#include <string.h>

#include "disc/DISCLog.h"
#include "disc/simple/PluginManager.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "reda/Cursor.h"
#include "reda/InlineList.h"

/* The manager's tables; the names are in the log lines. */
extern const char *const DISCPluginManager_g_tableNames[DISC_PLUGIN_MANAGER_CURSOR_COUNT];

/* Read-only area of a remote participant record: a reference discovery never changes. */
struct DISCRemoteParticipantRO {
    int32_t reference[3]; /* (0, -1, 0) */
};

struct DISCRemoteParticipantRW {
    int32_t serial;
    int32_t assertedCount; /* participant plug-ins asserting it */
    int32_t asserted[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
    void *cookieNode[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
    uint32_t vendorNumber;
    int32_t offeredCount[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
    int32_t accepted[DISC_PLUGIN_MANAGER_MAX_PLUGINS][DISC_PLUGIN_MANAGER_MAX_PLUGINS]; /* [pdp][edp] */
    int32_t ignored;
    int32_t endpointDiscoveryEnabled;
    int32_t authenticationPending;
    DISCBuiltinTopicParticipantData keptData; /* only while endpoint discovery is off */
    DISCParticipantDiscoveryInfo info;        /* word 0 is 0 until one is supplied */
    /* The last announcement received of the participant: its number and when it was written, zero before one. */
    REDASequenceNumber announcementSn;
    QELNtpTime announcementTime;
};

/*
 * The next serial: serials only have to change, and a peer announcing without end (or a stream of new peers) takes
 * them past the largest value, where they go on from the smallest instead of overflowing.
 */
inline int32_t DISCPluginManager_nextSerialI(int32_t serial)
{
    return (int32_t)((uint32_t)serial + 1u);
}

/* Read-only area of a remote writer or reader record. */
struct DISCRemoteEndpointRO {
    int32_t serviceClassId;
    REDAWeakReference reference; /* empty */
};

struct DISCRemoteEndpointRW {
    int32_t serial;
    int32_t assertedCount;
    int32_t asserted[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
};

struct DISCCookieKey {
    const DISCPluginRegistration *registration;
    unsigned char value[DISC_PLUGIN_DATA_LENGTH];
};

struct DISCCookieEntityNode;
struct DISCCookieEntityList {
    DISCCookieEntityNode *first;
    DISCCookieEntityNode *last;
    int32_t count;
};

#define DISC_COOKIE_LIST_COUNT 4
#define DISC_COOKIE_LIST_PARTICIPANTS 0
#define DISC_COOKIE_LIST_WRITERS 1
#define DISC_COOKIE_LIST_READERS 2

struct DISCCookieRW {
    DISCCookieEntityList list[DISC_COOKIE_LIST_COUNT];
};

/* A buffer of "_cookieAssertedEntitiesPool". */
struct DISCCookieEntityNode {
    DISCCookieEntityList *list;
    DISCCookieEntityNode *previous;
    DISCCookieEntityNode *next;
    REDAWeakReference entity;
};

/*
 * The worker's cursor of a manager table, started; null (logged "!start %s\n"
 * under the method's name) when there is none. With lock, the table is locked
 * too ("!lock %s\n").
 */
REDACursor *DISCPluginManager_startCursorI(DISCPluginManager *self, int32_t slot, QELBool lock, const char *method,
                                           REDAWorker *worker);

/* The time for a manager's log lines: the facade's clock, zero without one. */
void DISCPluginManager_getTimeI(const DISCPluginManager *self, QELNtpTime *time);

#define DISC_GUID_TEXT_LENGTH REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH

/* Through the source's log site, under the operation's name: the record with the GUID as its text. */
#define DISC_LOG_GUID_NAMED(METHOD, LEVEL, RECORD, GUID)                                              \
    do {                                                                                              \
        char discGuidText_[DISC_GUID_TEXT_LENGTH];                                                    \
        QEL_LOG_NAMED((LEVEL), (METHOD), RECORD,                                                      \
                      REDAOrderedDataType_quadIntText((GUID), discGuidText_, sizeof(discGuidText_))); \
    } while (0)
/* The same, then "at {%08x,%08X}\n" with the time. */
#define DISC_LOG_GUID_AT_NAMED(METHOD, LEVEL, RECORD, GUID, TIME)                                             \
    do {                                                                                                      \
        DISC_LOG_GUID_NAMED(METHOD, LEVEL, RECORD, GUID);                                                     \
        QEL_LOG_NAMED((LEVEL), (METHOD), DISC_LOG_AT_TIME_xx, (unsigned)(TIME)->sec, (unsigned)(TIME)->frac); \
    } while (0)
#define DISC_LOG_GUID(LEVEL, RECORD, GUID) DISC_LOG_GUID_NAMED(QEL_LOG_METHOD_NAME, LEVEL, RECORD, GUID)
#define DISC_LOG_GUID_AT(LEVEL, RECORD, GUID, TIME) \
    DISC_LOG_GUID_AT_NAMED(QEL_LOG_METHOD_NAME, LEVEL, RECORD, GUID, TIME)

/* Unlinks every node of a cookie's four lists and gives it back to the pool. */
void DISCPluginManager_clearCookieListsI(DISCPluginManager *self, DISCCookieRW *cookie);
/* Unlinks one node from its list and gives it back. */
void DISCPluginManager_returnCookieNodeI(DISCPluginManager *self, DISCCookieEntityNode *node);
/*
 * Unlinks one node from its list and keeps it: the record that still holds it gives it back when it goes, whatever
 * becomes of the cookie.
 */
void DISCPluginManager_detachCookieNodeI(DISCCookieEntityNode *node);

/* The nil instance handle a writer answers a registration it refused with: 16 zero octets, length 16, not valid. */
inline QELBool DISCPluginManager_isNilInstanceI(const PRESReaderQueueSampleInfoHandle *handle)
{
    static const unsigned char kNilInstance[16] = {};
    return !handle->isValid && handle->length == 16 && memcmp(handle->value, kNilInstance, sizeof(kNilInstance)) == 0;
}

/* A remote participant of our domain: id equal or -1, tags equal (a missing tag is the empty one). */
inline QELBool DISCPluginManager_domainMatchesI(const DISCPluginManager *self,
                                                const DISCBuiltinTopicParticipantParameterData *remote)
{
    const char *remoteTag = remote->domain_tag != nullptr ? remote->domain_tag : "";
    const char *localTag = self->property.domainTag != nullptr ? self->property.domainTag : "";
    return (remote->domain_id == self->property.domainId || remote->domain_id == -1) &&
           strcmp(remoteTag, localTag) == 0;
}

/* A source timestamp's nanoseconds as the fraction of a second a sample origin carries. */
inline uint32_t DISCSampleOrigin_fractionFromNanosecondsI(uint32_t nanoseconds)
{
    return (uint32_t)(((uint64_t)nanoseconds * 0x89705F41u) >> 29);
}

/*
 * The writer a received sample came from, by its publication handle (the GUID
 * in network order); false when there is none: the reader changed the
 * instance itself.
 */
inline QELBool DISCSampleOrigin_writerFromHandleI(const PRESReaderQueueSampleInfoHandle *handle, MIGRtpsGuid *writer)
{
    static const unsigned char kNoWriter[16] = {};
    if (!handle->isValid || memcmp(handle->value, kNoWriter, sizeof(kNoWriter)) == 0) {
        return QEL_FALSE;
    }
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        words[i] = (uint32_t)handle->value[4 * i] << 24 | (uint32_t)handle->value[4 * i + 1] << 16 |
                   (uint32_t)handle->value[4 * i + 2] << 8 | handle->value[4 * i + 3];
    }
    *writer = {{words[0], words[1], words[2]}, words[3]};
    return QEL_TRUE;
}

/* Fills the security channel's forwarder (installed only with security). */
void DISCPluginManager_installForwarderI(DISCPluginManager *self);

/* Helpers of the participant discovery base. */
QELBool DISCPluginManager_onAfterRemoteParticipantDiscovered(DISCPluginManager *self,
                                                             const DISCBuiltinTopicParticipantData *data,
                                                             const DISCParticipantDiscoveryInfo *info,
                                                             REDAWorker *worker);
QELBool DISCPluginManager_activateEdpListenersForRemoteParticipant(DISCPluginManager *self,
                                                                   const DISCPdpRegistration *registration,
                                                                   DISCRemoteParticipantRW *area,
                                                                   const DISCBuiltinTopicParticipantData *data,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   const QELNtpTime *time, REDAWorker *worker);
QELBool DISCPluginManager_updateRemoteParticipantRW(DISCPluginManager *self, DISCRemoteParticipantRW *area,
                                                    const DISCBuiltinTopicParticipantData *data);
/* Gives the kept data's buffers back to the pools (the record-removal hook's work). */
void DISCPluginManager_returnKeptParticipantDataI(DISCPluginManager *self, DISCRemoteParticipantRW *area);
/*
 * A remote participant's record is about to go: no plug-in's cookie files it any more (area held), and the records
 * of its endpoints go, their services having dropped the endpoints themselves (area released).
 */
void DISCPluginManager_returnParticipantCookieNodesI(DISCPluginManager *self, DISCRemoteParticipantRW *area);
void DISCPluginManager_removeRemoteEndpointRecordsI(DISCPluginManager *self, const MIGRtpsGuidPrefix *prefix,
                                                    const char *method, REDAWorker *worker);

/* Discovery's own groups and endpoints, through the service that owns each; false when it has no such operation. */
inline QELBool DISCPlugin_enableGroupI(PRESGroup *group, int32_t *status, REDAWorker *worker)
{
    PRESService *service = group->service;
    return service != nullptr && service->enableGroup != nullptr &&
           service->enableGroup(service, status, group, worker);
}
inline QELBool DISCPlugin_enableLocalEndpointI(PRESLocalEndpoint *endpoint, int32_t *status, REDAWorker *worker)
{
    PRESService *service = endpoint->service;
    return service != nullptr && service->enableLocalEndpoint != nullptr &&
           service->enableLocalEndpoint(service, status, endpoint, worker);
}
inline QELBool DISCPlugin_setLocalEndpointPropertyI(PRESLocalEndpoint *endpoint, int32_t *status, const void *property,
                                                    REDAWorker *worker)
{
    PRESService *service = endpoint->service;
    return service != nullptr && service->setLocalEndpointProperty != nullptr &&
           service->setLocalEndpointProperty(service, status, endpoint, property, worker);
}

/*
 * The presentation participant's remote participant operations in discovery's terms. The announced parameters
 * become the presentation's remote participant property, lending their lists and strings.
 */
struct PRESRemoteParticipantProperty;
void DISCBuiltinTopicParticipantParameterData_toRemoteParticipantPropertyI(
    const DISCBuiltinTopicParticipantParameterData *parameters, PRESRemoteParticipantProperty *property);
/* The other way: the parameters lend the property's lists and strings. */
void DISCBuiltinTopicParticipantParameterData_fromRemoteParticipantPropertyI(
    const PRESRemoteParticipantProperty *property, DISCBuiltinTopicParticipantParameterData *parameters);
/* True when the presentation participant holds the participant of guid's prefix. */
QELBool DISCPlugin_isRemoteParticipantAssertedI(PRESParticipant *participant, const MIGRtpsGuid *guid,
                                                REDAWorker *worker);
/* Adds or updates the announced participant; the previous metatraffic locators of a known one come back. */
QELBool DISCPlugin_assertRemoteParticipantI(PRESParticipant *participant, int32_t *status,
                                            const DISCBuiltinTopicParticipantData *data,
                                            DISCBuiltinMulticastLocators *previousMulticast,
                                            PRESLocatorQosPolicy *previousUnicast, REDAWorker *worker);
/* statusInfo: 2 unregistered, 3 disposed, 0 alive. */
QELBool DISCPlugin_verifyParticipantSampleSignatureI(PRESParticipant *participant, const MIGRtpsGuidPrefix *prefix,
                                                     const PRESSampleSignature *signature, int32_t statusInfo,
                                                     REDAWorker *worker);

/*
 * The security attributes of one of the participant's builtin endpoints (the
 * participant's prefix and objectId) on topicName. Builtin data cannot be
 * sent with its key protected: a request for it is cleared with a warning
 * naming displayedTopic and role. False, logged "!get %s\n" with what under
 * method, when the attributes cannot be had.
 */
QELBool DISCPlugin_getBuiltinEndpointSecurityI(PRESParticipant *participant, uint32_t objectId, const char *topicName,
                                               const char *what, const char *displayedTopic, const char *role,
                                               PRESEndpointSecurityInfo *info, const char *method);

/*
 * A builtin endpoint's property from its discovery settings (transports,
 * protocol, resource limits), reliable, keep last 1, the padding kind given;
 * the caller sets durability and its own words. The property is zeroed first.
 */
void DISCBuiltinWriterSettings_toPropertyI(const DISCBuiltinWriterSettings *settings, int32_t cdrPaddingKind,
                                           PRESPsWriterProperty *property);
void DISCBuiltinReaderSettings_toPropertyI(const DISCBuiltinReaderSettings *settings, int32_t cdrPaddingKind,
                                           PRESPsReaderProperty *property);
/* The six fragment limits into a reader's resource limits. */
void DISCFragmentationSettings_toReaderLimitsI(const DISCFragmentationSettings *fragments,
                                               PRESReaderResourceLimits *limits);

#endif
