#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "cdr/Md5.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "support/ManualClock.h"

namespace {

/* The plug-in's samples live in its own store, as a real plug-in's pool does past the queue's deletion. */
uint32_t g_receiveSamples[64][3];
int g_receiveNext = 0;

void *ReceiveTest_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_receiveNext < 64 ? g_receiveSamples[g_receiveNext++] : nullptr;
}

void ReceiveTest_returnSample(PRESTypePluginEndpointData, void *, void *)
{
    ++g_psQueueTestType.returned;
}

/* Little-endian wire bytes. */
struct Bytes {
    std::vector<unsigned char> data;
    Bytes &u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes &u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes &u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes &parameter(uint16_t id, std::vector<uint32_t> words, uint16_t extra = 0)
    {
        u16(id).u16(static_cast<uint16_t>(words.size() * 4 + extra));
        for (uint32_t w : words) {
            u32(w);
        }
        for (uint16_t i = 0; i < extra; ++i) {
            u8(0);
        }
        return *this;
    }
    /* A GUID parameter: 16 octets in network order. */
    Bytes &guid(uint16_t id, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        u16(id).u16(16);
        for (uint32_t w : {a, b, c, d}) {
            u8(w >> 24).u8((w >> 16) & 0xFF).u8((w >> 8) & 0xFF).u8(w & 0xFF);
        }
        return *this;
    }
    /* ORIGINAL_WRITER_INFO: the GUID, then sequence number 0. */
    Bytes &originalWriter(uint32_t host)
    {
        u16(0x0061).u16(24);
        for (uint32_t w : {host, 0u, 0u, 1u}) {
            u8(w >> 24).u8((w >> 16) & 0xFF).u8((w >> 8) & 0xFF).u8(w & 0xFF);
        }
        return u32(0).u32(0);
    }
    /* STATUS_INFO: its word most significant octet first, whatever the message's byte order. */
    Bytes &statusInfo(uint32_t w)
    {
        return u16(0x0071).u16(4).u8(w >> 24).u8((w >> 16) & 0xFF).u8((w >> 8) & 0xFF).u8(w & 0xFF);
    }
    Bytes &sentinel() { return u16(1).u16(0); }
};

/* What a take returns: each sample's first word, in order. */
std::vector<uint32_t> takeAll(PRESPsReaderQueue *queue)
{
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    uint32_t mask = 0;
    std::vector<uint32_t> words;
    if (!PRESPsReaderQueue_take(queue, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF, 0xFFFF,
                                0xFFFF, -1, &mask, nullptr)) {
        return words;
    }
    for (int32_t i = 0; i < valueCount; ++i) {
        words.push_back(static_cast<uint32_t *>(values[i])[0]);
    }
    PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, nullptr);
    return words;
}

class PsReaderQueueReceiveTest : public PsReaderQueueTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        g_receiveNext = 0;
        plugin_.get_sample = ReceiveTest_getSample;
        plugin_.return_sample = ReceiveTest_returnSample;
        plugin_.deserialize = PsTriple_deserialize;
        property_.readerGuid.prefix.hostId = 0x77;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property_.history.kind = 1;
    }
    void start()
    {
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = 1;
        s.remoteWriterGuid.objectId = 0x102;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        writer_ = PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writer_, nullptr);
    }
    /* start() with room for two query conditions, holding the samples 1 to 3. */
    void startHoldingThree()
    {
        property_.maxQueryConditionFilters = 2;
        start();
        for (uint32_t sn = 1; sn <= 3; ++sn) {
            EXPECT_TRUE(newData(data(sn, nullptr)));
        }
    }
    /* Installs evaluate (with its context) in query slot 1, into changes cleared first. */
    void installInSlotOne(void *context, PRESPsReaderQueueQueryEvaluateFunction evaluate,
                          PRESReaderQueueQueryConditionChanges *changes)
    {
        memset(changes, 0, sizeof(*changes));
        PRESPsReaderQueue_setQueryCondition(queue_, 1, context, nullptr, evaluate, nullptr, nullptr, nullptr, QEL_FALSE,
                                            changes);
    }
    /* start() with the plug-in of serialized data, whose samples are the payloads kept as received. */
    void startKeepingPayloads();
    /* The queue and its writers' queues gone, before a case starts another or at the end. */
    void deleteQueue()
    {
        if (queue_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
            queue_ = nullptr;
        }
    }
    void TearDown() override { deleteQueue(); }
    /* Takes everything, which is taken, and checks that the queue and its writer's queue hold nothing after. */
    void expectTakesLeavingNothing(const std::vector<uint32_t> &taken)
    {
        EXPECT_EQ(taken, takeAll(queue_));
        EXPECT_EQ(0, queue_->cachedSampleCount);
        EXPECT_EQ(0, queue_->remoteWriterSampleCount);
    }
    /* A little-endian DATA of one payload of three words, its inline QoS given. */
    COMMENDReceivedSample data(uint32_t sn, const Bytes *inlineQos, uint16_t vendor = 0x0101)
    {
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = {0, sn};
        r.sample.flags = 0x1 | 0x4 | (inlineQos != nullptr ? 0x2 : 0);
        payload_ = Bytes().u8(0).u8(1).u16(0).u32(sn).u32(2).u32(3);
        r.sample.data.pointer = reinterpret_cast<char *>(payload_.data.data());
        r.sample.data.length = static_cast<int32_t>(payload_.data.size());
        if (inlineQos != nullptr) {
            r.sample.inlineQos.pointer = reinterpret_cast<char *>(const_cast<unsigned char *>(inlineQos->data.data()));
            r.sample.inlineQos.length = static_cast<int32_t>(inlineQos->data.size());
        }
        r.writerGuid.prefix.hostId = 1;
        r.writerGuid.objectId = 0x102;
        r.vendorId = vendor;
        return r;
    }
    /* The started writer's sample sn, received in order at 1 s with the inline QoS given; what it lost is added up. */
    QELBool sendInOrder(uint32_t sn, const Bytes *qos, int32_t *lost = nullptr)
    {
        const REDASequenceNumber first = {0, sn};
        const REDASequenceNumber next = {0, sn + 1};
        const QELNtpTime now = {1, 0};
        COMMENDReceivedSample r = data(sn, qos);
        const QELBool result = PRESPsReaderQueue_newData(
            queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_, &qosMask_, writer_, &first, &next,
            QEL_TRUE, &r, nullptr, nullptr, 0, -1, &now, &now, &mask_, nullptr, nullptr);
        if (lost != nullptr) {
            *lost += lost_;
        }
        return result;
    }
    /* A second writer (host 2) of the started writer's virtual writer. */
    PRESPsReaderQueueRemoteWriterQueue *redundantWriter()
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = 2;
        s.remoteWriterGuid.objectId = 0x102;
        s.virtualWriterGuid = writer_->virtualWriterGuid;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /* The inline QoS of a DATA into a fresh entry: the result, the entry kept for checks. */
    QELBool storeInlineQos(const Bytes &qos, uint16_t vendor = 0x0101)
    {
        COMMENDReceivedSample r = data(1, &qos, vendor);
        int32_t reason = 0;
        entry_ = PRESPsReaderQueue_getQueueEntry(queue_, &reason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
        EXPECT_NE(entry_, nullptr);
        return PRESPsReaderQueue_storeInlineQos(&r, nullptr, entry_, queue_, writer_);
    }
    void releaseEntry()
    {
        PRESPsReaderQueue_returnQueueEntry(queue_, entry_);
        entry_ = nullptr;
    }
    QELBool newData(const COMMENDReceivedSample &r) { return newDataBetween(r, 0, 0); }
    /*
     * As newData, the protocol's lowest number not yet received before the arrival and after it given, and for a
     * reliable writer the number of samples its protocol holds.
     */
    QELBool newDataBetween(const COMMENDReceivedSample &r, uint32_t firstRelevant, uint32_t nextRelevant,
                           int32_t held = -1)
    {
        const REDASequenceNumber first = {0, firstRelevant};
        const REDASequenceNumber next = {0, nextRelevant};
        const QELNtpTime now = {1, 0};
        return PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                         &qosMask_, writer_, &first, &next, QEL_TRUE, &r, nullptr, nullptr, 0, held,
                                         &now, &now, &mask_, nullptr, nullptr);
    }
    /* The sample-information block of a batch: its length word, then each sample's record. */
    Bytes batchInfo(const std::vector<Bytes> &records)
    {
        Bytes body;
        for (const Bytes &b : records) {
            body.data.insert(body.data.end(), b.data.begin(), b.data.end());
        }
        Bytes block;
        block.u32(static_cast<uint32_t>(body.data.size()));
        block.data.insert(block.data.end(), body.data.begin(), body.data.end());
        return block;
    }
    COMMENDReceivedSample batch(const Bytes &info, int32_t count)
    {
        COMMENDReceivedSample r = data(10, nullptr);
        info_ = info;
        payload_ = Bytes().u8(0).u8(1).u16(0);
        for (int32_t i = 0; i < count; ++i) {
            payload_.u32(100 + i).u32(0).u32(0);
        }
        r.sample.data.pointer = reinterpret_cast<char *>(payload_.data.data());
        r.sample.data.length = static_cast<int32_t>(payload_.data.size());
        r.sample.secondSn = {0, 20};
        r.sample.batchSampleCount = count;
        r.sample.sampleInfo.pointer = reinterpret_cast<char *>(info_.data.data());
        r.sample.sampleInfo.length = static_cast<int32_t>(info_.data.size());
        r.sample.sourceTimestamp = {50, 0};
        r.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
        return r;
    }
    /* A batch whose samples' first words are those given (a batch's first words are 100 on otherwise). */
    COMMENDReceivedSample batchOfWords(const std::vector<uint32_t> &words)
    {
        const int32_t count = (int32_t)words.size();
        COMMENDReceivedSample r =
            batch(batchInfo(std::vector<Bytes>(count, Bytes().u8(0).u8(0x8).u16(4).u32(12))), count);
        for (int32_t i = 0; i < count; ++i) {
            for (int octet = 0; octet < 4; ++octet) {
                payload_.data[4 + 12 * i + octet] = (unsigned char)(words[i] >> (8 * octet));
            }
        }
        return r;
    }
    /* A fresh queue of at most three samples, its kinds given, whose content filter is the one given. */
    void startFiltered(int32_t reliability, int32_t historyKind, bool serialized,
                       const PRESPsReaderQueueContentFilter &filter)
    {
        g_receiveNext = 0;
        property_.reliability.kind = reliability;
        property_.history.kind = historyKind;
        property_.history.depth = 8;
        property_.sampleAllocation = {1, 3, 0};
        property_.filterOnSerializedOnly = serialized ? QEL_TRUE : QEL_FALSE;
        start();
        filter_ = filter;
        PRESPsReaderQueue_setContentFilter(queue_, &filter_);
    }
    PRESPsReaderQueueContentFilter filter_ = {};
    /* A queue given this clock reads it until its writers are released in TearDown. */
    ManualClock clock_{5};
    PRESPsReaderQueue *queue_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writer_ = nullptr;
    PRESPsReaderQueueEntry *entry_ = nullptr;
    Bytes payload_;
    Bytes info_;
    QELBool available_ = QEL_FALSE;
    int32_t lost_ = 0, lostReason_ = 0, rejected_ = 0, rejectedReason_ = 0;
    uint32_t qosMask_ = 0, mask_ = 0;
};

TEST_F(PsReaderQueueReceiveTest, InlineQosWalksByDeclaredLengthsAndStopsWhereItMust)
{
    start();
    struct Case {
        const char *name;
        Bytes qos;
        QELBool result;
        const char *message;
    };
    std::vector<Case> cases;
    cases.push_back({"last parameter ends at the length without sentinel", Bytes().parameter(0x0056, {0, 7}), QEL_FALSE,
                     "sentinel not found in inline params\n"});
    /*
     * Two one-octet key hashes pad the headers after them to even offsets, so the directed write that follows
     * starts two octets later than the declared lengths add up to and would end one octet past the list.
     */
    cases.push_back({"a value that padding pushes past the list",
                     Bytes()
                         .u16(0x0070)
                         .u16(1)
                         .u8(0)
                         .u8(0)
                         .u16(0x0070)
                         .u16(1)
                         .u8(0)
                         .u8(0)
                         .u16(0x0057)
                         .u16(16)
                         .u32(1)
                         .u32(2)
                         .u32(3)
                         .u8(4)
                         .u8(0)
                         .u8(0),
                     QEL_FALSE, "sentinel not found in inline params\n"});
    cases.push_back({"must-understand unknown id", Bytes().parameter(0x4FFF, {1}).sentinel(), QEL_FALSE,
                     "!dropping message due to incompatible inline QoS\n"});
    cases.push_back({"plain unknown id", Bytes().parameter(0x0FFF, {1}).parameter(0x0056, {0, 7}).sentinel(), QEL_TRUE,
                     "!ignoring unknown inline QoS\n"});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderQueueLog log;
        EXPECT_EQ(storeInlineQos(c.qos), c.result);
        EXPECT_TRUE(log.contains(c.message));
        if (c.result) {
            /* The walk went on past the unknown parameter. */
            EXPECT_EQ(entry_->coherentSetSn.low, 7u);
            EXPECT_EQ(entry_->inlineQosMask, PRES_PS_READER_QUEUE_QOS_COHERENT_SET);
        }
        releaseEntry();
    }
}

TEST_F(PsReaderQueueReceiveTest, APaddedParameterDoesNotDisturbTheNextAndDirectedWritesSelectTheReader)
{
    start();
    struct Case {
        uint32_t directedHost;
        QELBool forThisReader;
    };
    for (const Case &c : {Case{0, QEL_TRUE}, Case{0x77, QEL_TRUE}, Case{0x78, QEL_FALSE}}) {
        SCOPED_TRACE(c.directedHost);
        /* The coherent set declares four octets of padding its reader does not read. */
        Bytes qos = Bytes().parameter(0x0056, {0, 9}, 4).parameter(0x0057, {c.directedHost, 0, 0, 0}).sentinel();
        EXPECT_TRUE(storeInlineQos(qos));
        EXPECT_EQ(entry_->coherentSetSn.low, 9u);
        EXPECT_EQ(entry_->isForThisReader, c.forThisReader);
        releaseEntry();
    }
}

/* The writer's filter verdict for this reader is the bit of our signature's position in the bitmap. */
TEST_F(PsReaderQueueReceiveTest, ContentFilterInfoGivesTheWritersVerdictForOurSignature)
{
    static const uint32_t ours[4] = {0x11, 0x22, 0x33, 0x44};
    PRESPsReaderQueueContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.signature = ours;
    start();
    PRESPsReaderQueue_setContentFilter(queue_, &filter);
    struct Case {
        const char *name;
        std::vector<uint32_t> info;
        QELBool stored;
        int32_t verdict;
    };
    const Case cases[] = {
        {"ours second, its bit set", {1, 0x40000000u, 2, 9, 9, 9, 9, 0x11, 0x22, 0x33, 0x44}, QEL_TRUE, 1},
        {"ours second, its bit clear", {1, 0x80000000u, 2, 9, 9, 9, 9, 0x11, 0x22, 0x33, 0x44}, QEL_TRUE, 2},
        {"ours not listed", {1, 0xFFFFFFFFu, 1, 9, 9, 9, 9}, QEL_TRUE, 0},
        {"two bitmap words", {2, 0, 0, 0}, QEL_FALSE, 0},
        {"ours first of more than the parameter holds", {1, 0x80000000u, 3, 0x11, 0x22, 0x33, 0x44, 7}, QEL_TRUE, 1},
        {"too short for its signature", {1, 0x80000000u, 2, 9, 9}, QEL_FALSE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        /* The coherent set after it is read whatever the verdict. */
        const Bytes qos = Bytes().parameter(0x0055, c.info).parameter(0x0056, {0, 4}).sentinel();
        EXPECT_EQ(c.stored, storeInlineQos(qos));
        EXPECT_EQ(c.verdict, entry_->filterResult);
        EXPECT_EQ(PRES_PS_READER_QUEUE_QOS_CONTENT_FILTER_INFO | PRES_PS_READER_QUEUE_QOS_COHERENT_SET,
                  entry_->inlineQosMask);
        EXPECT_EQ(4u, entry_->coherentSetSn.low);
        releaseEntry();
    }
    /* A filter without a signature takes no verdict from the writer. */
    filter.signature = nullptr;
    EXPECT_TRUE(storeInlineQos(Bytes().parameter(0x0055, cases[0].info).sentinel()));
    EXPECT_EQ(0, entry_->filterResult);
    releaseEntry();
}

/* The writer's QoS parameters a DATA may carry inline: marked, and the lifespan taken over by the writer's queue. */
TEST_F(PsReaderQueueReceiveTest, InlineWriterQosIsMarkedAndALifespanBecomesTheWritersOwn)
{
    start();
    const Bytes qos = Bytes()
                          .parameter(0x0006, {5})
                          .parameter(0x0023, {2, 0})
                          .parameter(0x0027, {0, 0x1000})
                          .parameter(0x0029, {0})
                          .parameter(0x002b, {30, 0})
                          .originalWriter(0xA)
                          .sentinel();
    ASSERT_TRUE(storeInlineQos(qos));
    EXPECT_EQ(PRES_PS_READER_QUEUE_QOS_OWNERSHIP_STRENGTH | PRES_PS_READER_QUEUE_QOS_DEADLINE |
                  PRES_PS_READER_QUEUE_QOS_LATENCY_BUDGET | PRES_PS_READER_QUEUE_QOS_PARTITION |
                  PRES_PS_READER_QUEUE_QOS_LIFESPAN,
              entry_->inlineQosMask);
    EXPECT_EQ(30, entry_->lifespan.sec);
    EXPECT_EQ(30, writer_->lifespan.sec);
    EXPECT_TRUE(queue_->hasExpiringEntries);
    EXPECT_EQ(0xAu, entry_->originalVirtualWriterGuid.prefix.hostId);
    EXPECT_EQ(1u, entry_->originalVirtualWriterGuid.objectId);
    releaseEntry();
}

TEST_F(PsReaderQueueReceiveTest, OwnParameterIdsAreReadOnlyFromThisSystemsParticipants)
{
    start();
    const Bytes qos = Bytes().guid(0x8011, 5, 6, 7, 8).parameter(0x8020, {0x11, 0x22}).sentinel();
    {
        EXPECT_TRUE(storeInlineQos(qos, 0x0101));
        EXPECT_EQ(entry_->sourceGuid.prefix.hostId, 5u);
        EXPECT_EQ(entry_->sourceGuid.objectId, 8u);
        EXPECT_EQ(entry_->embeddedSample.sampleInfoExtension[0], reinterpret_cast<void *>(0x11));
        EXPECT_EQ(entry_->embeddedSample.sampleInfoExtension[1], reinterpret_cast<void *>(0x22));
        releaseEntry();
    }
    {
        ReaderQueueLog log;
        EXPECT_TRUE(storeInlineQos(qos, 0x0103));
        EXPECT_TRUE(log.contains("!ignoring unknown inline QoS\n"));
        /* Another vendor's ids mean something else: the source stays the writer's. */
        EXPECT_EQ(entry_->sourceGuid.prefix.hostId, 1u);
        EXPECT_EQ(entry_->embeddedSample.sampleInfoExtension[0], nullptr);
        releaseEntry();
    }
}

/* A sample past its writer's lifespan when the reader reads is neither read nor kept; a younger one is read. */
TEST_F(PsReaderQueueReceiveTest, ASampleWhoseLifespanEndedBeforeTheReadIsDropped)
{
    start();
    queue_->participantClock = &clock_.parent;
    writer_->lifespan = {2, 0};
    const REDASequenceNumber zero = {0, 0};
    for (const int32_t at : {1, 4}) {
        const QELNtpTime now = {at, 0};
        COMMENDReceivedSample r = data(static_cast<uint32_t>(at), nullptr);
        ASSERT_TRUE(PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                              &qosMask_, writer_, &zero, &zero, QEL_TRUE, &r, nullptr, nullptr, 0, -1,
                                              &now, &now, &mask_, nullptr, nullptr));
    }
    EXPECT_EQ(std::vector<uint32_t>{4}, takeAll(queue_));
    EXPECT_EQ(0, queue_->cachedSampleCount);
    EXPECT_EQ(nullptr, queue_->entryListHead);
    EXPECT_EQ(2, g_psQueueTestType.returned);
}

/*
 * A sample answering a TopicQuery is for the queue of that query only: the queue of another query, and the reader's
 * own queue, drop it without counting it lost.
 */
TEST_F(PsReaderQueueReceiveTest, ATopicQueryAnswerReachesOnlyTheQueueOfItsQuery)
{
    const uint8_t query[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 0xC7};
    const struct {
        const char *name;
        bool queryQueue;   /* the queue serves the query above, else it is the reader's own */
        bool answer;       /* the sample carries a TopicQuery GUID */
        uint32_t objectId; /* of the GUID the sample answers */
        bool readable;
    } cases[] = {
        {"the query's answer", true, true, 0x1C7, true},
        {"another query's answer", true, true, 0x2C7, false},
        {"an answer in the reader's own queue", false, true, 0x1C7, false},
        {"a live sample in the reader's own queue", false, false, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        memset(&property_.topicQueryGuid, 0, sizeof(property_.topicQueryGuid));
        if (c.queryQueue) {
            memcpy(&property_.topicQueryGuid, query, sizeof(query));
        }
        start();
        const Bytes qos = Bytes().guid(0x8013, 1, 2, 3, c.objectId).sentinel();
        available_ = QEL_FALSE;
        EXPECT_TRUE(newData(data(1, c.answer ? &qos : nullptr)));
        EXPECT_EQ(c.readable, available_ != QEL_FALSE);
        EXPECT_EQ(0, lost_);
        EXPECT_EQ(0, rejected_);
        EXPECT_EQ(c.readable ? 1 : 0, queue_->cachedSampleCount);
        EXPECT_EQ(c.readable ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}, takeAll(queue_));
        EXPECT_EQ(0, queue_->cachedSampleCount);
        deleteQueue();
    }
}

TEST_F(PsReaderQueueReceiveTest, ABatchSplitsWhereTheOriginalWriterChangesAndSamplesInheritTimes)
{
    start();
    /* Samples 0, 1 and 3 of writer A, 2 of writer B; sample 1 has its own time, 2 an SN offset of 3. */
    auto record = [](uint8_t flags, uint32_t writerHost, std::vector<uint32_t> extra) {
        /* The inline QoS follows the size word and the optional fields, which its offset counts. */
        Bytes b = Bytes().u8(0).u8(flags | 0x8 | 0x2).u16(static_cast<uint16_t>(4 + extra.size() * 4)).u32(12);
        for (uint32_t w : extra) {
            b.u32(w);
        }
        return b.originalWriter(writerHost).sentinel();
    };
    std::vector<Bytes> records;
    records.push_back(record(0, 0xA, {}));
    records.push_back(record(0x1, 0xA, {60, 0x80000000u}));
    records.push_back(record(0x4, 0xB, {3}));
    records.push_back(record(0, 0xA, {}));
    COMMENDReceivedSample r = batch(batchInfo(records), 4);
    REDAInlineList entries;
    REDAInlineList_init(&entries);
    int32_t fresh = 0;
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsReaderQueue_storeSampleToEntry(&fresh, &entries, queue_, &reason, writer_, &r, nullptr, nullptr,
                                                     0, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE));
    EXPECT_EQ(fresh, 4);
    ASSERT_EQ(REDAInlineList_getSize(&entries), 3);
    const int expectedSamples[3] = {2, 1, 1};
    const uint32_t expectedWriter[3] = {0xA, 0xB, 0xA};
    std::vector<PRESReaderQueueSample *> samples;
    int index = 0;
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&entries); n != nullptr; n = REDAInlineListNode_getNext(n)) {
        PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(n);
        EXPECT_EQ(entry->batchPartIndex, index);
        EXPECT_EQ(REDAInlineList_getSize(&entry->sampleList.list), expectedSamples[index]);
        EXPECT_EQ(entry->originalVirtualWriterGuid.prefix.hostId, expectedWriter[index]);
        for (REDAInlineListNode *s = REDAInlineList_getFirst(&entry->sampleList.list); s != nullptr;
             s = REDAInlineListNode_getNext(s)) {
            samples.push_back(reinterpret_cast<PRESReaderQueueSample *>(s));
        }
        ++index;
    }
    ASSERT_EQ(samples.size(), 4u);
    const uint32_t expectedSn[4] = {20, 21, 24, 25};
    const int32_t expectedSeconds[4] = {50, 60, 60, 60};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i]->writerSn.low, expectedSn[i]);
        EXPECT_EQ(samples[i]->sourceTimestamp.sec, expectedSeconds[i]);
        EXPECT_EQ(static_cast<uint32_t *>(samples[i]->data)[0], 100u + i);
    }
    EXPECT_EQ(queue_->cachedSampleCount, 4);
    PRESPsReaderQueue_releaseEntryList(queue_, &entries, nullptr, nullptr);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
    EXPECT_EQ(g_psQueueTestType.returned, 4);
}

TEST_F(PsReaderQueueReceiveTest, SampleInformationPastTheAnnouncedCountIsNotStored)
{
    start();
    std::vector<Bytes> records(3, Bytes().u8(0).u8(0x8).u16(4).u32(12));
    COMMENDReceivedSample r = batch(batchInfo(records), 3);
    r.sample.batchSampleCount = 2;
    EXPECT_TRUE(newData(r));
    EXPECT_EQ(queue_->cachedSampleCount, 2);
    EXPECT_EQ(queue_->entrySampleCount, 2);
}

TEST_F(PsReaderQueueReceiveTest, ABatchLargerThanTheWriterLimitIsCountedLostAndRejected)
{
    property_.maxSamplesPerRemoteWriter = 4;
    start();
    std::vector<Bytes> records(5, Bytes().u8(0).u8(0x8).u16(4).u32(12));
    COMMENDReceivedSample r = batch(batchInfo(records), 5);
    ReaderQueueLog log;
    EXPECT_TRUE(newData(r));
    EXPECT_EQ(lost_, 5);
    EXPECT_EQ(rejected_, 5);
    EXPECT_EQ(lostReason_, 6);
    EXPECT_EQ(rejectedReason_, 6);
    EXPECT_TRUE(log.contains("Batch rejected. The number of samples in the batch, 5, exceeds the DataReader's "
                             "max_samples_per_remote_writer resource limit, 4\n"));
    EXPECT_EQ(queue_->cachedSampleCount, 0);
}

/*
 * Under coherent access a best-effort writer's sample that belongs to a coherent set is refused, uncounted, and
 * nothing of it stays; outside a set, or without coherent access, it is read at once.
 */
TEST_F(PsReaderQueueReceiveTest, ABestEffortSampleOfACoherentSetIsRefusedUnderCoherentAccess)
{
    const Bytes inSet = Bytes().parameter(0x0056, {0, 7}).sentinel();
    const struct {
        const char *name;
        QELBool coherentAccess;
        bool inSet;
        QELBool accepted;
    } cases[] = {
        {"in a set, coherent access", QEL_TRUE, true, QEL_FALSE},
        {"in no set, coherent access", QEL_TRUE, false, QEL_TRUE},
        {"in a set, no coherent access", QEL_FALSE, true, QEL_TRUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        property_.presentation.coherentAccess = c.coherentAccess;
        start();
        EXPECT_EQ(c.accepted, newData(data(1, c.inSet ? &inSet : nullptr)));
        EXPECT_EQ(c.accepted, available_);
        EXPECT_EQ(0, rejected_);
        EXPECT_EQ(0, lost_);
        EXPECT_EQ(c.accepted ? 1 : 0, queue_->cachedSampleCount);
        EXPECT_EQ(c.accepted ? 1 : 0, queue_->remoteWriterSampleCount);
        deleteQueue();
    }
}

TEST_F(PsReaderQueueReceiveTest, ABestEffortSampleIsReadableAtOnceAndAFullKeepAllQueueRefuses)
{
    property_.sampleAllocation = {1, 2, 0};
    start();
    EXPECT_TRUE(newData(data(1, nullptr)));
    EXPECT_TRUE(available_);
    EXPECT_TRUE(newData(data(2, nullptr)));
    EXPECT_FALSE(newData(data(3, nullptr)));
    EXPECT_EQ(rejected_, 1);
    EXPECT_EQ(rejectedReason_, 2);
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    ASSERT_EQ(valueCount, 2);
    EXPECT_EQ(static_cast<uint32_t *>(values[0])[0], 1u);
    EXPECT_EQ(static_cast<uint32_t *>(values[1])[0], 2u);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
}

/*
 * A batch into a KEEP_LAST queue that max_samples keeps full: the batch's samples push the oldest out, one for
 * each, and arrive whole, each with its own payload.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchIntoAFullKeepLastQueuePushesOutOneOldSampleForEachOfItsOwn)
{
    const struct {
        int32_t batchSamples;
        std::vector<uint32_t> taken;
    } cases[] = {{1, {1, 2, 100}}, {2, {2, 100, 101}}, {3, {100, 101, 102}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.batchSamples);
        g_receiveNext = 0;
        property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
        property_.history.depth = 8;
        property_.sampleAllocation = {1, 3, 0};
        start();
        ASSERT_TRUE(newData(data(1, nullptr)));
        ASSERT_TRUE(newData(data(2, nullptr)));
        std::vector<Bytes> records(c.batchSamples, Bytes().u8(0).u8(0x8).u16(4).u32(12));
        EXPECT_TRUE(newData(batch(batchInfo(records), c.batchSamples)));
        EXPECT_EQ(0, rejected_);
        EXPECT_EQ(0, lost_);
        EXPECT_LE(queue_->cachedSampleCount, 3);
        expectTakesLeavingNothing(c.taken);
        deleteQueue();
    }
}

/*
 * A batch sample whose payload cannot be read is dropped alone, whether the batch is built in one pass or, in a
 * full KEEP_LAST queue, first counted and then stored.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchSampleThatCannotBeDeserializedIsNeverReadable)
{
    const struct {
        bool full;
        std::vector<uint32_t> taken;
    } cases[] = {{false, {100}}, {true, {2, 100}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full);
        g_receiveNext = 0;
        property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
        property_.history.depth = 8;
        property_.sampleAllocation = {1, 3, 0};
        start();
        if (c.full) {
            ASSERT_TRUE(newData(data(1, nullptr)));
            ASSERT_TRUE(newData(data(2, nullptr)));
        }
        /* The second sample's four octets are too few for the type's three words. */
        const std::vector<Bytes> records = {Bytes().u8(0).u8(0x8).u16(4).u32(12), Bytes().u8(0).u8(0x8).u16(4).u32(4)};
        EXPECT_TRUE(newData(batch(batchInfo(records), 2)));
        EXPECT_EQ(static_cast<int32_t>(c.taken.size()), queue_->cachedSampleCount);
        EXPECT_EQ(static_cast<int32_t>(c.taken.size()), queue_->remoteWriterSampleCount);
        expectTakesLeavingNothing(c.taken);
        deleteQueue();
    }
}

/*
 * A reliable writer's sample that cannot be read is dropped, and the samples that came before it and waited for it
 * go to the reader with it: they waited only for that number, which will not come again.
 */
TEST_F(PsReaderQueueReceiveTest, AnUnreadableSampleAtTheGapLetsTheSamplesThatWaitedForItIn)
{
    const struct {
        const char *name;
        int32_t historyKind;
    } cases[] = {{"keep last", PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST}, {"keep all", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.history.kind = c.historyKind;
        property_.history.depth = 8;
        start();
        /* Numbers 2 and 3 come first, behind the hole at 1. */
        for (uint32_t sn : {2u, 3u}) {
            EXPECT_TRUE(newDataBetween(data(sn, nullptr), 1, 1));
            EXPECT_FALSE(available_);
        }
        /* Number 1's four octets are too few for the type's three words. */
        COMMENDReceivedSample unreadable = data(1, nullptr);
        unreadable.sample.data.length = 8;
        EXPECT_TRUE(newDataBetween(unreadable, 1, 4)) << "dropped, not refused: a reliable writer would send it again";
        EXPECT_TRUE(available_);
        EXPECT_EQ((std::vector<uint32_t>{2, 3}), takeAll(queue_));
        EXPECT_TRUE(newDataBetween(data(4, nullptr), 4, 5));
        EXPECT_EQ((std::vector<uint32_t>{4}), takeAll(queue_));
        deleteQueue();
    }
}

/* A copy of a sample another writer of the same virtual writer delivered does not push older samples out. */
TEST_F(PsReaderQueueReceiveTest, ARedundantCopyInAFullKeepLastQueueLeavesItsSamples)
{
    property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
    property_.history.depth = 2;
    property_.sampleAllocation = {1, 2, 0};
    property_.virtualWriterMode = 1;
    property_.maxRemoteWritersPerSample = 4;
    start();
    ASSERT_NE(nullptr, queue_->virtualWriterList);
    PRESPsReaderQueueRemoteWriterQueue *first = writer_;
    PRESPsReaderQueueRemoteWriterQueue *second = redundantWriter();
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(first->virtualWriter, second->virtualWriter);
    EXPECT_TRUE(newData(data(1, nullptr)));
    EXPECT_TRUE(newData(data(2, nullptr)));
    ASSERT_EQ(2, queue_->entrySampleCount);

    writer_ = second;
    COMMENDReceivedSample copy = data(2, nullptr);
    copy.writerGuid.prefix.hostId = 2;
    available_ = QEL_FALSE;
    lost_ = 0;
    EXPECT_TRUE(newData(copy));
    writer_ = first;
    EXPECT_FALSE(available_);
    EXPECT_EQ(0, lost_);
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    ASSERT_EQ(2, valueCount) << "sample 1 was not pushed out";
    EXPECT_EQ(1u, static_cast<uint32_t *>(values[0])[0]);
    EXPECT_EQ(2u, static_cast<uint32_t *>(values[1])[0]);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
}

/*
 * A redundant writer's batch into a full KEEP_LAST queue, two of its three samples delivered already by the other
 * writer: only the new one counts against the limit and pushes one old sample out; the copies are not stored again.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchOfMostlyRedundantCopiesPushesOutOnlyForItsNewSample)
{
    property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
    property_.history.depth = 8;
    property_.sampleAllocation = {1, 2, 0};
    property_.virtualWriterMode = 1;
    property_.maxRemoteWritersPerSample = 4;
    start();
    PRESPsReaderQueueRemoteWriterQueue *first = writer_;
    PRESPsReaderQueueRemoteWriterQueue *second = redundantWriter();
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(newData(data(10, nullptr)));
    ASSERT_TRUE(newData(data(11, nullptr)));
    writer_ = second;
    std::vector<Bytes> records(3, Bytes().u8(0).u8(0x8).u16(4).u32(12));
    COMMENDReceivedSample r = batch(batchInfo(records), 3);
    r.sample.secondSn = {0, 10}; /* its samples are 10, 11 and 12 */
    r.writerGuid.prefix.hostId = 2;
    EXPECT_TRUE(newData(r));
    writer_ = first;
    EXPECT_EQ(0, rejected_);
    EXPECT_EQ(0, lost_);
    EXPECT_EQ(std::vector<uint32_t>({11, 102}), takeAll(queue_));
    EXPECT_EQ(0, queue_->cachedSampleCount);
}

int g_receiveFilterCalls = 0;

/* The reader's own filter: samples whose first word is at least 4. */
QELBool ReceiveTest_atLeastFour(void *, const void *sample, const void *)
{
    ++g_receiveFilterCalls;
    return static_cast<const uint32_t *>(sample)[0] >= 4 ? QEL_TRUE : QEL_FALSE;
}

/*
 * A writer's verdict for our signature decides without the reader's filter; a sample without one is judged by the
 * reader, and what either rejects never becomes readable.
 */
TEST_F(PsReaderQueueReceiveTest, TheWritersVerdictSparesTheReadersFilterAndRejectedSamplesStayUnreadable)
{
    static const uint32_t ours[4] = {0x11, 0x22, 0x33, 0x44};
    PRESPsReaderQueueContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.signature = ours;
    filter.evaluateSample = ReceiveTest_atLeastFour;
    start();
    PRESPsReaderQueue_setContentFilter(queue_, &filter);
    g_receiveFilterCalls = 0;
    const Bytes passed = Bytes().parameter(0x0055, {1, 0x80000000u, 1, 0x11, 0x22, 0x33, 0x44}).sentinel();
    const Bytes rejected = Bytes().parameter(0x0055, {1, 0, 1, 0x11, 0x22, 0x33, 0x44}).sentinel();
    const struct {
        const char *what;
        uint32_t sn; /* also the sample's first word */
        const Bytes *qos;
        QELBool readable;
        int filterCalls;
    } cases[] = {
        {"the writer passed what the reader would not", 1, &passed, QEL_TRUE, 0},
        {"the writer rejected what the reader would pass", 5, &rejected, QEL_FALSE, 0},
        {"no verdict, the reader passes it", 6, nullptr, QEL_TRUE, 1},
        {"no verdict, the reader rejects it", 2, nullptr, QEL_FALSE, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        available_ = QEL_FALSE;
        newData(data(c.sn, c.qos));
        EXPECT_EQ(c.readable, available_);
        EXPECT_EQ(c.filterCalls, g_receiveFilterCalls);
    }
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    ASSERT_EQ(2, valueCount);
    EXPECT_EQ(1u, static_cast<uint32_t *>(values[0])[0]);
    EXPECT_EQ(6u, static_cast<uint32_t *>(values[1])[0]);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
}

/* The type plug-in's pool finalizes only the samples given back to it: a queue deleted with unread samples gives
 * them back, read or not, or their data are lost with the reader. */
TEST_F(PsReaderQueueReceiveTest, DeletingTheQueueGivesBackTheSamplesItStillHolds)
{
    start();
    for (uint32_t sn = 1; sn <= 3; ++sn) {
        ASSERT_TRUE(newData(data(sn, nullptr)));
    }
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 1, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    ASSERT_EQ(valueCount, 1);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
    EXPECT_EQ(g_psQueueTestType.returned, 0);
    deleteQueue();
    EXPECT_EQ(g_psQueueTestType.returned, 3);
}

TEST_F(PsReaderQueueReceiveTest, AReliableWritersSamplesWaitForTheirPredecessors)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    start();
    const QELNtpTime now = {1, 0};
    auto send = [&](uint32_t sn, uint32_t firstRelevant, uint32_t nextFirstRelevant) {
        const REDASequenceNumber first = {0, firstRelevant};
        const REDASequenceNumber next = {0, nextFirstRelevant};
        COMMENDReceivedSample r = data(sn, nullptr);
        return PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                         &qosMask_, writer_, &first, &next, QEL_TRUE, &r, nullptr, nullptr, 0, -1, &now,
                                         &now, &mask_, nullptr, nullptr);
    };
    EXPECT_TRUE(send(2, 1, 1));
    EXPECT_FALSE(available_);
    EXPECT_EQ(writer_->queuedSampleCount, 1);
    {
        ReaderQueueLog log;
        EXPECT_TRUE(send(2, 1, 1));
        EXPECT_TRUE(log.contains("node already created\n"));
        EXPECT_EQ(writer_->queuedSampleCount, 1);
    }
    EXPECT_TRUE(send(1, 1, 3));
    EXPECT_TRUE(available_);
    EXPECT_EQ(writer_->queuedSampleCount, 0);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
}

/*
 * A reliable writer's numbers may reach the last one (a peer's garbage or a forgery): the sample there is received
 * without the gap test's sum overflowing, whether its arrival moves the next relevant number past it or leaves it.
 */
TEST_F(PsReaderQueueReceiveTest, ASampleAtTheLastSequenceNumberIsReceivedWithoutOverflow)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    const QELNtpTime now = {1, 0};
    const REDASequenceNumber last = {INT32_MAX, 0xFFFFFFFFu};
    for (const REDASequenceNumber &next : {REDASequenceNumber{INT32_MIN, 0u}, last}) {
        SCOPED_TRACE(next.high);
        start();
        COMMENDReceivedSample r = data(7, nullptr);
        r.sample.writerSn = last;
        EXPECT_TRUE(PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                              &qosMask_, writer_, &last, &next, QEL_TRUE, &r, nullptr, nullptr, 0, -1,
                                              &now, &now, &mask_, nullptr, nullptr));
        EXPECT_TRUE(available_);
        EXPECT_EQ(std::vector<uint32_t>{7}, takeAll(queue_));
        deleteQueue();
    }
}

/*
 * A reliable writer's samples that waited behind a lost one are admitted together when the repair comes. The
 * time-based filter keeps those their writer stamped the minimum separation apart, among them a sample written long
 * after a burst, and a sample that comes just after them; samples stamped closer, or by a clock that went back, are
 * dropped.
 */
TEST_F(PsReaderQueueReceiveTest, SamplesReleasedTogetherByARepairKeepTheirWritersSpacingThroughTheTimeFilter)
{
    const struct {
        const char *name;
        std::vector<int64_t> stampsMs; /* of sequence numbers 1 on; the first comes last, after the others */
        size_t afterRelease;           /* the last ones of them come in order, a millisecond after the repair */
        std::vector<uint32_t> taken;
    } cases[] = {
        {"written apart", {0, 20, 40, 60}, 0, {1, 2, 3, 4}},
        {"a burst and one written long after", {0, 1, 2, 3, 100}, 0, {1, 5}},
        {"one written long after, coming just after the repair", {0, 1, 100}, 1, {1, 3}},
        {"written closer than the separation", {0, 5, 9}, 0, {1}},
        {"a clock that went back", {50, 0, 30}, 0, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        queue_ = nullptr;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.minimumSeparation = {0, 0x028F5C29u}; /* 10 ms */
        start();
        /* Each arrival passes the lowest number not yet received, as the protocol does. */
        const auto send = [&](uint32_t sn, const QELNtpTime &now, uint32_t firstRelevant) {
            const REDASequenceNumber first = {0, firstRelevant};
            const REDASequenceNumber next = {0, firstRelevant + 1};
            COMMENDReceivedSample r = data(sn, nullptr);
            const int64_t ms = c.stampsMs[sn - 1];
            r.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
            r.sample.sourceTimestamp = {1 + (int32_t)(ms / 1000), (uint32_t)(((ms % 1000) << 32) / 1000)};
            return PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                             &qosMask_, writer_, &first, &next, QEL_TRUE, &r, nullptr, nullptr, 0, -1,
                                             &now, &now, &mask_, nullptr, nullptr);
        };
        const uint32_t held = (uint32_t)(c.stampsMs.size() - c.afterRelease);
        for (uint32_t sn = 2; sn <= held; ++sn) {
            EXPECT_TRUE(send(sn, {10, sn * 0x00418937u}, 1)); /* a millisecond apart */
        }
        EXPECT_TRUE(send(1, {11, 0}, 1));
        for (uint32_t sn = held + 1; sn <= c.stampsMs.size(); ++sn) {
            EXPECT_TRUE(send(sn, {11, (sn - held) * 0x00418937u}, sn));
        }
        EXPECT_EQ(writer_->queuedSampleCount, 0);
        EXPECT_EQ(takeAll(queue_), c.taken);
    }
}

/*
 * The sample awaited next skips the writer's waiting list; whatever order the samples come in, the queue ends as
 * it does for samples in order: each readable as soon as nothing before it is missing, nothing left waiting, each
 * counted once. The numbers passed are the protocol's: the lowest not yet received before the sample, and after.
 */
TEST_F(PsReaderQueueReceiveTest, AReliableWritersSamplesEndAlikeInAnyArrivalOrder)
{
    struct Arrival {
        uint32_t sn;
        bool available; /* the call made samples readable */
        int32_t queued; /* the writer's waiting entries after it */
    };
    struct End {
        int32_t unread, queueCount, writerCount, queued;
        REDASequenceNumber firstRelevant;
    };
    const struct {
        const char *name;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"in order", {{1, true, 0}, {2, true, 0}, {3, true, 0}, {4, true, 0}}},
        {"one late", {{1, true, 0}, {3, false, 1}, {2, true, 0}, {4, true, 0}}},
        {"reversed", {{4, false, 1}, {3, false, 2}, {2, false, 3}, {1, true, 0}}},
    };
    std::vector<End> ends;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        queue_ = nullptr;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.history.depth = 8;
        start();
        const QELNtpTime now = {1, 0};
        std::vector<bool> received(8, false);
        auto lowestMissing = [&received] {
            uint32_t sn = 1;
            while (received[sn]) {
                ++sn;
            }
            return sn;
        };
        for (const Arrival &a : c.arrivals) {
            const REDASequenceNumber first = {0, lowestMissing()};
            received[a.sn] = true;
            const REDASequenceNumber next = {0, lowestMissing()};
            COMMENDReceivedSample r = data(a.sn, nullptr);
            EXPECT_TRUE(PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                  &rejectedReason_, &qosMask_, writer_, &first, &next, QEL_TRUE, &r,
                                                  nullptr, nullptr, 0, -1, &now, &now, &mask_, nullptr, nullptr));
            EXPECT_EQ(available_ != QEL_FALSE, a.available) << "sample " << a.sn;
            EXPECT_EQ(writer_->queuedSampleCount, a.queued) << "sample " << a.sn;
        }
        EXPECT_EQ(REDASkiplist_getFirstNode(&writer_->entryList), nullptr);
        ends.push_back({queue_->unreadEntryCount, queue_->remoteWriterSampleCount, writer_->sampleCount,
                        writer_->queuedSampleCount, writer_->firstRelevantSn});
    }
    const REDASequenceNumber past = {0, 5};
    EXPECT_EQ(ends[0].unread, 4);
    EXPECT_EQ(REDASequenceNumber_compare(&ends[0].firstRelevant, &past), 0);
    for (size_t i = 1; i < ends.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ends[i].unread, ends[0].unread);
        EXPECT_EQ(ends[i].queueCount, ends[0].queueCount);
        EXPECT_EQ(ends[i].writerCount, ends[0].writerCount);
        EXPECT_EQ(ends[i].queued, ends[0].queued);
        EXPECT_EQ(REDASequenceNumber_compare(&ends[i].firstRelevant, &past), 0);
    }
}

QELBool QueryTest_rejectAll(void *, void *, void *, const void *, const void *)
{
    return QEL_FALSE;
}

/* Accepts samples whose first word is odd, counting its calls in the context. */
QELBool QueryTest_odd(void *context, void *, void *, const void *sample, const void *)
{
    ++*static_cast<int *>(context);
    return (static_cast<const uint32_t *>(sample)[0] & 1) != 0 ? QEL_TRUE : QEL_FALSE;
}

TEST_F(PsReaderQueueReceiveTest, AConditionInstalledLaterCountsTheNotAliveMarkerOnce)
{
    property_.maxQueryConditionFilters = 2;
    start();
    EXPECT_TRUE(newData(data(1, nullptr)));
    const QELNtpTime now = {2, 0};
    uint32_t mask = 0;
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer_, &mask, nullptr, &now, &now);
    writer_ = nullptr;
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS);
    EXPECT_EQ(mask, 0x200u);
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    PRESPsReaderQueue_setQueryCondition(queue_, 0, nullptr, nullptr, QueryTest_rejectAll, nullptr, nullptr, nullptr,
                                        QEL_FALSE, &changes);
    EXPECT_EQ(queue_->queryConditionFilterInfo[0].notReadCount, 1);
    EXPECT_EQ(queue_->queryConditionFilterInfo[0].readCount, 0);
    EXPECT_EQ(changes.changedMask, 1u);
    EXPECT_EQ(changes.stateMasks[0], 0x200u);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 0);
}

TEST_F(PsReaderQueueReceiveTest, AnInventoryEvaluatesEachSampleOncePerEpochAndSkipsSamplesWithoutData)
{
    startHoldingThree();
    /* A sample without data of its own is neither evaluated nor counted. */
    queue_->entryListTail->embeddedSample.hasData = QEL_FALSE;
    int calls = 0;
    PRESReaderQueueQueryConditionChanges changes;
    installInSlotOne(&calls, QueryTest_odd, &changes);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 1);
    EXPECT_EQ(changes.changedMask, 2u);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 1);
    /* In the same epoch the entry's marks are counted as they are. */
    PRESPsReaderQueueEntry *first = queue_->entryListHead;
    EXPECT_TRUE(PRESPsReaderQueue_evaluateEntryForQueryCondition(&changes, nullptr, 1, queue_, first));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 2);
    PRESPsReaderQueue_removeQueryCondition(queue_, 1);
    EXPECT_EQ(queue_->installedQueryConditionMask, 0u);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 0);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 0);
}

/*
 * A condition's parameters changed while samples are held install its slot again: what the old filter passed
 * leaves the slot and the samples' marks, and only what the new one passes is counted.
 */
TEST_F(PsReaderQueueReceiveTest, InstallingAnInstalledSlotAgainJudgesTheHeldSamplesAfresh)
{
    startHoldingThree();
    int calls = 0;
    PRESReaderQueueQueryConditionChanges changes;
    installInSlotOne(&calls, QueryTest_odd, &changes);
    ASSERT_EQ(queue_->queryConditionFilterInfo[1].members.count, 2);
    installInSlotOne(nullptr, QueryTest_rejectAll, &changes);
    EXPECT_EQ(queue_->installedQueryConditionMask, 2u);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 0);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 0);
    for (PRESPsReaderQueueEntry *entry = queue_->entryListHead; entry != nullptr; entry = entry->queueNext) {
        EXPECT_EQ(entry->embeddedSample.queryConditionMask & 2u, 0u);
        EXPECT_EQ(entry->embeddedSample.filterMembers.count, 0) << "a member node of the old filter";
    }
    /* Back to the first filter: the odd samples are counted once each, not on top of what was. */
    installInSlotOne(&calls, QueryTest_odd, &changes);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 2);
    PRESPsReaderQueue_removeQueryCondition(queue_, 1);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 0);
    for (PRESPsReaderQueueEntry *entry = queue_->entryListHead; entry != nullptr; entry = entry->queueNext) {
        EXPECT_EQ(entry->embeddedSample.queryConditionMask, 0u);
        EXPECT_EQ(entry->embeddedSample.filterMembers.count, 0);
    }
}

/*
 * The reader moves a query condition's trigger only for the slots named in the change set. A slot installed again
 * whose held samples no longer pass is named there with its empty mask, or its condition stays triggered over
 * samples it no longer selects; so is one whose samples pass again.
 */
TEST_F(PsReaderQueueReceiveTest, InstallingAgainReportsTheSlotsMaskWhenTheNewFilterChangesIt)
{
    startHoldingThree();
    int calls = 0;
    PRESReaderQueueQueryConditionChanges changes;
    installInSlotOne(&calls, QueryTest_odd, &changes);
    ASSERT_EQ(changes.changedMask, 2u);
    const uint32_t held = changes.stateMasks[1];
    ASSERT_NE(held, 0u);
    struct Step {
        const char *name;
        PRESPsReaderQueueQueryEvaluateFunction evaluate;
        uint32_t mask;
    };
    const Step steps[] = {{"passing none", QueryTest_rejectAll, 0u},
                          {"passing the odd ones again", QueryTest_odd, held}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        installInSlotOne(&calls, step.evaluate, &changes);
        EXPECT_EQ(changes.changedMask, 2u) << "the slot's mask changed unreported";
        EXPECT_EQ(changes.stateMasks[1], step.mask);
    }
    PRESPsReaderQueue_removeQueryCondition(queue_, 1);
}

/* Accepts payloads whose first word is odd, counting its calls in the context. */
QELBool QueryTest_oddSerialized(void *context, void *, void *, QELCdrStream *stream, const void *)
{
    ++*static_cast<int *>(context);
    uint32_t word = 0;
    return QELCdrStream_deserializeUnsignedLong(stream, &word) && (word & 1) != 0 ? QEL_TRUE : QEL_FALSE;
}

TEST_F(PsReaderQueueReceiveTest, AdmittedSamplesJoinTheConditionsInstalledBefore)
{
    struct Case {
        const char *name;
        QELBool serialized;
    };
    const Case cases[] = {{"on user samples", QEL_FALSE}, {"on the received payload", QEL_TRUE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        property_.maxQueryConditionFilters = 2;
        property_.filterOnSerializedOnly = c.serialized;
        start();
        int userCalls = 0;
        int serializedCalls = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        PRESPsReaderQueue_setQueryCondition(
            queue_, 1, c.serialized ? static_cast<void *>(&serializedCalls) : &userCalls, nullptr, QueryTest_odd,
            QueryTest_oddSerialized, nullptr, nullptr, c.serialized, &changes);
        EXPECT_EQ(changes.changedMask, 0u);
        for (uint32_t sn = 1; sn <= 3; ++sn) {
            memset(&changes, 0, sizeof(changes));
            const QELNtpTime now = {1, 0};
            COMMENDReceivedSample r = data(sn, nullptr);
            const REDASequenceNumber zero = {0, 0};
            ASSERT_TRUE(PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                  &rejectedReason_, &qosMask_, writer_, &zero, &zero, QEL_TRUE, &r,
                                                  nullptr, nullptr, 0, -1, &now, &now, &mask_, &changes, nullptr));
            /* Only the first accepted sample changes the condition's state. */
            EXPECT_EQ(changes.changedMask, sn == 1 ? 2u : 0u) << sn;
        }
        EXPECT_EQ(changes.stateMasks[1], 0u);
        EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 2);
        EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 2);
        /* Each payload is judged once, where it is at hand. */
        EXPECT_EQ(userCalls, c.serialized ? 0 : 3);
        EXPECT_EQ(serializedCalls, c.serialized ? 3 : 0);
        deleteQueue();
    }
}

/* A plug-in of serialized data: its samples are the payloads as received, encapsulation header first. */
struct ReceiveTest_Payload {
    unsigned char bytes[32];
    uint32_t length;
};
ReceiveTest_Payload g_receivePayloads[16];
int g_receivePayloadNext = 0;

void *ReceiveTest_getPayloadSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_receivePayloadNext < 16 ? &g_receivePayloads[g_receivePayloadNext++] : nullptr;
}

QELBool ReceiveTest_keepPayload(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream, QELBool,
                                QELBool, void *)
{
    ReceiveTest_Payload *payload = static_cast<ReceiveTest_Payload *>(*sample);
    const int32_t length = QELCdrStream_getRemainder(stream);
    if (length < 4 || length > (int32_t)sizeof(payload->bytes)) {
        return QEL_FALSE;
    }
    memcpy(payload->bytes, stream->currentPosition, (size_t)length);
    payload->length = (uint32_t)length;
    return QEL_TRUE;
}

uint32_t ReceiveTest_payloadSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t,
                                 const void *sample)
{
    return static_cast<const ReceiveTest_Payload *>(sample)->length;
}

void PsReaderQueueReceiveTest::startKeepingPayloads()
{
    g_receivePayloadNext = 0;
    plugin_.kind = PRES_TYPEPLUGIN_KIND_SERIALIZED;
    plugin_.get_sample = ReceiveTest_getPayloadSample;
    plugin_.deserialize = ReceiveTest_keepPayload;
    plugin_.get_serialized_sample_size = ReceiveTest_payloadSize;
    property_.maxQueryConditionFilters = 2;
    start();
}

/* Accepts {long odd; double 2.5}, counting its calls in the context. */
QELBool QueryTest_oddAndDouble(void *context, void *, void *, QELCdrStream *stream, const void *)
{
    ++*static_cast<int *>(context);
    int32_t word = 0;
    double value = 0;
    return QELCdrStream_deserializeLong(stream, &word) && QELCdrStream_deserializeDouble(stream, &value) &&
                   (word & 1) != 0 && value == 2.5
               ? QEL_TRUE
               : QEL_FALSE;
}

/* {long word; double 2.5} under an encapsulation header, the double aligned as the encoding version asks. */
Bytes QueryTest_longAndDouble(uint8_t encapsulation, uint32_t word)
{
    const bool little = (encapsulation & 1) != 0;
    Bytes bytes;
    bytes.u8(0).u8(encapsulation).u16(0);
    auto put = [&](const void *value, size_t size) {
        const unsigned char *in = static_cast<const unsigned char *>(value);
        for (size_t i = 0; i < size; ++i) {
            bytes.u8(in[little ? i : size - 1 - i]); /* the host is little-endian */
        }
    };
    const double value = 2.5;
    put(&word, 4);
    if (encapsulation < QEL_CDR_ENCAPSULATION_ID_CDR2_BE) {
        bytes.u32(0);
    }
    put(&value, 8);
    return bytes;
}

/*
 * A condition installed while samples of a serialized-data plug-in are held reads each kept payload as its
 * encapsulation header says (byte order, encoding version), as it would have on receiving it.
 */
TEST_F(PsReaderQueueReceiveTest, AConditionInstalledLaterReadsKeptPayloadsAsTheirHeadersSay)
{
    const uint8_t encapsulations[] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                      QEL_CDR_ENCAPSULATION_ID_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    for (bool installedFirst : {true, false}) {
        SCOPED_TRACE(installedFirst ? "installed first" : "installed later");
        startKeepingPayloads();
        int calls = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        auto install = [&]() {
            PRESPsReaderQueue_setQueryCondition(queue_, 1, &calls, nullptr, nullptr, QueryTest_oddAndDouble, nullptr,
                                                nullptr, QEL_TRUE, &changes);
        };
        if (installedFirst) {
            install();
        }
        uint32_t sn = 1;
        for (uint8_t encapsulation : encapsulations) {
            for (uint32_t word : {3u, 4u}) {
                COMMENDReceivedSample r = data(sn++, nullptr);
                payload_ = QueryTest_longAndDouble(encapsulation, word);
                r.sample.data.pointer = reinterpret_cast<char *>(payload_.data.data());
                r.sample.data.length = static_cast<int32_t>(payload_.data.size());
                ASSERT_TRUE(newData(r)) << (int)encapsulation;
            }
        }
        if (!installedFirst) {
            install();
        }
        EXPECT_EQ(calls, 8);
        /* The odd word of each encapsulation, and no other. */
        EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 4);
        EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 4);
        deleteQueue();
    }
}

/*
 * A kept payload whose header names no encoding we read (kept while no condition asked for it) does not pass a
 * condition installed later; the kept payloads before and after it are judged as ever.
 */
TEST_F(PsReaderQueueReceiveTest, AConditionInstalledLaterPassesOverAKeptPayloadItCannotRead)
{
    startKeepingPayloads();
    /* Odd words all: each readable one passes. The unreadable ones come first, between and last. */
    const uint8_t encapsulations[] = {0x04, QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0x0C, QEL_CDR_ENCAPSULATION_ID_CDR2_BE,
                                      0x05};
    uint32_t sn = 1;
    for (uint8_t encapsulation : encapsulations) {
        COMMENDReceivedSample r = data(sn++, nullptr);
        payload_ = QueryTest_longAndDouble(encapsulation, 3u);
        r.sample.data.pointer = reinterpret_cast<char *>(payload_.data.data());
        r.sample.data.length = static_cast<int32_t>(payload_.data.size());
        ASSERT_TRUE(newData(r)) << (int)encapsulation;
    }
    int calls = 0;
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    PRESPsReaderQueue_setQueryCondition(queue_, 1, &calls, nullptr, nullptr, QueryTest_oddAndDouble, nullptr, nullptr,
                                        QEL_TRUE, &changes);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].members.count, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 2);
    deleteQueue();
}

TEST_F(PsReaderQueueReceiveTest, AnAnonymousSampleEntersUnlessTheQueueIsFull)
{
    property_.sampleAllocation = {1, 1, 0};
    start();
    const QELNtpTime now = {1, 0};
    COMMENDReceivedSample r = data(1, nullptr);
    EXPECT_TRUE(PRESPsReaderQueue_newAnonData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                              &r, &now, &now, nullptr));
    EXPECT_TRUE(available_);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    ReaderQueueLog log;
    r = data(2, nullptr);
    EXPECT_FALSE(PRESPsReaderQueue_newAnonData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                               &r, &now, &now, nullptr));
    EXPECT_EQ(rejected_, 1);
    EXPECT_EQ(rejectedReason_, 2);
    EXPECT_TRUE(log.contains("!create entry\n"));
    EXPECT_EQ(queue_->cachedSampleCount, 1);

    /* Without a writer record, the sample still names its sender: the GUID of the message, in network order. */
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    ASSERT_EQ(infoCount, 1);
    const PRESReaderQueueSampleInfoHandle &sender = infos[0]->publicationHandle;
    EXPECT_TRUE(sender.isValid);
    const unsigned char expected[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(memcmp(sender.value, expected, sizeof(expected)), 0);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
}

/* A queue asked for sample hashes reports each sample's MD5 over its payload after the encapsulation header. */
TEST_F(PsReaderQueueReceiveTest, SampleHashesTellDifferentPayloadsApart)
{
    for (const bool computed : {true, false}) {
        property_.computeSampleHash = computed ? QEL_TRUE : QEL_FALSE;
        start();
        const QELNtpTime now = {1, 0};
        unsigned char expected[2][16] = {};
        for (uint32_t sn = 1; sn <= 2; ++sn) {
            COMMENDReceivedSample r = data(sn, nullptr);
            QELCdrMD5_digest(expected[sn - 1], r.sample.data.pointer + 4, r.sample.data.length - 4);
            ASSERT_TRUE(PRESPsReaderQueue_newAnonData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                      &rejectedReason_, &r, &now, &now, nullptr));
        }
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10,
                                           0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
        ASSERT_EQ(infoCount, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(infos[i]->sampleHash.flags & 1u, computed ? 1u : 0u) << i;
            if (computed) {
                EXPECT_EQ(memcmp(infos[i]->sampleHash.value, expected[i], 16), 0) << i;
            }
        }
        EXPECT_NE(memcmp(expected[0], expected[1], 16), 0);
        PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
        deleteQueue();
    }
}

TEST_F(PsReaderQueueReceiveTest, AReadWhoseSamplesCannotBeRecordedAsReadLeavesNoLoanBehind)
{
    property_.reliability.acknowledgmentKind = 2;
    start();
    EXPECT_TRUE(newData(data(1, nullptr)));
    EXPECT_TRUE(newData(data(2, nullptr)));
    PRESPsReaderQueueEntry *second = queue_->entryListTail;
    ASSERT_NE(second->virtualWriter, nullptr);
    /* A virtual writer without its interval lists refuses to record the read. */
    PRESReaderQueueVirtualWriter broken;
    memset(&broken, 0, sizeof(broken));
    PRESReaderQueueVirtualWriter *real = second->virtualWriter;
    second->virtualWriter = &broken;
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    {
        ReaderQueueLog log;
        EXPECT_FALSE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10,
                                            0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
        EXPECT_TRUE(log.contains("!Assert sequence number of read sample\n"));
    }
    EXPECT_EQ(status, PRES_PS_READER_QUEUE_STATUS_ERROR);
    EXPECT_EQ(valueCount, 0);
    EXPECT_EQ(infoCount, 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_FALSE(PRESPsReaderQueue_hasOutstandingLoans(queue_));
    EXPECT_EQ(queue_->entryListHead->loanCount, 0);
    EXPECT_EQ(second->loanCount, 0);
    second->virtualWriter = real;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    EXPECT_EQ(valueCount, 2);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
}

/*
 * KEEP_LAST bounded by max_samples below the depth: a new sample pushes the queue's oldest out, whether its writer
 * is best-effort or reliable and in order; a reliable sample that is not the next awaited is refused instead, and
 * pushes out nothing, until its predecessor has come. The held counts are those the reliable protocol reports: the
 * numbers it has reserved up to this sample.
 */
TEST_F(PsReaderQueueReceiveTest, AFullKeepLastQueuePushesTheOldestOutForTheNextSample)
{
    struct Arrival {
        uint32_t sn;
        uint32_t firstRelevant, nextFirstRelevant;
        int32_t held;
        QELBool accepted;
        int32_t rejected;
    };
    const struct {
        const char *name;
        int32_t reliability;
        std::vector<Arrival> arrivals;
        std::vector<uint32_t> taken;
    } cases[] = {
        {"best effort",
         PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT,
         {{1, 0, 0, -1, QEL_TRUE, 0},
          {2, 0, 0, -1, QEL_TRUE, 0},
          {3, 0, 0, -1, QEL_TRUE, 0},
          {4, 0, 0, -1, QEL_TRUE, 0}},
         {3, 4}},
        {"reliable in order",
         PRES_READER_QUEUE_RELIABILITY_RELIABLE,
         {{1, 1, 2, 1, QEL_TRUE, 0}, {2, 2, 3, 1, QEL_TRUE, 0}, {3, 3, 4, 1, QEL_TRUE, 0}, {4, 4, 5, 1, QEL_TRUE, 0}},
         {3, 4}},
        {"reliable, a later sample before its predecessor",
         PRES_READER_QUEUE_RELIABILITY_RELIABLE,
         {{1, 1, 2, 1, QEL_TRUE, 0}, {2, 2, 3, 1, QEL_TRUE, 0}, {4, 3, 3, 2, QEL_FALSE, 1}, {3, 3, 4, 1, QEL_TRUE, 0}},
         {2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        property_.reliability.kind = c.reliability;
        property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
        property_.history.depth = 8;
        property_.sampleAllocation = {1, 2, 0};
        start();
        const QELNtpTime now = {1, 0};
        for (const Arrival &a : c.arrivals) {
            const REDASequenceNumber first = {0, a.firstRelevant};
            const REDASequenceNumber next = {0, a.nextFirstRelevant};
            COMMENDReceivedSample r = data(a.sn, nullptr);
            EXPECT_EQ(a.accepted,
                      PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_,
                                                &qosMask_, writer_, &first, &next, QEL_TRUE, &r, nullptr, nullptr, 0,
                                                a.held, &now, &now, &mask_, nullptr, nullptr))
                << "sample " << a.sn;
            EXPECT_EQ(a.rejected, rejected_) << "sample " << a.sn;
            if (a.rejected > 0) {
                EXPECT_EQ(rejectedReason_, PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
            }
            EXPECT_LE(queue_->cachedSampleCount, 2) << "sample " << a.sn;
            EXPECT_EQ(queue_->remoteWriterSampleCount, queue_->cachedSampleCount) << "sample " << a.sn;
        }
        EXPECT_EQ(c.taken, takeAll(queue_));
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        EXPECT_EQ(queue_->remoteWriterSampleCount, 0);
        EXPECT_EQ(writer_->sampleCount, 0);
        deleteQueue();
    }
}

/*
 * A batch sample's own inline QoS: this system's participants give it a source, a related source, a related reader,
 * a related original writer and sample information words; any writer gives it the upper status bits. Another
 * vendor's ids of that range, and ids the sample has no use for, are passed over to the next parameter.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchSamplesInlineQosFillsThatSampleOnly)
{
    const struct {
        const char *name;
        uint16_t vendor;
        bool ownIdsRead;
    } cases[] = {{"this system's writer", 0x0101, true}, {"another vendor's writer", 0x0103, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        start();
        Bytes qos = Bytes()
                        .guid(0x8011, 5, 6, 7, 8)
                        .guid(0x8012, 9, 10, 11, 12)
                        .guid(0x8010, 13, 14, 15, 16)
                        .parameter(0x0077, {0xDEAD})
                        .statusInfo(0x00030001)
                        .parameter(0x8020, {0x11, 0x22});
        /* related original writer info: GUID 21.22.23.24, sequence number (0, 9) */
        qos.u16(0x800F).u16(24);
        for (uint32_t w : {21u, 22u, 23u, 24u}) {
            qos.u8(w >> 24).u8((w >> 16) & 0xFF).u8((w >> 8) & 0xFF).u8(w & 0xFF);
        }
        qos.u32(0).u32(9).sentinel();
        Bytes plain = Bytes().u8(0).u8(0x8).u16(4).u32(12);
        Bytes withQos = Bytes().u8(0).u8(0x8 | 0x2).u16(4).u32(12);
        withQos.data.insert(withQos.data.end(), qos.data.begin(), qos.data.end());
        COMMENDReceivedSample r = batch(batchInfo({plain, withQos, plain}), 3);
        r.vendorId = c.vendor;
        REDAInlineList entries;
        REDAInlineList_init(&entries);
        int32_t fresh = 0;
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsReaderQueue_storeSampleToEntry(&fresh, &entries, queue_, &reason, writer_, &r, nullptr,
                                                         nullptr, 0, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE));
        EXPECT_EQ(fresh, 3);
        ASSERT_EQ(REDAInlineList_getSize(&entries), 1);
        PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(REDAInlineList_getFirst(&entries));
        std::vector<PRESReaderQueueSample *> samples;
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&entry->sampleList.list); n != nullptr;
             n = REDAInlineListNode_getNext(n)) {
            samples.push_back(reinterpret_cast<PRESReaderQueueSample *>(n));
        }
        ASSERT_EQ(samples.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const PRESReaderQueueSample *s = samples[i];
            const bool own = i == 1 && c.ownIdsRead;
            EXPECT_EQ(static_cast<uint32_t *>(s->data)[0], 100u + i);
            EXPECT_EQ(s->writerSn.low, 20u + i);
            EXPECT_EQ(s->statusFlags, i == 1 ? 0x00030000u : 0u);
            EXPECT_EQ(s->sourceGuid.prefix.hostId, own ? 5u : 1u);
            EXPECT_EQ(s->sourceGuid.objectId, own ? 8u : 0x102u);
            EXPECT_EQ(s->relatedSourceGuid.prefix.hostId, own ? 9u : 0u);
            EXPECT_EQ(s->relatedSourceGuid.objectId, own ? 12u : 0u);
            EXPECT_EQ(s->relatedReaderGuid.prefix.hostId, own ? 13u : 0u);
            EXPECT_EQ(s->relatedReaderGuid.objectId, own ? 16u : 0u);
            EXPECT_EQ(s->relatedOriginalVirtualWriterGuid.prefix.hostId, own ? 21u : 0u);
            EXPECT_EQ(s->relatedOriginalVirtualSn.low, own ? 9u : 0xFFFFFFFFu);
            EXPECT_EQ(s->relatedOriginalVirtualSn.high, own ? 0 : -1);
            EXPECT_EQ(s->sampleInfoExtension[0], own ? reinterpret_cast<void *>(0x11) : nullptr);
            EXPECT_EQ(s->sampleInfoExtension[1], own ? reinterpret_cast<void *>(0x22) : nullptr);
        }
        PRESPsReaderQueue_releaseEntryList(queue_, &entries, nullptr, nullptr);
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        deleteQueue();
    }
}

/* The upper status bits of a DATA's STATUS_INFO reach its sample; the lower ones mean nothing to a keyless reader. */
TEST_F(PsReaderQueueReceiveTest, TheUpperStatusBitsOfADataReachItsSample)
{
    start();
    for (const uint32_t status : {0x00000003u, 0x00050002u}) {
        SCOPED_TRACE(status);
        EXPECT_TRUE(storeInlineQos(Bytes().statusInfo(status).sentinel()));
        EXPECT_EQ(entry_->embeddedSample.statusFlags, status & 0xFFFF0000u);
        releaseEntry();
    }
}

/*
 * A reliable writer's batch that can never fit its writer limit: outside a coherent set, or in a set that began
 * before what the writer may still send, it is counted lost and rejected, and the writer remembers that set as
 * broken; a set that begins later is refused uncounted, for the protocol to offer the set again.
 */
TEST_F(PsReaderQueueReceiveTest, AReliableWritersBatchBeyondItsLimitIsCountedUnlessItsSetIsStillToCome)
{
    const struct {
        const char *name;
        bool inSet;
        uint32_t setSn;
        QELBool result;
        int32_t counted;
        REDASequenceNumber minCoherentSetSn;
    } cases[] = {
        /* Bringing the writer up to its first relevant number starts the sets it may still complete there. */
        {"in no set", false, 0, QEL_TRUE, 3, {0, 9}},
        {"in a set that began before", true, 5, QEL_TRUE, 3, {0, 6}},
        {"in a set that begins at the first relevant number", true, 9, QEL_TRUE, 3, {0, 10}},
        {"in a set still to come", true, 12, QEL_FALSE, 0, {0, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.presentation.coherentAccess = QEL_TRUE;
        property_.maxSamplesPerRemoteWriter = 2;
        start();
        const Bytes qos = Bytes().parameter(0x0056, {0, c.setSn}).sentinel();
        std::vector<Bytes> records(3, Bytes().u8(0).u8(0x8).u16(4).u32(12));
        COMMENDReceivedSample r = batch(batchInfo(records), 3);
        if (c.inSet) {
            r.sample.flags |= 0x2;
            r.sample.inlineQos.pointer = reinterpret_cast<char *>(const_cast<unsigned char *>(qos.data.data()));
            r.sample.inlineQos.length = static_cast<int32_t>(qos.data.size());
        }
        const REDASequenceNumber first = {0, 9};
        const REDASequenceNumber next = {0, 10};
        const QELNtpTime now = {1, 0};
        ReaderQueueLog log;
        EXPECT_EQ(c.result, PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                      &rejectedReason_, &qosMask_, writer_, &first, &next, QEL_TRUE, &r,
                                                      nullptr, nullptr, 0, -1, &now, &now, &mask_, nullptr, nullptr));
        EXPECT_EQ(lost_, c.counted);
        EXPECT_EQ(rejected_, c.counted);
        if (c.counted > 0) {
            EXPECT_EQ(lostReason_, PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT);
            EXPECT_EQ(rejectedReason_, PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT);
        }
        EXPECT_EQ(c.counted > 0, log.contains("Batch rejected. The number of samples in the batch, 3, exceeds the "
                                              "DataReader's max_samples_per_remote_writer resource limit, 2\n"));
        EXPECT_EQ(writer_->minCoherentSetSn.high, c.minCoherentSetSn.high);
        EXPECT_EQ(writer_->minCoherentSetSn.low, c.minCoherentSetSn.low);
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        EXPECT_EQ(writer_->queuedSampleCount, 0);
        EXPECT_EQ(writer_->sampleCount, 0);
        deleteQueue();
    }
}

/*
 * A reliable writer's coherent set that reaches a limit while it is still open can never be completed (the sample
 * that would close it finds no room), whether the limit is the writer's or the whole queue's: the set is counted lost
 * and what the writer sends after it is read, instead of the set holding the writer's stream for ever.
 */
TEST_F(PsReaderQueueReceiveTest, AnOpenCoherentSetThatFillsALimitIsLostAndTheStreamGoesOn)
{
    const struct {
        const char *name;
        int32_t maxSamples;
        int32_t maxSamplesPerRemoteWriter;
        int32_t historyKind;
        std::vector<uint32_t> taken;
    } cases[] = {
        {"the writer's limit", -1, 3, 1, {6, 7}},
        {"the queue's limit, keep all", 3, -1, 1, {6, 7}},
        /* A keyless queue is one instance: its depth of 1 keeps the last. */
        {"the queue's limit, keep last", 3, -1, PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, {7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_receiveNext = 0;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.presentation.coherentAccess = QEL_TRUE;
        property_.history.kind = c.historyKind;
        property_.history.depth = 1;
        property_.sampleAllocation = {1, c.maxSamples, 0};
        property_.maxSamplesPerRemoteWriter = c.maxSamplesPerRemoteWriter;
        start();
        /* 1 to 5 are one set, 6 and 7 in none. */
        const Bytes qos = Bytes().parameter(0x0056, {0, 1}).sentinel();
        const QELNtpTime now = {1, 0};
        int32_t lost = 0;
        for (uint32_t sn = 1; sn <= 7; ++sn) {
            const COMMENDReceivedSample r = data(sn, sn <= 5 ? &qos : nullptr);
            const REDASequenceNumber first = {0, sn};
            const REDASequenceNumber next = {0, sn + 1};
            lost_ = 0;
            EXPECT_TRUE(PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                  &rejectedReason_, &qosMask_, writer_, &first, &next, QEL_TRUE, &r,
                                                  nullptr, nullptr, 0, -1, &now, &now, &mask_, nullptr, nullptr))
                << "sample " << sn;
            lost += lost_;
        }
        EXPECT_EQ(5, lost);
        EXPECT_EQ(PRES_PS_READER_QUEUE_REASON_COHERENT_SET, lostReason_);
        EXPECT_EQ(c.taken, takeAll(queue_));
        EXPECT_EQ(0, writer_->queuedSampleCount);
        EXPECT_EQ(8u, writer_->firstRelevantSn.low);
        deleteQueue();
    }
}

/*
 * Best-effort writers of one virtual writer in availability mode: each sample waits as a virtual sample and the
 * first copy to arrive is read; a second copy is read no more; every sample charged to a writer while it waits is
 * no longer charged once it is taken.
 */
TEST_F(PsReaderQueueReceiveTest, BestEffortCopiesInAvailabilityModeAreReadOnceAndLeaveNoCharge)
{
    property_.virtualWriterMode = 2;
    property_.maxRemoteWritersPerSample = 4;
    property_.availability.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
    start();
    PRESPsReaderQueueRemoteWriterQueue *first = writer_;
    PRESPsReaderQueueRemoteWriterQueue *second = redundantWriter();
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(first->virtualWriter, second->virtualWriter);
    for (uint32_t sn = 1; sn <= 2; ++sn) {
        SCOPED_TRACE(sn);
        writer_ = first;
        EXPECT_TRUE(newData(data(sn, nullptr)));
        EXPECT_EQ(0, lost_);
        EXPECT_EQ(0, rejected_);
        writer_ = second;
        COMMENDReceivedSample copy = data(sn, nullptr);
        copy.writerGuid.prefix.hostId = 2;
        EXPECT_TRUE(newData(copy));
        EXPECT_EQ(0, lost_);
        EXPECT_EQ(0, rejected_);
    }
    writer_ = first;
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), takeAll(queue_));
    EXPECT_EQ(std::vector<uint32_t>{}, takeAll(queue_));
    EXPECT_EQ(0, queue_->cachedSampleCount);
    EXPECT_EQ(0, queue_->remoteWriterSampleCount);
    EXPECT_EQ(0, first->sampleCount);
    EXPECT_EQ(0, second->sampleCount);
    EXPECT_EQ(0, first->virtualQueueSampleCount + second->virtualQueueSampleCount);
}

/*
 * Under coherent access a reliable writer's coherent set is read whole once it is known complete: when a sample of
 * another set, or of none, follows it. Until then its samples wait, and so does everything after them.
 */
TEST_F(PsReaderQueueReceiveTest, AReliableWritersCoherentSetIsReadOnceASampleAfterItShowsItComplete)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.presentation.coherentAccess = QEL_TRUE;
    start();
    const Bytes setOne = Bytes().parameter(0x0056, {0, 1}).sentinel();
    const Bytes setFour = Bytes().parameter(0x0056, {0, 4}).sentinel();
    auto send = [&](uint32_t sn, const Bytes *qos) {
        available_ = QEL_FALSE;
        return sendInOrder(sn, qos);
    };
    EXPECT_TRUE(send(1, &setOne));
    EXPECT_TRUE(send(2, &setOne));
    EXPECT_FALSE(available_);
    EXPECT_EQ(std::vector<uint32_t>{}, takeAll(queue_));
    /* Sample 3 belongs to no set: set 1 is complete, and 3 follows it at once. */
    EXPECT_TRUE(send(3, nullptr));
    EXPECT_TRUE(available_);
    EXPECT_EQ(std::vector<uint32_t>({1, 2, 3}), takeAll(queue_));
    /* A set still open waits; the next set's first sample completes it. */
    EXPECT_TRUE(send(4, &setFour));
    EXPECT_TRUE(send(5, &setFour));
    EXPECT_FALSE(available_);
    const Bytes setSix = Bytes().parameter(0x0056, {0, 6}).sentinel();
    EXPECT_TRUE(send(6, &setSix));
    EXPECT_TRUE(available_);
    EXPECT_EQ(std::vector<uint32_t>({4, 5}), takeAll(queue_));
    EXPECT_EQ(0, lost_);
    EXPECT_EQ(1, writer_->queuedSampleCount);
}

/*
 * A reader that meets a writer in the middle of a coherent set never reads that set: its first samples went before
 * the writer's first relevant number. The writer's next set is read whole.
 */
TEST_F(PsReaderQueueReceiveTest, ACoherentSetBegunBeforeTheWritersFirstRelevantNumberIsLost)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.presentation.coherentAccess = QEL_TRUE;
    start();
    const Bytes setThree = Bytes().parameter(0x0056, {0, 3}).sentinel();
    const Bytes setSix = Bytes().parameter(0x0056, {0, 6}).sentinel();
    int32_t lost = 0;
    auto send = [&](uint32_t sn, const Bytes *qos) { return sendInOrder(sn, qos, &lost); };
    /* Set 3 began at 3; the reader's first sample is 5. */
    EXPECT_TRUE(send(5, &setThree));
    EXPECT_TRUE(send(6, &setSix));
    EXPECT_TRUE(send(7, &setSix));
    EXPECT_TRUE(send(8, nullptr));
    EXPECT_EQ(1, lost);
    EXPECT_EQ(PRES_PS_READER_QUEUE_REASON_COHERENT_SET, lostReason_);
    EXPECT_EQ(std::vector<uint32_t>({6, 7, 8}), takeAll(queue_));
}

/* A coherent set that fills its writer's share of the queue can never be completed: it is lost, what follows is read. */
TEST_F(PsReaderQueueReceiveTest, ACoherentSetThatFillsItsWritersQueueIsLost)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.presentation.coherentAccess = QEL_TRUE;
    property_.maxSamplesPerRemoteWriter = 2;
    start();
    const Bytes setOne = Bytes().parameter(0x0056, {0, 1}).sentinel();
    int32_t lost = 0;
    auto send = [&](uint32_t sn, const Bytes *qos) { return sendInOrder(sn, qos, &lost); };
    EXPECT_TRUE(send(1, &setOne));
    EXPECT_EQ(0, lost);
    EXPECT_TRUE(send(2, &setOne));
    EXPECT_EQ(2, lost);
    EXPECT_EQ(PRES_PS_READER_QUEUE_REASON_COHERENT_SET, lostReason_);
    EXPECT_EQ(0, writer_->queuedSampleCount);
    EXPECT_TRUE(send(3, nullptr));
    EXPECT_TRUE(available_);
    EXPECT_EQ(std::vector<uint32_t>({3}), takeAll(queue_));
    EXPECT_EQ(0, queue_->cachedSampleCount);
}

/*
 * A set numbered at the last sequence number there is (only a forged or damaged sample names one) that fills its
 * writer's queue: the number after it wraps, as an increment does, and the writer's stream goes on.
 */
TEST_F(PsReaderQueueReceiveTest, ACoherentSetAtTheLastSequenceNumberThatFillsItsWritersQueueLeavesTheStreamGoing)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.presentation.coherentAccess = QEL_TRUE;
    property_.maxSamplesPerRemoteWriter = 1;
    start();
    const Bytes lastSet = Bytes().parameter(0x0056, {0x7FFFFFFFu, 0xFFFFFFFFu}).sentinel();
    int32_t lost = 0;
    auto send = [&](uint32_t sn, const Bytes *qos) { return sendInOrder(sn, qos, &lost); };
    EXPECT_TRUE(send(1, &lastSet));
    EXPECT_TRUE(send(2, nullptr));
    EXPECT_TRUE(available_);
    const std::vector<uint32_t> taken = takeAll(queue_);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(2u, taken.back());
    EXPECT_EQ(0, writer_->queuedSampleCount);
}

/* The reader's filter of the tests below: samples whose first word is even, deserialized or serialized. */
QELBool ReceiveTest_evenWord(void *, const void *sample, const void *)
{
    return static_cast<const uint32_t *>(sample)[0] % 2 == 0 ? QEL_TRUE : QEL_FALSE;
}
QELBool ReceiveTest_evenSerializedWord(void *, QELCdrStream *stream, const void *)
{
    uint32_t word = 0;
    return QELCdrStream_deserializeUnsignedLong(stream, &word) && word % 2 == 0 ? QEL_TRUE : QEL_FALSE;
}

/* The filter above on one form or the other; the queue judges serialized payloads when serialized. */
PRESPsReaderQueueContentFilter ReceiveTest_evenFilter(bool serialized)
{
    PRESPsReaderQueueContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    if (serialized) {
        filter.evaluatesSerialized = QEL_TRUE;
        filter.evaluate = ReceiveTest_evenSerializedWord;
    } else {
        filter.evaluateSample = ReceiveTest_evenWord;
    }
    return filter;
}

/*
 * A keep-last queue at its samples limit, fed samples its content filter fails (odd first words) among ones it
 * passes, as a writer that does not filter for it sends them: a failing sample pushes nothing out and is not
 * rejected; a passing one still pushes the oldest out. A reliable writer's failing sample ahead of its turn is
 * refused uncounted (it comes again) and takes no room once in order.
 */
TEST_F(PsReaderQueueReceiveTest, AFullKeepLastQueueMakesNoRoomForASampleItsContentFilterFails)
{
    struct Arrival {
        uint32_t sn;
        uint32_t firstRelevant, nextFirstRelevant;
        int32_t held;
        QELBool accepted;
    };
    const struct {
        const char *name;
        int32_t reliability;
        std::vector<Arrival> arrivals;
        std::vector<uint32_t> taken;
    } cases[] = {
        {"best effort, a failing sample at the limit",
         PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT,
         {{2, 0, 0, -1, QEL_TRUE}, {4, 0, 0, -1, QEL_TRUE}, {6, 0, 0, -1, QEL_TRUE}, {5, 0, 0, -1, QEL_TRUE}},
         {2, 4, 6}},
        {"best effort, a passing sample among failing ones",
         PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT,
         {{2, 0, 0, -1, QEL_TRUE},
          {3, 0, 0, -1, QEL_TRUE},
          {4, 0, 0, -1, QEL_TRUE},
          {6, 0, 0, -1, QEL_TRUE},
          {7, 0, 0, -1, QEL_TRUE},
          {8, 0, 0, -1, QEL_TRUE},
          {9, 0, 0, -1, QEL_TRUE}},
         {4, 6, 8}},
        {"reliable in order",
         PRES_READER_QUEUE_RELIABILITY_RELIABLE,
         {{1, 1, 2, 1, QEL_TRUE},
          {2, 2, 3, 1, QEL_TRUE},
          {3, 3, 4, 1, QEL_TRUE},
          {4, 4, 5, 1, QEL_TRUE},
          {5, 5, 6, 1, QEL_TRUE},
          {6, 6, 7, 1, QEL_TRUE},
          {7, 7, 8, 1, QEL_TRUE}},
         {2, 4, 6}},
        {"reliable, a failing sample ahead of its turn",
         PRES_READER_QUEUE_RELIABILITY_RELIABLE,
         {{1, 1, 2, 1, QEL_TRUE},
          {2, 2, 3, 1, QEL_TRUE},
          {3, 3, 4, 1, QEL_TRUE},
          {4, 4, 5, 1, QEL_TRUE},
          {5, 5, 6, 1, QEL_TRUE},
          {6, 6, 7, 1, QEL_TRUE},
          {9, 7, 7, 3, QEL_FALSE},
          {7, 7, 8, 1, QEL_TRUE},
          {8, 8, 9, 1, QEL_TRUE},
          {9, 9, 10, 1, QEL_TRUE}},
         {4, 6, 8}},
    };
    for (const bool serialized : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (serialized ? ", serialized" : ", deserialized"));
            startFiltered(c.reliability, PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, serialized,
                          ReceiveTest_evenFilter(serialized));
            const QELNtpTime now = {1, 0};
            for (const Arrival &a : c.arrivals) {
                const REDASequenceNumber first = {0, a.firstRelevant};
                const REDASequenceNumber next = {0, a.nextFirstRelevant};
                COMMENDReceivedSample r = data(a.sn, nullptr);
                EXPECT_EQ(a.accepted,
                          PRESPsReaderQueue_newData(queue_, &available_, &lost_, &lostReason_, &rejected_,
                                                    &rejectedReason_, &qosMask_, writer_, &first, &next, QEL_TRUE, &r,
                                                    nullptr, nullptr, 0, a.held, &now, &now, &mask_, nullptr, nullptr))
                    << "sample " << a.sn;
                EXPECT_EQ(0, rejected_) << "sample " << a.sn;
                EXPECT_EQ(0, lost_) << "sample " << a.sn;
            }
            expectTakesLeavingNothing(c.taken);
            deleteQueue();
        }
    }
}

/*
 * A keep-all queue at its samples limit lets a sample its content filter fails on to admission, which drops it: it is
 * not rejected, and a reliable writer need not send it again. A passing sample is still rejected while there is no
 * room.
 */
TEST_F(PsReaderQueueReceiveTest, AFullKeepAllQueueRejectsNothingItsContentFilterFails)
{
    for (const bool serialized : {false, true}) {
        for (const int32_t reliability :
             {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
            const bool reliable = reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
            SCOPED_TRACE(testing::Message() << (serialized ? "serialized" : "deserialized")
                                            << (reliable ? ", reliable" : ", best effort"));
            startFiltered(reliability, PRES_PS_READER_QUEUE_HISTORY_KEEP_ALL, serialized,
                          ReceiveTest_evenFilter(serialized));
            const QELNtpTime now = {1, 0};
            /* Odd numbers fail the filter; the queue is full once 6 is in. */
            for (uint32_t sn = 1; sn <= 8; ++sn) {
                if (!reliable && sn % 2 == 1 && sn != 7) {
                    continue;
                }
                const REDASequenceNumber first = {0, sn};
                const REDASequenceNumber next = {0, sn + 1};
                COMMENDReceivedSample r = data(sn, nullptr);
                const QELBool accepted = PRESPsReaderQueue_newData(
                    queue_, &available_, &lost_, &lostReason_, &rejected_, &rejectedReason_, &qosMask_, writer_, &first,
                    &next, QEL_TRUE, &r, nullptr, nullptr, 0, reliable ? 1 : -1, &now, &now, &mask_, nullptr, nullptr);
                if (sn < 8) {
                    EXPECT_TRUE(accepted) << "sample " << sn;
                    EXPECT_EQ(0, rejected_) << "sample " << sn;
                }
            }
            EXPECT_EQ(1, rejected_);
            EXPECT_EQ(0, lost_);
            EXPECT_EQ(3, queue_->cachedSampleCount);
            expectTakesLeavingNothing({2, 4, 6});
            deleteQueue();
        }
    }
}

/*
 * A reliable writer's batch is charged whole while the protocol holds it: a keep-all queue with room for its passing
 * samples, though not for all of them, takes the passing ones and rejects nothing.
 */
TEST_F(PsReaderQueueReceiveTest, AKeepAllQueueTakesTheBatchWhosePassingSamplesFit)
{
    for (const bool serialized : {false, true}) {
        SCOPED_TRACE(serialized ? "serialized" : "deserialized");
        startFiltered(PRES_READER_QUEUE_RELIABILITY_RELIABLE, PRES_PS_READER_QUEUE_HISTORY_KEEP_ALL, serialized,
                      ReceiveTest_evenFilter(serialized));
        for (uint32_t sn : {2u, 4u}) {
            ASSERT_TRUE(newDataBetween(data(sn, nullptr), sn, sn + 1, 1));
        }
        EXPECT_TRUE(newDataBetween(batchOfWords({101, 100}), 10, 12, 2));
        EXPECT_EQ(0, rejected_);
        EXPECT_EQ(0, lost_);
        EXPECT_EQ((std::vector<uint32_t>{2, 4, 100}), takeAll(queue_));
        deleteQueue();
    }
}

/*
 * Each sample of a batch is judged on its own: the full keep-last queue pushes out one old sample per passing one. A
 * reliable writer's batch is charged whole while the protocol holds it, and still pushes out only that many.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchPushesOutOldSamplesOnlyForTheSamplesItsContentFilterPasses)
{
    const struct {
        std::vector<uint32_t> words;
        std::vector<uint32_t> taken;
    } cases[] = {{{100, 101}, {4, 6, 100}}, {{100, 101, 102}, {6, 100, 102}}, {{101, 103}, {2, 4, 6}}};
    for (const int32_t reliability :
         {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        const bool reliable = reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        for (const bool serialized : {false, true}) {
            for (const auto &c : cases) {
                SCOPED_TRACE(testing::Message() << c.words.size() << " samples, " << c.words.back()
                                                << (serialized ? ", serialized" : ", deserialized")
                                                << (reliable ? ", reliable" : ", best effort"));
                startFiltered(reliability, PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, serialized,
                              ReceiveTest_evenFilter(serialized));
                /* A reliable writer's samples come in order, each held by the protocol until it is taken. */
                for (uint32_t sn : {2u, 4u, 6u}) {
                    ASSERT_TRUE(reliable ? newDataBetween(data(sn, nullptr), sn, sn + 1, 1)
                                         : newData(data(sn, nullptr)));
                }
                const uint32_t count = (uint32_t)c.words.size();
                COMMENDReceivedSample r = batchOfWords(c.words);
                EXPECT_TRUE(reliable ? newDataBetween(r, 10, 10 + count, (int32_t)count) : newData(r));
                EXPECT_EQ(0, rejected_);
                EXPECT_EQ(0, lost_);
                EXPECT_EQ(c.taken, takeAll(queue_));
                EXPECT_EQ(0, queue_->cachedSampleCount);
                deleteQueue();
            }
        }
    }
}

/*
 * A batch counts as no more samples than its information block has records for, whatever count it announces: a full
 * keep-all queue refuses it for the samples it carries, and a reliable writer's largest batch, which divides the room
 * left for every writer, is the one it really sent.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchCountsNoMoreSamplesThanItCarries)
{
    for (const int32_t announced : {2, 0x7FFFFFFF, -1}) {
        SCOPED_TRACE(announced);
        g_receiveNext = 0;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property_.sampleAllocation = {1, 2, 0};
        start();
        ASSERT_TRUE(newData(data(1, nullptr)));
        ASSERT_TRUE(newData(data(2, nullptr)));
        COMMENDReceivedSample full = batchOfWords({100, 101});
        full.sample.batchSampleCount = announced;
        if (announced >= 0) {
            EXPECT_FALSE(newData(full));
            EXPECT_EQ(2, rejected_);
            EXPECT_EQ(2, rejectedReason_);
        } else {
            /* No sample announced: nothing of it is stored, and nothing is counted. */
            EXPECT_TRUE(newData(full));
            EXPECT_EQ(0, rejected_);
        }
        EXPECT_EQ(2, queue_->cachedSampleCount);
        deleteQueue();

        g_receiveNext = 0;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.sampleAllocation = {1, 8, 0};
        start();
        COMMENDReceivedSample r = batchOfWords({100, 101});
        r.sample.batchSampleCount = announced;
        EXPECT_TRUE(newDataBetween(r, 10, 12, 2));
        if (announced >= 0) {
            EXPECT_EQ(2, writer_->maxBatchSampleCount);
            EXPECT_EQ(2, queue_->maxBatchSampleCount);
            EXPECT_EQ(3, PRESPsReaderQueue_getRemoteWriterFreeCount(queue_, writer_));
        }
        deleteQueue();
    }
}

/*
 * The samples of a batch are numbered on from its first sample's number, each by its offset: from the last numbers
 * there are, they wrap as an increment does, and the batch is read whole.
 */
TEST_F(PsReaderQueueReceiveTest, ABatchNumberedUpToTheLastSequenceNumbersIsReadWhole)
{
    const struct {
        REDASequenceNumber first;
        REDASequenceNumber second;
    } cases[] = {
        {{0, 20}, {0, 21}},
        {{0, 0xFFFFFFFFu}, {1, 0}},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, {-0x7FFFFFFF - 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.high);
        g_receiveNext = 0;
        start();
        COMMENDReceivedSample r = batchOfWords({100, 101});
        r.sample.secondSn = c.first;
        EXPECT_TRUE(newData(r));
        ASSERT_NE(nullptr, queue_->entryListHead);
        const PRESPsReaderQueueEntry *entry = queue_->entryListHead;
        ASSERT_EQ(2, REDAInlineList_getSize(&entry->sampleList.list));
        const PRESReaderQueueSample *first =
            reinterpret_cast<const PRESReaderQueueSample *>(REDAInlineList_getFirst(&entry->sampleList.list));
        const PRESReaderQueueSample *second =
            reinterpret_cast<const PRESReaderQueueSample *>(REDAInlineListNode_getNext(&first->node));
        EXPECT_EQ(0, REDASequenceNumber_compare(&c.first, &first->writerSn));
        EXPECT_EQ(0, REDASequenceNumber_compare(&c.second, &second->writerSn));
        expectTakesLeavingNothing({100, 101});
        deleteQueue();
    }
}

} // namespace
