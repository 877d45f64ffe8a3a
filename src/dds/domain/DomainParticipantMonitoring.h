#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTMONITORING_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTMONITORING_H

#include "dds/infrastructure/Types.h"
#include "osapi/Library.h"
#include "pres/psservice/PsService.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;
struct DDS_DomainParticipantQos;
struct DDS_Publisher;
struct DDS_Registry;
struct DDS_Subscriber;
struct MIGRtpsGuid;
struct REDAWorker;

/*
 * A monitoring library's table of operations, as the participant calls it.
 * Its first slot is never called; attach and detach succeed with 2.
 */
struct DDS_MonitoringClass {
    void *reserved;
    void (*delete_class)(DDS_MonitoringClass *self);
    void *(*attach)(DDS_Long *result, DDS_MonitoringClass *self, DDS_DomainParticipant *participant);
    DDS_Long (*detach)(void *instance);
    DDS_Long (*notify)(void *instance, DDS_Long eventCode, void *entity, void *value);
};

/* The result a monitoring library's create function and attach leave on success. */
#define DDS_MONITORING_RESULT_OK 2

/*
 * A monitoring library's create function: result in/out (1 in, 2 on
 * success), the participant factory, the product version as one word of
 * four octets, major first in memory.
 */
typedef DDS_MonitoringClass *(*DDS_MonitoringCreateFunction)(DDS_Long *result, DDS_DomainParticipantFactory *factory,
                                                             DDS_UnsignedLong productVersion);

/* One per library name and process, kept in the factory's registry under the name. */
struct DDS_DomainParticipantMonitoringValue {
    char *libraryName;
    DDS_MonitoringClass *monitoringClass;
    QELOsapiLibrary *library;
};

/* The participant's monitoring part: nothing set when monitoring is not configured. */
struct DDS_DomainParticipantMonitoring {
    DDS_DomainParticipantMonitoringValue *value;
    void *instance;                        /* the participant's, from attach */
    DDS_DomainParticipantFactory *factory; /* set once attached */
    /* Where the value's record is kept, and under which name; released by finalize. */
    DDS_Registry *registry;
    char *libraryName;
};

/* Entity callback of the monitoring listener: (entity, listener data). */
typedef DDS_Long (*DDS_MonitoringListenerCallback)(void *entity, void *listenerData);

#define DDS_MONITORING_LISTENER_CALLBACK_COUNT 25

/* 25 entity events in their fixed order, then the listener data (the participant's monitoring part). */
struct DDS_MonitoringListener {
    DDS_MonitoringListenerCallback callbacks[DDS_MONITORING_LISTENER_CALLBACK_COUNT];
    void *listener_data;
};

/* The event codes of the listener's slots, in slot order. */
extern const DDS_Long DDS_MonitoringListener_g_eventCodes[DDS_MONITORING_LISTENER_CALLBACK_COUNT];

/* Slots that the entity layer calls by name. */
#define DDS_MONITORING_SLOT_TOPIC_CREATED 3
#define DDS_MONITORING_SLOT_TOPIC_ENABLED 4
#define DDS_MONITORING_SLOT_TOPIC_BEFORE_DELETE 6
#define DDS_MONITORING_SLOT_PUBLISHER_CREATED 7
#define DDS_MONITORING_SLOT_PUBLISHER_ENABLED 8
#define DDS_MONITORING_SLOT_PUBLISHER_BEFORE_DELETE 10
#define DDS_MONITORING_SLOT_PUBLISHER_BEFORE_DELETE_CONTAINED 11
#define DDS_MONITORING_SLOT_SUBSCRIBER_CREATED 12
#define DDS_MONITORING_SLOT_SUBSCRIBER_ENABLED 13
#define DDS_MONITORING_SLOT_SUBSCRIBER_BEFORE_DELETE 15
#define DDS_MONITORING_SLOT_SUBSCRIBER_BEFORE_DELETE_CONTAINED 16
#define DDS_MONITORING_SLOT_DATAWRITER_CREATED 17
#define DDS_MONITORING_SLOT_DATAWRITER_ENABLED 18
#define DDS_MONITORING_SLOT_DATAWRITER_BEFORE_DELETE 20
#define DDS_MONITORING_SLOT_DATAREADER_CREATED 21
#define DDS_MONITORING_SLOT_DATAREADER_ENABLED 22
#define DDS_MONITORING_SLOT_DATAREADER_BEFORE_DELETE 24

/* Calls one slot of a monitoring listener with the entity and the listener's data; none, or an empty slot, is skipped. */
void DDS_MonitoringListener_call_slotI(const void *listener, int slot, void *entity);

/* OK (also when "qel.monitor.library" is absent) or ERROR (logged). */
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(DDS_DomainParticipantMonitoring *self,
                                                             DDS_Registry *registry, DDS_DomainParticipant *participant,
                                                             const DDS_DomainParticipantQos *qos);
/* Attaches the participant and sets its monitoring listener; OK or ERROR. */
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_enableI(DDS_DomainParticipantMonitoring *self,
                                                         DDS_DomainParticipant *participant);
/* Removes the listener and detaches; OK or the failing step's code. */
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(DDS_DomainParticipantMonitoring *self,
                                                           DDS_DomainParticipant *participant);
/* Releases the participant's use of the shared value; the last user's release deletes it. */
void DDS_DomainParticipantMonitoring_finalizeI(DDS_DomainParticipantMonitoring *self);

/* The registry's create function: the shared value, or null (logged, the library closed again). */
struct DDS_DomainParticipantMonitoringCreateParameter {
    DDS_DomainParticipantFactory *factory;
    const char *createPropertyName;
    const char *createPropertyValue;
};
void *DDS_DomainParticipantMonitoring_initializeMonitoringLibrary(const char *libraryName, void *parameter);
void DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(const char *libraryName, void *value, void *parameter);

/* A new listener whose callbacks notify the library with their slot's code; free it with QELOsapiHeap_freeStructure. */
DDS_MonitoringListener *DDS_DomainParticipantMonitoring_create_listener(DDS_DomainParticipantMonitoring *self);
DDS_Long DDS_DomainParticipantMonitoringListener_notify_library(DDS_DomainParticipantMonitoring *self, void *entity,
                                                                DDS_Long eventCode, void *value);
DDS_Long DDS_DomainParticipantMonitoringListener_publisher_enable_after(void *entity, void *listenerData);
DDS_Long DDS_DomainParticipantMonitoringListener_subscriber_enable_after(void *entity, void *listenerData);

void DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher);
void DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber);
void DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher);
void DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber);
void DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                              DDS_DomainParticipant *participant);

/* The service's status listener callbacks; the listener data is the participant. */
void DDS_DomainParticipantMonitoring_onNewWriterLocatorPair(void *participant, const MIGRtpsGuid *guid,
                                                            const void *value, REDAWorker *worker);
void DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(void *participant, const MIGRtpsGuid *guid,
                                                                const void *value, REDAWorker *worker);
void DDS_DomainParticipantMonitoring_onNewMatchingPair(void *participant, const MIGRtpsGuid *guid,
                                                       const MIGRtpsGuid *value, REDAWorker *worker);
void DDS_DomainParticipantMonitoring_onDeletedMatchingPair(void *participant, const MIGRtpsGuid *guid,
                                                           const MIGRtpsGuid *value, REDAWorker *worker);

/* Installs the listener once, before the participant is enabled: 0, 1 (logged) or 3. */
DDS_ReturnCode_t DDS_DomainParticipant_set_monitoring_listener(DDS_DomainParticipant *participant,
                                                               const DDS_MonitoringListener *listener);
/* OK, or BAD_PARAMETER without a participant. */
DDS_ReturnCode_t DDS_DomainParticipant_unset_monitoring_listener(DDS_DomainParticipant *participant);
/* The monitoring part while a listener is set, else null. */
DDS_DomainParticipantMonitoring *DDS_DomainParticipant_get_monitoringI(DDS_DomainParticipant *participant);
/* The factory's last step of participant creation: enables the participant's monitoring part. */
DDS_ReturnCode_t DDS_DomainParticipant_enable_monitoringI(DDS_DomainParticipant *participant);

#endif
