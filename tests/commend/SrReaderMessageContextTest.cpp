#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrReaderFixture.h"

/*
 * Our reliable reader facing messages whose context submessages change who sent what follows: a participant that
 * relays another one's samples (an INFO_SRC naming it, or a further header of its own in the same datagram) ahead
 * of, or between, samples of its own from a writer of the same entity id. Each sample counts for the writer that
 * wrote it: the relayed one neither fills nor skips a place in the relaying writer's window.
 */

namespace {

constexpr uint32_t kOtherHost = 0xD; /* the relayed participant: 0xD.0xE.0xF */

/* What stands between the relaying participant's header and the relayed DATA. */
struct Relay {
    const char *name;
    std::vector<unsigned char> context;
};

std::vector<unsigned char> infoSource(uint32_t host, bool little, uint16_t version, uint16_t vendor)
{
    std::vector<unsigned char> m = {MIG_RTPS_INFO_SRC, (unsigned char)(little ? 1 : 0)};
    m.push_back(little ? 20 : 0);
    m.push_back(little ? 0 : 20);
    m.insert(m.end(), {0, 0, 0, 0, (unsigned char)(version >> 8), (unsigned char)version, (unsigned char)(vendor >> 8),
                       (unsigned char)vendor});
    for (uint32_t word : {host, host + 1, host + 2}) {
        for (int i = 3; i >= 0; --i) {
            m.push_back((unsigned char)(word >> (8 * i)));
        }
    }
    return m;
}

std::vector<unsigned char> furtherHeader(uint32_t host)
{
    std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 5, 0x01, 0x10};
    for (uint32_t word : {host, host + 1, host + 2}) {
        for (int i = 3; i >= 0; --i) {
            m.push_back((unsigned char)(word >> (8 * i)));
        }
    }
    return m;
}

const Relay kRelays[] = {
    {"INFO_SRC, little-endian, of another vendor", infoSource(kOtherHost, true, 0x0203, 0x0110)},
    {"INFO_SRC, big-endian, of protocol 2.5", infoSource(kOtherHost, false, 0x0205, 0x0101)},
    {"a further header", furtherHeader(kOtherHost)},
};

class SrReaderMessageContext : public SrReaderFixture {
protected:
    /* One DATA of the scripted writer's entity id, in a message under the scripted writer's header. */
    std::vector<unsigned char> dataMessage(int64_t value)
    {
        std::vector<unsigned char> body;
        putSn(body, value);
        body.insert(body.end(), {0x00, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44});
        return rawMessage(MIG_RTPS_DATA, 0x01 | MIG_RTPS_DATA_FLAG_D, body, true);
    }
    /* The same DATA, relayed: the context goes after the header. */
    std::vector<unsigned char> relayed(const Relay &relay, int64_t value)
    {
        std::vector<unsigned char> m = dataMessage(value);
        m.insert(m.begin() + MIG_RTPS_HEADER_SIZE, relay.context.begin(), relay.context.end());
        return m;
    }
    int64_t leadOf(const MIGRtpsGuid &guid)
    {
        COMMENDSrRemoteWriterRW *rw = writerRecord(guid);
        EXPECT_NE(nullptr, rw);
        const int64_t value = rw != nullptr ? REDASequenceNumber_toInt64(&rw->dataReceived.lead) : -1;
        if (rw != nullptr) {
            release();
        }
        return value;
    }
};

TEST_F(SrReaderMessageContext, RelayedSampleCountsForTheWriterThatWroteIt)
{
    const MIGRtpsGuid other = {{kOtherHost, kOtherHost + 1, kOtherHost + 2}, kWriter};
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(assertWriter(other));
    int64_t expectedDelivered = 0;
    for (const Relay &relay : kRelays) {
        SCOPED_TRACE(relay.name);
        const int64_t ownLead = leadOf(writerGuid);
        const int64_t otherLead = leadOf(other);
        /* The other participant's next sample, relayed: its writer's window moves, the relaying one's does not. */
        parse(interpreter, relayed(relay, otherLead));
        EXPECT_EQ(otherLead + 1, leadOf(other));
        EXPECT_EQ(ownLead, leadOf(writerGuid));
        /* The relaying writer's own sample of that number is still new to the reader. */
        parse(interpreter, dataMessage(ownLead));
        EXPECT_EQ(ownLead + 1, leadOf(writerGuid));
        expectedDelivered += 2;
        EXPECT_EQ(expectedDelivered, (int64_t)queue.delivered.size());
    }
}

/* A relayed sample of a participant the reader has no writer of is nobody's: not the relaying writer's either. */
TEST_F(SrReaderMessageContext, RelayedSampleOfAnUnmatchedParticipantIsNotTheRelayingWritersOwn)
{
    ASSERT_TRUE(assertWriter());
    for (const Relay &relay : kRelays) {
        SCOPED_TRACE(relay.name);
        const size_t before = queue.delivered.size();
        const int64_t ownLead = leadOf(writerGuid);
        parse(interpreter, relayed(relay, ownLead));
        EXPECT_EQ(ownLead, leadOf(writerGuid));
        EXPECT_EQ(before, queue.delivered.size());
        parse(interpreter, dataMessage(ownLead));
        EXPECT_EQ(ownLead + 1, leadOf(writerGuid));
        EXPECT_EQ(before + 1, queue.delivered.size());
    }
}

} // namespace
