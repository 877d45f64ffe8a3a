#ifndef QEL_DDS_FACTORY_DOMAINPARTICIPANTFACTORY_H
#define QEL_DDS_FACTORY_DOMAINPARTICIPANTFACTORY_H

#include <stdint.h>

#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/FactoryXmlPlugin.h"
#include "dds/factory/QosProvider.h"
#include "dds/factory/Registry.h"
#include "dds/factory/ThreadFactory.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "osapi/Semaphore.h"
#include "reda/InlineList.h"

struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

/*
 * A hook that a lower layer calls when it tears a record down: hook(parameter,
 * record, extra). Every parameter of the factory's table is null.
 */
typedef DDS_Boolean (*DDS_DomainParticipantFactoryHookFunction)(void *parameter, void *record, void *extra);

struct DDS_DomainParticipantFactoryHook {
    DDS_DomainParticipantFactoryHookFunction function;
    void *parameter;
};

/* A hook parameter's user callback: callback(userData, record, extra). */
struct DDS_DomainParticipantFactoryHookNotification {
    void (*callback)(void *userData, void *record, void *extra);
    void *userData;
};

#define DDS_DOMAIN_PARTICIPANT_FACTORY_HOOK_COUNT 12
#define DDS_DOMAIN_PARTICIPANT_FACTORY_LISTENER_SLOT_COUNT 62

/* The entity-lifecycle listener: slots 1 to 4 are called around participant creation and deletion. */
struct DDS_DomainParticipantFactoryEntityListener {
    void *slots[DDS_DOMAIN_PARTICIPANT_FACTORY_LISTENER_SLOT_COUNT];
    void *listenerData;
};

/* Three words every new participant copies, then the predefined-types and created flags. */
struct DDS_DomainParticipantFactoryParticipantSharedRecord {
    void *words[3];
    intptr_t predefinedTypesDone;
    intptr_t participantCreated;
};

struct DDS_DomainParticipantFactory {
    int32_t participantCount;
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantQos defaultParticipantQos;
    REDAInlineList participants;
    QELOsapiSemaphore *mutex;
    void *reserved;
    void *forwardingHookGate;
    void *serviceHookParameter;
    DDS_Registry *registry;
    DDS_QosProvider *qosProvider;
    DDS_DomainParticipantFactoryHook hooks[DDS_DOMAIN_PARTICIPANT_FACTORY_HOOK_COUNT];
    DDS_DomainParticipantFactoryEntityListener participantListener;
    DDS_DomainParticipantFactoryParticipantSharedRecord participantShared;
    DDS_Boolean participantDiscoveryPluginCreated;
    DDS_Boolean endpointDiscoveryPluginCreated;
    DDS_Boolean inUse; /* set once a worker was asked for: the per-thread object limit is then fixed */
    DDS_FactoryXmlPlugin *xmlPlugin;
    DDS_ThreadFactory threadFactory;
    DDS_ThreadFactory *defaultThreadFactory;
    uint64_t spinPerMicrosecond;
    DDS_Boolean spinNotMeasured;
};

/* The process-wide factory, made on the first call. */
DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void);
/*
 * Deletes the process-wide factory and everything it loaded, so that a
 * program can end with nothing left allocated; a later get_instance makes a
 * new one. PRECONDITION_NOT_MET while a participant exists. The caller
 * makes sure no other thread uses the factory meanwhile.
 */
DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void);
DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *versionText);
DDS_ReturnCode_t DDS_DomainParticipantFactory_initializeI(DDS_DomainParticipantFactory *self,
                                                          const char *versionText);
/* Releases what initialize built; the factory of the process is never deleted, this serves failed starts. */
void DDS_DomainParticipantFactory_finalizeI(DDS_DomainParticipantFactory *self);

DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self);
DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self);

/* Checks, applies logging, keeps the QoS and reloads every profile source. */
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                      const DDS_DomainParticipantFactoryQos *qos);
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self);
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self,
                                                             DDS_Boolean reload);
DDS_ReturnCode_t DDS_DomainParticipantFactory_apply_default_factory_profileI(DDS_DomainParticipantFactory *self);
DDS_XMLObject *DDS_DomainParticipantFactory_get_default_profileI(DDS_DomainParticipantFactory *self);

/* DDS_PARTICIPANT_QOS_DEFAULT stands for the library defaults. */
extern const DDS_DomainParticipantQos *const DDS_PARTICIPANT_QOS_DEFAULT;
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                          DDS_DomainParticipantQos *qos);
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                          const DDS_DomainParticipantQos *qos);

/* Accessors; none takes a lock. */
DDS_DomainParticipantFactoryEntityListener *DDS_DomainParticipantFactory_get_participant_listener(
    DDS_DomainParticipantFactory *self);
DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self);
DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_get_thread_factory(DDS_ThreadFactory *out, DDS_DomainParticipantFactory *self);
void *DDS_DomainParticipantFactory_get_service_hook_paramI(DDS_DomainParticipantFactory *self);
DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_topic_query_hookI(
    DDS_DomainParticipantFactory *self);
/* The TopicQuery release hook: withdraws the announcement of a TopicQuery that goes. */
DDS_DomainParticipantFactoryHook *
DDS_DomainParticipantFactory_get_topic_query_finalize_hookI(DDS_DomainParticipantFactory *self);
DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_reader_policies_hookI(
    DDS_DomainParticipantFactory *self);
DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_topic_finalize_hookI(
    DDS_DomainParticipantFactory *self);
/* Null unless the forwarding-hook gate is set. */
DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_forwarding_hookI(
    DDS_DomainParticipantFactory *self);
DDS_DomainParticipantFactoryParticipantSharedRecord *DDS_DomainParticipantFactory_get_participant_shared_recordI(
    DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_set_participant_discovery_plugin_flagI(DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_set_endpoint_discovery_plugin_flagI(DDS_DomainParticipantFactory *self);

REDAWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *self,
                                                                   DDS_Boolean *existed);
REDAWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *self);
uint64_t DDS_DomainParticipantFactory_get_spin_per_usec(DDS_DomainParticipantFactory *self);

/* QoS of an entity kind from a named profile, loading the profiles first when none are loaded. */
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                               DDS_DomainParticipantQos *qos,
                                                                               const char *libraryName,
                                                                               const char *profileName);
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_publisher_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                             DDS_PublisherQos *qos,
                                                                             const char *libraryName,
                                                                             const char *profileName);
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                              DDS_SubscriberQos *qos,
                                                                              const char *libraryName,
                                                                              const char *profileName);
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_TopicQos *qos, const char *libraryName, const char *profileName,
    const char *topicName);
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataWriterQos *qos, const char *libraryName, const char *profileName,
    const char *topicName);
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
    DDS_DomainParticipantFactory *self, DDS_DataReaderQos *qos, const char *libraryName, const char *profileName,
    const char *topicName);

#endif
