/*
 * A long-lived participant of ours, over UDPv4 loopback with the default discovery, while others come and go in
 * rounds: what the process holds at the end of each round (every table of the long-lived participant's database,
 * and the live heap) stops growing after warm-up rounds. A record kept per round shows within the rounds run: each
 * table's least count over the last third of the measured rounds is at most its least over the middle third, and
 * the heap's least over the last third at most its least over the middle third plus a slack below what one round's
 * records take.
 *
 * The participant's event thread's scheduled events are held as a table is (one more from third to third is a timer's
 * phase, let pass), and so are the locator uses of its
 * locator-ping channel where it runs.
 *
 * The rounds: a second participant of this process made with a writer and a reader matching ours, and deleted;
 * endpoints of a second, long-lived participant made and deleted; both again with endpoints whose policies keep
 * timers (deadline, liveliness, lifespan, time-based filter, durability) or own locators; participants our endpoints
 * never match; topics, partitions and remote content filters of names never used before; keyed samples written on
 * new keys and disposed, with the reader's and the writer's purge delays set, keep-last and keep-all, with a
 * content-filtered reader too; writers deleted after writing new keys; a reliable stream of thousands of samples.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/Participant.h"
#include "support/HeldMemory.h"
#include "support/QosChange.h"
#include "support/TestDomain.h"

namespace {

const char *const kSteadyType = "DDS::KeyedOctets";
/* Rounds before the first measured one: the pools grow to what a round needs. */
const int kSteadyWarmUpRounds = 3;
/* Ours writes the first topic and reads the second, the others the other way round: no endpoint of ours matches
 * another of ours. */
const char *const kSteadyTopics[2] = {"SteadyMemoryOut", "SteadyMemoryBack"};

/* The period of the protocol events that outlive a round until their next firing (see makeParticipant). */
const DDS_Duration_t kSteadyEventPeriod = {0, 50000000u};

/* Where the heap is not held to a slack: the tables alone are. */
const long kSteadyHeapNotHeld = -1;
/* Far below what one round's records take: a remote endpoint's alone take kilobytes. */
const long kSteadyHeapSlack = 2048;
/*
 * A stream's pools may grow by a chunk at a few rounds' ends, as a burst happens to need more buffers in flight (18
 * KB at once on a loaded machine, with the writer's history held to 64 samples); a leak of as little as one
 * allocation a sample takes more than this from span to span (four rounds of 1000 samples).
 */
const long kSteadyStreamHeapSlack = 32768;
/* A stream's pools reach the largest burst the machine's scheduling makes later than a round's records do. */
const int kSteadyStreamWarmUpRounds = 8;

/* What the measured rounds hold grows from third to third neither in a table nor in the heap (up to the slack). */
void SteadyMemory_expectSteady(const std::vector<HeldMemoryRound> &rounds, long heapSlack)
{
    ASSERT_GE(rounds.size(), 9u);
    std::string grown;
    long heapGrowth = 0;
    /*
     * The events are timers: which of the periodic ones happen to wait at a round's end follows the host's
     * scheduling, and on a loaded host one more from third to third and again came of it. One event kept per round
     * adds three a third.
     */
    HeldMemory_growth(rounds, rounds.size() / 3, &grown, &heapGrowth, {{kHeldMemoryEventsName, 1}});
    EXPECT_EQ(grown, "");
    if (heapSlack != kSteadyHeapNotHeld && kHeldMemoryHeapCounted)
        EXPECT_LE(heapGrowth, heapSlack) << "heap at the end of each round: " << HeldMemory_heapTrace(rounds);
}

/*
 * One way of keeping instances. The reader purges the samples of instances without writers and of disposed ones
 * after 1 ms, and disposed instances at once; the writer purges its disposed instances after its delay.
 */
struct SteadyInstanceCase {
    const char *name;
    DDS_Long depth; /* 0: keep all */
    /* The reader takes what arrives; else only its purge delays free what it holds. */
    bool takes;
    /* A content-filtered reader, of every key but one. */
    bool filtered;
    /* Nanoseconds the writer keeps a disposed instance. */
    DDS_UnsignedLong writerPurgeDelay;
};

const SteadyInstanceCase kSteadyInstanceCases[] = {
    {"keep all", 0, true, false, 0},
    {"keep last 2", 2, true, false, 0},
    /* Keep last 1: the markers the reader only reads stay one. */
    {"keep last 1, nothing taken", 1, false, false, 0},
    {"content-filtered", 0, true, true, 0},
    /* Each disposed instance waits for its purge while the next are written. */
    {"keep all, the writer's purge 30 ms later", 0, true, false, 30000000u},
};

class SteadyMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        domain = TestDomain_for("SteadyMemory");
        ASSERT_GE(domain, 0) << "no test domain left";
        ours = makeParticipant();
        ASSERT_NE(ours, nullptr);
        ASSERT_TRUE(makeTopics(ours, ourTopics));
        ourPublisher = DDS_DomainParticipant_create_publisher(ours, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ourSubscriber = DDS_DomainParticipant_create_subscriber(ours, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(ourPublisher, nullptr);
        ASSERT_NE(ourSubscriber, nullptr);
    }
    void TearDown() override
    {
        deletePeer();
        if (ours != nullptr) {
            LoopbackParticipant_deleteGroups(ours, ourPublisher, ourSubscriber);
            deleteFiltered();
            deleteTopics(ours, ourTopics);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, ours), DDS_RETCODE_OK);
        }
    }

    /*
     * A participant of the suite's domain with the keyed octets registered. The database's clean-up comes every
     * 10 ms instead of every minute, so that what a round removed is finalized when the round ends.
     */
    DDS_DomainParticipant *makeParticipant(const std::function<void(DDS_DomainParticipantQos &)> &adjust = {})
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        if (adjust)
            adjust(qos);
        qos.database.cleanup_period = {0, 10000000u};
        /*
         * A participant answers each one it discovers with its announcements, sent again for seconds by default:
         * within 50 ms here, so that a round's are done by its end.
         */
        qos.discovery_config.min_initial_participant_announcement_period = {0, 10000000u};
        qos.discovery_config.max_initial_participant_announcement_period = {0, 20000000u};
        /*
         * A reader's periodic acknowledgement event stays scheduled until its next firing finds nothing to
         * acknowledge, and a writer's late-joiner heartbeat until its next finds no late joiner: seconds after a
         * round by default, so that how many of them a round's end still found depended on how fast the rounds went
         * (more of them, as the rounds sped up, looked like growth). Within 50 ms here, gone by each measure.
         */
        for (DDS_RtpsReliableReaderProtocol_t *reader :
             {&qos.discovery_config.publication_reader, &qos.discovery_config.subscription_reader,
              &qos.discovery_config.participant_message_reader})
            reader->nack_period = kSteadyEventPeriod;
        for (DDS_RtpsReliableWriterProtocol_t *writer :
             {&qos.discovery_config.publication_writer, &qos.discovery_config.subscription_writer,
              &qos.discovery_config.participant_message_writer})
            writer->late_joiner_heartbeat_period = kSteadyEventPeriod;
        /* The announcers keep the disposed instance of every endpoint deleted unless told to purge it. */
        qos.discovery_config.publication_writer_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
        qos.discovery_config.subscription_writer_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
        /*
         * Our locator-ping channel runs where a suite asks for it, pinging well within the lease: a pair unpinged for
         * a lease is unreachable at the next check, and the peer it is reported to stops sending to us.
         */
        if (pinging) {
            qos.discovery_config.locator_reachability_lease_duration = {1, 0u};
            qos.discovery_config.locator_reachability_assert_period = {0, 250000000u};
        }
        return KeyedOctets_createParticipant(factory, domain, &qos, kSteadyType);
    }
    bool makeTopics(DDS_DomainParticipant *participant, DDS_Topic *topics[2])
    {
        for (int i = 0; i < 2; ++i) {
            topics[i] = DDS_DomainParticipant_create_topic(participant, kSteadyTopics[i], kSteadyType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            if (topics[i] == nullptr)
                return false;
        }
        return true;
    }
    void deleteTopics(DDS_DomainParticipant *participant, DDS_Topic *topics[2])
    {
        for (int i = 0; i < 2; ++i) {
            if (topics[i] != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topics[i]), DDS_RETCODE_OK);
            topics[i] = nullptr;
        }
    }
    void deleteFiltered()
    {
        for (DDS_ContentFilteredTopic *each : filtered)
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(ours, each), DDS_RETCODE_OK);
        filtered.clear();
    }
    void makePeer(const std::function<void(DDS_DomainParticipantQos &)> &adjust = {})
    {
        peer = makeParticipant(adjust);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(makeTopics(peer, peerTopics));
        peerPublisher = DDS_DomainParticipant_create_publisher(peer, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        peerSubscriber = DDS_DomainParticipant_create_subscriber(peer, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(peerPublisher, nullptr);
        ASSERT_NE(peerSubscriber, nullptr);
    }
    /*
     * The other participant's writer and reader of our topics, made (handed back) and matched with ours, then four
     * samples of round r written each way and taken.
     */
    void exchangeWithPeer(int r, DDS_DataWriter *writer, DDS_DataReader *reader, DDS_DataWriter **theirWriter,
                          DDS_DataReader **theirReader,
                          const std::function<void(DDS_DataWriterQos &)> &adjustWriter = {},
                          const std::function<void(DDS_DataReaderQos &)> &adjustReader = {})
    {
        *theirWriter = KeyedOctets_makeReliableWriter(peerPublisher, peerTopics[1], &theirs, adjustWriter);
        *theirReader = KeyedOctets_makeReader(peerSubscriber, &peerTopics[0]->description, &theirs, adjustReader);
        ASSERT_NE(*theirWriter, nullptr);
        ASSERT_NE(*theirReader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(1) && theirs.both(1); }));
        for (uint32_t n = 0; n < 4; ++n) {
            ASSERT_EQ(KeyedOctets_write(*theirWriter, "k" + std::to_string(n), (uint32_t)r * 4 + n), DDS_RETCODE_OK);
            ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n), (uint32_t)r * 4 + n), DDS_RETCODE_OK);
        }
        EXPECT_GE(KeyedOctets_takeUntil(reader, 4).size(), 4u);
        EXPECT_GE(KeyedOctets_takeUntil(*theirReader, 4).size(), 4u);
    }
    void deletePeer()
    {
        if (peer != nullptr) {
            LoopbackParticipant_deleteGroups(peer, peerPublisher, peerSubscriber);
            deleteTopics(peer, peerTopics);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, peer), DDS_RETCODE_OK);
        }
        peer = nullptr;
    }

    /*
     * A reader of ours. It does not filter redundant samples: a reader that does keeps the stream state of every
     * remote writer it ever matched (the writer may come back under the same identity), which would grow by a record
     * per round here.
     */
    DDS_DataReader *makeOurReader(DDS_TopicDescription *topic,
                                  const std::function<void(DDS_DataReaderQos &)> &adjust = {})
    {
        return KeyedOctets_makeReader(ourSubscriber, topic, &our, [&](DDS_DataReaderQos &qos) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.state.filter_redundant_samples",
                                                     "0", DDS_BOOLEAN_FALSE);
            qos.protocol.rtps_reliable_reader.nack_period = kSteadyEventPeriod;
            if (adjust)
                adjust(qos);
        });
    }

    /* The records of every table of our participant's database. */
    HeldMemoryTableCounts ourTables()
    {
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(ours);
        return HeldMemory_tableCounts(presentation->database, DDS_DomainParticipant_get_worker_per_threadI(ours));
    }
    long ourTable(const char *name)
    {
        const HeldMemoryTableCounts tables = ourTables();
        const auto found = tables.find(name);
        return found == tables.end() ? 0 : found->second;
    }
    /*
     * The uses of the locators our locator-ping channel pings, summed: each remote participant's locators and each
     * remote endpoint's own count one use each while it is known.
     */
    long ourPingDestinationUses()
    {
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(ours);
        PRESLocatorPingChannel *channel = (PRESLocatorPingChannel *)presentation->locatorPingChannel;
        REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(ours);
        if (channel == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, channel->groupExclusiveArea))
            return -1;
        long uses = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&channel->destinationList.list.list); node != nullptr;
             node = node->next)
            uses += ((QELNetioLocatorInlineListNode *)node)->useCount;
        REDAWorker_leaveExclusiveArea(worker, nullptr, channel->groupExclusiveArea);
        return uses;
    }

    /*
     * What the process holds once the round settled: the clean-up has run many times over, and the receive and
     * event threads have handled what the round's last messages started.
     */
    void measure(std::vector<HeldMemoryRound> *held)
    {
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(ours);
        /*
         * The fewest events the event thread held while the round's last traffic settles: an event a round left
         * scheduled for a deleted peer (a periodic acknowledgement or heartbeat, a lease check) is dropped at its next
         * firing, one or two of them may be waiting at any one instant, and a round's end that caught one looked like
         * growth. An event kept for good is counted in every reading.
         */
        long leastEvents = HeldMemory_eventCount(presentation->facade->eventGenerator);
        for (int i = 0; i < 6; ++i) {
            KeyedOctets_pause(0.05);
            leastEvents = std::min(leastEvents, HeldMemory_eventCount(presentation->facade->eventGenerator));
        }
        HeldMemory_measure(held, &ownBytes, presentation->database, DDS_DomainParticipant_get_worker_per_threadI(ours),
                           [this, leastEvents](HeldMemoryTableCounts &counts) {
                               counts[kHeldMemoryEventsName] = leastEvents;
                               const long uses = ourPingDestinationUses();
                               if (uses >= 0)
                                   counts["(locator ping uses)"] = uses;
                           });
    }

    /*
     * Runs the round `rounds` times, the first warmUp of them as the warm-up, and checks that what the process holds
     * is steady.
     */
    void runRounds(int rounds, long heapSlack, const std::function<void(int)> &round, int warmUp = kSteadyWarmUpRounds)
    {
        std::vector<HeldMemoryRound> held;
        held.reserve((size_t)rounds);
        ownBytes = 0;
        for (int r = 0; r < rounds; ++r) {
            {
                SCOPED_TRACE("round " + std::to_string(r));
                round(r);
            }
            if (HasFatalFailure())
                return;
            if (r >= warmUp)
                measure(&held);
        }
        SteadyMemory_expectSteady(held, heapSlack);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    DDS_DomainParticipant *ours = nullptr;
    DDS_Topic *ourTopics[2] = {nullptr, nullptr};
    DDS_Publisher *ourPublisher = nullptr;
    DDS_Subscriber *ourSubscriber = nullptr;
    std::vector<DDS_ContentFilteredTopic *> filtered;
    DDS_DomainParticipant *peer = nullptr;
    DDS_Topic *peerTopics[2] = {nullptr, nullptr};
    DDS_Publisher *peerPublisher = nullptr;
    DDS_Subscriber *peerSubscriber = nullptr;
    /* The matches of our endpoints and of the other participant's, which their listeners write while they live. */
    MatchedCounts our;
    MatchedCounts theirs;
    /* What the measurements' own records take on the heap. */
    long ownBytes = 0;
    /* Whether the participants run the locator-ping channel. */
    bool pinging = false;
};

/* The same with the locator-ping channel of every participant running. */
class SteadyMemoryPinging : public SteadyMemory {
protected:
    SteadyMemoryPinging() { pinging = true; }
};

/*
 * A second participant of this process, with a writer and a reader matching ours, writes to ours and is deleted, a
 * round at a time: our participant holds no more of it once its deletion reached us.
 */
TEST_F(SteadyMemory, ParticipantsOfThisProcessComeAndGo)
{
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our);
    DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    runRounds(12, kSteadyHeapSlack, [&](int r) {
        ASSERT_NO_FATAL_FAILURE(makePeer());
        DDS_DataWriter *theirWriter = nullptr;
        DDS_DataReader *theirReader = nullptr;
        ASSERT_NO_FATAL_FAILURE(exchangeWithPeer(r, writer, reader, &theirWriter, &theirReader));
        deletePeer();
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(0) && ourTable("remoteParticipant") == 0; }));
        std::vector<KeyedOctetsHeld> rest;
        KeyedOctets_readOrTake(reader, true, &rest);
    });
}

/*
 * A second, long-lived participant makes a writer and a reader matching ours, each writes to the other, and both
 * are deleted, a round at a time: our participant's tables hold no more of them once their deletion reached us.
 * The heap is not held here: while the other participant lives, its announcers keep each deleted endpoint's
 * disposed instance until a later lookup of their history purges it, and our detectors keep the disposed instance
 * of each of its endpoints (their purge delays are infinite), each with its records.
 */
TEST_F(SteadyMemory, EndpointsOfAnotherParticipantComeAndGo)
{
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our);
    DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(makePeer());
    runRounds(12, kSteadyHeapNotHeld, [&](int r) {
        DDS_DataWriter *theirWriter = nullptr;
        DDS_DataReader *theirReader = nullptr;
        ASSERT_NO_FATAL_FAILURE(exchangeWithPeer(r, writer, reader, &theirWriter, &theirReader));
        EXPECT_EQ(DDS_Publisher_delete_datawriter(peerPublisher, theirWriter), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(peerSubscriber, theirReader), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(0); }));
        std::vector<KeyedOctetsHeld> rest;
        KeyedOctets_readOrTake(reader, true, &rest);
    });
}

/*
 * Endpoints with the policies that keep timers per endpoint, per matched remote endpoint or per instance, or that
 * give a remote endpoint locators of its own (which our locator-ping channel pings): every endpoint of the case, ours
 * and the other participant's, takes the case's writer and reader adjustments.
 */
struct SteadyTimedCase {
    const char *name;
    void (*writer)(DDS_DataWriterQos &qos);
    void (*reader)(DDS_DataReaderQos &qos);
};

const SteadyTimedCase kSteadyTimedCases[] = {
    {"deadline",
     [](DDS_DataWriterQos &qos) {
         qos.deadline.period = {0, 200000000u};
     },
     [](DDS_DataReaderQos &qos) {
         qos.deadline.period = {0, 400000000u};
     }},
    {"manual liveliness by topic",
     [](DDS_DataWriterQos &qos) {
         qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
         qos.liveliness.lease_duration = {0, 300000000u};
     },
     [](DDS_DataReaderQos &qos) {
         qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
         qos.liveliness.lease_duration = {0, 600000000u};
     }},
    {"manual liveliness by participant",
     [](DDS_DataWriterQos &qos) {
         qos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
         qos.liveliness.lease_duration = {0, 300000000u};
     },
     [](DDS_DataReaderQos &qos) {
         qos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
         qos.liveliness.lease_duration = {0, 600000000u};
     }},
    {"automatic liveliness",
     [](DDS_DataWriterQos &qos) {
         qos.liveliness.lease_duration = {0, 300000000u};
     },
     [](DDS_DataReaderQos &qos) {
         qos.liveliness.lease_duration = {0, 600000000u};
     }},
    /*
     * Long enough for a round's samples to be taken on a loaded machine, where a tenth of a second expired them
     * before the reader came to them; they still expire a round or two later, with the timers they keep.
     */
    {"lifespan",
     [](DDS_DataWriterQos &qos) {
         qos.lifespan.duration = {1, 0u};
     },
     [](DDS_DataReaderQos &) {}},
    {"own multicast", [](DDS_DataWriterQos &) {},
     [](DDS_DataReaderQos &qos) {
         DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1);
         DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0)->receive_address =
             DDS_String_dup("239.255.0.7");
     }},
    {"time-based filter", [](DDS_DataWriterQos &) {},
     [](DDS_DataReaderQos &qos) {
         qos.time_based_filter.minimum_separation = {0, 1000000u};
     }},
    {"transient local",
     /* Keep last: a durable writer keeping all keeps every sample for late joiners. */
     [](DDS_DataWriterQos &qos) {
         qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
         qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
         qos.history.depth = 1;
     },
     [](DDS_DataReaderQos &qos) {
         qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
         qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
     }},
};

/*
 * Endpoints of a second, long-lived participant with those policies made and deleted, a round at a time: our
 * participant's tables, its event thread and its locator-ping channel hold no more of them once their deletion
 * reached us (the heap is not held, as above).
 */
TEST_F(SteadyMemoryPinging, EndpointsWithTimedPoliciesOfAnotherParticipantComeAndGo)
{
    ASSERT_NO_FATAL_FAILURE(makePeer());
    for (const SteadyTimedCase &c : kSteadyTimedCases) {
        SCOPED_TRACE(c.name);
        our.reset();
        theirs.reset();
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our, c.writer);
        DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description, c.reader);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        runRounds(12, kSteadyHeapNotHeld, [&](int r) {
            DDS_DataWriter *theirWriter = nullptr;
            DDS_DataReader *theirReader = nullptr;
            ASSERT_NO_FATAL_FAILURE(
                exchangeWithPeer(r, writer, reader, &theirWriter, &theirReader, c.writer, c.reader));
            EXPECT_EQ(DDS_Publisher_delete_datawriter(peerPublisher, theirWriter), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(peerSubscriber, theirReader), DDS_RETCODE_OK);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(0); }));
            std::vector<KeyedOctetsHeld> rest;
            KeyedOctets_readOrTake(reader, true, &rest);
        });
        EXPECT_EQ(DDS_Publisher_delete_datawriter(ourPublisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(ourSubscriber, reader), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return theirs.both(0); }));
        if (HasFatalFailure())
            return;
    }
}

/*
 * A second participant of this process with those endpoints, matched with ours, deleted a round at a time: our
 * participant's tables, its event thread, its locator-ping channel and the heap hold no more of it once its deletion
 * reached us.
 */
TEST_F(SteadyMemoryPinging, ParticipantsWithTimedPoliciesOfThisProcessComeAndGo)
{
    for (const SteadyTimedCase &c : kSteadyTimedCases) {
        SCOPED_TRACE(c.name);
        our.reset();
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our, c.writer);
        DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description, c.reader);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        runRounds(12, kSteadyHeapSlack, [&](int r) {
            theirs.reset();
            ASSERT_NO_FATAL_FAILURE(makePeer());
            DDS_DataWriter *theirWriter = nullptr;
            DDS_DataReader *theirReader = nullptr;
            ASSERT_NO_FATAL_FAILURE(
                exchangeWithPeer(r, writer, reader, &theirWriter, &theirReader, c.writer, c.reader));
            deletePeer();
            ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(0) && ourTable("remoteParticipant") == 0; }));
            std::vector<KeyedOctetsHeld> rest;
            KeyedOctets_readOrTake(reader, true, &rest);
        });
        EXPECT_EQ(DDS_Publisher_delete_datawriter(ourPublisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(ourSubscriber, reader), DDS_RETCODE_OK);
        if (HasFatalFailure())
            return;
    }
}

/*
 * Names never used before, a round at a time: our participant makes a topic of a new name and a publisher and a
 * subscriber of a new partition, with a writer and a reader, and so does a second participant of this process, made
 * for the round; the two exchange samples, then the second participant is deleted and ours deletes what it made.
 * What either kept by name (the names themselves, the topics, remote endpoints' records) goes with what named it.
 */
TEST_F(SteadyMemory, TopicsAndPartitionsOfNewNamesComeAndGo)
{
    const auto makeGroups = [](DDS_DomainParticipant *participant, const std::string &partition,
                               DDS_Publisher **publisher, DDS_Subscriber **subscriber) {
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos);
        DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, partition.c_str(), ',');
        *publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos);
        DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, partition.c_str(), ',');
        *subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
    };
    runRounds(12, kSteadyHeapSlack, [&](int r) {
        const std::string topicName = "SteadyMemoryNamed" + std::to_string(r);
        const std::string partition = "SteadyMemoryPartition" + std::to_string(r);
        our.reset();
        theirs.reset();
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(ours, topicName.c_str(), kSteadyType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Publisher *publisher = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        makeGroups(ours, partition, &publisher, &subscriber);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &our);
        /*
         * A reader's periodic acknowledgement event outlives the reader until its next firing, a nack period later:
         * a short period keeps the deleted readers' events from piling up over the rounds.
         */
        DDS_DataReader *reader =
            KeyedOctets_makeReader(subscriber, &topic->description, &our, [](DDS_DataReaderQos &qos) {
                qos.protocol.rtps_reliable_reader.nack_period = kSteadyEventPeriod;
            });
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);

        peer = makeParticipant();
        ASSERT_NE(peer, nullptr);
        peerTopics[0] = DDS_DomainParticipant_create_topic(peer, topicName.c_str(), kSteadyType, &DDS_TOPIC_QOS_DEFAULT,
                                                           nullptr, 0);
        ASSERT_NE(peerTopics[0], nullptr);
        makeGroups(peer, partition, &peerPublisher, &peerSubscriber);
        ASSERT_NE(peerPublisher, nullptr);
        ASSERT_NE(peerSubscriber, nullptr);
        DDS_DataWriter *theirWriter = KeyedOctets_makeReliableWriter(peerPublisher, peerTopics[0], &theirs);
        DDS_DataReader *theirReader = KeyedOctets_makeReader(peerSubscriber, &peerTopics[0]->description, &theirs);
        ASSERT_NE(theirWriter, nullptr);
        ASSERT_NE(theirReader, nullptr);
        /* Each writer matches both readers, its own participant's and the other's. */
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(2) && theirs.both(2); }));
        ASSERT_EQ(KeyedOctets_write(theirWriter, "k", (uint32_t)r), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "k", (uint32_t)r), DDS_RETCODE_OK);
        EXPECT_GE(KeyedOctets_takeUntil(reader, 2).size(), 2u);
        EXPECT_GE(KeyedOctets_takeUntil(theirReader, 2).size(), 2u);
        deletePeer();
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(1) && ourTable("remoteParticipant") == 0; }));
        LoopbackParticipant_deleteGroups(ours, publisher, subscriber);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(ours, topic), DDS_RETCODE_OK);
    });
}

/*
 * A second participant of this process whose reader filters our writer's samples with an expression and parameters
 * never used before, deleted a round at a time: our writer, which filters for the readers that tell it their filter,
 * holds no more of the filter once the participant's deletion reached us.
 */
TEST_F(SteadyMemory, RemoteReadersOfNewFiltersComeAndGo)
{
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our);
    ASSERT_NE(writer, nullptr);
    runRounds(12, kSteadyHeapSlack, [&](int r) {
        theirs.reset();
        ASSERT_NO_FATAL_FAILURE(makePeer());
        const std::string excluded = "r" + std::to_string(r) + "out";
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_from_delimited_string(&parameters, ("'" + excluded + "'").c_str(), ',');
        DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            peer, ("SteadyMemoryRemoteFiltered" + std::to_string(r)).c_str(), peerTopics[0],
            ("key <> %0 AND key <> 'r" + std::to_string(r) + "also'").c_str(), &parameters, "DDSSQL");
        DDS_StringSeq_finalize(&parameters);
        ASSERT_NE(topic, nullptr);
        DDS_DataReader *theirReader = KeyedOctets_makeReader(peerSubscriber, &topic->description, &theirs);
        ASSERT_NE(theirReader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.writer == 1 && theirs.reader == 1; }));
        ASSERT_EQ(KeyedOctets_write(writer, excluded, (uint32_t)r), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "r" + std::to_string(r) + "in", (uint32_t)r), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(theirReader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].key, "r" + std::to_string(r) + "in");
        EXPECT_EQ(DDS_Subscriber_delete_datareader(peerSubscriber, theirReader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(peer, topic), DDS_RETCODE_OK);
        deletePeer();
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.writer == 0 && ourTable("remoteParticipant") == 0; }));
    });
}

/*
 * Peers that our endpoints never match: a participant of another domain tag, and endpoints whose policies do not
 * agree with ours or whose partition differs.
 */
struct SteadyUnmatchedCase {
    const char *name;
    void (*participant)(DDS_DomainParticipantQos &qos);
    void (*writer)(DDS_DataWriterQos &qos);
    void (*reader)(DDS_DataReaderQos &qos);
};

const SteadyUnmatchedCase kSteadyUnmatchedCases[] = {
    {"another domain tag",
     [](DDS_DomainParticipantQos &qos) {
         DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag",
                                                  "SteadyMemoryElsewhere", DDS_BOOLEAN_FALSE);
     },
     [](DDS_DataWriterQos &) {}, [](DDS_DataReaderQos &) {}},
    {"policies that do not agree", [](DDS_DomainParticipantQos &) {},
     [](DDS_DataWriterQos &qos) { qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; },
     [](DDS_DataReaderQos &qos) {
         qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
         qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
     }},
};

/*
 * A second participant of this process with a writer and a reader of our topics that ours never match, made and
 * deleted a round at a time: our participant keeps nothing of it once its deletion reached us.
 */
TEST_F(SteadyMemory, UnmatchedParticipantsOfThisProcessComeAndGo)
{
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our);
    DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    for (const SteadyUnmatchedCase &c : kSteadyUnmatchedCases) {
        SCOPED_TRACE(c.name);
        runRounds(12, kSteadyHeapSlack, [&](int) {
            ASSERT_NO_FATAL_FAILURE(makePeer(c.participant));
            DDS_DataWriter *theirWriter =
                KeyedOctets_makeReliableWriter(peerPublisher, peerTopics[1], &theirs, c.writer);
            DDS_DataReader *theirReader =
                KeyedOctets_makeReader(peerSubscriber, &peerTopics[0]->description, &theirs, c.reader);
            ASSERT_NE(theirWriter, nullptr);
            ASSERT_NE(theirReader, nullptr);
            /* Long enough for the announcements of both to have been exchanged. */
            KeyedOctets_pause(0.3);
            EXPECT_TRUE(our.both(0));
            deletePeer();
            ASSERT_TRUE(KeyedOctets_eventually([&] { return ourTable("remoteParticipant") == 0; }));
        });
    }
}

/*
 * The long-lived participants change what they announce, a round at a time: both move their publishers and
 * subscribers to a partition of a new name, where their endpoints match again, and the other participant's user data
 * takes a new value. Our participant holds no more than the current names and values.
 */
TEST_F(SteadyMemory, AnnouncementsChangedToNewNamesAndValues)
{
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &our);
    DDS_DataReader *reader = makeOurReader(&ourTopics[1]->description);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(makePeer());
    DDS_DataWriter *theirWriter = KeyedOctets_makeReliableWriter(peerPublisher, peerTopics[1], &theirs);
    DDS_DataReader *theirReader = KeyedOctets_makeReader(peerSubscriber, &peerTopics[0]->description, &theirs);
    ASSERT_NE(theirWriter, nullptr);
    ASSERT_NE(theirReader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(1) && theirs.both(1); }));
    runRounds(12, kSteadyHeapSlack, [&](int r) {
        const std::string partition = "SteadyMemoryMoved" + std::to_string(r);
        ASSERT_EQ(QosChange_partition(peer, peerPublisher->group, true, partition.c_str()), PRES_PS_SERVICE_RETCODE_OK);
        ASSERT_EQ(QosChange_partition(peer, peerSubscriber->group, false, partition.c_str()),
                  PRES_PS_SERVICE_RETCODE_OK);
        ASSERT_EQ(QosChange_participant(peer,
                                        [&](PRESParticipantProperty &property) {
                                            return QosChange_putText(
                                                       property.qos.userData,
                                                       ("user data of round " + std::to_string(r)).c_str())
                                                       ? QosChangeDo::Set
                                                       : QosChangeDo::Look;
                                        }),
                  PRES_PS_SERVICE_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(0) && theirs.both(0); }));
        ASSERT_EQ(QosChange_partition(ours, ourPublisher->group, true, partition.c_str()), PRES_PS_SERVICE_RETCODE_OK);
        ASSERT_EQ(QosChange_partition(ours, ourSubscriber->group, false, partition.c_str()),
                  PRES_PS_SERVICE_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(1) && theirs.both(1); }));
        ASSERT_EQ(KeyedOctets_write(theirWriter, "k", (uint32_t)r), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "k", (uint32_t)r), DDS_RETCODE_OK);
        EXPECT_GE(KeyedOctets_takeUntil(reader, 1).size(), 1u);
        EXPECT_GE(KeyedOctets_takeUntil(theirReader, 1).size(), 1u);
    });
}

/*
 * A writer of ours made for a round writes keys never used before and is deleted, a reader of ours (no purge delays)
 * taking all it gets, its writer's instance changes too: once a round's instances have neither samples nor writers,
 * the reader holds nothing of them.
 */
struct SteadyGoneWriterCase {
    const char *name;
    DDS_Long readerDepth; /* 0: keep all */
    bool autodispose;
};

const SteadyGoneWriterCase kSteadyGoneWriterCases[] = {
    {"keep all, disposed by the deletion", 0, true},
    {"keep all, only unregistered by the deletion", 0, false},
    {"keep last 1, disposed by the deletion", 1, true},
    {"keep last 1, only unregistered by the deletion", 1, false},
};

TEST_F(SteadyMemory, InstancesOfDeletedWritersGoOnceTaken)
{
    const int kKeys = 8;
    for (const SteadyGoneWriterCase &c : kSteadyGoneWriterCases) {
        SCOPED_TRACE(c.name);
        our.reset();
        DDS_DataReader *reader = makeOurReader(&ourTopics[0]->description, [&](DDS_DataReaderQos &qos) {
            if (c.readerDepth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = c.readerDepth;
            }
        });
        ASSERT_NE(reader, nullptr);
        runRounds(12, kSteadyHeapSlack, [&](int r) {
            MatchedCounts matched;
            DDS_DataWriter *writer =
                KeyedOctets_makeReliableWriter(ourPublisher, ourTopics[0], &matched, [&](DDS_DataWriterQos &qos) {
                    qos.writer_data_lifecycle.autodispose_unregistered_instances =
                        c.autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                });
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
            for (int k = 0; k < kKeys; ++k)
                ASSERT_EQ(KeyedOctets_write(writer, "r" + std::to_string(r) + "k" + std::to_string(k),
                                            (uint32_t)(r * kKeys + k)),
                          DDS_RETCODE_OK);
            std::vector<KeyedOctetsHeld> took;
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)kKeys;
            }));
            EXPECT_EQ(DDS_Publisher_delete_datawriter(ourPublisher, writer), DDS_RETCODE_OK);
            /* Each instance's change to not alive, without data. */
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)(2 * kKeys);
            }));
        });
        EXPECT_EQ(DDS_Subscriber_delete_datareader(ourSubscriber, reader), DDS_RETCODE_OK);
        if (HasFatalFailure())
            return;
    }
}

/*
 * Keyed samples on keys never used before, each disposed after its write by a long-lived writer, a round at a time:
 * the reader's instances go once taken or purged, the writer's once purged. A writer without its purge delay keeps
 * each disposed instance registered, and so does the reader while the writer lives: the cases leave that out.
 */
TEST_F(SteadyMemory, InstancesOnNewKeysWrittenAndDisposed)
{
    const int kKeys = 8;
    ASSERT_NO_FATAL_FAILURE(makePeer());
    for (const SteadyInstanceCase &c : kSteadyInstanceCases) {
        SCOPED_TRACE(c.name);
        our.reset();
        theirs.reset();
        DDS_TopicDescription *readTopic = &ourTopics[1]->description;
        if (c.filtered) {
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                ours, ("SteadyMemoryFiltered" + std::to_string(filtered.size())).c_str(), ourTopics[1],
                "key <> 'r0k1odd'", &parameters, "DDSSQL");
            ASSERT_NE(topic, nullptr);
            filtered.push_back(topic);
            readTopic = &topic->description;
        }
        DDS_DataReader *reader = makeOurReader(readTopic, [&](DDS_DataReaderQos &qos) {
            if (c.depth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = c.depth;
            }
            qos.reader_data_lifecycle.autopurge_nowriter_samples_delay = {0, 1000000u};
            qos.reader_data_lifecycle.autopurge_disposed_samples_delay = {0, 1000000u};
            qos.reader_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
        });
        ASSERT_NE(reader, nullptr);
        auto makeWriter = [&] {
            return KeyedOctets_makeReliableWriter(peerPublisher, peerTopics[1], &theirs, [&](DDS_DataWriterQos &qos) {
                if (c.depth > 0) {
                    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    qos.history.depth = c.depth;
                }
                /* Disposal only where the test disposes. */
                qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
                qos.writer_data_lifecycle.autopurge_disposed_instances_delay = {0, c.writerPurgeDelay};
            });
        };
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        runRounds(12, kSteadyHeapSlack, [&](int r) {
            ASSERT_TRUE(KeyedOctets_eventually([&] { return our.reader == 1 && theirs.writer == 1; }));
            for (int k = 0; k < kKeys; ++k) {
                const std::string key =
                    "r" + std::to_string(r) + "k" + std::to_string(k) + (k % 2 == 0 ? "even" : "odd");
                ASSERT_EQ(KeyedOctets_write(writer, key, (uint32_t)(r * kKeys + k)), DDS_RETCODE_OK);
                ASSERT_EQ(KeyedOctets_dispose(writer, key), DDS_RETCODE_OK);
            }
            /*
             * Then a marker on a key of its own: the writer is reliable, so once
             * the marker is here, the round's samples and disposals are too (or were purged, as the delays ask).
             */
            const uint32_t marker = 1000000u + (uint32_t)r;
            ASSERT_EQ(KeyedOctets_write(writer, "markeven", marker), DDS_RETCODE_OK);
            std::vector<KeyedOctetsHeld> took;
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                if (c.takes) {
                    KeyedOctets_readOrTake(reader, true, &took);
                } else {
                    took.clear();
                    KeyedOctets_readOrTake(reader, false, &took);
                }
                for (const KeyedOctetsHeld &each : took) {
                    if (each.info.valid_data && each.number == marker)
                        return true;
                }
                return false;
            }));
        });
        /*
         * The reader first, its going known to the other participant before the next case makes its writer there: one
         * made while the deletion is on its way matches this reader, counts one match before the next case's reader
         * is matched, and what it writes meanwhile never reaches that reader.
         */
        EXPECT_EQ(DDS_Subscriber_delete_datareader(ourSubscriber, reader), DDS_RETCODE_OK);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return theirs.writer == 0; })) << theirs.writer;
        EXPECT_EQ(DDS_Publisher_delete_datawriter(peerPublisher, writer), DDS_RETCODE_OK);
        if (HasFatalFailure())
            return;
    }
}

/* Keyed samples over a few keys, or samples of a keyless type, whose reader keeps another kind of queue. */
struct SteadyStreamCase {
    const char *name;
    bool keyed;
};

const SteadyStreamCase kSteadyStreamCases[] = {
    {"keyed", true},
    {"keyless", false},
};

/*
 * A reliable stream of ours to a reader of the other participant, a thousand samples a round of each case: the
 * writer's history gives back what was acknowledged and the reader what was taken.
 */

TEST_F(SteadyMemory, AReliableStreamOfManyThousandSamples)
{
    const uint32_t kPerRound = 1000;
    ASSERT_NO_FATAL_FAILURE(makePeer());
    for (const SteadyStreamCase &c : kSteadyStreamCases) {
        SCOPED_TRACE(c.name);
        our.reset();
        theirs.reset();
        DDS_Topic *topics[2] = {ourTopics[0], peerTopics[0]};
        if (!c.keyed) {
            const char *const kKeylessType = "DDS::Octets";
            for (DDS_DomainParticipant *each : {ours, peer})
                ASSERT_EQ(DDS_OctetsTypeSupport_register_type(each, kKeylessType), DDS_RETCODE_OK);
            topics[0] = DDS_DomainParticipant_create_topic(ours, "SteadyMemoryKeyless", kKeylessType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            topics[1] = DDS_DomainParticipant_create_topic(peer, "SteadyMemoryKeyless", kKeylessType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[0], nullptr);
            ASSERT_NE(topics[1], nullptr);
        }
        /*
         * The writer's history is held to a few heartbeats' worth of samples, its writes waiting for room: unbounded,
         * it grows with how far the acknowledgements lag, which the machine's load decides, and its pools with it.
         */
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(ourPublisher, topics[0], &our, [](DDS_DataWriterQos &qos) {
                qos.resource_limits.max_samples = 64;
                qos.resource_limits.max_samples_per_instance = 64;
                qos.resource_limits.initial_samples = 64;
                qos.reliability.max_blocking_time = {30, 0u};
            });
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = KeyedOctets_makeReader(peerSubscriber, &topics[1]->description, &theirs);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.writer == 1 && theirs.reader == 1; }));
        runRounds(
            kSteadyStreamWarmUpRounds + 12, kSteadyStreamHeapSlack,
            [&](int r) {
                std::vector<KeyedOctetsHeld> took;
                for (uint32_t n = 0; n < kPerRound; ++n) {
                    const uint32_t number = (uint32_t)r * kPerRound + n;
                    ASSERT_EQ(c.keyed ? KeyedOctets_write(writer, "k" + std::to_string(n % 4), number)
                                      : UnkeyedOctets_write(writer, number),
                              DDS_RETCODE_OK);
                    if (n % 100 == 99)
                        KeyedOctets_takeEither(reader, c.keyed, &took);
                }
                ASSERT_TRUE(KeyedOctets_eventually([&] {
                    KeyedOctets_takeEither(reader, c.keyed, &took);
                    return took.size() >= kPerRound;
                }));
                EXPECT_EQ(took.size(), kPerRound);
            },
            kSteadyStreamWarmUpRounds);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(ourPublisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(peerSubscriber, reader), DDS_RETCODE_OK);
        if (!c.keyed) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(ours, topics[0]), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(peer, topics[1]), DDS_RETCODE_OK);
        }
        if (HasFatalFailure())
            return;
    }
}

} // namespace
