/*
 * A keyed reader that keeps its state in a database (unixODBC over the SQLite driver) and restores it: made again
 * after a restart, it knows what each virtual writer had delivered to it, so its writers' reliability windows start
 * after that and a redelivered sample is taken for the copy it is; ordered by source timestamp at TOPIC access, it
 * admits nothing older than the newest sample it had admitted. The same reader without a database starts afresh.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "support/OdbcTestDatabase.h"

namespace {

/* The connections a subscriber shares, with the one its readers' state is kept on. */
struct DurableStateDatabase {
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    PRESOdbcDatabaseConnection *connection = nullptr;

    DurableStateDatabase()
    {
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        if (group != nullptr) {
            connection = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, OdbcTestDatabase::sqliteDsn,
                                                                                  nullptr, nullptr, nullptr, nullptr);
        }
    }
    ~DurableStateDatabase() { PRESOdbcDatabaseConnectionGroup_delete(group); }
    DurableStateDatabase(const DurableStateDatabase &) = delete;
    DurableStateDatabase &operator=(const DurableStateDatabase &) = delete;
};

PRESCstReaderCollatorProperty DurableState_property()
{
    PRESCstReaderCollatorProperty p = CollatorFixture_property();
    p.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    p.history.kind = 1; /* KEEP_ALL */
    p.virtualWriterMode = 1;
    p.restoreState = QEL_TRUE;
    p.readerVirtualGuid = VirtualWriterFixture_guid(0x1C7u, 0x0102A0B0u);
    return p;
}

/* A reader made as the service makes it, its state kept on connection (null: none). */
std::unique_ptr<CollatorReceiveBench> DurableState_reader(const PRESCstReaderCollatorProperty &property,
                                                          PRESOdbcDatabaseConnection *connection)
{
    std::unique_ptr<CollatorReceiveBench> bench(new CollatorReceiveBench(property));
    if (bench->collator == nullptr || !PRESCstReaderCollator_createVirtualState(bench->collator, connection)) {
        return nullptr;
    }
    return bench;
}

/* The queue of a reliable writer; last: where its reliability window starts. */
PRESCstReaderCollatorRemoteWriterQueue *DurableState_writer(CollatorReceiveBench &bench, uint32_t id,
                                                            REDASequenceNumber *last)
{
    const MIGRtpsGuid guid = VirtualWriterFixture_guid(id, 0xEEu);
    const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
    int32_t reason = 0;
    return PRESCstReaderCollator_getRemoteWriterQueue(bench.collator, &reason, last, &guid, nullptr, nullptr, &lifespan,
                                                      0, 0, &name, PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr,
                                                      QEL_FALSE, 0, QEL_FALSE);
}

/* Sample sn of writer from, its key sn and its source time {sec, 0}; whether it was stored. */
bool DurableState_receive(CollatorReceiveBench &bench, PRESCstReaderCollatorRemoteWriterQueue *from, int64_t sn,
                          int32_t sec)
{
    COMMENDReceivedSample received = bench.data((uint8_t)sn, sn);
    received.sample.sourceTimestamp = {sec, 0};
    return bench.receive(from, received, sn).result != QEL_FALSE;
}

TEST(PRESCstReaderCollatorDurableState, ARestartedReaderStartsAfterWhatItHadTaken)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "state in the database" : "no database");
        DurableStateDatabase database;
        ASSERT_NE(nullptr, database.connection);
        PRESOdbcDatabaseConnection *connection = kept ? database.connection : nullptr;
        const PRESCstReaderCollatorProperty property = DurableState_property();
        {
            std::unique_ptr<CollatorReceiveBench> reader = DurableState_reader(property, connection);
            ASSERT_NE(nullptr, reader);
            REDASequenceNumber last = {7, 7};
            PRESCstReaderCollatorRemoteWriterQueue *writer = DurableState_writer(*reader, 1, &last);
            ASSERT_NE(nullptr, writer);
            EXPECT_EQ(0, REDASequenceNumber_toInt64(&last));
            for (int64_t sn = 1; sn <= 3; ++sn) {
                EXPECT_TRUE(DurableState_receive(*reader, writer, sn, (int32_t)sn));
            }
            EXPECT_EQ(3, reader->takeAll());
        }
        std::unique_ptr<CollatorReceiveBench> reader = DurableState_reader(property, connection);
        ASSERT_NE(nullptr, reader);
        REDASequenceNumber last = {7, 7};
        PRESCstReaderCollatorRemoteWriterQueue *writer = DurableState_writer(*reader, 1, &last);
        ASSERT_NE(nullptr, writer);
        EXPECT_EQ(kept ? 3 : 0, REDASequenceNumber_toInt64(&last));
        /* A durable writer delivers its history again, and one sample more. */
        for (int64_t sn = 1; sn <= 4; ++sn) {
            DurableState_receive(*reader, writer, sn, (int32_t)sn);
        }
        EXPECT_EQ(kept ? 1 : 4, reader->takeAll());
    }
}

TEST(PRESCstReaderCollatorDurableState, ARestartedReaderOrderedBySourceTimeAdmitsNothingOlderThanItHad)
{
    const struct {
        const char *name;
        int32_t accessScope;
        bool kept;
        int32_t taken; /* of the second writer's samples stamped 4 s and 6 s */
    } cases[] = {
        {"topic access, state in the database", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true, 1},
        {"topic access, no database", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DurableStateDatabase database;
        ASSERT_NE(nullptr, database.connection);
        PRESOdbcDatabaseConnection *connection = c.kept ? database.connection : nullptr;
        PRESCstReaderCollatorProperty property = DurableState_property();
        property.presentation.accessScope = c.accessScope;
        property.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
        property.destinationOrder.scope = 1; /* topic */
        {
            std::unique_ptr<CollatorReceiveBench> reader = DurableState_reader(property, connection);
            ASSERT_NE(nullptr, reader);
            REDASequenceNumber last;
            PRESCstReaderCollatorRemoteWriterQueue *writer = DurableState_writer(*reader, 1, &last);
            ASSERT_NE(nullptr, writer);
            EXPECT_TRUE(DurableState_receive(*reader, writer, 1, 5));
            EXPECT_EQ(1, reader->takeAll());
        }
        std::unique_ptr<CollatorReceiveBench> reader = DurableState_reader(property, connection);
        ASSERT_NE(nullptr, reader);
        /* Another writer, so no virtual writer's record rules its samples out. */
        REDASequenceNumber last;
        PRESCstReaderCollatorRemoteWriterQueue *writer = DurableState_writer(*reader, 2, &last);
        ASSERT_NE(nullptr, writer);
        DurableState_receive(*reader, writer, 1, 4);
        DurableState_receive(*reader, writer, 2, 6);
        EXPECT_EQ(c.taken, reader->takeAll());
    }
}

} // namespace
