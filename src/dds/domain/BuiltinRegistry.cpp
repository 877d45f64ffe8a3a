#include <string.h>

#include "dds/domain/Builtin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"

namespace {

/* One row of the builtin topic table. */
struct BuiltinTopicRow {
    const char *name;
    size_t slot; /* offset of the topic's member in DDS_Builtin */
    const char *typeName;
    DDS_Long kind;
    bool reserved;
};

const BuiltinTopicRow kBuiltinTopics[] = {
    {"DCPSParticipant", offsetof(DDS_Builtin, participant_topic), "DDS_ParticipantBuiltinTopicData",
     DDS_BUILTIN_TOPIC_KIND, true},
    {"DCPSPublication", offsetof(DDS_Builtin, publication_topic), "DDS_PublicationBuiltinTopicData",
     DDS_BUILTIN_TOPIC_KIND, true},
    {"DCPSSubscription", offsetof(DDS_Builtin, subscription_topic), "DDS_SubscriptionBuiltinTopicData",
     DDS_BUILTIN_TOPIC_KIND, true},
    {"DCPSTopic", offsetof(DDS_Builtin, topic_topic), "DDS_TopicBuiltinTopicData", DDS_BUILTIN_TOPIC_KIND, true},
    {"DDSServiceRequest", offsetof(DDS_Builtin, service_request_topic), "DDS_ServiceRequest", DDS_BUILTIN_TOPIC_KIND,
     true},
    {"PRESServiceRequest", offsetof(DDS_Builtin, internal_service_request_topic), "DDS_ServiceRequest",
     DDS_BUILTIN_INTERNAL_TOPIC_KIND, false},
    {"PRESServiceRequestSecure", offsetof(DDS_Builtin, internal_secure_service_request_topic), "DDS_ServiceRequest",
     DDS_BUILTIN_INTERNAL_TOPIC_KIND, false},
    {"DCPSParticipantStatelessMessage", offsetof(DDS_Builtin, participant_stateless_message_topic),
     "ParticipantGenericMessage", DDS_BUILTIN_INTERNAL_TOPIC_KIND, true},
    {"DCPSParticipantVolatileMessageSecure", offsetof(DDS_Builtin, participant_volatile_message_secure_topic),
     "ParticipantGenericMessage", DDS_BUILTIN_INTERNAL_TOPIC_KIND, true},
};

const BuiltinTopicRow *findBuiltinTopic(const char *topicName)
{
    if (topicName == nullptr) {
        return nullptr;
    }
    for (const BuiltinTopicRow &row : kBuiltinTopics) {
        if (strcmp(row.name, topicName) == 0) {
            return &row;
        }
    }
    return nullptr;
}

/* The record's readers and writers, one bit each in a set of endpoints (bit i: row i). */
const size_t kBuiltinReaders[] = {
    offsetof(DDS_Builtin, participant_reader),
    offsetof(DDS_Builtin, publication_reader),
    offsetof(DDS_Builtin, subscription_reader),
    offsetof(DDS_Builtin, topic_reader),
    offsetof(DDS_Builtin, service_request_reader),
    offsetof(DDS_Builtin, secure_service_request_reader),
    offsetof(DDS_Builtin, service_request_user_reader),
    offsetof(DDS_Builtin, participant_stateless_message_reader),
    offsetof(DDS_Builtin, participant_volatile_message_secure_reader),
};
const size_t kBuiltinWriters[] = {
    offsetof(DDS_Builtin, service_request_writer),
    offsetof(DDS_Builtin, secure_service_request_writer),
    offsetof(DDS_Builtin, participant_stateless_message_writer),
    offsetof(DDS_Builtin, participant_volatile_message_secure_writer),
};
const size_t kBuiltinGroups[] = {
    offsetof(DDS_Builtin, builtin_subscriber),
    offsetof(DDS_Builtin, meta_subscriber),
    offsetof(DDS_Builtin, builtin_publisher),
};

void **builtinSlot(DDS_Builtin *self, size_t offset)
{
    return reinterpret_cast<void **>(reinterpret_cast<char *>(self) + offset);
}

/* Empties the slot when it holds the entity. Only such a slot is written: the channels' threads read the others. */
void forgetIn(DDS_Builtin *self, size_t offset, void *entity)
{
    void **slot = builtinSlot(self, offset);
    if (__atomic_load_n(slot, __ATOMIC_ACQUIRE) == entity) {
        __atomic_store_n(slot, nullptr, __ATOMIC_RELEASE);
    }
}

bool topicNameIs(const char *topicName, const char *name)
{
    return topicName != nullptr && strcmp(topicName, name) == 0;
}

} // namespace

void DDS_Builtin_initializeI(DDS_Builtin *self)
{
    memset(self, 0, sizeof(*self));
}

DDS_Boolean DDS_Builtin_is_builtin_topic_nameI(const char *topicName)
{
    const BuiltinTopicRow *row = findBuiltinTopic(topicName);
    return row != nullptr && row->reserved ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_Builtin_get_topic_object_kindI(const char *topicName)
{
    const BuiltinTopicRow *row = findBuiltinTopic(topicName);
    return row != nullptr ? row->kind : DDS_BUILTIN_TOPIC_KIND;
}

const char *DDS_Builtin_get_type_name_for_topicI(const char *topicName)
{
    const BuiltinTopicRow *row = findBuiltinTopic(topicName);
    return row != nullptr ? row->typeName : nullptr;
}

void DDS_Builtin_set_topicI(DDS_Builtin *self, DDS_Topic *topic, const char *topicName)
{
    const BuiltinTopicRow *row = findBuiltinTopic(topicName);
    if (row != nullptr) {
        DDS_Topic **slot = reinterpret_cast<DDS_Topic **>(reinterpret_cast<char *>(self) + row->slot);
        *slot = topic;
    }
}

void DDS_Builtin_set_subscriberI(DDS_Builtin *self, DDS_Long groupKind, DDS_Subscriber *subscriber)
{
    if (groupKind == DDS_BUILTIN_META_SUBSCRIBER_KIND) {
        self->meta_subscriber = subscriber;
    } else {
        self->builtin_subscriber = subscriber;
    }
}

DDS_Subscriber *DDS_Builtin_get_subscriberI(DDS_Builtin *self, DDS_Long groupKind)
{
    return groupKind == DDS_BUILTIN_META_SUBSCRIBER_KIND ? self->meta_subscriber : self->builtin_subscriber;
}

DDS_DataReader *DDS_Builtin_lookup_datareaderI(DDS_Builtin *self, const char *topicName)
{
    /* The public name of the service-request channel finds the user's reader, never the internal ones. */
    const struct {
        const char *name;
        DDS_DataReader *reader;
    } readers[] = {
        {"DCPSParticipant", self->participant_reader},
        {"DCPSPublication", self->publication_reader},
        {"DCPSSubscription", self->subscription_reader},
        {"DCPSTopic", self->topic_reader},
        {"DDSServiceRequest", self->service_request_user_reader},
        {"DCPSParticipantStatelessMessage", self->participant_stateless_message_reader},
        {"DCPSParticipantVolatileMessageSecure", self->participant_volatile_message_secure_reader},
    };
    for (const auto &entry : readers) {
        if (topicNameIs(topicName, entry.name)) {
            return entry.reader;
        }
    }
    return nullptr;
}

DDS_DataWriter *DDS_Builtin_lookup_datawriterI(DDS_Builtin *self, const char *topicName, DDS_Boolean secure)
{
    if (topicNameIs(topicName, "DDSServiceRequest")) {
        return secure ? self->secure_service_request_writer : self->service_request_writer;
    }
    if (topicNameIs(topicName, "DCPSParticipantStatelessMessage")) {
        return self->participant_stateless_message_writer;
    }
    if (topicNameIs(topicName, "DCPSParticipantVolatileMessageSecure")) {
        return self->participant_volatile_message_secure_writer;
    }
    return nullptr;
}

void DDS_Builtin_forget_entityI(DDS_Builtin *self, void *entity)
{
    if (self == nullptr || entity == nullptr) {
        return;
    }
    for (const size_t offset : kBuiltinGroups) {
        forgetIn(self, offset, entity);
    }
    for (const BuiltinTopicRow &row : kBuiltinTopics) {
        forgetIn(self, row.slot, entity);
    }
    for (const size_t offset : kBuiltinReaders) {
        forgetIn(self, offset, entity);
    }
    for (const size_t offset : kBuiltinWriters) {
        forgetIn(self, offset, entity);
    }
}

DDS_UnsignedLong DDS_Builtin_endpoints_inI(DDS_Builtin *self, const DDS_Entity *group)
{
    DDS_UnsignedLong endpoints = 0;
    if (self == nullptr || group == nullptr) {
        return endpoints;
    }
    DDS_UnsignedLong bit = 1;
    for (const size_t offset : kBuiltinReaders) {
        const DDS_DataReader *reader = static_cast<const DDS_DataReader *>(*builtinSlot(self, offset));
        if (reader != nullptr && reader->subscriber != nullptr && &reader->subscriber->entity == group) {
            endpoints |= bit;
        }
        bit <<= 1;
    }
    for (const size_t offset : kBuiltinWriters) {
        const DDS_DataWriter *writer = static_cast<const DDS_DataWriter *>(*builtinSlot(self, offset));
        if (writer != nullptr && writer->publisher != nullptr && &writer->publisher->entity == group) {
            endpoints |= bit;
        }
        bit <<= 1;
    }
    return endpoints;
}

void DDS_Builtin_forget_endpointsI(DDS_Builtin *self, DDS_UnsignedLong endpoints)
{
    if (self == nullptr) {
        return;
    }
    DDS_UnsignedLong bit = 1;
    for (const size_t offset : kBuiltinReaders) {
        if ((endpoints & bit) != 0) {
            __atomic_store_n(builtinSlot(self, offset), nullptr, __ATOMIC_RELEASE);
        }
        bit <<= 1;
    }
    for (const size_t offset : kBuiltinWriters) {
        if ((endpoints & bit) != 0) {
            __atomic_store_n(builtinSlot(self, offset), nullptr, __ATOMIC_RELEASE);
        }
        bit <<= 1;
    }
}

DDS_Long DDS_Builtin_count_topicsI(DDS_Builtin *self)
{
    DDS_Long count = 0;
    for (const BuiltinTopicRow &row : kBuiltinTopics) {
        count += *reinterpret_cast<DDS_Topic **>(reinterpret_cast<char *>(self) + row.slot) != nullptr ? 1 : 0;
    }
    return count;
}

DDS_ReturnCode_t DDS_Builtin_delete_topicsI(DDS_Builtin *self)
{
    for (const BuiltinTopicRow &row : kBuiltinTopics) {
        DDS_Topic **slot = reinterpret_cast<DDS_Topic **>(reinterpret_cast<char *>(self) + row.slot);
        if (*slot == nullptr) {
            continue;
        }
        const DDS_ReturnCode_t result = DDS_Topic_destroyI(*slot);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
        *slot = nullptr;
    }
    return DDS_RETCODE_OK;
}
