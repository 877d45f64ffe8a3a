#include <gtest/gtest.h>

#include "cdr/KeyHash.h"
#include "cdr/StreamTestSupport.h"
#include "disc/simple/ParticipantState.h"
#include "pres/common/TypePlugin.h"
#include "reda/Buffer.h"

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

/*
 * A writer endpoint of the type: its samples are made and copied whole, its serialization buffers hold the largest
 * sample, and a key written alone reads back into a sample.
 */
TEST(ParticipantStateType, AWriterEndpointMakesCopiesSerializesAndReadsKeys)
{
    PRESTypePlugin *plugin = DISCParticipantState_typePlugin();
    PRESTypePluginParticipantInfo participantInfo;
    memset(&participantInfo, 0, sizeof(participantInfo));
    PRESTypePluginParticipantData participantData =
        plugin->on_participant_attached(nullptr, &participantInfo, QEL_TRUE, nullptr, nullptr);
    ASSERT_NE(nullptr, participantData);
    PRESTypePluginEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    info.guidLength = 16;
    info.initialSampleCount = 1;
    info.maxSampleCount = 2;
    info.keyed = QEL_TRUE;
    info.initialInstanceCount = 1;
    info.maxInstanceCount = 2;
    info.maxSamplesPerBatch = -1;
    info.maxDataBytesPerBatch = -1;
    info.initialBatchCount = 1;
    info.maxBatchCount = -1;
    info.typePlugin = plugin;
    PRESTypePluginEncapsulationInfo encapsulation;
    memset(&encapsulation, 0, sizeof(encapsulation));
    encapsulation.encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_BE;
    info.encapsulationCount = 1;
    info.encapsulations = &encapsulation;
    PRESTypePluginEndpointData endpoint = plugin->on_endpoint_attached(participantData, &info, QEL_TRUE, nullptr);
    ASSERT_NE(nullptr, endpoint);

    DISCParticipantState *copy = (DISCParticipantState *)plugin->create_sample(endpoint);
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(plugin->copy_sample(endpoint, copy, &kAccepted));
    EXPECT_EQ(0, memcmp(&kAccepted, copy, sizeof(kAccepted)));

    REDABuffer buffer = {0, nullptr};
    ASSERT_TRUE(plugin->get_buffer(endpoint, &buffer, QEL_CDR_ENCAPSULATION_ID_CDR_BE, copy));
    ASSERT_NE(nullptr, buffer.pointer);
    EXPECT_GE(buffer.length, (int32_t)plugin->get_serialized_sample_max_size(endpoint, QEL_TRUE, 0, 0));
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.pointer, buffer.length);
    EXPECT_TRUE(
        plugin->serialize(endpoint, copy, &stream, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_TRUE, nullptr));
    plugin->return_buffer(endpoint, &buffer, QEL_CDR_ENCAPSULATION_ID_CDR_BE);

    TestStream keyOut(32);
    ASSERT_TRUE(plugin->serialize_key(endpoint, &kAccepted, &keyOut.stream, QEL_TRUE, 0, QEL_TRUE, nullptr));
    TestStream keyIn(keyOut.written());
    memset(copy, 0, sizeof(*copy));
    void *target = copy;
    ASSERT_TRUE(plugin->deserialize_key(endpoint, &target, nullptr, &keyIn.stream, QEL_TRUE, QEL_TRUE, nullptr));
    EXPECT_EQ(0, memcmp(&kAccepted.key, &copy->key, sizeof(copy->key)));
    TestStream shortKey(hexBytes("0000 0000 11121314 1516"));
    EXPECT_FALSE(plugin->deserialize_key(endpoint, &target, nullptr, &shortKey.stream, QEL_TRUE, QEL_TRUE, nullptr));

    EXPECT_TRUE(plugin->destroy_sample(endpoint, copy));
    plugin->on_endpoint_detached(endpoint);
    plugin->on_participant_detached(participantData);
}
