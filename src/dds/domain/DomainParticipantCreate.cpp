#include <string.h>

#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantForwarders.h"
#include "dds/domain/DomainParticipantLifecycleI.h"
#include "dds/domain/FlowController.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ThreadFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml/Object.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const char DDS_DOMAIN_PARTICIPANT_TOKEN_BUCKET_PREFIX[] = "dds.flow_controller.token_bucket.";

/* The GUID prefix by the wire protocol's id kind; false (logged where a word is refused) ends creation. */
static DDS_Boolean DDS_DomainParticipant_chooseGuidI(DDS_DomainParticipantGlobals *globals,
                                                     const DDS_WireProtocolQosPolicy &wire, MIGRtpsGuid *guid,
                                                     DDS_Long *participantId, DDS_Boolean *idExplicit)
{
    const DDS_RtpsAppIdGeneratorWords given = {wire.rtps_host_id, wire.rtps_app_id, wire.rtps_instance_id};
    DDS_RtpsAppIdGeneratorWords words;
    const char *failedWord = nullptr;
    if (!DDS_RtpsAppIdGenerator_choose_wordsI(globals->rtpsAppIdGenerator, &words, (int32_t)wire.rtps_auto_id_kind,
                                              &given, &failedWord)) {
        if (failedWord != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, failedWord);
        }
        return DDS_BOOLEAN_FALSE;
    }
    guid->prefix.hostId = words.hostId;
    guid->prefix.appId = words.appId;
    guid->prefix.instanceId = words.instanceId;
    guid->objectId = 0x000001C1u;
    if (wire.participant_id >= 0) {
        *participantId = wire.participant_id;
        *idExplicit = DDS_BOOLEAN_TRUE;
    } else {
        *participantId = (DDS_Long)DDS_RtpsAppIdGenerator_get_participant_id(globals->rtpsAppIdGenerator, words.appId,
                                                                             words.instanceId);
        *idExplicit = DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The factory's thread factory, wrapped for the parts' threads; null (logged) when it cannot be. */
static DDS_ThreadFactoryAdapter *DDS_DomainParticipant_adaptThreadFactoryI(DDS_DomainParticipantFactory *factory)
{
    if (DDS_DomainParticipantFactory_lockI(factory) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
        return nullptr;
    }
    DDS_ThreadFactory threadFactory;
    DDS_DomainParticipantFactory_get_thread_factory(&threadFactory, factory);
    DDS_ThreadFactoryAdapter *adapter = DDS_ThreadFactoryAdapter_fromThreadFactory(&threadFactory);
    if (DDS_DomainParticipantFactory_unlockI(factory) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unblock factory");
    }
    if (adapter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread factory adapter");
    }
    return adapter;
}

static DDS_Boolean DDS_DomainParticipant_recordProfileI(DDS_DomainParticipantQosProfileReference *reference,
                                                        const char *library, const char *profile)
{
    DDS_String_free(reference->library_name);
    DDS_String_free(reference->profile_name);
    *reference = DDS_DomainParticipantQosProfileReference{nullptr, nullptr, DDS_BOOLEAN_FALSE};
    reference->library_name = DDS_String_dup(library != nullptr ? library : "");
    if (reference->library_name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_BOOLEAN_FALSE;
    }
    reference->profile_name = DDS_String_dup(profile != nullptr ? profile : "");
    if (reference->profile_name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "profile name");
        return DDS_BOOLEAN_FALSE;
    }
    reference->set = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_DomainParticipant_applyDefaultProfileObjectI(DDS_DomainParticipant *self, DDS_XMLObject *profile)
{
    DDS_XMLObject *parent = DDS_XMLObject_get_parent(profile);
    const char *library = parent != nullptr ? DDS_XMLObject_get_name(parent) : nullptr;
    const char *name = DDS_XMLObject_get_name(profile);
    const char *tag = DDS_XMLObject_get_tag_name(profile);
    const DDS_PublisherQos *publisherQos = nullptr;
    const DDS_SubscriberQos *subscriberQos = nullptr;
    if (strcmp(tag, "qos_profile") == 0) {
        DDS_Boolean publisherIsDefault = DDS_BOOLEAN_TRUE;
        DDS_Boolean subscriberIsDefault = DDS_BOOLEAN_TRUE;
        DDS_XMLQosProfile *qosProfile = reinterpret_cast<DDS_XMLQosProfile *>(profile);
        publisherQos = DDS_XMLQosProfile_get_publisher_dds_qos(qosProfile, &publisherIsDefault);
        subscriberQos = DDS_XMLQosProfile_get_subscriber_dds_qos(qosProfile, &subscriberIsDefault);
        if (!DDS_DomainParticipant_recordProfileI(&self->defaultTopicQosProfile, library, name) ||
            !DDS_DomainParticipant_recordProfileI(&self->defaultDataWriterQosProfile, library, name) ||
            !DDS_DomainParticipant_recordProfileI(&self->defaultDataReaderQosProfile, library, name)) {
            return DDS_BOOLEAN_FALSE;
        }
        /* Only what the profile itself (or a base) defines replaces the library defaults. */
        publisherQos = publisherIsDefault ? nullptr : publisherQos;
        subscriberQos = subscriberIsDefault ? nullptr : subscriberQos;
    } else if (strcmp(tag, "publisher_qos") == 0) {
        publisherQos = DDS_XMLPublisherQos_get_dds_qos(profile);
    } else if (strcmp(tag, "subscriber_qos") == 0) {
        subscriberQos = DDS_XMLSubscriberQos_get_dds_qos(profile);
    } else if (strcmp(tag, "topic_qos") == 0) {
        return DDS_DomainParticipant_recordProfileI(&self->defaultTopicQosProfile, library, name);
    } else if (strcmp(tag, "writer_qos") == 0 || strcmp(tag, "datawriter_qos") == 0) {
        return DDS_DomainParticipant_recordProfileI(&self->defaultDataWriterQosProfile, library, name);
    } else if (strcmp(tag, "reader_qos") == 0 || strcmp(tag, "datareader_qos") == 0) {
        return DDS_DomainParticipant_recordProfileI(&self->defaultDataReaderQosProfile, library, name);
    }
    if (publisherQos != nullptr &&
        DDS_DomainParticipant_set_default_publisher_qos(self, publisherQos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set default publisher QoS");
        return DDS_BOOLEAN_FALSE;
    }
    if (subscriberQos != nullptr &&
        DDS_DomainParticipant_set_default_subscriber_qos(self, subscriberQos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set default subscriber QoS");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The factory's default profile, read under its lock; true when there is none. */
static DDS_Boolean DDS_DomainParticipant_applyDefaultProfileI(DDS_DomainParticipant *self,
                                                              DDS_DomainParticipantFactory *factory)
{
    if (DDS_DomainParticipantFactory_lockI(factory) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObject *profile = DDS_DomainParticipantFactory_get_default_profileI(factory);
    const DDS_Boolean applied =
        profile == nullptr ? DDS_BOOLEAN_TRUE : DDS_DomainParticipant_applyDefaultProfileObjectI(self, profile);
    if (DDS_DomainParticipantFactory_unlockI(factory) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unblock factory");
    }
    return applied;
}

/* The parts from the concurrency part to the service, in creation order; false (logged) at the first failure. */
static DDS_Boolean DDS_DomainParticipant_createPartsI(DDS_DomainParticipantBuild *build,
                                                      DDS_DomainParticipantFactory *factory, DDS_Long domainId,
                                                      const DDS_DomainParticipantQos *qos, DDS_StatusMask mask,
                                                      const DDS_DomainParticipantDatabaseThreadHook *threadHook)
{
    DDS_DomainParticipantGlobals *globals = build->globals;
    REDAWorker *worker = build->worker;
    REDAWorkerFactory *workerFactory = globals->workerFactory.load();
    if (DDS_DomainParticipantConcurrency_initialize(&build->concurrency, workerFactory, &qos->exclusive_area) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "concurrency");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipantDatabase_initialize(&build->database, domainId, build->participantId, build->idExplicit,
                                                 &qos->database, build->concurrency.databaseEA, workerFactory,
                                                 threadHook, build->threadFactoryAdapter->platformFactory,
                                                 worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "database");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipantConfigurator_initialize(&build->configurator, qos, build->database.activeDatabase,
                                                     build->concurrency.tableEA, build->database.shutdownSemaphore,
                                                     &build->database.shutdownTimeout, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "transport configurator");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipant_createTrustPluginsI(build, domainId, qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (build->internalClock == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "internal clock");
        return DDS_BOOLEAN_FALSE;
    }
    if (build->externalClock == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "external clock");
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * With a listener both layers report through the participant's forwarder table, each from the slot its own
     * listener layout starts at; the forwarders read the participant's copy of the listener when they are called.
     */
    const bool forwarded = build->listener != nullptr;
    if (DDS_DomainParticipantPresentation_initialize(
            build->presentation, factory, domainId, qos, &build->guid, build->participantId, build->idExplicit,
            forwarded ? DDS_DomainParticipant_get_forwardersI() : nullptr, forwarded ? mask : 0,
            build->database.activeDatabase, build->concurrency.tableEA, build->concurrency.recordEA,
            build->internalClock, build->externalClock, build->configurator.netio_configurator, workerFactory,
            &build->security, &build->tokens, &build->overheads, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "presentation participant");
        return DDS_BOOLEAN_FALSE;
    }
    PRESParticipant *presentationParticipant = build->presentation->presentationParticipant;
    DDS_DomainParticipantDatabase_set_participant(&build->database, presentationParticipant);
    build->participant =
        DDS_DomainParticipant_newI(presentationParticipant, factory, domainId, globals, &build->concurrency,
                                   &build->database, &build->configurator, build->presentation, qos);
    if (build->participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipant *self = build->participant;
    /* The forwarders find the suite through the participant record. */
    self->trustPlugins = build->trustPlugins;
    if (DDS_DomainParticipant_initialize_entityI(self, factory, presentationParticipant) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant");
        return DDS_BOOLEAN_FALSE;
    }
    /* How remote endpoints get their configuration: the factory's three entries and our GUID. */
    DDS_DomainParticipantRemoteEndpointConfigListener &remote = build->remoteEndpointConfigListener;
    MIGRtpsGuid participantGuid = {};
    PRESParticipant_getGuid(presentationParticipant, &participantGuid);
    DDS_DomainParticipant_set_service_identityI(
        &remote, DDS_DomainParticipantFactory_get_participant_shared_recordI(factory), &participantGuid);
    if (DDS_DomainParticipantService_initialize(
            &self->service, factory, qos, presentationParticipant, self,
            forwarded ? DDS_DomainParticipant_get_service_forwardersI() : nullptr, forwarded ? mask : 0, &remote,
            DDS_BuiltinChannelForwarder_get_instance(), build->database.activeDatabase, build->concurrency.tableEA,
            build->concurrency.remoteEndpointEA, build->concurrency.blockingEA, build->internalClock, workerFactory,
            worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "initialize publish/subscribe service");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* Flow controllers, discovery and the builtin channels; false (logged) at the first failure. */
static DDS_Boolean DDS_DomainParticipant_createChannelsI(DDS_DomainParticipantBuild *build,
                                                         DDS_DomainParticipantFactory *factory, DDS_Long domainId,
                                                         const DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipant *self = build->participant;
    REDAWorker *worker = build->worker;
    PRESParticipant *presentationParticipant = build->presentation->presentationParticipant;
    /*
     * Those made before a failure stay for the unwinding to delete (it skips the missing ones): a presentation
     * participant left with a flow controller cannot be shut down, nor its database thread stopped.
     */
    build->builtinFlowControllersCreated = DDS_BOOLEAN_TRUE;
    if (DDS_DomainParticipant_createBuiltinFlowControllersI(self) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "flow controller");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicyHelper_get_properties(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                   &build->tokenBuckets.value,
                                                   DDS_DOMAIN_PARTICIPANT_TOKEN_BUCKET_PREFIX) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "flow controller properties from property qos");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipant_setup_flow_controllers(&build->tokenBuckets, self) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "setup flow controllers");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantConcurrency &areas = self->concurrency;
    const DDS_ReturnCode_t discovery = DDS_DomainParticipantDiscovery_initialize(
        build->discovery, domainId, self, qos, presentationParticipant, self->service.serviceClassId, areas.tableEA,
        areas.tableEA, areas.tableEA, areas.recordEA,
        self->database.activeDatabase != nullptr ? self->database.activeDatabase->database : nullptr, worker);
    if (build->discovery->spdpPlugin != nullptr) {
        DDS_DomainParticipantFactory_set_participant_discovery_plugin_flagI(factory);
    }
    if (build->discovery->sedpPlugin != nullptr) {
        DDS_DomainParticipantFactory_set_endpoint_discovery_plugin_flagI(factory);
    }
    if (discovery != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "discovery");
        return DDS_BOOLEAN_FALSE;
    }
    self->discovery = *build->discovery;
    DDS_Builtin_initializeI(&self->builtin);
    if (!DDS_DomainParticipant_startTrustPluginsI(build, qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->trustPluginsChannel = build->trustPluginsChannel;
    COMMENDFacade *facade = PRESParticipant_getFacade(presentationParticipant);
    if (DDS_DomainParticipantLiveliness_initialize(&build->liveliness, qos, self->service.serviceClassId,
                                                   presentationParticipant, facade, areas.tableEA, areas.tableEA,
                                                   worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "builtin liveliness support");
        return DDS_BOOLEAN_FALSE;
    }
    self->liveliness = build->liveliness;
    if (!DDS_DomainParticipantPresentation_is_locator_ping_disabled(&self->presentation)) {
        if (DDS_DomainParticipantLocatorPing_initialize(&build->locatorPing.channel, qos, self->service.serviceClassId,
                                                        presentationParticipant, facade, areas.tableEA, areas.tableEA,
                                                        worker) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "builtin locator ping support");
            return DDS_BOOLEAN_FALSE;
        }
    }
    self->locatorPing = build->locatorPing;
    self->threadFactoryAdapter = build->threadFactoryAdapter;
    return DDS_BOOLEAN_TRUE;
}

DDS_DomainParticipant *
DDS_DomainParticipant_createI(DDS_DomainParticipantFactory *factory, DDS_Long domainId,
                              const DDS_DomainParticipantQos *qos, const DDS_DomainParticipantListener *listener,
                              DDS_StatusMask mask, DDS_DomainParticipantGlobals *globals,
                              const DDS_DomainParticipantDatabaseThreadHook *threadHook,
                              QELOsapiThreadFactory *databaseThreadFactory, QELOsapiThreadFactory *receiveThreadFactory,
                              QELOsapiThreadFactory *eventThreadFactory, QELOsapiThreadFactory *dispatcherThreadFactory)
{
    /* Every thread the parts start comes from the factory's thread factory, through its adapter. */
    (void)databaseThreadFactory;
    (void)receiveThreadFactory;
    (void)eventThreadFactory;
    (void)dispatcherThreadFactory;
    DDS_DomainParticipantBuild build;
    memset((void *)&build, 0, sizeof(build));
    build.globals = globals;
    build.worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
    build.listener = listener;
    build.internalClock = DDS_DomainParticipant_select_internal_clockI(globals, qos);
    build.externalClock = DDS_DomainParticipant_select_external_clockI(globals, qos);
    DDS_PropertyQosPolicy_initialize(&build.tokenBuckets);
    QELOsapiHeap_allocateStructure(&build.presentation, DDS_DomainParticipantPresentation);
    if (build.presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant state");
        return nullptr;
    }
    memset((void *)build.presentation, 0, sizeof(*build.presentation));
    QELOsapiHeap_allocateStructure(&build.discovery, DDS_DomainParticipantDiscovery);
    if (build.discovery == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "discovery state");
        QELOsapiHeap_freeStructure(build.presentation);
        return nullptr;
    }
    memset((void *)build.discovery, 0, sizeof(*build.discovery));

    bool ok = build.worker != nullptr && DDS_DomainParticipant_chooseGuidI(globals, qos->wire_protocol, &build.guid,
                                                                           &build.participantId, &build.idExplicit);
    if (ok) {
        build.threadFactoryAdapter = DDS_DomainParticipant_adaptThreadFactoryI(factory);
        ok = build.threadFactoryAdapter != nullptr;
    }
    ok = ok && DDS_DomainParticipant_createPartsI(&build, factory, domainId, qos, mask, threadHook);
    ok = ok && DDS_DomainParticipant_createChannelsI(&build, factory, domainId, qos);
    ok = ok && DDS_DomainParticipant_applyDefaultProfileI(build.participant, factory);
    DDS_DomainParticipant *result = build.participant;
    if (!ok) {
        DDS_DomainParticipant_unwindI(&build);
        result = nullptr;
    } else {
        QELOsapiHeap_freeStructure(build.presentation);
        QELOsapiHeap_freeStructure(build.discovery);
    }
    DDS_PropertyQosPolicy_finalize(&build.tokenBuckets);
    return result;
}
