#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "BuiltinParticipantFixture.h"
#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/infrastructure/String.h"

namespace {

constexpr DDS_Octet kSenderPrefix[12] = {7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9};

/* Messages of the classes given, each from the participant of its writer unless forged. */
class GenericMessageBatch {
public:
    struct Message {
        const char *messageClass;
        bool validData;
        bool forged;
    };
    explicit GenericMessageBatch(const std::vector<Message> &messages)
    {
        const DDS_Long count = (DDS_Long)messages.size();
        DDS_ParticipantGenericMessageSeq_initialize(&sequence);
        DDS_SampleInfoSeq_initialize(&infos);
        EXPECT_TRUE(DDS_ParticipantGenericMessageSeq_ensure_length(&sequence, count, count));
        EXPECT_TRUE(DDS_SampleInfoSeq_ensure_length(&infos, count, count));
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_ParticipantGenericMessage *message = DDS_ParticipantGenericMessageSeq_get_reference(&sequence, i);
            DDS_String_replace(&message->message_class_id, messages[(size_t)i].messageClass);
            memcpy(message->message_identity.source_guid.value, kSenderPrefix, sizeof(kSenderPrefix));
            DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            memset(info, 0, sizeof(*info));
            info->valid_data = messages[(size_t)i].validData ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            info->instance_state = 1;
            memcpy(info->publication_handle.value, kSenderPrefix, sizeof(kSenderPrefix));
            info->publication_handle.value[15] = 0xC2;
            if (messages[(size_t)i].forged) {
                info->publication_handle.value[0] = 0x42;
            }
        }
    }
    ~GenericMessageBatch()
    {
        DDS_ParticipantGenericMessageSeq_finalize(&sequence);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    DDS_ParticipantGenericMessageSeq sequence;
    DDS_SampleInfoSeq infos;
};

class BuiltinGenericMessageChannelTest : public BuiltinParticipantFixture {
protected:
    void SetUp() override
    {
        BuiltinParticipantFixture::SetUp();
        participant = create();
        ASSERT_NE(participant, nullptr);
        scriptDispatch(participant);
    }
    DDS_Boolean dispatch(GenericMessageBatch &batch)
    {
        return DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(participant, nullptr, &batch.sequence,
                                                                            &batch.infos);
    }
    DDS_DomainParticipant *participant = nullptr;
};

/* Each class reaches the services as its kind, whole and case-sensitive; an unknown class as 0. */
TEST_F(BuiltinGenericMessageChannelTest, EachClassIsDispatchedAsItsKind)
{
    const struct {
        const char *messageClass;
        int32_t kind;
    } cases[] = {
        {"dds.sec.auth", 1},
        {"dds.sec.auth_request", 6},
        {"com.qel.sec.auth.request", 2},
        {"dds.sec.participant_crypto_tokens", 3},
        {"dds.sec.datawriter_crypto_tokens", 4},
        {"dds.sec.datareader_crypto_tokens", 5},
        {"dds.sec.auth ", 0},
        {"DDS.SEC.AUTH", 0},
    };
    std::vector<GenericMessageBatch::Message> messages;
    for (const auto &c : cases) {
        messages.push_back({c.messageClass, true, false});
    }
    GenericMessageBatch batch(messages);
    ASSERT_TRUE(dispatch(batch));
    ASSERT_EQ(dispatched.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < dispatched.size(); ++i) {
        SCOPED_TRACE(cases[i].messageClass);
        EXPECT_EQ(dispatched[i].topicName, "[ParticipantGenericMessage]");
        EXPECT_EQ(dispatched[i].serviceId, cases[i].kind);
    }
}

/* The result is that of the last message dispatched: a failure followed by a success gives TRUE, and back. */
TEST_F(BuiltinGenericMessageChannelTest, TheLastDispatchDecidesTheResult)
{
    const struct {
        std::vector<std::pair<bool, int32_t>> answers;
        bool result;
    } cases[] = {{{{false, 0}, {true, 0}}, true}, {{{true, 0}, {false, 0}}, false}};
    for (const auto &c : cases) {
        answers = c.answers;
        dispatched.clear();
        GenericMessageBatch batch({{"dds.sec.auth", true, false}, {"dds.sec.auth", true, false}});
        EXPECT_EQ(dispatch(batch) != DDS_BOOLEAN_FALSE, c.result);
        EXPECT_EQ(dispatched.size(), 2u);
    }
}

/*
 * Messages without data are never dispatched, and a message whose source is
 * another participant than its writer's is dropped with a warning; an empty
 * batch is TRUE.
 */
TEST_F(BuiltinGenericMessageChannelTest, InvalidAndForgedMessagesAreNotDispatched)
{
    DdsLogCapture log;
    GenericMessageBatch batch({{"dds.sec.auth", false, false},
                               {"dds.sec.participant_crypto_tokens", true, true},
                               {"dds.sec.datawriter_crypto_tokens", true, false}});
    EXPECT_TRUE(dispatch(batch));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].serviceId, 4);
    EXPECT_TRUE(log.contains("participant generic message names another participant")) << log.output();
    GenericMessageBatch empty({});
    dispatched.clear();
    EXPECT_TRUE(dispatch(empty));
    EXPECT_TRUE(dispatched.empty());
}

} // namespace
