#include <gtest/gtest.h>

#include <vector>

#include "SrWriterReaderFixture.h"

/*
 * Our reliable writer facing acknowledgements that a participant relays for another one (after an INFO_SRC naming
 * it, or a further header of its own in the same datagram), its own reader having the same entity id as the
 * relayed one: each acknowledgement counts for the reader that sent it.
 */

namespace sr_writer_message_context {
namespace {

const uint8_t kFinal = 0x02;
constexpr uint32_t kOtherHost = 0xD; /* the relayed participant: 0xD.0xE.0xF */

class SrWriterMessageContext : public SrWriterReaderFixture, public ::testing::WithParamInterface<bool> {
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
    /* An ACKNACK of everything up to lead, of the reader of our reader's entity id, relayed for the other one. */
    void relayedAck(int64_t lead, int32_t count)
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
        std::vector<unsigned char> context;
        if (GetParam()) {
            context = {MIG_RTPS_INFO_SRC, 0x01, 20, 0, 0, 0, 0, 0, 2, 4, 0x01, 0x10};
        } else {
            context = {'R', 'T', 'P', 'S', 2, 4, 0x01, 0x10};
        }
        for (uint32_t word : {kOtherHost, kOtherHost + 1, kOtherHost + 2}) {
            for (int i = 3; i >= 0; --i) {
                context.push_back((unsigned char)(word >> (8 * i)));
            }
        }
        message.insert(message.begin() + MIG_RTPS_HEADER_SIZE, context.begin(), context.end());
        parse(writerInterpreter, message);
    }
    REDAWeakReference otherReader = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_P(SrWriterMessageContext, RelayedAcknowledgementCountsForTheReaderThatSentIt)
{
    const auto lowest = [this](const REDAWeakReference *reader) {
        const COMMENDSrWriterServiceRemoteReaderRW area = readerArea(reader);
        return REDASequenceNumber_toInt64(&area.lowestUnackedSn);
    };
    const auto firstUnacked = [this] {
        const COMMENDSrLocalWriterRW area = writerArea();
        return REDASequenceNumber_toInt64(&area.firstUnackedSn);
    };
    relayedAck(11, 1);
    EXPECT_EQ(11, lowest(&otherReader));
    EXPECT_EQ(1, lowest(nullptr)) << "the relaying participant's reader acknowledged nothing";
    EXPECT_EQ(1, firstUnacked());
    /* The relaying participant's reader's own acknowledgement is still taken, with its own count. */
    ackNack(6, 0, {}, 1, kFinal);
    EXPECT_EQ(6, lowest(nullptr));
    EXPECT_EQ(6, firstUnacked());
}

INSTANTIATE_TEST_SUITE_P(Relays, SrWriterMessageContext, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "InfoSource" : "FurtherHeader";
                         });

} // namespace
} // namespace sr_writer_message_context
