#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

/* A keyed writer's history whose row image is written to the sample table and read back. */
class WriterHistoryOdbcSampleTest : public OdbcDatabaseHistoryTest {
protected:
    void SetUp() override
    {
        OdbcDatabaseHistoryTest::SetUp();
        attributes_.set("database_sample_buffer_max_size", "8");
    }
    void TearDown() override
    {
        if (history_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        }
        OdbcPluginFixture::TearDown();
    }
    void create() { ASSERT_EQ(0, createHistory(&history_)); }
    std::string hex(const std::string &column) const
    {
        return GetParam() == OdbcDatabaseKind::postgres ? "upper(encode(" + column + ",'hex'))" : "hex(" + column + ")";
    }
    /* A new sample of the writer, in the cache, carrying payload bytes. */
    WriterHistoryOdbcSample *newSample(uint32_t sn, const std::string &payload)
    {
        HUVA_WriterHistory_InstanceHandle key;
        memset(&key, 0, sizeof(key));
        memset(key.keyHash, 0xAB, sizeof(key.keyHash));
        key.length = 16;
        const REDASequenceNumber number = {0, sn};
        const QELNtpTime source = {5, 1};
        const QELNtpTime written = {6, 2};
        HUVA_WriterHistory_RelatedIdentity related;
        memset(&related, 0, sizeof(related));
        related.sourceGuid = {{1, 2, 3}, 4};
        WriterHistoryOdbcSample *sample = nullptr;
        int marker = 0;
        EXPECT_EQ(0, WriterHistoryOdbcPlugin_sampleCacheAdd(&sample, history_, QEL_TRUE, 0, &marker, &key,
                                                            HUVA_WRITER_HISTORY_KIND_WRITE, &number, &source, &written,
                                                            nullptr, nullptr, nullptr, QEL_FALSE, 9, 3, &related));
        if (sample != nullptr) {
            memcpy(sample->parent.serializedData[0].buffer, payload.data(), payload.size());
            sample->parent.serializedData[0].length = (int32_t)payload.size();
            sample->sampleState = 1;
        }
        return sample;
    }
    bool insert(const WriterHistoryOdbcSample *sample)
    {
        return WriterHistoryOdbcPlugin_copyToODBCSample(history_, sample) &&
               WriterHistoryOdbc_executePrepared(history_, history_->insertSampleStmt, "test", "insert sample") &&
               WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    }

    WriterHistoryOdbc *history_ = nullptr;
};

TEST_P(WriterHistoryOdbcSampleTest, TheRowImageIsStoredWithTheDatabaseFormsAndReadBack)
{
    create();
    WriterHistoryOdbcSample *sample = newSample(7, "payload!");
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(1, history_->sampleCache.count);
    EXPECT_EQ(-1, sample->setFirstSn.high) << "outside a coherent set the first number is unset";
    EXPECT_EQ(-1, sample->parent.coherentSetSn.high) << "and the sample goes out in no coherent set";
    EXPECT_EQ(0xFFFFFFFFu, sample->parent.coherentSetSn.low);
    /* The driver builds a new sample's inline QoS in a buffer of the history's parameter pool. */
    EXPECT_EQ(nullptr, sample->parent.inlineQos);
    EXPECT_EQ(history_->protocolParameterPool, sample->parent.inlineQosPool);
    EXPECT_EQ(-1, sample->parent.trailingParameterEnd);
    ASSERT_TRUE(insert(sample));
    const std::string table = "WS" + std::string(history_->tableSuffix);
    EXPECT_EQ("7|-1|7|" + std::to_string((5LL << 32) | 1) + "|" + std::to_string((6LL << 32) | 2) + "|9|3|1|0|1\n",
              sql("SELECT sn,set_first_sn,virtual_sn,source_timestamp,writer_timestamp,priority,status_info_flags,"
                  "sample_state,is_appack,kind+1 FROM " +
                  table));
    /* GUID words in network order, the key hash's length big-endian, absent GUIDs null. */
    EXPECT_EQ("0A0B0C0D0102030400000002000001C2|ABABABABABABABABABABABABABABABAB00000010|7061796C6F616421|"
              "00000001000000020000000300000004||\n",
              sql("SELECT " + hex("virtual_guid") + "," + hex("instance_key_hash") + "," + hex("user_data_1") + "," +
                  hex("source_guid") + "," + hex("related_source_guid") + ",related_reader_guid FROM " + table));

    /* The changeable fields go back with the update. */
    sample->parent.flags = 3;
    sample->sampleState = 4;
    sample->isAppAck = 1;
    sample->deadline = {1, 0};
    ASSERT_TRUE(WriterHistoryOdbcPlugin_copyChangeableToODBCSample(history_, sample));
    ASSERT_TRUE(WriterHistoryOdbc_executePrepared(history_, history_->updateSampleStmt, "test", "update sample"));
    EXPECT_EQ("3|4|1|" + std::to_string(1LL << 32) + "\n",
              sql("SELECT flags,sample_state,is_appack,deadline FROM " + table));

    /* Read back by number, the row rebuilds the sample; who registered is never stored. */
    history_->targetSn = 7;
    QELBool found = QEL_FALSE;
    ASSERT_TRUE(WriterHistoryOdbc_fetchOne(history_, history_->findSampleStmt, &found, "test", "select", "fetch"));
    ASSERT_TRUE(found);
    ASSERT_TRUE(WriterHistoryOdbcPlugin_copySampleBigints(history_));
    WriterHistoryOdbcSample *read = nullptr;
    ASSERT_EQ(0, WriterHistoryOdbcPlugin_sampleCacheAdd(&read, history_, QEL_FALSE, 0, nullptr, nullptr, 0, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, QEL_TRUE, 0, 0,
                                                        nullptr));
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(read->inDatabase);
    EXPECT_EQ(7u, read->parent.sn.low);
    EXPECT_EQ(8, read->parent.serializedData[0].length);
    EXPECT_EQ(0, memcmp("payload!", read->parent.serializedData[0].buffer, 8));
    EXPECT_EQ(0, memcmp(&guid_, &read->virtualGuid, sizeof(guid_)));
    EXPECT_EQ(16u, read->parent.keyHash.length);
    EXPECT_EQ(0xABu, read->parent.keyHash.value[15]);
    EXPECT_EQ(4u, read->sourceGuid.objectId);
    EXPECT_EQ(3, read->parent.flags);
    EXPECT_EQ(-1, read->parent.coherentSetSn.high) << "read back, it is in no coherent set either";
    EXPECT_EQ(-1, read->parent.trailingParameterEnd) << "a row keeps no parameter the driver may cut off";
    EXPECT_EQ(history_->protocolParameterPool, read->parent.inlineQosPool);
    EXPECT_EQ(1, history_->sampleCache.count) << "a one-time read stays out of the cache";
    WriterHistoryOdbcPlugin_freeSample(history_, read);
}

/* Upper-case hex of text, as the databases print a binary column. */
std::string hexOf(const std::string &text)
{
    std::string out;
    char octet[3];
    for (unsigned char c : text) {
        snprintf(octet, sizeof(octet), "%02X", c);
        out += octet;
    }
    return out;
}

/*
 * The statements are prepared once and run for every sample: each row keeps the lengths of its own payload and
 * protocol parameters, shorter or longer than those of the rows before, also when the update changes them.
 */
TEST_P(WriterHistoryOdbcSampleTest, EachRowKeepsTheLengthsOfItsOwnPayloadAndParameters)
{
    create();
    const std::string table = "WS" + std::string(history_->tableSuffix);
    const std::string payloads[] = {"mid", "longest!", "a", "", "sixsix"};
    const std::string parameters[] = {"01234567", "0123", "", "0123456789AB", "012345"};
    std::string expected;
    uint32_t sn = 0;
    for (size_t i = 0; i < sizeof(payloads) / sizeof(payloads[0]); ++i) {
        WriterHistoryOdbcSample *sample = newSample(++sn, payloads[i]);
        ASSERT_NE(nullptr, sample);
        sample->parent.inlineQos = (char *)REDAFastBufferPool_getBuffer(history_->protocolParameterPool, -1);
        ASSERT_NE(nullptr, sample->parent.inlineQos);
        memcpy(sample->parent.inlineQos, parameters[i].data(), parameters[i].size());
        sample->parent.inlineQosLength = (int32_t)parameters[i].size();
        ASSERT_TRUE(insert(sample)) << sn;
        /* No payload and no parameters are stored as null. */
        expected += std::to_string(sn) + "|" + hexOf(payloads[i]) + "|" + hexOf(parameters[i]) + "\n";
    }
    EXPECT_EQ(expected, sql("SELECT sn," + hex("user_data_1") + "," + hex("protocol_parameters") + " FROM " + table +
                            " ORDER BY sn"));

    /* Updated, the first row's parameters grow and the second's shrink. */
    const std::pair<uint32_t, std::string> updates[] = {{1, "0123456789ABCDEF"}, {2, "01"}};
    for (const auto &update : updates) {
        void *found = nullptr;
        const REDASequenceNumber number = {0, update.first};
        ASSERT_TRUE(WriterHistoryOdbcCache_findNode(&found, &history_->sampleCache, &number));
        WriterHistoryOdbcSample *sample = static_cast<WriterHistoryOdbcSample *>(found);
        memcpy(sample->parent.inlineQos, update.second.data(), update.second.size());
        sample->parent.inlineQosLength = (int32_t)update.second.size();
        ASSERT_TRUE(WriterHistoryOdbcPlugin_copyChangeableToODBCSample(history_, sample));
        ASSERT_TRUE(WriterHistoryOdbc_executePrepared(history_, history_->updateSampleStmt, "test", "update sample"));
    }
    EXPECT_EQ("1|" + hexOf(updates[0].second) + "\n2|" + hexOf(updates[1].second) + "\n",
              sql("SELECT sn," + hex("protocol_parameters") + " FROM " + table + " WHERE sn < 3 ORDER BY sn"));
}

TEST_P(WriterHistoryOdbcSampleTest, ASampleAboveTheColumnIsRefusedWithItsReason)
{
    create();
    WriterHistoryOdbcSample *sample = newSample(1, "nine byte");
    ASSERT_NE(nullptr, sample);
    OdbcHistoryLog log;
    EXPECT_FALSE(WriterHistoryOdbcPlugin_copyToODBCSample(history_, sample));
    EXPECT_TRUE(log.contains("sample cannot be stored in database. Increase database_sample_buffer_max_size value\n"));
}

TEST_P(WriterHistoryOdbcSampleTest, AFullCacheEvictsTheOldestSampleNotOnLoan)
{
    attributes_.set("sample_cache_max_size", "2");
    create();
    WriterHistoryOdbcSample *first = newSample(1, "a");
    ASSERT_NE(nullptr, first);
    first->parent.loanCount = 1;
    ASSERT_NE(nullptr, newSample(2, "b"));
    ASSERT_NE(nullptr, newSample(3, "c"));
    EXPECT_EQ(2, history_->sampleCache.count);
    void *found = nullptr;
    const REDASequenceNumber one = {0, 1};
    const REDASequenceNumber two = {0, 2};
    EXPECT_TRUE(WriterHistoryOdbcCache_findNode(&found, &history_->sampleCache, &one));
    EXPECT_FALSE(WriterHistoryOdbcCache_findNode(&found, &history_->sampleCache, &two));
    first->parent.loanCount = 0;
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcSampleTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
