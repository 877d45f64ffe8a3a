#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANT_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANT_H

#include "dds/domain/Builtin.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Listener.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/domain/TrustPluginSuite.h"
#include "dds/domain/TrustPluginsChannel.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "pres/common/TypePlugin.h"

struct DDS_DomainParticipantFactory;
struct DDS_DomainParticipantGlobals;
struct DDS_DomainParticipantListener;
struct DDS_ThreadFactoryAdapter;
struct QELOsapiThreadFactory;
struct DDS_DomainParticipantQos;
struct DDS_TopicDescription;
struct QELClock;
struct DDS_DomainParticipantResourceLimitsQosPolicy;
struct PRESParticipant;
struct REDAWorker;
struct REDAExclusiveArea;
struct PRESPsService;

/*
 * The domain participant. Only what the builtin machinery reaches is here so
 * far: the builtin entity record and a type registry standing in for the
 * presentation participant's (each registration keeps its own copy of the
 * caller's plug-in table and the participant data its participant-attached
 * operation returned). The participant layer completes the record.
 */
struct DDS_DomainParticipantTypeRegistration {
    char *typeName;
    PRESTypePlugin plugin;
    PRESTypePluginParticipantData participantData;
    void *registrationData;
};

/*
 * The resource limits a participant caches at creation, by their QoS names;
 * they never change afterwards, so the entity layer and the QoS checks read
 * them without a lock.
 */
#define DDS_DOMAIN_PARTICIPANT_CACHED_LIMITS(X) \
    X(participant_user_data_max_length)         \
    X(topic_data_max_length)                    \
    X(publisher_group_data_max_length)          \
    X(subscriber_group_data_max_length)         \
    X(writer_user_data_max_length)              \
    X(reader_user_data_max_length)              \
    X(max_partitions)                           \
    X(max_partition_cumulative_characters)      \
    X(channel_seq_max_length)                   \
    X(channel_filter_expression_max_length)     \
    X(participant_property_list_max_length)     \
    X(participant_property_string_max_length)   \
    X(writer_property_list_max_length)          \
    X(writer_property_string_max_length)        \
    X(reader_property_list_max_length)          \
    X(reader_property_string_max_length)        \
    X(writer_data_tag_list_max_length)          \
    X(writer_data_tag_string_max_length)        \
    X(reader_data_tag_list_max_length)          \
    X(reader_data_tag_string_max_length)        \
    X(max_endpoint_groups)                      \
    X(max_endpoint_group_cumulative_characters) \
    X(transport_info_list_max_length)

#define DDS_DOMAIN_PARTICIPANT_CACHED_LIMIT_FIELD(NAME) DDS_Long NAME;
struct DDS_DomainParticipantCachedLimits {
    DDS_DOMAIN_PARTICIPANT_CACHED_LIMITS(DDS_DOMAIN_PARTICIPANT_CACHED_LIMIT_FIELD)
};
#undef DDS_DOMAIN_PARTICIPANT_CACHED_LIMIT_FIELD

/* Where a default QoS came from: a library and profile of the factory's profiles, when set. */
struct DDS_DomainParticipantQosProfileReference {
    char *library_name;
    char *profile_name;
    DDS_Boolean set;
};

/* The builtin content filters, in the order the factory registers them. */
#define DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT 3
extern const char *const DDS_DomainParticipant_g_builtinFilterNames[DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT];

struct DDS_DomainParticipant {
    DDS_Builtin builtin;
    /* What the participant tells type plug-ins when they attach (its properties among them). */
    PRESTypePluginParticipantInfo typePluginParticipantInfo;
    DDS_DomainParticipantTypeRegistration *registeredTypes;
    DDS_Long registeredTypeCount;
    /*
     * Held around each look at the registered types and at the publisher and subscriber defaults below: one
     * application thread grows or replaces them while others read them.
     */
    QELOsapiSemaphore *mutex;

    /* Defaults the participant hands to the entities it creates. */
    DDS_TopicQos defaultTopicQos;
    DDS_PublisherQos defaultPublisherQos;
    DDS_SubscriberQos defaultSubscriberQos;
    DDS_DataWriterQos defaultDataWriterQos;
    DDS_DataReaderQos defaultDataReaderQos;
    DDS_FlowControllerProperty defaultFlowControllerProperty;
    DDS_DomainParticipantQosProfileReference defaultTopicQosProfile;
    DDS_DomainParticipantQosProfileReference defaultDataWriterQosProfile;
    DDS_DomainParticipantQosProfileReference defaultDataReaderQosProfile;

    DDS_DomainParticipantFactory *factory; /* null: the process factory */
    DDS_Long domainId;
    DDS_Long participantIndex; /* -1 until chosen */
    DDS_DomainParticipantGlobals *globals;
    DDS_DomainParticipantConcurrency concurrency;
    DDS_DomainParticipantDatabase database;
    DDS_DomainParticipantConfigurator configurator;
    DDS_DomainParticipantPresentation presentation;
    DDS_DomainParticipantService service;
    DDS_DomainParticipantDiscovery discovery;
    DDS_DomainParticipantLiveliness liveliness;
    DDS_DomainParticipantLocatorPing locatorPing;
    DDS_DomainParticipantTrustPlugins trustPlugins;               /* all zero without security */
    DDS_DomainParticipantTrustPluginsChannel trustPluginsChannel; /* all zero without security */
    DDS_ThreadFactoryAdapter *threadFactoryAdapter; /* owned; the parts' threads come from it */
    DDS_Boolean destroying;                         /* set under the entity lock once destruction starts */
    /* Set by the factory for "DDSSQL", "DDSSTRINGMATCH" and "DDSPRIFLTR" it registered; destruction unregisters them. */
    DDS_Boolean builtinFilterRegistered[DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT];

    /* Cached at creation. */
    char *participantName; /* null when the QoS names none */
    DDS_Boolean useSharedExclusiveArea;
    DDS_UserObjectQosPolicy userObjectQos;
    DDS_DomainParticipantCachedLimits cachedLimits;
    DDS_Long rtpsOverhead; /* -1 when the property is absent or invalid */
    DDS_Long vendorSpecificEntity;

    /* Made on first use (implicit entities) and while monitoring is on; null otherwise. */
    DDS_Publisher *implicitPublisher;
    DDS_Subscriber *implicitSubscriber;
    void *monitoringListener;
    DDS_DomainParticipantFactoryNode factoryNode;
    /* The monitoring library's part, and the participant's copy of its listener once set (monitoringListener then points to it). */
    DDS_DomainParticipantMonitoring monitoring;
    DDS_MonitoringListener monitoringListenerRecord;
    DDS_Boolean monitoringListenerSet;
    /* The application's listener as given at creation (all zero without one) and its status mask. */
    DDS_DomainParticipantListener listener;
    DDS_StatusMask listenerMask;

    /*
     * The participant's entity base (added by the entity layer). Reached only
     * through DDS_DomainParticipant_as_entityI and _from_entityI, so it can
     * move to the front of the record without touching the entity layer.
     */
    DDS_Entity entity;
};

/*
 * Fills the participant record in the presentation participant's user object
 * from the parts creation built and the QoS: the parts, the cached settings
 * and limits, the RTPS overhead, the name, the library default entity QoS and
 * the index. The record, or null (logged).
 */
DDS_DomainParticipant *DDS_DomainParticipant_newI(
    PRESParticipant *presentationParticipant, DDS_DomainParticipantFactory *factory, DDS_Long domainId,
    DDS_DomainParticipantGlobals *globals, const DDS_DomainParticipantConcurrency *concurrency,
    const DDS_DomainParticipantDatabase *database, const DDS_DomainParticipantConfigurator *configurator,
    const DDS_DomainParticipantPresentation *presentation, const DDS_DomainParticipantQos *qos);
/* "dds.participant.protocol.rtps_overhead" in base 0; -1 when absent, without digits or negative. */
DDS_Long DDS_DomainParticipant_read_rtps_overheadI(const DDS_DomainParticipantQos *qos);

/* Copies the limits the participant caches out of its QoS. */
void DDS_DomainParticipant_cache_resource_limitsI(DDS_DomainParticipant *self,
                                                  const DDS_DomainParticipantResourceLimitsQosPolicy *limits);
/* The cached limits, each under its QoS name. */
DDS_Long DDS_DomainParticipant_get_participant_user_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_max_partitionsI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_participant_property_list_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_participant_property_string_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_max_endpoint_groupsI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI(DDS_DomainParticipant *self);
/* "dds.participant.protocol.rtps_overhead", -1 when absent or invalid. */
DDS_Long DDS_DomainParticipant_get_rtps_overheadI(DDS_DomainParticipant *self);

PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(DDS_DomainParticipant *self);
/* The calling thread's worker from the participant globals, or null (logged). */
REDAWorker *DDS_DomainParticipant_get_worker_per_threadI(DDS_DomainParticipant *self);
/* TRUE when the participant runs with the security plug-ins. */
DDS_Boolean DDS_DomainParticipant_is_security_enabledI(DDS_DomainParticipant *self);
/* 0 (logged) without a participant. */
DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self);
void DDS_DomainParticipant_get_user_object_qosI(DDS_DomainParticipant *self, DDS_UserObjectQosPolicy *userObjectQos);

/*
 * The participant index. Get returns a set index at once; else it reserves one
 * (with its entry ports) and returns it, -1 when that failed. Reserve: 0, 1,
 * or 11 when no unicast locator exists; an unusable shared-memory transport
 * is removed and the search run once more.
 */
DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *self);
DDS_ReturnCode_t DDS_DomainParticipant_reserve_participant_index_entryports(DDS_DomainParticipant *self,
                                                                            REDAWorker *worker);
const DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(DDS_DomainParticipant *self);
DDS_Long DDS_DomainParticipant_get_max_announced_locator_list_sizeI(DDS_DomainParticipant *self);
DDS_DiscoveryQosPolicy *DDS_DomainParticipant_get_discovery_qosI(DDS_DomainParticipant *self);
QELNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *self, REDAWorker *worker);
/*
 * Sets the transports up before enabling when the configurator is not enabled
 * yet, so that an index (and the locators derived from it) can be chosen for
 * endpoints created first. Each failure is only logged.
 */
void DDS_DomainParticipant_before_get_participant_indexI(DDS_DomainParticipant *self);

/*
 * The participant QoS read back from the parts that hold it, then the index,
 * user-object settings, partition limit and vendor flag of the record; with
 * the flag set the user data, property list and name are read too. 0 or the
 * presentation part's failure (the QoS is then partly filled).
 */
/* Whether the presentation participant is enabled. */
DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_DomainParticipant *self);
/*
 * Starts what talks to the network: transports, an index with its ports,
 * discovery, the presentation participant, the service and the channels. OK
 * at once when enabled already; a failure before the index is held disables
 * the transports again, so that enabling can be tried anew.
 */
DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_DomainParticipant *self);
/* 0: the presentation participant keeps no status changes (also 0, logged, where the thread may not ask). */
DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_DomainParticipant *self);
/* The participant's entity base: its four operations, status condition, user object and table area. */
DDS_ReturnCode_t DDS_DomainParticipant_initialize_entityI(DDS_DomainParticipant *self,
                                                          DDS_DomainParticipantFactory *factory,
                                                          PRESParticipant *presentationParticipant);
/* The handle of the presentation participant's GUID. */
DDS_InstanceHandle_t *DDS_DomainParticipant_get_instance_handleI(DDS_InstanceHandle_t *handle,
                                                                 DDS_DomainParticipant *self);

/* The service part's precondition, then the presentation part's: what destruction refuses while entities remain. */
DDS_ReturnCode_t DDS_DomainParticipant_checkShutdownPreconditionI(DDS_DomainParticipant *self, REDAWorker *worker);
/*
 * What the shutdown precondition will say once destruction has deleted the
 * implicit publisher and subscriber: PRECONDITION_NOT_MET (logged as the
 * precondition logs it) while other publishers or subscribers, or topics,
 * remain; else OK. Destruction asks it before it tears anything down.
 */
DDS_ReturnCode_t DDS_DomainParticipant_checkDestroyPreconditionI(DDS_DomainParticipant *self, REDAWorker *worker);
/* Takes the publish/subscribe service out of the presentation participant and shuts it down. */
DDS_ReturnCode_t DDS_DomainParticipant_prefinalizeI(DDS_DomainParticipant *self, REDAWorker *worker);
/* Deletes the builtin entities inside the table area: ERROR (logged) when the area cannot be entered. */
DDS_ReturnCode_t DDS_DomainParticipant_deleteBuiltinEntities(REDAWorker *worker, DDS_DomainParticipant *self);

/* The public read: the participant's context and the "GET_QOS" activity around the internal read with every member. */
DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos);
/* The publication/subscription service and its class id in the presentation participant. */
DDS_Long DDS_DomainParticipant_get_service_idI(DDS_DomainParticipant *self);
PRESPsService *DDS_DomainParticipant_get_ps_serviceI(DDS_DomainParticipant *self);
/* The service id endpoint-discovery plug-ins register with: the publication/subscription service's. */
DDS_Long DDS_DomainParticipant_get_discovery_service_idI(DDS_DomainParticipant *self);
REDAExclusiveArea *DDS_DomainParticipant_get_record_exclusive_areaI(DDS_DomainParticipant *self);
/* The plug-in manager of the participant's discovery part, null before it exists. */
DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(DDS_DomainParticipant *self);

DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                DDS_Boolean withVariableMembers);

/*
 * Clocks. Select: the first clock of a comma-separated list that the globals
 * have ("monotonic"; "realtime" and "system" both the system clock; blanks
 * around a name ignored), or null. The internal clock is the one
 * "dds.clock.internal_clock" names, else the system clock.
 */
QELClock *DDS_DomainParticipant_select_clockI(DDS_DomainParticipantGlobals *globals, const char *clockList);
QELClock *DDS_DomainParticipant_select_internal_clockI(DDS_DomainParticipantGlobals *globals,
                                                       const DDS_DomainParticipantQos *qos);
/* The source-timestamp clock: the one "dds.clock.external_clock" names, else the system clock. */
QELClock *DDS_DomainParticipant_select_external_clockI(DDS_DomainParticipantGlobals *globals,
                                                       const DDS_DomainParticipantQos *qos);
DDS_Long DDS_DomainParticipant_get_vendor_specific_flagI(DDS_DomainParticipant *self);

/* The participant's factory; the process factory (then kept) when none was recorded. */
DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self);

/*
 * Default entity QoS. The publisher and subscriber defaults change only
 * through their setters (DDS_PUBLISHER_QOS_DEFAULT and DDS_SUBSCRIBER_QOS_DEFAULT
 * restore the library defaults); the topic, writer and reader defaults come
 * from the default profile recorded at creation, answered per topic name,
 * else from the stored library defaults.
 */
DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self, DDS_PublisherQos *qos);
DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                 const DDS_PublisherQos *qos);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self, DDS_SubscriberQos *qos);
DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                  const DDS_SubscriberQos *qos);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                          DDS_TopicQos *qos, const char *topicName);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                               DDS_DataWriterQos *qos,
                                                                               const char *topicName);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                               DDS_DataReaderQos *qos,
                                                                               const char *topicName);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self, DDS_DataWriterQos *qos);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self, DDS_DataReaderQos *qos);
/* Where the writer (reader) default came from: the caller's strings are freed, then null or fresh copies; 0 or 5. */
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                                DDS_Boolean *isSet, char **libraryName,
                                                                                char **profileName);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(DDS_DomainParticipant *self,
                                                                                DDS_Boolean *isSet, char **libraryName,
                                                                                char **profileName);

/*
 * What the type registered for a topic allows: whether it is a flat-data
 * type, and its data representations (5, both encodings, for a type without
 * a TypeCode). False (logged) without a registered type.
 */
DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *participant,
                                                     const DDS_TopicDescription *topic);
DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(DDS_DomainParticipant *participant,
                                                                        const DDS_TopicDescription *topic,
                                                                        DDS_UnsignedLong *mask);

/* Push and pop the participant's "D%04d" entry of the calling thread's activity context; null pushes nothing. */
void DDS_DomainParticipant_enter_contextI(DDS_DomainParticipant *self, REDAWorker *worker);
void DDS_DomainParticipant_leave_contextI(DDS_DomainParticipant *self, REDAWorker *worker);

DDS_Builtin *DDS_DomainParticipant_get_builtin_recordI(DDS_DomainParticipant *self);
/* Keeps a copy of the application's listener (none: all zero) and its mask. */
void DDS_DomainParticipant_keep_listenerI(DDS_DomainParticipant *self, const DDS_DomainParticipantListener *listener,
                                          DDS_StatusMask mask);
/* Copies the participant's listener: 0, or 3 ("self" or "listener") when either is null. */
DDS_ReturnCode_t DDS_DomainParticipant_get_listenerXI(DDS_DomainParticipant *self,
                                                      DDS_DomainParticipantListener *listener);
/* The builtin reader or writer serving a builtin topic name, as the builtin record's lookups answer. */
DDS_DataReader *DDS_DomainParticipant_lookup_builtin_datareaderI(DDS_DomainParticipant *self, const char *topicName);
DDS_DataWriter *DDS_DomainParticipant_lookup_builtin_datawriterI(DDS_DomainParticipant *self, const char *topicName,
                                                                 DDS_Boolean secure);

/*
 * Registers the plug-in under the name; the participant keeps its own copy of
 * the table, so the caller may free its own right after. 0 also when the name
 * is registered already; 3 for a NULL participant, table or name, or a name of
 * 256 characters or more; 1 when the plug-in's participant-attached operation
 * fails.
 */
DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *participant, const char *typeName,
                                                     PRESTypePlugin *typePlugin, void *registrationData);
/* The participant's copy of the table registered under the name, or NULL. */
PRESTypePlugin *DDS_DomainParticipant_lookup_type_pluginI(DDS_DomainParticipant *participant, const char *typeName);
DDS_Boolean DDS_DomainParticipant_is_type_registeredI(DDS_DomainParticipant *participant, const char *typeName);

/*
 * Builds a disabled participant from the QoS: its parts in their fixed order
 * inside the presentation participant's user object. Null (logged) with
 * everything made so far undone. No participant listener is installed yet;
 * every thread comes from the factory's thread factory.
 */
DDS_DomainParticipant *DDS_DomainParticipant_createI(
    DDS_DomainParticipantFactory *factory, DDS_Long domainId, const DDS_DomainParticipantQos *qos,
    const DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_DomainParticipantGlobals *globals,
    const DDS_DomainParticipantDatabaseThreadHook *threadHook, QELOsapiThreadFactory *databaseThreadFactory,
    QELOsapiThreadFactory *receiveThreadFactory, QELOsapiThreadFactory *eventThreadFactory,
    QELOsapiThreadFactory *dispatcherThreadFactory);
/*
 * Tears the participant down in reverse. PRECONDITION_NOT_MET, with nothing
 * torn down, while it still has publishers, subscribers or topics; otherwise
 * OK or the code of the step that stopped destruction (logged).
 */
DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory);

/* Releases what the participant holds: every registered type is detached, the default QoS, profile names and name freed. */
DDS_ReturnCode_t DDS_DomainParticipant_finalizeI(void *worker, DDS_DomainParticipant *participant);

#endif
