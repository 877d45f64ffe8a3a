#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "commend/BeReaderService.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"

/*
 * A sample the service builds itself and hands to a keyless reader under a remote writer queue must show the
 * reader what the same sample received from that writer shows: a DATA whose STATUS_INFO says dispose or
 * unregister, with or without a payload. The keyless queue's one instance is not moved by those bits (it loses
 * its writers only when their queues go); a sample without a payload says nothing the reader can see, and one
 * with a payload is plain data whose status flags keep only the word's upper half.
 */

namespace {

PsTripleCountedStore<16> g_localStore;

void LocalSampleTest_put32(std::vector<unsigned char> &bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back((unsigned char)(v >> (8 * i)));
    }
}

QELBool LocalSampleTest_copy(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, 3 * sizeof(uint32_t));
    return QEL_TRUE;
}

QELBool LocalSampleTest_failCopy(PRESTypePluginEndpointData, void *, const void *)
{
    return QEL_FALSE;
}

/* What a take showed of one sample. */
struct Seen {
    bool hasValue;
    uint32_t word; /* the value's first word, 0 without one */
    int32_t validData;
    int32_t instanceState;
    uint32_t statusFlags;
    bool operator==(const Seen &o) const
    {
        return hasValue == o.hasValue && word == o.word && validData == o.validData &&
               instanceState == o.instanceState && statusFlags == o.statusFlags;
    }
};

void PrintTo(const Seen &s, std::ostream *os)
{
    *os << "{value " << (s.hasValue ? "yes" : "none") << " word " << s.word << " valid " << s.validData << " instance "
        << s.instanceState << " flags " << s.statusFlags << "}";
}

class PsReaderQueueLocalSampleTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueOpenTest::SetUp();
        PsTripleCountedStore_install<g_localStore>(&plugin_);
        plugin_.copy_sample = LocalSampleTest_copy;
        property_.readerGuid.prefix.hostId = 0x77;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property_.history.kind = 1; /* keep all */
    }
    PRESPsReaderQueueRemoteWriterQueue *matchWriter(uint32_t host)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = host;
        s.remoteWriterGuid.objectId = 0x102;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /* Handed over with the lowest number the writer's protocol still misses. */
    QELBool store(PRESPsReaderQueueRemoteWriterQueue *writer, const COMMENDReceivedSample *received,
                  const PRESPsReaderQueueLocalSample *local, const REDASequenceNumber &first)
    {
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&first) + 1);
        const QELNtpTime now = {1, 0};
        QELBool available = QEL_FALSE;
        int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
        uint32_t qosMask = 0, mask = 0;
        return PRESPsReaderQueue_newData(queue_, &available, &lost, &lostReason, &rejected, &rejectedReason, &qosMask,
                                         writer, &first, &next, QEL_TRUE, received, local, nullptr, 0, -1, &now, &now,
                                         &mask, nullptr, nullptr);
    }
    /* A local sample as the service builds it: its kind word as the flag word, numbered by the queue, handed over
     * with the writer's first relevant number. */
    QELBool storeLocal(PRESPsReaderQueueRemoteWriterQueue *writer, uint32_t kind, const uint32_t *data)
    {
        PRESPsReaderQueueLocalSample local;
        memset(&local, 0, sizeof(local));
        local.data = data;
        local.sourceTime = {3, 0};
        local.sn = {-1, 0xFFFFFFFFu};
        local.originalWriterSn = {-1, 0xFFFFFFFFu};
        local.relatedOriginalWriterSn = {-1, 0xFFFFFFFFu};
        local.statusFlags = kind;
        return store(writer, nullptr, &local, writer->firstRelevantSn);
    }
    /* The same from the wire: the writer's next little-endian DATA, with STATUS_INFO when kind is not 0. */
    QELBool storeReceived(PRESPsReaderQueueRemoteWriterQueue *writer, uint32_t kind, const uint32_t *data)
    {
        std::vector<unsigned char> payload = {0, 1, 0, 0};
        std::vector<unsigned char> qos;
        for (int i = 0; data != nullptr && i < 3; ++i) {
            LocalSampleTest_put32(payload, data[i]);
        }
        if (kind != 0) {
            qos = {0x71, 0, 4, 0, 0, 0, 0, (unsigned char)kind, 1, 0, 0, 0};
        }
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(++sentSn_[writer]);
        r.sample.flags = 0x1 | (data != nullptr ? 0x4 : 0) | (qos.empty() ? 0 : 0x2);
        if (data != nullptr) {
            r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
            r.sample.data.length = (int32_t)payload.size();
        }
        if (!qos.empty()) {
            r.sample.inlineQos.pointer = reinterpret_cast<char *>(qos.data());
            r.sample.inlineQos.length = (int32_t)qos.size();
        }
        r.writerGuid = writer->remoteWriterGuid;
        r.vendorId = 0x0101;
        return store(writer, &r, nullptr, r.sample.writerSn);
    }
    std::vector<Seen> takeAll()
    {
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        std::vector<Seen> seen;
        if (!PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                    0xFFFF, 0xFFFF, -1, &mask, nullptr)) {
            return seen;
        }
        for (int32_t i = 0; i < infoCount; ++i) {
            const uint32_t *value = i < valueCount ? static_cast<const uint32_t *>(values[i]) : nullptr;
            seen.push_back({value != nullptr, value != nullptr ? value[0] : 0u, infos[i]->validData,
                            infos[i]->instanceState, infos[i]->statusFlags});
        }
        endLoan(infos, infoCount, values);
        return seen;
    }
    std::map<const PRESPsReaderQueueRemoteWriterQueue *, int64_t> sentSn_;
};

const uint32_t kDispose = 0x1;
const uint32_t kUnregister = 0x2;

/*
 * Writer A's data makes the instance alive; then one writer (A, or B of two) sends a dispose or an unregister,
 * with or without a payload, and then data again, which must not be held up behind it. The local samples and the
 * received DATAs give the same take, of a best-effort and of a reliable reader, and every sample the plug-in lent
 * went back.
 */
TEST_F(PsReaderQueueLocalSampleTest, ADisposeOrUnregisterShowsWhatTheSameDataFromTheWireShows)
{
    const int32_t alive = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    const uint32_t first[3] = {11, 0, 0};
    const uint32_t payload[3] = {22, 0, 0};
    const uint32_t after[3] = {33, 0, 0};
    const struct {
        const char *name;
        uint32_t kind;
        bool withPayload;
        bool twoWriters;
        std::vector<Seen> expected;
    } cases[] = {
        {"dispose", kDispose, false, false, {{true, 11, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"unregister", kUnregister, false, false, {{true, 11, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"dispose and unregister",
         kDispose | kUnregister,
         false,
         false,
         {{true, 11, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"dispose with a payload",
         kDispose,
         true,
         false,
         {{true, 11, 1, alive, 0}, {true, 22, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"unregister with a payload",
         kUnregister,
         true,
         false,
         {{true, 11, 1, alive, 0}, {true, 22, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"dispose by the second writer", kDispose, false, true, {{true, 11, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"unregister by the second writer",
         kUnregister,
         false,
         true,
         {{true, 11, 1, alive, 0}, {true, 33, 1, alive, 0}}},
        {"unregister with a payload by the second writer",
         kUnregister,
         true,
         true,
         {{true, 11, 1, alive, 0}, {true, 22, 1, alive, 0}, {true, 33, 1, alive, 0}}},
    };
    for (const auto &c : cases) {
        for (const int combination : {0, 1, 2, 3}) {
            const bool local = (combination & 1) != 0;
            const bool reliable = (combination & 2) != 0;
            SCOPED_TRACE(std::string(c.name) + (local ? ", local" : ", received") +
                         (reliable ? ", reliable" : ", best effort"));
            property_.reliability.kind =
                reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
            g_localStore.reset();
            sentSn_.clear();
            queue_ = create();
            ASSERT_NE(queue_, nullptr);
            PRESPsReaderQueueRemoteWriterQueue *a = matchWriter(1);
            ASSERT_NE(a, nullptr);
            PRESPsReaderQueueRemoteWriterQueue *sender = c.twoWriters ? matchWriter(2) : a;
            ASSERT_NE(sender, nullptr);
            EXPECT_TRUE(local ? storeLocal(a, 0, first) : storeReceived(a, 0, first));
            const uint32_t *data = c.withPayload ? payload : nullptr;
            EXPECT_TRUE(local ? storeLocal(sender, c.kind, data) : storeReceived(sender, c.kind, data));
            EXPECT_TRUE(local ? storeLocal(sender, 0, after) : storeReceived(sender, 0, after));
            EXPECT_EQ(queue_->instanceState, alive);
            EXPECT_EQ(takeAll(), c.expected);
            EXPECT_EQ(queue_->cachedSampleCount, 0);
            EXPECT_EQ(g_localStore.outstanding, 0) << "a plug-in sample was not given back";
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
            queue_ = nullptr;
        }
    }
}

/* A local data sample's flag word keeps its upper half, as a received STATUS_INFO does. */
TEST_F(PsReaderQueueLocalSampleTest, ALocalDataSamplesFlagWordKeepsOnlyItsUpperHalf)
{
    openWithWriter(1);
    const uint32_t data[3] = {5, 0, 0};
    const struct {
        uint32_t flags;
        uint32_t shown;
    } cases[] = {{0x00000003u, 0u}, {0x00050002u, 0x00050000u}, {0x00010000u, 0x00010000u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(storeLocal(writer_, c.flags, data));
        const std::vector<Seen> seen = takeAll();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].word, 5u);
        EXPECT_EQ(seen[0].statusFlags, c.shown);
    }
}

/*
 * A local sample whose copy fails is not stored, and its caller, who has no writer to send it again, is told so;
 * the queue holds nothing of it, and the plug-in's sample went back. Keep last with the queue full builds the
 * sample before making room, keep all after checking the limits.
 */
TEST_F(PsReaderQueueLocalSampleTest, ALocalSampleThatCannotBeCopiedIsRefused)
{
    const struct {
        const char *name;
        int32_t historyKind;
        int32_t maxSamples;
        std::vector<uint32_t> expected;
    } cases[] = {{"keep last, full", 0, 1, {3}}, {"keep all", 1, 100, {1, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        property_.history.kind = c.historyKind;
        property_.history.depth = 1;
        property_.sampleAllocation = {1, c.maxSamples, 0};
        g_localStore.reset();
        openWithWriter(1);
        const uint32_t first[3] = {1, 0, 0};
        const uint32_t second[3] = {2, 0, 0};
        const uint32_t third[3] = {3, 0, 0};
        EXPECT_TRUE(storeLocal(writer_, 0, first));
        plugin_.copy_sample = LocalSampleTest_failCopy;
        EXPECT_FALSE(storeLocal(writer_, 0, second));
        plugin_.copy_sample = LocalSampleTest_copy;
        EXPECT_TRUE(storeLocal(writer_, 0, third));
        std::vector<uint32_t> words;
        for (const Seen &seen : takeAll()) {
            words.push_back(seen.word);
        }
        EXPECT_EQ(words, c.expected) << "nothing of the refused sample";
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        EXPECT_EQ(g_localStore.outstanding, 0) << "a plug-in sample was not given back";
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

} // namespace
