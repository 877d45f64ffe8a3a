#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;
using PresErrorCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, QEL_LOG_VERBOSITY_ERROR>;

const MIGRtpsGuid kOtherWriter = {{0xAAu, 0xBBu, 0xCCu}, 0x302u};

/* A write of {key, 1} with an unset handle, the identities all zero. */
struct WriteCall {
    TestSample sample;
    HUVA_WriterHistory_InstanceHandle handle;
    HUVA_WriterHistory_Sample *samples[4];
    int32_t indexes[4];
    int32_t count = -1;
    PRESWriterHistoryDriverWriteParams params;

    explicit WriteCall(int32_t key)
    {
        sample = {key, 1};
        memset(&handle, 0, sizeof(handle));
        handle.length = 16;
        memset(&params, 0, sizeof(params));
        params.sessionSampleCount = &count;
        params.sessionSamples = samples;
        params.sessionIndexes = indexes;
        params.handle = &handle;
        params.userSample = &sample;
        params.endianness = 1;
    }
};

struct ResultCase {
    int32_t pluginResult;
    int32_t reason;
    const char *line;
    bool isError;
};

TEST(WriterHistoryDriverWrite, PluginResultsBecomeReasonsAndOneLineInTheTopic)
{
    const ResultCase cases[] = {
        {3, 3, "!history full in topic 'Sq'\n", false},       {4, 2, "!resource contention in topic 'Sq'\n", false},
        {5, 4, "!out of resources in topic 'Sq'\n", false},   {6, 5, "!instance not found in topic 'Sq'\n", false},
        {8, 7, "!timestamp order in topic 'Sq'\n", false},    {9, 8, "!lifespan expired in topic 'Sq'\n", false},
        {12, 10, "!batch full in topic 'Sq'\n", false},       {13, 13, "!instance history full in topic 'Sq'\n", false},
        {15, 15, "!send window full in topic 'Sq'\n", false}, {7, 1, "!add_sample in topic 'Sq'\n", true},
        {2, 1, "!add_sample in topic 'Sq'\n", true},          {11, 1, "!add_sample in topic 'Sq'\n", true},
    };
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    for (const ResultCase &c : cases) {
        fixture.store.addResult = c.pluginResult;
        WriteCall call(1);
        int32_t reason = -1;
        {
            PresCapture all;
            EXPECT_FALSE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, nullptr, &call.params, nullptr));
            EXPECT_EQ(reason, c.reason) << "plug-in result " << c.pluginResult;
            EXPECT_TRUE(all.contains(c.line)) << all.output();
        }
        PresErrorCapture errors;
        PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, nullptr, &call.params, nullptr);
        EXPECT_EQ(errors.contains(c.line), c.isError) << "level of result " << c.pluginResult;
    }
}

TEST(WriterHistoryDriverWrite, NoMatchingSessionIsASuccessThatAdvancesNoSequenceNumber)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.addResult = HUVA_WRITER_HISTORY_RETCODE_NO_MATCHING_SESSIONS;
    REDASequenceNumber before = fixture.driver->virtualWriterInfo->nextSn;
    WriteCall call(1);
    int32_t reason = -1;
    PresCapture capture;
    EXPECT_TRUE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, nullptr, &call.params, nullptr));
    EXPECT_EQ(reason, 0);
    EXPECT_TRUE(capture.contains("Sample discarded (no matching sessions)\n"));
    EXPECT_EQ(REDASequenceNumber_compare(&before, &fixture.driver->virtualWriterInfo->nextSn), 0);

    fixture.store.addResult = 0;
    EXPECT_TRUE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, nullptr, &call.params, nullptr));
    REDASequenceNumber_plusplus(&before);
    EXPECT_EQ(REDASequenceNumber_compare(&before, &fixture.driver->virtualWriterInfo->nextSn), 0);
}

TEST(WriterHistoryDriverWrite, OriginalWriterSequenceNumbersMustNotGoBack)
{
    for (int allowOutOfOrder = 0; allowOutOfOrder <= 1; ++allowOutOfOrder) {
        DriverUnderTest fixture;
        fixture.property.allowOutOfOrderWrite = allowOutOfOrder;
        ASSERT_NE(fixture.create(), nullptr);
        int32_t reason = -1;
        HUVA_WriterHistory_VirtualWriterInfo out;

        /* A first sample of an unknown writer (no store lookup): any SN from 1 on. */
        HUVA_WriterHistory_OriginalWriterInfo first = {kOtherWriter, {0, 4}};
        WriteCall call(1);
        call.params.originalWriterInfo = &first;
        ASSERT_TRUE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, &out, &call.params, nullptr));

        /* The entry now expects 5: 4 goes back. */
        HUVA_WriterHistory_OriginalWriterInfo again = {kOtherWriter, {0, 4}};
        call.params.originalWriterInfo = &again;
        PresCapture capture;
        QELBool accepted = PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, &out, &call.params, nullptr);
        EXPECT_TRUE(capture.contains("sequence number out of order. Expected greater or equal to (0,5)\n"));
        if (allowOutOfOrder) {
            EXPECT_TRUE(accepted);
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(reason, PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN);
        }

        /* An unknown SN takes the expected one. */
        DriverUnderTest other;
        ASSERT_NE(other.create(), nullptr);
        HUVA_WriterHistory_OriginalWriterInfo seed = {kOtherWriter, {0, 4}};
        call.params.originalWriterInfo = &seed;
        ASSERT_TRUE(PRESWriterHistoryDriver_addWrite(other.driver, &reason, &out, &call.params, nullptr));
        HUVA_WriterHistory_OriginalWriterInfo unknown = {kOtherWriter, {-1, 0xFFFFFFFFu}};
        call.params.originalWriterInfo = &unknown;
        ASSERT_TRUE(PRESWriterHistoryDriver_addWrite(other.driver, &reason, &out, &call.params, nullptr));
        EXPECT_EQ(out.nextSn.high, 0);
        EXPECT_EQ(out.nextSn.low, 5u);
        EXPECT_EQ(memcmp(&out.guid, &kOtherWriter, sizeof(kOtherWriter)), 0);
    }
}

/* What a store kept of kOtherWriter from before a restart: its samples up to SN 7. */
struct StoredOriginalWriter {
    static int32_t &result()
    {
        static int32_t value = 0;
        return value;
    }
    static int32_t &lookups()
    {
        static int32_t value = 0;
        return value;
    }
    static int32_t LastSn(HUVA_WriterHistory_Plugin *, REDASequenceNumber *last, HUVA_WriterHistory_Handle,
                          const HUVA_WriterHistory_VirtualWriterInfo *writer)
    {
        ++lookups();
        *last = memcmp(&writer->guid, &kOtherWriter, sizeof(kOtherWriter)) == 0 ? REDASequenceNumber{0, 7}
                                                                                : REDASequenceNumber{0, 0};
        return result();
    }
};

/*
 * The first sample of an original writer the driver does not know yet continues after what the store holds of it:
 * an unknown SN takes the next one, an SN the store already holds goes back. A store that cannot tell fails the
 * write, adds nothing and is asked again by the next one.
 */
TEST(WriterHistoryDriverWrite, ANewOriginalWriterContinuesAfterItsStoredSamples)
{
    struct Case {
        const char *name;
        REDASequenceNumber given;
        bool accepted;
        uint32_t used;
    };
    const Case cases[] = {
        {"unknown SN", {-1, 0xFFFFFFFFu}, true, 8},
        {"next SN", {0, 8}, true, 8},
        {"later SN", {0, 20}, true, 20},
        {"stored SN", {0, 7}, false, 0},
    };
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        fixture.store.table.get_last_available_virtual_sn = StoredOriginalWriter::LastSn;
        ASSERT_NE(fixture.create(), nullptr) << c.name;
        StoredOriginalWriter::result() = 0;
        StoredOriginalWriter::lookups() = 0;
        WriteCall call(1);
        HUVA_WriterHistory_OriginalWriterInfo info = {kOtherWriter, c.given};
        call.params.originalWriterInfo = &info;
        HUVA_WriterHistory_VirtualWriterInfo out;
        int32_t reason = -1;
        PresCapture capture;
        const QELBool accepted = PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, &out, &call.params, nullptr);
        EXPECT_EQ(c.accepted, accepted ? true : false) << c.name;
        EXPECT_EQ(1, StoredOriginalWriter::lookups()) << c.name;
        if (c.accepted) {
            EXPECT_EQ(c.used, out.nextSn.low) << c.name;
            EXPECT_EQ(1, fixture.store.addCount) << c.name;
        } else {
            EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN, reason) << c.name;
            EXPECT_EQ(0, fixture.store.addCount) << c.name;
        }
    }

    DriverUnderTest fixture;
    fixture.store.table.get_last_available_virtual_sn = StoredOriginalWriter::LastSn;
    ASSERT_NE(fixture.create(), nullptr);
    StoredOriginalWriter::result() = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    StoredOriginalWriter::lookups() = 0;
    WriteCall call(1);
    HUVA_WriterHistory_OriginalWriterInfo info = {kOtherWriter, {-1, 0xFFFFFFFFu}};
    call.params.originalWriterInfo = &info;
    HUVA_WriterHistory_VirtualWriterInfo out;
    int32_t reason = -1;
    {
        PresCapture capture;
        EXPECT_FALSE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, &out, &call.params, nullptr));
        EXPECT_TRUE(capture.contains("!get_last_available_virtual_sn in topic 'Sq'\n")) << capture.output();
    }
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_ERROR, reason);
    EXPECT_EQ(0, fixture.store.addCount);
    StoredOriginalWriter::result() = 0;
    info.sn = {-1, 0xFFFFFFFFu};
    ASSERT_TRUE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, &out, &call.params, nullptr));
    EXPECT_EQ(2, StoredOriginalWriter::lookups()) << "a failed lookup leaves no entry behind";
    EXPECT_EQ(8u, out.nextSn.low);
}

TEST(WriterHistoryDriverWrite, LocalOrZeroOriginalWriterIsTheWritersOwnEntry)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    HUVA_WriterHistory_OriginalWriterInfo zero;
    memset(&zero, 0, sizeof(zero));
    zero.sn = {-1, 0xFFFFFFFFu};
    HUVA_WriterHistory_VirtualWriterInfo *entry =
        PRESWriterHistoryDriver_resolveAndCheckOriginalWriterInfo(fixture.driver, nullptr, &zero, QEL_FALSE);
    EXPECT_EQ(entry, fixture.driver->virtualWriterInfo);
    MIGRtpsGuid local = TestWriterGuid();
    EXPECT_EQ(memcmp(&zero.guid, &local, sizeof(local)), 0) << "a zero GUID becomes the writer's";
}

struct WindowCase {
    const char *name;
    int32_t window;
    std::vector<int32_t> counts;
    bool open;
    std::vector<int32_t> asked;
};

TEST(WriterHistoryDriverWrite, SendWindowIsCheckedSessionBySession)
{
    const WindowCase cases[] = {
        {"no window never blocks", 0, {100, 100}, true, {}},
        {"every session below", 3, {2, 2}, true, {0, 1}},
        {"second session full", 3, {1, 5}, false, {0, 1}},
        {"first full session decides", 3, {3, 0}, false, {0}},
    };
    for (const WindowCase &c : cases) {
        DriverUnderTest fixture;
        fixture.sessionCount = 2;
        fixture.property.reliabilityKind = 2;
        fixture.property.sendWindowSize = c.window;
        ASSERT_NE(fixture.create(), nullptr);
        fixture.store.counts = c.counts;
        int32_t reason = 0;
        EXPECT_EQ(PRESWriterHistoryDriver_checkSendWindow(fixture.driver, &reason) ? true : false, c.open) << c.name;
        EXPECT_EQ(fixture.store.countRequests, c.asked) << c.name;
        EXPECT_EQ(reason, c.open ? 0 : PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL) << c.name;
    }
}

struct HandleCase {
    uint16_t keyEncapsulation;
    int32_t forceMd5;
    uint32_t kind;
};

TEST(WriterHistoryDriverWrite, ComputedHandlesCarryTheKindOfTheirKeyEncapsulation)
{
    const HandleCase cases[] = {{QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0, 1},
                                {QEL_CDR_ENCAPSULATION_ID_CDR_LE, 1, 2},
                                {QEL_CDR_ENCAPSULATION_ID_CDR2_LE, 0, 3},
                                {QEL_CDR_ENCAPSULATION_ID_CDR2_BE, 1, 4},
                                {QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0, 1}};
    for (const HandleCase &c : cases) {
        DriverUnderTest fixture;
        fixture.encapsulations = {QELEncapsulationInfo{c.keyEncapsulation, 0}};
        fixture.property.forceMd5KeyHash = c.forceMd5;
        ASSERT_NE(fixture.create(), nullptr);
        WriteCall call(42);
        ASSERT_TRUE(PRESWriterHistoryDriver_addWrite(fixture.driver, nullptr, nullptr, &call.params, nullptr));
        EXPECT_EQ(fixture.store.lastHandle.kind, c.kind) << "encapsulation " << c.keyEncapsulation;
        EXPECT_EQ(fixture.store.lastHandle.keyHash[3], 42);
        EXPECT_EQ(fixture.store.lastCreateInstance, 1) << "computed here: the instance may be created";
    }
}

TEST(WriterHistoryDriverWrite, GivenHandleIsUsedAsIsAndDisposeUsesTheHistoryEndianness)
{
    DriverUnderTest fixture;
    fixture.property.keyHashOnGivenHandle = 0;
    fixture.property.disposeAlsoUnregisters = 1;
    fixture.property.historyEndianness = 0;
    ASSERT_NE(fixture.create(), nullptr);
    WriteCall call(42);
    call.handle.keyHash[0] = 9;
    call.handle.kind = 7;
    call.params.endianness = 1;
    ASSERT_TRUE(PRESWriterHistoryDriver_addDispose(fixture.driver, nullptr, nullptr, &call.params, nullptr));
    EXPECT_EQ(fixture.store.lastKind, HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER);
    EXPECT_EQ(fixture.store.lastHandle.keyHash[0], 9);
    EXPECT_EQ(fixture.store.lastHandle.kind, 7u);
    EXPECT_EQ(fixture.store.lastCreateInstance, 0);
    EXPECT_EQ(fixture.store.lastEndianness, 0);
}

TEST(WriterHistoryDriverWrite, KeyHashFailureIsReasonSix)
{
    DriverUnderTest fixture;
    fixture.type.instance_to_keyhash = nullptr;
    ASSERT_NE(fixture.create(), nullptr);
    WriteCall call(1);
    int32_t reason = 0;
    PresCapture capture;
    EXPECT_FALSE(PRESWriterHistoryDriver_addWrite(fixture.driver, &reason, nullptr, &call.params, nullptr));
    EXPECT_EQ(reason, PRES_WRITER_HISTORY_DRIVER_REASON_KEY_HASH);
    EXPECT_TRUE(capture.contains("!instanceToKeyHash\n"));
    EXPECT_EQ(fixture.store.addCount, 0);
}

TEST(WriterHistoryDriverWrite, GuidKeyIsWrittenBigEndianWordByWord)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    const uint32_t key[4] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u};
    HUVA_WriterHistory_InstanceHandle out;
    ASSERT_TRUE(PRESWriterHistoryDriver_registerInstanceX(fixture.driver, nullptr, &out, key, nullptr, nullptr));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out.keyHash[i], i + 1);
    }
    EXPECT_EQ(out.kind, 1u);
    EXPECT_EQ(out.length, 16u);
}

struct OrderCase {
    const char *name;
    QELNtpTime given;
    bool accepted;
    QELNtpTime handed;
};

TEST(WriterHistoryDriverWrite, BatchedTimestampsWithinTheToleranceAreRaised)
{
    const QELNtpTime last = {10, 0};
    const OrderCase cases[] = {
        {"newer", {11, 0}, true, {11, 0}},
        {"older within 0.1 s", {9, 0xF0000000u}, true, {10, 0}},
        {"older beyond", {9, 0x10000000u}, false, {-1, 0}},
    };
    for (const OrderCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.batchingEnabled = 1;
        fixture.property.batchMaxSamples = 4;
        fixture.property.orderBySourceTimestamp = 1;
        fixture.property.orderScopeTopic = 1;
        ASSERT_NE(fixture.create(), nullptr);
        fixture.driver->lastBatchSourceTimestamp = last;
        TestSample sample = {5, 0};
        int32_t reason = 0;
        PresCapture capture;
        QELBool ok = PRESWriterHistoryDriver_registerInstance(fixture.driver, &reason, nullptr, &sample, nullptr,
                                                              &c.given, nullptr);
        EXPECT_EQ(ok ? true : false, c.accepted) << c.name;
        EXPECT_EQ(fixture.store.registerTimestamp.sec, c.handed.sec) << c.name;
        EXPECT_EQ(fixture.store.registerTimestamp.frac, c.handed.frac) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(reason, PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER);
            EXPECT_TRUE(capture.contains("!timestamp order\n"));
        }
    }
}

/*
 * In instance scope the order is the instance's: its last source timestamp when the history knows it, none for a
 * new instance; an unbounded tolerance raises any older timestamp.
 */
TEST(WriterHistoryDriverWrite, BatchedTimestampsFollowTheirInstanceInInstanceScope)
{
    struct Case {
        const char *name;
        bool instanceKnown;
        bool unboundedTolerance;
        QELNtpTime given;
        bool accepted;
        QELNtpTime handed;
    };
    const Case cases[] = {
        {"known instance, older beyond", true, false, {9, 0x10000000u}, false, {-1, 0}},
        {"known instance, older within", true, false, {9, 0xF0000000u}, true, {10, 0}},
        {"new instance, older than the writer's last", false, false, {3, 0}, true, {3, 0}},
        {"known instance, unbounded tolerance", true, true, {1, 0}, true, {10, 0}},
    };
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        fixture.property.batchingEnabled = 1;
        fixture.property.batchMaxSamples = 4;
        fixture.property.orderBySourceTimestamp = 1;
        fixture.property.orderScopeTopic = 0;
        if (c.unboundedTolerance) {
            fixture.property.sourceTimestampTolerance = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        }
        ASSERT_NE(fixture.create(), nullptr) << c.name;
        fixture.driver->lastBatchSourceTimestamp = {20, 0}; /* the writer's, not this instance's */
        if (c.instanceKnown) {
            fixture.store.findResult = 0;
            fixture.store.instance.lastSourceTimestamp = {10, 0};
        }
        TestSample sample = {5, 0};
        int32_t reason = 0;
        PresCapture capture;
        QELBool ok = PRESWriterHistoryDriver_registerInstance(fixture.driver, &reason, nullptr, &sample, nullptr,
                                                              &c.given, nullptr);
        EXPECT_EQ(ok ? true : false, c.accepted) << c.name;
        EXPECT_EQ(fixture.store.registerTimestamp.sec, c.handed.sec) << c.name;
        EXPECT_EQ(fixture.store.registerTimestamp.frac, c.handed.frac) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(reason, PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER) << c.name;
        }
    }
}

} // namespace
