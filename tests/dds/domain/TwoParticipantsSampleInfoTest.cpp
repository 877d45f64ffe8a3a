/*
 * Two participants of ours over UDPv4 loopback, one writer on A and a reader on B of the keyed octets (or of the
 * unkeyed octets): what a reader's sample information says of where each sample came from. Every sample names its
 * writer by the writer's own handle, carries the writer's sequence number as its publication and original sequence
 * number (or the identity the application wrote it with), the source time it was written with, and a related
 * identity only when it was written with one: otherwise the unknown identity, a zero writer and the unknown sequence
 * number, also of a disposal. Samples arrive in order: their reception numbers and times never go back.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"

namespace {
namespace sample_info {

const char *const kTopic = "SampleInfoOctets";

/* A GUID of the sample information (host words) as the hexadecimal of the handle it is, network order. */
std::string SampleInfo_guidText(const MIGRtpsGuid &guid)
{
    char text[33];
    snprintf(text, sizeof(text), "%08x%08x%08x%08x", guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId,
             guid.objectId);
    return text;
}

std::string SampleInfo_snText(const REDASequenceNumber &sn)
{
    return std::to_string(sn.high) + ":" + std::to_string(sn.low);
}

class TwoParticipantsSampleInfo : public ::testing::TestWithParam<bool>, protected LoopbackPair {
protected:
    void SetUp() override
    {
        keyed = GetParam();
        makeDiscovering("TwoParticipantsSampleInfo", kTopic, keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
    }
    void TearDown() override { deleteAll(); }

    bool keyed = true;
    MatchedCounts matched;
    MatchedCounts writerMatched;
};

/* What a sample's information is expected to say beyond its writer: numbers as "high:low", GUIDs in hexadecimal. */
struct Expected {
    bool valid;
    const char *originalWriter; /* null: the writer itself */
    const char *originalSn;     /* null: its publication sequence number */
    const char *relatedWriter;
    const char *relatedSn;
    DDS_Time_t stamp; /* sec -1: the writer's clock */
};

const char *const kZeroGuid = "00000000000000000000000000000000";
const char *const kUnknownSn = "-1:4294967295";

TEST_P(TwoParticipantsSampleInfo, EachSampleNamesItsWriterItsIdentityAndARelatedOneOnlyWhenWritten)
{
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 1 && writerMatched.writer == 1; }));
    const std::string writerText = KeyedOctets_handleText(DDS_Entity_get_instance_handle(&writer->entity));

    const Expected expected[] = {
        {true, nullptr, nullptr, kZeroGuid, kUnknownSn, {1000, 1u}},
        {true, nullptr, nullptr, kZeroGuid, kUnknownSn, {1000, 999999999u}},
        {true, "00000001000000020000000300000102", "0:55", "00000007000000080000000900000407", "0:9", {-1, 0u}},
        {true, nullptr, nullptr, kZeroGuid, kUnknownSn, {-1, 0u}},
        {false, nullptr, nullptr, kZeroGuid, kUnknownSn, {-1, 0u}},
    };
    const size_t count = keyed ? 5 : 4; /* an unkeyed writer does not dispose */
    for (uint32_t i = 0; i < count; ++i) {
        const Expected &e = expected[i];
        std::string key = "k";
        std::vector<DDS_Octet> octets = KeyedOctets_octetsOf(i + 1);
        DDS_KeyedOctets keyedSample = {&key[0], (DDS_Long)octets.size(), octets.data()};
        DDS_Octets unkeyedSample = {(DDS_Long)octets.size(), octets.data()};
        if (!e.valid) {
            ASSERT_EQ(KeyedOctets_dispose(writer, key), DDS_RETCODE_OK);
            continue;
        }
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.source_timestamp = e.stamp;
        if (e.originalWriter != nullptr) {
            params.identity.writer_guid = {{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 2}};
            params.identity.sequence_number = {0, 55};
            params.related_sample_identity.writer_guid = {{0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 4, 7}};
            params.related_sample_identity.sequence_number = {0, 9};
        }
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(
                      writer, nullptr, keyed ? (void *)&keyedSample : (void *)&unkeyedSample, &params),
                  DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
    }

    std::vector<KeyedOctetsHeld> held;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        keyed ? KeyedOctets_readOrTake(reader, true, &held) : UnkeyedOctets_readOrTake(reader, true, &held);
        return held.size() >= count;
    }));
    ASSERT_EQ(held.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const Expected &e = expected[i];
        const DDS_SampleInfo &info = held[i].info;
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(info.valid_data != DDS_BOOLEAN_FALSE, e.valid);
        if (e.valid)
            EXPECT_EQ(held[i].number, i + 1);
        const std::string sn = "0:" + std::to_string(i + 1);
        EXPECT_EQ(KeyedOctets_handleText(info.publication_handle), writerText);
        EXPECT_EQ(SampleInfo_guidText(info.virtual_writer_guid), writerText);
        EXPECT_EQ(SampleInfo_snText(info.publication_sequence_number), sn);
        EXPECT_EQ(SampleInfo_snText(info.virtual_sequence_number), sn);
        EXPECT_EQ(SampleInfo_guidText(info.original_virtual_writer_guid),
                  e.originalWriter != nullptr ? e.originalWriter : writerText);
        EXPECT_EQ(SampleInfo_snText(info.original_virtual_sequence_number),
                  e.originalSn != nullptr ? e.originalSn : sn);
        EXPECT_EQ(SampleInfo_guidText(info.related_original_virtual_writer_guid), e.relatedWriter);
        EXPECT_EQ(SampleInfo_snText(info.related_original_virtual_sequence_number), e.relatedSn);
        if (e.stamp.sec >= 0) {
            EXPECT_EQ(info.source_timestamp.sec, e.stamp.sec);
            EXPECT_EQ(info.source_timestamp.nanosec, e.stamp.nanosec);
        } else {
            EXPECT_GT(info.source_timestamp.sec, 1000) << "stamped by the writer's clock";
        }
        if (i > 0) {
            const DDS_SampleInfo &before = held[i - 1].info;
            EXPECT_LT(REDASequenceNumber_compare(&before.reception_sequence_number, &info.reception_sequence_number),
                      0);
            EXPECT_TRUE(before.reception_timestamp.sec < info.reception_timestamp.sec ||
                        (before.reception_timestamp.sec == info.reception_timestamp.sec &&
                         before.reception_timestamp.nanosec <= info.reception_timestamp.nanosec));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KeyedAndUnkeyed, TwoParticipantsSampleInfo, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Unkeyed"; });

} // namespace sample_info
} // namespace
