#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/PluginGlueLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/Registry.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char kLibraryProperty[] = "qel.monitor.library";
const char kCreateFunctionProperty[] = "qel.monitor.create_function";
const char kCreateFunctionPointerProperty[] = "qel.monitor.create_function_ptr";

DDS_Boolean isAttached(const DDS_DomainParticipantMonitoring *self)
{
    return self != nullptr && self->value != nullptr && self->value->monitoringClass != nullptr;
}

template <int Slot>
DDS_Long notifySlot(void *entity, void *listenerData)
{
    return DDS_DomainParticipantMonitoringListener_notify_library(
        static_cast<DDS_DomainParticipantMonitoring *>(listenerData), entity, DDS_MonitoringListener_g_eventCodes[Slot],
        nullptr);
}

template <int... Slots>
struct SlotTable {
    static constexpr DDS_MonitoringListenerCallback callbacks[sizeof...(Slots)] = {&notifySlot<Slots>...};
};
template <int... Slots>
constexpr DDS_MonitoringListenerCallback SlotTable<Slots...>::callbacks[sizeof...(Slots)];

using AllSlots = SlotTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24>;

DDS_Long eventCode(int slot)
{
    return DDS_MonitoringListener_g_eventCodes[slot];
}

/* Notifies every writer of the publisher with the code, in the sequence's order. */
void notifyWriters(DDS_DomainParticipantMonitoring *self, DDS_Publisher *publisher, DDS_Long code)
{
    if (self == nullptr || self->value == nullptr) {
        return;
    }
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    DDS_DataWriterSeq_initialize(&writers);
    if (DDS_Publisher_get_all_datawriters(publisher, &writers) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "DataWriter sequence");
    }
    for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_DataWriterSeq_get(&writers, i), code, nullptr);
    }
    DDS_DataWriterSeq_finalize(&writers);
}

void notifyReaders(DDS_DomainParticipantMonitoring *self, DDS_Subscriber *subscriber, DDS_Long code)
{
    if (self == nullptr || self->value == nullptr) {
        return;
    }
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    DDS_DataReaderSeq_initialize(&readers);
    if (DDS_Subscriber_get_all_datareaders(subscriber, &readers) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "dataReader sequence");
    }
    for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_DataReaderSeq_get(&readers, i), code, nullptr);
    }
    DDS_DataReaderSeq_finalize(&readers);
}

/* The publisher's autoenable setting: read into *autoenable; false (logged) when the QoS cannot be read. */
bool readPublisherAutoenable(DDS_Publisher *publisher, DDS_Boolean *autoenable)
{
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    const bool read = DDS_Publisher_get_qos(publisher, &qos) == DDS_RETCODE_OK;
    if (read) {
        *autoenable = qos.entity_factory.autoenable_created_entities;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "publisher qos");
    }
    DDS_PublisherQos_finalize(&qos);
    return read;
}

bool readSubscriberAutoenable(DDS_Subscriber *subscriber, DDS_Boolean *autoenable)
{
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    const bool read = DDS_Subscriber_get_qos(subscriber, &qos) == DDS_RETCODE_OK;
    if (read) {
        *autoenable = qos.entity_factory.autoenable_created_entities;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "subscriber qos");
    }
    DDS_SubscriberQos_finalize(&qos);
    return read;
}

/* The service status callbacks' common steps: the entity found by GUID, notified with the code. */
void notifyByGuid(void *participantData, const MIGRtpsGuid *guid, const void *value, DDS_Long code, const char *missing,
                  REDAWorker *worker)
{
    DDS_DomainParticipant *participant = static_cast<DDS_DomainParticipant *>(participantData);
    DDS_DomainParticipant_set_worker_per_threadI(participant, worker);
    DDS_DomainParticipantMonitoring *self = DDS_DomainParticipant_get_monitoringI(participant);
    if (self == nullptr) {
        return;
    }
    DDS_BuiltinTopicKey_t key;
    key.value[0] = guid->prefix.hostId;
    key.value[1] = guid->prefix.appId;
    key.value[2] = guid->prefix.instanceId;
    key.value[3] = guid->objectId;
    DDS_Entity *entity = DDS_DomainParticipantFactory_lookup_entity(self->factory, &key);
    if (entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, missing);
        return;
    }
    DDS_DomainParticipantMonitoringListener_notify_library(self, entity, code, const_cast<void *>(value));
}

} // namespace

const DDS_Long DDS_MonitoringListener_g_eventCodes[DDS_MONITORING_LISTENER_CALLBACK_COUNT] = {
    0x010, 0x020, 0x041, 0x100, 0x110, 0x120, 0x131, 0x200, 0x210, 0x220, 0x231, 0x241, 0x300,
    0x310, 0x320, 0x331, 0x341, 0x400, 0x410, 0x420, 0x431, 0x500, 0x510, 0x520, 0x531};

void *DDS_DomainParticipantMonitoring_initializeMonitoringLibrary(const char *libraryName, void *parameter)
{
    const DDS_DomainParticipantMonitoringCreateParameter *create =
        static_cast<const DDS_DomainParticipantMonitoringCreateParameter *>(parameter);
    DDS_DomainParticipantMonitoringValue *value = nullptr;
    QELOsapiHeap_allocateStructure(&value, DDS_DomainParticipantMonitoringValue);
    if (value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_CREATE_FAILED_s, "value structure");
        return nullptr;
    }
    memset(value, 0, sizeof(*value));
    value->libraryName = DDS_String_dup(libraryName);
    bool ok = value->libraryName != nullptr;
    DDS_MonitoringCreateFunction function = nullptr;
    if (ok) {
        value->library = QELOsapiLibrary_open(libraryName, QEL_OSAPI_LIBRARY_MODE_NOW);
        if (value->library == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "load monitoring library");
            ok = false;
        }
    }
    if (ok) {
        char fullName[512];
        if (strlen(libraryName) + QEL_OSAPI_LIBRARY_NAME_EXTRA < sizeof(fullName) &&
            QELOsapiLibrary_getFullSharedLibraryName(fullName, libraryName)) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, kLibraryProperty, fullName);
        }
        function = reinterpret_cast<DDS_MonitoringCreateFunction>(
            QELOsapiLibrary_getSymbolAddress(value->library, create->createPropertyValue));
        if (function == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "create function");
            ok = false;
        }
    }
    if (ok) {
        const DDS_ProductVersion_t version = DDS_ProductVersion_get_current();
        DDS_UnsignedLong versionWord = 0;
        memcpy(&versionWord, &version, sizeof(versionWord));
        DDS_Long result = 1;
        value->monitoringClass = function(&result, create->factory, versionWord);
        if (value->monitoringClass == nullptr || result != DDS_MONITORING_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "monitoring class");
            ok = false;
        }
    }
    if (!ok) {
        DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(libraryName, value, nullptr);
        return nullptr;
    }
    return value;
}

void DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary(const char *, void *valueData, void *)
{
    DDS_DomainParticipantMonitoringValue *value = static_cast<DDS_DomainParticipantMonitoringValue *>(valueData);
    if (value == nullptr) {
        return;
    }
    if (value->monitoringClass != nullptr && value->monitoringClass->delete_class != nullptr) {
        value->monitoringClass->delete_class(value->monitoringClass);
    }
    DDS_String_free(value->libraryName);
    if (value->library != nullptr) {
        QELOsapiLibrary_close(value->library);
    }
    QELOsapiHeap_freeStructure(value);
}

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(DDS_DomainParticipantMonitoring *self,
                                                             DDS_Registry *registry, DDS_DomainParticipant *participant,
                                                             const DDS_DomainParticipantQos *qos)
{
    memset(self, 0, sizeof(*self));
    DDS_PropertyQosPolicy *properties = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    DDS_Property_t *library = DDS_PropertyQosPolicyHelper_lookup_property(properties, kLibraryProperty);
    if (library == nullptr || library->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, "monitoring not configured");
        return DDS_RETCODE_OK;
    }
    /* A code address never comes from a property: text that reaches the QoS could make the process jump anywhere. */
    if (DDS_PropertyQosPolicyHelper_lookup_property(properties, kCreateFunctionPointerProperty) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "create function ptr");
        return DDS_RETCODE_ERROR;
    }
    DDS_Property_t *function = DDS_PropertyQosPolicyHelper_lookup_property(properties, kCreateFunctionProperty);
    if (function == nullptr || function->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "create function property");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantMonitoringCreateParameter parameter = {
        DDS_DomainParticipant_get_participant_factoryI(participant), kCreateFunctionProperty, function->value};
    int32_t status = 0;
    self->value = static_cast<DDS_DomainParticipantMonitoringValue *>(
        registry != nullptr
            ? DDS_Registry_addRecord(&status, registry, library->value,
                                     DDS_DomainParticipantMonitoring_initializeMonitoringLibrary, &parameter,
                                     DDS_DomainParticipantMonitoring_finalizeMonitoringLibrary, nullptr)
            : nullptr);
    if (self->value == nullptr) {
        /* The registry keeps a record whose create failed: drop it, or every later participant would get none. */
        if (status == DDS_REGISTRY_STATUS_OK) {
            DDS_Registry_removeRecord(registry, library->value);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "monitoring library instance");
        return DDS_RETCODE_ERROR;
    }
    self->registry = registry;
    self->libraryName = DDS_String_dup(library->value);
    if (self->libraryName == nullptr) {
        DDS_Registry_removeRecord(registry, library->value);
        self->value = nullptr;
        self->registry = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "monitoring library instance");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_enableI(DDS_DomainParticipantMonitoring *self,
                                                         DDS_DomainParticipant *participant)
{
    if (!isAttached(self) || self->factory != nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_MonitoringClass *monitoringClass = self->value->monitoringClass;
    DDS_Long result = 0;
    self->instance = monitoringClass->attach(&result, monitoringClass, participant);
    if (result != DDS_MONITORING_RESULT_OK) {
        self->instance = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_ATTACH_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    self->factory = DDS_DomainParticipant_get_participant_factoryI(participant);
    DDS_MonitoringListener *listener = DDS_DomainParticipantMonitoring_create_listener(self);
    if (listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "monitoring listener");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t set = DDS_DomainParticipant_set_monitoring_listener(participant, listener);
    QELOsapiHeap_freeStructure(listener);
    if (set != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(DDS_DomainParticipantMonitoring *self,
                                                           DDS_DomainParticipant *participant)
{
    /* Only an attached participant has something to undo. */
    if (!isAttached(self) || self->factory == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t unset = DDS_DomainParticipant_unset_monitoring_listener(participant);
    if (unset != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_DETACH_FAILURE_s, "unset monitoring listener");
        return unset;
    }
    const DDS_Long detached = self->value->monitoringClass->detach(self->instance);
    self->instance = nullptr;
    self->factory = nullptr;
    if (detached != DDS_MONITORING_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_DETACH_FAILURE_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantMonitoring_finalizeI(DDS_DomainParticipantMonitoring *self)
{
    if (self == nullptr || self->value == nullptr) {
        return;
    }
    if (self->registry != nullptr && self->libraryName != nullptr) {
        DDS_Registry_removeRecord(self->registry, self->libraryName);
    }
    DDS_String_free(self->libraryName);
    memset(self, 0, sizeof(*self));
}

DDS_MonitoringListener *DDS_DomainParticipantMonitoring_create_listener(DDS_DomainParticipantMonitoring *self)
{
    DDS_MonitoringListener *listener = nullptr;
    QELOsapiHeap_allocateStructure(&listener, DDS_MonitoringListener);
    if (listener == nullptr) {
        return nullptr;
    }
    memcpy(listener->callbacks, AllSlots::callbacks, sizeof(listener->callbacks));
    listener->callbacks[DDS_MONITORING_SLOT_PUBLISHER_ENABLED] =
        DDS_DomainParticipantMonitoringListener_publisher_enable_after;
    listener->callbacks[DDS_MONITORING_SLOT_SUBSCRIBER_ENABLED] =
        DDS_DomainParticipantMonitoringListener_subscriber_enable_after;
    listener->listener_data = self;
    return listener;
}

DDS_Long DDS_DomainParticipantMonitoringListener_notify_library(DDS_DomainParticipantMonitoring *self, void *entity,
                                                                DDS_Long eventCode, void *value)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "entity");
        return 0;
    }
    if (!isAttached(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_LIBRARY_NOT_ATTACHED);
        return 0;
    }
    return self->value->monitoringClass->notify(self->instance, eventCode, entity, value);
}

DDS_Long DDS_DomainParticipantMonitoringListener_publisher_enable_after(void *entity, void *listenerData)
{
    DDS_DomainParticipantMonitoring *self = static_cast<DDS_DomainParticipantMonitoring *>(listenerData);
    const DDS_Long result = DDS_DomainParticipantMonitoringListener_notify_library(
        self, entity, eventCode(DDS_MONITORING_SLOT_PUBLISHER_ENABLED), nullptr);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    if (entity != nullptr && readPublisherAutoenable(static_cast<DDS_Publisher *>(entity), &autoenable) && autoenable) {
        DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(self,
                                                                               static_cast<DDS_Publisher *>(entity));
    }
    return result;
}

DDS_Long DDS_DomainParticipantMonitoringListener_subscriber_enable_after(void *entity, void *listenerData)
{
    DDS_DomainParticipantMonitoring *self = static_cast<DDS_DomainParticipantMonitoring *>(listenerData);
    const DDS_Long result = DDS_DomainParticipantMonitoringListener_notify_library(
        self, entity, eventCode(DDS_MONITORING_SLOT_SUBSCRIBER_ENABLED), nullptr);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    if (entity != nullptr && readSubscriberAutoenable(static_cast<DDS_Subscriber *>(entity), &autoenable) &&
        autoenable) {
        DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(self,
                                                                                static_cast<DDS_Subscriber *>(entity));
    }
    return result;
}

void DDS_DomainParticipantMonitoring_publisherNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher)
{
    notifyWriters(self, publisher, eventCode(DDS_MONITORING_SLOT_DATAWRITER_ENABLED));
}

void DDS_DomainParticipantMonitoring_subscriberNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber)
{
    notifyReaders(self, subscriber, eventCode(DDS_MONITORING_SLOT_DATAREADER_ENABLED));
}

void DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                            DDS_Publisher *publisher)
{
    notifyWriters(self, publisher, eventCode(DDS_MONITORING_SLOT_DATAWRITER_BEFORE_DELETE));
}

void DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                             DDS_Subscriber *subscriber)
{
    notifyReaders(self, subscriber, eventCode(DDS_MONITORING_SLOT_DATAREADER_BEFORE_DELETE));
}

void DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(DDS_DomainParticipantMonitoring *self,
                                                                              DDS_DomainParticipant *participant)
{
    if (self == nullptr || self->value == nullptr) {
        return;
    }
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    DDS_PublisherSeq_initialize(&publishers);
    DDS_SubscriberSeq_initialize(&subscribers);
    DDS_TopicSeq_initialize(&topics);
    if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "publisher sequence");
    }
    if (DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "subscriber sequence");
    }
    if (DDS_DomainParticipant_get_topics(participant, &topics) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic sequence");
    }
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
        DDS_DomainParticipantMonitoringListener_notify_library(self, DDS_TopicSeq_get(&topics, i),
                                                               eventCode(DDS_MONITORING_SLOT_TOPIC_ENABLED), nullptr);
    }
    /* A QoS that cannot be read leaves the decision to the autoenable value read last. */
    DDS_Boolean autoenable = DDS_BOOLEAN_TRUE;
    for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&publishers); ++i) {
        DDS_Publisher *publisher = DDS_PublisherSeq_get(&publishers, i);
        DDS_DomainParticipantMonitoringListener_notify_library(
            self, publisher, eventCode(DDS_MONITORING_SLOT_PUBLISHER_ENABLED), nullptr);
        readPublisherAutoenable(publisher, &autoenable);
        if (autoenable) {
            notifyWriters(self, publisher, eventCode(DDS_MONITORING_SLOT_DATAWRITER_ENABLED));
        }
    }
    for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
        DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&subscribers, i);
        DDS_DomainParticipantMonitoringListener_notify_library(
            self, subscriber, eventCode(DDS_MONITORING_SLOT_SUBSCRIBER_ENABLED), nullptr);
        readSubscriberAutoenable(subscriber, &autoenable);
        if (autoenable) {
            notifyReaders(self, subscriber, eventCode(DDS_MONITORING_SLOT_DATAREADER_ENABLED));
        }
    }
    DDS_TopicSeq_finalize(&topics);
    DDS_SubscriberSeq_finalize(&subscribers);
    DDS_PublisherSeq_finalize(&publishers);
}

void DDS_DomainParticipantMonitoring_onNewWriterLocatorPair(void *participant, const MIGRtpsGuid *guid,
                                                            const void *value, REDAWorker *worker)
{
    notifyByGuid(participant, guid, value, 0x600, "writer entity", worker);
}

void DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(void *participant, const MIGRtpsGuid *guid,
                                                                const void *value, REDAWorker *worker)
{
    notifyByGuid(participant, guid, value, 0x630, "writer entity", worker);
}

void DDS_DomainParticipantMonitoring_onNewMatchingPair(void *participant, const MIGRtpsGuid *guid,
                                                       const MIGRtpsGuid *value, REDAWorker *worker)
{
    notifyByGuid(participant, guid, value, 0x700, "entity", worker);
}

void DDS_DomainParticipantMonitoring_onDeletedMatchingPair(void *participant, const MIGRtpsGuid *guid,
                                                           const MIGRtpsGuid *value, REDAWorker *worker)
{
    notifyByGuid(participant, guid, value, 0x730, "entity", worker);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_monitoring_listener(DDS_DomainParticipant *participant,
                                                               const DDS_MonitoringListener *listener)
{
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant->presentation.presentationParticipant != nullptr &&
        PRESParticipant_isEnabled(participant->presentation.presentationParticipant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_ALREADY_ENABLED);
        return DDS_RETCODE_ERROR;
    }
    if (participant->monitoringListenerSet) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return DDS_RETCODE_ERROR;
    }
    if (participant->service.service != nullptr &&
        DDS_DomainParticipantService_set_status_listener(&participant->service, participant,
                                                         DDS_DomainParticipant_get_worker_per_threadI(participant)) !=
            DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    participant->monitoringListenerRecord = *listener;
    participant->monitoringListener = &participant->monitoringListenerRecord;
    participant->monitoringListenerSet = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_unset_monitoring_listener(DDS_DomainParticipant *participant)
{
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    participant->monitoringListenerSet = DDS_BOOLEAN_FALSE;
    participant->monitoringListener = nullptr;
    DDS_DomainParticipantService_unset_status_listener(&participant->service, participant,
                                                       DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (participant->builtin.builtin_subscriber != nullptr) {
        DDS_Subscriber_unset_monitoring_listenerI(participant->builtin.builtin_subscriber);
    }
    return DDS_RETCODE_OK;
}

DDS_DomainParticipantMonitoring *DDS_DomainParticipant_get_monitoringI(DDS_DomainParticipant *participant)
{
    return participant != nullptr && participant->monitoringListenerSet ? &participant->monitoring : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_enable_monitoringI(DDS_DomainParticipant *participant)
{
    return DDS_DomainParticipantMonitoring_enableI(&participant->monitoring, participant);
}
