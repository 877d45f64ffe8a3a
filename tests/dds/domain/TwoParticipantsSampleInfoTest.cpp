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

#include <algorithm>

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

namespace {
namespace sample_info {

/*
 * A subscriber that orders its readers' samples by the group: a read lends each sample in the group's order, and
 * what it read stays for the next read or take, as a read leaves it in any reader. Keyed or unkeyed.
 */
enum : DDS_UnsignedLong { kReadState = 1, kNotReadState = 2 };

class TwoParticipantsGroupOrderedRead : public ::testing::TestWithParam<bool>, protected LoopbackPair {
protected:
    void SetUp() override
    {
        keyed = GetParam();
        makeDiscovering("TwoParticipantsSampleInfo", kTopic, keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
    }
    void TearDown() override
    {
        LoopbackParticipant_deleteGroups(participants[0], orderedPublisher, nullptr);
        LoopbackParticipant_deleteGroups(participants[1], nullptr, orderedSubscriber);
        deleteAll();
    }

    /* The numbers of a read or take with the sample states and maximum given, each with its sample state. */
    std::string readOrTake(DDS_DataReader *reader, bool take, DDS_UnsignedLong sampleStates = DDS_ANY_STATE_MASK,
                           DDS_Long max = DDS_LENGTH_UNLIMITED)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
            keyed ? sizeof(DDS_KeyedOctets) : sizeof(DDS_Octets), max, sampleStates, DDS_ANY_STATE_MASK,
            DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        if (result != DDS_RETCODE_OK)
            return result == DDS_RETCODE_NO_DATA ? "" : "failed " + std::to_string(result);
        std::string text;
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            uint32_t number = 0;
            if (keyed) {
                number = KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(received[i]));
            } else {
                const DDS_Octets *octets = static_cast<const DDS_Octets *>(received[i]);
                DDS_KeyedOctets view = {nullptr, octets->length, octets->value};
                number = KeyedOctets_numberOf(&view);
            }
            text += (text.empty() ? "" : " ") + std::to_string(number) + (info->sample_state == kReadState ? "r" : "n");
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        return text;
    }

    bool keyed = true;
    DDS_Publisher *orderedPublisher = nullptr;
    DDS_Subscriber *orderedSubscriber = nullptr;
    MatchedCounts matched;
    MatchedCounts writerMatched;
};

TEST_P(TwoParticipantsGroupOrderedRead, WhatAReadLentStaysForTheNextReadOrTake)
{
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participants[0], &publisherQos), DDS_RETCODE_OK);
    publisherQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    publisherQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    orderedPublisher = DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participants[1], &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    subscriberQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    orderedSubscriber = DDS_DomainParticipant_create_subscriber(participants[1], &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(orderedPublisher, nullptr);
    ASSERT_NE(orderedSubscriber, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(orderedSubscriber, &topics[1]->description, &matched);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(orderedPublisher, topics[0], &writerMatched);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 1 && writerMatched.writer == 1; }));
    const auto write = [&](uint32_t number) {
        return keyed ? KeyedOctets_write(writer, number % 2 == 0 ? "A" : "B", number)
                     : UnkeyedOctets_write(writer, number);
    };
    /* Read one at a time as they come, in the order written. */
    for (uint32_t number = 1; number <= 5; ++number)
        ASSERT_EQ(write(number), DDS_RETCODE_OK);
    std::string paged;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        const std::string one = readOrTake(reader, false, kNotReadState, 1);
        paged += (paged.empty() || one.empty() ? "" : " ") + one;
        return std::count(paged.begin(), paged.end(), ' ') >= 4;
    })) << paged;
    EXPECT_EQ(paged, "1n 2n 3n 4n 5n");
    /* What was read stays for the next read and take. */
    EXPECT_EQ(readOrTake(reader, false), "1r 2r 3r 4r 5r");
    EXPECT_EQ(readOrTake(reader, false, kReadState), "1r 2r 3r 4r 5r");
    EXPECT_EQ(readOrTake(reader, true, DDS_ANY_STATE_MASK, 2), "1r 2r");
    EXPECT_EQ(readOrTake(reader, true), "3r 4r 5r");
    EXPECT_EQ(readOrTake(reader, true), "");

    /* A take gives the samples read and then those not read yet. */
    ASSERT_EQ(write(6), DDS_RETCODE_OK);
    ASSERT_EQ(write(7), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readOrTake(reader, false, kNotReadState, 1) == "6n"; }));
    std::string taken;
    KeyedOctets_eventually([&] {
        const std::string some = readOrTake(reader, true);
        taken += (taken.empty() || some.empty() ? "" : " ") + some;
        return std::count(taken.begin(), taken.end(), ' ') >= 1;
    });
    EXPECT_EQ(taken, "6r 7n");
    EXPECT_EQ(readOrTake(reader, true), "");
}

INSTANTIATE_TEST_SUITE_P(KeyedAndUnkeyed, TwoParticipantsGroupOrderedRead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Unkeyed"; });

} // namespace sample_info
} // namespace
