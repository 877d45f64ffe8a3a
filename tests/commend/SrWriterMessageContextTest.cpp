#include <gtest/gtest.h>

#include <vector>

#include "SrWriterReaderFixture.h"
#include "netio/Locator.h"

/*
 * Our reliable writer facing acknowledgements that a participant relays for another one (after an INFO_SRC naming
 * it, or a further header of its own in the same datagram), its own reader having the same entity id as the
 * relayed one: each acknowledgement counts for the reader that sent it.
 */

namespace sr_writer_message_context {
namespace {

const uint8_t kFinal = 0x02;
constexpr uint32_t kOtherHost = 0xD; /* the relayed participant: 0xD.0xE.0xF */

class SrWriterMessageContext : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
        ASSERT_TRUE(matchReader());
        const uint32_t guid[4] = {kOtherHost, kOtherHost + 1, kOtherHost + 2, kReader};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        ASSERT_TRUE(COMMENDSrWriterService_assertRemoteReader(&writerService->base, &otherReader, &existed, &srWriter,
                                                              nullptr, guid, nullptr, 0, info, &readerProperty16,
                                                              worker));
        writerMessages();
    }
    /* An ACKNACK of everything up to lead from the reader of our reader's entity id, context after the header. */
    void ackAfter(const std::vector<unsigned char> &context, int64_t lead, int32_t count)
    {
        MIGRtpsBitmap set;
        memset(&set, 0, sizeof(set));
        set.lead = sn(lead);
        const MIGRtpsGuid writer = {{0xA, 0xB, 0xC}, kWriter};
        ASSERT_TRUE(MIGGenerator_beginMessage(readerGenerator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                              readerSender.destination(), 1, 0, nullptr, worker));
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addAck(readerGenerator, &size, kFinal, kReader, &writer, &set, (uint32_t)count,
                                        MIG_GENERATOR_ACK_KIND_NORMAL, worker));
        ASSERT_TRUE(MIGGenerator_finishMessage(readerGenerator, worker));
        ASSERT_EQ(readerRead + 1, readerSender.messages.size());
        std::vector<unsigned char> message = readerSender.messages[readerRead++];
        message.insert(message.begin() + MIG_RTPS_HEADER_SIZE, context.begin(), context.end());
        parse(writerInterpreter, message);
    }
    /* The same, relayed for the other participant after an INFO_SRC or a further header. */
    void relayedAck(bool infoSource, int64_t lead, int32_t count)
    {
        std::vector<unsigned char> context;
        if (infoSource) {
            context = {MIG_RTPS_INFO_SRC, 0x01, 20, 0, 0, 0, 0, 0, 2, 4, 0x01, 0x10};
        } else {
            context = {'R', 'T', 'P', 'S', 2, 4, 0x01, 0x10};
        }
        for (uint32_t word : {kOtherHost, kOtherHost + 1, kOtherHost + 2}) {
            for (int i = 3; i >= 0; --i) {
                context.push_back((unsigned char)(word >> (8 * i)));
            }
        }
        ackAfter(context, lead, count);
    }
    int64_t lowest(const REDAWeakReference *reader)
    {
        const COMMENDSrWriterServiceRemoteReaderRW area = readerArea(reader);
        return REDASequenceNumber_toInt64(&area.lowestUnackedSn);
    }
    int64_t firstUnacked()
    {
        const COMMENDSrLocalWriterRW area = writerArea();
        return REDASequenceNumber_toInt64(&area.firstUnackedSn);
    }
    REDAWeakReference otherReader = REDA_WEAK_REFERENCE_INITIALIZER;
};

class SrWriterRelayedAck : public SrWriterMessageContext, public ::testing::WithParamInterface<bool> {};

TEST_P(SrWriterRelayedAck, RelayedAcknowledgementCountsForTheReaderThatSentIt)
{
    relayedAck(GetParam(), 11, 1);
    EXPECT_EQ(11, lowest(&otherReader));
    EXPECT_EQ(1, lowest(nullptr)) << "the relaying participant's reader acknowledged nothing";
    EXPECT_EQ(1, firstUnacked());
    /* The relaying participant's reader's own acknowledgement is still taken, with its own count. */
    ackNack(6, 0, {}, 1, kFinal);
    EXPECT_EQ(6, lowest(nullptr));
    EXPECT_EQ(6, firstUnacked());
}

/*
 * A reader's acknowledgement after an INFO_REPLY naming where it wants answers, as locator lists (a count, then kind,
 * port and address each), in either byte order, with a multicast list or without: the acknowledgement is taken.
 */
TEST_F(SrWriterMessageContext, AcknowledgementAfterAnInfoReplyOfLocatorListsIsTaken)
{
    int64_t lead = 4;
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian, unicast only" : "big-endian, unicast and multicast");
        std::vector<unsigned char> reply = {MIG_RTPS_INFO_REPLY, (unsigned char)(little ? 0x01 : 0x00)};
        const auto word = [&](uint32_t value) {
            for (int i = 0; i < 4; ++i) {
                reply.push_back((unsigned char)(value >> (8 * (little ? i : 3 - i))));
            }
        };
        const auto locator = [&](uint32_t port, unsigned char first) {
            word(QEL_NETIO_LOCATOR_KIND_UDPv4);
            word(port);
            reply.insert(reply.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, first, 0, 0, 1});
        };
        const uint16_t length = little ? 28 : 56;
        reply.push_back((unsigned char)(little ? length : length >> 8));
        reply.push_back((unsigned char)(little ? length >> 8 : length));
        if (!little) {
            reply[1] |= MIG_RTPS_INFO_REPLY_FLAG_M;
        }
        word(1);
        locator(7412, 127);
        if (!little) {
            word(1);
            locator(7401, 239);
        }
        lead += 2;
        ackAfter(reply, lead, (int32_t)lead);
        EXPECT_EQ(lead, lowest(nullptr));
        EXPECT_EQ(1, firstUnacked()) << "the other reader acknowledged nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Relays, SrWriterRelayedAck, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return info.param ? "InfoSource" : "FurtherHeader";
});

} // namespace
} // namespace sr_writer_message_context
