#include <gtest/gtest.h>

#include "cdr/KeyHash.h"
#include "cdr/StreamTestSupport.h"
#include "disc/simple/ParticipantState.h"

namespace {

const DISCParticipantState kAccepted = {
    0, {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x000001C1u}, {{0x11121314u, 0x15161718u, 0x191A1B1Cu}, 0x000001C1u}};

} // namespace

TEST(ParticipantStateType, SerializesTheStateInStreamOrderAndTheGuidsMostSignificantFirst)
{
    PRESTypePlugin *plugin = DISCParticipantState_typePlugin();
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ(plugin, DISCParticipantState_typePlugin()); /* one table for the process */
    const struct {
        QELCdrEncapsulationId id;
        const char *bytes;
    } cases[] = {
        {QEL_CDR_ENCAPSULATION_ID_CDR_BE, "0000 0000 00000000 01020304 05060708 090a0b0c 000001c1"
                                          " 11121314 15161718 191a1b1c 000001c1"},
        {QEL_CDR_ENCAPSULATION_ID_CDR_LE, "0001 0000 00000000 01020304 05060708 090a0b0c 000001c1"
                                          " 11121314 15161718 191a1b1c 000001c1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        DISCParticipantState sample = kAccepted;
        sample.state = c.id == QEL_CDR_ENCAPSULATION_ID_CDR_BE ? 0 : 0x01000000; /* shows the word's order */
        TestStream out(64);
        ASSERT_TRUE(plugin->serialize(nullptr, &sample, &out.stream, QEL_TRUE, c.id, QEL_TRUE, nullptr));
        std::vector<unsigned char> expected = hexBytes(c.bytes);
        if (c.id == QEL_CDR_ENCAPSULATION_ID_CDR_LE) {
            expected[7] = 0x01;
        }
        EXPECT_EQ(expected, out.written());
        EXPECT_EQ(out.written().size(), plugin->get_serialized_sample_max_size(nullptr, QEL_TRUE, c.id, 0));

        TestStream in(out.written());
        DISCParticipantState read;
        memset(&read, 0, sizeof(read));
        void *readSample = &read;
        ASSERT_TRUE(plugin->deserialize(nullptr, &readSample, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(0, memcmp(&sample, &read, sizeof(read)));
    }
    EXPECT_EQ(20u, plugin->get_serialized_key_max_size(nullptr, QEL_TRUE, 0, 0));
}

TEST(ParticipantStateType, RefusesUnknownEncapsulationsAndShortStreams)
{
    PRESTypePlugin *plugin = DISCParticipantState_typePlugin();
    const struct {
        const char *title;
        const char *bytes;
    } cases[] = {
        {"encapsulation 4",
         "0004 0000 00000000 01020304 05060708 090a0b0c 000001c1 11121314 15161718 191a1b1c 000001c1"},
        {"the key GUID cut short", "0000 0000 00000000 01020304 05060708 090a0b0c 000001c1 11121314 1516"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream in(hexBytes(c.bytes));
        DISCParticipantState read;
        void *readSample = &read;
        EXPECT_FALSE(plugin->deserialize(nullptr, &readSample, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr));
    }
}

TEST(ParticipantStateType, KeysAreTheAcceptedParticipantsGuid)
{
    PRESTypePlugin *plugin = DISCParticipantState_typePlugin();
    EXPECT_EQ(PRES_TYPEPLUGIN_GET_KEY, plugin->get_key_kind());
    MIGRtpsKeyHash fromInstance;
    ASSERT_TRUE(plugin->instance_to_keyhash(nullptr, &fromInstance, &kAccepted, 0));
    const std::vector<unsigned char> keyBytes = hexBytes("11121314 15161718 191a1b1c 000001c1");
    EXPECT_EQ(16, fromInstance.length);
    EXPECT_EQ(0, memcmp(keyBytes.data(), fromInstance.value, 16));

    TestStream out(64);
    ASSERT_TRUE(plugin->serialize(nullptr, &kAccepted, &out.stream, QEL_TRUE, 0, QEL_TRUE, nullptr));
    TestStream in(out.written());
    MIGRtpsKeyHash fromSerialized;
    ASSERT_TRUE(plugin->serialized_sample_to_keyhash(nullptr, &in.stream, &fromSerialized, QEL_TRUE, nullptr));
    EXPECT_EQ(0, memcmp(fromInstance.value, fromSerialized.value, 16));

    MIGRtpsGuid key;
    ASSERT_TRUE(plugin->instance_to_key(nullptr, &key, &kAccepted));
    DISCParticipantState instance;
    ASSERT_TRUE(plugin->key_to_instance(nullptr, &instance, &key));
    EXPECT_EQ(DISC_PARTICIPANT_STATE_FROM_KEY, instance.state);
    EXPECT_EQ(0u, instance.participantGuid.objectId);
    EXPECT_EQ(0, memcmp(&kAccepted.key, &instance.key, sizeof(key)));

    TestStream keyOut(32);
    ASSERT_TRUE(plugin->serialize_key(nullptr, &kAccepted, &keyOut.stream, QEL_TRUE, 0, QEL_TRUE, nullptr));
    EXPECT_EQ(20u, keyOut.written().size());
}
