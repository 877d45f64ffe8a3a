#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "DriverFixture.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"

/*
 * The batching write path over a fake store that hands out open batches,
 * records the groups it is given and closes the batches on flush: the
 * DATA_BATCH bytes, the groups, the flush requests and the undo of a sample
 * that does not fit.
 */

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* One open batch as a store makes it: the encapsulation header and an empty sample-info list. */
struct FakeBatch {
    HUVA_WriterHistory_Sample sample;
    HUVA_WriterHistory_SerializedData payload;
    PRESWriterHistoryDriverBatchStatus status;
    uint16_t kinds[1];
    std::vector<char> data;
    std::vector<char> infos;

    FakeBatch(int32_t dataSize, int32_t infoSize, REDASequenceNumber sn)
        : data((size_t)dataSize), infos((size_t)infoSize)
    {
        memset(&sample, 0, sizeof(sample));
        sample.kind = HUVA_WRITER_HISTORY_KIND_BATCH;
        sample.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        sample.historySn = sn;
        data[1] = 0x01; /* CDR little-endian header */
        payload = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, 4, data.data()};
        sample.serializedData = &payload;
        sample.inlineBatchSampleInfoData = {4, infos.data()};
        sample.batchSampleInfoData = &sample.inlineBatchSampleInfoData;
        kinds[0] = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
        status = {sn, kinds, 0};
        sample.batchStatus = &status;
    }
    std::vector<unsigned char> sampleInfos() const
    {
        return std::vector<unsigned char>(infos.begin(), infos.begin() + sample.batchSampleInfoData[0].length);
    }
    std::vector<unsigned char> payloads() const
    {
        return std::vector<unsigned char>(data.begin() + 4, data.begin() + payload.length);
    }
};

struct GroupRecord {
    int32_t kind;
    int32_t sampleCount;
    uint8_t flags;
    uint32_t statusInfo;
    std::vector<uint32_t> identityLows;
    int32_t infoLength;
};

struct BatchStore {
    static BatchStore &get()
    {
        static BatchStore store;
        return store;
    }
    std::vector<FakeBatch *> batches;
    std::vector<GroupRecord> groups;
    int32_t flushes = 0;
    const HUVA_WriterHistory_Callbacks *callbacks = nullptr;
    int32_t dataSize = 256;
    int32_t infoSize = 256;

    void reset()
    {
        for (FakeBatch *b : batches) {
            delete b;
        }
        batches.clear();
        groups.clear();
        flushes = 0;
        dataSize = 256;
        infoSize = 256;
    }
    static int32_t GetBatch(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **out,
                            HUVA_WriterHistory_Handle, int32_t, const int32_t *, int32_t, const MIGRtpsGuid *, int32_t,
                            const QELNtpTime *, const QELNtpTime *)
    {
        BatchStore &s = get();
        s.callbacks = &FakeStore::of(plugin)->callbacks;
        FakeBatch *batch = new FakeBatch(s.dataSize, s.infoSize, FakeStore::of(plugin)->nextSn);
        s.batches.push_back(batch);
        *out = &batch->sample;
        return 0;
    }
    static int32_t AddGroup(HUVA_WriterHistory_Plugin *, PRESWriterHistoryDriverBatchSampleGroup *group,
                            HUVA_WriterHistory_Handle, const QELNtpTime *, const QELNtpTime *)
    {
        GroupRecord record = {group->kind, group->sampleCount,         group->flags, group->statusInfo,
                              {},          group->sampleInfo[0].length};
        for (int32_t i = 0; i < group->sampleCount; ++i) {
            record.identityLows.push_back(group->identities[i].sn.low);
        }
        get().groups.push_back(record);
        return 0;
    }
    static int32_t Flush(HUVA_WriterHistory_Plugin *, int32_t *count, HUVA_WriterHistory_Sample **, int32_t *,
                         REDASequenceNumber *, REDASequenceNumber *, HUVA_WriterHistory_Handle, int32_t,
                         const int32_t *)
    {
        BatchStore &s = get();
        s.flushes++;
        *count = 0;
        for (FakeBatch *b : s.batches) {
            if (b->sample.loanCount == 0) {
                s.callbacks->closeBatch(s.callbacks, &b->sample);
                b->sample.loanCount = 1; /* closed */
                ++*count;
            }
        }
        return 0;
    }
};

struct BatchDriver : DriverUnderTest {
    BatchDriver()
    {
        BatchStore::get().reset();
        property.batchingEnabled = 1;
        property.batchMaxSamples = 4;
        store.table.get_batch_in_progress = BatchStore::GetBatch;
        store.table.add_batch_sample_group = BatchStore::AddGroup;
        store.table.flush_batch = BatchStore::Flush;
    }
    ~BatchDriver()
    {
        PRESWriterHistoryDriver_delete(driver);
        driver = nullptr;
        BatchStore::get().reset();
    }
    /* A write of {key, value}; the key hash is computed from the sample. */
    QELBool write(const TestSample &sample, int32_t *reason, QELBool *flushNeeded, int32_t kind = 0,
                  int32_t priority = 0, const MIGRtpsGuid *directed = nullptr)
    {
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        HUVA_WriterHistory_SampleIdentity identity;
        return PRESWriterHistoryDriver_serializeSampleInBatch(driver, reason, &identity, flushNeeded, kind, nullptr,
                                                              directed, nullptr, nullptr, &sample, &unset, nullptr,
                                                              priority, 0, nullptr, nullptr);
    }
    QELBool flush(int32_t *reason)
    {
        HUVA_WriterHistory_Sample *samples[1];
        int32_t indexes[1];
        int32_t count = 0;
        return PRESWriterHistoryDriver_flush(driver, reason, samples, indexes, nullptr, nullptr, &count, QEL_TRUE,
                                             nullptr);
    }
};

/* Little-endian bytes of a keyed write's sample info: key hash {0,0,0,key, 0...}, then the batch sentinel. */
std::vector<unsigned char> KeyedWriteInfo(unsigned char key, int32_t snOffset)
{
    std::vector<unsigned char> info = {0x00,
                                       (unsigned char)(0x0A | (snOffset > 1 ? 0x04 : 0)),
                                       (unsigned char)(snOffset > 1 ? 8 : 4),
                                       0x00,
                                       0x08,
                                       0x00,
                                       0x00,
                                       0x00};
    if (snOffset > 1) {
        const unsigned char offset[4] = {(unsigned char)snOffset, 0, 0, 0};
        info.insert(info.end(), offset, offset + 4);
    }
    const unsigned char keyHash[20] = {0x70, 0x00, 0x10, 0x00, 0, 0, 0, key, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    info.insert(info.end(), keyHash, keyHash + 20);
    const unsigned char sentinel[4] = {0x01, 0x00, 0x00, 0x00};
    info.insert(info.end(), sentinel, sentinel + 4);
    return info;
}

TEST(WriterHistoryDriverBatchWrite, SampleInfosAndPayloadsAreExactToTheByte)
{
    BatchDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t reason = -1;
    QELBool flushNeeded = QEL_TRUE;
    ASSERT_TRUE(fixture.write({1, 0x11}, &reason, &flushNeeded));
    EXPECT_FALSE(flushNeeded);
    ASSERT_TRUE(fixture.write({1, 0x22}, &reason, &flushNeeded));
    ASSERT_EQ(1u, BatchStore::get().batches.size()) << "one open batch for both samples";
    FakeBatch &batch = *BatchStore::get().batches[0];
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0, 0x11, 0, 0, 0, 1, 0, 0, 0, 0x22, 0, 0, 0}), batch.payloads());
    std::vector<unsigned char> expected = {0, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        std::vector<unsigned char> info = KeyedWriteInfo(1, 1);
        expected.insert(expected.end(), info.begin(), info.end());
    }
    ASSERT_TRUE(fixture.flush(&reason));
    expected[0] = (unsigned char)(expected.size() - 4); /* the list length word, written on close */
    EXPECT_EQ(expected, batch.sampleInfos());
    EXPECT_EQ(1, batch.sample.batchLastSnOffset);
    ASSERT_EQ(1u, BatchStore::get().groups.size()) << "two writes of one instance make one group";
    EXPECT_EQ(2, BatchStore::get().groups[0].sampleCount);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), BatchStore::get().groups[0].identityLows);
    EXPECT_EQ(64, BatchStore::get().groups[0].infoLength);
}

TEST(WriterHistoryDriverBatchWrite, GroupsSplitOnInstanceAndKind)
{
    BatchDriver fixture;
    fixture.property.batchMaxSamples = 8;
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.findResult = 0; /* the instance exists: its key payload can be written */
    fixture.store.instance.keyData = &fixture.store.instance.inlineKeyData;
    unsigned char key[8] = {0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    fixture.store.instance.inlineKeyData = {8, (char *)key};
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded));
    ASSERT_TRUE(fixture.write({2, 0}, &reason, &flushNeeded));
    ASSERT_TRUE(fixture.write({2, 0}, &reason, &flushNeeded));
    ASSERT_TRUE(fixture.write({2, 0}, &reason, &flushNeeded, HUVA_WRITER_HISTORY_KIND_DISPOSE));
    ASSERT_TRUE(fixture.flush(&reason));
    const std::vector<GroupRecord> &groups = BatchStore::get().groups;
    ASSERT_EQ(3u, groups.size());
    EXPECT_EQ(1, groups[0].sampleCount);
    EXPECT_EQ(2, groups[1].sampleCount);
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), groups[1].identityLows);
    EXPECT_EQ(HUVA_WRITER_HISTORY_KIND_DISPOSE, groups[2].kind);
    EXPECT_EQ(0x22, groups[2].flags) << "a dispose carries inline QoS and the instance's key";
    EXPECT_EQ(HUVA_WRITER_HISTORY_STATUS_DISPOSED, groups[2].statusInfo);
    FakeBatch &batch = *BatchStore::get().batches[0];
    std::vector<unsigned char> payloads = batch.payloads();
    ASSERT_EQ(28u, payloads.size()) << "three writes of 8 octets and the dispose's 4-octet key";
    EXPECT_EQ((std::vector<unsigned char>{2, 0, 0, 0}), std::vector<unsigned char>(payloads.end() - 4, payloads.end()));
}

TEST(WriterHistoryDriverBatchWrite, FlushIsRequestedAtTheSampleLimitAndBeforeAFullArray)
{
    BatchDriver fixture;
    fixture.property.batchMaxSamples = 2;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded));
    EXPECT_FALSE(flushNeeded);
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded));
    EXPECT_TRUE(flushNeeded) << "the batch reached max_samples";
    EXPECT_TRUE(PRESWriterHistoryDriver_isFlushPending(fixture.driver));
    EXPECT_FALSE(fixture.write({1, 0}, &reason, &flushNeeded));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED, reason);
    ASSERT_TRUE(fixture.flush(&reason));
    EXPECT_FALSE(PRESWriterHistoryDriver_isFlushPending(fixture.driver));
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded)) << "a new batch after the flush";
    EXPECT_EQ(2u, BatchStore::get().batches.size());
    EXPECT_EQ(3u, BatchStore::get().batches[1]->sample.historySn.low);
}

TEST(WriterHistoryDriverBatchWrite, ASampleThatDoesNotFitLeavesTheBatchAsItWas)
{
    BatchDriver fixture;
    fixture.property.batchMaxSamples = 8;
    fixture.property.batchMaxDataBytes = 8; /* room for one payload only */
    fixture.property.enforceBatchMaxDataBytes = 1;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded));
    FakeBatch &batch = *BatchStore::get().batches[0];
    const std::vector<unsigned char> infos = batch.sampleInfos();
    const int32_t payloadLength = batch.payload.length;
    const REDASequenceNumber nextSn = fixture.driver->virtualWriterInfo->nextSn;
    EXPECT_FALSE(fixture.write({2, 0}, &reason, &flushNeeded));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL, reason);
    EXPECT_TRUE(flushNeeded);
    EXPECT_EQ(infos, batch.sampleInfos());
    EXPECT_EQ(payloadLength, batch.payload.length);
    EXPECT_EQ(nextSn.low, fixture.driver->virtualWriterInfo->nextSn.low);
    ASSERT_TRUE(fixture.flush(&reason));
    ASSERT_EQ(1u, BatchStore::get().groups.size()) << "the refused sample's group was given back";
    EXPECT_EQ(1, BatchStore::get().groups[0].sampleCount);
}

/*
 * The writer's message bound on a batch's payload and sample information together, 8 octets and 40 a keyed write
 * here (4 + 8 of payload, 4 + 32 of sample information): the sample that would take the batch past it is refused as
 * batch full, a batch that reached it asks to be flushed, and a sample that alone passes it is refused as an error.
 * Every refusal leaves the batch and the writer's next number as they were.
 */
TEST(WriterHistoryDriverBatchWrite, ABatchStaysWithinTheWritersMessageBound)
{
    const struct {
        int32_t bound;
        int32_t taken;          /* samples the batch takes before the first refusal */
        QELBool flushRequested; /* by the last of them */
        int32_t refusal;
    } cases[] = {
        {-1, 4, QEL_TRUE, PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED}, /* unbounded: the sample limit of 4 */
        {88, 2, QEL_TRUE, PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL},   /* two fill it to the octet */
        {87, 1, QEL_FALSE, PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL},
        {48, 1, QEL_TRUE, PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL},
        {47, 0, QEL_FALSE, PRES_WRITER_HISTORY_DRIVER_REASON_ERROR}, /* no message carries the sample */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("bound " + std::to_string(c.bound));
        BatchDriver fixture;
        fixture.property.batchMessagePayloadMax = c.bound;
        ASSERT_NE(fixture.create(), nullptr);
        PresCapture log;
        int32_t reason = -1;
        QELBool flushNeeded = QEL_FALSE;
        QELBool lastFlushNeeded = QEL_FALSE;
        int32_t taken = 0;
        while (taken < 8 && fixture.write({1, taken}, &reason, &flushNeeded)) {
            lastFlushNeeded = flushNeeded;
            ++taken;
        }
        EXPECT_EQ(c.taken, taken);
        EXPECT_EQ(c.flushRequested, lastFlushNeeded);
        EXPECT_EQ(c.refusal, reason);
        ASSERT_EQ(1u, BatchStore::get().batches.size());
        const FakeBatch &batch = *BatchStore::get().batches[0];
        EXPECT_EQ(4 + 8 * c.taken, batch.payload.length);
        EXPECT_EQ(4 + 32 * c.taken, batch.sample.batchSampleInfoData[0].length);
        EXPECT_EQ((uint32_t)c.taken + 1, fixture.driver->virtualWriterInfo->nextSn.low);
        EXPECT_EQ(c.bound == 47, log.contains("batch sample larger than a message"));
    }
}

/* An encoder that prefixes 16 octets of 0xA5 and flips the bits of the plain bytes. */
struct FakeEncoder {
    static uint32_t TransformedSize(PRESParticipant *, uint32_t length) { return length + 16; }
    static QELBool Encode(PRESParticipant *, REDABuffer *out, const REDABuffer *in, int32_t, PRESSecurityHandle)
    {
        if (out->length < in->length + 16) {
            return QEL_FALSE;
        }
        memset(out->pointer, 0xA5, 16);
        for (int32_t i = 0; i < in->length; ++i) {
            out->pointer[16 + i] = (char)(in->pointer[i] ^ 0xFF);
        }
        out->length = in->length + 16;
        return QEL_TRUE;
    }

    PRESSecurityPlugin plugin;
    PRESWriterHistoryDriverSecurityParticipant participant;
    PRESWriterHistoryDriverSecurity security;

    FakeEncoder()
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.getTransformedSerializedSize = TransformedSize;
        plugin.encodeSerializedData = Encode;
        memset(&participant, 0, sizeof(participant));
        participant.plugin = &plugin;
        security = {&participant, (PRESSecurityHandle)&plugin, nullptr, nullptr};
    }
};

TEST(WriterHistoryDriverBatchWrite, AnEncodedWriterBatchesEncodedPayloads)
{
    FakeEncoder encoder;
    BatchDriver fixture;
    fixture.security = &encoder.security;
    fixture.property.batchMaxDataBytes = 24; /* room for one encoded payload only */
    fixture.property.enforceBatchMaxDataBytes = 1;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({1, 0x11}, &reason, &flushNeeded));
    FakeBatch &batch = *BatchStore::get().batches[0];
    std::vector<unsigned char> encoded(16, 0xA5);
    const unsigned char flipped[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xEE, 0xFF, 0xFF, 0xFF};
    encoded.insert(encoded.end(), flipped, flipped + 8);
    EXPECT_EQ(encoded, batch.payloads()) << "the plain sample never reaches the batch";
    const std::vector<unsigned char> infos = batch.sampleInfos();
    ASSERT_GE(infos.size(), 12u);
    EXPECT_EQ(24, infos[8]) << "the sample info gives the encoded length";

    /* The encoder finds no room for a second encoded payload: the batch is full and stays as it was. */
    const int32_t payloadLength = batch.payload.length;
    EXPECT_FALSE(fixture.write({1, 0x22}, &reason, &flushNeeded));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL, reason);
    EXPECT_TRUE(flushNeeded);
    EXPECT_EQ(infos, batch.sampleInfos());
    EXPECT_EQ(payloadLength, batch.payload.length);
}

TEST(WriterHistoryDriverBatchWrite, DirectedReadersAndPrioritiesNeverShareABatch)
{
    BatchDriver fixture;
    fixture.property.batchMaxSamples = 8;
    ASSERT_NE(fixture.create(), nullptr);
    const MIGRtpsGuid reader = {{1, 2, 3}, 4};
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded, 0, 5, &reader));
    EXPECT_FALSE(fixture.write({1, 0}, &reason, &flushNeeded, 0, 5, nullptr));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED, reason);
    EXPECT_TRUE(flushNeeded);
    ASSERT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded, 0, 9, &reader)) << "a higher priority joins";
    EXPECT_EQ(9, BatchStore::get().batches[0]->sample.priority);
    EXPECT_FALSE(fixture.write({1, 0}, &reason, &flushNeeded, 0, 3, &reader)) << "a lower one waits";
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED, reason);
}

/* Channel 0 takes even keys, channel 1 odd ones. */
int32_t KeyParity(void *, void *, void *compiledFilter, const void *sample, const PRESFilterSampleInfo *)
{
    return sample != nullptr && ((const TestSample *)sample)->key % 2 == (int32_t)(intptr_t)compiledFilter;
}

TEST(WriterHistoryDriverBatchWrite, ASampleAfterAGapCarriesItsSequenceNumberOffset)
{
    BatchDriver fixture;
    fixture.property.batchMaxSamples = 8;
    PRESWriterHistoryDriverChannel channels[2] = {};
    channels[0].compiledFilter = (void *)(intptr_t)0;
    channels[1].compiledFilter = (void *)(intptr_t)1;
    fixture.property.channels.count = 2;
    fixture.property.channels.elements = channels;
    fixture.property.channels.evaluate = KeyParity;
    fixture.sessionCount = 2;
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.findResult = 0;
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    for (int32_t key : {2, 3, 4}) {
        ASSERT_TRUE(fixture.write({key, 0}, &reason, &flushNeeded)) << key;
    }
    ASSERT_EQ(2u, BatchStore::get().batches.size()) << "one open batch per session";
    std::vector<unsigned char> expected = {0, 0, 0, 0};
    for (const std::vector<unsigned char> &info : {KeyedWriteInfo(2, 1), KeyedWriteInfo(4, 2)}) {
        expected.insert(expected.end(), info.begin(), info.end());
    }
    EXPECT_EQ(expected, BatchStore::get().batches[0]->sampleInfos()) << "SN 3 went to the other session";
    ASSERT_TRUE(fixture.flush(&reason));
    EXPECT_EQ(2, BatchStore::get().batches[0]->sample.batchLastSnOffset);
    EXPECT_EQ(0, BatchStore::get().batches[1]->sample.batchLastSnOffset);
    EXPECT_EQ(3u, BatchStore::get().groups.size());
}

/* A filter that takes nothing and counts its calls. */
struct RejectingFilter {
    static int32_t &calls()
    {
        static int32_t value = 0;
        return value;
    }
    static int32_t Evaluate(void *, void *, void *, const void *, const PRESFilterSampleInfo *)
    {
        ++calls();
        return 0;
    }
};

/* Two filtered channels of the given cacheability, every sample judged by RejectingFilter. */
struct FilteredBatchDriver : BatchDriver {
    PRESWriterHistoryDriverChannel channels[2] = {};

    explicit FilteredBatchDriver(int32_t cacheable)
    {
        property.batchMaxSamples = 8;
        for (PRESWriterHistoryDriverChannel &channel : channels) {
            channel.filterFlag = cacheable;
        }
        property.channels.count = 2;
        property.channels.elements = channels;
        property.channels.evaluate = RejectingFilter::Evaluate;
        sessionCount = 2;
        RejectingFilter::calls() = 0;
    }
};

/* A new instance no channel takes is dropped as a success before anything of it is made: no instance, no batch, no
 * number. */
TEST(WriterHistoryDriverBatchWrite, ANewInstanceNoChannelTakesIsDroppedUnregistered)
{
    FilteredBatchDriver fixture(0);
    ASSERT_NE(fixture.create(), nullptr);
    const REDASequenceNumber nextSn = fixture.driver->virtualWriterInfo->nextSn;
    PresCapture log;
    int32_t reason = -1;
    QELBool flushNeeded = QEL_TRUE;
    EXPECT_TRUE(fixture.write({2, 0}, &reason, &flushNeeded));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_NONE, reason);
    EXPECT_FALSE(flushNeeded);
    EXPECT_TRUE(log.contains("Sample discarded (no matching sessions)\n"));
    EXPECT_EQ(2, RejectingFilter::calls()) << "each channel was asked";
    EXPECT_EQ(-1, fixture.store.registerTimestamp.sec) << "the instance was not registered";
    EXPECT_TRUE(BatchStore::get().batches.empty());
    EXPECT_EQ(nextSn.low, fixture.driver->virtualWriterInfo->nextSn.low);
    ASSERT_TRUE(fixture.flush(&reason));
    EXPECT_TRUE(BatchStore::get().groups.empty());
}

/* A known instance goes to the sessions whose cached filter results took it, without asking the filters again. */
TEST(WriterHistoryDriverBatchWrite, AKnownInstanceGoesToTheSessionsItsCachedFiltersTook)
{
    FilteredBatchDriver fixture(1);
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.findResult = 0;
    int32_t sessions[1] = {1};
    fixture.store.instance.sessionIds = sessions;
    fixture.store.instance.sessionIdCount = 1;
    int32_t reason = -1;
    QELBool flushNeeded = QEL_FALSE;
    ASSERT_TRUE(fixture.write({2, 0}, &reason, &flushNeeded));
    EXPECT_EQ(0, RejectingFilter::calls());
    ASSERT_EQ(2u, BatchStore::get().batches.size()) << "one open batch per session";
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), BatchStore::get().batches[0]->sampleInfos());
    std::vector<unsigned char> expected = {0, 0, 0, 0};
    const std::vector<unsigned char> info = KeyedWriteInfo(2, 1);
    expected.insert(expected.end(), info.begin(), info.end());
    EXPECT_EQ(expected, BatchStore::get().batches[1]->sampleInfos());
    EXPECT_EQ((std::vector<unsigned char>{2, 0, 0, 0, 0, 0, 0, 0}), BatchStore::get().batches[1]->payloads());
    ASSERT_TRUE(fixture.flush(&reason));
    ASSERT_EQ(1u, BatchStore::get().groups.size());
    EXPECT_EQ((std::vector<uint32_t>{1}), BatchStore::get().groups[0].identityLows);
}

TEST(WriterHistoryDriverBatchWrite, DisposeOfAKeylessTypeIsDropped)
{
    BatchDriver fixture;
    TestType::keyKind() = PRES_TYPEPLUGIN_NO_KEY;
    PRESWriterHistoryDriver *driver = fixture.create();
    TestType::keyKind() = PRES_TYPEPLUGIN_USER_KEY;
    ASSERT_NE(driver, nullptr);
    PresCapture log;
    int32_t reason = -1;
    QELBool flushNeeded = QEL_TRUE;
    EXPECT_TRUE(fixture.write({1, 0}, &reason, &flushNeeded, HUVA_WRITER_HISTORY_KIND_DISPOSE));
    EXPECT_TRUE(log.contains("!add dispose"));
    EXPECT_TRUE(BatchStore::get().batches.empty());
}

} // namespace
