#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* A topic by its GUID among the presentation participant's topics of the same kind octet. */
DDS_Entity *DDS_DomainParticipant_lookup_topicI(PRESParticipant *presentation, const MIGRtpsGuid &guid,
                                                REDAWorker *worker)
{
    if (!PRESParticipant_lockTopics(presentation, nullptr, worker)) {
        return nullptr;
    }
    int32_t status = 0;
    REDACursor *iterator = PRESParticipant_getTopicIterator(presentation, &status, worker);
    DDS_Entity *found = nullptr;
    while (iterator != nullptr && found == nullptr) {
        PRESTopic *topic = PRESPsService_getNextUserTopic(nullptr, &status, iterator, guid.objectId, worker);
        if (topic == nullptr) {
            break;
        }
        if (topic->objectId == guid.objectId && memcmp(&topic->prefix, &guid.prefix, sizeof(guid.prefix)) == 0 &&
            topic->userObject != nullptr) {
            found = &static_cast<DDS_Topic *>(topic->userObject)->entity;
        }
    }
    PRESPsService_finishIterator(nullptr, iterator);
    PRESParticipant_unlockTopics(presentation, nullptr, worker);
    return found;
}

} // namespace

DDS_Entity *DDS_DomainParticipant_lookup_entityI(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key)
{
    const DDS_Long kind = DDS_BuiltinTopicKey_get_entity_kindI(key);
    if (kind == DDS_ENTITY_KIND_UNKNOWN || kind == DDS_ENTITY_KIND_PARTICIPANT) {
        return nullptr;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    if (!DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    const MIGRtpsGuid guid = {{key->value[0], key->value[1], key->value[2]}, key->value[3]};
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(self);
    if (kind == DDS_ENTITY_KIND_TOPIC) {
        return DDS_DomainParticipant_lookup_topicI(presentation, guid, worker);
    }
    /* Read while the record is held: a deletion on another thread may have it cleared right after. */
    PRESPsService *service = DDS_DomainParticipant_get_ps_serviceI(self);
    if (service == nullptr) {
        return nullptr;
    }
    int32_t status = 0;
    return static_cast<DDS_Entity *>(PRESPsService_lookupDdsObject(service, &status, &guid, worker));
}

DDS_Entity *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    DDS_DomainParticipantActivity activity(self, DDS_ENTITY_LOG_CONTEXT_LOOKUP_ENTITY, nullptr);
    return DDS_DomainParticipant_lookup_entityI(self, key);
}
