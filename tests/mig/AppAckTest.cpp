#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "mig/AppAck.h"
#include "mig/Rtps.h"

namespace {

/* One APP_ACK body (after readerId and writerId) with one virtual writer and the given intervals. */
std::vector<unsigned char> appAckBody(uint16_t octetsToNext, const std::vector<std::vector<unsigned char>> &intervals,
                                      uint16_t numIntervals)
{
    std::vector<unsigned char> body(4 + 16 + 4);
    MIGRtps_write32(body.data(), 1, QEL_TRUE);
    MIGRtpsGuid guid = {{1, 2, 3}, 0x4c7};
    MIGRtps_writeGuid(body.data() + 4, &guid);
    MIGRtps_write16(body.data() + 20, numIntervals, QEL_TRUE);
    MIGRtps_write16(body.data() + 22, octetsToNext, QEL_TRUE);
    for (const auto &interval : intervals) {
        body.insert(body.end(), interval.begin(), interval.end());
    }
    unsigned char count[4];
    MIGRtps_write32(count, 9, QEL_TRUE);
    body.insert(body.end(), count, count + 4);
    return body;
}

std::vector<unsigned char> interval(int64_t first, int64_t last, uint16_t flags, std::vector<unsigned char> data)
{
    std::vector<unsigned char> bytes(20);
    REDASequenceNumber a = MIGRtps_snFromInt64(first);
    REDASequenceNumber b = MIGRtps_snFromInt64(last);
    MIGRtps_writeSequenceNumber(bytes.data(), &a, QEL_TRUE);
    MIGRtps_writeSequenceNumber(bytes.data() + 8, &b, QEL_TRUE);
    MIGRtps_write16(bytes.data() + 16, flags, QEL_FALSE);
    MIGRtps_write16(bytes.data() + 18, (uint16_t)data.size(), QEL_TRUE);
    for (unsigned char byte : data) {
        bytes.push_back(byte);
    }
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace

TEST(AppAck, IntervalsWithAndWithoutResponse)
{
    auto first = interval(1, 5, 1, {});
    auto second = interval(7, 8, 0, {'h', 'e', 'l', 'l', 'o'});
    auto body = appAckBody((uint16_t)(first.size() + second.size() + 4), {first, second}, 2);
    MIGRtpsAppAck appAck;
    const unsigned char *cursor = body.data();
    ASSERT_TRUE(MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, (int32_t)body.size(), MIG_RTPS_FLAG_E));
    EXPECT_EQ(body.data() + body.size(), cursor);
    MIGRtpsAppAckPerVirtualWriter *writer = MIGRtpsAppAck_getFirstVirtualWriter(&appAck);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(0x4c7u, writer->virtualGuid.objectId);
    EXPECT_EQ(9u, writer->ackCount);
    MIGRtpsAppAckInterval *i = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(writer);
    ASSERT_NE(nullptr, i);
    EXPECT_EQ(0, i->hasResponse);
    EXPECT_EQ(5, MIGRtps_snToInt64(&i->lastSn));
    i = MIGRtpsAppAckPerVirtualWriter_getNextInterval(writer);
    ASSERT_NE(nullptr, i);
    EXPECT_EQ(1, i->hasResponse);
    ASSERT_EQ(5, i->responseLength);
    EXPECT_EQ(0, memcmp("hello", i->responseData, 5));
    /* 20 + 5 padded to 8: the sub-stream is used up exactly. */
    EXPECT_EQ(0, QELCdrStream_getRemainder(&writer->intervalStream));
    EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(writer));
    EXPECT_EQ(nullptr, MIGRtpsAppAck_getNextVirtualWriter(&appAck));
}

TEST(AppAck, MalformedBlocksAreRefused)
{
    struct Case {
        uint16_t octetsToNext;
        uint16_t numIntervals;
        std::vector<unsigned char> data;
        bool writerOk;
        bool intervalOk;
    };
    const Case cases[] = {
        {8, 0, {}, false, false},         /* below 16 */
        {200, 1, {}, false, false},        /* past the body */
        {24, 1, {1, 2, 3, 4, 5}, true, false}, /* response data past the sub-stream */
        {24, 2, {}, true, true},           /* a second interval announced but absent */
    };
    for (const Case &c : cases) {
        auto body = appAckBody(c.octetsToNext, {interval(1, 2, 0, c.data)}, c.numIntervals);
        if (c.octetsToNext == 24 && !c.data.empty()) {
            body.resize(4 + 16 + 4 + 20 + 4); /* only the fixed interval part and the count */
            MIGRtps_write16(body.data() + 24 + 18, 5, QEL_TRUE);
            MIGRtps_write32(body.data() + 44, 9, QEL_TRUE);
        }
        MIGRtpsAppAck appAck;
        const unsigned char *cursor = body.data();
        ASSERT_TRUE(MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, (int32_t)body.size(), MIG_RTPS_FLAG_E));
        MIGRtpsAppAckPerVirtualWriter *writer = MIGRtpsAppAck_getFirstVirtualWriter(&appAck);
        EXPECT_EQ(c.writerOk, writer != nullptr) << c.octetsToNext;
        if (writer == nullptr) {
            continue;
        }
        MIGRtpsAppAckInterval *first = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(writer);
        EXPECT_EQ(c.intervalOk, first != nullptr);
        if (first != nullptr) {
            EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(writer));
        }
    }
    MIGRtpsAppAck appAck;
    const unsigned char bytes[3] = {0};
    const unsigned char *cursor = bytes;
    EXPECT_FALSE(MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, 3, 0));
}

TEST(AppAck, ConfirmationCarriesGuidAndCountOnly)
{
    std::vector<unsigned char> body(4 + 20 + 20);
    MIGRtps_write32(body.data(), 2, QEL_FALSE);
    for (int i = 0; i < 2; ++i) {
        MIGRtpsGuid guid = {{1, 2, 3}, (uint32_t)(0x100 + i)};
        MIGRtps_writeGuid(body.data() + 4 + 20 * i, &guid);
        MIGRtps_write32(body.data() + 20 + 20 * i, (uint32_t)(40 + i), QEL_FALSE);
    }
    MIGRtpsAppAck conf;
    const unsigned char *cursor = body.data();
    ASSERT_TRUE(MIGRtpsAppAckConf_initializeFromBuffer(&conf, &cursor, (int32_t)body.size(), 0));
    int seen = 0;
    for (MIGRtpsAppAckPerVirtualWriter *w = MIGRtpsAppAck_getFirstVirtualWriter(&conf); w != nullptr;
         w = MIGRtpsAppAck_getNextVirtualWriter(&conf)) {
        EXPECT_EQ((uint32_t)(0x100 + seen), w->virtualGuid.objectId);
        EXPECT_EQ((uint32_t)(40 + seen), w->ackCount);
        EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getFirstInterval(w));
        ++seen;
    }
    EXPECT_EQ(2, seen);
}

TEST(AppAck, InMemoryFormsAndLinking)
{
    REDAInlineList virtualWriters = {};
    MIGRtpsAppAck appAck;
    MIGRtpsAppAck_initialize(&appAck, &virtualWriters);
    MIGRtpsAppAckInterval single = {};
    single.firstSn = MIGRtps_snFromInt64(1);
    REDAInlineList intervals = {};
    MIGRtpsAppAckInterval listed[2] = {};
    REDAInlineList_addNodeToBackEA(&intervals, &listed[0].node);
    REDAInlineList_addNodeToBackEA(&intervals, &listed[1].node);
    MIGRtpsGuid guid = {{1, 2, 3}, 4};
    MIGRtpsAppAckPerVirtualWriter a;
    MIGRtpsAppAckPerVirtualWriter b;
    MIGRtpsAppAckPerVirtualWriter_initialize(&a, &guid, nullptr, &single, 7);
    MIGRtpsAppAckPerVirtualWriter_initialize(&b, &guid, &intervals, nullptr, 7);
    MIGRtpsAppAck_addVirtualWriter(&appAck, &a);
    MIGRtpsAppAck_addVirtualWriter(&appAck, &b);
    MIGRtpsAppAckPerVirtualWriter_link(&a); /* already linked: no change */
    EXPECT_EQ(2, REDAInlineList_getSize(&virtualWriters));
    EXPECT_EQ(&a, MIGRtpsAppAck_getFirstVirtualWriter(&appAck));
    EXPECT_EQ(&single, MIGRtpsAppAckPerVirtualWriter_getFirstInterval(&a));
    EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(&a));
    EXPECT_EQ(1, MIGRtpsAppAckPerVirtualWriter_getIntervalCount(&a));
    EXPECT_EQ(&b, MIGRtpsAppAck_getNextVirtualWriter(&appAck));
    EXPECT_EQ(2, MIGRtpsAppAckPerVirtualWriter_getIntervalCount(&b));
    EXPECT_EQ(&listed[0], MIGRtpsAppAckPerVirtualWriter_getFirstInterval(&b));
    EXPECT_EQ(&listed[1], MIGRtpsAppAckPerVirtualWriter_getNextInterval(&b));
    EXPECT_EQ(nullptr, MIGRtpsAppAckPerVirtualWriter_getNextInterval(&b));
    EXPECT_EQ(nullptr, MIGRtpsAppAck_getNextVirtualWriter(&appAck));
    MIGRtpsAppAckPerVirtualWriter_unlink(&a);
    MIGRtpsAppAckPerVirtualWriter_unlink(&a);
    EXPECT_EQ(1, REDAInlineList_getSize(&virtualWriters));
}
