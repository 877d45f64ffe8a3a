#include "SrWriterServiceFixture.h"
#include "mig/Rtps.h"

namespace {

/* A GAP read back from a sent message. */
struct SentGap {
    uint32_t readerId;
    int64_t start;
    int64_t lead;
    uint32_t numBits;
};

uint32_t word(const std::string &m, size_t at, bool little)
{
    const unsigned char *b = (const unsigned char *)m.data() + at;
    return little ? (b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24))
                  : (((uint32_t)b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
}

std::vector<SentGap> gapsOf(const std::string &message)
{
    std::vector<SentGap> out;
    size_t offset = MIG_RTPS_HEADER_SIZE;
    while (offset + 4 <= message.size()) {
        const uint8_t id = (uint8_t)message[offset];
        const bool little = (message[offset + 1] & 1) != 0;
        const unsigned char *l = (const unsigned char *)message.data() + offset + 2;
        uint32_t length = little ? (uint32_t)(l[0] | (l[1] << 8)) : (uint32_t)((l[0] << 8) | l[1]);
        if (length == 0) {
            length = (uint32_t)(message.size() - offset - 4); /* the last submessage runs to the end */
        }
        if (id == 0x08 && offset + 4 + 28 <= message.size()) {
            const size_t body = offset + 4;
            SentGap gap;
            gap.readerId = word(message, body, false);
            gap.start = ((int64_t)(int32_t)word(message, body + 8, little) << 32) | word(message, body + 12, little);
            gap.lead = ((int64_t)(int32_t)word(message, body + 16, little) << 32) | word(message, body + 20, little);
            gap.numBits = word(message, body + 24, little);
            out.push_back(gap);
        }
        offset += 4 + length;
    }
    return out;
}

class SrWriterGapsTest : public SrWriterLocatorFixture {
protected:
    MIGGeneratorSample sampleAt(int64_t sn)
    {
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        return s;
    }
    COMMENDSrWriterServiceLocatorKey keyOf(const REDAWeakReference &d, int32_t multicast = 0)
    {
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.destination = d;
        key.multicast = multicast;
        return key;
    }
    /* Claims the locator record of the destination for the duration of a GAP call. */
    COMMENDSrWriterServiceLocatorRW *claimLocator(const REDAWeakReference &d, int32_t multicast = 0)
    {
        const COMMENDSrWriterServiceLocatorKey key = keyOf(d, multicast);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(locators, nullptr, &key));
        return (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
    }
};

TEST_F(SrWriterGapsTest, LazyGapClosesWhatTheLocatorSkipped)
{
    const REDAWeakReference d = destination(7900, 239);
    Reader r = reader(0xC00, 0, COMMEND_FILTER_INDEX_NONE, 1);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(COMMENDSrWriterService_assertMulticastLocator(service, &record, &kWriterKey, &ro, &rw, &r.ro, &r.rw, &d,
                                                              locators, worker));
    struct Case {
        int64_t sample;
        std::vector<int64_t> gap; /* start, lead; empty: none */
    };
    const Case cases[] = {{8, {}}, {7, {}}, {10, {8, 10}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        transport.sent.clear();
        COMMENDSrWriterServiceLocatorRW *l = claimLocator(d, 1);
        ASSERT_NE(nullptr, l);
        l->lastSnSent = {0, 7};
        const COMMENDSrWriterServiceLocatorKey key = keyOf(d, 1);
        const MIGGeneratorSample s = sampleAt(c.sample);
        ASSERT_TRUE(COMMENDSrWriterService_sendLazyGapIfNeeded(service, &kWriterKey, &rw, &key, l, readers, &s,
                                                               QEL_FALSE, worker));
        REDACursor_finishReadWriteArea(locators);
        if (c.gap.empty()) {
            EXPECT_TRUE(transport.sent.empty());
            continue;
        }
        ASSERT_EQ(1u, transport.sent.size());
        const std::vector<SentGap> gaps = gapsOf(transport.sent[0]);
        ASSERT_EQ(1u, gaps.size());
        EXPECT_EQ(0u, gaps[0].readerId); /* every reader of the multicast locator */
        EXPECT_EQ(c.gap[0], gaps[0].start);
        EXPECT_EQ(c.gap[1], gaps[0].lead);
        EXPECT_EQ(0u, gaps[0].numBits);
        EXPECT_EQ(1u, locator(d, 1).statisticsBlock.sentGap.total);
        EXPECT_EQ(1u, rw.statisticsBlock.sentGap.total);
    }
}

TEST_F(SrWriterGapsTest, SeventeenReadersOfAUnicastLocatorTakeThreeMessages)
{
    const REDAWeakReference d = destination(7901);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    std::vector<Reader> all;
    for (uint32_t i = 0; i < 17; ++i) {
        all.push_back(reader(0xD00 + i));
        ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &all.back().ro,
                                                                &all.back().rw, &d, locators, worker));
        ASSERT_TRUE(list(all.back(), record));
    }
    transport.sent.clear();
    COMMENDSrWriterServiceLocatorRW *l = claimLocator(d);
    ASSERT_NE(nullptr, l);
    const COMMENDSrWriterServiceLocatorKey key = keyOf(d);
    const REDASequenceNumber start = {0, 4};
    const MIGGeneratorSample end = sampleAt(6);
    ASSERT_TRUE(COMMENDSrWriterService_sendGapToLocator(service, &kWriterKey, &rw, &key, l, readers, QEL_FALSE, &start,
                                                        &end, worker));
    REDACursor_finishReadWriteArea(locators);
    ASSERT_EQ(3u, transport.sent.size());
    const size_t expected[] = {8, 8, 1};
    std::vector<uint32_t> readerIds;
    for (size_t m = 0; m < 3; ++m) {
        const std::vector<SentGap> gaps = gapsOf(transport.sent[m]);
        EXPECT_EQ(expected[m], gaps.size()) << m;
        for (const SentGap &g : gaps) {
            EXPECT_EQ(4, g.start);
            EXPECT_EQ(6, g.lead);
            readerIds.push_back(g.readerId);
        }
    }
    EXPECT_EQ(0xD00u, readerIds.front());
    EXPECT_EQ(0xD10u, readerIds.back());
    EXPECT_EQ(17u, rw.statisticsBlock.sentGap.total);
    EXPECT_EQ(17u, locator(d).statisticsBlock.sentGap.total);
    ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &all[16].reference));
    COMMENDSrWriterServiceRemoteReaderRW copy;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(readers, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
    EXPECT_EQ(1u, copy.statisticsBlock.counters[12].total);
}

TEST_F(SrWriterGapsTest, AReaderGoneMeanwhileLeavesTheLocatorsListSilently)
{
    const REDAWeakReference d = destination(7902);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    Reader a = reader(0xE00), b = reader(0xE01);
    for (Reader *r : {&a, &b}) {
        ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &r->ro, &r->rw,
                                                                &d, locators, worker));
        ASSERT_TRUE(list(*r, record));
    }
    standOn(a);
    ASSERT_TRUE(REDACursor_removeRecord(readers, nullptr, nullptr));
    transport.sent.clear();
    SrWriterLogCapture log;
    COMMENDSrWriterServiceLocatorRW *l = claimLocator(d);
    ASSERT_NE(nullptr, l);
    const COMMENDSrWriterServiceLocatorKey key = keyOf(d);
    const REDASequenceNumber start = {0, 2};
    ASSERT_TRUE(COMMENDSrWriterService_sendGapToLocator(service, &kWriterKey, &rw, &key, l, readers, QEL_FALSE, &start,
                                                        nullptr, worker));
    EXPECT_EQ(1, l->remoteReaderList.size);
    REDACursor_finishReadWriteArea(locators);
    ASSERT_EQ(1u, transport.sent.size());
    const std::vector<SentGap> gaps = gapsOf(transport.sent[0]);
    ASSERT_EQ(1u, gaps.size());
    EXPECT_EQ(0xE01u, gaps[0].readerId);
    EXPECT_EQ(3, gaps[0].lead); /* no end sample: the single number */
    EXPECT_FALSE(log.contains("!"));
}

TEST_F(SrWriterGapsTest, GapToOneReaderOpensAMessageOnlyWhenAsked)
{
    const REDAWeakReference d = destination(7903);
    Reader r = reader(0xF00);
    COMMENDSrWriterServiceRemoteReaderKey key;
    memset(&key, 0, sizeof(key));
    key.localObjectId = kWriter;
    key.remoteGuid[3] = 0xF00;
    const MIGRtpsGuid guid = {{0, 0, 0}, 0xF00};
    struct Case {
        int64_t start, end;
        size_t messages;
    };
    const Case cases[] = {{5, 5, 0}, {5, 9, 1}};
    for (const Case &c : cases) {
        transport.sent.clear();
        QELBool begun = QEL_FALSE;
        int32_t bytes = -1;
        const REDASequenceNumber start = REDASequenceNumber_fromInt64(c.start);
        const REDASequenceNumber end = REDASequenceNumber_fromInt64(c.end);
        const QELNtpTime now = {1, 0};
        ASSERT_TRUE(COMMENDSrWriterService_sendGapToRR(service, &bytes, &begun, &start, &end, 1, &d, &key, &rw, &guid,
                                                       &r.rw, locators, &now, worker));
        if (begun) {
            ASSERT_TRUE(MIGGenerator_finishMessage(generator, worker));
        }
        ASSERT_EQ(c.messages, transport.sent.size());
        if (c.messages == 0) {
            EXPECT_FALSE(begun);
            EXPECT_EQ(-1, bytes);
            continue;
        }
        EXPECT_GT(bytes, 0);
        const std::vector<SentGap> gaps = gapsOf(transport.sent[0]);
        ASSERT_EQ(1u, gaps.size());
        EXPECT_EQ(0xF00u, gaps[0].readerId);
        EXPECT_EQ(5, gaps[0].start);
        EXPECT_EQ(9, gaps[0].lead);
        EXPECT_EQ(1u, r.rw.statisticsBlock.counters[12].total);
        EXPECT_EQ((uint64_t)bytes, rw.statisticsBlock.sentGapBytes.total);
    }
}

} // namespace
