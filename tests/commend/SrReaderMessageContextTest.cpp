#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "SrReaderFixture.h"

/*
 * Our reliable reader facing messages whose context submessages change who sent what follows: a participant that
 * relays another one's samples (an INFO_SRC naming it, or a further header of its own in the same datagram) ahead
 * of, or between, samples of its own from a writer of the same entity id. Each sample counts for the writer that
 * wrote it: the relayed one neither fills nor skips a place in the relaying writer's window.
 */

namespace sr_reader_message_context {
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

/* One part of a scripted message: a context submessage or a DATA of the scripted writer, in either byte order. */
struct Part {
    char kind; /* 't' INFO_TS of seconds a, 'i' invalidating INFO_TS, 'd' INFO_DST host a, 'p' PAD of a octets,
                  's' INFO_SRC naming the scripted writer's participant, 'D' DATA of sequence number a,
                  'F' DATA_FRAG of fragment a of sample 1 (two fragments of 8 octets),
                  'G' GAP from a to b with an empty bitmap at b */
    int64_t a;
    bool little;
    int64_t b = 0;
};

struct Script {
    const char *name;
    std::vector<Part> parts;
    std::vector<int64_t> delivered;
    std::vector<int64_t> stamps; /* seconds, -1 for none */
    int64_t lead;
};

void put16(std::vector<unsigned char> &m, uint16_t v, bool little)
{
    m.push_back((unsigned char)(little ? v : v >> 8));
    m.push_back((unsigned char)(little ? v >> 8 : v));
}

void put32(std::vector<unsigned char> &m, uint32_t v, bool little)
{
    for (int i = 0; i < 4; ++i) {
        m.push_back((unsigned char)(v >> (8 * (little ? i : 3 - i))));
    }
}

void submessage(std::vector<unsigned char> &m, uint8_t id, uint8_t flags, const Part &part,
                const std::vector<unsigned char> &body)
{
    m.push_back(id);
    m.push_back((unsigned char)(flags | (part.little ? 1 : 0)));
    put16(m, (uint16_t)body.size(), part.little);
    m.insert(m.end(), body.begin(), body.end());
}

std::vector<unsigned char> scriptedMessage(const std::vector<Part> &parts, uint32_t reader, uint32_t writer)
{
    std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
    for (uint32_t word : {0xAu, 0xBu, 0xCu}) {
        put32(m, word, false);
    }
    for (const Part &part : parts) {
        std::vector<unsigned char> body;
        switch (part.kind) {
        case 't':
            put32(body, (uint32_t)part.a, part.little);
            put32(body, 0x80000000u, part.little);
            submessage(m, MIG_RTPS_INFO_TS, 0, part, body);
            break;
        case 'i':
            submessage(m, MIG_RTPS_INFO_TS, MIG_RTPS_INFO_TS_FLAG_I, part, body);
            break;
        case 'd':
            for (uint32_t word : {(uint32_t)part.a, part.a == 0 ? 0u : 2u, part.a == 0 ? 0u : 3u}) {
                put32(body, word, false);
            }
            submessage(m, MIG_RTPS_INFO_DST, 0, part, body);
            break;
        case 'p':
            body.assign((size_t)part.a, 0xEE);
            submessage(m, MIG_RTPS_PAD, 0, part, body);
            break;
        case 's':
            put32(body, 0, part.little);
            body.insert(body.end(), {2, 4, 1, 0x10});
            for (uint32_t word : {0xAu, 0xBu, 0xCu}) {
                put32(body, word, false);
            }
            submessage(m, MIG_RTPS_INFO_SRC, 0, part, body);
            break;
        case 'G':
            put32(body, reader, false);
            put32(body, writer, false);
            for (int64_t sn : {part.a, part.b}) {
                put32(body, (uint32_t)((uint64_t)sn >> 32), part.little);
                put32(body, (uint32_t)sn, part.little);
            }
            put32(body, 0, part.little);
            submessage(m, MIG_RTPS_GAP, 0, part, body);
            break;
        case 'F': {
            put16(body, 0, false);
            put16(body, 28, part.little);
            put32(body, reader, false);
            put32(body, writer, false);
            put32(body, 0, part.little);
            put32(body, 1, part.little);
            put32(body, (uint32_t)part.a, part.little);
            put16(body, 1, part.little);
            put16(body, 8, part.little);
            put32(body, 16, part.little);
            if (part.a == 1) {
                body.insert(body.end(), {0x00, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44});
            } else {
                body.insert(body.end(), {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC});
            }
            submessage(m, MIG_RTPS_DATA_FRAG, 0, part, body);
            break;
        }
        default:
            put16(body, 0, false); /* extra flags */
            put16(body, 16, part.little);
            put32(body, reader, false);
            put32(body, writer, false);
            put32(body, (uint32_t)((uint64_t)part.a >> 32), part.little);
            put32(body, (uint32_t)part.a, part.little);
            /* The payload keeps its own byte order, whatever the submessage's. */
            body.insert(body.end(), {0x00, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44});
            submessage(m, MIG_RTPS_DATA, MIG_RTPS_DATA_FLAG_D, part, body);
            break;
        }
    }
    return m;
}

const Script kScripts[] = {
    {"one INFO_TS for several DATA", {{'t', 500, true}, {'D', 1, true}, {'D', 2, true}}, {1, 2}, {500, 500}, 3},
    {"a message without INFO_TS", {{'D', 1, true}, {'D', 2, false}}, {1, 2}, {-1, -1}, 3},
    {"an invalidating INFO_TS between two DATA",
     {{'t', 500, true}, {'D', 1, true}, {'i', 0, true}, {'D', 2, true}, {'t', 600, false}, {'D', 3, true}},
     {1, 2, 3},
     {500, -1, 600},
     4},
    {"INFO_TS and DATA each in the other byte order",
     {{'t', 700, false}, {'D', 1, false}, {'D', 2, true}, {'t', 800, true}, {'D', 3, false}},
     {1, 2, 3},
     {700, 700, 800},
     4},
    {"INFO_DST naming another participant, then ours",
     {{'t', 500, true}, {'d', 0x44, true}, {'D', 1, true}, {'d', 1, false}, {'D', 2, true}},
     {2},
     {500},
     1},
    {"INFO_DST of the unknown prefix", {{'d', 0x44, true}, {'d', 0, true}, {'D', 1, true}}, {1}, {-1}, 2},
    {"PAD before and between", {{'p', 0, true}, {'t', 500, true}, {'p', 12, false}, {'D', 1, true}}, {1}, {500}, 2},
    {"an INFO_SRC ends the timestamp in effect", {{'t', 500, true}, {'s', 0, true}, {'D', 1, true}}, {1}, {-1}, 2},
    /* A sample in fragments is stamped as its first fragment came. */
    {"INFO_TS between the fragments of one sample",
     {{'t', 500, true}, {'F', 1, true}, {'t', 600, true}, {'F', 2, true}},
     {1},
     {500},
     2},
    {"fragments in reverse order, each after its INFO_TS",
     {{'t', 600, true}, {'F', 2, true}, {'t', 500, false}, {'F', 1, false}},
     {1},
     {500},
     2},
    {"a first fragment without a timestamp", {{'F', 1, false}, {'t', 600, true}, {'F', 2, true}}, {1}, {-1}, 2},
    {"two DATA of one sample in a message", {{'D', 1, true}, {'t', 500, true}, {'D', 1, false}}, {1}, {-1}, 2},
    {"a GAP with a base but an empty bitmap", {{'G', 1, true, 3}, {'D', 3, true}}, {3}, {-1}, 4},
    {"a GAP that covers what was received", {{'D', 1, true}, {'D', 2, false}, {'G', 1, true, 3}}, {1, 2}, {-1, -1}, 3},
    {"a GAP in the other byte order over a sample received and one not",
     {{'D', 2, true}, {'G', 1, false, 3}, {'D', 3, true}},
     {2, 3},
     {-1, -1},
     4},
};

class SrReaderContextScript : public SrReaderFixture, public ::testing::WithParamInterface<Script> {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrReaderFixture_supportFragments(p);
    }
};

TEST_P(SrReaderContextScript, SamplesTakeTheContextInEffect)
{
    const Script &script = GetParam();
    ASSERT_TRUE(assertWriter());
    parse(interpreter, scriptedMessage(script.parts, kReader, kWriter));
    EXPECT_EQ(script.delivered, queue.delivered);
    EXPECT_EQ(script.stamps, queue.stamps);
    EXPECT_EQ(script.lead, lead());
    for (const std::string &event : queue.events()) {
        EXPECT_NE(0u, event.rfind("lost", 0)) << event;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SrReaderContextScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != 0; ++c) {
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace sr_reader_message_context
