/*
 * Durable writers of one participant whose histories share one database connection (the "shared" attribute) on one
 * SQLite file, each in a publisher of its own, written by an application thread each while a reliable reader of the
 * same participant acknowledges over loopback on the receive threads: every write succeeds and the reader takes every
 * sample once. Writers of different publishers run in parallel, so they must not be handed one connection.
 * QEL_ODBC_KILL_FULL writes many more samples.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

namespace {

const char *const kType = "DDS::KeyedOctets";
const int kWriters = 2;

TEST(OdbcWritersAtOnce, SharedConnectionWritersOfTwoPublishersLoseNothing)
{
    const uint32_t samples = getenv("QEL_ODBC_KILL_FULL") != nullptr ? 2000 : 150;
    Watchdog watchdog(300, "database writers of two publishers written at once");
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
        LoopbackParticipant_createDiscovering(factory, TestDomain_for("OdbcWritersAtOnce"));
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kType), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, "OdbcWritersAtOnce", kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    MatchedCounts readerMatched;
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    DDS_Publisher *publishers[kWriters] = {};
    DDS_DataWriter *writers[kWriters] = {};
    MatchedCounts writerMatched[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        publishers[w] = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publishers[w], nullptr);
        writers[w] =
            KeyedOctets_makeReliableWriter(publishers[w], topic, &writerMatched[w], [](DDS_DataWriterQos &qos) {
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                qos.reliability.max_blocking_time = {10, 0};
                const std::pair<const char *, const char *> properties[] = {
                    {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                    {"dds.data_writer.history.odbc_plugin.builtin.dsn", OdbcTestDatabase::sqliteDsn},
                    {"dds.data_writer.history.odbc_plugin.builtin.shared", "1"},
                };
                for (const auto &property : properties) {
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second,
                                                             DDS_BOOLEAN_FALSE);
                }
            });
        ASSERT_NE(writers[w], nullptr);
    }
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return readerMatched.reader == kWriters && writerMatched[0].writer == 1 && writerMatched[1].writer == 1;
    }));

    int failures[kWriters] = {};
    auto write = [&](int w) {
        const std::string key = "w" + std::to_string(w);
        for (uint32_t n = 1; n <= samples; ++n) {
            if (KeyedOctets_write(writers[w], key, n) != DDS_RETCODE_OK) {
                ++failures[w];
            }
        }
    };
    std::thread other(write, 1);
    write(0);
    other.join();
    EXPECT_EQ(0, failures[0]);
    EXPECT_EQ(0, failures[1]);

    std::map<std::string, std::vector<uint32_t>> taken;
    auto takeAll = [&] {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(reader, true, &held);
        for (const KeyedOctetsHeld &each : held) {
            if (!each.key.empty()) {
                taken[each.key].push_back(each.number);
            }
        }
        return taken["w0"].size() >= samples && taken["w1"].size() >= samples;
    };
    EXPECT_TRUE(KeyedOctets_eventually(takeAll));
    for (int w = 0; w < kWriters; ++w) {
        std::vector<uint32_t> expected;
        for (uint32_t n = 1; n <= samples; ++n) {
            expected.push_back(n);
        }
        EXPECT_EQ(expected, taken["w" + std::to_string(w)]) << "writer " << w;
    }
    LoopbackParticipant_deleteGroups(participant, publishers[0], subscriber);
    LoopbackParticipant_deleteWith(factory, participant, publishers[1], nullptr, topic);
}

} // namespace
