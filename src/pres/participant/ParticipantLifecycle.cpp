#include <string.h>
#include <sys/random.h>

#include "commend/ActiveFacade.h"
#include "commend/PassiveFacade.h"
#include "event/ActiveDatabase.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Creation builds the whole participant in one pass; any failure deletes what
 * was built, and deletion skips whatever is null, so a half-built participant
 * goes the same way as a finished one.
 */

namespace {

const char kCreateMethod[] = "PRESParticipant_new";

/* A random integer in [1, 2147483647] from the kernel's generator. */
int32_t drawRandomNumber()
{
    uint32_t value = 0;
    while (value == 0) {
        if (getrandom(&value, sizeof(value), 0) != (ssize_t)sizeof(value)) {
            value = 0;
            continue;
        }
        value &= 0x7FFFFFFFu;
    }
    return (int32_t)value;
}

REDAFastBufferPool *newPool(int32_t size, int32_t alignment, const REDAFastBufferPoolGrowthProperty &growth)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = growth;
    property.multiThreadedAccess = QEL_TRUE;
    return REDAFastBufferPool_new(size, alignment, &property);
}

int32_t plusOne(int32_t count)
{
    return count < 0 ? count : count + 1;
}

void defaultFacadeProperty(COMMENDActiveFacadeProperty *property, const MIGRtpsGuid &guid)
{
    memset(property, 0, sizeof(*property));
    property->base.hostId = guid.prefix.hostId;
    property->base.appId = guid.prefix.appId;
    property->base.instanceId = guid.prefix.instanceId;
    property->base.passiveEventGeneratorProperty = {16, -1, -1};
    property->base.jobDispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    property->base.generatorProperty = MIG_GENERATOR_PROPERTY_DEFAULT;
    property->base.interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property->base.receiverProperty = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
    property->base.senderProperty = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
    property->eventGeneratorProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    property->receiveThreadStackSize = -1;
    property->receiveBufferSize = COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO;
    property->receiveBufferAlignment = 8;
    property->rcvTableProperty = {4, -1, -1};
    property->shutdownPollPeriod = {0, 5000000u};
}

void *newWorkerSemaphore(void *, REDAWorker *)
{
    return QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
}

void deleteWorkerSemaphore(void *semaphore, void *, REDAWorker *)
{
    QELOsapiSemaphore_delete((QELOsapiSemaphore *)semaphore);
}

int32_t integerProperty(const PRESParticipantProperty &property, const char *name, int32_t fallback)
{
    int32_t value = fallback;
    if (!PRESPropertyQosPolicy_getLongValue(&property.qos.property, &value, name)) {
        return fallback;
    }
    return value;
}

QELBool booleanProperty(const PRESParticipantProperty &property, const char *name)
{
    QELBool value = QEL_FALSE;
    return PRESPropertyQosPolicy_getBooleanValue(&property.qos.property, &value, name) ? value : QEL_FALSE;
}

/* The pools of 18.101's table, in creation order; false with "!create %s\n" logged at the first failure. */
QELBool createPools(PRESParticipant *self, const PRESParticipantProperty &property)
{
    const PRESParticipantResourceLimits &limits = property.resourceLimits;
    const PRESTableSettings &remote = limits.remoteParticipants;
    const REDAFastBufferPoolGrowthProperty remoteGrowth = {
        remote.allocation.initial_count + 1, plusOne(remote.allocation.max_count), remote.allocation.incremental_count};
    const REDAFastBufferPoolGrowthProperty localTopicGrowth = {limits.localTopicTypes.allocation.initial_count,
                                                               limits.localTopicTypes.allocation.max_count,
                                                               limits.localTopicTypes.allocation.incremental_count};
    if (limits.participantUserDataMaxLength > 0 &&
        (self->userDataPool = newPool(limits.participantUserDataMaxLength + 1, 1, remoteGrowth)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                      "remoteParticipantUserDataFastBufferPool");
        return QEL_FALSE;
    }
    if (limits.topicDataMaxLength > 0 &&
        (self->topicDataPool = newPool(limits.topicDataMaxLength, 1, localTopicGrowth)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                      "localTopicTopicDataFastBufferPool");
        return QEL_FALSE;
    }
    if ((self->contentFilterPropertyPool =
             newPool(limits.contentFilterPropertyMaxLength > 0 ? limits.contentFilterPropertyMaxLength : 1, 1,
                     localTopicGrowth)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s, "contentfilterPropertyPool");
        return QEL_FALSE;
    }
    if (limits.typeObjectMaxDeserializedLength != 0) {
        REDAFastBufferPoolProperty typeObjectPool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        typeObjectPool.growth = {8, -1, -1};
        self->typeObjectFactory =
            QELCdrTypeObjectFactory_new(limits.typeObjectMaxSerializedLength, limits.typeObjectMaxDeserializedLength,
                                        limits.serializedTypeObjectDynamicAllocationThreshold,
                                        limits.deserializedTypeObjectDynamicAllocationThreshold, &typeObjectPool);
        if (self->typeObjectFactory == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s, "typeObjectFactory");
            return QEL_FALSE;
        }
    }
    if (limits.typeObjectMaxSerializedLength > 0) {
        QELOsapiHeap_allocateBufferAligned(&self->typeObjectSerializationBuffer, limits.typeObjectMaxSerializedLength,
                                           8);
        if (self->typeObjectSerializationBuffer == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                          "typeObjectSerializationBuffer");
            return QEL_FALSE;
        }
    }
    if (limits.participantPropertyListMaxLength > 0 &&
        (self->propertyListPool =
             newPool(limits.participantPropertyListMaxLength * (int32_t)(sizeof(PRESProperty) + 2) +
                         limits.participantPropertyStringMaxLength,
                     8, remoteGrowth)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                      "remoteParticipantPropertyListFastBufferPool");
        return QEL_FALSE;
    }
    if ((self->participantNamePool = newPool(256, 1, remoteGrowth)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                      "remoteParticipantParticipantNameFastBufferPool");
        return QEL_FALSE;
    }
    if (limits.transportInfoListMaxLength > 0) {
        const REDAFastBufferPoolGrowthProperty growth = {remote.allocation.initial_count + 1, -1,
                                                         remote.allocation.incremental_count};
        self->transportInfoPool =
            newPool(limits.transportInfoListMaxLength * (int32_t)sizeof(PRESTransportInfo), 4, growth);
        if (self->transportInfoPool == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                          "remoteParticipantTransportInfoSeqFastBufferPool");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void returnBuffer(REDAFastBufferPool *pool, void **buffer)
{
    if (pool != nullptr && *buffer != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, *buffer);
    }
    *buffer = nullptr;
}

void deletePool(REDAFastBufferPool **pool)
{
    if (*pool != nullptr) {
        REDAFastBufferPool_delete(*pool);
        *pool = nullptr;
    }
}

} // namespace

QELBool PRESRemoteParticipantPurgeListener_initialize(PRESRemoteParticipantPurgeListener *self,
                                                      PRESParticipant *participant)
{
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->period = participant->property.qos.livelinessLossDetectionPeriod;
    self->initialized = 1;
    return QEL_TRUE;
}

void PRESRemoteParticipantPurgeListener_finalize(PRESRemoteParticipantPurgeListener *self)
{
    memset(self, 0, sizeof(*self));
}

PRESParticipant *
PRESParticipant_new(const MIGRtpsGuid *guid, QELNetioConfigurator *configurator, REDAWorkerFactory *workerFactory,
                    void *database, QELClock *internalClock, QELClock *externalClock, REDAExclusiveArea *tableEA,
                    REDAExclusiveArea *recordEA, const COMMENDActiveFacadeThreadListener *forwardingHook,
                    const PRESParticipantTopicFinalizeHook *topicFinalizeHook, const PRESParticipantProperty *property,
                    const void *listener, uint32_t mask, const PRESSecurityPluginInterface *security,
                    QELOsapiThreadFactory *receiveThreadFactory, QELOsapiThreadFactory *eventThreadFactory,
                    QELOsapiThreadFactory *dispatcherThreadFactory, REDAWorker *worker)
{
    PRESParticipantProperty defaults;
    if (property == nullptr) {
        PRESParticipantProperty_getDefault(&defaults);
        property = &defaults;
    }
    const PRESUserObjectSettings &user = property->qos.participantUserObject;
    const int32_t userOffset = PRES_PARTICIPANT_ALIGN_USER_OBJECT(sizeof(PRESParticipant), user.alignment);
    const int32_t total = user.size > 0 ? userOffset + user.size : (int32_t)sizeof(PRESParticipant);
    PRESParticipant *self = nullptr;
    QELOsapiHeap_allocateBufferAligned(&self, total, user.alignment > 8 ? user.alignment : 8);
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d,
                      (int32_t)sizeof(PRESParticipant));
        return nullptr;
    }
    memset(self, 0, (size_t)total);
    REDAInlineList_init(&self->interceptorHandles);
    self->workerFactory = workerFactory;
    self->databaseArgument = database;
    self->property.isPassive = property->isPassive; /* deletion picks the engine by it */

    QELBool ok = QEL_TRUE;
    if (property->securityEnabled && security != nullptr) {
        self->security = *security;
        /* The service exchanges endpoint key material through the same table. */
        const PRESSecurityPlugin *table = security->plugin;
        if (table != nullptr && table->unregisterDataReader != nullptr && table->unregisterDataWriter != nullptr &&
            table->setRemoteDataWriterInterceptorState != nullptr &&
            table->setRemoteDataReaderInterceptorState != nullptr &&
            table->assertLocalEndpointInterceptorState != nullptr) {
            self->securityCryptoPlugin = {
                table->unregisterDataReader, table->unregisterDataWriter, table->setRemoteDataWriterInterceptorState,
                table->setRemoteDataReaderInterceptorState, table->assertLocalEndpointInterceptorState};
            self->cryptoPlugin = &self->securityCryptoPlugin;
        }
        /* Ours from here on, whatever happens: deletion gives them back through the table. */
        self->property.identityToken = property->identityToken;
        self->property.permissionsToken = property->permissionsToken;
        self->securityInfoValidationDisabled =
            booleanProperty(*property, "dds.participant.discovery_config.disable_participant_security_info_validation");
        const PRESTableSettings &remote = property->resourceLimits.remoteParticipants;
        const REDAFastBufferPoolGrowthProperty remoteGrowth = {remote.allocation.initial_count + 1,
                                                               plusOne(remote.allocation.max_count),
                                                               remote.allocation.incremental_count};
        if ((self->sampleHashPool = newPool(64, 4, {2, -1, -1})) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                          "sampleHashFastBufferPool");
            ok = QEL_FALSE;
        } else if ((self->interceptorHandlePool = newPool((int32_t)sizeof(PRESRemoteParticipantInterceptorHandleNode),
                                                          8, remoteGrowth)) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                          "remoteParticipantInterceptorHandleFastBufferPool");
            ok = QEL_FALSE;
        }
        /* each setting that switches a check off is said once */
        static const char *const kWeakenings[] = {
            "dds.participant.discovery_config.disable_signature_validation",
            "dds.participant.discovery_config.disable_participant_security_info_validation"};
        for (const char *name : kWeakenings) {
            if (booleanProperty(*property, name)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, kCreateMethod, PRES_PARTICIPANT_LOG_TEXT_s, name);
            }
        }
        if (security->allowUnauthenticatedParticipants) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, kCreateMethod, PRES_PARTICIPANT_LOG_TEXT_s,
                          "allow_unauthenticated_participants");
        }
    }
    ok = ok && createPools(self, *property);
    if (ok) {
        self->guid = *guid;
        self->entity = self;
        self->userObject = user.size > 0 ? (char *)self + userOffset : nullptr;
        PRESStatusCondition_initialize(&self->statusCondition, tableEA, worker);
        self->property = *property;
        /* the participant's own buffers, filled by the store below */
        memset(&self->property.qos.userData, 0, sizeof(self->property.qos.userData));
        memset(&self->property.qos.property, 0, sizeof(self->property.qos.property));
        self->property.qos.domainTag = nullptr;
        memset(&self->property.transportInfo, 0, sizeof(self->property.transportInfo));
        self->property.qos.participantName.name = nullptr;
        self->property.qos.participantName.role_name = nullptr;
        if (self->transportInfoPool != nullptr) {
            self->property.transportInfo.elements =
                (PRESTransportInfo *)REDAFastBufferPool_getBuffer(self->transportInfoPool, -1);
            if (self->property.transportInfo.elements == nullptr) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "Participant");
                ok = QEL_FALSE;
            } else {
                self->property.transportInfo.maximum = property->resourceLimits.transportInfoListMaxLength;
            }
        }
    }
    ok = ok && PRESParticipant_storeMutableProperty(self, nullptr, property);
    if (ok && !PRESRemoteParticipantPurgeListener_initialize(&self->purgeListener, self)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s,
                      "remote participant purge listener");
        ok = QEL_FALSE;
    }
    COMMENDActiveFacadeProperty facadeProperty;
    if (ok) {
        if (property->facadeProperty != nullptr) {
            facadeProperty = *property->facadeProperty;
        } else {
            defaultFacadeProperty(&facadeProperty, *guid);
            /*
             * The receive buffer the QoS asks for: larger than the participant's own messages, it takes a peer's
             * larger datagrams whole, which a buffer sized to the own message_size_max cuts and drops. Zero or
             * negative keeps the automatic size.
             */
            if (property->qos.receiveBufferSize > 0) {
                facadeProperty.receiveBufferSize = property->qos.receiveBufferSize;
            }
        }
        /* read into the participant's copy: the caller's property stays as given */
        facadeProperty.base.generatorProperty.crcCorruptionDuration =
            integerProperty(*property, "dds.participant.protocol.rtps_corruption_duration",
                            facadeProperty.base.generatorProperty.crcCorruptionDuration);
        /* The DDS layer has checked the range before it asks for the participant. */
        QELEventJobDispatcherProperty &dispatcher = facadeProperty.base.jobDispatcherProperty;
        dispatcher.threadDestructionTimeoutSec =
            integerProperty(*property, "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout",
                            dispatcher.threadDestructionTimeoutSec);
        if (self->security.plugin != nullptr) {
            /* A participant that protects whole messages takes no endpoint submessage that arrives unprotected. */
            MIGInterpreterProperty &interpreter = facadeProperty.base.interpreterProperty;
            interpreter.useSecureBuffers = 1;
            interpreter.isRtpsProtected =
                (self->security.participantSecurityAttributesMask & PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED) != 0;
        }
        self->listener = listener;
        self->listenerMask = mask;
        self->clock = internalClock;
        self->clock2 = internalClock;
        self->tableEA = tableEA;
        self->recordEA = recordEA;
        if (topicFinalizeHook != nullptr) {
            self->topicFinalizeHook = *topicFinalizeHook;
        }
        REDAInlineList_init(&self->serviceList);
        self->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        self->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        self->database = database == nullptr   ? nullptr
                         : property->isPassive ? (REDADatabase *)database
                                               : ((QELEventActiveDatabase *)database)->database;
        if (self->database == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s, "db");
            ok = QEL_FALSE;
        }
    }
    if (ok) {
        if (property->isPassive) {
            COMMENDPassiveFacade *passive =
                COMMENDPassiveFacade_new(workerFactory, self->database, tableEA, internalClock, externalClock,
                                         &facadeProperty.base, configurator, worker);
            self->facade = passive == nullptr ? nullptr : &passive->base;
        } else {
            COMMENDActiveFacade *active =
                COMMENDActiveFacade_new(workerFactory, (QELEventActiveDatabase *)database, tableEA, internalClock,
                                        externalClock, forwardingHook, &facadeProperty, configurator,
                                        receiveThreadFactory, eventThreadFactory, dispatcherThreadFactory, worker);
            self->facade = active == nullptr ? nullptr : &active->base;
        }
        if (self->facade == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s, "facade");
            ok = QEL_FALSE;
        }
    }
    if (ok) {
        self->threadFactory = eventThreadFactory;
        self->authenticationTimeout.sec =
            integerProperty(*property, "dds.participant.trust_plugins.authentication_timeout.sec", 60);
        self->authenticationRequestDelay.sec =
            integerProperty(*property, "dds.participant.trust_plugins.authentication_request_delay.sec", 5);
        ok = PRESParticipant_createTables(self, worker);
        REDAInlineList_init(&self->remoteParticipantLists[0]);
        REDAInlineList_init(&self->remoteParticipantLists[1]);
    }
    if (ok) {
        self->semaphorePerWorker = REDAWorkerFactory_createObjectPerWorker(
            workerFactory, "participantSemaphore", newWorkerSemaphore, nullptr, deleteWorkerSemaphore, nullptr);
        if (self->semaphorePerWorker == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_WORKER_OBJECT);
            ok = QEL_FALSE;
        } else {
            ok = PRESParticipant_registerDefaultContentFilterType(self, worker);
        }
    }
    if (ok && (self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kCreateMethod, PRES_PARTICIPANT_LOG_CREATE_s, "Semaphore");
        ok = QEL_FALSE;
    }
    if (!ok) {
        /* the engine first, so that nothing of it still reads the tables */
        if (self->facade != nullptr && !self->property.isPassive) {
            COMMENDActiveFacade *active = (COMMENDActiveFacade *)self->facade;
            COMMENDActiveFacade_preShutdownWakeup(active, worker);
            COMMENDActiveFacade_shutdown(active, worker);
        }
        PRESParticipant_removeTables(self, worker);
        PRESParticipant_delete(self, nullptr, worker);
        return nullptr;
    }
    /*
     * Read as the discovery plug-in reads it, a boolean: read as a number, "true" would leave the participant judging
     * announcements as a stateful reader does while its discovery reads them statelessly.
     */
    self->statelessDiscoveryReader =
        property->securityEnabled
            ? booleanProperty(*property, "dds.participant.discovery_config.use_stateless_participant_discovery_reader")
            : 0;
    self->randomNumber = drawRandomNumber();
    self->invokeInconsistentTopicHandler.listener.onEvent = PRESParticipant_onInvokeInconsistentTopicListenerEvent;
    self->invokeInconsistentTopicHandler.participant = self;
    self->notifyInconsistentTopicHandler.listener.onEvent = PRESParticipant_notifyInconsistentTopicListenerEvent;
    self->notifyInconsistentTopicHandler.participant = self;
    self->state = PRES_PARTICIPANT_STATE_CREATED;
    return self;
}

QELBool PRESParticipant_delete(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *result = status != nullptr ? status : &ignored;
    *result = PRES_PARTICIPANT_RETCODE_ERROR;
    /*
     * Wait sets the application attached the status condition to would keep naming it after the record is freed.
     * A participant whose creation stopped before the condition was made has none attached.
     */
    if (REDAInlineList_getFirst(&self->statusCondition.parent.waitSets) != nullptr) {
        PRESStatusCondition_finalize(&self->statusCondition, worker);
    }
    PRESRemoteParticipantPurgeListener_finalize(&self->purgeListener);
    if (self->facade != nullptr) {
        if (self->property.isPassive) {
            COMMENDPassiveFacade_delete((COMMENDPassiveFacade *)self->facade, worker);
        } else {
            COMMENDActiveFacade_delete((COMMENDActiveFacade *)self->facade, worker);
        }
        self->facade = nullptr;
    }
    /* Removed records are finalized now, while the pools and factory their callbacks use still exist. */
    if (self->database != nullptr) {
        REDADatabase_cleanup(self->database, nullptr, worker);
    }
    for (int i = 0; i < 2; ++i) {
        if (self->serializedData[i] != nullptr) {
            QELOsapiHeap_freeBufferAligned(self->serializedData[i]);
            self->serializedData[i] = nullptr;
        }
    }
    returnBuffer(self->userDataPool, (void **)&self->property.qos.userData.buffer);
    returnBuffer(self->propertyListPool, (void **)&self->property.qos.property.entries);
    returnBuffer(self->participantNamePool, (void **)&self->property.qos.participantName.name);
    returnBuffer(self->participantNamePool, (void **)&self->property.qos.participantName.role_name);
    returnBuffer(self->transportInfoPool, (void **)&self->property.transportInfo.elements);
    self->property.qos.domainTag = nullptr;
    deletePool(&self->userDataPool);
    deletePool(&self->topicDataPool);
    deletePool(&self->propertyListPool);
    deletePool(&self->participantNamePool);
    deletePool(&self->transportInfoPool);
    deletePool(&self->sampleHashPool);
    deletePool(&self->contentFilterPropertyPool);
    if (self->typeObjectFactory != nullptr) {
        QELCdrTypeObjectFactory_delete(self->typeObjectFactory);
    }
    if (self->typeObjectSerializationBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->typeObjectSerializationBuffer);
    }
    PRESParticipant_destroyCursorSlots(self, worker);
    if (self->semaphorePerWorker != nullptr && self->workerFactory != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(self->workerFactory, self->semaphorePerWorker, worker);
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    if (self->security.plugin != nullptr) {
        const PRESSecurityPlugin *plugin = self->security.plugin;
        struct TokenReturn {
            PRESSecurityPlugin_ReturnFunction function;
            void *token;
            const char *what;
        } const returns[] = {
            {plugin->returnPermissionsToken, &self->property.permissionsToken, "return permissions token"},
            {plugin->returnIdentityToken, &self->property.identityToken, "return identity token"}};
        for (const TokenReturn &entry : returns) {
            if (entry.function != nullptr && !entry.function(self, entry.token)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, self->guid.prefix.hostId,
                        self->guid.prefix.appId, self->guid.prefix.instanceId, entry.what);
            }
        }
        deletePool(&self->interceptorHandlePool);
    }
    for (void *&buffer : self->serializedData) {
        if (buffer != nullptr) {
            QELOsapiHeap_freeBufferAligned(buffer);
            buffer = nullptr;
        }
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeBufferAligned(self);
    *result = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}
