/*
 * Two participants of ours, each in a process of its own, made the way an application makes them with a
 * USER_QOS_PROFILES.xml in its working directory: everything with the default QoS, the file's default profile behind
 * it (UDPv4 only, 127.0.0.1 the only peer, no multicast, 9000-octet messages, a 7 s lease, user data, partitions, a
 * reliable transient-local writer and reader of "Squares"). What the file says is what goes on the wire: tshark
 * captures the namespace's loopback, and the announced values, the datagram sizes and the addresses used are read
 * from the capture; and the lease acts: stopped, the writer's participant is dropped by the reader's once it has
 * run out, at the file's liveliness check period.
 *
 * Both processes live in a network namespace of their own and report "name value" lines over a pipe. A host
 * without a namespace of our own or without tshark skips the test.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/KeyedOctetsLoopback.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "interop/InteropSupport.h"
#include "support/MatchedCounts.h"

namespace two_participants_profiles_test {
namespace {

using interop::Report;

using interop::kSkip;
/* A domain of its own: in its own namespace only shared memory could meet another test, and the file uses UDPv4
 * alone; a fixed id takes none of the ids the other programs reserve. */
const int kDomain = 171;
const char *const kTopic = "Squares";
const char *const kType = "ProfilesOctets";
/* Larger than the file's 9000-octet messages: it goes out in fragments. */
const DDS_Long kLargeSample = 20000;
const DDS_Long kMessageSizeMax = 9000;
/*
 * The file's participant lease and assertion period, and how long B waits at most for A's to run out: the file
 * checks liveliness every 3 s, and the bound lies well below the default check period of 60 s and lease of 100 s.
 */
const double kLease = 7;
const double kAssertPeriod = 2;
const double kLossBound = 45;

/* One side: a participant made with the defaults, its topic and its writer or reader, all with the defaults. */
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    MatchedCounts matched;

    bool make(int domain)
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        participant =
            DDS_DomainParticipantFactory_create_participant(factory, domain, DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        if (participant == nullptr || DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK)
            return false;
        topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        return topic != nullptr;
    }
    DDS_DataWriter *writer()
    {
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (publisher == nullptr)
            return nullptr;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        return DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, &listener,
                                               DDS_PUBLICATION_MATCHED_STATUS);
    }
    DDS_DataReader *reader()
    {
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (subscriber == nullptr)
            return nullptr;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &matched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        return DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, &listener,
                                                DDS_SUBSCRIPTION_MATCHED_STATUS);
    }
    bool deleteAll()
    {
        if (participant == nullptr)
            return true;
        LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
        bool ok = topic == nullptr || DDS_DomainParticipant_delete_topic(participant, topic) == DDS_RETCODE_OK;
        return DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                               participant) == DDS_RETCODE_OK &&
               ok;
    }
};

/* The factory loads the working directory's file on every set_qos, as at a program's start; whether it did. */
bool loadFrom(const std::string &directory, const Report &report, const char *side)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_DomainParticipantFactoryQos_get_defaultI(&qos);
    qos.resource_limits.max_objects_per_thread = factory->qos.resource_limits.max_objects_per_thread;
    const bool loaded = chdir(directory.c_str()) == 0 && DDS_DomainParticipantFactory_set_qos(factory, &qos) == 0;
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    report.put(std::string(side) + "_loaded", loaded);
    return loaded;
}

/* A, in a process of its own: the writer. It writes the large sample, then waits, stopped by B for a while. */
int runWriting(const std::string &directory, const Report &report, int toB, int fromB)
{
    if (!loadFrom(directory, report, "a"))
        return 1;
    Side writing;
    DDS_DataWriter *writer = writing.make(kDomain) ? writing.writer() : nullptr;
    report.put("a_made", writer != nullptr);
    if (writer != nullptr) {
        report.put("a_matched", KeyedOctets_eventually([&] { return writing.matched.writer == 1; }));
        report.put("a_written", KeyedOctets_write(writer, "k", 1, nullptr, kLargeSample) == DDS_RETCODE_OK);
        interop::writeLine(toB, "written");
        /* B stops this process until it has seen the lease run out: bounded by the alarm of the whole run. */
        report.put("a_heard_bye", interop::readLine(fromB, 100) == "bye");
    }
    report.put("a_deleted", writing.deleteAll());
    return writer != nullptr ? 0 : 1;
}

/*
 * B, in a process of its own: the reader. Once it took the large sample it stops A, whose participant then falls
 * silent: B loses the match when the file's lease, not the default one, has run out.
 */
int runReading(const std::string &directory, const Report &report, pid_t a, int toA, int fromA)
{
    if (!loadFrom(directory, report, "b"))
        return 1;
    Side reading;
    DDS_DataReader *reader = reading.make(kDomain) ? reading.reader() : nullptr;
    report.put("b_made", reader != nullptr);
    if (reader != nullptr) {
        report.put("b_matched", KeyedOctets_eventually([&] { return reading.matched.reader == 1; }));
        report.put("b_heard_written", interop::readLine(fromA, 60) == "written");
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1, kLargeSample);
        report.put("b_took_large_sample", took.size() == 1 && took[0].info.valid_data && took[0].number == 1);
        kill(a, SIGSTOP);
        const double stopped = TestClock_seconds();
        report.put("b_lost_writer", KeyedOctets_eventually([&] { return reading.matched.reader == 0; }, kLossBound));
        report.put("b_lost_after", std::to_string(TestClock_seconds() - stopped));
        kill(a, SIGCONT);
        interop::writeLine(toA, "bye");
    }
    report.put("b_deleted", reading.deleteAll());
    return reader != nullptr ? 0 : 1;
}

/* The values of a tshark field listing, each once: one line a frame, several values of a frame apart by commas. */
std::set<std::string> distinctValues(const std::string &text)
{
    std::set<std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream each(line);
        std::string value;
        while (std::getline(each, value, ','))
            values.insert(value);
    }
    values.erase("");
    return values;
}

/* The lines of a tshark field listing, each once. */
std::set<std::string> distinctLines(const std::string &text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.insert(line);
    }
    return lines;
}

TEST(TwoParticipantsProfiles, WhatTheProfileFileSaysGoesOnTheWire)
{
    char directory[] = "/tmp/qel-profiles-wire-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string copy = std::string("cp '") + QEL_TEST_DATA_DIR + "/tool/live_entities_qos.xml' '" + directory +
                             "/USER_QOS_PROFILES.xml'";
    ASSERT_EQ(system(copy.c_str()), 0);

    interop::CapturedRun captured;
    captured.start(
        "/tmp/qel-profiles-capture-XXXXXX", 200,
        [&](const std::string &file, const Report &report) {
            return interop::runTwoInNamespace(
                file, report, kSkip, 150,
                [&](const Report &lines, int toB, int fromB) { return runWriting(directory, lines, toB, fromB); },
                [&](const Report &lines, pid_t a, int toA, int fromA) {
                    return runReading(directory, lines, a, toA, fromA);
                });
        },
        kSkip);
    EXPECT_EQ(system((std::string("rm -rf '") + directory + "'").c_str()), 0);
    if (captured.skipped != nullptr)
        GTEST_SKIP() << captured.skipped;
    ASSERT_EQ(captured.exitStatus, 0) << captured.all;
    for (const char *name :
         {"a_loaded", "a_made", "a_matched", "a_written", "a_heard_bye", "a_deleted", "b_loaded", "b_made", "b_matched",
          "b_heard_written", "b_took_large_sample", "b_lost_writer", "b_deleted"})
        EXPECT_EQ(captured.value(name), "1") << name << "\n" << captured.all;
    /* Not before the lease could have run out since A's last assertion, one period at most before it stopped. */
    EXPECT_GE(atof(captured.value("b_lost_after").c_str()), kLease - kAssertPeriod - 0.5) << captured.all;

    /*
     * Each participant announces the file's lease, user data and name in every announcement: the lease parameter
     * (id 2, 8 octets, little-endian) holds 7 s.
     */
    const std::string announcements = "rtps.param.id == 0x0002";
    EXPECT_NE(captured.fields(announcements, "frame.number"), "");
    EXPECT_EQ(
        captured.fields(announcements + " && !(frame contains 02:00:08:00:07:00:00:00:00:00:00:00)", "frame.number"),
        "");
    EXPECT_EQ(distinctLines(captured.fields(announcements, "rtps.param.userData")),
              std::set<std::string>({"01020304"}));
    EXPECT_EQ(distinctLines(captured.fields(announcements, "rtps.param.entityName")),
              std::set<std::string>({"Sensor node"}));

    /*
     * The writer's publication and the reader's subscription carry the profile's QoS for the topic: reliable (2),
     * transient local (1), the writer's user data, each group's partitions.
     */
    const std::string endpoints = "rtps.param.topicName == \"" + std::string(kTopic) + "\"";
    EXPECT_EQ(distinctValues(captured.fields(endpoints, "rtps.reliability_kind")),
              std::set<std::string>({"0x00000002"}));
    EXPECT_EQ(distinctValues(captured.fields(endpoints, "rtps.durability")), std::set<std::string>({"0x00000001"}));
    EXPECT_EQ(distinctLines(captured.fields(endpoints + " && rtps.param.userData", "rtps.param.userData")),
              std::set<std::string>({"090807"}));
    EXPECT_EQ(distinctLines(captured.fields(endpoints + " && rtps.param.userData", "rtps.param.partition")),
              std::set<std::string>({"Plant,Line*"}));
    EXPECT_EQ(distinctLines(captured.fields(endpoints + " && !rtps.param.userData && rtps.param.partition",
                                            "rtps.param.partition")),
              std::set<std::string>({"Plant"}));

    /* The large sample went in fragments, in datagrams no longer than the file's message size. */
    EXPECT_NE(captured.fields("rtps.data_frag.size", "rtps.data_frag.size"), "");
    const std::set<std::string> lengths = distinctLines(captured.fields("rtps && !icmp", "udp.length"));
    ASSERT_FALSE(lengths.empty());
    for (const std::string &length : lengths)
        EXPECT_LE(atol(length.c_str()) - 8, kMessageSizeMax) << length;
    /* 127.0.0.1 is the only peer and nothing is received by multicast: every RTPS datagram goes to it. */
    EXPECT_EQ(distinctLines(captured.fields("rtps && !icmp", "ip.dst")), std::set<std::string>({"127.0.0.1"}));
    captured.failed = HasFailure();
    captured.finish();
}

} // namespace
} // namespace two_participants_profiles_test
