#include <zlib.h>

#include "GeneratorFixture.h"
#include "mig/AppAck.h"
#include "mig/RtpsBitmap.h"

namespace {

const MIGRtpsGuid kAllParticipants = {{0, 0, 0}, 0};

REDASequenceNumber sn(int64_t value)
{
    return MIGRtps_snFromInt64(value);
}

} // namespace

TEST_F(GeneratorFixture, HeadersCarryThePrefixInBothForms)
{
    REDASequenceNumber first = sn(1);
    REDASequenceNumber last = sn(5);
    for (bool rtpx : {false, true}) {
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0x06, &kAllParticipants, 0x102, &first, &last, nullptr,
                                              nullptr, 3, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        ASSERT_TRUE(rtpx ? MIGGenerator_finishMessageRtpx(generator, worker) : finish());
    }
    ASSERT_EQ(2u, sender.messages.size());
    const auto header = bytesOf({0x52, 0x54, 0x50, 0x53, 0x02, 0x03, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
    EXPECT_EQ(hexOf(header), hexOf(std::vector<unsigned char>(sender.messages[0].begin(),
                                                              sender.messages[0].begin() + 20)));
    auto rtpxHeader = header;
    rtpxHeader[3] = 0x58;
    EXPECT_EQ(hexOf(rtpxHeader), hexOf(std::vector<unsigned char>(sender.messages[1].begin(),
                                                                  sender.messages[1].begin() + 20)));
    MIGRtpsGuidPrefix prefix;
    MIGGenerator_getGuidPrefix(generator, &prefix);
    EXPECT_EQ(0x090A0B0Cu, prefix.instanceId);
}

TEST_F(GeneratorFixture, HeartbeatBytes)
{
    REDASequenceNumber first = sn(1);
    REDASequenceNumber last = sn(5);
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0x06, &kAllParticipants, 0x102, &first, &last, nullptr, nullptr,
                                          3, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(hexOf(bytesOf({0x07, 0x07, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00,
                             0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00,
                             0x00, 0x00})),
              hexOf(body()));
    EXPECT_FALSE(MIGGenerator_addHeartbeat(generator, 0, &kAllParticipants, 0x102, &first, &last, nullptr, nullptr, 3,
                                           4, worker));
}

TEST_F(GeneratorFixture, AckNackSetBytesAndRefusedSets)
{
    MIGRtpsBitmap set;
    memset(&set, 0, sizeof(set));
    set.lead = sn(5);
    set.numBits = 33;
    for (int64_t n : {5, 6, 37}) {
        REDASequenceNumber bit = sn(n);
        ASSERT_TRUE(MIGRtpsBitmap_setBit(&set, &bit, QEL_TRUE));
    }
    ASSERT_TRUE(begin());
    int32_t size = 0;
    ASSERT_TRUE(MIGGenerator_addAck(generator, &size, 0, 0x107, &kAllParticipants, &set, 1,
                                    MIG_GENERATOR_ACK_KIND_NORMAL, worker));
    EXPECT_EQ(36, size);
    for (int32_t numBits : {257, -1}) {
        MIGRtpsBitmap bad = set;
        bad.numBits = numBits;
        EXPECT_FALSE(MIGGenerator_addAck(generator, &size, 0, 0x107, &kAllParticipants, &bad, 1,
                                         MIG_GENERATOR_ACK_KIND_NORMAL, worker));
    }
    EXPECT_FALSE(MIGGenerator_addAck(generator, &size, 0, 0x107, &kAllParticipants, &set, 1, 9, worker));
    ASSERT_TRUE(finish());
    auto bytes = body();
    ASSERT_EQ(36u, bytes.size());
    EXPECT_EQ(hexOf(bytesOf({0x06, 0x01, 0x20, 0x00})), hexOf({bytes.begin(), bytes.begin() + 4}));
    EXPECT_EQ(hexOf(bytesOf({0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0xC0, 0x00, 0x00, 0x00, 0x80})),
              hexOf({bytes.begin() + 12, bytes.begin() + 32}));
}

/*
 * APP_ACK_CONF takes its virtual-writer count from the APP_ACK received. A
 * count whose 20 bytes per writer pass the 32-bit size once wrapped it into
 * a small or negative size; such a confirmation cannot be written and is
 * refused, while a sound count is written as before.
 */
TEST_F(GeneratorFixture, AppAckConfOfAnAnnouncedCountTooLargeForAMessageIsRefused)
{
    struct Case {
        uint32_t announced;
        bool written;
    };
    /* The body holds one virtual writer: a count of 2 or 3 announces writers it lacks. */
    const Case cases[] = {{1, true},          {2, false},         {3, false},
                          {0x6666666, false}, {0x7FFFFFF, false}, {0x8000000, false}};
    for (const Case &c : cases) {
        /* The received body: the count, then one virtual writer (GUID, interval count, octets to next, ack count). */
        std::vector<unsigned char> received = {(unsigned char)c.announced, (unsigned char)(c.announced >> 8),
                                               (unsigned char)(c.announced >> 16), (unsigned char)(c.announced >> 24)};
        for (int i = 0; i < 16; ++i) {
            received.push_back((unsigned char)(i + 1));
        }
        const unsigned char tail[] = {0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
        received.insert(received.end(), tail, tail + sizeof(tail));
        MIGRtpsAppAck appAck;
        const unsigned char *cursor = received.data();
        ASSERT_TRUE(MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, (int32_t)received.size(), MIG_RTPS_FLAG_E));
        const size_t before = sender.messages.size();
        ASSERT_TRUE(begin());
        EXPECT_EQ(c.written, MIGGenerator_addAppAckConf(generator, 0, &kAllParticipants, 0x102, &appAck, worker) != 0)
            << c.announced;
        ASSERT_TRUE(finish());
        if (c.written) {
            ASSERT_EQ(before + 1, sender.messages.size());
            auto bytes = body(before);
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(hexOf(bytesOf({0x1D, 0x01, 0x20, 0x00})), hexOf({bytes.begin(), bytes.begin() + 4}));
        } else {
            for (size_t i = before; i < sender.messages.size(); ++i) {
                auto bytes = body(i);
                EXPECT_TRUE(bytes.empty() || bytes[0] != 0x1D) << c.announced;
            }
        }
    }
}

TEST_F(GeneratorFixture, TimestampsAndDestinationsAreWrittenOnlyWhenTheyChange)
{
    char payload[12] = "hello world";
    MIGGeneratorSerializedData data = {0, 12, payload};
    MIGGeneratorSample stamped;
    QELNtpTime time = {7, 9};
    REDASequenceNumber writerSn = sn(1);
    ASSERT_TRUE(MIGGeneratorSample_set(&stamped, &writerSn, nullptr, nullptr, 0, nullptr, &time, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &data));
    MIGGeneratorSample plain = stamped;
    plain.flagWord = 0;
    const MIGRtpsGuid destination = {{0xA, 0xB, 0xC}, 0};

    ASSERT_TRUE(begin());
    int32_t size = 0;
    ASSERT_TRUE(MIGGenerator_addData(generator, &size, &destination, 0x102, &stamped, 0, worker));
    EXPECT_EQ(36, size);
    ASSERT_TRUE(MIGGenerator_addData(generator, &size, &destination, 0x102, &stamped, 0, worker));
    ASSERT_TRUE(MIGGenerator_addData(generator, &size, &destination, 0x102, &plain, 0, worker));
    ASSERT_TRUE(finish());
    auto bytes = body();
    /* INFO_TS, INFO_DST, DATA, DATA, INFO_TS with I, DATA. */
    ASSERT_EQ((size_t)(12 + 16 + 36 + 36 + 4 + 36), bytes.size());
    EXPECT_EQ(hexOf(bytesOf({0x09, 0x01, 0x08, 0x00, 7, 0, 0, 0, 9, 0, 0, 0})), hexOf({bytes.begin(), bytes.begin() + 12}));
    EXPECT_EQ(hexOf(bytesOf({0x0E, 0x01, 0x0C, 0x00, 0, 0, 0, 0xA, 0, 0, 0, 0xB, 0, 0, 0, 0xC})),
              hexOf({bytes.begin() + 12, bytes.begin() + 28}));
    EXPECT_EQ(0x15, bytes[28]);
    EXPECT_EQ(0x15, bytes[64]);
    EXPECT_EQ(hexOf(bytesOf({0x09, 0x03, 0x00, 0x00})), hexOf({bytes.begin() + 100, bytes.begin() + 104}));

    /* A first DATA without a timestamp gets no INFO_TS at all. */
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addData(generator, &size, &kAllParticipants, 0x102, &plain, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(0x15, body(1)[0]);
    EXPECT_EQ(36u, body(1).size());
}

TEST_F(GeneratorFixture, BigEndianSampleInALittleEndianMessage)
{
    char payload[4] = {0, 1, 0, 0};
    MIGGeneratorSerializedData data = {0, 4, payload};
    MIGGeneratorSample sample;
    REDASequenceNumber writerSn = sn(0x0102);
    QELNtpTime time = {1, 2};
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, &time, nullptr,
                                       MIG_RTPS_DATA_FLAG_D, 0x1234, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &data));
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kAllParticipants, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    auto bytes = body();
    EXPECT_EQ(0x01, bytes[1]);           /* INFO_TS keeps the message's order */
    EXPECT_EQ(0x04, bytes[12 + 1]);      /* DATA: E clear */
    EXPECT_EQ(0x00, bytes[12 + 2]);      /* octetsToNextHeader 24, big-endian */
    EXPECT_EQ(0x18, bytes[12 + 3]);
    EXPECT_EQ(0x12, bytes[12 + 4]);      /* extraFlags big-endian */
    EXPECT_EQ(0x10, bytes[12 + 7]);      /* octetsToInlineQos 16 */
    EXPECT_EQ(0x02, bytes[12 + 23]);     /* writerSN low word, big-endian */
}

TEST_F(GeneratorFixture, EmptyMessageSendsNothing)
{
    ASSERT_TRUE(begin());
    ASSERT_TRUE(finish());
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(GeneratorFixture, FullMessageIsSentAndTheAdderRetriesWithFreshInfo)
{
    sender.messageSizeMax = 20 + 12 + 16 + 36 + 36; /* room for INFO_TS, INFO_DST and two DATA */
    char payload[12] = {0};
    MIGGeneratorSerializedData data = {0, 12, payload};
    MIGGeneratorSample sample;
    QELNtpTime time = {3, 4};
    REDASequenceNumber writerSn = sn(1);
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, &time, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &data));
    const MIGRtpsGuid destination = {{0xA, 0xB, 0xC}, 0};
    ASSERT_TRUE(begin());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &destination, 0x102, &sample, 0, worker));
    }
    ASSERT_EQ(1u, sender.messages.size());
    EXPECT_EQ(120u, sender.messages[0].size());
    ASSERT_TRUE(finish());
    ASSERT_EQ(2u, sender.messages.size());
    auto second = body(1);
    ASSERT_EQ((size_t)(12 + 16 + 36), second.size());
    EXPECT_EQ(0x09, second[0]);
    EXPECT_EQ(0x0E, second[12]);

    /* A submessage bigger than an empty message fails. */
    char big[200] = {0};
    MIGGeneratorSerializedData bigData = {0, 200, big};
    sample.serializedData = &bigData;
    ASSERT_TRUE(begin());
    EXPECT_FALSE(MIGGenerator_addData(generator, nullptr, &destination, 0x102, &sample, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(2u, sender.messages.size());
}

TEST_F(GeneratorFixture, DataFragCarriesEveryInlineQosPieceThenThePayloadAndItsFiller)
{
    /* Optional, extra and immutable inline QoS together, and a last fragment that needs filler. */
    char optional[4] = {1, 2, 3, 4};
    char extra[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    char immutable[4] = {13, 14, 15, 16};
    REDABuffer optionalQos = {4, optional};
    REDABuffer extraQos = {8, extra};
    std::vector<char> payload(98);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = (char)(i * 3 + 1);
    }
    MIGGeneratorSerializedData data = {0, 98, payload.data()};
    MIGGeneratorSample sample;
    REDASequenceNumber writerSn = sn(4);
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FRAG_FLAG_Q, 0, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, &data));
    sample.useOptionalInlineQos = QEL_TRUE;
    sample.optionalInlineQos = &optionalQos;
    sample.extraInlineQos = &extraQos;
    sample.inlineQos = REDABuffer{4, immutable};
    ASSERT_TRUE(begin());
    int32_t fragments = 0;
    int32_t size = 0;
    ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kAllParticipants, 0x102, &sample, 5, 1, 100, &fragments,
                                             0, 0, worker));
    ASSERT_TRUE(finish());
    EXPECT_EQ(1, fragments);
    EXPECT_EQ(36 + 16 + 98 + 2, size);
    auto bytes = body();
    ASSERT_EQ((size_t)(36 + 16 + 100), bytes.size());
    EXPECT_EQ(MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FRAG_FLAG_Q, bytes[1]);
    EXPECT_EQ(0, memcmp(bytes.data() + 36, optional, 4));
    EXPECT_EQ(0, memcmp(bytes.data() + 40, extra, 8));
    EXPECT_EQ(0, memcmp(bytes.data() + 48, immutable, 4));
    EXPECT_EQ(0, memcmp(bytes.data() + 52, payload.data(), 98));
    EXPECT_EQ(0, bytes[150]);
    EXPECT_EQ(0, bytes[151]);
}

TEST_F(GeneratorFixture, DataFragTakesWhatFitsAndSendsAtOnce)
{
    sender.messageSizeMax = 20 + 36 + 250; /* room for 2.5 fragments of 100 */
    std::vector<char> payload(1000);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = (char)(i * 7);
    }
    MIGGeneratorSerializedData data = {0, 1000, payload.data()};
    MIGGeneratorSample sample;
    REDASequenceNumber writerSn = sn(9);
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &data));
    ASSERT_TRUE(begin());
    int32_t fragments = 0;
    int32_t size = 0;
    ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kAllParticipants, 0x102, &sample, 5, 1, 100,
                                             &fragments, 0, 0, worker));
    EXPECT_EQ(2, fragments);
    EXPECT_EQ(236, size);
    ASSERT_EQ(1u, sender.messages.size()); /* sent at once: the message is full */
    auto bytes = body();
    EXPECT_EQ(0x16, bytes[0]);
    EXPECT_EQ(0x01, bytes[1]); /* D dropped, no K */
    EXPECT_EQ(1u, MIGRtps_read32(bytes.data() + 24, QEL_TRUE));
    EXPECT_EQ(2, MIGRtps_read16(bytes.data() + 28, QEL_TRUE));
    EXPECT_EQ(100, MIGRtps_read16(bytes.data() + 30, QEL_TRUE));
    EXPECT_EQ(1000u, MIGRtps_read32(bytes.data() + 32, QEL_TRUE));
    EXPECT_EQ(0, memcmp(bytes.data() + 36, payload.data(), 200));
    ASSERT_TRUE(finish());

    /* The last two bytes of a 998-byte sample: two zero filler bytes. */
    data.length = 998;
    sender.messageSizeMax = 65507;
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kAllParticipants, 0x102, &sample, 5, 10, 100,
                                             &fragments, 0, 0, worker));
    EXPECT_EQ(1, fragments);
    EXPECT_EQ(36 + 98 + 2, size);
    ASSERT_TRUE(finish());
    auto last = body(1);
    ASSERT_EQ((size_t)(36 + 100), last.size());
    EXPECT_EQ(0, memcmp(last.data() + 36, payload.data() + 900, 98));
    EXPECT_EQ(0, last[134]);
    EXPECT_EQ(0, last[135]);
    EXPECT_EQ(998u, MIGRtps_read32(last.data() + 32, QEL_TRUE));

    /* Room for less than one fragment: sent, then retried in an empty message. */
    sender.messageSizeMax = 20 + 36 + 120; /* after the heartbeat, 88 bytes are left */
    ASSERT_TRUE(begin());
    REDASequenceNumber first = sn(1);
    REDASequenceNumber lastSn = sn(1);
    ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0, &kAllParticipants, 0x102, &first, &lastSn, nullptr, nullptr,
                                          1, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
    ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kAllParticipants, 0x102, &sample, 1, 1, 100,
                                             &fragments, 0, 0, worker));
    EXPECT_EQ(1, fragments);
    ASSERT_EQ(3u, sender.messages.size());
    EXPECT_EQ(0x07, body(2)[0]);
    ASSERT_TRUE(finish());
    EXPECT_EQ(0x16, body(3)[0]);
}

TEST_F(GeneratorFixture, LongestSubmessageAndOneByteMore)
{
    sender.messageSizeMax = 200000;
    std::vector<char> payload(65537 - 24);
    MIGGeneratorSerializedData data = {0, 65536 - 24, payload.data()};
    MIGGeneratorSample sample;
    REDASequenceNumber writerSn = sn(1);
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &data));
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kAllParticipants, 0x102, &sample, 0, worker));
    EXPECT_TRUE(sender.messages.empty());
    ASSERT_TRUE(finish());
    EXPECT_EQ(65532, MIGRtps_read16(body(0).data() + 2, QEL_TRUE));
    data.length = 65537 - 24;
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &kAllParticipants, 0x102, &sample, 0, worker));
    ASSERT_EQ(2u, sender.messages.size()); /* ends its message: sent at once */
    EXPECT_EQ(0, MIGRtps_read16(body(1).data() + 2, QEL_TRUE));
    ASSERT_TRUE(finish());
    EXPECT_EQ(2u, sender.messages.size());
}

TEST_F(GeneratorFixture, CrcFieldIsZlibCrcOfTheMessageWithTheFieldZero)
{
    MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
    property.computeCrc = 1;
    property.crcCorruptionDuration = 5;
    makeGenerator(&property);
    REDASequenceNumber first = sn(1);
    REDASequenceNumber last = sn(2);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0, &kAllParticipants, 0x102, &first, &last, nullptr, nullptr,
                                              1, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        clock.advance(round == 0 ? 1 : 10); /* the second message finishes after the period */
        ASSERT_TRUE(finish());
        std::vector<unsigned char> message = sender.messages.back();
        ASSERT_EQ((size_t)(20 + 12 + 32), message.size());
        EXPECT_EQ(hexOf(bytesOf({0x80, 0x01, 0x08, 0x00})), hexOf({message.begin() + 20, message.begin() + 24}));
        EXPECT_EQ(message.size(), MIGRtps_read32(message.data() + 24, QEL_TRUE));
        uint32_t written = MIGRtps_read32(message.data() + 28, QEL_TRUE);
        memset(message.data() + 28, 0, 4);
        uint32_t expected = (uint32_t)crc32(0L, message.data(), (uInt)message.size());
        EXPECT_EQ(round == 0 ? expected + 1 : expected, written) << round;
    }
    MIGGeneratorProperty now;
    MIGGenerator_getProperty(generator, &now);
    EXPECT_EQ(0, now.crcCorruptionDuration);
}

TEST_F(GeneratorFixture, FailedSendStillResetsTheContext)
{
    REDASequenceNumber first = sn(1);
    ASSERT_TRUE(begin());
    ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0, &kAllParticipants, 0x102, &first, &first, nullptr, nullptr, 1,
                                          MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
    sender.failSend = true;
    finish(); /* the sender decides what a refused plug-in send means; the message is gone either way */
    sender.failSend = false;
    ASSERT_TRUE(finish()); /* nothing left to send */
    EXPECT_EQ(1u, sender.messages.size());
}

/* A DATA_FRAG's flags from the sample's DATA flags: where the key flag goes depends on the key-flag mode. */
TEST_F(GeneratorFixture, DataFragFlagsFollowTheKeyFlagMode)
{
    const uint8_t E = MIG_RTPS_FLAG_E;
    const uint8_t D = MIG_RTPS_DATA_FLAG_D;
    const uint8_t K = MIG_RTPS_DATA_FLAG_K;
    const uint8_t fragK = MIG_RTPS_DATA_FRAG_FLAG_K;
    const struct {
        int32_t mode;
        uint8_t sampleFlags;
        uint8_t expected;
    } cases[] = {
        {0, (uint8_t)(E | D), E},
        {0, (uint8_t)(E | K), (uint8_t)(E | fragK)},
        {0, (uint8_t)(E | D | K), (uint8_t)(E | fragK)},
        {1, (uint8_t)(E | D), (uint8_t)(E | D)}, /* the caller's 0x04 stands as the fragment key flag */
        {1, (uint8_t)(E | K), E},
        {1, (uint8_t)(E | D | K), (uint8_t)(E | D)},
    };
    std::vector<char> payload(40, 0x33);
    MIGGeneratorSerializedData data = {0, 40, payload.data()};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << (int)c.sampleFlags);
        MIGGeneratorSample sample;
        REDASequenceNumber writerSn = sn(3);
        ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                           c.sampleFlags, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &data));
        const size_t before = sender.messages.size();
        ASSERT_TRUE(begin());
        int32_t fragments = 0;
        ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, nullptr, &kAllParticipants, 0x102, &sample, 2, 1, 16,
                                                 &fragments, c.mode, 0, worker));
        ASSERT_TRUE(finish());
        EXPECT_EQ(2, fragments);
        ASSERT_EQ(before + 1, sender.messages.size());
        auto bytes = body(before);
        ASSERT_EQ((size_t)(36 + 32), bytes.size());
        EXPECT_EQ(MIG_RTPS_DATA_FRAG, bytes[0]);
        EXPECT_EQ(c.expected, bytes[1]);
    }
}

/* Fragments whose filler would pass the room: one fragment fewer is taken, and the full message goes at once. */
TEST_F(GeneratorFixture, DataFragLeavesOutAFragmentWhoseFillerDoesNotFit)
{
    struct Case {
        int32_t room; /* octets after the header and the fixed part */
        int32_t fragments;
        int32_t size;
    };
    const Case cases[] = {
        {198, 1, 36 + 99 + 1}, /* two fragments need 200 with their filler */
        {200, 2, 36 + 198 + 2},
    };
    std::vector<char> payload(1000);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = (char)(i * 5 + 3);
    }
    MIGGeneratorSerializedData data = {0, 1000, payload.data()};
    MIGGeneratorSample sample;
    REDASequenceNumber writerSn = sn(2);
    ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                       MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &data));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.room);
        sender.messages.clear();
        sender.messageSizeMax = 20 + 36 + c.room;
        ASSERT_TRUE(begin());
        int32_t fragments = 0;
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addDataFrag_new(generator, &size, &kAllParticipants, 0x102, &sample, 5, 1, 99,
                                                 &fragments, 0, 0, worker));
        EXPECT_EQ(c.fragments, fragments);
        EXPECT_EQ(c.size, size);
        ASSERT_EQ(1u, sender.messages.size()); /* sent at once: the message is full */
        auto bytes = body();
        ASSERT_EQ((size_t)c.size, bytes.size());
        EXPECT_EQ(c.fragments, MIGRtps_read16(bytes.data() + 28, QEL_TRUE));
        EXPECT_EQ(0, memcmp(bytes.data() + 36, payload.data(), (size_t)(99 * c.fragments)));
        for (size_t i = 36 + 99 * (size_t)c.fragments; i < bytes.size(); ++i) {
            EXPECT_EQ(0, bytes[i]);
        }
        ASSERT_TRUE(finish());
    }
}

/*
 * The transport's gather limit bounds every message: samples that would pass it go into the next message, in
 * order, and a sample that needs more entries than an empty message allows is refused.
 */
TEST_F(GeneratorFixture, GatherLimitOfTheTransportBoundsEveryMessage)
{
    struct Case {
        int32_t gatherCountMax;
        bool withInlineQos;
        bool accepted;
    };
    const Case cases[] = {
        {3, false, true}, {4, false, true}, {5, true, true}, {9, true, true}, {3, true, false},
    };
    char payload[8] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4};
    char qos[8] = {0x70, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    MIGGeneratorSerializedData data = {0, 8, payload};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gatherCountMax << (c.withInlineQos ? " with inline QoS" : ""));
        sender.messages.clear();
        sender.gatherLists.clear();
        sender.gatherCountMax = c.gatherCountMax;
        ASSERT_TRUE(begin());
        const int samples = 6;
        for (int i = 0; i < samples; ++i) {
            MIGGeneratorSample sample;
            REDASequenceNumber writerSn = sn(i + 1);
            ASSERT_TRUE(MIGGeneratorSample_set(
                &sample, &writerSn, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                (uint8_t)(MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D | (c.withInlineQos ? MIG_RTPS_DATA_FLAG_Q : 0)), 0,
                nullptr, nullptr, nullptr, nullptr, nullptr, &data));
            if (c.withInlineQos) {
                sample.inlineQos = REDABuffer{8, qos};
            }
            EXPECT_EQ(c.accepted,
                      MIGGenerator_addData(generator, nullptr, &kAllParticipants, 0x102, &sample, 0, worker) != 0);
        }
        ASSERT_TRUE(finish());
        std::vector<int64_t> sent;
        for (size_t m = 0; m < sender.messages.size(); ++m) {
            EXPECT_LE(sender.gatherLists[m].size(), (size_t)c.gatherCountMax) << "message " << m;
            const auto bytes = body(m);
            for (size_t at = 0; at + 4 <= bytes.size();) {
                const int32_t length = MIGRtps_read16(bytes.data() + at + 2, (bytes[at + 1] & 1) != 0);
                if (bytes[at] == MIG_RTPS_DATA) {
                    REDASequenceNumber writerSn;
                    MIGRtps_readSequenceNumber(bytes.data() + at + 16, &writerSn, QEL_TRUE);
                    sent.push_back(MIGRtps_snToInt64(&writerSn));
                    const size_t payloadAt = at + 24 + (c.withInlineQos ? 8 : 0);
                    EXPECT_EQ(0, memcmp(bytes.data() + payloadAt, payload, 8));
                }
                at += 4 + (size_t)length;
            }
        }
        if (c.accepted) {
            EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5, 6}), sent);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}
