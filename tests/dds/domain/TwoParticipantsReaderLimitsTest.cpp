/*
 * A fast reliable writer and a slow reader with small resource limits on the
 * other participant. A keep-all reader that has no room rejects what comes,
 * tells so in its sample-rejected status, and gets each rejected sample again
 * once its application takes: every sample once, in order within its
 * instance, small ones and ones larger than a datagram alike, while the
 * writer repeats at the pace of its heartbeats, not in a loop. A reader
 * whose instances limit is reached refuses samples of new keys until one of
 * its instances is freed, and then takes new keys again. A keep-last reader
 * replaces the oldest samples of an instance and rejects nothing.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "support/Sanitizers.h"

namespace {

const DDS_Long kRejectedByInstancesLimit = 1;
const DDS_Long kRejectedBySamplesLimit = 2;
const DDS_Long kRejectedBySamplesPerInstanceLimit = 3;

enum : DDS_Long { kNew = 1, kAlive = 1, kDisposed = 2 };

/* What the reader's sample-rejected listener was told last. */
struct LimitsRejected {
    MatchedCounts matched;
    std::atomic<int> totalCount{0};
    std::atomic<int> lastReason{0};
    std::atomic<int> lostCount{0}; /* of the sample-lost status */
};

void Limits_onSampleLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<LimitsRejected *>(data)->lostCount = status->total_count;
}

void Limits_onSampleRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    LimitsRejected *rejected = static_cast<LimitsRejected *>(data);
    rejected->lastReason = status->last_reason;
    rejected->totalCount = status->total_count;
}

/* A writer's matches, and how often everything it held was acknowledged. */
struct LimitsWriterEvents {
    MatchedCounts matched;
    std::atomic<int> emptied{0};
    /* Rises of the unacknowledged count to the high watermark (1 by default), each followed by an emptying. */
    std::atomic<int> raised{0};
    /* Every sample written so far acknowledged, whenever the emptying was: nothing rose since. */
    bool settled() const { return raised > 0 && emptied >= raised; }
    /*
     * Settled, and still so a while later with the same counts. The events come from the event thread, after the
     * writes that raised them: a rise the writes made may not have been delivered yet when the counts first look
     * settled.
     */
    bool settledAndStill() const
    {
        if (!settled())
            return false;
        const int raisedThen = raised;
        const int emptiedThen = emptied;
        KeyedOctets_pause(0.2);
        return raised == raisedThen && emptied == emptiedThen;
    }
};

/* The largest count seen: listeners of one writer may run on two threads, the later event's first. */
void Limits_keepLargest(std::atomic<int> *count, int value)
{
    int seen = *count;
    while (value > seen && !count->compare_exchange_weak(seen, value)) {
    }
}

void Limits_onPublicationMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    MatchedCounts_onPublicationMatched(&static_cast<LimitsWriterEvents *>(data)->matched, writer, status);
}

void Limits_onCacheChanged(void *data, DDS_DataWriter *, const DDS_ReliableWriterCacheChangedStatus *status)
{
    LimitsWriterEvents *events = static_cast<LimitsWriterEvents *>(data);
    Limits_keepLargest(&events->emptied, status->empty_reliable_writer_cache.total_count);
    Limits_keepLargest(&events->raised, status->high_watermark_reliable_writer_cache.total_count);
}

void Limits_onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<LimitsRejected *>(data)->matched, reader, status);
}

/* The processor time this process spent so far, in seconds: user and system, every thread. */
double Limits_processorSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

/* A key for each of the numbers, taking turns over keys keys. */
std::string Limits_keyOf(uint32_t number, int keys)
{
    return "k" + std::to_string(number % (uint32_t)keys);
}

class TwoParticipantsReaderLimits : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    /*
     * The pair with a reliable writer (keep all, heartbeats every 20 ms, asynchronous when asked: samples larger than
     * a datagram need it) and a reliable reader of the limits given, keeping all or the last depth samples, its QoS
     * adjusted as given.
     */
    void makeEndpoints(const DDS_ResourceLimitsQosPolicy &limits, DDS_Long depth, bool asynchronous,
                       const std::function<void(DDS_DataReaderQos &)> &adjust = {})
    {
        rejected.matched.reset();
        rejected.totalCount = 0;
        rejected.lastReason = 0;
        rejected.lostCount = 0;
        writerEvents.matched.reset();
        writerEvents.emptied = 0;
        writerEvents.raised = 0;
        makeDiscovering("TwoParticipantsReaderLimits", "ReaderLimitsOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type,
                        {{"dds.builtin_type.keyed_octets.max_size", "262144"}});
        if (HasFatalFailure())
            return;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = depth > 0 ? DDS_KEEP_LAST_HISTORY_QOS : DDS_KEEP_ALL_HISTORY_QOS;
        qos.history.depth = depth > 0 ? depth : 1;
        qos.resource_limits = limits;
        if (adjust)
            adjust(qos);
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener listener = {};
        listener.listener_data = &rejected;
        listener.on_subscription_matched = Limits_onSubscriptionMatched;
        listener.on_sample_rejected = Limits_onSampleRejected;
        listener.on_sample_lost = Limits_onSampleLost;
        reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &qos, &listener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS |
                                                      DDS_SAMPLE_LOST_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.reliability.max_blocking_time = {(DDS_Long)kKeyedOctetsBound, 0};
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        writerQos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        if (asynchronous)
            writerQos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &writerEvents;
        writerListener.on_publication_matched = Limits_onPublicationMatched;
        writerListener.on_reliable_writer_cache_changed = Limits_onCacheChanged;
        writer =
            DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                            DDS_PUBLICATION_MATCHED_STATUS | DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(
            KeyedOctets_eventually([&] { return writerEvents.matched.writer == 1 && rejected.matched.reader == 1; }));
    }

    /* The samples the reader holds now, read, not taken. */
    size_t held(DDS_Long length)
    {
        std::vector<KeyedOctetsHeld> now;
        KeyedOctets_readOrTake(reader, false, &now, length);
        return now.size();
    }

    /* What one read or take on loan gave, kept until it goes back. */
    struct Loan {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
    };

    /* A read or take of at most max samples (-1: all) on loan, kept in loan; false when it found nothing. */
    bool borrow(Loan *loan, bool take, DDS_Long max = -1)
    {
        return DDS_DataReader_read_or_take_untypedI(reader, &loan->isLoan, &loan->received, &loan->count, &loan->infos,
                                                    0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), max,
                                                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                    take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
    }

    /* The key and number of each loaned sample with data, 0xFFFFFFFF for octets no longer those written. */
    static std::vector<std::pair<std::string, uint32_t>> loaned(Loan &loan, DDS_Long length = 8)
    {
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (DDS_Long i = 0; i < loan.count; ++i) {
            if (!DDS_SampleInfoSeq_get_reference(&loan.infos, i)->valid_data)
                continue;
            const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(loan.received[i]);
            seen.emplace_back(sample->key != nullptr ? sample->key : "(no key)",
                              KeyedOctets_intact(sample, length) ? KeyedOctets_numberOf(sample) : 0xFFFFFFFFu);
        }
        return seen;
    }

    DDS_ReturnCode_t giveBack(Loan *loan)
    {
        const DDS_ReturnCode_t result =
            DDS_DataReader_return_loan_untypedI(reader, loan->received, loan->count, &loan->infos);
        loan->received = nullptr;
        loan->count = 0;
        return result;
    }

    LimitsRejected rejected;
    LimitsWriterEvents writerEvents;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * A burst several times what the keep-all reader has room for, once it is full: the reader rejects it with the reason of
 * the limit that filled, and, each time it takes what it holds, the writer's repairs fill it again, until every
 * sample arrived once and in order, and none counts as lost. While the reader is full and takes nothing, nothing
 * turns in a loop: past its samples limit the reader asks for nothing it has no room for; past its per-instance
 * limit it keeps what waits for room and tries it again now and then; what it rejects comes a few times in a second,
 * not thousands.
 */
TEST_F(TwoParticipantsReaderLimits, AFullKeepAllReaderGetsEverySampleOnceAsItTakes)
{
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        int keys;
        DDS_Long length;
        DDS_Long reason;
        size_t room; /* what the reader holds when full */
    } cases[] = {
        {"samples", {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 3, 8, kRejectedBySamplesLimit, 4},
        {"per instance",
         {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 2, 1, 1, 1},
         2,
         8,
         kRejectedBySamplesPerInstanceLimit,
         4},
        {"samples, fragmented",
         {3, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         2,
         100000,
         kRejectedBySamplesLimit,
         3},
        {"per instance, fragmented",
         {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1, 1},
         2,
         100000,
         kRejectedBySamplesPerInstanceLimit,
         2},
    };
    const double kHold = 1.0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.limits, 0, c.length > 8));
        const uint32_t count = (uint32_t)(3 * c.room + 1);
        /*
         * The reader is filled first, then the burst: one from empty can overflow the receiving socket on a busy
         * host, and a reader that is full asks for none of what was lost, so nothing would come to be rejected.
         * Sent to a full reader, the first of the burst arrives whole.
         */
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, Limits_keyOf(n, c.keys), n, nullptr, c.length), DDS_RETCODE_OK) << n;
            if (n + 1 == c.room)
                ASSERT_TRUE(KeyedOctets_eventually([&] { return held(c.length) == c.room; })) << held(c.length);
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] { return held(c.length) == c.room && rejected.totalCount > 0; }))
            << "held " << held(c.length) << ", rejected " << rejected.totalCount;
        EXPECT_EQ(rejected.lastReason, c.reason);
        /* Full, and taking nothing: what the reader rejects meanwhile comes at a heartbeat's pace at most. */
        const int before = rejected.totalCount;
        const double cpuBefore = Limits_processorSeconds();
        KeyedOctets_pause(kHold);
        const double cpu = Limits_processorSeconds() - cpuBefore;
        const int during = rejected.totalCount - before;
        EXPECT_LT(during, (int)(count - c.room) * 200) << "the writer repeats in a loop";
        /* Nothing turns in a loop meanwhile, on either side: a turning thread takes a processor to itself. */
        if (!QEL_TEST_THREAD_SANITIZER)
            EXPECT_LT(cpu, 0.5 * kHold) << "a thread spins";
        EXPECT_EQ(held(c.length), c.room);

        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took, c.length);
            return took.size() >= count;
        });
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took, c.length);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 0; n < count; ++n)
            expected[Limits_keyOf(n, c.keys)].push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        EXPECT_EQ(took.size(), (size_t)count);
        /* Rejected and given again, none was lost. */
        EXPECT_EQ(rejected.lostCount, 0);
        /*
         * Everything was acknowledged: the writer's history of unacknowledged samples emptied (past the samples limit
         * only once the reader took; past the per-instance limit the reader keeps what waits for room on its side).
         */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return writerEvents.emptied > 0; }));
    }
}

/*
 * The reader's instances limit reached: a sample of a new key is rejected with that reason and lost, while the
 * instances held go on. Once the only writer of one of them leaves (disposing it) and the reader takes what it held
 * of it, the instance is gone and a new key's samples are accepted again.
 */
TEST_F(TwoParticipantsReaderLimits, ANewKeyIsAcceptedOnceAnInstanceIsFreed)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 0, false));
    MatchedCounts leavingMatched;
    DDS_DataWriter *leaving = KeyedOctets_makeReliableWriter(publisher, topics[0], &leavingMatched);
    ASSERT_NE(leaving, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return leavingMatched.writer == 1 && rejected.matched.reader == 2; }));
    ASSERT_EQ(KeyedOctets_write(leaving, "a", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "b", 2), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return held(8) == 2; }));
    ASSERT_EQ(KeyedOctets_write(writer, "c", 3), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "b", 4), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return rejected.totalCount > 0 && held(8) == 3; }));
    EXPECT_EQ(rejected.lastReason, kRejectedByInstancesLimit);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return rejected.lostCount == 1; })) << rejected.lostCount;
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 3);
    EXPECT_EQ(KeyedOctets_numbersByKey(took),
              (std::map<std::string, std::vector<uint32_t>>{{"a", {1}}, {"b", {2, 4}}}));

    /* Taking frees no instance while its writers are there: another new key is rejected too. */
    const int rejectedBefore = rejected.totalCount;
    ASSERT_EQ(KeyedOctets_write(writer, "d", 5), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return rejected.totalCount > rejectedBefore; }));
    EXPECT_EQ(rejected.lastReason, kRejectedByInstancesLimit);

    /* a's only writer leaves, disposing it; the reader takes the change. */
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, leaving), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> changes;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &changes);
        for (const KeyedOctetsHeld &each : changes) {
            if (!each.info.valid_data && each.info.instance_state != 1 /* alive */)
                return true;
        }
        return false;
    }));
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &changes);

    const int rejectedThen = rejected.totalCount;
    ASSERT_EQ(KeyedOctets_write(writer, "c", 6), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "b", 7), DDS_RETCODE_OK);
    took = KeyedOctets_takeUntil(reader, 2);
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"b", {7}}, {"c", {6}}}));
    EXPECT_EQ(rejected.totalCount, rejectedThen);
}

/*
 * A keep-last reader whose per-instance limit is its depth and whose samples limit that of its instances: a burst
 * replaces the older samples of each instance, the last depth of each stay, and nothing is rejected. (Only the
 * burst: while the application holds samples on loan, they are not there to be replaced.)
 */
TEST_F(TwoParticipantsReaderLimits, AKeepLastReaderReplacesAndRejectsNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({4, DDS_LENGTH_UNLIMITED, 2, 1, 1, 1}, 2, false));
    const uint32_t count = 20;
    for (uint32_t n = 0; n < count; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, Limits_keyOf(n, 2), n), DDS_RETCODE_OK) << n;
    /*
     * The whole burst acknowledged, not only its start: the cache may empty between two writes, and a take before
     * the last samples arrive holds on loan what they would replace.
     */
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerEvents.settledAndStill(); }));
    std::vector<KeyedOctetsHeld> took;
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took),
              (std::map<std::string, std::vector<uint32_t>>{{"k0", {16, 18}}, {"k1", {17, 19}}}));
    EXPECT_EQ(rejected.totalCount, 0) << rejected.lastReason;
}

/*
 * Samples on loan across new arrivals: a keep-all reader that took its whole room on loan holds the new samples
 * back until the loan returns (the loaned samples still fill it) or takes them at once (a take frees the room),
 * but either way the loaned samples keep their octets while the others come, and once the loan is back every
 * sample was taken once, in order. A keep-last reader that read its instance's samples on loan replaces them with
 * newer ones without touching what the application still looks at.
 */
TEST_F(TwoParticipantsReaderLimits, SamplesOnLoanStayIntactAcrossNewArrivals)
{
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        DDS_Long depth; /* 0 keeps all */
        bool take;
        uint32_t first; /* written, then borrowed */
        uint32_t later; /* written while the loan is held */
        /* The numbers taken once the loan is back, after those borrowed when they were taken. */
        std::vector<uint32_t> remaining;
    } cases[] = {
        {"keep all, samples limit, taken",
         {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         0,
         true,
         4,
         6,
         {4, 5, 6, 7, 8, 9}},
        {"keep all, per instance limit, taken",
         {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 3, 1, 1, 1},
         0,
         true,
         3,
         5,
         {3, 4, 5, 6, 7}},
        {"keep all, samples limit, read",
         {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         0,
         false,
         4,
         6,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"keep last, read",
         {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         2,
         false,
         2,
         5,
         {5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.limits, c.depth, false));
        for (uint32_t n = 0; n < c.first; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return held(8) == c.first; })) << held(8);
        Loan loan;
        ASSERT_TRUE(borrow(&loan, c.take));
        std::vector<std::pair<std::string, uint32_t>> expectedLoan;
        for (uint32_t n = 0; n < c.first; ++n)
            expectedLoan.emplace_back("k", n);
        ASSERT_EQ(loaned(loan), expectedLoan);
        for (uint32_t n = c.first; n < c.first + c.later; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
        if (c.depth > 0) {
            /* The newest replace the loaned ones; reading now shows them, not what is on loan. */
            const uint32_t last = c.first + c.later - 1;
            ASSERT_TRUE(KeyedOctets_eventually([&] {
                std::vector<KeyedOctetsHeld> now;
                KeyedOctets_readOrTake(reader, false, &now);
                return !now.empty() && now.back().number == last;
            }));
        } else {
            /* Either held back or taken in: give the writer's repairs time to reach the reader. */
            KeyedOctets_pause(0.5);
        }
        EXPECT_EQ(loaned(loan), expectedLoan) << "a loaned sample changed while new ones came";
        ASSERT_EQ(giveBack(&loan), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return took.size() >= c.remaining.size();
        });
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"k", c.remaining}}));
        EXPECT_EQ(rejected.lostCount, 0);
        if (c.depth > 0)
            EXPECT_EQ(rejected.totalCount, 0) << rejected.lastReason;
    }
}

/*
 * A reader limited to one instance whose writer disposes it: with a zero purge delay for disposed instances the
 * instance is forgotten once its samples are taken, though its writer still has it registered, and a new key is
 * accepted; when the disposed instance comes back it is new again, its generations counted from the start. With
 * the default delay the disposed instance keeps its place and the new key is rejected by the instances limit.
 */
TEST_F(TwoParticipantsReaderLimits, ADisposedInstancePurgedAtOnceFreesItsPlace)
{
    const struct {
        const char *name;
        DDS_Duration_t delay;
        bool freed;
    } cases[] = {
        {"zero delay", {0, 0u}, true},
        {"infinite delay", DDS_DURATION_INFINITE, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            {DDS_LENGTH_UNLIMITED, 1, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 0, false,
            [&](DDS_DataReaderQos &qos) { qos.reader_data_lifecycle.autopurge_disposed_instances_delay = c.delay; }));
        ASSERT_EQ(KeyedOctets_write(writer, "a", 1), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_dispose(writer, "a"), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 2);
        ASSERT_EQ(took.size(), 2u);
        EXPECT_EQ(took[1].info.instance_state, kDisposed);
        ASSERT_EQ(KeyedOctets_write(writer, "b", 2), DDS_RETCODE_OK);
        if (c.freed) {
            took = KeyedOctets_takeUntil(reader, 1);
            EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"b", {2}}}));
            EXPECT_EQ(rejected.totalCount, 0) << rejected.lastReason;
            /* b holds the only place now: a comes back only once b is gone the same way. */
            ASSERT_EQ(KeyedOctets_dispose(writer, "b"), DDS_RETCODE_OK);
            ASSERT_EQ(KeyedOctets_takeUntil(reader, 1).size(), 1u);
            ASSERT_EQ(KeyedOctets_write(writer, "a", 3), DDS_RETCODE_OK);
            took = KeyedOctets_takeUntil(reader, 1);
            ASSERT_EQ(took.size(), 1u);
            EXPECT_EQ(took[0].key, "a");
            EXPECT_EQ(took[0].number, 3u);
            EXPECT_EQ(took[0].info.view_state, kNew);
            EXPECT_EQ(took[0].info.instance_state, kAlive);
            EXPECT_EQ(took[0].info.disposed_generation_count, 0);
            EXPECT_EQ(rejected.totalCount, 0) << rejected.lastReason;
        } else {
            ASSERT_TRUE(KeyedOctets_eventually([&] { return rejected.totalCount > 0; }));
            EXPECT_EQ(rejected.lastReason, kRejectedByInstancesLimit);
            EXPECT_EQ(held(8), 0u);
        }
    }
}

/*
 * A change of state written after samples that a full keep-all reader rejects: the disposal waits its turn behind
 * them and comes once they are all taken, last, exactly once, with the instance's state after the change; no sample
 * is lost on the way. So does the disposal of a writer deleted once the reader acknowledged all it wrote: the
 * samples the reader held back for room on its side still reach the application, before the instance's change.
 */
TEST_F(TwoParticipantsReaderLimits, AChangeOfStateBehindRejectedSamplesComesAfterThem)
{
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        char change; /* 'd' dispose, 'x' delete the writer (which disposes) */
        DDS_Long state;
    } cases[] = {
        {"per instance, disposed", {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 2, 1, 1, 1}, 'd', kDisposed},
        {"samples, disposed", {3, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 'd', kDisposed},
        {"per instance, writer deleted", {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 2, 1, 1, 1}, 'x', kDisposed},
    };
    const uint32_t count = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.limits, 0, false));
        const DDS_Long room = c.limits.max_samples > 0 ? c.limits.max_samples : c.limits.max_samples_per_instance;
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK) << n;
            if (n + 1 == (uint32_t)room)
                ASSERT_TRUE(KeyedOctets_eventually([&] { return held(8) == (size_t)room; })) << held(8);
        }
        if (c.change == 'd')
            ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return rejected.totalCount > 0; }));
        if (c.change == 'x') {
            /*
             * Past the per-instance limit the reader keeps on its side what waits for room: the writer has nothing
             * left to repeat and goes at once, its samples still to come from the reader.
             */
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerEvents.settledAndStill(); }));
            ASSERT_EQ(held(8), (size_t)room);
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
            writer = nullptr;
        }
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return !took.empty() && !took.back().info.valid_data;
        });
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        std::vector<uint32_t> numbers;
        for (uint32_t n = 0; n < count; ++n)
            numbers.push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"k", numbers}}));
        EXPECT_EQ(took.size(), (size_t)count + 1);
        ASSERT_FALSE(took.empty());
        EXPECT_FALSE(took.back().info.valid_data);
        EXPECT_EQ(took.back().info.instance_state, c.state);
        EXPECT_EQ(rejected.lostCount, 0);
    }
}

} // namespace
