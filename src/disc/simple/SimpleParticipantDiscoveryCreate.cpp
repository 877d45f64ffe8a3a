#include <string.h>

#include "disc/BuiltinDataHolder.h"
#include "disc/BuiltinLimitProperties.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char kSpdpCreateMethod[] = "DISCSimpleParticipantDiscoveryPlugin_new";
const char kParticipantParameterType[] = "DISCParticipantParameter";
const uint32_t kBuiltinTopicKind = 202u;
const uint32_t kBuiltinStatusMask = 0x1EEFFFu;
const int32_t kReaderGroupKind = 201;
const int32_t kWriterGroupKind = 200;

PRESTopic *createSpdpTopic(DISCSimpleParticipantDiscoveryPlugin *self, const char *name, REDAWorker *worker)
{
    int32_t status = 0;
    PRESTopic *topic = PRESParticipant_createTopic(self->participant, &status, nullptr, name, kParticipantParameterType,
                                                   kBuiltinTopicKind, nullptr, nullptr, kBuiltinStatusMask, worker);
    if (topic == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_CREATE_TOPIC_s, name);
    }
    return topic;
}

PRESGroup *createSpdpGroup(DISCSimpleParticipantDiscoveryPlugin *self, int32_t kind, REDAExclusiveArea *area,
                           const char *name, REDAWorker *worker)
{
    const PRESPsServiceGroupArguments arguments = {kind, nullptr, nullptr, kBuiltinStatusMask, area};
    int32_t status = 0;
    int32_t entityFactory = 0;
    PRESGroup *group = PRESParticipant_createGroup(self->participant, &status, &entityFactory,
                                                   self->property.serviceClassId, &arguments, worker);
    if (group == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_CREATE_GROUP_s, name);
    }
    return group;
}

/* The octets a token of ours takes on the wire; 0 for an empty one. */
int32_t tokenLength(const DDS_DataHolder_t &token)
{
    const bool empty = token.class_id == nullptr && token.properties.length == 0 && token.binary_properties.length == 0;
    return empty ? 0 : (int32_t)DISCBuiltin_getDataHolderSerializedSize(&token);
}

/* Types, topics, groups, announcers and detectors; false (logged) at the first that cannot be made. */
QELBool createSpdpEntities(DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
                           QELBool createKvdClientEndpoints, REDAWorker *worker)
{
    const DISCSimpleParticipantDiscoveryPluginProperty &property = self->property;
    const PRESParticipantProperty &participantProperty = self->participant->property;
    if (!DISCBuiltin_createParticipantProperties(
            &self->anonymousWriterProperties, property.dataLimits.participantUserDataMaxLength,
            property.participantPropertyListMaxLength, property.participantPropertyStringMaxLength,
            property.transportInfoListMaxLength, tokenLength(participantProperty.identityToken),
            tokenLength(participantProperty.permissionsToken))) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_CREATE_FAILURE_s, "anonymous writer properties");
        return QEL_FALSE;
    }
    PRESTypePlugin *type = DISCBuiltinTopicParticipantDataPlugin_get();
    if (type == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_CREATE_TYPE_s, kParticipantParameterType);
        return QEL_FALSE;
    }
    int32_t status = 0;
    if (!PRESParticipant_registerType(self->participant, &status, type, kParticipantParameterType, nullptr, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_REGISTER_TYPE_s, kParticipantParameterType);
        return QEL_FALSE;
    }
    self->participantTopic = createSpdpTopic(self, "DISCParticipant", worker);
    if (self->participantTopic == nullptr) {
        return QEL_FALSE;
    }
    if (manager->secureDiscovery) {
        self->secureParticipantTopic = createSpdpTopic(self, "DISCParticipantSecure", worker);
        if (self->secureParticipantTopic == nullptr) {
            return QEL_FALSE;
        }
    }
    self->readerGroup = createSpdpGroup(self, kReaderGroupKind, self->readerGroupArea, "readerGroup", worker);
    if (self->readerGroup == nullptr) {
        return QEL_FALSE;
    }
    self->writerGroup = createSpdpGroup(self, kWriterGroupKind, self->writerGroupArea, "writerGroup", worker);
    if (self->writerGroup == nullptr) {
        return QEL_FALSE;
    }
    if (!DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfAnnouncer(self, manager, &self->announcer,
                                                                               worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_INIT_FAILURE_s, "appAnnouncer");
        return QEL_FALSE;
    }
    if (self->secureParticipantTopic != nullptr) {
        QELOsapiHeap_allocateStructure(&self->secureAnnouncer, DISCSimpleParticipantDiscoveryPluginSelfAnnouncer);
        if (self->secureAnnouncer == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_NO_HEAP_STRUCTURE_d,
                          (int)sizeof(DISCSimpleParticipantDiscoveryPluginSelfAnnouncer));
            return QEL_FALSE;
        }
        memset(self->secureAnnouncer, 0, sizeof(*self->secureAnnouncer));
        if (!DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfAnnouncer(self, manager, self->secureAnnouncer,
                                                                                worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_INIT_FAILURE_s, "appSecureAnnouncer");
            return QEL_FALSE;
        }
    }
    if (!DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfDetector(self, manager, &self->detector, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_INIT_FAILURE_s, "appDetector");
        return QEL_FALSE;
    }
    if (self->secureParticipantTopic != nullptr) {
        QELOsapiHeap_allocateStructure(&self->secureDetector, DISCSimpleParticipantDiscoveryPluginSelfDetector);
        if (self->secureDetector == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_NO_HEAP_STRUCTURE_d,
                          (int)sizeof(DISCSimpleParticipantDiscoveryPluginSelfDetector));
            return QEL_FALSE;
        }
        memset(self->secureDetector, 0, sizeof(*self->secureDetector));
        if (!DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfDetector(self, manager, self->secureDetector,
                                                                               worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_INIT_FAILURE_s, "appSecureDetector");
            return QEL_FALSE;
        }
    }
    if (createKvdClientEndpoints && !DISCSimpleParticipantDiscoveryPlugin_createKvdClientEndpoints(self, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_CREATE_FAILURE_s, "KVD client endpoints");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Registration with the manager, then one cookie per reader that asserts participants. */
QELBool registerSpdpPlugin(DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin_fillListener(self);
    const unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
    self->registration =
        DISCPluginManager_registerParticipantDiscoveryPlugin(manager, &self->listener.operations, zeros, worker);
    if (self->registration == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_REGISTER_PLUGIN);
        return QEL_FALSE;
    }
    for (int32_t index = 0; index < DISC_SPDP_COOKIE_COUNT; ++index) {
        unsigned char key[DISC_PLUGIN_DATA_LENGTH] = {};
        memcpy(key, &self->participantGuid, sizeof(MIGRtpsGuid));
        memcpy(key + sizeof(MIGRtpsGuid), &index, sizeof(index));
        if (!DISCParticipantDiscoveryPlugin_assertCookie(self->registration, nullptr, &self->cookies[index], key,
                                                         worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kSpdpCreateMethod, DISC_LOG_ASSERT_COOKIE_PDF);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

DISCSimpleParticipantDiscoveryPlugin *DISCSimpleParticipantDiscoveryPlugin_new(
    PRESParticipant *participant, const QELNetioLocator *initialPeers, int32_t initialPeerCount,
    REDAExclusiveArea *readerGroupArea, REDAExclusiveArea *writerGroupArea,
    const DISCSimpleParticipantDiscoveryPluginProperty *property, QELBool createKvdClientEndpoints,
    DISCPluginManager *manager, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, DISCSimpleParticipantDiscoveryPlugin);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(DISCSimpleParticipantDiscoveryPlugin));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participantGuid.prefix = property->guidPrefix;
    self->participantGuid.objectId = DISC_PARTICIPANT_OBJECT_ID;
    self->participant = participant;
    self->facade = PRESParticipant_getFacade(participant);
    self->property = *property;
    self->readerGroupArea = readerGroupArea;
    self->writerGroupArea = writerGroupArea;
    self->acceptUnknownPeers = property->acceptUnknownPeers;
    if (!QELNetioDestinationList_init(&self->destinations, writerGroupArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_INIT_FAILURE_s, "destination list");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    for (int32_t index = 0; index < initialPeerCount; ++index) {
        QELBool added = QEL_FALSE;
        if (!QELNetioDestinationList_assert(&self->destinations, &initialPeers[index], 1, &added, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ADD_FAILURE_s, "node");
        }
    }
    if (!createSpdpEntities(self, manager, createKvdClientEndpoints, worker) ||
        !registerSpdpPlugin(self, manager, worker)) {
        if (!DISCSimpleParticipantDiscoveryPlugin_finalizeEntities(self, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "finalize groups and topics");
        }
        /* The manager must not call the listener of a record about to be freed. */
        if (self->registration != nullptr &&
            !DISCPluginManager_withdrawParticipantDiscoveryPlugin(manager, self->registration, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "withdraw registration");
        }
        DISCSimpleParticipantDiscoveryPlugin_delete(self);
        return nullptr;
    }
    return self;
}
