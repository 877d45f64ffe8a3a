/* User-object policy: storage the application reserves with each kind of entity. */
#include <stdint.h>

#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyHelpers.h"

namespace {

/* Record sizes of the entities that carry a user object. */
const DDS_Long PARTICIPANT_RECORD_SIZE = 21136;
const DDS_Long TOPIC_RECORD_SIZE = 164;
const DDS_Long CONTENT_FILTERED_TOPIC_RECORD_SIZE = 48;
const DDS_Long PUBLISHER_RECORD_SIZE = 1116;
const DDS_Long DATA_WRITER_RECORD_SIZE = 388;
const DDS_Long SUBSCRIBER_RECORD_SIZE = 956;
const DDS_Long DATA_READER_RECORD_SIZE = 368;
const DDS_Long CONDITION_RECORD_SIZE = 28;
const DDS_Long FLOW_CONTROLLER_RECORD_SIZE = 20;

const DDS_Long LARGEST_ALIGNMENT = 1024;

struct UserObjectCheck {
    size_t offset;
    const char *name;
};

/* The order in which the settings are checked, which is not the record order. */
const UserObjectCheck USER_OBJECT_CHECKS[] = {
    {offsetof(DDS_UserObjectQosPolicy, participant_user_object), "participant_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, topic_user_object), "topic_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, publisher_user_object), "publisher_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, data_writer_user_object), "data_writer_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, subscriber_user_object), "subscriber_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, data_reader_user_object), "data_reader_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, content_filtered_topic_user_object), "content_filtered_topic_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, read_condition_user_object), "read_condition_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, query_condition_user_object), "query_condition_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, index_condition_user_object), "index_condition_user_object"},
    {offsetof(DDS_UserObjectQosPolicy, flow_controller_user_object), "flow_controller_user_object"},
};

/* One entity kind's settings and where its storage goes in a core record. */
struct UserObjectStorage {
    size_t settingsOffset;
    size_t coreOffset;
    DDS_Long recordSize;
    DDS_Long minimumAlignment;
};

const UserObjectStorage SERVICE_STORAGE[] = {
    {offsetof(DDS_UserObjectQosPolicy, publisher_user_object), offsetof(PRESPsServiceProperty, publisherUserObject),
     PUBLISHER_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, data_writer_user_object),
     offsetof(PRESPsServiceProperty, dataWriterUserObject), DATA_WRITER_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, subscriber_user_object),
     offsetof(PRESPsServiceProperty, subscriberUserObject), SUBSCRIBER_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, data_reader_user_object),
     offsetof(PRESPsServiceProperty, dataReaderUserObject), DATA_READER_RECORD_SIZE, 8},
    {offsetof(DDS_UserObjectQosPolicy, read_condition_user_object),
     offsetof(PRESPsServiceProperty, readConditionUserObject), CONDITION_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, query_condition_user_object),
     offsetof(PRESPsServiceProperty, queryConditionUserObject), CONDITION_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, index_condition_user_object),
     offsetof(PRESPsServiceProperty, indexConditionUserObject), CONDITION_RECORD_SIZE, 4},
};

const UserObjectStorage PARTICIPANT_STORAGE[] = {
    {offsetof(DDS_UserObjectQosPolicy, participant_user_object),
     offsetof(PRESParticipantQos, participantUserObject), PARTICIPANT_RECORD_SIZE, 8},
    {offsetof(DDS_UserObjectQosPolicy, topic_user_object), offsetof(PRESParticipantQos, topicUserObject),
     TOPIC_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, content_filtered_topic_user_object),
     offsetof(PRESParticipantQos, contentFilteredTopicUserObject), CONTENT_FILTERED_TOPIC_RECORD_SIZE, 4},
    {offsetof(DDS_UserObjectQosPolicy, flow_controller_user_object),
     offsetof(PRESParticipantQos, flowControllerUserObject), FLOW_CONTROLLER_RECORD_SIZE, 4},
};

const DDS_UserObjectSettings_t *settingsAt(const DDS_UserObjectQosPolicy *policy, size_t offset)
{
    return (const DDS_UserObjectSettings_t *)((const char *)policy + offset);
}

/*
 * s + (h rounded up to a multiple of a), or h alone without a user object.
 * A sum beyond 32 bits is refused with -1 rather than wrapped.
 */
DDS_Long storageSize(const DDS_UserObjectSettings_t *settings, DDS_Long recordSize)
{
    if (settings->size <= 0) {
        return recordSize;
    }
    const int64_t alignment = settings->alignment > 0 ? settings->alignment : 1;
    const int64_t rounded = ((recordSize + alignment - 1) / alignment) * alignment;
    const int64_t total = (int64_t)settings->size + rounded;
    return total > INT32_MAX ? -1 : (DDS_Long)total;
}

DDS_Long storageAlignment(const DDS_UserObjectSettings_t *settings, DDS_Long minimum)
{
    if (settings->size <= 0) {
        return minimum;
    }
    return settings->alignment > minimum ? settings->alignment : minimum;
}

void toCore(const DDS_UserObjectQosPolicy *self, void *core, const UserObjectStorage *rows, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const DDS_UserObjectSettings_t *settings = settingsAt(self, rows[i].settingsOffset);
        PRESUserObjectSettings *stored = (PRESUserObjectSettings *)((char *)core + rows[i].coreOffset);
        stored->size = storageSize(settings, rows[i].recordSize);
        stored->alignment = storageAlignment(settings, rows[i].minimumAlignment);
    }
}

void fromCore(DDS_UserObjectQosPolicy *self, const void *core, const UserObjectStorage *rows, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        DDS_UserObjectSettings_t *settings = (DDS_UserObjectSettings_t *)((char *)self + rows[i].settingsOffset);
        const PRESUserObjectSettings *stored =
            (const PRESUserObjectSettings *)((const char *)core + rows[i].coreOffset);
        settings->size = stored->size;
        settings->alignment = stored->alignment;
    }
}

} // namespace

void DDS_UserObjectQosPolicy_get_default(DDS_UserObjectQosPolicy *self)
{
    static const DDS_UserObjectQosPolicy DEFAULT = DDS_USER_OBJECT_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_UserObjectSettings_t *DDS_UserObjectSettings_t_get_default(DDS_UserObjectSettings_t *self)
{
    static const DDS_UserObjectSettings_t DEFAULT = DDS_USER_OBJECT_SETTINGS_DEFAULT;
    *self = DEFAULT;
    return self;
}

DDS_Boolean DDS_UserObjectSettings_is_consistentI(const DDS_UserObjectSettings_t *self)
{
    const char *method = "DDS_UserObjectSettings_is_consistentI";
    if (self->size < 0) {
        DDS_QosPolicy_logInconsistentI(method, "size");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->alignment <= 0) {
        DDS_QosPolicy_logInconsistentI(method, "alignment range");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->alignment > LARGEST_ALIGNMENT || (self->alignment & (self->alignment - 1)) != 0) {
        DDS_QosPolicy_logInconsistentI(method, "alignment!= 2^x");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const DDS_UserObjectQosPolicy *self)
{
    for (const UserObjectCheck &check : USER_OBJECT_CHECKS) {
        if (!DDS_UserObjectSettings_is_consistentI(settingsAt(self, check.offset))) {
            DDS_QosPolicy_logInconsistentI("DDS_UserObjectQosPolicy_is_consistentI", check.name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_UserObjectSettings_get_storage_sizeI(const DDS_UserObjectSettings_t *self)
{
    return storageSize(self, CONDITION_RECORD_SIZE);
}

void DDS_UserObjectQosPolicy_to_service_property(const DDS_UserObjectQosPolicy *self, PRESPsServiceProperty *property)
{
    toCore(self, property, SERVICE_STORAGE, DDS_QOS_COUNT_OF(SERVICE_STORAGE));
}

void DDS_UserObjectQosPolicy_from_service_property(DDS_UserObjectQosPolicy *self,
                                                   const PRESPsServiceProperty *property)
{
    fromCore(self, property, SERVICE_STORAGE, DDS_QOS_COUNT_OF(SERVICE_STORAGE));
}

void DDS_UserObjectQosPolicy_to_presentation_qos_policy(const DDS_UserObjectQosPolicy *self,
                                                        PRESParticipantQos *core)
{
    toCore(self, core, PARTICIPANT_STORAGE, DDS_QOS_COUNT_OF(PARTICIPANT_STORAGE));
}

void DDS_UserObjectQosPolicy_from_presentation_qos_policy(DDS_UserObjectQosPolicy *self,
                                                          const PRESParticipantQos *core)
{
    fromCore(self, core, PARTICIPANT_STORAGE, DDS_QOS_COUNT_OF(PARTICIPANT_STORAGE));
}
