/*
 * A reader that keeps its state in a database (its subscriber's connection to an SQLite data source through
 * unixODBC) between two of our participants over UDPv4 loopback: deleted and made again under the same virtual GUID,
 * it takes only what its TRANSIENT_LOCAL writer wrote since, on a keyed topic as on an unkeyed one. Without a data
 * source the new reader takes the writer's whole history again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"

namespace {

class TwoParticipantsDurableReaderState : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    void makeWriter(bool keyedTopic)
    {
        keyed = keyedTopic;
        makeDiscovering("TwoParticipantsDurableReaderState", "DurableStateOctets",
                        keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [](DDS_DataWriterQos &q) {
            q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        });
        ASSERT_NE(writer, nullptr);
    }

    /* The reader under its fixed virtual GUID, its state kept in the data source when one is named. */
    void makeReader(const char *dsn)
    {
        readerMatched.reset();
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [&](DDS_DataReaderQos &q) {
            q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            for (int b = 0; b < 16; ++b)
                q.protocol.virtual_guid.value[b] = (DDS_Octet)(0x50 + b);
            if (dsn != nullptr) {
                DDS_PropertyQosPolicyHelper_add_property(&q.property, "dds.data_reader.state.odbc.dsn", dsn,
                                                         DDS_BOOLEAN_FALSE);
            }
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader >= 1; }));
    }
    void deleteReader()
    {
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        reader = nullptr;
    }

    void write(uint32_t number)
    {
        ASSERT_EQ(keyed ? KeyedOctets_write(writer, keyOf(number), number) : UnkeyedOctets_write(writer, number),
                  DDS_RETCODE_OK)
            << number;
    }
    std::string keyOf(uint32_t number) const { return keyed ? (number % 2 == 0 ? "even" : "odd") : ""; }

    /* Every number taken until count came, and what came within a short while after. */
    std::vector<uint32_t> takeNumbers(size_t count)
    {
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, keyed, &took);
            return took.size() >= count;
        });
        KeyedOctets_pause(0.5);
        KeyedOctets_takeEither(reader, keyed, &took);
        std::vector<uint32_t> numbers;
        for (const auto &entry : KeyedOctets_numbersByKey(took))
            numbers.insert(numbers.end(), entry.second.begin(), entry.second.end());
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    bool keyed = true;
    MatchedCounts readerMatched;
    MatchedCounts writerMatched;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
};

TEST_F(TwoParticipantsDurableReaderState, AReaderMadeAgainTakesOnlyWhatItsWriterWroteSince)
{
    const struct {
        const char *name;
        bool keyed;
        bool kept;
    } cases[] = {
        {"keyed, state in the database", true, true},
        {"unkeyed, state in the database", false, true},
        {"keyed, no database", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        const char *dsn = c.kept ? OdbcTestDatabase::sqliteDsn : nullptr;
        ASSERT_NO_FATAL_FAILURE(makeWriter(c.keyed));
        ASSERT_NO_FATAL_FAILURE(makeReader(dsn));
        for (uint32_t number = 1; number <= 3; ++number)
            ASSERT_NO_FATAL_FAILURE(write(number));
        EXPECT_EQ(takeNumbers(3), (std::vector<uint32_t>{1, 2, 3}));
        ASSERT_NO_FATAL_FAILURE(deleteReader());
        ASSERT_NO_FATAL_FAILURE(write(4));
        ASSERT_NO_FATAL_FAILURE(makeReader(dsn));
        const std::vector<uint32_t> again = c.kept ? std::vector<uint32_t>{4} : std::vector<uint32_t>{1, 2, 3, 4};
        EXPECT_EQ(takeNumbers(again.size()), again);
    }
}

} // namespace
