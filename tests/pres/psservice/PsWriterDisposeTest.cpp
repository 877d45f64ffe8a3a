#include "pres/psservice/PsWriterFixture.h"

namespace {

class PsWriterDisposeTest : public PsWriterFixture {
protected:
    bool dispose(PRESPsWriter *writer, int32_t key, int32_t *reason, PRESPsWriteParams *params = nullptr)
    {
        const TestSample sample = {key, 0};
        return PRESPsWriter_disposeInternal(endpointOf(writer), reason, nullptr, nullptr, &sample, params, worker) != 0;
    }
    /* The handle the writer's history gives the key. */
    HUVA_WriterHistory_InstanceHandle handleOf(PRESPsWriter *writer, int32_t key)
    {
        const TestSample sample = {key, 0};
        MIGRtpsKeyHash hash;
        TestType::ToKeyHash(nullptr, &hash, &sample, 0);
        HUVA_WriterHistory_InstanceHandle keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        memcpy(keyHash.keyHash, hash.value, sizeof(keyHash.keyHash));
        keyHash.length = 16;
        HUVA_WriterHistory_InstanceHandle handle;
        PRESWriterHistoryDriver_getInstanceHandle(writer->historyDriver, &handle, &keyHash);
        return handle;
    }
};

} // namespace

TEST_F(PsWriterDisposeTest, ADisposeOfAWrittenInstanceIsAddedAndHandedOver)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    int32_t reason = 0;
    ASSERT_TRUE(dispose(writer, 4, &reason, &params)) << std::hex << reason;
    EXPECT_EQ(2u, params.writtenIdentity.sn.low);
    EXPECT_EQ(2u, writer->write.lastSns[0].low);
    EXPECT_EQ(2, historySampleCount(writer));
    EXPECT_EQ(nullptr, writer->write.samples[0]);
}

TEST_F(PsWriterDisposeTest, AKeylessWriterHasNothingToDispose)
{
    PRESPsWriter *writer = enabledWriter(0x103, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_TRUE(dispose(writer, 4, &reason));
    EXPECT_TRUE(log.contains("!add dispose")) << log.output();
    EXPECT_EQ(1, historySampleCount(writer));
    EXPECT_EQ(1u, writer->write.lastSns[0].low) << "nothing was sent";
}

TEST_F(PsWriterDisposeTest, AnUnknownInstanceIsRefused)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    const HUVA_WriterHistory_InstanceHandle unknown = handleOf(writer, 99);
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    params.instanceHandle = &unknown;
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(dispose(writer, 99, &reason, &params));
    EXPECT_EQ(0x20d1009, reason);
    EXPECT_TRUE(log.contains("!collator dispose no instance")) << log.output();
}

TEST_F(PsWriterDisposeTest, DisposingWhileDestroyingNeverWaits)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.history.kind = 1;
        w.qos.resource_limits.max_samples = 1;
        w.qos.resource_limits.max_samples_per_instance = 1;
        w.qos.durability.kind = 1;
        w.qos.reliability.max_blocking_time = {5, 0};
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    const HUVA_WriterHistory_InstanceHandle handle = handleOf(writer, 4);
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 5, worker);
    ASSERT_NE(nullptr, cursor);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer->endpointEntity.self));
    ASSERT_EQ(writer, REDACursor_modifyReadWriteArea(cursor, nullptr));
    QELNtpTime start = {0, 0};
    clock->getTime(clock, &start);
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(PRESPsWriter_disposeWithCursor(&reason, nullptr, service, writer, cursor, nullptr, nullptr, nullptr,
                                                &handle, nullptr, &start, nullptr, QEL_TRUE, 0, 0, nullptr, worker));
    EXPECT_EQ(0x20d100a, reason);
    EXPECT_TRUE(log.contains("would have blocked")) << log.output();
    REDACursor_finish(cursor);
}

/* A dispose that may not wait for room names the readers holding the writer back, as one that waited in vain does. */
TEST_F(PsWriterDisposeTest, ADisposeThatMayNotWaitLooksForTheTrailingReader)
{
    const struct {
        const char *why;
        QELNtpTime maxBlocking;
        QELBool doNotBlock;
        const char *warning;
    } cases[] = {
        {"a zero max blocking time", {0, 0}, QEL_FALSE, "max blocking time expired"},
        {"a dispose that must not block", {5, 0}, QEL_TRUE, "would have blocked"},
    };
    uint32_t objectId = 0x102;
    for (const auto &c : cases) {
        PRESPsWriter *writer = enabledWriter(objectId, true, [](PRESPsWriterProperty &w) {
            w.qos.history.kind = 1;
            w.qos.resource_limits.max_samples = 1;
            w.qos.resource_limits.max_samples_per_instance = 1;
            w.qos.durability.kind = 1;
        });
        objectId += 0x100;
        ASSERT_NE(nullptr, writer) << c.why;
        writer->qos.reliability.max_blocking_time = c.maxBlocking;
        ASSERT_TRUE(write(writer, 4, 1));
        const HUVA_WriterHistory_InstanceHandle handle = handleOf(writer, 4);
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 5, worker);
        ASSERT_NE(nullptr, cursor);
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer->endpointEntity.self));
        ASSERT_EQ(writer, REDACursor_modifyReadWriteArea(cursor, nullptr));
        QELNtpTime start = {0, 0};
        clock->getTime(clock, &start);
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(PRESPsWriter_disposeWithCursor(&reason, nullptr, service, writer, cursor, nullptr, nullptr,
                                                    nullptr, &handle, nullptr, &start, nullptr, c.doNotBlock, 0, 0,
                                                    nullptr, worker))
            << c.why;
        EXPECT_EQ(0x20d100a, reason) << c.why;
        EXPECT_TRUE(log.contains(c.warning)) << c.why << log.output();
        EXPECT_TRUE(log.contains("!no matched readers found")) << c.why << log.output();
        REDACursor_finish(cursor);
    }
}

TEST_F(PsWriterDisposeTest, DestroyingAnEnabledWriterDisposesItsInstancesAndWithdrawsIt)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.writer_data_lifecycle.autodispose_unregistered_instances = 1;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    ASSERT_TRUE(write(writer, 5, 1));
    int32_t status = 0;
    ASSERT_TRUE(
        PRESPsService_destroyLocalEndpoint(&service->table, &status, &publisher->head, endpointOf(writer), worker))
        << std::hex << status;
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
    /* Its protocol writers are gone from both services. */
    EXPECT_FALSE(service->srw->destroyWriter(service->srw, 0x102, worker));
    EXPECT_FALSE(service->bew->destroyWriter(service->bew, 0x102, worker));
}

TEST_F(PsWriterDisposeTest, AFullHistoryDoesNotHoldUpTheDestructionOfItsWriter)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.writer_data_lifecycle.autodispose_unregistered_instances = 1;
        w.qos.history.kind = 1;
        w.qos.resource_limits.max_samples = 2;
        w.qos.resource_limits.max_samples_per_instance = 2;
        w.qos.durability.kind = 1;
        w.qos.reliability.max_blocking_time = {5, 0};
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 4, 1));
    ASSERT_TRUE(write(writer, 5, 1));
    PsServiceLogCapture log;
    int32_t status = 0;
    EXPECT_TRUE(
        PRESPsService_destroyLocalEndpoint(&service->table, &status, &publisher->head, endpointOf(writer), worker));
    EXPECT_TRUE(log.contains("would have blocked")) << log.output();
    EXPECT_TRUE(log.contains("!add dispose")) << log.output();
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER));
}

namespace {

/* A dispose that finds the history full waits out max_blocking_time as a write does, then times out. */
TEST_F(PsWriterDisposeTest, ADisposeOnAFullHistoryTimesOutAfterMaxBlockingTime)
{
    const struct {
        const char *why;
        QELNtpTime maxBlocking;
    } cases[] = {
        {"no wait", {0, 0}},
        {"a wait of 50 ms", {0, 50 * QEL_NTP_TIME_FRAC_PER_MILLISECOND}},
    };
    uint32_t objectId = 0x102;
    for (const auto &c : cases) {
        PRESPsWriter *writer = enabledWriter(objectId, true, [](PRESPsWriterProperty &w) {
            w.qos.history.kind = 1;
            w.qos.resource_limits.max_samples = 2;
            w.qos.resource_limits.max_samples_per_instance = 2;
            w.qos.durability.kind = 1;
        });
        objectId += 0x100;
        ASSERT_NE(nullptr, writer) << c.why;
        writer->qos.reliability.max_blocking_time = c.maxBlocking;
        ASSERT_TRUE(write(writer, 4, 1));
        ASSERT_TRUE(write(writer, 5, 1));
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(dispose(writer, 4, &reason)) << c.why;
        EXPECT_EQ(0x20d100a, reason) << c.why;
        EXPECT_TRUE(log.contains("max blocking time expired")) << c.why << log.output();
        EXPECT_EQ(2, historySampleCount(writer)) << c.why;
        EXPECT_EQ(nullptr, writer->write.samples[0]) << c.why;
    }
}

} // namespace
