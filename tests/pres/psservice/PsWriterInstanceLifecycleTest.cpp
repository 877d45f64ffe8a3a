#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * Writes, disposes and unregisters of three instances, kept by the writer's history and sent by its reliable
 * protocol writer to the reader over paths that drop, duplicate and reorder messages: every one arrives with its
 * instance's key hash and, for a dispose or unregister, its status info.
 */
class PsWriterInstanceLifecycleTest : public PsWriterLossyLoopbackFixture,
                                      public ::testing::WithParamInterface<uint32_t> {
protected:
    /*
     * The writer has no unregister operation of its own: the unregister goes into its history as the plug-in's
     * add, and what the history returns is handed to the protocol writers as a dispose's samples are, under the
     * writer's record.
     */
    bool unregister(PRESPsWriter *writer, int32_t key)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        if (cursor == nullptr) {
            return false;
        }
        bool ok = false;
        PRESPsWriter *held = nullptr;
        if (REDACursor_gotoWeakReference(cursor, nullptr, &writer->endpointEntity.self) &&
            (held = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr)) != nullptr) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            ok = handOverUnregister(held, key);
        }
        REDACursor_finish(cursor);
        return ok;
    }
    bool handOverUnregister(PRESPsWriter *w, int32_t key)
    {
        PRESWriterHistoryDriver *driver = w->historyDriver;
        HUVA_WriterHistory_Plugin *plugin = driver->plugin;
        const TestSample sample = {key, 0};
        MIGRtpsKeyHash hash;
        TestType::ToKeyHash(nullptr, &hash, &sample, 0);
        HUVA_WriterHistory_InstanceHandle keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        memcpy(keyHash.keyHash, hash.value, sizeof(keyHash.keyHash));
        keyHash.length = 16;
        HUVA_WriterHistory_InstanceHandle handle;
        PRESWriterHistoryDriver_getInstanceHandle(driver, &handle, &keyHash);
        PRESFilterStatus zero;
        memset(&zero, 0, sizeof(zero));
        HUVA_WriterHistory_RelatedIdentity related;
        memset(&related, 0, sizeof(related));
        QELNtpTime now = {0, 0};
        clock->getTime(clock, &now);
        PRESPsWriterWriteState &write = w->write;
        int32_t count = 0;
        if (plugin->add_sample(plugin, &count, write.samples, write.sessionIndexes, write.firstAvailableSns,
                               write.secondSns, driver->_whHnd, HUVA_WRITER_HISTORY_KIND_UNREGISTER, &handle, &now, 1,
                               &sample, nullptr, &zero, nullptr, nullptr, nullptr, &now, nullptr, 0, nullptr,
                               &related) != 0) {
            return false;
        }
        EXPECT_EQ(1, count) << "one session";
        bool ok = true;
        for (int32_t i = 0; i < count; ++i) {
            HUVA_WriterHistory_Sample *stored = write.samples[i];
            const QELNtpTime noWait = {0, 0};
            REDASequenceNumber firstUnackedSn = {0, 0};
            ok = PRESPsWriter_writeCommend(w, i, service, &firstUnackedSn, QEL_FALSE, &noWait, &now, worker) && ok;
            PRESPsWriter_advanceWrittenSnsI(w, i);
            PRESWriterHistoryDriver_finish(driver, stored, &now, worker);
            write.samples[i] = nullptr;
            if (firstUnackedSn.high != 0 || firstUnackedSn.low != 0) {
                ok = PRESPsWriter_updateFirstUnackedSn(service, nullptr, w, &firstUnackedSn, write.sessionIndexes[i],
                                                       nullptr, 0, worker) &&
                     ok;
            }
        }
        return ok;
    }
    bool publish(PRESPsWriter *writer, int32_t kind, int32_t key, int32_t *reason)
    {
        const TestSample sample = {key, key * 3};
        switch (kind) {
        case HUVA_WRITER_HISTORY_KIND_WRITE:
            return write(writer, key, key * 3, reason);
        case HUVA_WRITER_HISTORY_KIND_DISPOSE:
            return PRESPsWriter_disposeInternal(endpointOf(writer), reason, nullptr, nullptr, &sample, nullptr,
                                                worker) != 0;
        default:
            return unregister(writer, key);
        }
    }
};

TEST_P(PsWriterInstanceLifecycleTest, ReaderSeesEachKeyHashAndStatusInfo)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    LossyPath toReader(seed);
    toReader.dropFirst = true; /* a seed that happens to drop nothing would repair nothing */
    LossyPath toWriter(seed * 7919u + 1u);
    /* Keep all: a lost write is repaired, not replaced by its dispose. */
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 1;
    });
    ASSERT_NE(nullptr, writer);

    const int32_t keys[] = {7, 0x01020304, -5};
    struct Step {
        int32_t kind;
        uint32_t status;
    };
    const Step steps[] = {{HUVA_WRITER_HISTORY_KIND_WRITE, 0},
                          {HUVA_WRITER_HISTORY_KIND_DISPOSE, HUVA_WRITER_HISTORY_STATUS_DISPOSED},
                          {HUVA_WRITER_HISTORY_KIND_UNREGISTER, HUVA_WRITER_HISTORY_STATUS_UNREGISTERED}};
    struct Expected {
        int32_t key;
        int32_t kind;
        uint32_t status;
    };
    std::map<int64_t, Expected> expected;
    int64_t sn = 1;
    for (const Step &step : steps) {
        for (int32_t key : keys) {
            int32_t reason = -1;
            ASSERT_TRUE(publish(writer, step.kind, key, &reason))
                << "kind " << step.kind << " reason " << std::hex << reason;
            expected[sn++] = {key, step.kind, step.status};
            lossyPump(toReader, toWriter, false);
        }
    }
    const int64_t total = sn - 1;
    const int64_t deadline = monotonicMilliseconds() + 30000;
    while (firstUnacked(writer) <= total && monotonicMilliseconds() < deadline) {
        lossyPump(toReader, toWriter, true);
        sleepMilliseconds(5);
        fireDueEvents();
        for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked(writer));
    EXPECT_EQ(0, viewsOut());

    const std::vector<Received> got = receivedSorted();
    ASSERT_EQ((size_t)total, got.size()) << "each sample taken once";
    for (const Received &r : got) {
        SCOPED_TRACE("sn " + std::to_string(r.sn));
        ASSERT_EQ(1u, expected.count(r.sn));
        const Expected &e = expected[r.sn];
        MIGRtpsKeyHash hash;
        const TestSample keySample = {e.key, 0};
        TestType::ToKeyHash(nullptr, &hash, &keySample, 0);
        EXPECT_EQ(std::vector<unsigned char>(hash.value, hash.value + 16), r.keyHash);
        EXPECT_EQ(e.status != 0, r.hasStatusInfo);
        EXPECT_EQ(e.status, r.statusInfo);
        EXPECT_EQ(e.kind == HUVA_WRITER_HISTORY_KIND_WRITE, r.hasPayload);
        if (r.hasPayload) {
            EXPECT_EQ(e.key, r.key);
            EXPECT_EQ(e.key * 3, r.value);
        }
    }
    EXPECT_GT(toReader.dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsWriterInstanceLifecycleTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
