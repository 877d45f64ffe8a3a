/*
 * Two participants of ours in one process, made by the factory with the
 * default discovery over UDPv4 loopback: the communication statuses and
 * instance states a reader on B derives from what a writer on A sends, or
 * stops sending. Deadlines and leases run against the other participant's
 * messages here, not against a writer of the reader's own participant; the
 * instance changes arrive as samples without data.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/SampleInfo.h"
#include "dds/domain/Status.h"
#include "support/Eventually.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

namespace {

const char *const kStatusTopic = "StatusKeyedOctets";
const char *const kStatusType = "DDS::KeyedOctets";
const double kStatusBound = 20;

const DDS_Long kInstanceAlive = 1;
const DDS_Long kInstanceDisposed = 2;
const DDS_Long kInstanceNoWriters = 4;
const DDS_Long kViewNew = 1;
const DDS_Long kViewNotNew = 2;

std::string handleText(const DDS_InstanceHandle_t &handle)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (DDS_Octet octet : handle.value) {
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text + "/" + std::to_string(handle.kind);
}

/*
 * Everything both sides' listeners heard, under one lock: the listeners run on the participants' threads. Copied
 * out whole by the test, so that what it compares is one moment's.
 */
struct StatusSeen {
    int writerMatched = 0;
    int readerMatched = 0;
    int offeredMissed = 0;
    std::set<std::string> offeredHandles;
    int requestedMissed = 0;
    std::set<std::string> requestedHandles;
    int lost = 0;
    int alive = 0;
    int notAlive = 0;
    int becameNotAlive = 0; /* the reader's callbacks that moved a writer to not alive */
    std::string lastPublication;
    std::string matchedSubscription; /* the writer's last matched reader */
    int matchedChange = 0;           /* the writer's last current count change */
    int matchedPeak = 0;             /* the writer's last current count peak */
    std::string matchedPublication;  /* the reader's last matched writer */
    std::string activeReader;        /* the writer's last reader whose activity changed */
    /* Every callback's counts and changes, in order: {total, change} or {alive, not alive, their changes}. */
    std::vector<std::array<int, 2>> offeredCalls;
    std::vector<std::array<int, 2>> requestedCalls;
    std::vector<std::array<int, 2>> lostCalls;
    std::vector<std::array<int, 4>> livelinessCalls;
};

struct StatusHeard {
    std::mutex mutex;
    StatusSeen seen;

    StatusSeen now()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return seen;
    }
    void reset()
    {
        std::lock_guard<std::mutex> hold(mutex);
        seen = StatusSeen();
    }
};

StatusHeard *heardOf(void *data)
{
    return static_cast<StatusHeard *>(data);
}

void StatusHeard_onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.writerMatched = status->current_count;
    heardOf(data)->seen.matchedSubscription = handleText(status->last_subscription_handle);
    heardOf(data)->seen.matchedChange = status->current_count_change;
    heardOf(data)->seen.matchedPeak = status->current_count_peak;
}

void StatusHeard_onReliableReaderActivityChanged(void *data, DDS_DataWriter *,
                                                 const DDS_ReliableReaderActivityChangedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.activeReader = handleText(status->last_instance_handle);
}

void StatusHeard_onOfferedDeadlineMissed(void *data, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.offeredMissed = status->total_count;
    heardOf(data)->seen.offeredCalls.push_back({status->total_count, status->total_count_change});
    heardOf(data)->seen.offeredHandles.insert(handleText(status->last_instance_handle));
}

void StatusHeard_onLivelinessLost(void *data, DDS_DataWriter *, const DDS_LivelinessLostStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.lost = status->total_count;
    heardOf(data)->seen.lostCalls.push_back({status->total_count, status->total_count_change});
}

void StatusHeard_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.readerMatched = status->current_count;
    heardOf(data)->seen.matchedPublication = handleText(status->last_publication_handle);
}

void StatusHeard_onRequestedDeadlineMissed(void *data, DDS_DataReader *,
                                           const DDS_RequestedDeadlineMissedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    heardOf(data)->seen.requestedMissed = status->total_count;
    heardOf(data)->seen.requestedCalls.push_back({status->total_count, status->total_count_change});
    heardOf(data)->seen.requestedHandles.insert(handleText(status->last_instance_handle));
}

void StatusHeard_onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    std::lock_guard<std::mutex> hold(heardOf(data)->mutex);
    StatusSeen &seen = heardOf(data)->seen;
    seen.alive = status->alive_count;
    seen.notAlive = status->not_alive_count;
    if (status->not_alive_count_change > 0)
        seen.becameNotAlive += status->not_alive_count_change;
    seen.lastPublication = handleText(status->last_publication_handle);
    seen.livelinessCalls.push_back(
        {status->alive_count, status->not_alive_count, status->alive_count_change, status->not_alive_count_change});
}

/* One sample or instance change a reader took, with the information that came with it. */
struct StatusTook {
    std::string key;
    bool valid = false;
    DDS_Long viewState = 0;
    DDS_Long instanceState = 0;
    DDS_Long disposedGeneration = -1;
    DDS_Long noWritersGeneration = -1;
    std::string instance;
    std::string publication;
};

/* One take of everything the reader holds, appended to took. */
void takeStatusSamples(DDS_DataReader *reader, std::vector<StatusTook> *took)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK)
        return;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
        StatusTook each;
        each.valid = info->valid_data != DDS_BOOLEAN_FALSE;
        if (each.valid && sample != nullptr && sample->key != nullptr)
            each.key = sample->key;
        each.viewState = info->view_state;
        each.instanceState = info->instance_state;
        each.disposedGeneration = info->disposed_generation_count;
        each.noWritersGeneration = info->no_writers_generation_count;
        each.instance = handleText(info->instance_handle);
        each.publication = handleText(info->publication_handle);
        took->push_back(each);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
}

/* Takes until count more samples or changes were taken or the bound passed; what was taken. */
std::vector<StatusTook> takeStatusUntil(DDS_DataReader *reader, size_t count)
{
    std::vector<StatusTook> took;
    const double until = TestClock_seconds() + kStatusBound;
    while (took.size() < count && TestClock_seconds() < until) {
        const size_t before = took.size();
        takeStatusSamples(reader, &took);
        if (took.size() == before)
            usleep(5000);
    }
    return took;
}

bool statusEventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, kStatusBound, 0.005);
}

/* Waits, polling, for the seconds given. */
void statusPause(double seconds)
{
    const double until = TestClock_seconds() + seconds;
    while (TestClock_seconds() < until)
        usleep(5000);
}

/* The endpoints' QoS beyond the defaults: reliable, the reader keeping all; each case sets what it is about. */
struct StatusQos {
    DDS_Duration_t deadline = DDS_DURATION_INFINITE;
    DDS_LivelinessQosPolicyKind liveliness = DDS_AUTOMATIC_LIVELINESS_QOS;
    DDS_Duration_t lease = DDS_DURATION_INFINITE;
    bool autodispose = true;
    bool keyWithDispose = false;
    /* Also how long a deleted writer waits for its samples' acknowledgements (at most a second). */
    DDS_Duration_t maxBlocking = {0, 100000000u};
};

class TwoParticipantsStatus : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        for (StatusHeard &each : heard)
            each.reset();
        makeDiscovering("TwoParticipantsStatus", kStatusTopic, kStatusType, DDS_KeyedOctetsTypeSupport_register_type);
    }
    void TearDown() override { deleteAll(); }

    /* The writer's statuses go to heard[index]. */
    DDS_DataWriter *makeWriter(const StatusQos &wanted, int index = 0)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = wanted.maxBlocking;
        qos.deadline.period = wanted.deadline;
        qos.liveliness.kind = wanted.liveliness;
        qos.liveliness.lease_duration = wanted.lease;
        qos.writer_data_lifecycle.autodispose_unregistered_instances =
            wanted.autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.protocol.serialize_key_with_dispose = wanted.keyWithDispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &heard[index];
        listener.on_publication_matched = StatusHeard_onPublicationMatched;
        listener.on_offered_deadline_missed = StatusHeard_onOfferedDeadlineMissed;
        listener.on_liveliness_lost = StatusHeard_onLivelinessLost;
        listener.on_reliable_reader_activity_changed = StatusHeard_onReliableReaderActivityChanged;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(
            publisher, topics[0], &qos, &listener,
            DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_LIVELINESS_LOST_STATUS |
                DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    /* The reader's statuses go to heard[2]. */
    DDS_DataReader *makeReader(const StatusQos &wanted)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.deadline.period = wanted.deadline;
        qos.liveliness.kind = wanted.liveliness;
        qos.liveliness.lease_duration = wanted.lease;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener listener = {};
        listener.listener_data = &heard[2];
        listener.on_subscription_matched = StatusHeard_onSubscriptionMatched;
        listener.on_requested_deadline_missed = StatusHeard_onRequestedDeadlineMissed;
        listener.on_liveliness_changed = StatusHeard_onLivelinessChanged;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(
            subscriber, &topics[1]->description, &qos, &listener,
            DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    /* Both sides matched: each of the writers the reader, the reader as many writers. */
    bool waitMatched(int writers = 1)
    {
        return statusEventually([&] {
            for (int i = 0; i < writers; ++i) {
                if (heard[i].now().writerMatched != 1)
                    return false;
            }
            return heard[2].now().readerMatched == writers;
        });
    }

    static bool write(DDS_DataWriter *writer, const char *key)
    {
        unsigned char octets[4] = {1, 2, 3, 4};
        DDS_KeyedOctets sample = {const_cast<char *>(key), (DDS_Long)sizeof(octets), octets};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }

    static DDS_ReturnCode_t dispose(DDS_DataWriter *writer, const char *key)
    {
        DDS_KeyedOctets sample = {const_cast<char *>(key), 0, nullptr};
        return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr);
    }

    static std::string writerHandle(DDS_DataWriter *writer, const char *key)
    {
        DDS_KeyedOctets sample = {const_cast<char *>(key), 0, nullptr};
        return handleText(DDS_DataWriter_register_instance_untypedI(writer, &sample));
    }

    struct DepartureCase {
        const char *what;
        bool autodispose;
        bool keyWithDispose;
        bool wholeParticipant;
        DDS_Long state;
    };
    void departures(const std::vector<DepartureCase> &cases)
    {
        for (const DepartureCase &c : cases) {
            SCOPED_TRACE(c.what);
            TearDown();
            ASSERT_NO_FATAL_FAILURE(SetUp());
            StatusQos wanted;
            wanted.autodispose = c.autodispose;
            wanted.keyWithDispose = c.keyWithDispose;
            DDS_DataReader *reader = makeReader(wanted);
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *writer = makeWriter(wanted);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(waitMatched());
            const std::set<std::string> handles = {writerHandle(writer, "k0"), writerHandle(writer, "k1")};
            ASSERT_TRUE(write(writer, "k0"));
            ASSERT_TRUE(write(writer, "k1"));
            ASSERT_EQ(takeStatusUntil(reader, 2).size(), 2u);
            ASSERT_TRUE(statusEventually([&] { return heard[2].now().alive == 1; }));

            if (c.wholeParticipant) {
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[0], topics[0]), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[0]), DDS_RETCODE_OK);
                publisher = nullptr;
                topics[0] = nullptr;
                participants[0] = nullptr;
            } else {
                EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
            }
            std::vector<StatusTook> took = takeStatusUntil(reader, 2);
            /* A change that came twice would be in by now. */
            statusPause(0.2);
            takeStatusSamples(reader, &took);
            ASSERT_EQ(took.size(), 2u);
            std::set<std::string> changed;
            for (const StatusTook &each : took) {
                EXPECT_FALSE(each.valid);
                EXPECT_EQ(each.instanceState, c.state);
                changed.insert(each.instance);
            }
            EXPECT_EQ(changed, handles);
            EXPECT_TRUE(statusEventually([&] {
                const StatusSeen seen = heard[2].now();
                return seen.readerMatched == 0 && seen.alive == 0;
            })) << "matched "
                << heard[2].now().readerMatched << ", alive " << heard[2].now().alive;
            EXPECT_EQ(heard[2].now().notAlive, 0) << "a writer that went is not one that is not alive";
        }
    }

    /* Writers' records first (heard[0], heard[1]), the reader's last; they outlive the entities. */
    StatusHeard heard[3];
};

/*
 * Two instances with a deadline, one kept written and one left silent: both sides report the silent one missed,
 * by its handle and only it, once per period; writing it again stops the reports.
 */
TEST_F(TwoParticipantsStatus, ASilentInstanceMissesItsDeadlineOncePerPeriodUntilWrittenAgain)
{
    const double periodSeconds = 0.25;
    StatusQos wanted;
    wanted.deadline = {0, 250000000u};
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched());
    const std::string silentHandle = writerHandle(writer, "silent");
    const std::string keptHandle = writerHandle(writer, "kept");
    ASSERT_NE(silentHandle, keptHandle);

    ASSERT_TRUE(write(writer, "silent"));
    ASSERT_TRUE(write(writer, "kept"));
    const double silentSince = TestClock_seconds();
    const std::vector<StatusTook> first = takeStatusUntil(reader, 2);
    ASSERT_EQ(first.size(), 2u);
    std::string silentOnReader;
    for (const StatusTook &each : first) {
        if (each.key == "silent")
            silentOnReader = each.instance;
    }
    ASSERT_FALSE(silentOnReader.empty());
    /* The handle is the key's hash: the reader's instance is the writer's. */
    EXPECT_EQ(silentOnReader, silentHandle);

    /* Six periods of the kept instance written ten times a period, the silent one not at all. */
    while (TestClock_seconds() - silentSince < 6 * periodSeconds) {
        ASSERT_TRUE(write(writer, "kept"));
        usleep(25000);
    }
    const StatusSeen missing = heard[2].now();
    const StatusSeen offered = heard[0].now();
    const int periods = (int)((TestClock_seconds() - silentSince) / periodSeconds);
    EXPECT_EQ(missing.requestedHandles, std::set<std::string>{silentOnReader});
    EXPECT_EQ(offered.offeredHandles, std::set<std::string>{silentHandle});
    for (int count : {missing.requestedMissed, offered.offeredMissed}) {
        EXPECT_GE(count, periods - 2) << "over " << periods << " periods";
        EXPECT_LE(count, periods + 1) << "over " << periods << " periods";
    }

    /* Written again, then at the pace of the other: a miss already on its way is let in, later ones are not. */
    ASSERT_TRUE(write(writer, "silent"));
    const double resumed = TestClock_seconds();
    StatusSeen settledReader;
    StatusSeen settledWriter;
    bool settled = false;
    while (TestClock_seconds() - resumed < 5 * periodSeconds) {
        ASSERT_TRUE(write(writer, "silent"));
        ASSERT_TRUE(write(writer, "kept"));
        if (!settled && TestClock_seconds() - resumed > 0.5 * periodSeconds) {
            settledReader = heard[2].now();
            settledWriter = heard[0].now();
            settled = true;
        }
        usleep(25000);
    }
    ASSERT_TRUE(settled);
    EXPECT_EQ(heard[2].now().requestedMissed, settledReader.requestedMissed);
    EXPECT_EQ(heard[0].now().offeredMissed, settledWriter.offeredMissed);
    EXPECT_LE(settledReader.requestedMissed, missing.requestedMissed + 1);
    EXPECT_EQ(heard[2].now().requestedHandles, std::set<std::string>{silentOnReader});
}

/*
 * The same on an unkeyed topic, whose one instance the reader's keyless queue keeps: both sides report it missed
 * about once a period while the writer is silent, and no more once it writes again well within the period.
 */
TEST_F(TwoParticipantsStatus, TheInstanceOfAnUnkeyedTopicMissesItsDeadlineUntilWrittenAgain)
{
    TearDown();
    makeDiscovering("TwoParticipantsStatus", "StatusOctets", "DDS::Octets", DDS_OctetsTypeSupport_register_type);
    ASSERT_FALSE(HasFatalFailure());
    const double periodSeconds = 0.25;
    StatusQos wanted;
    wanted.deadline = {0, 250000000u};
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched());
    const auto writeOne = [&] {
        unsigned char octets[4] = {1, 2, 3, 4};
        DDS_Octets sample = {(DDS_Long)sizeof(octets), octets};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    };
    ASSERT_TRUE(writeOne());
    const double silentSince = TestClock_seconds();
    statusPause(6 * periodSeconds);
    const int periods = (int)((TestClock_seconds() - silentSince) / periodSeconds);
    const StatusSeen missing = heard[2].now();
    const StatusSeen offered = heard[0].now();
    for (int count : {missing.requestedMissed, offered.offeredMissed}) {
        EXPECT_GE(count, periods - 2) << "over " << periods << " periods";
        EXPECT_LE(count, periods + 1) << "over " << periods << " periods";
    }

    /* Written ten times a period: a miss already on its way is let in, later ones are not. */
    const double resumed = TestClock_seconds();
    StatusSeen settledReader;
    StatusSeen settledWriter;
    bool settled = false;
    while (TestClock_seconds() - resumed < 5 * periodSeconds) {
        ASSERT_TRUE(writeOne());
        if (!settled && TestClock_seconds() - resumed > 0.5 * periodSeconds) {
            settledReader = heard[2].now();
            settledWriter = heard[0].now();
            settled = true;
        }
        usleep(25000);
    }
    ASSERT_TRUE(settled);
    EXPECT_EQ(heard[2].now().requestedMissed, settledReader.requestedMissed);
    EXPECT_EQ(heard[0].now().offeredMissed, settledWriter.offeredMissed);
}

/*
 * An instance that is no longer alive misses no deadline, keyed or the one instance of an unkeyed topic: once the
 * reader took the change that says its writer lost its liveliness, disposed it or went, the reader counts no more
 * misses for several periods (one already on its way is let in). The next sample brings the instance back, and a
 * silence after it is missed again.
 */
TEST_F(TwoParticipantsStatus, AnInstanceNoLongerAliveMissesNoDeadlineUntilWrittenAgain)
{
    enum class Leaves { LosesLiveliness, Disposes, IsDeleted };
    const struct {
        const char *what;
        bool keyed;
        Leaves how;
        DDS_Long state;
    } cases[] = {
        {"keyed, liveliness lost", true, Leaves::LosesLiveliness, kInstanceNoWriters},
        {"keyed, disposed", true, Leaves::Disposes, kInstanceDisposed},
        {"keyed, writer deleted", true, Leaves::IsDeleted, kInstanceNoWriters},
        {"unkeyed, liveliness lost", false, Leaves::LosesLiveliness, kInstanceNoWriters},
        {"unkeyed, writer deleted", false, Leaves::IsDeleted, kInstanceNoWriters},
    };
    const double periodSeconds = 0.25;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        for (StatusHeard &each : heard)
            each.reset();
        if (c.keyed)
            makeDiscovering("TwoParticipantsStatus", kStatusTopic, kStatusType,
                            DDS_KeyedOctetsTypeSupport_register_type);
        else
            makeDiscovering("TwoParticipantsStatus", "StatusOctets", "DDS::Octets",
                            DDS_OctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        StatusQos wanted;
        wanted.deadline = {0, 250000000u};
        wanted.autodispose = false;
        if (c.how == Leaves::LosesLiveliness) {
            wanted.liveliness = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            /* Eight periods: the reader misses the silent instance a few times before it counts its writer lost. */
            wanted.lease = {2, 0u};
        }
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched());
        const auto writeOne = [&](uint32_t number) {
            return c.keyed ? KeyedOctets_write(writer, "k", number) : UnkeyedOctets_write(writer, number);
        };
        const auto takeOne = [&] {
            std::vector<KeyedOctetsHeld> took;
            statusEventually([&] {
                KeyedOctets_takeEither(reader, c.keyed, &took);
                return !took.empty();
            });
            return took;
        };
        ASSERT_EQ(writeOne(1), DDS_RETCODE_OK);
        ASSERT_EQ(takeOne().size(), 1u);

        switch (c.how) {
        case Leaves::LosesLiveliness:
            break;
        case Leaves::Disposes:
            ASSERT_EQ(dispose(writer, "k"), DDS_RETCODE_OK);
            break;
        case Leaves::IsDeleted:
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
            writer = nullptr;
            break;
        }
        std::vector<KeyedOctetsHeld> change = takeOne();
        ASSERT_EQ(change.size(), 1u);
        EXPECT_FALSE(change[0].info.valid_data);
        EXPECT_EQ(change[0].info.instance_state, c.state);

        const int settled = heard[2].now().requestedMissed;
        statusPause(6 * periodSeconds);
        EXPECT_LE(heard[2].now().requestedMissed, settled + 1) << "missed while not alive";

        if (writer == nullptr) {
            heard[0].reset();
            writer = makeWriter(wanted);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(waitMatched());
        }
        ASSERT_EQ(writeOne(2), DDS_RETCODE_OK);
        change = takeOne();
        ASSERT_EQ(change.size(), 1u);
        EXPECT_TRUE(change[0].info.valid_data);
        EXPECT_EQ(change[0].info.instance_state, kInstanceAlive);
        EXPECT_EQ(change[0].info.view_state, kViewNew);
        const int reborn = heard[2].now().requestedMissed;
        EXPECT_TRUE(statusEventually([&] { return heard[2].now().requestedMissed >= reborn + 2; }))
            << "missed after the instance came back: " << heard[2].now().requestedMissed - reborn;
    }
}

/*
 * A manual writer with a short lease writes once and goes silent: the reader on the other participant counts it
 * not alive about a lease later and the writer loses its liveliness, once; its next write makes it alive to the
 * reader again, and a second silence is a second loss on both sides.
 */
TEST_F(TwoParticipantsStatus, ASilentManualWriterIsLostToTheOtherParticipantAndAliveAgainAtItsWrite)
{
    const struct {
        const char *what;
        DDS_LivelinessQosPolicyKind kind;
    } cases[] = {{"manual by topic", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS},
                 {"manual by participant", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        StatusQos wanted;
        wanted.liveliness = c.kind;
        wanted.lease = {0, 800000000u};
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        const double created = TestClock_seconds();
        DDS_DataWriter *writer = makeWriter(wanted);
        ASSERT_NE(writer, nullptr);
        const std::string publication = handleText(DDS_Entity_get_instance_handle(&writer->entity));
        ASSERT_TRUE(waitMatched());
        ASSERT_TRUE(write(writer, "k0"));
        /* Written well within the lease that began with the writer: nothing may be lost before this write's. */
        const bool prompt = TestClock_seconds() - created < 0.4;
        const std::vector<StatusTook> took = takeStatusUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].publication, publication);
        EXPECT_TRUE(statusEventually([&] { return heard[2].now().alive == 1; }));

        for (int silence = 1; silence <= 2; ++silence) {
            SCOPED_TRACE("silence " + std::to_string(silence));
            EXPECT_TRUE(statusEventually([&] {
                const StatusSeen seen = heard[2].now();
                return seen.alive == 0 && seen.notAlive == 1 && heard[0].now().lost >= silence;
            })) << "alive "
                << heard[2].now().alive << ", not alive " << heard[2].now().notAlive << ", lost "
                << heard[0].now().lost;
            if (prompt) {
                EXPECT_EQ(heard[0].now().lost, silence) << "one silence, one loss";
                EXPECT_EQ(heard[2].now().becameNotAlive, silence) << "one silence, one loss";
            }
            ASSERT_TRUE(write(writer, "k0"));
            EXPECT_TRUE(statusEventually([&] {
                const StatusSeen seen = heard[2].now();
                return seen.alive == 1 && seen.notAlive == 0;
            })) << "alive "
                << heard[2].now().alive << ", not alive " << heard[2].now().notAlive;
            EXPECT_EQ(takeStatusUntil(reader, 1).size(), 1u);
        }
    }
}

/*
 * Two MANUAL_BY_PARTICIPANT writers of one participant, one silent after its first write: while the other keeps
 * writing, the participant is asserted and the reader on the other participant counts both alive; once both are
 * silent, both are lost.
 */
TEST_F(TwoParticipantsStatus, AWriteOfAnyWriterKeepsItsParticipantsManualWritersAlive)
{
    StatusQos wanted;
    wanted.liveliness = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    wanted.lease = {0, 800000000u};
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *silent = makeWriter(wanted, 0);
    ASSERT_NE(silent, nullptr);
    DDS_DataWriter *busy = makeWriter(wanted, 1);
    ASSERT_NE(busy, nullptr);
    ASSERT_TRUE(waitMatched(2));
    ASSERT_TRUE(write(silent, "k0"));
    ASSERT_TRUE(write(busy, "k1"));
    EXPECT_EQ(takeStatusUntil(reader, 2).size(), 2u);
    ASSERT_TRUE(statusEventually([&] { return heard[2].now().alive == 2; }));
    const StatusSeen before = heard[2].now();
    const int lostBefore = heard[0].now().lost;

    /* Three leases of writes by the busy writer alone, four a lease. */
    const double since = TestClock_seconds();
    while (TestClock_seconds() - since < 2.4) {
        ASSERT_TRUE(write(busy, "k1"));
        usleep(200000);
        const StatusSeen seen = heard[2].now();
        EXPECT_EQ(seen.alive, 2);
        if (seen.alive != 2)
            break;
    }
    EXPECT_EQ(heard[2].now().becameNotAlive, before.becameNotAlive) << "the participant's writes assert both";
    EXPECT_EQ(heard[0].now().lost, lostBefore) << "the silent writer's participant asserted it";

    EXPECT_TRUE(statusEventually([&] {
        const StatusSeen seen = heard[2].now();
        return seen.alive == 0 && seen.notAlive == 2;
    })) << "alive "
        << heard[2].now().alive << ", not alive " << heard[2].now().notAlive;
    EXPECT_TRUE(statusEventually([&] { return heard[0].now().lost > lostBefore && heard[1].now().lost >= 1; }));
}

/*
 * An automatic writer that never writes after its first sample stays alive to the reader on the other
 * participant: its participant asserts it over the network well within the lease.
 */
TEST_F(TwoParticipantsStatus, AnAutomaticWriterStaysAliveToTheOtherParticipantWithoutWriting)
{
    /*
     * A lease shorter than the liveliness channel's heartbeat period (a second) too, also when the participants'
     * liveliness readers are reliable, as other vendors' are: the assertions go out as they are made.
     */
    const struct {
        const char *what;
        DDS_Duration_t lease;
        bool reliableChannel;
    } cases[] = {
        {"a lease of a second", {1, 0}, false},
        {"a short lease", {0, 400000000u}, false},
        {"a short lease, reliable liveliness readers", {0, 400000000u}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        for (StatusHeard &each : heard)
            each.reset();
        makeDiscovering("TwoParticipantsStatus", kStatusTopic, kStatusType, DDS_KeyedOctetsTypeSupport_register_type,
                        {}, [&](DDS_DomainParticipantQos *qos) {
                            if (c.reliableChannel)
                                qos->discovery_config.participant_message_reader_reliability_kind =
                                    DDS_RELIABLE_RELIABILITY_QOS;
                        });
        ASSERT_FALSE(HasFatalFailure());
        StatusQos wanted;
        wanted.lease = c.lease;
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched());
        ASSERT_TRUE(write(writer, "k0"));
        EXPECT_EQ(takeStatusUntil(reader, 1).size(), 1u);
        ASSERT_TRUE(statusEventually([&] { return heard[2].now().alive == 1; }));
        statusPause(3);
        const StatusSeen seen = heard[2].now();
        EXPECT_EQ(seen.alive, 1);
        EXPECT_EQ(seen.notAlive, 0);
        EXPECT_EQ(seen.becameNotAlive, 0);
        EXPECT_EQ(heard[0].now().lost, 0);
    }
}

/*
 * A disposal reaches the other participant's reader as a change without data of the instance, NOT_ALIVE_DISPOSED;
 * the instance written again is alive with a new view, its disposed generation one, and the instance left alone
 * is untouched.
 */
TEST_F(TwoParticipantsStatus, ADisposedInstanceWrittenAgainIsNewAndAliveInItsNextGeneration)
{
    StatusQos wanted;
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched());
    const std::string disposedHandle = writerHandle(writer, "disposed");
    ASSERT_TRUE(write(writer, "disposed"));
    ASSERT_TRUE(write(writer, "other"));
    std::vector<StatusTook> took = takeStatusUntil(reader, 2);
    ASSERT_EQ(took.size(), 2u);
    for (const StatusTook &each : took) {
        SCOPED_TRACE(each.key);
        EXPECT_TRUE(each.valid);
        EXPECT_EQ(each.instanceState, kInstanceAlive);
        EXPECT_EQ(each.viewState, kViewNew);
        EXPECT_EQ(each.disposedGeneration, 0);
    }

    ASSERT_EQ(dispose(writer, "disposed"), DDS_RETCODE_OK);
    took = takeStatusUntil(reader, 1);
    ASSERT_EQ(took.size(), 1u);
    EXPECT_FALSE(took[0].valid);
    EXPECT_EQ(took[0].instance, disposedHandle);
    EXPECT_EQ(took[0].instanceState, kInstanceDisposed);
    EXPECT_EQ(took[0].viewState, kViewNotNew);

    ASSERT_TRUE(write(writer, "disposed"));
    ASSERT_TRUE(write(writer, "other"));
    took = takeStatusUntil(reader, 2);
    ASSERT_EQ(took.size(), 2u);
    for (const StatusTook &each : took) {
        SCOPED_TRACE(each.key);
        EXPECT_TRUE(each.valid);
        EXPECT_EQ(each.instanceState, kInstanceAlive);
        if (each.key == "disposed") {
            EXPECT_EQ(each.instance, disposedHandle);
            EXPECT_EQ(each.viewState, kViewNew) << "alive again after its disposal";
            EXPECT_EQ(each.disposedGeneration, 1);
        } else {
            EXPECT_EQ(each.viewState, kViewNotNew);
            EXPECT_EQ(each.disposedGeneration, 0);
        }
        EXPECT_EQ(each.noWritersGeneration, 0);
    }
}

/*
 * The only writer of two instances goes, deleted without disposing them, or with its whole participant: each
 * instance changes once at the other participant's reader, a change without data, left without writers; the reader
 * no longer matches the writer nor counts it alive.
 */
TEST_F(TwoParticipantsStatus, AWritersDepartureLeavesItsInstancesWithoutWriters)
{
    departures({
        {"writer deleted", false, false, false, kInstanceNoWriters},
        {"participant deleted", false, false, true, kInstanceNoWriters},
    });
}

/* The same departure of a writer that disposes what it unregisters: each instance is disposed, once. */
TEST_F(TwoParticipantsStatus, ADisposingWritersDepartureDisposesItsInstances)
{
    departures({
        {"key hash only", true, false, false, kInstanceDisposed},
        {"with the key", true, true, false, kInstanceDisposed},
    });
}

/*
 * A writer that disposes what it unregisters is deleted beside another writer of its instances, which stays: the
 * reader, still matched with the other, takes one disposal of each instance, in every one of several rounds.
 */
TEST_F(TwoParticipantsStatus, AWriterDeletedBesideAnotherDisposesItsInstancesEveryTime)
{
    StatusQos wanted;
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *stays = makeWriter(wanted, 1);
    ASSERT_NE(stays, nullptr);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        heard[0].reset();
        DDS_DataWriter *leaves = makeWriter(wanted, 0);
        ASSERT_NE(leaves, nullptr);
        ASSERT_TRUE(waitMatched(2));
        for (DDS_DataWriter *each : {stays, leaves}) {
            ASSERT_TRUE(write(each, "k0"));
            ASSERT_TRUE(write(each, "k1"));
        }
        ASSERT_EQ(takeStatusUntil(reader, 4).size(), 4u);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, leaves), DDS_RETCODE_OK);
        std::vector<StatusTook> took = takeStatusUntil(reader, 2);
        statusPause(0.2);
        takeStatusSamples(reader, &took);
        std::multiset<std::string> disposed;
        for (const StatusTook &each : took) {
            EXPECT_FALSE(each.valid);
            if (each.instanceState == kInstanceDisposed)
                disposed.insert(each.instance);
        }
        EXPECT_EQ(disposed, (std::multiset<std::string>{writerHandle(stays, "k0"), writerHandle(stays, "k1")}));
        ASSERT_TRUE(statusEventually([&] { return heard[2].now().readerMatched == 1; }));
        /* Alive again for the next round: the remaining writer writes both. */
        ASSERT_TRUE(write(stays, "k0"));
        ASSERT_TRUE(write(stays, "k1"));
        ASSERT_EQ(takeStatusUntil(reader, 2).size(), 2u);
    }
}

/*
 * A reliable writer deleted as soon as its writes return: the other participant's reader still takes every sample,
 * in every one of several rounds, and then finds each instance without writers. The deleted writer waits for the
 * acknowledgements only as long as it would block a write: a reader whose receive thread a loaded host leaves
 * unscheduled for longer hears of the deletion first and drops the samples, so the writer is given the longest wait.
 */
TEST_F(TwoParticipantsStatus, AWriterDeletedAtOnceAfterItsWritesLosesNoneOfThem)
{
    StatusQos wanted;
    wanted.autodispose = false;
    wanted.maxBlocking = {1, 0};
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    const char *const keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        heard[0].reset();
        DDS_DataWriter *writer = makeWriter(wanted);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched());
        for (const char *key : keys)
            ASSERT_TRUE(write(writer, key));
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        std::vector<StatusTook> took = takeStatusUntil(reader, 2 * std::size(keys));
        std::multiset<std::string> written;
        std::multiset<std::string> left;
        for (const StatusTook &each : took) {
            if (each.valid)
                written.insert(each.key);
            else if (each.instanceState == kInstanceNoWriters)
                left.insert(each.instance);
        }
        EXPECT_EQ(written, std::multiset<std::string>(std::begin(keys), std::end(keys)));
        EXPECT_EQ(left.size(), std::size(keys));
        ASSERT_TRUE(statusEventually([&] { return heard[2].now().readerMatched == 0; }));
    }
}

/*
 * The handles the statuses of a match carry name the remote endpoint: the writer's publication-matched and
 * reliable-reader-activity statuses the reader, the reader's subscription-matched and liveliness-changed statuses
 * the writer, as the samples' publication handle does.
 */
TEST_F(TwoParticipantsStatus, TheStatusesOfAMatchNameTheRemoteEndpoint)
{
    StatusQos wanted;
    wanted.liveliness = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    wanted.lease = {0, 800000000u};
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted);
    ASSERT_NE(writer, nullptr);
    const std::string writerEntity = handleText(DDS_Entity_get_instance_handle(&writer->entity));
    const std::string readerEntity = handleText(DDS_Entity_get_instance_handle(&reader->entity));
    ASSERT_TRUE(waitMatched());
    ASSERT_TRUE(write(writer, "k0"));
    const std::vector<StatusTook> took = takeStatusUntil(reader, 1);
    ASSERT_EQ(took.size(), 1u);
    EXPECT_EQ(took[0].publication, writerEntity);
    ASSERT_TRUE(statusEventually([&] { return heard[2].now().alive == 1 && !heard[0].now().activeReader.empty(); }));
    const StatusSeen writerSide = heard[0].now();
    const StatusSeen readerSide = heard[2].now();
    EXPECT_EQ(writerSide.matchedSubscription, readerEntity);
    EXPECT_EQ(writerSide.matchedChange, 1) << "the first match";
    EXPECT_EQ(writerSide.matchedPeak, 1) << "the first match";
    EXPECT_EQ(readerSide.matchedPublication, writerEntity);
    EXPECT_EQ(readerSide.lastPublication, writerEntity) << "liveliness changed";
    EXPECT_EQ(writerSide.activeReader, readerEntity) << "reliable reader activity changed";
    /* The loss of the writer's liveliness names it too. */
    ASSERT_TRUE(statusEventually([&] { return heard[2].now().notAlive == 1; }));
    EXPECT_EQ(heard[2].now().lastPublication, writerEntity);
}

/*
 * Each status callback's changes are what changed since the one before: the counts move by exactly the changes it
 * reports, across a writer that is lost, comes back, is lost again and goes, and across repeated deadline misses on
 * both sides. The writer does not dispose its instances as it goes: those disposals would assert it once more.
 */
TEST_F(TwoParticipantsStatus, EachCallbackReportsTheChangeSinceThePreviousOne)
{
    StatusQos wanted;
    wanted.liveliness = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    wanted.lease = {0, 800000000u};
    wanted.deadline = {0, 300000000u};
    wanted.autodispose = false;
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched());
    for (int silence = 1; silence <= 2; ++silence) {
        SCOPED_TRACE("silence " + std::to_string(silence));
        ASSERT_TRUE(write(writer, "k0"));
        EXPECT_EQ(takeStatusUntil(reader, 1).size(), 1u);
        EXPECT_TRUE(statusEventually([&] {
            const StatusSeen seen = heard[2].now();
            return seen.alive == 1 && seen.notAlive == 0;
        }));
        EXPECT_TRUE(statusEventually([&] {
            const StatusSeen seen = heard[2].now();
            return seen.alive == 0 && seen.notAlive == 1 && heard[0].now().lost >= silence;
        }));
    }
    ASSERT_TRUE(
        statusEventually([&] { return heard[0].now().offeredMissed >= 2 && heard[2].now().requestedMissed >= 2; }));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_TRUE(statusEventually([&] {
        const StatusSeen seen = heard[2].now();
        return seen.readerMatched == 0 && seen.notAlive == 0;
    }));

    const StatusSeen readerSide = heard[2].now();
    const StatusSeen writerSide = heard[0].now();
    const auto totals = [](const char *what, const std::vector<std::array<int, 2>> &calls) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(calls.empty());
        int total = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_GT(calls[i][1], 0) << "call " << i << " changed nothing";
            EXPECT_EQ(calls[i][0] - total, calls[i][1]) << "call " << i;
            total = calls[i][0];
        }
    };
    totals("offered deadline missed", writerSide.offeredCalls);
    totals("requested deadline missed", readerSide.requestedCalls);
    totals("liveliness lost", writerSide.lostCalls);
    std::vector<std::array<int, 2>> states;
    int alive = 0;
    int notAlive = 0;
    for (size_t i = 0; i < readerSide.livelinessCalls.size(); ++i) {
        const std::array<int, 4> &call = readerSide.livelinessCalls[i];
        EXPECT_EQ(call[0] - alive, call[2]) << "liveliness call " << i << ": alive " << call[0];
        EXPECT_EQ(call[1] - notAlive, call[3]) << "liveliness call " << i << ": not alive " << call[1];
        alive = call[0];
        notAlive = call[1];
        if (states.empty() || states.back() != std::array<int, 2>{alive, notAlive})
            states.push_back({alive, notAlive});
    }
    EXPECT_EQ(states, (std::vector<std::array<int, 2>>{{1, 0}, {0, 1}, {1, 0}, {0, 1}, {0, 0}}));
}

} // namespace
