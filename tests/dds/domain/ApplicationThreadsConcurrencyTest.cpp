/*
 * Application threads sharing entities of one participant at once (and, in
 * the last case, of two that discover each other): several threads write,
 * register and dispose on one keyed writer while others read, take and return
 * loans on one reader of it; threads change a reader's enabled statuses and
 * handler and ask for its status changes while samples arrive; threads
 * create and delete readers, writers, topics and filtered topics while others
 * write and take; groups are emptied while other threads still create in
 * them; default QoS are set while others create with them; types are
 * registered and entities and groups enabled from several threads at once. Every call
 * must give its documented result, no sample may be lost (reliable, keep
 * all), and nothing may hang: a watchdog prints the step each thread is in
 * and aborts.
 *
 * Each case runs a few seconds; QEL_CONCURRENCY_LONG set runs the timed ones
 * ten times longer (by hand).
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "pres/common/Condition.h"
#include "support/OdbcTestDatabase.h"
#include "support/QosChange.h"
#include "support/Sanitizers.h"
#include "support/TestDomain.h"

namespace {

const char *const kConcurrencyType = "DDS::KeyedOctets";
/* What the watchdog lets a case take, all its threads together, before it names their steps and aborts. */
const int kWatchdogSeconds = 120;

/* The seconds a case's threads keep at it. */
double Concurrency_seconds(double seconds)
{
    return getenv("QEL_CONCURRENCY_LONG") != nullptr ? 10 * seconds : seconds;
}

/* The step each thread of a case is in, and its rounds: what the watchdog prints of a hung case. */
struct ThreadSteps {
    static const int kMax = 16;
    std::atomic<const char *> step[kMax];
    std::atomic<long> rounds[kMax];

    ThreadSteps()
    {
        for (int i = 0; i < kMax; ++i) {
            step[i] = "not started";
            rounds[i] = 0;
        }
    }
    void at(int thread, const char *what) { step[thread].store(what); }
    void round(int thread) { ++rounds[thread]; }
};

/* Aborts the process, after printing each thread's step, unless stopped within the bound. */
class StepsWatchdog {
public:
    StepsWatchdog(ThreadSteps *steps, int threads, int seconds = kWatchdogSeconds)
        : thread_([this, steps, threads, seconds] {
              std::unique_lock<std::mutex> guard(lock_);
              if (!changed_.wait_for(guard, std::chrono::seconds(seconds), [this] { return done_; })) {
                  fprintf(stderr, "watchdog: the case did not end within %d s; its threads are at:\n", seconds);
                  for (int i = 0; i < threads; ++i)
                      fprintf(stderr, "  thread %d: %s (round %ld)\n", i, steps->step[i].load(),
                              steps->rounds[i].load());
                  fflush(stderr);
                  abort();
              }
          })
    {}
    ~StepsWatchdog() { stop(); }
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

/* Numbers taken, each exactly once: duplicates and damaged samples counted apart. */
struct TakenOnce {
    std::mutex lock;
    std::set<uint32_t> numbers;
    std::atomic<int> duplicates{0};
    std::atomic<int> damaged{0};

    void add(const std::vector<KeyedOctetsHeld> &held)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const KeyedOctetsHeld &each : held) {
            if (!each.info.valid_data)
                continue;
            if (each.number == 0xFFFFFFFFu)
                ++damaged;
            else if (!numbers.insert(each.number).second)
                ++duplicates;
        }
    }
    size_t size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return numbers.size();
    }
};

/* The number a writer thread writes in its round: the thread in the top octet. */
uint32_t Concurrency_number(int thread, long round)
{
    return ((uint32_t)thread << 24) | (uint32_t)(round & 0xFFFFFF);
}

/* What the traffic threads of a case share: its counts, and how many writers still write. */
struct ConcurrencyTraffic {
    std::atomic<int> failures{0};
    std::atomic<long> written{0};
    std::atomic<int> writing{0};
    TakenOnce taken;
};

/*
 * Threads 0..writers-1 write numbered samples on the writer, over keys "k0".."k<keys-1>", until the time given, and
 * pause a millisecond every pauseEvery writes when that is not 0.
 */
void Concurrency_startWriters(std::vector<std::thread> &threads, ThreadSteps &steps, ConcurrencyTraffic &traffic,
                              DDS_DataWriter *writer, int writers, int keys, double until, int pauseEvery = 0)
{
    traffic.writing = writers;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&steps, &traffic, writer, t, keys, until, pauseEvery] {
            for (long i = 0; TestClock_seconds() < until; ++i) {
                steps.round(t);
                steps.at(t, "write");
                if (KeyedOctets_write(writer, "k" + std::to_string(i % keys), Concurrency_number(t, i)) ==
                    DDS_RETCODE_OK)
                    ++traffic.written;
                else
                    ++traffic.failures;
                if (pauseEvery != 0 && i % pauseEvery == pauseEvery - 1)
                    usleep(1000);
            }
            steps.at(t, "done");
            --traffic.writing;
        });
    }
}

/* After the threads: takes what the reader still has until every number written was taken, or the wait's bound. */
void Concurrency_takeTheRest(ConcurrencyTraffic &traffic, DDS_DataReader *reader)
{
    KeyedOctets_eventually([&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(reader, true, &held);
        traffic.taken.add(held);
        return traffic.taken.size() >= (size_t)traffic.written;
    });
}

/* Thread `me` takes from the reader until the writers are done and nothing is left, resting when it found nothing. */
void Concurrency_startTaker(std::vector<std::thread> &threads, ThreadSteps &steps, ConcurrencyTraffic &traffic,
                            DDS_DataReader *reader, int me, bool restWhenEmpty = false)
{
    threads.emplace_back([&steps, &traffic, reader, me, restWhenEmpty] {
        for (bool more = true; traffic.writing > 0 || more;) {
            steps.round(me);
            steps.at(me, "take");
            std::vector<KeyedOctetsHeld> held;
            more = KeyedOctets_readOrTake(reader, true, &held);
            traffic.taken.add(held);
            if (!more && restWhenEmpty)
                usleep(500);
        }
        steps.at(me, "done");
    });
}

/*
 * One participant on loopback without discovery, in a domain of its own, with the keyed octets type, one topic, a
 * publisher and a subscriber: its own writers reach its own readers.
 */
class ApplicationThreadsConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const DDS_Long domain = TestDomain_for("ApplicationThreadsConcurrency");
        ASSERT_GE(domain, 0) << "no test domain left";
        participant = LoopbackParticipant_create(factory, domain, {});
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kConcurrencyType), DDS_RETCODE_OK);
        topic = DDS_DomainParticipant_create_topic(participant, "Concurrent", kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT,
                                                   nullptr, 0);
        ASSERT_NE(topic, nullptr);
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        if (participant == nullptr)
            return;
        LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
        for (DDS_ContentFilteredTopic *each : filtered)
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, each), DDS_RETCODE_OK);
        if (topic != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }

    /* A reliable keep-all writer that waits long for room rather than fail a write. */
    DDS_DataWriter *reliableWriter(DDS_Topic *of)
    {
        return KeyedOctets_makeReliableWriter(publisher, of, &writerMatched, [](DDS_DataWriterQos &qos) {
            qos.reliability.max_blocking_time = {30, 0};
        });
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_ContentFilteredTopic *> filtered;
    MatchedCounts writerMatched;
    MatchedCounts readerMatched;
};

/*
 * Three threads write on one keyed writer, each on keys of its own and on keys all share, registering and disposing
 * now and then; three threads take from one reader of it at once: one takes all on loan, one reads what it has not
 * read and holds the loan a while, one walks the instances one after the other, asking each one's key. Every write,
 * registration and disposal succeeds, and every number written is taken exactly once, intact.
 */
TEST_F(ApplicationThreadsConcurrency, WritersAndTakersOfOneWriterAndOneReaderLoseNothing)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 3, takers = 3;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, writers + takers);
    std::atomic<int> failures{0};
    std::atomic<long> written{0};
    std::atomic<int> writing{writers};
    TakenOnce taken;
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            for (long i = 0; TestClock_seconds() < until; ++i) {
                steps.round(t);
                const std::string key = i % 2 == 0 ? "own" + std::to_string(t) + "_" + std::to_string(i % 5)
                                                   : "shared" + std::to_string(i % 3);
                if (i % 7 == 0) {
                    steps.at(t, "register");
                    const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, key);
                    if (handle.kind == 0)
                        ++failures;
                }
                steps.at(t, "write");
                if (KeyedOctets_write(writer, key, Concurrency_number(t, i)) == DDS_RETCODE_OK)
                    ++written;
                else
                    ++failures;
                if (i % 11 == 0) {
                    steps.at(t, "dispose");
                    if (KeyedOctets_dispose(writer, key) != DDS_RETCODE_OK)
                        ++failures;
                }
            }
            steps.at(t, "done");
            --writing;
        });
    }
    for (int t = 0; t < takers; ++t) {
        const int me = writers + t;
        threads.emplace_back([&, t, me] {
            DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
            /* Until the writers are done and a last round took nothing. */
            for (bool more = true; writing > 0 || more;) {
                steps.round(me);
                std::vector<KeyedOctetsHeld> held;
                if (t == 0) {
                    steps.at(me, "take");
                    more = KeyedOctets_readOrTake(reader, true, &held);
                    taken.add(held);
                } else if (t == 1) {
                    steps.at(me, "read not read");
                    more = LoanedSamples_readOrTake<DDS_KeyedOctets>(
                        reader, false,
                        [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
                            if (sample != nullptr && !KeyedOctets_intact(sample))
                                ++failures;
                            std::this_thread::yield();
                        },
                        2 /* not read */);
                    more = more && writing > 0;
                } else {
                    steps.at(me, "take next instance");
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                    void **received = nullptr;
                    DDS_Long count = 0;
                    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_next_instance_untypedI(
                        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                        sizeof(DDS_KeyedOctets), -1, &previous, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                        DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
                    if (result == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < count; ++i) {
                            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                            const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
                            KeyedOctetsHeld each = {"", 0, *info};
                            if (info->valid_data) {
                                each.key = sample->key;
                                each.number = KeyedOctets_intact(sample) ? KeyedOctets_numberOf(sample) : 0xFFFFFFFFu;
                            }
                            held.push_back(each);
                            previous = info->instance_handle;
                        }
                        steps.at(me, "return loan");
                        if (DDS_DataReader_return_loan_untypedI(reader, received, count, &infos) != DDS_RETCODE_OK)
                            ++failures;
                        taken.add(held);
                        /* The instance may be gone by now: its key, when it is not, is the one taken. */
                        steps.at(me, "get key value");
                        char keyText[64] = {};
                        DDS_Octet value[64] = {};
                        DDS_KeyedOctets holder = {keyText, 0, value};
                        const DDS_ReturnCode_t keyResult =
                            DDS_DataReader_get_key_value_untypedI(reader, &holder, &previous);
                        if (keyResult == DDS_RETCODE_OK ? held.back().info.valid_data && held.back().key != keyText
                                                        : keyResult != DDS_RETCODE_BAD_PARAMETER)
                            ++failures;
                        more = true;
                    } else if (result == DDS_RETCODE_NO_DATA) {
                        previous = DDS_HANDLE_NIL;
                        more = false;
                    } else {
                        ++failures;
                        more = false;
                    }
                }
            }
            steps.at(me, "done");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    /* What the takers left, the last sample of a writer perhaps still on its way. */
    KeyedOctets_eventually([&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(reader, true, &held);
        taken.add(held);
        return taken.size() + taken.duplicates + taken.damaged >= (size_t)written;
    });
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(taken.duplicates, 0);
    EXPECT_EQ(taken.damaged, 0);
    EXPECT_EQ(taken.size(), (size_t)written) << "written " << written;
    EXPECT_GT(written, 0);
}

/*
 * Two threads write and one takes while three others work on the same entities' statuses: one turns the reader's,
 * the writer's and the subscriber's enabled statuses off and on again (with and without the entity lock), one asks
 * every entity for its status changes and locks and unlocks the reader, one sets the reader's condition handler
 * over and over. Every call succeeds; once the takers are done, data available is neither among the reader's
 * changes nor keeps its condition triggered, and the next sample raises it again.
 */
TEST_F(ApplicationThreadsConcurrency, StatusesChangedAndAskedForWhileSamplesFlowStayConsistent)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int others = 4; /* the taker, the one enabling, the one asking, the one setting handlers */
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, writers + others);
    ConcurrencyTraffic traffic;
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 4, until);
    Concurrency_startTaker(threads, steps, traffic, reader, writers);
    DDS_StatusCondition *conditions[3] = {&reader->entity.status_condition, &writer->entity.status_condition,
                                          &subscriber->entity.status_condition};
    threads.emplace_back([&] {
        const int me = writers + 1;
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(me);
            steps.at(me, "set enabled statuses");
            DDS_StatusCondition *condition = conditions[i % 3];
            const DDS_Boolean lock = i % 2 == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            if (DDS_StatusCondition_set_enabled_statuses(condition, DDS_SUBSCRIPTION_MATCHED_STATUS, lock) !=
                    DDS_RETCODE_OK ||
                DDS_StatusCondition_set_enabled_statuses(condition, 0xFFFFFFFFu, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK)
                ++traffic.failures;
        }
        steps.at(me, "done");
    });
    threads.emplace_back([&] {
        const int me = writers + 2;
        DDS_Entity *entities[] = {&reader->entity,    &writer->entity, &subscriber->entity,
                                  &publisher->entity, &topic->entity,  DDS_DomainParticipant_as_entityI(participant)};
        while (traffic.writing > 0) {
            steps.round(me);
            steps.at(me, "get status changes");
            for (DDS_Entity *entity : entities)
                DDS_Entity_get_status_changes(entity);
            steps.at(me, "lock the reader");
            if (DDS_Entity_lock(&reader->entity) != DDS_RETCODE_OK) {
                ++traffic.failures;
                continue;
            }
            /* And once with the reader locked, as an application reading several of its statuses at once. */
            DDS_Entity_get_status_changes(&reader->entity);
            if (DDS_Entity_unlock(&reader->entity) != DDS_RETCODE_OK)
                ++traffic.failures;
            if (DDS_Entity_get_entity_kind(&reader->entity) != DDS_ENTITY_KIND_DATAREADER)
                ++traffic.failures;
        }
        steps.at(me, "done");
    });
    std::atomic<int> handled{0};
    threads.emplace_back([&] {
        const int me = writers + 3;
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(me);
            steps.at(me, "set handler");
            DDS_ConditionHandler handler = {
                &handled, [](void *data, DDS_Condition *) { ++*static_cast<std::atomic<int> *>(data); }};
            if (DDS_Condition_set_handler(&conditions[0]->parent, i % 2 == 0 ? &handler : nullptr) != DDS_RETCODE_OK)
                ++traffic.failures;
        }
        steps.at(me, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    Concurrency_takeTheRest(traffic, reader);
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written);
    EXPECT_EQ(traffic.taken.duplicates, 0);

    /* All taken: data available is no change of the reader's, nor among its condition's active statuses. */
    PRESStatusCondition *presentation =
        reinterpret_cast<PRESStatusCondition *>(conditions[0]->parent.presentation_condition);
    EXPECT_EQ(DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
    EXPECT_EQ(__atomic_load_n(&presentation->activeStatuses, __ATOMIC_RELAXED) & 0x80u, 0u);
    ASSERT_EQ(KeyedOctets_write(writer, "last", 0xABCDEFu), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return (DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS) != 0; }));
    EXPECT_NE(__atomic_load_n(&presentation->activeStatuses, __ATOMIC_RELAXED) & 0x80u, 0u);
    EXPECT_EQ(__atomic_load_n(&presentation->parent.triggerValue, __ATOMIC_RELAXED), 1);
}

/*
 * One thread creates and deletes, over and over, a topic, a filtered topic of the shared topic, a reader of each, a
 * writer of the shared topic and one of its own topic, while two threads write and one takes on a writer and a
 * reader of the shared topic, and one lists the publisher's writers and the subscriber's readers. Every creation and
 * deletion succeeds, the pair in use loses nothing, and at the end only the pair is left.
 */
TEST_F(ApplicationThreadsConcurrency, EntitiesMadeAndDeletedBesideTrafficLeaveItWhole)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int me0 = writers, churner = writers + 1, lister = writers + 2;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, writers + 3);
    ConcurrencyTraffic traffic;
    std::atomic<long> churned{0};
    const double until = TestClock_seconds() + Concurrency_seconds(2.5);
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 6, until);
    Concurrency_startTaker(threads, steps, traffic, reader, me0);
    threads.emplace_back([&] {
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(churner);
            const std::string suffix = std::to_string(i);
            steps.at(churner, "create topic");
            DDS_Topic *own = DDS_DomainParticipant_create_topic(participant, ("Churned" + suffix).c_str(),
                                                                kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            steps.at(churner, "create filtered topic");
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participant, ("ChurnedFiltered" + suffix).c_str(), topic, "key = 'k1'", &parameters, "DDSSQL");
            if (own == nullptr || cft == nullptr) {
                ++traffic.failures;
                break;
            }
            steps.at(churner, "create readers");
            MatchedCounts ignored;
            DDS_DataReader *filteredReader = KeyedOctets_makeReader(subscriber, &cft->description, &ignored);
            DDS_DataReader *ownReader = KeyedOctets_makeReader(subscriber, &own->description, &ignored);
            steps.at(churner, "create writers");
            DDS_DataWriter *sharedWriter =
                DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            DDS_DataWriter *ownWriter =
                DDS_Publisher_create_datawriter(publisher, own, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            if (filteredReader == nullptr || ownReader == nullptr || sharedWriter == nullptr || ownWriter == nullptr)
                ++traffic.failures;
            steps.at(churner, "write on the churned writers");
            if ((ownWriter != nullptr && KeyedOctets_write(ownWriter, "own", 1) != DDS_RETCODE_OK))
                ++traffic.failures;
            steps.at(churner, "delete the churned topic while in use");
            if (DDS_DomainParticipant_delete_topic(participant, own) != DDS_RETCODE_PRECONDITION_NOT_MET ||
                DDS_DomainParticipant_delete_contentfilteredtopic(participant, cft) != DDS_RETCODE_PRECONDITION_NOT_MET)
                ++traffic.failures;
            steps.at(churner, "delete readers");
            if (DDS_Subscriber_delete_datareader(subscriber, filteredReader) != DDS_RETCODE_OK ||
                DDS_Subscriber_delete_datareader(subscriber, ownReader) != DDS_RETCODE_OK)
                ++traffic.failures;
            steps.at(churner, "delete writers");
            if (DDS_Publisher_delete_datawriter(publisher, sharedWriter) != DDS_RETCODE_OK ||
                DDS_Publisher_delete_datawriter(publisher, ownWriter) != DDS_RETCODE_OK)
                ++traffic.failures;
            steps.at(churner, "delete topics");
            if (DDS_DomainParticipant_delete_contentfilteredtopic(participant, cft) != DDS_RETCODE_OK ||
                DDS_DomainParticipant_delete_topic(participant, own) != DDS_RETCODE_OK)
                ++traffic.failures;
            ++churned;
        }
        steps.at(churner, "done");
    });
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(lister);
            steps.at(lister, "list");
            DDS_DataWriterSeq writerList = DDS_SEQUENCE_INITIALIZER;
            DDS_DataReaderSeq readerList = DDS_SEQUENCE_INITIALIZER;
            DDS_TopicSeq topicList = DDS_SEQUENCE_INITIALIZER;
            if (DDS_Publisher_get_all_datawriters(publisher, &writerList) != DDS_RETCODE_OK ||
                DDS_Subscriber_get_all_datareaders(subscriber, &readerList) != DDS_RETCODE_OK ||
                DDS_DomainParticipant_get_topics(participant, &topicList) != DDS_RETCODE_OK)
                ++traffic.failures;
            const DDS_Long counts[3] = {DDS_DataWriterSeq_get_length(&writerList),
                                        DDS_DataReaderSeq_get_length(&readerList), DDS_TopicSeq_get_length(&topicList)};
            if (counts[0] < 1 || counts[0] > 3 || counts[1] < 1 || counts[1] > 3 || counts[2] < 1 || counts[2] > 2)
                ++traffic.failures;
            DDS_DataWriterSeq_finalize(&writerList);
            DDS_DataReaderSeq_finalize(&readerList);
            DDS_TopicSeq_finalize(&topicList);
        }
        steps.at(lister, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    Concurrency_takeTheRest(traffic, reader);
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_GT(churned, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    DDS_DataWriterSeq writerList = DDS_SEQUENCE_INITIALIZER;
    DDS_DataReaderSeq readerList = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher, &writerList), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber, &readerList), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&writerList), 1);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readerList), 1);
    DDS_DataWriterSeq_finalize(&writerList);
    DDS_DataReaderSeq_finalize(&readerList);
}

/*
 * Two threads keep a writer and a reader of a topic alive in a group each at every moment (each makes the next before
 * it deletes the last) while another tries to delete both groups, the topic and the participant: every such deletion
 * is refused with PRECONDITION_NOT_MET, and every making and deletion of the children succeeds.
 */
TEST_F(ApplicationThreadsConcurrency, DeletionsOfParentsAreRefusedWhileTheirChildrenComeAndGo)
{
    DDS_Publisher *kept = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *keptSubscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *used = DDS_DomainParticipant_create_topic(participant, "ConcurrentUsed", kConcurrencyType,
                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(kept != nullptr && keptSubscriber != nullptr && used != nullptr);
    DDS_DataWriter *firstWriter = DDS_Publisher_create_datawriter(kept, used, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *firstReader =
        DDS_Subscriber_create_datareader(keptSubscriber, &used->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(firstWriter != nullptr && firstReader != nullptr);

    const int keeper = 0, keeperReader = 1, deleter = 2;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, 3);
    std::atomic<int> failures{0};
    std::atomic<int> keeping{2};
    std::atomic<long> refusals{0};
    const double until = TestClock_seconds() + Concurrency_seconds(1.5);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        DDS_DataWriter *last = firstWriter;
        while (TestClock_seconds() < until) {
            steps.round(keeper);
            steps.at(keeper, "create writer");
            DDS_DataWriter *next = DDS_Publisher_create_datawriter(kept, used, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            if (next == nullptr) {
                ++failures;
                break;
            }
            steps.at(keeper, "delete writer");
            if (DDS_Publisher_delete_datawriter(kept, last) != DDS_RETCODE_OK)
                ++failures;
            last = next;
        }
        steps.at(keeper, "done");
        --keeping;
    });
    threads.emplace_back([&] {
        DDS_DataReader *last = firstReader;
        while (TestClock_seconds() < until) {
            steps.round(keeperReader);
            steps.at(keeperReader, "create reader");
            DDS_DataReader *next = DDS_Subscriber_create_datareader(keptSubscriber, &used->description,
                                                                    &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
            if (next == nullptr) {
                ++failures;
                break;
            }
            steps.at(keeperReader, "delete reader");
            if (DDS_Subscriber_delete_datareader(keptSubscriber, last) != DDS_RETCODE_OK)
                ++failures;
            last = next;
        }
        steps.at(keeperReader, "done");
        --keeping;
    });
    threads.emplace_back([&] {
        struct Deletion {
            const char *name;
            std::function<DDS_ReturnCode_t()> call;
        };
        const Deletion deletions[] = {
            {"delete publisher", [&] { return DDS_DomainParticipant_delete_publisher(participant, kept); }},
            {"delete subscriber", [&] { return DDS_DomainParticipant_delete_subscriber(participant, keptSubscriber); }},
            {"delete topic", [&] { return DDS_DomainParticipant_delete_topic(participant, used); }},
            {"delete participant",
             [&] { return DDS_DomainParticipantFactory_delete_participant(factory, participant); }},
        };
        while (keeping > 0) {
            steps.round(deleter);
            for (const Deletion &each : deletions) {
                steps.at(deleter, each.name);
                if (each.call() != DDS_RETCODE_PRECONDITION_NOT_MET)
                    ++failures;
                else
                    ++refusals;
            }
        }
        steps.at(deleter, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(refusals, 0);
    LoopbackParticipant_deleteGroups(participant, kept, keptSubscriber);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, used), DDS_RETCODE_OK);
}

/*
 * Two threads empty a publisher and a subscriber with delete_contained_entities over and over while two others keep
 * creating a writer and a reader in them: every creation succeeds (an endpoint goes with the group's contents
 * before its making or after it, not halfway, when the creation would fail or delete it a second time), every
 * emptying succeeds, and a last one leaves both groups empty and deletable.
 */
TEST_F(ApplicationThreadsConcurrency, GroupsEmptiedWhileOthersCreateInThemLoseNoHalfMadeEndpoint)
{
    DDS_Publisher *emptied =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *emptiedSubscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(emptied != nullptr && emptiedSubscriber != nullptr);

    const int emptier0 = 0, creator0 = 2;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, 4);
    std::atomic<int> failures{0};
    std::atomic<int> creating{2};
    std::atomic<long> made{0};
    const double until = TestClock_seconds() + Concurrency_seconds(1.5);
    std::vector<std::thread> threads;
    for (int e = 0; e < 2; ++e) {
        threads.emplace_back([&, e] {
            const int me = emptier0 + e;
            while (creating > 0) {
                steps.round(me);
                steps.at(me, "delete contained entities");
                if ((e == 0 ? DDS_Publisher_delete_contained_entities(emptied)
                            : DDS_Subscriber_delete_contained_entities(emptiedSubscriber)) != DDS_RETCODE_OK)
                    ++failures;
            }
            steps.at(me, "done");
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&, c] {
            const int me = creator0 + c;
            while (TestClock_seconds() < until) {
                steps.round(me);
                steps.at(me, c == 0 ? "create writer" : "create reader");
                const bool ok =
                    c == 0 ? DDS_Publisher_create_datawriter(emptied, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0) !=
                                 nullptr
                           : DDS_Subscriber_create_datareader(emptiedSubscriber, &topic->description,
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0) != nullptr;
                if (ok)
                    ++made;
                else
                    ++failures;
            }
            steps.at(me, "done");
            --creating;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(made, 0);
    LoopbackParticipant_deleteGroups(participant, emptied, emptiedSubscriber);
}

/* Partitions and group data of one of two publisher QoS, told apart: "<partitions>|<group data>", or what was read. */
std::string Concurrency_qosText(const DDS_StringSeq &partitions, DDS_OctetSeq &groupData)
{
    char names[128] = {};
    if (DDS_StringSeq_to_delimited_string(&partitions, names, sizeof(names), ',') != DDS_RETCODE_OK)
        return "(partitions unreadable)";
    std::string text = std::string(names) + "|";
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&groupData); ++i)
        text += (char)DDS_OctetSeq_get(&groupData, i);
    return text;
}

/*
 * One thread sets the participant's default publisher and subscriber QoS, in turn to one of two QoS with partitions
 * and group data, while two others read them and make, with the default QoS, publishers and subscribers whose QoS
 * they read back: every call succeeds, and every QoS read is one of the two whole (never parts of both, nor one
 * freed under the reader).
 */
TEST_F(ApplicationThreadsConcurrency, DefaultGroupQosSetWhileOthersUseItIsReadWhole)
{
    const char *const partitions[2] = {"alpha", "beta1,beta2,beta3"};
    const char *const groupData[2] = {"A", "BBBBBBBB"};
    std::set<std::string> wanted;
    DDS_PublisherQos publisherQos[2];
    DDS_SubscriberQos subscriberQos[2];
    for (int v = 0; v < 2; ++v) {
        ASSERT_EQ(DDS_PublisherQos_initialize(&publisherQos[v]), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_SubscriberQos_initialize(&subscriberQos[v]), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&publisherQos[v].partition.name, partitions[v], ','),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&subscriberQos[v].partition.name, partitions[v], ','),
                  DDS_RETCODE_OK);
        const DDS_Octet *octets = reinterpret_cast<const DDS_Octet *>(groupData[v]);
        ASSERT_TRUE(DDS_OctetSeq_from_array(&publisherQos[v].group_data.value, octets, (DDS_Long)strlen(groupData[v])));
        ASSERT_TRUE(
            DDS_OctetSeq_from_array(&subscriberQos[v].group_data.value, octets, (DDS_Long)strlen(groupData[v])));
        wanted.insert(std::string(partitions[v]) + "|" + groupData[v]);
    }
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant, &publisherQos[0]), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participant, &subscriberQos[0]), DDS_RETCODE_OK);

    const int setter = 0, user0 = 1;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, 3);
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::atomic<int> users{2};
    const double until = TestClock_seconds() + Concurrency_seconds(1.5);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (long i = 0; users > 0; ++i) {
            steps.round(setter);
            steps.at(setter, "set default publisher qos");
            if (DDS_DomainParticipant_set_default_publisher_qos(participant, &publisherQos[i % 2]) != DDS_RETCODE_OK)
                ++failures;
            steps.at(setter, "set default subscriber qos");
            if (DDS_DomainParticipant_set_default_subscriber_qos(participant, &subscriberQos[i % 2]) != DDS_RETCODE_OK)
                ++failures;
        }
        steps.at(setter, "done");
    });
    for (int u = 0; u < 2; ++u) {
        threads.emplace_back([&, u] {
            const int me = user0 + u;
            while (TestClock_seconds() < until) {
                steps.round(me);
                if (u == 0) {
                    steps.at(me, "get default publisher qos");
                    DDS_PublisherQos read = DDS_PublisherQos_INITIALIZER;
                    if (DDS_DomainParticipant_get_default_publisher_qos(participant, &read) != DDS_RETCODE_OK)
                        ++failures;
                    else if (wanted.count(Concurrency_qosText(read.partition.name, read.group_data.value)) == 0)
                        ++torn;
                    DDS_PublisherQos_finalize(&read);
                    steps.at(me, "create publisher");
                    DDS_Publisher *made =
                        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
                    DDS_PublisherQos got = DDS_PublisherQos_INITIALIZER;
                    if (made == nullptr || DDS_Publisher_get_qos(made, &got) != DDS_RETCODE_OK)
                        ++failures;
                    else if (wanted.count(Concurrency_qosText(got.partition.name, got.group_data.value)) == 0)
                        ++torn;
                    DDS_PublisherQos_finalize(&got);
                    if (made != nullptr && DDS_DomainParticipant_delete_publisher(participant, made) != DDS_RETCODE_OK)
                        ++failures;
                } else {
                    steps.at(me, "get default subscriber qos");
                    DDS_SubscriberQos read = DDS_SubscriberQos_INITIALIZER;
                    if (DDS_DomainParticipant_get_default_subscriber_qos(participant, &read) != DDS_RETCODE_OK)
                        ++failures;
                    else if (wanted.count(Concurrency_qosText(read.partition.name, read.group_data.value)) == 0)
                        ++torn;
                    DDS_SubscriberQos_finalize(&read);
                    steps.at(me, "create subscriber");
                    DDS_Subscriber *made =
                        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
                    DDS_SubscriberQos got = DDS_SubscriberQos_INITIALIZER;
                    if (made == nullptr || DDS_Subscriber_get_qos(made, &got) != DDS_RETCODE_OK)
                        ++failures;
                    else if (wanted.count(Concurrency_qosText(got.partition.name, got.group_data.value)) == 0)
                        ++torn;
                    DDS_SubscriberQos_finalize(&got);
                    if (made != nullptr && DDS_DomainParticipant_delete_subscriber(participant, made) != DDS_RETCODE_OK)
                        ++failures;
                }
            }
            steps.at(me, "done");
            --users;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    for (int v = 0; v < 2; ++v) {
        DDS_PublisherQos_finalize(&publisherQos[v]);
        DDS_SubscriberQos_finalize(&subscriberQos[v]);
    }
}

/*
 * Six threads at once create a topic and a filtered topic of one name, round after round: as many succeed as one
 * thread alone would see succeed (a second topic of a name is refused), the others fail cleanly, and what was made
 * is deleted whole.
 */
TEST_F(ApplicationThreadsConcurrency, TopicsOfOneNameMadeAtOnceAreMadeOnce)
{
    DDS_Topic *first =
        DDS_DomainParticipant_create_topic(participant, "Twice", kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(first, nullptr);
    DDS_Topic *second =
        DDS_DomainParticipant_create_topic(participant, "Twice", kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *firstFiltered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "TwiceFiltered", topic, "key = 'k'", &parameters, "DDSSQL");
    ASSERT_NE(firstFiltered, nullptr);
    DDS_ContentFilteredTopic *secondFiltered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "TwiceFiltered", topic, "key = 'k'", &parameters, "DDSSQL");
    const int alone[2] = {second != nullptr ? 2 : 1, secondFiltered != nullptr ? 2 : 1};
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, secondFiltered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, firstFiltered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, first), DDS_RETCODE_OK);

    const int makers = 6;
    const int rounds = 30;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, makers);
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    int round = 0;
    std::vector<DDS_Topic *> topics(makers);
    std::vector<DDS_ContentFilteredTopic *> filteredTopics(makers);
    std::atomic<int> wrongCounts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < makers; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                steps.round(t);
                const std::string suffix = std::to_string(r);
                steps.at(t, "create topic");
                topics[t] = DDS_DomainParticipant_create_topic(participant, ("Once" + suffix).c_str(), kConcurrencyType,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                steps.at(t, "create filtered topic");
                DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
                filteredTopics[t] = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                    participant, ("OnceFiltered" + suffix).c_str(), topic, "key = 'k'", &none, "DDSSQL");
                /* The last of the round counts and deletes what the round made; the others wait for it. */
                steps.at(t, "end of round");
                std::unique_lock<std::mutex> guard(lock);
                if (++arrived < makers) {
                    changed.wait(guard, [&] { return round > r; });
                    continue;
                }
                int made[2] = {0, 0};
                for (int each = 0; each < makers; ++each) {
                    made[0] += topics[each] != nullptr ? 1 : 0;
                    made[1] += filteredTopics[each] != nullptr ? 1 : 0;
                }
                if (made[0] != (alone[0] == 1 ? 1 : makers) || made[1] != (alone[1] == 1 ? 1 : makers))
                    ++wrongCounts;
                for (int each = 0; each < makers; ++each) {
                    if (DDS_DomainParticipant_delete_contentfilteredtopic(participant, filteredTopics[each]) !=
                            DDS_RETCODE_OK ||
                        DDS_DomainParticipant_delete_topic(participant, topics[each]) != DDS_RETCODE_OK)
                        ++wrongCounts;
                }
                arrived = 0;
                ++round;
                changed.notify_all();
            }
            steps.at(t, "done");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(wrongCounts, 0) << "alone: " << alone[0] << " topics, " << alone[1] << " filtered topics";
    DDS_TopicSeq topicList = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_topics(participant, &topicList), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TopicSeq_get_length(&topicList), 1);
    DDS_TopicSeq_finalize(&topicList);
}

/*
 * A writer and a reader made disabled (their groups do not enable what they make), then enabled by four threads at
 * once, round after round: every enable succeeds, as on an entity already enabled, and the two match once and pass
 * a sample once.
 */
TEST_F(ApplicationThreadsConcurrency, EntitiesEnabledByManyThreadsAtOnceAreEnabledOnce)
{
    DDS_PublisherQos publisherQos = DDS_PublisherQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos), DDS_RETCODE_OK);
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *manual = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos subscriberQos = DDS_SubscriberQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *manualSubscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_TRUE(manual != nullptr && manualSubscriber != nullptr);

    const int enablers = 4;
    const int rounds = 10;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, enablers);
    for (int r = 0; r < rounds; ++r) {
        MatchedCounts writerMatches, readerMatches;
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(manual, topic, &writerMatches);
        DDS_DataReader *reader = KeyedOctets_makeReader(manualSubscriber, &topic->description, &readerMatches);
        ASSERT_TRUE(writer != nullptr && reader != nullptr);
        ASSERT_FALSE(DDS_Entity_is_enabledI(&writer->entity));
        ASSERT_FALSE(DDS_Entity_is_enabledI(&reader->entity));
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < enablers; ++t) {
            threads.emplace_back([&, t] {
                steps.round(t);
                steps.at(t, "wait for the others");
                ++ready;
                while (ready < enablers)
                    std::this_thread::yield();
                steps.at(t, t % 2 == 0 ? "enable writer, then reader" : "enable reader, then writer");
                DDS_Entity *first = t % 2 == 0 ? &writer->entity : &reader->entity;
                DDS_Entity *second = t % 2 == 0 ? &reader->entity : &writer->entity;
                if (DDS_Entity_enable(first) != DDS_RETCODE_OK || DDS_Entity_enable(second) != DDS_RETCODE_OK)
                    ++failures;
                steps.at(t, "done");
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(failures, 0) << "round " << r;
        EXPECT_TRUE(KeyedOctets_eventually([&] { return writerMatches.writer == 1 && readerMatches.reader == 1; }, 10))
            << "round " << r << ": the writer matched " << writerMatches.writer << ", the reader "
            << readerMatches.reader;
        ASSERT_EQ(KeyedOctets_write(writer, "enabled", (uint32_t)r), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        KeyedOctets_pause(0.02);
        std::vector<KeyedOctetsHeld> more;
        KeyedOctets_readOrTake(reader, true, &more);
        EXPECT_EQ(took.size() + more.size(), 1u) << "round " << r;
        EXPECT_EQ(writerMatches.writer, 1) << "round " << r;
        EXPECT_EQ(DDS_Publisher_delete_datawriter(manual, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(manualSubscriber, reader), DDS_RETCODE_OK);
    }
    watchdog.stop();
    LoopbackParticipant_deleteGroups(participant, manual, manualSubscriber);
}

/*
 * Four threads register types of names of their own on the participant at once while two others make and delete
 * topics of a type registered before: every registration and every topic succeeds, and afterwards each type
 * registered gives a topic.
 */
TEST_F(ApplicationThreadsConcurrency, TypesRegisteredAtOnceAreAllRegistered)
{
    const int registrars = 4, topicMakers = 2;
    const int typesEach = 12;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, registrars + topicMakers);
    std::atomic<int> failures{0};
    std::atomic<int> registering{registrars};
    std::vector<std::thread> threads;
    auto typeName = [](int t, int i) { return "ConcurrentType" + std::to_string(t) + "_" + std::to_string(i); };
    for (int t = 0; t < registrars; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < typesEach; ++i) {
                steps.round(t);
                steps.at(t, "register type");
                if (DDS_KeyedOctetsTypeSupport_register_type(participant, typeName(t, i).c_str()) != DDS_RETCODE_OK)
                    ++failures;
            }
            steps.at(t, "done");
            --registering;
        });
    }
    for (int m = 0; m < topicMakers; ++m) {
        threads.emplace_back([&, m] {
            const int me = registrars + m;
            for (long i = 0; registering > 0 || i == 0; ++i) {
                steps.round(me);
                steps.at(me, "create topic");
                const std::string name = "TypedTopic" + std::to_string(m) + "_" + std::to_string(i);
                DDS_Topic *made = DDS_DomainParticipant_create_topic(participant, name.c_str(), kConcurrencyType,
                                                                     &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                steps.at(me, "delete topic");
                if (made == nullptr || DDS_DomainParticipant_delete_topic(participant, made) != DDS_RETCODE_OK)
                    ++failures;
            }
            steps.at(me, "done");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    for (int t = 0; t < registrars; ++t) {
        for (int i = 0; i < typesEach; ++i) {
            DDS_Topic *made =
                DDS_DomainParticipant_create_topic(participant, ("Of" + typeName(t, i)).c_str(), typeName(t, i).c_str(),
                                                   &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            EXPECT_NE(made, nullptr) << typeName(t, i);
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, made), DDS_RETCODE_OK);
        }
    }
}

/*
 * A second participant in the domain whose groups are made disabled. Round after round it makes a publisher and a
 * subscriber, which four threads enable at once while a fifth makes a writer and a reader in them, and two threads
 * write on the first participant's writer meanwhile: every enable succeeds, the endpoints made while their group
 * was being enabled are enabled with it (the groups auto-enable what they hold), match and pass a sample, and the
 * traffic of the other groups loses nothing.
 */
TEST_F(ApplicationThreadsConcurrency, GroupsEnabledByManyThreadsWhileOthersWriteEnableWhatTheyHold)
{
    DDS_DomainParticipantQos manualQos;
    LoopbackParticipant_initializeQos(factory, {}, &manualQos);
    manualQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *manual = DDS_DomainParticipantFactory_create_participant(
        factory, DDS_DomainParticipant_get_domain_id(participant), &manualQos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&manualQos);
    ASSERT_NE(manual, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(manual, kConcurrencyType), DDS_RETCODE_OK);
    DDS_Topic *manualTopic = DDS_DomainParticipant_create_topic(manual, "ManualGroups", kConcurrencyType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(manualTopic, nullptr);
    ASSERT_EQ(DDS_Entity_enable(&manualTopic->entity), DDS_RETCODE_OK);
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2, taker = 2, enabler0 = 3, enablers = 4, maker = enabler0 + enablers;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, maker + 1);
    ConcurrencyTraffic traffic;
    std::vector<std::thread> traffickers;
    Concurrency_startWriters(traffickers, steps, traffic, writer, writers, 4,
                             TestClock_seconds() + Concurrency_seconds(2), 16);
    Concurrency_startTaker(traffickers, steps, traffic, reader, taker, true);
    long rounds = 0;
    for (int r = 0; (traffic.writing > 0 || r < 3) && !HasFailure(); ++r, ++rounds) {
        DDS_Publisher *group = DDS_DomainParticipant_create_publisher(manual, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *groupSubscriber =
            DDS_DomainParticipant_create_subscriber(manual, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (group == nullptr || groupSubscriber == nullptr) {
            ADD_FAILURE() << "round " << r << ": no publisher or subscriber";
            break;
        }
        EXPECT_FALSE(DDS_Entity_is_enabledI(&group->entity));
        EXPECT_FALSE(DDS_Entity_is_enabledI(&groupSubscriber->entity));
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        MatchedCounts writerMatches, readerMatches;
        DDS_DataWriter *made = nullptr;
        DDS_DataReader *madeReader = nullptr;
        std::vector<std::thread> threads;
        for (int t = 0; t <= enablers; ++t) {
            threads.emplace_back([&, t] {
                const int me = enabler0 + t;
                steps.round(me);
                steps.at(me, "wait for the others");
                ++ready;
                while (ready <= enablers)
                    std::this_thread::yield();
                if (t == enablers) {
                    steps.at(me, "create writer and reader");
                    made = KeyedOctets_makeReliableWriter(group, manualTopic, &writerMatches);
                    madeReader = KeyedOctets_makeReader(groupSubscriber, &manualTopic->description, &readerMatches);
                    if (made == nullptr || madeReader == nullptr)
                        ++failures;
                } else {
                    steps.at(me,
                             t % 2 == 0 ? "enable publisher, then subscriber" : "enable subscriber, then publisher");
                    DDS_Entity *first = t % 2 == 0 ? &group->entity : &groupSubscriber->entity;
                    DDS_Entity *second = t % 2 == 0 ? &groupSubscriber->entity : &group->entity;
                    if (DDS_Entity_enable(first) != DDS_RETCODE_OK || DDS_Entity_enable(second) != DDS_RETCODE_OK)
                        ++failures;
                }
                steps.at(me, "done");
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(failures, 0) << "round " << r;
        if (made == nullptr || madeReader == nullptr) {
            LoopbackParticipant_deleteGroups(manual, group, groupSubscriber);
            break;
        }
        EXPECT_TRUE(DDS_Entity_is_enabledI(&made->entity)) << "round " << r;
        EXPECT_TRUE(DDS_Entity_is_enabledI(&madeReader->entity)) << "round " << r;
        EXPECT_TRUE(KeyedOctets_eventually([&] { return writerMatches.writer == 1 && readerMatches.reader == 1; }, 10))
            << "round " << r << ": the writer matched " << writerMatches.writer << ", the reader "
            << readerMatches.reader;
        EXPECT_EQ(KeyedOctets_write(made, "enabled", (uint32_t)r), DDS_RETCODE_OK) << "round " << r;
        EXPECT_EQ(KeyedOctets_takeUntil(madeReader, 1).size(), 1u) << "round " << r;
        LoopbackParticipant_deleteGroups(manual, group, groupSubscriber);
    }
    for (std::thread &thread : traffickers)
        thread.join();
    Concurrency_takeTheRest(traffic, reader);
    watchdog.stop();
    EXPECT_GE(rounds, 3);
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(manual, manualTopic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, manual), DDS_RETCODE_OK);
}

/*
 * Three threads create participants of the factory, each with a publisher, look them and the publisher up through
 * the factory by their keys and delete them again, while one thread sets and gets the factory's default participant
 * QoS and another looks up the participants and publishers the others hold at the moment: every creation, deletion
 * and QoS call succeeds, a thread's own participant and publisher are found while it holds them and no longer once
 * deleted, and a look-up of another's finds it or nothing.
 */
TEST_F(ApplicationThreadsConcurrency, ParticipantsMadeAndDeletedAtOnceAreFoundWhileTheyLive)
{
    const int makers = 3, setter = makers, looker = makers + 1;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, makers + 2);
    std::atomic<int> failures{0};
    std::atomic<int> wrongLookups{0};
    std::atomic<int> making{makers};
    std::atomic<long> made{0};
    /* Each maker's keys of the moment, all zero when it holds nothing, written under the lock. */
    std::mutex keysLock;
    DDS_BuiltinTopicKey_t held[makers][2] = {};
    std::atomic<DDS_Entity *> heldEntities[makers][2];
    for (int t = 0; t < makers; ++t)
        heldEntities[t][0] = heldEntities[t][1] = nullptr;
    DDS_DomainParticipantQos original;
    DDS_DomainParticipantQos_initialize(&original);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &original), DDS_RETCODE_OK);
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < makers; ++t) {
        threads.emplace_back([&, t] {
            while (TestClock_seconds() < until) {
                steps.round(t);
                steps.at(t, "create participant");
                DDS_DomainParticipant *own =
                    LoopbackParticipant_create(factory, DDS_DomainParticipant_get_domain_id(participant), {});
                DDS_Publisher *group =
                    own != nullptr ? DDS_DomainParticipant_create_publisher(own, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                                   : nullptr;
                DDS_BuiltinTopicKey_t keys[2] = {};
                if (group == nullptr || DDS_DomainParticipant_get_builtin_topic_key(own, &keys[0]) != DDS_RETCODE_OK) {
                    ++failures;
                    break;
                }
                keys[1] = DDS_BuiltinTopicKey_t{{group->group->guidPrefix[0], group->group->guidPrefix[1],
                                                 group->group->guidPrefix[2], group->group->objectId}};
                {
                    std::lock_guard<std::mutex> guard(keysLock);
                    held[t][0] = keys[0];
                    held[t][1] = keys[1];
                    heldEntities[t][0] = DDS_DomainParticipant_as_entityI(own);
                    heldEntities[t][1] = &group->entity;
                }
                steps.at(t, "look up own");
                if (DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &keys[0]) != own ||
                    DDS_DomainParticipantFactory_lookup_entity(factory, &keys[1]) != &group->entity)
                    ++wrongLookups;
                {
                    std::lock_guard<std::mutex> guard(keysLock);
                    memset(held[t], 0, sizeof(held[t]));
                    heldEntities[t][0] = heldEntities[t][1] = nullptr;
                }
                steps.at(t, "delete participant");
                if (DDS_DomainParticipant_delete_publisher(own, group) != DDS_RETCODE_OK ||
                    DDS_DomainParticipantFactory_delete_participant(factory, own) != DDS_RETCODE_OK)
                    ++failures;
                else
                    ++made;
                steps.at(t, "look up deleted");
                if (DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &keys[0]) !=
                        nullptr ||
                    DDS_DomainParticipantFactory_lookup_entity(factory, &keys[1]) != nullptr)
                    ++wrongLookups;
            }
            steps.at(t, "done");
            --making;
        });
    }
    threads.emplace_back([&] {
        DDS_DomainParticipantQos variants[2];
        for (int v = 0; v < 2; ++v) {
            DDS_DomainParticipantQos_initialize(&variants[v]);
            DDS_DomainParticipantQos_copy(&variants[v], &original);
            const DDS_Octet octets[] = {'v', (DDS_Octet)('0' + v), 'x', 'y'};
            DDS_OctetSeq_from_array(&variants[v].user_data.value, octets, v == 0 ? 2 : 4);
        }
        for (long i = 0; making > 0; ++i) {
            steps.round(setter);
            steps.at(setter, "set default participant qos");
            if (DDS_DomainParticipantFactory_set_default_participant_qos(factory, &variants[i % 2]) != DDS_RETCODE_OK)
                ++failures;
            steps.at(setter, "get default participant qos");
            DDS_DomainParticipantQos read;
            DDS_DomainParticipantQos_initialize(&read);
            if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &read) != DDS_RETCODE_OK)
                ++failures;
            const DDS_Long length = DDS_OctetSeq_get_length(&read.user_data.value);
            if (length != 2 && length != 4)
                ++failures;
            DDS_DomainParticipantQos_finalize(&read);
        }
        for (DDS_DomainParticipantQos &each : variants)
            DDS_DomainParticipantQos_finalize(&each);
        steps.at(setter, "done");
    });
    threads.emplace_back([&] {
        while (making > 0) {
            steps.round(looker);
            steps.at(looker, "look up the others'");
            for (int t = 0; t < makers; ++t) {
                DDS_BuiltinTopicKey_t keys[2];
                {
                    std::lock_guard<std::mutex> guard(keysLock);
                    memcpy(keys, held[t], sizeof(keys));
                }
                if (keys[0].value[3] == 0)
                    continue;
                DDS_DomainParticipant *found =
                    DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &keys[0]);
                DDS_Entity *entity = DDS_DomainParticipantFactory_lookup_entity(factory, &keys[0]);
                DDS_Entity *group = DDS_DomainParticipantFactory_lookup_entity(factory, &keys[1]);
                /* Only compared: the maker may have deleted them since. */
                DDS_Entity *expected = heldEntities[t][0].load();
                DDS_Entity *expectedGroup = heldEntities[t][1].load();
                if ((expected != nullptr &&
                     ((found != nullptr && DDS_DomainParticipant_as_entityI(found) != expected) ||
                      (entity != nullptr && entity != expected))) ||
                    (expectedGroup != nullptr && group != nullptr && group != expectedGroup))
                    ++wrongLookups;
            }
        }
        steps.at(looker, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &original), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&original);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wrongLookups, 0);
    EXPECT_GT(made, 0);
}

/*
 * One thread sets the factory's QoS to one of two profile documents, in turn, and reloads the profiles, while two
 * others get a publisher's and a writer's QoS from the profile both documents name and make publishers with it:
 * every call succeeds, and every QoS got is one of the two documents' whole.
 */
TEST_F(ApplicationThreadsConcurrency, ProfilesReloadedWhileOthersGetQosFromThemAreReadWhole)
{
    const char *const partitions[2] = {"alpha", "beta1,beta2,beta3"};
    const char *const documents[2] = {
        "<dds><qos_library name=\"Concurrent\"><qos_profile name=\"Groups\">"
        "<publisher_qos><partition><name><element>alpha</element></name></partition></publisher_qos>"
        "<datawriter_qos><history><depth>3</depth></history></datawriter_qos>"
        "</qos_profile></qos_library></dds>",
        "<dds><qos_library name=\"Concurrent\"><qos_profile name=\"Groups\">"
        "<publisher_qos><partition><name><element>beta1</element><element>beta2</element><element>beta3</element>"
        "</name></partition></publisher_qos>"
        "<datawriter_qos><history><depth>7</depth></history></datawriter_qos>"
        "</qos_profile></qos_library></dds>"};
    DDS_DomainParticipantFactoryQos saved = DDS_DomainParticipantFactoryQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactoryQos_copy(&saved, &factory->qos), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos variants[2] = {DDS_DomainParticipantFactoryQos_INITIALIZER,
                                                   DDS_DomainParticipantFactoryQos_INITIALIZER};
    for (int v = 0; v < 2; ++v) {
        ASSERT_EQ(DDS_DomainParticipantFactoryQos_copy(&variants[v], &factory->qos), DDS_RETCODE_OK);
        variants[v].profile.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        variants[v].profile.skip_environment_list = DDS_BOOLEAN_TRUE;
        variants[v].profile.skip_resource_file = DDS_BOOLEAN_TRUE;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&variants[v].profile.xml_string_list, 1, 1));
        DDS_String_replace(DDS_StringSeq_get_reference(&variants[v].profile.xml_string_list, 0), documents[v]);
    }
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &variants[0]), DDS_RETCODE_OK);

    const int setter = 0, user0 = 1, users = 2;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, 1 + users);
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::atomic<int> using_{users};
    const double until = TestClock_seconds() + Concurrency_seconds(1);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (long i = 1; using_ > 0; ++i) {
            steps.round(setter);
            steps.at(setter, "set factory qos");
            if (DDS_DomainParticipantFactory_set_qos(factory, &variants[i % 2]) != DDS_RETCODE_OK)
                ++failures;
            steps.at(setter, "load profiles");
            if (DDS_DomainParticipantFactory_load_profiles(factory) != DDS_RETCODE_OK)
                ++failures;
            /* The factory's mutex is no fair one: the others get their turns between reloads. */
            usleep(2000);
        }
        steps.at(setter, "done");
    });
    for (int u = 0; u < users; ++u) {
        threads.emplace_back([&, u] {
            const int me = user0 + u;
            while (TestClock_seconds() < until) {
                steps.round(me);
                steps.at(me, "get publisher qos from profile");
                DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
                char names[128] = {};
                if (DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &qos, "Concurrent",
                                                                                "Groups") != DDS_RETCODE_OK ||
                    DDS_StringSeq_to_delimited_string(&qos.partition.name, names, sizeof(names), ',') != DDS_RETCODE_OK)
                    ++failures;
                else if (strcmp(names, partitions[0]) != 0 && strcmp(names, partitions[1]) != 0)
                    ++torn;
                steps.at(me, "create publisher with it");
                DDS_Publisher *made = DDS_DomainParticipant_create_publisher(participant, &qos, nullptr, 0);
                if (made == nullptr || DDS_DomainParticipant_delete_publisher(participant, made) != DDS_RETCODE_OK)
                    ++failures;
                DDS_PublisherQos_finalize(&qos);
                steps.at(me, "get writer qos from profile");
                DDS_DataWriterQos writerQos;
                DDS_DataWriterQos_initialize(&writerQos);
                if (DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                        factory, &writerQos, "Concurrent", "Groups", "Concurrent") != DDS_RETCODE_OK)
                    ++failures;
                else if (writerQos.history.depth != 3 && writerQos.history.depth != 7)
                    ++torn;
                DDS_DataWriterQos_finalize(&writerQos);
            }
            steps.at(me, "done");
            --using_;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &saved), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&saved);
    for (DDS_DomainParticipantFactoryQos &each : variants)
        DDS_DomainParticipantFactoryQos_finalize(&each);
}

/*
 * Two threads each make a publisher and a subscriber with a writer and a reader of the shared topic, write on it and
 * delete them all again, over and over, while one thread lists the participant's publishers and subscribers and two
 * write and one takes on the pair of the fixture's own groups: every call succeeds, a listing holds the fixture's
 * group and at most the churners', the pair loses nothing, and at the end only the fixture's groups are left.
 */
TEST_F(ApplicationThreadsConcurrency, GroupsMadeAndDeletedBesideTrafficInOthersLeaveItWhole)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2, taker = 2, churner0 = 3, churners = 2, lister = churner0 + churners;
    /* The thread octet of the churned writers' numbers. */
    const int kChurnedThread = 9;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, lister + 1);
    ConcurrencyTraffic traffic;
    std::atomic<long> churned{0};
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 4, TestClock_seconds() + Concurrency_seconds(2),
                             32);
    Concurrency_startTaker(threads, steps, traffic, reader, taker, true);
    for (int c = 0; c < churners; ++c) {
        threads.emplace_back([&, c] {
            const int me = churner0 + c;
            for (long i = 0; traffic.writing > 0; ++i) {
                steps.round(me);
                steps.at(me, "create groups");
                DDS_Publisher *group =
                    DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
                DDS_Subscriber *groupSubscriber =
                    DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
                if (group == nullptr || groupSubscriber == nullptr) {
                    ++traffic.failures;
                    break;
                }
                steps.at(me, "create endpoints");
                DDS_DataWriter *churnedWriter =
                    DDS_Publisher_create_datawriter(group, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
                DDS_DataReader *churnedReader = DDS_Subscriber_create_datareader(
                    groupSubscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
                if (churnedWriter == nullptr || churnedReader == nullptr)
                    ++traffic.failures;
                /* What it writes may or may not reach the fixture's reader: numbered apart, not counted. */
                steps.at(me, "write on the churned writer");
                if (churnedWriter != nullptr &&
                    KeyedOctets_write(churnedWriter, "churned" + std::to_string(c),
                                      Concurrency_number(kChurnedThread, i * churners + c)) != DDS_RETCODE_OK)
                    ++traffic.failures;
                steps.at(me, "delete groups");
                if (DDS_Publisher_delete_contained_entities(group) != DDS_RETCODE_OK ||
                    DDS_Subscriber_delete_contained_entities(groupSubscriber) != DDS_RETCODE_OK ||
                    DDS_DomainParticipant_delete_publisher(participant, group) != DDS_RETCODE_OK ||
                    DDS_DomainParticipant_delete_subscriber(participant, groupSubscriber) != DDS_RETCODE_OK)
                    ++traffic.failures;
                ++churned;
            }
            steps.at(me, "done");
        });
    }
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(lister);
            steps.at(lister, "list groups");
            DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
            DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK ||
                DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK)
                ++traffic.failures;
            const DDS_Long counts[2] = {DDS_PublisherSeq_get_length(&publishers),
                                        DDS_SubscriberSeq_get_length(&subscribers)};
            if (counts[0] < 1 || counts[0] > 1 + churners || counts[1] < 1 || counts[1] > 1 + churners)
                ++traffic.failures;
            DDS_PublisherSeq_finalize(&publishers);
            DDS_SubscriberSeq_finalize(&subscribers);
        }
        steps.at(lister, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    KeyedOctets_eventually([&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(reader, true, &held);
        traffic.taken.add(held);
        std::lock_guard<std::mutex> guard(traffic.taken.lock);
        size_t count = 0;
        for (uint32_t number : traffic.taken.numbers)
            count += (number >> 24) != (uint32_t)kChurnedThread ? 1 : 0;
        return count >= (size_t)traffic.written;
    });
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_GT(churned, 0);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    size_t fromTheWriter = 0;
    for (uint32_t number : traffic.taken.numbers)
        fromTheWriter += (number >> 24) != (uint32_t)kChurnedThread ? 1 : 0;
    EXPECT_EQ(fromTheWriter, (size_t)traffic.written);
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(participant, &publishers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant, &subscribers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 1);
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&subscribers), 1);
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq_finalize(&subscribers);
}

/*
 * Listings of a participant's groups and topics and of a group's endpoints, each taken over and over by one thread
 * while two others make and delete more of what it lists. Whatever was made before the listing and stays until it
 * ends is in every listing that reports success: one made or deleted meanwhile may be in it or not, and a listing may
 * fail, but none comes back short as a success. A last listing, alone, succeeds with exactly the kept ones.
 */
TEST_F(ApplicationThreadsConcurrency, ListingsTakenWhileOthersComeAndGoHoldEveryKeptEntity)
{
    const int kKept = 3;
    std::vector<void *> keptPublishers{publisher}, keptSubscribers{subscriber}, keptTopics{topic}, keptWriters,
        keptReaders;
    for (int i = 1; i < kKept; ++i) {
        keptPublishers.push_back(
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0));
        keptSubscribers.push_back(
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0));
        keptTopics.push_back(DDS_DomainParticipant_create_topic(participant, ("Kept" + std::to_string(i)).c_str(),
                                                                kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0));
    }
    for (int i = 0; i < kKept; ++i) {
        keptWriters.push_back(
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
        /* Slow to acknowledge: a writer deleted meanwhile waits for them, holding what its deletion changes. */
        keptReaders.push_back(
            KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched, [](DDS_DataReaderQos &qos) {
                qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 20000000u};
                qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 20000000u};
            }));
    }
    for (const std::vector<void *> *kept : {&keptPublishers, &keptSubscribers, &keptTopics, &keptWriters, &keptReaders})
        for (void *each : *kept)
            ASSERT_NE(each, nullptr);

    /* What one listing gives: its result and the entities in it. */
    typedef std::function<DDS_ReturnCode_t(std::vector<void *> *)> Listing;
    struct Case {
        const char *name;
        const std::vector<void *> *kept;
        Listing list;
        /* One round of a churning thread: makes one more and deletes it; false when either fails. */
        std::function<bool(int)> churn;
    };
    DDS_DomainParticipant *const p = participant;
    DDS_Publisher *const pub = publisher;
    DDS_Subscriber *const sub = subscriber;
    DDS_Topic *const used = topic;
    const Case cases[] = {
        {"get_publishers", &keptPublishers,
         [p](std::vector<void *> *listed) {
             DDS_PublisherSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_DomainParticipant_get_publishers(p, &sequence);
             for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&sequence); ++i)
                 listed->push_back(*DDS_PublisherSeq_get_reference(&sequence, i));
             DDS_PublisherSeq_finalize(&sequence);
             return result;
         },
         /*
          * Each churner also empties a kept publisher of its own, of a writer whose deletion waits for the kept
          * readers' acknowledgements: the publisher is being changed all that time.
          */
         [p, used, &keptPublishers](int c) {
             auto empty = [&](DDS_Publisher *emptied) {
                 MatchedCounts matched;
                 DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(emptied, used, &matched);
                 return writer != nullptr && KeyedOctets_eventually([&] { return matched.writer >= kKept; }) &&
                        KeyedOctets_write(writer, "churned" + std::to_string(c), 0) == DDS_RETCODE_OK &&
                        DDS_Publisher_delete_contained_entities(emptied) == DDS_RETCODE_OK;
             };
             if (!empty((DDS_Publisher *)keptPublishers[1 + c]))
                 return false;
             DDS_Publisher *made = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
             return made != nullptr && empty(made) && DDS_DomainParticipant_delete_publisher(p, made) == DDS_RETCODE_OK;
         }},
        {"get_subscribers", &keptSubscribers,
         [p](std::vector<void *> *listed) {
             DDS_SubscriberSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_DomainParticipant_get_subscribers(p, &sequence);
             for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&sequence); ++i)
                 listed->push_back(*DDS_SubscriberSeq_get_reference(&sequence, i));
             DDS_SubscriberSeq_finalize(&sequence);
             return result;
         },
         [p, used, &keptSubscribers](int c) {
             DDS_Subscriber *emptied = (DDS_Subscriber *)keptSubscribers[1 + c];
             if (DDS_Subscriber_create_datareader(emptied, &used->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                  0) == nullptr ||
                 DDS_Subscriber_delete_contained_entities(emptied) != DDS_RETCODE_OK)
                 return false;
             DDS_Subscriber *made = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
             return made != nullptr && DDS_DomainParticipant_delete_subscriber(p, made) == DDS_RETCODE_OK;
         }},
        {"get_topics", &keptTopics,
         [p](std::vector<void *> *listed) {
             DDS_TopicSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_DomainParticipant_get_topics(p, &sequence);
             for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&sequence); ++i)
                 listed->push_back(*DDS_TopicSeq_get_reference(&sequence, i));
             DDS_TopicSeq_finalize(&sequence);
             return result;
         },
         [p](int c) {
             DDS_Topic *made = DDS_DomainParticipant_create_topic(p, ("Churned" + std::to_string(c)).c_str(),
                                                                  kConcurrencyType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
             return made != nullptr && DDS_DomainParticipant_delete_topic(p, made) == DDS_RETCODE_OK;
         }},
        {"get_all_datawriters", &keptWriters,
         [pub](std::vector<void *> *listed) {
             DDS_DataWriterSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_Publisher_get_all_datawriters(pub, &sequence);
             for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&sequence); ++i)
                 listed->push_back(*DDS_DataWriterSeq_get_reference(&sequence, i));
             DDS_DataWriterSeq_finalize(&sequence);
             return result;
         },
         [pub, used](int) {
             DDS_DataWriter *made = DDS_Publisher_create_datawriter(pub, used, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
             return made != nullptr && DDS_Publisher_delete_datawriter(pub, made) == DDS_RETCODE_OK;
         }},
        {"get_all_datareaders", &keptReaders,
         [sub](std::vector<void *> *listed) {
             DDS_DataReaderSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_Subscriber_get_all_datareaders(sub, &sequence);
             for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&sequence); ++i)
                 listed->push_back(*DDS_DataReaderSeq_get_reference(&sequence, i));
             DDS_DataReaderSeq_finalize(&sequence);
             return result;
         },
         [sub, used](int) {
             DDS_DataReader *made =
                 DDS_Subscriber_create_datareader(sub, &used->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
             return made != nullptr && DDS_Subscriber_delete_datareader(sub, made) == DDS_RETCODE_OK;
         }},
    };
    auto missing = [](const std::vector<void *> &kept, const std::vector<void *> &listed) {
        int count = 0;
        for (void *each : kept)
            count += std::find(listed.begin(), listed.end(), each) == listed.end() ? 1 : 0;
        return count;
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const int churners = 2, lister = churners;
        ThreadSteps steps;
        StepsWatchdog watchdog(&steps, lister + 1);
        std::atomic<bool> churning{true};
        std::atomic<int> failures{0}, shortListings{0};
        std::atomic<long> churned{0}, listings{0}, failedListings{0};
        const double until = TestClock_seconds() + Concurrency_seconds(1);
        std::vector<std::thread> threads;
        for (int c = 0; c < churners; ++c) {
            threads.emplace_back([&, c] {
                while (churning) {
                    steps.round(c);
                    steps.at(c, "make and delete");
                    if (!each.churn(c)) {
                        ++failures;
                        break;
                    }
                    ++churned;
                }
                steps.at(c, "done");
            });
        }
        threads.emplace_back([&] {
            /* Until the others made and deleted a good many while it listed, not merely for the time. */
            while (TestClock_seconds() < until || churned < 50) {
                steps.round(lister);
                steps.at(lister, "list");
                std::vector<void *> listed;
                if (each.list(&listed) != DDS_RETCODE_OK)
                    ++failedListings;
                else if (missing(*each.kept, listed) != 0)
                    ++shortListings;
                ++listings;
                if (failures != 0)
                    break;
            }
            churning = false;
            steps.at(lister, "done");
        });
        for (std::thread &thread : threads)
            thread.join();
        watchdog.stop();
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(shortListings, 0) << "of " << listings << " listings, " << failedListings << " failed";
        EXPECT_LT(failedListings, listings);
        std::vector<void *> listed;
        EXPECT_EQ(each.list(&listed), DDS_RETCODE_OK);
        EXPECT_EQ(listed.size(), each.kept->size());
        EXPECT_EQ(missing(*each.kept, listed), 0);
    }
    for (int i = 0; i < kKept; ++i) {
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, (DDS_DataWriter *)keptWriters[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, (DDS_DataReader *)keptReaders[i]), DDS_RETCODE_OK);
    }
    for (int i = 1; i < kKept; ++i) {
        LoopbackParticipant_deleteGroups(participant, (DDS_Publisher *)keptPublishers[i],
                                         (DDS_Subscriber *)keptSubscribers[i]);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, (DDS_Topic *)keptTopics[i]), DDS_RETCODE_OK);
    }
}

/* A loan one thread took and another gives back: what was lent, copied out, and the lent arrays. */
struct ConcurrencyLoan {
    std::vector<KeyedOctetsHeld> held;
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
};

/*
 * Three threads write, each on a writer of its own of one publisher (every other write with a source timestamp of
 * its own, keyed ones registering and disposing now and then), while two threads take on loan from one reader and
 * hand each loan to a third thread that gives it back, and a fourth reads on loan what the takers have not yet
 * taken: keyed and keyless, and with a reader that lends at most two loans at once, which refuses a take until one
 * comes back. Every write, take and return succeeds (or is refused so), every number written is taken once and
 * intact, a refused take losing none, and at the end no loan is left: the reader is deleted at once.
 */
TEST_F(ApplicationThreadsConcurrency, LoansTakenOnSomeThreadsAndReturnedOnAnotherLoseNothing)
{
    ASSERT_EQ(DDS_OctetsTypeSupport_register_type(participant, "DDS::Octets"), DDS_RETCODE_OK);
    DDS_Topic *keyless = DDS_DomainParticipant_create_topic(participant, "ConcurrentKeyless", "DDS::Octets",
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(keyless, nullptr);
    struct Case {
        const char *name;
        DDS_Topic *topic;
        bool keyed;
        DDS_Long outstanding; /* loans the reader lends at once; -1: unlimited */
    };
    const Case cases[] = {{"keyed", topic, true, -1},
                          {"keyless", keyless, false, -1},
                          {"keyed, two loans at most", topic, true, 2},
                          {"keyless, two loans at most", keyless, false, 2}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const int writers = 3;
        const int takers = 2, returner = writers + takers, reading = returner + 1;
        MatchedCounts matched[writers];
        DDS_DataWriter *writer[writers] = {};
        for (int w = 0; w < writers; ++w) {
            writer[w] = KeyedOctets_makeReliableWriter(publisher, each.topic, &matched[w], [](DDS_DataWriterQos &qos) {
                qos.reliability.max_blocking_time = {30, 0};
            });
            ASSERT_NE(writer[w], nullptr);
        }
        MatchedCounts readerCounts;
        DDS_DataReader *reader =
            KeyedOctets_makeReader(subscriber, &each.topic->description, &readerCounts, [&](DDS_DataReaderQos &qos) {
                if (each.outstanding >= 0) {
                    qos.reader_resource_limits.initial_outstanding_reads = 1;
                    qos.reader_resource_limits.max_outstanding_reads = each.outstanding;
                }
            });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return matched[0].writer == 1 && matched[1].writer == 1 && matched[2].writer == 1 &&
                   readerCounts.reader == writers;
        }));

        ThreadSteps steps;
        StepsWatchdog watchdog(&steps, reading + 1);
        ConcurrencyTraffic traffic;
        std::atomic<int> taking{takers};
        std::atomic<long> loansReturned{0}, refused{0};
        std::mutex handOver;
        std::condition_variable handedOver;
        std::vector<ConcurrencyLoan *> lent;
        const double until = TestClock_seconds() + Concurrency_seconds(2);
        std::vector<std::thread> threads;
        traffic.writing = writers;
        for (int t = 0; t < writers; ++t) {
            threads.emplace_back([&, t] {
                DDS_Time_t stamp = {1000 * (t + 1), 0u};
                for (long i = 0; TestClock_seconds() < until; ++i) {
                    steps.round(t);
                    const std::string key = "k" + std::to_string((i + t) % 4);
                    if (each.keyed && i % 9 == 0) {
                        steps.at(t, "register");
                        if (KeyedOctets_register(writer[t], key).kind == 0)
                            ++traffic.failures;
                    }
                    steps.at(t, "write");
                    ++stamp.sec;
                    const DDS_Time_t *when = i % 2 == 0 ? &stamp : nullptr;
                    const uint32_t number = Concurrency_number(t, i);
                    const DDS_ReturnCode_t result = each.keyed ? KeyedOctets_write(writer[t], key, number, when)
                                                               : UnkeyedOctets_write(writer[t], number, when);
                    if (result == DDS_RETCODE_OK)
                        ++traffic.written;
                    else
                        ++traffic.failures;
                    if (each.keyed && i % 13 == 0) {
                        steps.at(t, "dispose");
                        if (KeyedOctets_dispose(writer[t], key) != DDS_RETCODE_OK)
                            ++traffic.failures;
                    }
                }
                steps.at(t, "done");
                --traffic.writing;
            });
        }
        for (int k = 0; k < takers; ++k) {
            const int me = writers + k;
            threads.emplace_back([&, me] {
                for (bool more = true; traffic.writing > 0 || more;) {
                    steps.round(me);
                    steps.at(me, "take on loan");
                    std::unique_ptr<ConcurrencyLoan> loan(new ConcurrencyLoan);
                    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
                        reader, &isLoan, &loan->received, &loan->count, &loan->infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                        each.keyed ? sizeof(DDS_KeyedOctets) : sizeof(DDS_Octets), 7, DDS_ANY_STATE_MASK,
                        DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
                    more = result == DDS_RETCODE_OK;
                    if (result == DDS_RETCODE_NO_DATA) {
                        usleep(200);
                        continue;
                    }
                    if ((result == DDS_RETCODE_OUT_OF_RESOURCES || result == DDS_RETCODE_ERROR) &&
                        each.outstanding >= 0) {
                        /* Every loan out (the reader says so with ERROR): the returner gives one back soon. */
                        more = true;
                        ++refused;
                        usleep(1000);
                        continue;
                    }
                    if (result != DDS_RETCODE_OK) {
                        ++traffic.failures;
                        continue;
                    }
                    for (DDS_Long i = 0; i < loan->count; ++i) {
                        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&loan->infos, i);
                        KeyedOctetsHeld held = {"", 0, *info};
                        if (info->valid_data) {
                            DDS_KeyedOctets view = {nullptr, 0, nullptr};
                            if (each.keyed) {
                                view = *static_cast<const DDS_KeyedOctets *>(loan->received[i]);
                            } else {
                                const DDS_Octets *octets = static_cast<const DDS_Octets *>(loan->received[i]);
                                view.length = octets->length;
                                view.value = octets->value;
                            }
                            held.number = KeyedOctets_intact(&view) ? KeyedOctets_numberOf(&view) : 0xFFFFFFFFu;
                        }
                        loan->held.push_back(held);
                    }
                    steps.at(me, "hand the loan over");
                    {
                        std::lock_guard<std::mutex> guard(handOver);
                        lent.push_back(loan.release());
                    }
                    handedOver.notify_one();
                }
                steps.at(me, "done");
                --taking;
                handedOver.notify_one();
            });
        }
        threads.emplace_back([&] {
            std::unique_lock<std::mutex> guard(handOver);
            while (taking > 0 || !lent.empty()) {
                steps.round(returner);
                steps.at(returner, "wait for a loan");
                if (lent.empty()) {
                    handedOver.wait_for(guard, std::chrono::milliseconds(10));
                    continue;
                }
                ConcurrencyLoan *loan = lent.front();
                lent.erase(lent.begin());
                guard.unlock();
                /* Looked at again here, while still lent: the samples are the ones the taker copied. */
                steps.at(returner, "return the loan");
                for (DDS_Long i = 0; i < loan->count; ++i) {
                    if (DDS_SampleInfoSeq_get_reference(&loan->infos, i)->valid_data !=
                        loan->held[(size_t)i].info.valid_data)
                        ++traffic.failures;
                }
                if (DDS_DataReader_return_loan_untypedI(reader, loan->received, loan->count, &loan->infos) !=
                    DDS_RETCODE_OK)
                    ++traffic.failures;
                else
                    ++loansReturned;
                traffic.taken.add(loan->held);
                delete loan;
                guard.lock();
            }
            steps.at(returner, "done");
        });
        threads.emplace_back([&] {
            while (taking > 0) {
                steps.round(reading);
                steps.at(reading, "read not read");
                if (each.keyed)
                    LoanedSamples_readOrTake<DDS_KeyedOctets>(
                        reader, false, [](const DDS_KeyedOctets *, const DDS_SampleInfo &) {}, 2 /* not read */);
                else
                    LoanedSamples_readOrTake<DDS_Octets>(
                        reader, false, [](const DDS_Octets *, const DDS_SampleInfo &) {}, 2 /* not read */);
                usleep(100);
            }
            steps.at(reading, "done");
        });
        for (std::thread &thread : threads)
            thread.join();
        KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_takeEither(reader, each.keyed, &held);
            traffic.taken.add(held);
            return traffic.taken.size() + traffic.taken.duplicates + traffic.taken.damaged >= (size_t)traffic.written;
        });
        watchdog.stop();
        EXPECT_EQ(traffic.failures, 0);
        EXPECT_GT(loansReturned, 0);
        EXPECT_EQ(traffic.taken.duplicates, 0);
        EXPECT_EQ(traffic.taken.damaged, 0);
        EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written) << "written " << traffic.written;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        for (DDS_DataWriter *made : writer)
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, made), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, keyless), DDS_RETCODE_OK);
}

/*
 * Two threads write and one takes while three others change QoS over and over: one the writer's changeable values
 * (deadline, lifespan, ownership strength and user data, all of one round together), one the reader's (deadline and
 * user data), one the publisher's and subscriber's group data; a fourth reads the writer's and the reader's QoS back
 * the whole time. Every change is taken, every value read back is one round's whole (never one round's user data
 * with another's strength or deadline), the pair stays matched and loses nothing, and at the end each holds the
 * last round's values.
 */
TEST_F(ApplicationThreadsConcurrency, QosChangedWhileSamplesFlowIsTakenWholeAndLosesNothing)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int taker = writers, writerChanger = writers + 1, readerChanger = writers + 2, groupChanger = writers + 3,
              looker = writers + 4;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, looker + 1);
    ConcurrencyTraffic traffic;
    std::atomic<int> torn{0};
    std::atomic<long> changes{0}, looks{0};
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 5, until, 16);
    Concurrency_startTaker(threads, steps, traffic, reader, taker, true);
    /* Round n's values: what a whole read of either endpoint shows together. */
    const auto writerDeadline = [](long n) { return QELNtpTime{(int32_t)(100 + n % 7), 0u}; };
    const auto readerDeadline = [](long n) { return QELNtpTime{(int32_t)(1000 + n % 7), 0u}; };
    const auto lifespan = [](long n) { return QELNtpTime{(int32_t)(5000 + n % 11), 0u}; };
    std::atomic<long> lastWriterRound{-1}, lastReaderRound{-1};
    threads.emplace_back([&] {
        for (long n = 1; traffic.writing > 0; ++n) {
            steps.round(writerChanger);
            steps.at(writerChanger, "change the writer");
            const int32_t status = QosChange_writer(participant, writer, [&](PRESPsWriterQos &qos) {
                qos.deadline = writerDeadline(n);
                qos.lifespan = lifespan(n);
                qos.ownership_strength = (int32_t)n;
                return QosChange_putText(qos.user_data, ("w" + std::to_string(n)).c_str()) ? QosChangeDo::Set
                                                                                           : QosChangeDo::Look;
            });
            if (status != PRES_PS_SERVICE_RETCODE_OK)
                ++traffic.failures;
            lastWriterRound = n;
            ++changes;
        }
        steps.at(writerChanger, "done");
    });
    threads.emplace_back([&] {
        /*
         * Not before the writer offers a deadline: asking one of the writer's default, infinite, unmatches the pair
         * until the writer's first change, and what is written meanwhile is rightly not delivered.
         */
        steps.at(readerChanger, "wait for the writer's first change");
        while (lastWriterRound < 1 && traffic.writing > 0)
            usleep(100);
        for (long n = 1; traffic.writing > 0; ++n) {
            steps.round(readerChanger);
            steps.at(readerChanger, "change the reader");
            const int32_t status = QosChange_reader(participant, reader, [&](PRESPsReaderQos &qos) {
                qos.deadline = readerDeadline(n);
                return QosChange_putText(qos.user_data, ("r" + std::to_string(n)).c_str()) ? QosChangeDo::Set
                                                                                           : QosChangeDo::Look;
            });
            if (status != PRES_PS_SERVICE_RETCODE_OK)
                ++traffic.failures;
            lastReaderRound = n;
            ++changes;
        }
        steps.at(readerChanger, "done");
    });
    threads.emplace_back([&] {
        for (long n = 1; traffic.writing > 0; ++n) {
            steps.round(groupChanger);
            steps.at(groupChanger, "change the groups");
            for (int side = 0; side < 2; ++side) {
                const std::string text = (side == 0 ? "p" : "s") + std::to_string(n);
                const int32_t status = QosChange_group(
                    participant, side == 0 ? publisher->group : subscriber->group, side == 0,
                    [&](PRESPartitionQosPolicy &, PRESSequenceOctet &groupData) {
                        return QosChange_putText(groupData, text.c_str()) ? QosChangeDo::Set : QosChangeDo::Look;
                    });
                if (status != PRES_PS_SERVICE_RETCODE_OK)
                    ++traffic.failures;
            }
            ++changes;
        }
        steps.at(groupChanger, "done");
    });
    /* The round a user data text names: 0 before any change, -1 for a text no round set. */
    const auto roundOf = [](const PRESSequenceOctet &octets, char prefix) -> long {
        if (octets.length == 0)
            return 0;
        const std::string text((const char *)octets.buffer, (size_t)octets.length);
        if (text.size() < 2 || text[0] != prefix || text.find_first_not_of("0123456789", 1) != std::string::npos)
            return -1;
        return atol(text.c_str() + 1);
    };
    const auto sameTime = [](const QELNtpTime &a, const QELNtpTime &b) { return a.sec == b.sec && a.frac == b.frac; };
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(looker);
            steps.at(looker, "look at the writer");
            const int32_t writerStatus = QosChange_writer(participant, writer, [&](PRESPsWriterQos &qos) {
                const long n = roundOf(qos.user_data, 'w');
                if (n < 0 ||
                    (n > 0 && (qos.ownership_strength != (int32_t)n || !sameTime(qos.deadline, writerDeadline(n)) ||
                               !sameTime(qos.lifespan, lifespan(n)))))
                    ++torn;
                return QosChangeDo::Look;
            });
            steps.at(looker, "look at the reader");
            const int32_t readerStatus = QosChange_reader(participant, reader, [&](PRESPsReaderQos &qos) {
                const long n = roundOf(qos.user_data, 'r');
                if (n < 0 || (n > 0 && !sameTime(qos.deadline, readerDeadline(n))))
                    ++torn;
                return QosChangeDo::Look;
            });
            if (writerStatus != PRES_PS_SERVICE_RETCODE_OK || readerStatus != PRES_PS_SERVICE_RETCODE_OK)
                ++traffic.failures;
            ++looks;
        }
        steps.at(looker, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    Concurrency_takeTheRest(traffic, reader);
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(torn, 0) << "of " << looks << " looks";
    EXPECT_GT(changes, 0);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    EXPECT_EQ(traffic.taken.damaged, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written) << "written " << traffic.written;
    EXPECT_EQ(writerMatched.writer, 1);
    EXPECT_EQ(readerMatched.reader, 1);
    long writerRound = -2, readerRound = -2;
    EXPECT_EQ(QosChange_writer(participant, writer,
                               [&](PRESPsWriterQos &qos) {
                                   writerRound = roundOf(qos.user_data, 'w');
                                   return QosChangeDo::Look;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_EQ(QosChange_reader(participant, reader,
                               [&](PRESPsReaderQos &qos) {
                                   readerRound = roundOf(qos.user_data, 'r');
                                   return QosChangeDo::Look;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_EQ(writerRound, lastWriterRound.load());
    EXPECT_EQ(readerRound, lastReaderRound.load());
}

/* What the relaying listeners of a case share: where they write, what they took, and how often they failed. */
struct ConcurrencyRelay {
    DDS_DataWriter *onward = nullptr;
    TakenOnce relayed; /* taken by the first reader's listener, and written onward */
    TakenOnce arrived; /* taken from the second reader, by its listener or by a thread */
    std::atomic<int> failures{0};
    std::atomic<long> calls{0};
    std::atomic<long> firstCalls{0}; /* the first reader's listener's own */
};

/*
 * The first reader's listener: every other call takes what it was told of and writes each number again on the onward
 * writer; the calls between leave the samples to the application thread that takes from the reader too.
 */
void ConcurrencyRelay_onFirstData(void *data, DDS_DataReader *reader)
{
    ConcurrencyRelay *relay = static_cast<ConcurrencyRelay *>(data);
    ++relay->calls;
    if (++relay->firstCalls % 2 == 0)
        return;
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, true, &held);
    for (const KeyedOctetsHeld &each : held) {
        if (each.info.valid_data && each.number != 0xFFFFFFFFu &&
            KeyedOctets_write(relay->onward, each.key, each.number) != DDS_RETCODE_OK)
            ++relay->failures;
    }
    relay->relayed.add(held);
    (void)DDS_Entity_get_status_changes(&reader->entity);
}

/* The second reader's listener: takes what it was told of and asks its reader and the onward writer their statuses. */
void ConcurrencyRelay_onSecondData(void *data, DDS_DataReader *reader)
{
    ConcurrencyRelay *relay = static_cast<ConcurrencyRelay *>(data);
    ++relay->calls;
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, true, &held);
    relay->arrived.add(held);
    (void)DDS_Entity_get_status_changes(&reader->entity);
    (void)DDS_Entity_get_status_changes(&relay->onward->entity);
}

/* A churned reader's listener: takes what it was told of, and drops it. */
void ConcurrencyRelay_onChurnedData(void *data, DDS_DataReader *reader)
{
    ++static_cast<ConcurrencyRelay *>(data)->calls;
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, true, &held);
}

/*
 * Listeners that call back into the entities they serve while application threads use the same ones and delete
 * others: two threads write on a first writer; its reader's listener takes each sample and writes it again on a
 * second writer, of another topic, whose reader's listener takes there too while a thread takes from that reader at
 * the same time; one thread takes from the first reader beside its listener; one makes and deletes readers of both
 * topics, with listeners that take, in the same subscriber, and another makes and deletes writers of the second topic
 * in the same publisher. Every call succeeds, nothing hangs, every number written is taken from the first reader once
 * (by its listener or by the thread), and every one the listener relayed is taken from the second reader once.
 */
TEST_F(ApplicationThreadsConcurrency, ListenersRelayingIntoTheirEntitiesWhileOthersComeAndGoLoseNothing)
{
    DDS_Topic *second = DDS_DomainParticipant_create_topic(participant, "ConcurrentRelayed", kConcurrencyType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(second, nullptr);
    MatchedCounts onwardMatched;
    ConcurrencyRelay relay;
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    relay.onward = KeyedOctets_makeReliableWriter(publisher, second, &onwardMatched, [](DDS_DataWriterQos &qos) {
        qos.reliability.max_blocking_time = {30, 0};
    });
    ASSERT_NE(relay.onward, nullptr);
    const auto makeReader = [&](DDS_Topic *of, void (*onData)(void *, DDS_DataReader *)) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &relay;
        listener.on_data_available = onData;
        DDS_DataReader *made =
            DDS_Subscriber_create_datareader(subscriber, &of->description, &qos, &listener, DDS_DATA_AVAILABLE_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    };
    DDS_DataReader *first = makeReader(topic, ConcurrencyRelay_onFirstData);
    DDS_DataReader *secondReader = makeReader(second, ConcurrencyRelay_onSecondData);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(secondReader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && onwardMatched.writer == 1; }));

    const int writers = 2;
    const int firstTaker = writers, secondTaker = writers + 1, readerChurner = writers + 2, writerChurner = writers + 3;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, writerChurner + 1);
    ConcurrencyTraffic traffic;
    std::atomic<long> churned{0};
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 5, until, 32);
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(firstTaker);
            steps.at(firstTaker, "take from the first reader");
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(first, true, &held);
            traffic.taken.add(held);
            usleep(300);
        }
        steps.at(firstTaker, "done");
    });
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(secondTaker);
            steps.at(secondTaker, "take from the second reader");
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(secondReader, true, &held);
            relay.arrived.add(held);
            usleep(300);
        }
        steps.at(secondTaker, "done");
    });
    threads.emplace_back([&] {
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(readerChurner);
            steps.at(readerChurner, "create reader");
            DDS_DataReader *churnedReader = makeReader(i % 2 == 0 ? topic : second, ConcurrencyRelay_onChurnedData);
            if (churnedReader == nullptr) {
                ++traffic.failures;
                continue;
            }
            usleep(2000);
            steps.at(readerChurner, "delete reader");
            if (DDS_Subscriber_delete_datareader(subscriber, churnedReader) != DDS_RETCODE_OK)
                ++traffic.failures;
            ++churned;
        }
        steps.at(readerChurner, "done");
    });
    threads.emplace_back([&] {
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(writerChurner);
            steps.at(writerChurner, "create writer");
            DDS_DataWriter *churnedWriter =
                DDS_Publisher_create_datawriter(publisher, second, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            if (churnedWriter == nullptr) {
                ++traffic.failures;
                continue;
            }
            usleep(2000);
            steps.at(writerChurner, "delete writer");
            if (DDS_Publisher_delete_datawriter(publisher, churnedWriter) != DDS_RETCODE_OK)
                ++traffic.failures;
            ++churned;
        }
        steps.at(writerChurner, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    const auto settled = [&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(first, true, &held);
        traffic.taken.add(held);
        held.clear();
        KeyedOctets_readOrTake(secondReader, true, &held);
        relay.arrived.add(held);
        return traffic.taken.size() + relay.relayed.size() >= (size_t)traffic.written &&
               relay.arrived.size() >= relay.relayed.size();
    };
    KeyedOctets_eventually(settled);
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(relay.failures, 0);
    EXPECT_GT(churned, 0);
    EXPECT_GT(relay.relayed.size(), 0u);
    EXPECT_GT(traffic.taken.size(), 0u);
    EXPECT_EQ(traffic.taken.duplicates + relay.relayed.duplicates + relay.arrived.duplicates, 0);
    EXPECT_EQ(traffic.taken.damaged + relay.relayed.damaged + relay.arrived.damaged, 0);
    std::set<uint32_t> fromFirst = traffic.taken.numbers;
    size_t both = 0;
    for (uint32_t number : relay.relayed.numbers)
        both += fromFirst.insert(number).second ? 0 : 1;
    EXPECT_EQ(both, 0u) << "numbers taken by the thread and by the listener both";
    EXPECT_EQ(fromFirst.size(), (size_t)traffic.written) << "written " << traffic.written;
    EXPECT_EQ(relay.arrived.numbers, relay.relayed.numbers);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, first), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, secondReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, relay.onward), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, second), DDS_RETCODE_OK);
}

/*
 * Handles of instances that come and go while threads use them: two threads write and dispose keys of their own on
 * one writer; a reader that forgets a disposed instance as soon as it is taken is taken from by one thread, which
 * passes on the handles it saw; another takes by instance with those handles, often of instances forgotten meanwhile,
 * and asks their keys. Each instance take gives OK with samples of that instance alone, NO_DATA, or BAD_PARAMETER for
 * an instance the reader no longer has; a key asked for is the instance's own or BAD_PARAMETER; every number written
 * is taken once, by one of the two.
 */
TEST_F(ApplicationThreadsConcurrency, InstanceHandlesOfInstancesComingAndGoingGiveTheirOwnSamplesOrARefusal)
{
    DDS_DataWriter *writer = reliableWriter(topic);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader =
        KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched, [](DDS_DataReaderQos &qos) {
            qos.reader_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
        });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int taker = writers, instanceTaker = writers + 1;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, instanceTaker + 1);
    ConcurrencyTraffic traffic;
    std::atomic<int> wrong{0};
    std::atomic<long> instanceTakes{0}, refused{0};
    std::mutex handlesLock;
    std::vector<std::pair<DDS_InstanceHandle_t, std::string>> handles;
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    traffic.writing = writers;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            for (long i = 0; TestClock_seconds() < until; ++i) {
                steps.round(t);
                const std::string key = "h" + std::to_string(t) + "_" + std::to_string(i % 16);
                steps.at(t, "write");
                if (KeyedOctets_write(writer, key, Concurrency_number(t, i)) == DDS_RETCODE_OK)
                    ++traffic.written;
                else
                    ++traffic.failures;
                if (i % 3 == 2) {
                    steps.at(t, "dispose");
                    if (KeyedOctets_dispose(writer, key) != DDS_RETCODE_OK)
                        ++traffic.failures;
                }
                if (i % 64 == 63)
                    usleep(500);
            }
            steps.at(t, "done");
            --traffic.writing;
        });
    }
    threads.emplace_back([&] {
        for (bool more = true; traffic.writing > 0 || more;) {
            steps.round(taker);
            steps.at(taker, "take");
            std::vector<KeyedOctetsHeld> held;
            more = KeyedOctets_readOrTake(reader, true, &held);
            traffic.taken.add(held);
            std::lock_guard<std::mutex> guard(handlesLock);
            for (const KeyedOctetsHeld &each : held) {
                if (each.info.valid_data)
                    handles.emplace_back(each.info.instance_handle, each.key);
            }
            if (handles.size() > 256)
                handles.erase(handles.begin(), handles.begin() + 128);
            if (!more)
                usleep(200);
        }
        steps.at(taker, "done");
    });
    threads.emplace_back([&] {
        for (long n = 0; traffic.writing > 0; ++n) {
            steps.round(instanceTaker);
            std::pair<DDS_InstanceHandle_t, std::string> chosen;
            {
                std::lock_guard<std::mutex> guard(handlesLock);
                if (handles.empty()) {
                    usleep(100);
                    continue;
                }
                chosen = handles[(size_t)n % handles.size()];
            }
            steps.at(instanceTaker, "take instance");
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets),
                -1, &chosen.first, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                DDS_BOOLEAN_TRUE);
            ++instanceTakes;
            if (result == DDS_RETCODE_OK) {
                std::vector<KeyedOctetsHeld> held;
                for (DDS_Long i = 0; i < count; ++i) {
                    const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                    KeyedOctetsHeld each = {"", 0, *info};
                    if (memcmp(&info->instance_handle, &chosen.first, sizeof(chosen.first)) != 0)
                        ++wrong;
                    if (info->valid_data) {
                        const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
                        each.key = sample->key;
                        each.number = KeyedOctets_intact(sample) ? KeyedOctets_numberOf(sample) : 0xFFFFFFFFu;
                        if (each.key != chosen.second)
                            ++wrong;
                    }
                    held.push_back(each);
                }
                steps.at(instanceTaker, "return loan");
                if (DDS_DataReader_return_loan_untypedI(reader, received, count, &infos) != DDS_RETCODE_OK)
                    ++traffic.failures;
                traffic.taken.add(held);
            } else if (result == DDS_RETCODE_BAD_PARAMETER) {
                ++refused;
            } else if (result != DDS_RETCODE_NO_DATA) {
                ++wrong;
            }
            steps.at(instanceTaker, "get key value");
            char keyText[64] = {};
            DDS_Octet value[64] = {};
            DDS_KeyedOctets holder = {keyText, 0, value};
            const DDS_ReturnCode_t keyResult = DDS_DataReader_get_key_value_untypedI(reader, &holder, &chosen.first);
            if (keyResult == DDS_RETCODE_OK ? chosen.second != keyText : keyResult != DDS_RETCODE_BAD_PARAMETER)
                ++wrong;
        }
        steps.at(instanceTaker, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    Concurrency_takeTheRest(traffic, reader);
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(wrong, 0) << "of " << instanceTakes << " instance takes, " << refused << " refused";
    EXPECT_GT(instanceTakes, 0);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    EXPECT_EQ(traffic.taken.damaged, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written) << "written " << traffic.written;
}

/*
 * Readers of filtered topics, which the writer filters for on its side (caching the key-only results per instance),
 * made and deleted by one thread while two write over five keys: a reader that stays takes every number of its key
 * once, and every sample any reader takes passes that reader's own filter, whichever readers came and went meanwhile.
 * The readers and their filtered topics are of the participant given, the writer's or another.
 */
void Concurrency_filteredReadersComingAndGoing(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                               DDS_Subscriber *subscriber, DDS_DataWriter *writer,
                                               MatchedCounts &writerMatched,
                                               std::vector<DDS_ContentFilteredTopic *> &filtered)
{
    struct Filter {
        const char *expression;
        std::function<bool(const std::string &)> passes;
    };
    const Filter filters[] = {
        {"key = 'k1'", [](const std::string &key) { return key == "k1"; }},
        {"key = 'k0' OR key = 'k2'", [](const std::string &key) { return key == "k0" || key == "k2"; }},
        {"key <> 'k3'", [](const std::string &key) { return key != "k3"; }},
        {"key = 'k4'", [](const std::string &key) { return key == "k4"; }},
    };
    std::vector<DDS_ContentFilteredTopic *> topicsOf;
    for (const Filter &each : filters) {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *made = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, ("ConcurrentFiltered" + std::to_string(topicsOf.size())).c_str(), topic, each.expression,
            &parameters, "DDSSQL");
        ASSERT_NE(made, nullptr) << each.expression;
        /* Deleted by the caller, after the readers. */
        filtered.push_back(made);
        topicsOf.push_back(made);
    }
    ASSERT_NE(writer, nullptr);
    MatchedCounts readerMatched;
    DDS_DataReader *staying = KeyedOctets_makeReader(subscriber, &topicsOf[0]->description, &readerMatched);
    ASSERT_NE(staying, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int taker = writers, churner = writers + 1;
    const int kKeys = 5;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, churner + 1);
    ConcurrencyTraffic traffic;
    std::atomic<long> writtenOfK1{0}, churned{0};
    std::atomic<int> strangers{0};
    std::string firstStranger;
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    traffic.writing = writers;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            for (long i = 0; TestClock_seconds() < until; ++i) {
                steps.round(t);
                steps.at(t, "write");
                const bool ofK1 = i % kKeys == 1;
                if (KeyedOctets_write(writer, "k" + std::to_string(i % kKeys), Concurrency_number(t, i)) ==
                    DDS_RETCODE_OK)
                    writtenOfK1 += ofK1 ? 1 : 0;
                else
                    ++traffic.failures;
                if (i % 64 == 63)
                    usleep(500);
            }
            steps.at(t, "done");
            --traffic.writing;
        });
    }
    /* The staying reader's: only "k1", each number once. */
    std::mutex strangeLock;
    const auto checkKeys = [&](const std::vector<KeyedOctetsHeld> &held, const Filter &filter, const char *who) {
        for (const KeyedOctetsHeld &each : held) {
            if (each.info.valid_data && !filter.passes(each.key)) {
                std::lock_guard<std::mutex> guard(strangeLock);
                if (strangers++ == 0)
                    firstStranger = std::string(who) + " of \"" + filter.expression + "\" took " + each.key;
            }
        }
    };
    threads.emplace_back([&] {
        for (bool more = true; traffic.writing > 0 || more;) {
            steps.round(taker);
            steps.at(taker, "take");
            std::vector<KeyedOctetsHeld> held;
            more = KeyedOctets_readOrTake(staying, true, &held);
            checkKeys(held, filters[0], "the staying reader");
            traffic.taken.add(held);
            if (!more)
                usleep(300);
        }
        steps.at(taker, "done");
    });
    threads.emplace_back([&] {
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(churner);
            const size_t which = (size_t)i % topicsOf.size();
            steps.at(churner, "create filtered reader");
            MatchedCounts ignored;
            DDS_DataReader *churnedReader = KeyedOctets_makeReader(subscriber, &topicsOf[which]->description, &ignored);
            if (churnedReader == nullptr) {
                ++traffic.failures;
                continue;
            }
            steps.at(churner, "take from it");
            for (int n = 0; n < 5; ++n) {
                std::vector<KeyedOctetsHeld> held;
                KeyedOctets_readOrTake(churnedReader, true, &held);
                checkKeys(held, filters[which], "a churned reader");
                usleep(1000);
            }
            steps.at(churner, "delete filtered reader");
            if (DDS_Subscriber_delete_datareader(subscriber, churnedReader) != DDS_RETCODE_OK)
                ++traffic.failures;
            ++churned;
        }
        steps.at(churner, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    KeyedOctets_eventually([&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(staying, true, &held);
        checkKeys(held, filters[0], "the staying reader");
        traffic.taken.add(held);
        return traffic.taken.size() >= (size_t)writtenOfK1;
    });
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_GT(churned, 0);
    EXPECT_EQ(strangers, 0) << firstStranger;
    EXPECT_EQ(traffic.taken.duplicates, 0);
    EXPECT_EQ(traffic.taken.damaged, 0);
    EXPECT_EQ(traffic.taken.size(), (size_t)writtenOfK1) << "written of k1 " << writtenOfK1;
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, staying), DDS_RETCODE_OK);
}

TEST_F(ApplicationThreadsConcurrency, FilteredReadersComingAndGoingGetWhatTheirOwnFilterPasses)
{
    Concurrency_filteredReadersComingAndGoing(participant, topic, subscriber, reliableWriter(topic), writerMatched,
                                              filtered);
}

/* Two participants that discover each other over loopback, A's publisher and B's subscriber, a topic each. */
class ApplicationThreadsConcurrencyPair : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        /*
         * Records removed while traffic goes on are finalized by the participant's cleanup thread: every few tens of
         * milliseconds here, not once a minute, so that the cases run it beside what they do.
         */
        makeDiscovering("ApplicationThreadsConcurrencyPair", "ConcurrentPair", kConcurrencyType,
                        DDS_KeyedOctetsTypeSupport_register_type, {}, [](DDS_DomainParticipantQos *qos) {
                            qos->database.cleanup_period = {0, 20000000u};
                        });
    }
    void TearDown() override { deleteAll(); }
    void writersDeletedBesideOthers(bool groupAccess);
};

/*
 * Two threads write on A's writer and one takes from B's reader of it, while one thread makes and deletes readers
 * of the topic on B and another writers on A, each matched and unmatched by discovery as they come and go: every
 * call succeeds and B's reader takes every number written exactly once.
 */
TEST_F(ApplicationThreadsConcurrencyPair, EndpointsComingAndGoingOnBothSidesLeaveTheStayingPairWhole)
{
    MatchedCounts writerMatched, readerMatched;
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [](DDS_DataWriterQos &qos) {
            qos.reliability.max_blocking_time = {30, 0};
        });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

    const int writers = 2;
    const int taker = writers, readerChurner = writers + 1, writerChurner = writers + 2;
    /* The thread octet of the churned writers' numbers. */
    const int kChurnedThread = 9;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, writers + 3);
    ConcurrencyTraffic traffic;
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    Concurrency_startWriters(threads, steps, traffic, writer, writers, 5, until, 64);
    Concurrency_startTaker(threads, steps, traffic, reader, taker, true);
    threads.emplace_back([&] {
        while (traffic.writing > 0) {
            steps.round(readerChurner);
            steps.at(readerChurner, "create reader");
            MatchedCounts ignored;
            DDS_DataReader *churned =
                KeyedOctets_makeReader(subscriber, &topics[1]->description, &ignored, [](DDS_DataReaderQos &qos) {
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                });
            if (churned == nullptr) {
                ++traffic.failures;
                continue;
            }
            usleep(20000);
            steps.at(readerChurner, "take from it");
            std::vector<KeyedOctetsHeld> ignoredSamples;
            KeyedOctets_readOrTake(churned, true, &ignoredSamples);
            steps.at(readerChurner, "delete reader");
            if (DDS_Subscriber_delete_datareader(subscriber, churned) != DDS_RETCODE_OK)
                ++traffic.failures;
        }
        steps.at(readerChurner, "done");
    });
    threads.emplace_back([&] {
        for (long i = 0; traffic.writing > 0; ++i) {
            steps.round(writerChurner);
            steps.at(writerChurner, "create writer");
            DDS_DataWriter *churned =
                DDS_Publisher_create_datawriter(publisher, topics[0], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            if (churned == nullptr) {
                ++traffic.failures;
                continue;
            }
            /* What it writes may or may not reach B's reader before it goes: numbered apart, not counted. */
            steps.at(writerChurner, "write and dispose on it");
            const std::string key = "churned" + std::to_string(i % 3);
            if (KeyedOctets_write(churned, key, Concurrency_number(kChurnedThread, i)) != DDS_RETCODE_OK ||
                KeyedOctets_dispose(churned, key) != DDS_RETCODE_OK)
                ++traffic.failures;
            usleep(20000);
            steps.at(writerChurner, "delete writer");
            if (DDS_Publisher_delete_datawriter(publisher, churned) != DDS_RETCODE_OK)
                ++traffic.failures;
        }
        steps.at(writerChurner, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    KeyedOctets_eventually([&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(reader, true, &held);
        traffic.taken.add(held);
        std::lock_guard<std::mutex> guard(traffic.taken.lock);
        size_t count = 0;
        for (uint32_t number : traffic.taken.numbers)
            count += (number >> 24) != (uint32_t)kChurnedThread ? 1 : 0;
        return count >= (size_t)traffic.written;
    });
    watchdog.stop();
    EXPECT_EQ(traffic.failures, 0);
    EXPECT_EQ(traffic.taken.duplicates, 0);
    EXPECT_EQ(traffic.taken.damaged, 0);
    size_t fromTheWriter = 0;
    for (uint32_t number : traffic.taken.numbers)
        fromTheWriter += (number >> 24) != (uint32_t)kChurnedThread ? 1 : 0;
    EXPECT_EQ(fromTheWriter, (size_t)traffic.written);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

/*
 * Three threads write on one transient-local keep-all writer of A, of each shape an application may give it (plain,
 * batching, published from the asynchronous publisher's thread), while one takes from B's reader and another makes
 * late-joining transient-local readers on B one after the other, takes from each for a while and deletes it. B's
 * reader takes every number once; each late joiner takes, of every writing thread, each number from its first on
 * once and without a hole (what it got is all the writer held and all it wrote after, up to the joiner's deletion).
 */
TEST_F(ApplicationThreadsConcurrencyPair, WritersOfEveryShapeSharedByThreadsServeLateJoinersWhole)
{
    struct Shape {
        const char *name;
        std::function<void(DDS_DataWriterQos &)> adjust;
    };
    const Shape shapes[] = {
        {"plain", {}},
        {"batching",
         [](DDS_DataWriterQos &qos) {
             qos.batch.enable = DDS_BOOLEAN_TRUE;
             qos.batch.max_samples = 8;
             qos.batch.max_flush_delay = {0, 5000000u};
         }},
        {"asynchronous", [](DDS_DataWriterQos &qos) { qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS; }},
        {"database history",
         [](DDS_DataWriterQos &qos) {
             const std::pair<const char *, const char *> properties[] = {
                 {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                 {"dds.data_writer.history.odbc_plugin.builtin.dsn", OdbcTestDatabase::sqliteDsn},
                 {"dds.data_writer.history.odbc_plugin.builtin.shared", "1"},
             };
             for (const auto &property : properties)
                 DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second,
                                                          DDS_BOOLEAN_FALSE);
         }},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (strcmp(shape.name, "database history") == 0)
            OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        MatchedCounts writerMatched, readerMatched;
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [&](DDS_DataWriterQos &qos) {
                qos.reliability.max_blocking_time = {30, 0};
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (shape.adjust)
                    shape.adjust(qos);
            });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));

        const int writers = 3;
        const int taker = writers, joiner = writers + 1;
        ThreadSteps steps;
        StepsWatchdog watchdog(&steps, joiner + 1);
        ConcurrencyTraffic traffic;
        std::atomic<int> holes{0}, joined{0};
        std::string firstHole;
        const double until = TestClock_seconds() + Concurrency_seconds(2);
        std::vector<std::thread> threads;
        Concurrency_startWriters(threads, steps, traffic, writer, writers, 4, until, 16);
        Concurrency_startTaker(threads, steps, traffic, reader, taker, true);
        threads.emplace_back([&] {
            while (traffic.writing > 0) {
                steps.round(joiner);
                steps.at(joiner, "create a late joiner");
                MatchedCounts ignored;
                DDS_DataReader *late =
                    KeyedOctets_makeReader(subscriber, &topics[1]->description, &ignored, [](DDS_DataReaderQos &qos) {
                        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                    });
                if (late == nullptr) {
                    ++traffic.failures;
                    continue;
                }
                steps.at(joiner, "take from the late joiner");
                TakenOnce took;
                const double leave = TestClock_seconds() + 0.3;
                while (TestClock_seconds() < leave) {
                    std::vector<KeyedOctetsHeld> held;
                    if (!KeyedOctets_readOrTake(late, true, &held))
                        usleep(1000);
                    took.add(held);
                }
                /*
                 * A take hands out at most a read's worth of samples, an instance's after another's: with more held
                 * (a batching writer's history comes fast) the last take of the window left later instances' older
                 * samples behind those of earlier instances it took. Once a take finds nothing, what was taken is all
                 * the reader had, which it was given in the writer's order.
                 */
                steps.at(joiner, "take what the late joiner still holds");
                const double drained = TestClock_seconds() + 30.0;
                for (bool more = true; more && TestClock_seconds() < drained;) {
                    std::vector<KeyedOctetsHeld> held;
                    more = KeyedOctets_readOrTake(late, true, &held);
                    took.add(held);
                }
                steps.at(joiner, "delete the late joiner");
                if (DDS_Subscriber_delete_datareader(subscriber, late) != DDS_RETCODE_OK)
                    ++traffic.failures;
                /* Per writing thread: its numbers taken, from 0 up to the highest, every one once. */
                std::map<uint32_t, std::pair<uint32_t, size_t>> byThread;
                for (uint32_t number : took.numbers) {
                    std::pair<uint32_t, size_t> &seen = byThread[number >> 24];
                    seen.first = std::max(seen.first, number & 0xFFFFFFu);
                    ++seen.second;
                }
                for (const auto &each : byThread) {
                    if (each.second.second != (size_t)each.second.first + 1) {
                        if (holes++ == 0)
                            firstHole = "thread " + std::to_string(each.first) + ": " +
                                        std::to_string(each.second.second) + " numbers up to " +
                                        std::to_string(each.second.first);
                    }
                }
                if (took.duplicates != 0 || took.damaged != 0)
                    ++holes;
                ++joined;
            }
            steps.at(joiner, "done");
        });
        for (std::thread &thread : threads)
            thread.join();
        Concurrency_takeTheRest(traffic, reader);
        watchdog.stop();
        EXPECT_EQ(traffic.failures, 0);
        EXPECT_GT(joined, 0);
        EXPECT_EQ(holes, 0) << "of " << joined << " late joiners; the first: " << firstHole;
        EXPECT_EQ(traffic.taken.duplicates, 0);
        EXPECT_EQ(traffic.taken.damaged, 0);
        EXPECT_EQ(traffic.taken.size(), (size_t)traffic.written) << "written " << traffic.written;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        if (HasFailure())
            break;
    }
}

/*
 * Writers that leave their samples to another thread (the asynchronous publisher's, a batch's flush) deleted with
 * samples still unsent: two threads write on two such writers of A's publisher while a third makes writers of the same
 * shape in that publisher, writes a burst on each and deletes it at once, and one takes from B's reader. Every call
 * succeeds, nothing of a deleted writer is touched afterwards (run under the sanitizers), and the two staying writers
 * lose nothing.
 */
void ApplicationThreadsConcurrencyPair::writersDeletedBesideOthers(bool groupAccess)
{
    struct Shape {
        const char *name;
        std::function<void(DDS_DataWriterQos &)> adjust;
        /* A publisher of group access, whose writers' heartbeats list every writer of the group. */
        bool groupAccess;
    };
    const Shape shapes[] = {
        {"asynchronous", [](DDS_DataWriterQos &qos) { qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS; },
         false},
        {"batching",
         [](DDS_DataWriterQos &qos) {
             qos.batch.enable = DDS_BOOLEAN_TRUE;
             qos.batch.max_samples = 16;
             qos.batch.max_flush_delay = {0, 20000000u};
         },
         false},
        {"of a group-access publisher, heartbeating often",
         [](DDS_DataWriterQos &qos) {
             qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
             qos.protocol.rtps_reliable_writer.virtual_heartbeat_period = {0, 20000000u};
         },
         true},
    };
    /* The thread octet of the churned writers' numbers: not counted. */
    const int kChurnedThread = 9;
    for (const Shape &shape : shapes) {
        if (shape.groupAccess != groupAccess)
            continue;
        SCOPED_TRACE(shape.name);
        DDS_Publisher *publisher = this->publisher;
        DDS_Publisher *groupPublisher = nullptr;
        if (shape.groupAccess) {
            DDS_PublisherQos publisherQos;
            DDS_PublisherQos_initialize(&publisherQos);
            ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participants[0], &publisherQos), DDS_RETCODE_OK);
            publisherQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
            groupPublisher = DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0);
            DDS_PublisherQos_finalize(&publisherQos);
            ASSERT_NE(groupPublisher, nullptr);
            publisher = groupPublisher;
        }
        const auto adjust = [&](DDS_DataWriterQos &qos) {
            qos.reliability.max_blocking_time = {30, 0};
            shape.adjust(qos);
        };
        const int writers = 2;
        MatchedCounts matched[writers], readerMatched;
        DDS_DataWriter *staying[writers] = {};
        for (int w = 0; w < writers; ++w) {
            staying[w] = KeyedOctets_makeReliableWriter(publisher, topics[0], &matched[w], adjust);
            ASSERT_NE(staying[w], nullptr);
        }
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return matched[0].writer == 1 && matched[1].writer == 1 && readerMatched.reader == writers; }));

        const int taker = writers, churner = writers + 1;
        ThreadSteps steps;
        StepsWatchdog watchdog(&steps, churner + 1);
        ConcurrencyTraffic traffic;
        std::atomic<long> churned{0};
        const double until = TestClock_seconds() + Concurrency_seconds(2);
        std::vector<std::thread> threads;
        traffic.writing = writers;
        for (int t = 0; t < writers; ++t) {
            threads.emplace_back([&, t] {
                for (long i = 0; TestClock_seconds() < until; ++i) {
                    steps.round(t);
                    steps.at(t, "write");
                    if (KeyedOctets_write(staying[t], "s" + std::to_string(i % 3), Concurrency_number(t, i)) ==
                        DDS_RETCODE_OK)
                        ++traffic.written;
                    else
                        ++traffic.failures;
                    if (i % 32 == 31)
                        usleep(1000);
                }
                steps.at(t, "done");
                --traffic.writing;
            });
        }
        Concurrency_startTaker(threads, steps, traffic, reader, taker, true);
        threads.emplace_back([&] {
            for (long i = 0; traffic.writing > 0; ++i) {
                steps.round(churner);
                steps.at(churner, "create writer");
                MatchedCounts ignored;
                DDS_DataWriter *churnedWriter = KeyedOctets_makeReliableWriter(publisher, topics[0], &ignored, adjust);
                if (churnedWriter == nullptr) {
                    ++traffic.failures;
                    continue;
                }
                if (i % 2 == 1)
                    KeyedOctets_eventually([&] { return ignored.writer == 1 || traffic.writing == 0; });
                steps.at(churner, "write a burst");
                for (int n = 0; n < 20; ++n) {
                    if (KeyedOctets_write(churnedWriter, "c" + std::to_string(n % 4),
                                          Concurrency_number(kChurnedThread, i * 20 + n)) != DDS_RETCODE_OK)
                        ++traffic.failures;
                }
                steps.at(churner, "delete writer");
                if (DDS_Publisher_delete_datawriter(publisher, churnedWriter) != DDS_RETCODE_OK)
                    ++traffic.failures;
                ++churned;
            }
            steps.at(churner, "done");
        });
        for (std::thread &thread : threads)
            thread.join();
        const auto staid = [&] {
            std::lock_guard<std::mutex> guard(traffic.taken.lock);
            size_t count = 0;
            for (uint32_t number : traffic.taken.numbers)
                count += (number >> 24) != (uint32_t)kChurnedThread ? 1 : 0;
            return count;
        };
        KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(reader, true, &held);
            traffic.taken.add(held);
            return staid() >= (size_t)traffic.written;
        });
        watchdog.stop();
        EXPECT_EQ(traffic.failures, 0);
        EXPECT_GT(churned, 0);
        EXPECT_EQ(traffic.taken.duplicates, 0);
        EXPECT_EQ(traffic.taken.damaged, 0);
        EXPECT_EQ(staid(), (size_t)traffic.written) << "written " << traffic.written;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        for (DDS_DataWriter *made : staying)
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, made), DDS_RETCODE_OK);
        if (groupPublisher != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], groupPublisher), DDS_RETCODE_OK);
        if (HasFailure())
            break;
    }
}

TEST_F(ApplicationThreadsConcurrencyPair, WritersWithSamplesStillUnsentDeletedBesideOthersOfTheirPublisher)
{
    writersDeletedBesideOthers(false);
}

/*
 * The same in a publisher of group access, whose writers' heartbeats list the sessions of every writer of the group,
 * and whose deleted writers' records are finalized beside those heartbeats. The publisher numbers the samples of all
 * its writers in one sequence: when one staying writer's samples reach the reader behind higher numbers of the other's
 * (repairs on a loaded host), the reader still takes them.
 */
TEST_F(ApplicationThreadsConcurrencyPair, WritersOfAGroupAccessPublisherDeletedBesideOthersLoseNothingOfThem)
{
    writersDeletedBesideOthers(true);
}

/* The same with the filtered readers in B, whose filters A's writer learns through discovery. */
TEST_F(ApplicationThreadsConcurrencyPair, RemoteFilteredReadersComingAndGoingGetWhatTheirOwnFilterPasses)
{
    MatchedCounts writerMatched;
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [](DDS_DataWriterQos &qos) {
            qos.reliability.max_blocking_time = {30, 0};
        });
    std::vector<DDS_ContentFilteredTopic *> filtered;
    Concurrency_filteredReadersComingAndGoing(participants[1], topics[1], subscriber, writer, writerMatched, filtered);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    for (DDS_ContentFilteredTopic *each : filtered)
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[1], each), DDS_RETCODE_OK);
}

/*
 * Groups with ordered access of group scope, whose readers share the order their samples arrived in: on A a
 * publisher of that access with a writer of each of two topics, two threads writing on each; on B a subscriber of that
 * access with a reader of each topic, which a thread takes from in turn, while another thread makes more readers of the
 * first topic in that subscriber, takes from each once and deletes it. A deleted reader's samples still waiting in the
 * order the group's readers share must go with it: nothing of it is touched afterwards (run under the sanitizers) and
 * every call succeeds. The reader of the second topic takes every number of its writer once; the one of the first, which
 * shares its writer with the readers that come and go, takes none twice, and every one once when sharedTopicWhole.
 */
void Concurrency_groupOrderedReadersComingAndGoing(LoopbackPair &pair, bool sharedTopicWhole)
{
    DDS_DomainParticipant *const *participants = pair.participants;
    DDS_Topic *const *topics = pair.topics;
    DDS_Topic *second[2] = {};
    for (int side = 0; side < 2; ++side) {
        second[side] = DDS_DomainParticipant_create_topic(participants[side], "ConcurrentPairSecond", kConcurrencyType,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(second[side], nullptr);
    }
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participants[0], &publisherQos), DDS_RETCODE_OK);
    publisherQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    publisherQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    DDS_Publisher *orderedPublisher =
        DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    ASSERT_NE(orderedPublisher, nullptr);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participants[1], &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    subscriberQos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    DDS_Subscriber *orderedSubscriber =
        DDS_DomainParticipant_create_subscriber(participants[1], &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(orderedSubscriber, nullptr);

    DDS_Topic *writerTopics[2] = {topics[0], second[0]};
    DDS_Topic *readerTopics[2] = {topics[1], second[1]};
    MatchedCounts writerMatched[2], readerMatched[2];
    DDS_DataWriter *writers[2] = {};
    DDS_DataReader *readers[2] = {};
    for (int w = 0; w < 2; ++w) {
        writers[w] = KeyedOctets_makeReliableWriter(orderedPublisher, writerTopics[w], &writerMatched[w],
                                                    [](DDS_DataWriterQos &qos) {
                                                        qos.reliability.max_blocking_time = {30, 0};
                                                    });
        ASSERT_NE(writers[w], nullptr);
        readers[w] = KeyedOctets_makeReader(orderedSubscriber, &readerTopics[w]->description, &readerMatched[w]);
        ASSERT_NE(readers[w], nullptr);
    }
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return writerMatched[0].writer == 1 && writerMatched[1].writer == 1 && readerMatched[0].reader == 1 &&
               readerMatched[1].reader == 1;
    }));

    const int writing = 4, taker = writing, churner = writing + 1;
    ThreadSteps steps;
    StepsWatchdog watchdog(&steps, churner + 1);
    ConcurrencyTraffic traffic[2];
    std::atomic<int> failures{0}, stillWriting{writing};
    std::atomic<long> written[2] = {{0}, {0}};
    const double until = TestClock_seconds() + Concurrency_seconds(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < writing; ++t) {
        threads.emplace_back([&, t] {
            const int w = t % 2;
            for (long i = 0; TestClock_seconds() < until; ++i) {
                steps.round(t);
                steps.at(t, "write");
                if (KeyedOctets_write(writers[w], "k" + std::to_string(i % 3), Concurrency_number(t, i)) ==
                    DDS_RETCODE_OK)
                    ++written[w];
                else
                    ++failures;
                if (i % 32 == 31)
                    usleep(1000);
            }
            steps.at(t, "done");
            --stillWriting;
        });
    }
    threads.emplace_back([&] {
        for (bool more = true; stillWriting > 0 || more;) {
            steps.round(taker);
            more = false;
            for (int r = 0; r < 2; ++r) {
                steps.at(taker, r == 0 ? "take from the first reader" : "take from the second reader");
                std::vector<KeyedOctetsHeld> held;
                more = KeyedOctets_readOrTake(readers[r], true, &held) || more;
                traffic[r].taken.add(held);
            }
            if (!more)
                usleep(300);
        }
        steps.at(taker, "done");
    });
    threads.emplace_back([&] {
        while (stillWriting > 0) {
            steps.round(churner);
            steps.at(churner, "create reader");
            MatchedCounts ignored;
            DDS_DataReader *churned =
                KeyedOctets_makeReader(orderedSubscriber, &readerTopics[0]->description, &ignored);
            if (churned == nullptr) {
                ++failures;
                continue;
            }
            usleep(10000);
            steps.at(churner, "take from it");
            std::vector<KeyedOctetsHeld> ignoredSamples;
            KeyedOctets_readOrTake(churned, true, &ignoredSamples);
            steps.at(churner, "delete reader");
            if (DDS_Subscriber_delete_datareader(orderedSubscriber, churned) != DDS_RETCODE_OK)
                ++failures;
        }
        steps.at(churner, "done");
    });
    for (std::thread &thread : threads)
        thread.join();
    KeyedOctets_eventually([&] {
        for (bool more = true; more;) {
            more = false;
            for (int r = 0; r < 2; ++r) {
                std::vector<KeyedOctetsHeld> held;
                more = KeyedOctets_readOrTake(readers[r], true, &held) || more;
                traffic[r].taken.add(held);
            }
        }
        return traffic[0].taken.size() >= (size_t)written[0] && traffic[1].taken.size() >= (size_t)written[1];
    });
    watchdog.stop();
    EXPECT_EQ(failures, 0);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE("reader " + std::to_string(r));
        EXPECT_EQ(traffic[r].taken.duplicates, 0);
        EXPECT_EQ(traffic[r].taken.damaged, 0);
        if (r == 1 || sharedTopicWhole)
            EXPECT_EQ(traffic[r].taken.size(), (size_t)written[r]) << "written " << written[r];
        else
            EXPECT_LE(traffic[r].taken.size(), (size_t)written[r]) << "written " << written[r];
    }
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(orderedSubscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], orderedSubscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(orderedPublisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], orderedPublisher), DDS_RETCODE_OK);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[side], second[side]), DDS_RETCODE_OK);
}

TEST_F(ApplicationThreadsConcurrencyPair, ReadersOfAGroupOrderedSubscriberComingAndGoingLeaveNothingBehind)
{
    Concurrency_groupOrderedReadersComingAndGoing(*this, false);
}

/*
 * The reader of the first topic shares its writer, and with it the group's order, with the readers that come and go:
 * the copies they commit first are not duplicates for it, and it misses no run of samples.
 */
TEST_F(ApplicationThreadsConcurrencyPair, AReaderSharingItsWriterInAGroupOrderedSubscriberTakesEverySample)
{
    Concurrency_groupOrderedReadersComingAndGoing(*this, true);
}

} // namespace
