#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"

DDS_ReturnCode_t DDS_Builtin_register_typesI(DDS_DomainParticipant *participant, DDS_Boolean registerTopicTypes)
{
    if (registerTopicTypes) {
        const struct {
            DDS_ReturnCode_t (*registration)(DDS_DomainParticipant *, const char *);
            const char *topicName;
        } topicTypes[] = {
            {DDS_ParticipantBuiltinTopicData_register_typeI, "DCPSParticipant"},
            {DDS_PublicationBuiltinTopicData_register_typeI, "DCPSPublication"},
            {DDS_SubscriptionBuiltinTopicData_register_typeI, "DCPSSubscription"},
            {DDS_TopicBuiltinTopicData_register_typeI, "DCPSTopic"},
            {DDS_ServiceRequestTypeSupport_register_type, "DDSServiceRequest"},
        };
        for (const auto &entry : topicTypes) {
            DDS_ReturnCode_t result =
                entry.registration(participant, DDS_Builtin_get_type_name_for_topicI(entry.topicName));
            if (result != DDS_RETCODE_OK) {
                return result;
            }
        }
    }
    return DDS_ParticipantGenericMessageTypeSupport_register_type(participant, "ParticipantGenericMessage");
}
