/*
 * Two participants of ours made the way an application makes them with a USER_QOS_PROFILES.xml in its working
 * directory: everything with the default QoS, the file's default profile behind it (UDPv4 only, 127.0.0.1 the only
 * peer, no multicast, 9000-octet messages, a 7 s lease, user data, partitions, a reliable transient-local writer and
 * reader of "Squares"). What the file says is what goes on the wire: tshark captures the namespace's loopback, and
 * the announced values, the datagram sizes and the addresses used are read from the capture.
 *
 * The participants live in a forked child in a network namespace of its own, which reports "name value" lines over
 * a pipe. A host without a namespace of our own or without tshark skips the test.
 */
#include <gtest/gtest.h>

#include <sched.h>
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

const int kSkip = 77;
/* A domain of its own: in its own namespace only shared memory could meet another test, and the file uses UDPv4
 * alone; a fixed id takes none of the ids the other programs reserve. */
const int kDomain = 171;
const char *const kTopic = "Squares";
const char *const kType = "ProfilesOctets";
/* Larger than the file's 9000-octet messages: it goes out in fragments. */
const DDS_Long kLargeSample = 20000;
const DDS_Long kMessageSizeMax = 9000;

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

/* In the namespace, in the directory that holds the profile file: the two sides meet and a large sample flows. */
int exchange(int domain, const std::string &directory, const Report &report)
{
    /* The factory loads the working directory's file on every set_qos, as at a program's start. */
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_DomainParticipantFactoryQos_get_defaultI(&qos);
    qos.resource_limits.max_objects_per_thread = factory->qos.resource_limits.max_objects_per_thread;
    const bool loaded = chdir(directory.c_str()) == 0 && DDS_DomainParticipantFactory_set_qos(factory, &qos) == 0;
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    report.put("loaded", loaded);
    if (!loaded)
        return 1;
    Side writing, reading;
    DDS_DataWriter *writer = writing.make(domain) ? writing.writer() : nullptr;
    DDS_DataReader *reader = reading.make(domain) ? reading.reader() : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr) {
        writing.deleteAll();
        reading.deleteAll();
        return 1;
    }
    report.put("matched",
               KeyedOctets_eventually([&] { return writing.matched.writer == 1 && reading.matched.reader == 1; }));
    report.put("written", KeyedOctets_write(writer, "k", 1, nullptr, kLargeSample) == DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1, kLargeSample);
    report.put("took_large_sample", took.size() == 1 && took[0].info.valid_data && took[0].number == 1);
    report.put("deleted", reading.deleteAll() && writing.deleteAll());
    return 0;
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
        "/tmp/qel-profiles-capture-XXXXXX", 120,
        [&](const std::string &file, const Report &report) {
            if (unshare(CLONE_NEWNET) != 0 || !interop::run("ip link set lo up"))
                return kSkip;
            interop::Capture capture;
            if (!capture.start("lo", file)) {
                report.put("failed", std::string("tshark did not start capturing"));
                return 1;
            }
            const int status = exchange(kDomain, directory, report);
            capture.stop();
            return status;
        },
        kSkip);
    EXPECT_EQ(system((std::string("rm -rf '") + directory + "'").c_str()), 0);
    if (captured.skipped != nullptr)
        GTEST_SKIP() << captured.skipped;
    ASSERT_EQ(captured.exitStatus, 0) << captured.all;
    for (const char *name : {"loaded", "made", "matched", "written", "took_large_sample", "deleted"})
        EXPECT_EQ(captured.value(name), "1") << name << "\n" << captured.all;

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
