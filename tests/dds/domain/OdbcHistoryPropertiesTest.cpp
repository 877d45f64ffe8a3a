/*
 * A durable DataWriter over the database history, chosen by properties of the writer or of its participant, that
 * commits by a period of 100 ms or applies its acknowledgement state by one (the plug-in's event thread does both),
 * or commits every write: it is made, and what it writes reaches the SQLite file, seen by another client, without
 * further writes.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"
#include "support/TestDomain.h"

namespace odbc_history_properties_test {
namespace {

const char *const kType = "DDS::KeyedOctets";

TEST(OdbcHistoryProperties, ADurableWriterOfEitherPropertiesStoresWhatItWrites)
{
    const struct {
        const char *name;
        bool onParticipant;
        const char *period;
        const char *ackPeriod = "0"; /* an application-acknowledging writer's acknowledgement state applied by it */
    } cases[] = {
        {"writer's properties, every write committed", false, "0"},
        {"writer's properties, committed by a period", false, "100"},
        {"writer's properties, acknowledgements applied by a period", false, "0", "100"},
        {"participant's properties, every write committed", true, "0"},
        {"participant's properties, committed by a period", true, "100"},
    };
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        const LoopbackProperties properties = {
            {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
            {"dds.data_writer.history.odbc_plugin.builtin.dsn", OdbcTestDatabase::sqliteDsn},
            {"dds.data_writer.history.odbc_plugin.builtin.checkpoint_period", c.period},
            {"dds.data_writer.history.odbc_plugin.builtin.ack_period", c.ackPeriod},
        };
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipant *participant = LoopbackParticipant_create(
            factory, TestDomain_for("OdbcHistoryProperties"), c.onParticipant ? properties : LoopbackProperties{});
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kType), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "OdbcHistoryProperties", kType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        MatchedCounts matched;
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &matched, [&](DDS_DataWriterQos &q) {
            q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            if (strcmp(c.ackPeriod, "0") != 0)
                q.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
            for (const auto &property : c.onParticipant ? LoopbackProperties{} : properties) {
                DDS_PropertyQosPolicyHelper_add_property(&q.property, property.first.c_str(), property.second.c_str(),
                                                         DDS_BOOLEAN_FALSE);
            }
        });
        EXPECT_NE(writer, nullptr) << "the writer over the database history was not made";
        if (writer != nullptr) {
            for (uint32_t n = 1; n <= 3; ++n) {
                EXPECT_EQ(DDS_RETCODE_OK, KeyedOctets_write(writer, "k", n));
            }
            /*
             * The writer's sample table, named after the suffix its row in WH holds. Chosen on the participant, the
             * database history holds its builtin writers' samples too, each in tables of their own.
             */
            const std::string suffixes = database.sqlite(OdbcTestDatabase::sqliteDsn, "SELECT trim(id) FROM WH");
            const auto counts = [&] {
                std::string text;
                for (size_t at = 0, end; (end = suffixes.find('\n', at)) != std::string::npos; at = end + 1) {
                    text += database.sqlite(OdbcTestDatabase::sqliteDsn,
                                            "SELECT COUNT(*) FROM WS" + suffixes.substr(at, end - at));
                }
                return text;
            };
            EXPECT_TRUE(KeyedOctets_eventually([&] { return ("\n" + counts()).find("\n3\n") != std::string::npos; }))
                << "rows per writer: " << counts();
        }
        LoopbackParticipant_deleteWith(factory, participant, publisher, nullptr, topic);
    }
}

} // namespace
} // namespace odbc_history_properties_test
