#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The factory's mutex around a walk or change of its list; false (logged) when it cannot be taken. */
bool DDS_FactoryParticipantList_lockI(DDS_DomainParticipantFactory *self)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "take mutex");
        return false;
    }
    return true;
}

bool DDS_FactoryParticipantList_unlockI(DDS_DomainParticipantFactory *self)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "give mutex");
        return false;
    }
    return true;
}

} // namespace

DDS_DomainParticipantFactoryNode *DDS_DomainParticipant_get_factory_list_nodeI(DDS_DomainParticipant *participant)
{
    return participant != nullptr ? &participant->factoryNode : nullptr;
}

DDS_Boolean DDS_DomainParticipantFactory_add_participant_nodeI(DDS_DomainParticipantFactory *self,
                                                               DDS_DomainParticipant *participant, DDS_Long domainId)
{
    if (!DDS_FactoryParticipantList_lockI(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantFactoryNode *node = DDS_DomainParticipant_get_factory_list_nodeI(participant);
    memset(&node->node, 0, sizeof(node->node));
    node->participant = participant;
    node->domainId = domainId;
    node->deleting = DDS_BOOLEAN_FALSE;
    REDAInlineList_addNodeToFrontEA(&self->participants, &node->node);
    if (!DDS_FactoryParticipantList_unlockI(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DomainParticipantFactory_remove_participant_node(DDS_DomainParticipantFactory *self,
                                                          DDS_DomainParticipant *participant)
{
    if (self == nullptr || participant == nullptr || !DDS_FactoryParticipantList_lockI(self)) {
        return;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->participants); node != nullptr; node = node->next) {
        DDS_DomainParticipantFactoryNode *entry = reinterpret_cast<DDS_DomainParticipantFactoryNode *>(node);
        if (entry->participant == participant) {
            REDAInlineList_removeNodeEA(node);
            memset(node, 0, sizeof(*node));
            break;
        }
    }
    DDS_FactoryParticipantList_unlockI(self);
}

namespace {

/* The listed node of the participant, or null; called with the factory's mutex held. */
DDS_DomainParticipantFactoryNode *DDS_FactoryParticipantList_findEA(DDS_DomainParticipantFactory *self,
                                                                    const DDS_DomainParticipant *participant)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->participants); node != nullptr; node = node->next) {
        DDS_DomainParticipantFactoryNode *entry = reinterpret_cast<DDS_DomainParticipantFactoryNode *>(node);
        if (entry->participant == participant) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

DDS_Boolean DDS_DomainParticipantFactory_claim_deletionI(DDS_DomainParticipantFactory *self,
                                                         const DDS_DomainParticipant *participant)
{
    if (!DDS_FactoryParticipantList_lockI(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantFactoryNode *entry = DDS_FactoryParticipantList_findEA(self, participant);
    const DDS_Boolean claimed = entry != nullptr && !entry->deleting ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (claimed) {
        entry->deleting = DDS_BOOLEAN_TRUE;
    }
    DDS_FactoryParticipantList_unlockI(self);
    return claimed;
}

void DDS_DomainParticipantFactory_release_deletionI(DDS_DomainParticipantFactory *self,
                                                    const DDS_DomainParticipant *participant)
{
    if (!DDS_FactoryParticipantList_lockI(self)) {
        return;
    }
    DDS_DomainParticipantFactoryNode *entry = DDS_FactoryParticipantList_findEA(self, participant);
    if (entry != nullptr) {
        entry->deleting = DDS_BOOLEAN_FALSE;
    }
    DDS_FactoryParticipantList_unlockI(self);
}

DDS_DomainParticipant *
DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(DDS_DomainParticipantFactory *self,
                                                                     const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    if (!DDS_FactoryParticipantList_lockI(self)) {
        return nullptr;
    }
    DDS_DomainParticipant *found = nullptr;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->participants); node != nullptr && found == nullptr;
         node = node->next) {
        DDS_DomainParticipant *participant = reinterpret_cast<DDS_DomainParticipantFactoryNode *>(node)->participant;
        DDS_BuiltinTopicKey_t candidate;
        memset(&candidate, 0, sizeof(candidate));
        if (DDS_DomainParticipant_get_builtin_topic_key(participant, &candidate) == DDS_RETCODE_OK &&
            memcmp(candidate.value, key->value, sizeof(candidate.value)) == 0) {
            found = participant;
        }
    }
    /* A list whose mutex cannot be given back is in doubt: nothing found in it is handed out. */
    return DDS_FactoryParticipantList_unlockI(self) ? found : nullptr;
}

DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                       const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    DDS_BuiltinTopicKey_t participantKey = *key;
    participantKey.value[3] = DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID;
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(self, &participantKey);
    if (participant == nullptr) {
        return nullptr;
    }
    if (key->value[3] == DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID) {
        return DDS_DomainParticipant_as_entityI(participant);
    }
    return DDS_DomainParticipant_lookup_entity(participant, key);
}
