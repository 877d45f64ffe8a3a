#include <time.h>

#include "commend/Statistics.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsWriterFixture.h"
#include "support/ManualClock.h"
#include "writer_history/WriterHistoryMemory.h"

namespace {

class PsWriterWriteTest : public PsWriterFixture {};

int64_t psWriteMonotonicMs()
{
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TEST_F(PsWriterWriteTest, EnablingGivesTheWriterAHistoryInTheDefaultPlugin)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, writer->historyDriver);
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&service->writerHistoryPlugins,
                                                       PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME),
              writer->historyDriver->plugin);
    EXPECT_EQ(1, writer->write.sessionCount);
    /* Data request and return are always there; the status slots only for a listener that asks. */
    EXPECT_NE(nullptr, writer->historyDriverListener.onDataRequest);
    EXPECT_NE(nullptr, writer->historyDriverListener.onDataReturn);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onInstanceReplaced);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onSampleRemoved);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onApplicationAcknowledgement);
    EXPECT_EQ((void *)&writer->historyListenerContext, writer->historyDriverListenerContext.listenerData);
}

TEST_F(PsWriterWriteTest, AWriteReachesTheHistoryAndCarriesIncreasingSequenceNumbers)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(write(writer, 7, i, &reason, &params)) << std::hex << reason;
        EXPECT_EQ(i, (int32_t)params.writtenIdentity.sn.low);
        EXPECT_EQ(writer->endpointEntity.guid.objectId, params.writtenIdentity.guid.objectId);
        EXPECT_EQ((uint32_t)i, writer->write.lastSns[0].low);
    }
    EXPECT_EQ(3, historySampleCount(writer));
    EXPECT_EQ(nullptr, writer->write.samples[0]) << "every returned sample is given back";
}

TEST_F(PsWriterWriteTest, KeepAllWithoutBlockingFailsAtOnceOnAFullHistory)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.history.kind = 1;
        w.qos.reliability.max_blocking_time = {0, 0};
        w.qos.resource_limits.max_samples = 2;
        w.qos.resource_limits.max_samples_per_instance = 2;
        w.qos.durability.kind = 1;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_TRUE(write(writer, 1, 2));
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(write(writer, 1, 3, &reason));
    EXPECT_EQ(0x20d100a, reason);
    EXPECT_TRUE(log.contains("max blocking time expired")) << log.output();
}

/* A write that gives up on a full history names the readers holding it back, whether it waited or not. */
TEST_F(PsWriterWriteTest, AWriteGivingUpOnAFullHistoryLooksForTheTrailingReader)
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
        ASSERT_TRUE(write(writer, 1, 1));
        ASSERT_TRUE(write(writer, 1, 2));
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(write(writer, 1, 3, &reason)) << c.why;
        EXPECT_EQ(0x20d100a, reason) << c.why;
        EXPECT_TRUE(log.contains("max blocking time expired")) << c.why << log.output();
        EXPECT_TRUE(log.contains("!no matched readers found")) << c.why << log.output();
    }
}

TEST_F(PsWriterWriteTest, KeepLastWaitsForItsFullSendWindowThenWritesWithoutIt)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.history.depth = 100;
        w.qos.reliability.max_blocking_time = {0, 0x19999999u}; /* 100 ms */
        w.qos.reliable_writer.min_send_window_size = 2;
        w.qos.reliable_writer.max_send_window_size = 2;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_TRUE(write(writer, 1, 2));
    const int64_t before = psWriteMonotonicMs();
    int32_t reason = 0;
    EXPECT_TRUE(write(writer, 1, 3, &reason)) << std::hex << reason;
    const int64_t waited = psWriteMonotonicMs() - before;
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(3, historySampleCount(writer));
}

TEST_F(PsWriterWriteTest, AnOlderTimestampIsTheCallersFaultOrTheServices)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.destination_order.kind = 1;
        w.qos.destination_order.source_timestamp_tolerance = {0, 0};
    });
    ASSERT_NE(nullptr, writer);
    QELNtpTime now = {0, 0};
    clock->getTime(clock, &now);
    const QELNtpTime future = {now.sec + 1000, 0};
    const QELNtpTime past = {now.sec + 500, 0};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    params.sourceTimestamp = &future;
    ASSERT_TRUE(write(writer, 1, 1, nullptr, &params));
    const struct {
        const char *why;
        const QELNtpTime *timestamp;
        int32_t reason;
    } cases[] = {
        {"the caller's timestamp", &past, 0x20d100d},
        {"the service's timestamp", nullptr, 0x20d100c},
    };
    for (const auto &c : cases) {
        params.sourceTimestamp = c.timestamp;
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(write(writer, 1, 2, &reason, &params)) << c.why;
        EXPECT_EQ(c.reason, reason) << c.why;
        EXPECT_TRUE(log.contains("!timestamp order")) << c.why << log.output();
    }
    EXPECT_EQ(1, historySampleCount(writer));
}

TEST_F(PsWriterWriteTest, GroupScopeWritesCarryTheGroupsSequenceNumbers)
{
    PRESPsWriterGroupProperty groupProperty;
    memset(&groupProperty, 0, sizeof(groupProperty));
    groupProperty.presentation.access_scope = 2;
    PRESPsGroupEntity *grouped = makeGroup(&groupProperty);
    ASSERT_NE(nullptr, grouped);
    PRESPsWriter *first = enabledWriter(0x102, true, nullptr, grouped);
    PRESPsWriter *second = enabledWriter(0x202, true, nullptr, grouped);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    int32_t reason = 0;
    ASSERT_TRUE(write(first, 1, 1, &reason, &params)) << std::hex << reason;
    EXPECT_EQ(grouped->objectId, params.writtenIdentity.guid.objectId);
    EXPECT_EQ(1u, params.writtenIdentity.sn.low);
    ASSERT_TRUE(write(second, 1, 1, &reason, &params)) << std::hex << reason;
    EXPECT_EQ(2u, params.writtenIdentity.sn.low) << "the writers of a group share its numbers";

    /* A caller identity without a writer lends its number to the group. */
    HUVA_WriterHistory_OriginalWriterInfo identity;
    memset(&identity, 0, sizeof(identity));
    identity.sn = {0, 100};
    ASSERT_TRUE(write(first, 1, 2, &reason, &params, &identity)) << std::hex << reason;
    EXPECT_EQ(grouped->objectId, params.writtenIdentity.guid.objectId);
    EXPECT_EQ(100u, params.writtenIdentity.sn.low);
    ASSERT_TRUE(write(second, 1, 2, &reason, &params)) << std::hex << reason;
    EXPECT_EQ(101u, params.writtenIdentity.sn.low);
}

TEST_F(PsWriterWriteTest, WithoutGroupScopeTheWriterNumbersItsOwnSamples)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    ASSERT_TRUE(write(writer, 1, 1, nullptr, &params));
    EXPECT_EQ(writer->endpointEntity.guid.objectId, params.writtenIdentity.guid.objectId);
    EXPECT_EQ(1u, params.writtenIdentity.sn.low);
    EXPECT_EQ(0u, publisher->groupSn.low);
}

TEST_F(PsWriterWriteTest, ADestroyedWriterRefusesWrites)
{
    PRESPsWriter *writer = enabledWriter(0x102, false);
    ASSERT_NE(nullptr, writer);
    writer->endpointEntity.state = 2;
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(write(writer, 1, 1, &reason));
    EXPECT_EQ(0x20d1001, reason);
    EXPECT_TRUE(log.contains("pres psWriter already destroyed")) << log.output();
    writer->endpointEntity.state = 1;
}

TEST_F(PsWriterWriteTest, RegisteringOnAKeylessWriterGivesTheNilHandle)
{
    PRESPsWriter *writer = enabledWriter(0x103, false);
    ASSERT_NE(nullptr, writer);
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0xAB, sizeof(handle));
    const TestSample sample = {5, 0};
    PsServiceLogCapture log;
    EXPECT_TRUE(PRESPsWriter_registerInstance(endpointOf(writer), &handle, &sample, nullptr, worker));
    EXPECT_TRUE(log.contains("no registerInstance")) << log.output();
    HUVA_WriterHistory_InstanceHandle nil;
    memset(&nil, 0, sizeof(nil));
    nil.length = 16;
    EXPECT_EQ(0, memcmp(&nil, &handle, sizeof(nil)));
}

TEST_F(PsWriterWriteTest, TheImmutableInlineQosListsTheWritersFixedPoliciesInOrder)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.durability.kind = 1;
        w.qos.liveliness.lease_duration = {10, 0};
        w.qos.reliability.max_blocking_time = {0, 0x80000000u};
        w.qos.destination_order.kind = 1;
        w.qos.transport_priority = 7;
    });
    ASSERT_NE(nullptr, writer);
    const REDABuffer &qos = writer->write.immutableInlineQos;
    ASSERT_NE(nullptr, qos.pointer);
    ASSERT_GT(qos.length, 0);
    /* Little-endian parameters: id, length, value; the reliability kind reads reliable, then max_blocking_time. */
    const unsigned char *p = (const unsigned char *)qos.pointer;
    const unsigned char *end = p + qos.length;
    std::vector<uint16_t> ids;
    std::vector<std::vector<unsigned char>> values;
    while (p + 4 <= end) {
        const uint16_t id = (uint16_t)(p[0] | p[1] << 8);
        const uint16_t length = (uint16_t)(p[2] | p[3] << 8);
        ASSERT_LE(p + 4 + length, end);
        ids.push_back(id);
        values.emplace_back(p + 4, p + 4 + length);
        p += 4 + length;
    }
    EXPECT_EQ(end, p);
    EXPECT_EQ((std::vector<uint16_t>{0x0005, 0x001d, 0x0021, 0x001f, 0x001b, 0x001a, 0x0025, 0x0049}), ids);
    ASSERT_EQ(8u, values.size());
    /* The topic name as a string: length 7 with its zero, then "Square". */
    EXPECT_EQ(7, values[0][0]);
    EXPECT_EQ(0, memcmp(&values[0][4], "Square", 7));
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0}), values[1]);
    EXPECT_EQ((std::vector<unsigned char>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), values[5]);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}), values[4]);
    EXPECT_EQ((std::vector<unsigned char>{7, 0, 0, 0}), values[7]);
}

namespace {

struct PsWritePosts {
    QELEventGenerator generator;
    int count;
    const QELEventListener *listener;
    int32_t compareSize;
    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *, int32_t compareSize)
    {
        PsWritePosts *posts = (PsWritePosts *)self;
        ++posts->count;
        posts->listener = listener;
        posts->compareSize = compareSize;
        return QEL_TRUE;
    }
};

} // namespace

TEST_F(PsWriterWriteTest, PostedEventsAreNamedByTheirRecordsKeyLength)
{
    PsWritePosts posts = {{PsWritePosts::post}, 0, nullptr, 0};
    QELEventGenerator *real = service->facade->eventGenerator;
    service->facade->eventGenerator = &posts.generator;
    PRESPsServiceEventListener record;
    memset(&record, 0, sizeof(record));
    record.service = service;
    record.keyLength = 12;
    const uint32_t data[8] = {1, 2, 3};
    const QELNtpTime time = {0, 0};
    /* A record nobody handles is never posted. */
    EXPECT_FALSE(PRESPsService_postEvent(&record, &time, &time, data));
    EXPECT_EQ(0, posts.count);
    record.listener.onEvent = [](const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                                 const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *) -> int32_t { return 0; };
    EXPECT_TRUE(PRESPsService_postEvent(&record, &time, &time, data));
    EXPECT_EQ(1, posts.count);
    EXPECT_EQ(&record.listener, posts.listener);
    EXPECT_EQ(12, posts.compareSize);
    service->facade->eventGenerator = real;
}

TEST_F(PsWriterWriteTest, TheHistoryPluginIsTheOneThePropertiesName)
{
    const struct {
        const char *why;
        const char *name;
        bool batching;
        bool enabled;
        const char *message;
    } cases[] = {
        {"an unknown plug-in", "no.such.plugin", false, false, "Requested writer history plugin does not exist"},
        {"the database plug-in with batching", PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME, true, false,
         "unsupported durable writer history and batching"},
        {"the in-memory plug-in by name", PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, false, true, nullptr},
    };
    uint32_t objectId = 0x102;
    for (const auto &c : cases) {
        participant->property.qos.property.length = 0;
        addProperty(PRES_WRITER_HISTORY_PLUGIN_NAME_PROPERTY, c.name);
        void (*batched)(PRESPsWriterProperty &) = [](PRESPsWriterProperty &w) {
            w.qos.batch.enable = 1;
            w.qos.batch.maxSamples = 4;
            w.qos.batch.maxDataBytes = 1024;
            w.qos.batch.maxFlushDelay = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        };
        PRESPsWriter *writer = createWriter(objectId, true, c.batching ? batched : nullptr);
        ASSERT_NE(nullptr, writer) << c.why;
        PsServiceLogCapture log;
        int32_t status = 0;
        EXPECT_EQ(c.enabled,
                  PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker) != 0)
            << c.why;
        EXPECT_EQ(c.enabled, writer->historyDriver != nullptr) << c.why;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.why << log.output();
        }
        objectId += 0x100;
    }
    participant->property.qos.property.length = 0;
}

TEST_F(PsWriterWriteTest, TheDatabasePluginIsRegisteredOnItsFirstUse)
{
    ASSERT_EQ(nullptr, PRESPsWriterHistoryPluginList_findPlugin(&service->writerHistoryPlugins,
                                                                PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME));
    addProperty(PRES_WRITER_HISTORY_PLUGIN_NAME_PROPERTY, PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME);
    PRESPsWriter *writer = createWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    PsServiceLogCapture log;
    int32_t status = 0;
    /* Without a database to connect to the history cannot be made; the plug-in stays registered. */
    EXPECT_FALSE(PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker));
    EXPECT_TRUE(log.contains("!create WriterHistoryDriver")) << log.output();
    EXPECT_NE(nullptr, PRESPsWriterHistoryPluginList_findPlugin(&service->writerHistoryPlugins,
                                                                PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME));
    participant->property.qos.property.length = 0;
}

TEST_F(PsWriterWriteTest, AWriterWithChannelsKeepsItsSessionsApart)
{
    PRESPsWriter *writer = createWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    PRESChannel channels[2] = {};
    writer->qos.channels.length = writer->qos.channels.maximum = 2;
    writer->qos.channels.elements = channels;
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker));
    writer->qos.channels.elements = nullptr;
    writer->qos.channels.length = writer->qos.channels.maximum = 0;
    ASSERT_EQ(2, writer->write.sessionCount);
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, 1, &reason)) << std::hex << reason;
    ASSERT_TRUE(write(writer, 1, 2, &reason)) << std::hex << reason;
    /* Channels without filters each take every sample and number them on their own. */
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(2u, writer->write.lastSns[s].low) << s;
    }
    EXPECT_EQ(2u, writer->write.highestWrittenSn.low);
}

namespace {

/* The writer's own properties a test gives it: names and values in a static list. */
const char *const (*g_psWriteProperties)[2] = nullptr;
int32_t g_psWritePropertyCount = 0;

void psWriteWithProperties(PRESPsWriterProperty &w)
{
    static PRESProperty entries[8];
    static char strings[1024];
    PRESPropertyQosPolicy &list = w.qos.property;
    memset(&list, 0, sizeof(list));
    list.maximum = 8;
    list.entries = entries;
    list.stringArea = strings;
    list.stringCapacity = sizeof(strings);
    for (int32_t i = 0; i < g_psWritePropertyCount; ++i) {
        PRESPropertyQosPolicy_addStringProperty(&list, g_psWriteProperties[i][0], g_psWriteProperties[i][1]);
    }
}

} // namespace

TEST_F(PsWriterWriteTest, TheAutoThrottleSettingsFallBackToTheirDefaultsWhenOutOfRange)
{
    static const char *const kProperties[][2] = {
        {"dds.data_writer.auto_throttle.enable", "true"},
        {"dds.data_writer.auto_throttle.spin_low_threshold", "20"},
        {"dds.data_writer.auto_throttle.spin_high_threshold", "10"},
        {"dds.data_writer.auto_throttle.spin_update_sample_count", "0"},
        {"dds.data_writer.auto_throttle.spin_factor_decrement", "101"},
        {"dds.data_writer.auto_throttle.max_spin_time", "250"},
    };
    g_psWriteProperties = kProperties;
    g_psWritePropertyCount = 6;
    PRESPsWriter *writer = enabledWriter(0x102, true, psWriteWithProperties);
    g_psWritePropertyCount = 0;
    ASSERT_NE(nullptr, writer);
    const PRESPsWriterAutoThrottleSettings &t = writer->autoThrottle.settings;
    EXPECT_EQ(1, t.enable);
    EXPECT_EQ(20, t.spinLowThreshold);
    EXPECT_EQ(40, t.spinHighThreshold) << "below the low threshold";
    EXPECT_EQ(1, t.spinUpdateSampleCount);
    EXPECT_EQ(70, t.spinFactorDecrement);
    EXPECT_EQ(250, t.maxSpinTime);
    EXPECT_EQ(5, t.spinIncrement);
    EXPECT_EQ(32, writer->currentSendWindow) << "the throttled window starts at the minimal window";
}

TEST_F(PsWriterWriteTest, ADurableWritersHistoryDurabilityFollowsItsProperty)
{
    const struct {
        const char *value;
        bool enabled;
        int32_t historyDurable;
    } cases[] = {{"DDS_TRANSIENT_LOCAL_DURABILITY_QOS", true, 1},
                 {"dds_volatile_durability_qos", true, 0},
                 {"PERSISTENT", false, 0}};
    uint32_t objectId = 0x102;
    for (const auto &c : cases) {
        const char *const properties[][2] = {{"dds.data_writer.history.local_durability", c.value}};
        g_psWriteProperties = properties;
        g_psWritePropertyCount = 1;
        PRESPsWriter *writer = createWriter(objectId, true, [](PRESPsWriterProperty &w) {
            psWriteWithProperties(w);
            w.qos.durability.kind = 3;
        });
        g_psWritePropertyCount = 0;
        ASSERT_NE(nullptr, writer) << c.value;
        PsServiceLogCapture log;
        int32_t status = 0;
        EXPECT_EQ(c.enabled,
                  PRESPsService_enableLocalEndpoint(&service->table, &status, endpointOf(writer), worker) != 0)
            << c.value;
        if (!c.enabled) {
            EXPECT_TRUE(log.contains("unexpected value for dds.data_writer.history.local_durability property"))
                << log.output();
        } else {
            /* The history keeps acknowledged samples exactly when it is durable. */
            ASSERT_NE(nullptr, writer->historyDriver);
            const auto *history = static_cast<const WriterHistoryMemory *>(writer->historyDriver->_whHnd);
            ASSERT_NE(nullptr, history);
            EXPECT_EQ(c.historyDurable, history->property.durable) << c.value;
        }
        objectId += 0x100;
    }
}

TEST_F(PsWriterWriteTest, AWriterWithoutPositiveAcknowledgementsSpinsOnceItsQueueReachesTheThreshold)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.disable_positive_acks = 1;
        w.qos.reliable_writer.disable_positive_acks_enable_spin_wait = 1;
        w.qos.reliable_writer.disable_positive_acks_min_sample_keep_duration = {0, 0x33333333u}; /* 200 ms */
        w.qos.resource_limits.max_samples = 8;
        w.qos.history.depth = 8;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(6, writer->enabled.sampleKeepThreshold);
    /* 200 ms over 8 samples: 25 ms per sample. */
    for (int32_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(write(writer, 1, i));
        EXPECT_EQ(i, writer->queueStatus.unacknowledgedSampleCount);
    }
    const int64_t before = psWriteMonotonicMs();
    ASSERT_TRUE(write(writer, 1, 6));
    EXPECT_GE(psWriteMonotonicMs() - before, 20) << "six unacknowledged samples";
}

namespace {

/*
 * A write can run inside the walk that links a writer with a remote reader, which holds the filtered records through
 * the worker's first cursor of their table (the pair's crypto tokens go out through the participant's secure
 * writer): the walk keeps its cursor, and once it finishes the worker holds nothing.
 */
TEST_F(PsWriterWriteTest, AWriteInsideALinkWalkLeavesTheWalkItsFilteredRecordsCursor)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    REDACursor *walk =
        PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, worker);
    ASSERT_NE(nullptr, walk);
    ASSERT_TRUE(write(writer, 1, 10));
    EXPECT_TRUE(REDACursor_isStarted(walk));
    EXPECT_EQ(1, historySampleCount(writer));
    REDACursor_finish(walk);
    EXPECT_EQ(0, worker->level);
}

} // namespace

namespace {

/* A reliable writer service that only answers matched-reader statistics, with a given lowest unacknowledged SN. */
struct PsWriteTrailingStatistics {
    COMMENDWriterService base;
    REDASequenceNumber lowest;
    static QELBool get(COMMENDWriterService *self, COMMENDMatchedSubscriptionStatistics *out, const void *,
                       const REDAWeakReference *, QELBool, REDAWorker *)
    {
        memset(out, 0, sizeof(*out));
        memcpy(&out->further[2], &reinterpret_cast<PsWriteTrailingStatistics *>(self)->lowest,
               sizeof(REDASequenceNumber));
        return QEL_TRUE;
    }
};

using PsWriteDebugLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, true>;

} // namespace

/*
 * The reader holding a writer back is the one still missing the oldest sample the history keeps: after a KEEP_LAST
 * history has let its first samples go, that is the first of those it kept, not the first the writer ever wrote.
 */
TEST_F(PsWriterWriteTest, TheTrailingReaderIsTheOneMissingTheOldestSampleTheHistoryKeeps)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    for (int32_t i = 1; i <= 6; ++i) {
        ASSERT_TRUE(write(writer, 1, i));
    }
    ASSERT_EQ(4, historySampleCount(writer));
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
    ASSERT_NE(nullptr, cursor);
    const PRESPsServiceMatchKey key = {{0x0A0B0C0Du, 0x0E0F1011u, 0x12131415u, 0x107u},
                                       writer->endpointEntity.guid.objectId};
    PRESPsServiceMatchRO ro;
    memset(&ro, 0, sizeof(ro));
    ro.localEndpoint = writer->endpointEntity.self;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, nullptr, &reference, &key, &ro, tableArea);
    ASSERT_NE(nullptr, match);
    memset((void *)match, 0, sizeof(*match));
    match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    match->matched = 1;
    REDACursor_finishReadWriteArea(cursor);

    PsWriteTrailingStatistics statistics;
    memset((void *)&statistics, 0, sizeof(statistics));
    statistics.base.getMatchedSubscriptionStatistics = PsWriteTrailingStatistics::get;
    statistics.lowest = {0, 3};
    COMMENDWriterService *srw = service->srw;
    service->srw = &statistics.base;
    {
        PsWriteDebugLogCapture log;
        PRESPsReaderWriter_logTrailingReader(worker, writer, service);
        EXPECT_TRUE(log.contains("Timeout due to remote reader")) << log.output();
        EXPECT_TRUE(log.contains("\tWriter's first available sequence number: 3\n")) << log.output();
    }
    service->srw = srw;
    REDACursor_removeRecord(cursor, nullptr, nullptr);
    REDACursor_finish(cursor);
}

/*
 * Timers run on the internal clock (here monotonic), but a change the caller leaves unstamped is stamped on the
 * engine's external clock: readers order and expire it against their own wall clocks.
 */
TEST_F(PsWriterWriteTest, UnstampedChangesCarryTheExternalClocksTimeNotTheInternalOne)
{
    ManualClock wall{1800000000, 0x40000000u};
    QELClock *savedExternal = facade->base.externalClock;
    facade->base.externalClock = &wall.parent;
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    /* The history stamps what it makes itself (batches) on the same clock. */
    EXPECT_EQ(&wall.parent, writer->historyDriver->sourceTimestampClock);
    const auto *history = static_cast<const WriterHistoryMemory *>(writer->historyDriver->_whHnd);
    const char *const changes[] = {"write", "register", "dispose"};
    for (const char *change : changes) {
        wall.advance(7);
        const TestSample sample = {1, 0};
        bool done = false;
        if (strcmp(change, "write") == 0) {
            done = write(writer, 1, 1);
        } else if (strcmp(change, "register") == 0) {
            /* The test type's key hash is the key's big-endian bytes: a key of four words names an instance. */
            const uint32_t key[4] = {2, 0, 0, 0};
            HUVA_WriterHistory_InstanceHandle handle;
            done = PRESPsWriter_registerInstance(endpointOf(writer), &handle, key, nullptr, worker) != 0;
        } else {
            int32_t reason = 0;
            done = PRESPsWriter_disposeInternal(endpointOf(writer), &reason, nullptr, nullptr, &sample, nullptr,
                                                worker) != 0;
        }
        ASSERT_TRUE(done) << change;
        EXPECT_EQ(wall.now().sec, history->lastSourceTimestamp.sec) << change;
        EXPECT_EQ(wall.now().frac, history->lastSourceTimestamp.frac) << change;
    }
    facade->base.externalClock = savedExternal;
}
