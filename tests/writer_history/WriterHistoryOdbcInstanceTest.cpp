#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* A keyed writer's history on a real database; instances are told apart by the octet their key hash repeats. */
class WriterHistoryOdbcInstanceTest : public OdbcOneHistoryTest {
protected:
    int32_t registerKey(int octet, const QELNtpTime *sourceTimestamp = nullptr)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        QELNtpTime now = {100, 0};
        return plugin_->parent.register_instance(&plugin_->parent, history_, &handle, nullptr, sourceTimestamp, &now);
    }
    int32_t unregisterKey(int octet, const QELNtpTime *sourceTimestamp = nullptr)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        return plugin_->parent.unregister_instance(&plugin_->parent, history_, &handle, sourceTimestamp, nullptr);
    }
    /* The stored instances: the first key octet and the registered flag of each, in key order. */
    std::string rows() const
    {
        std::string table = "WI" + std::string(history_->tableSuffix);
        return GetParam() == OdbcDatabaseKind::postgres
                   ? sql("SELECT get_byte(instance_key_hash,0) || ':' || registered FROM " + table +
                         " ORDER BY instance_key_hash")
                   : sql("SELECT unicode(substr(instance_key_hash,1,1)) || ':' || registered FROM " + table +
                         " ORDER BY instance_key_hash");
    }
};

TEST_P(WriterHistoryOdbcInstanceTest, RegisterAndUnregisterKeepOneRowPerRegisteredKey)
{
    create();
    EXPECT_EQ(0, registerKey(7));
    EXPECT_EQ(0, registerKey(7));
    EXPECT_EQ(0, registerKey(3));
    EXPECT_EQ("3:1\n7:1\n", rows());
    EXPECT_EQ(2, history_->instanceCount);
    EXPECT_EQ(2, history_->registeredInstanceCount);

    EXPECT_EQ(6, unregisterKey(9));
    /* Nothing keeps the unregistered key: its row and its record go. */
    EXPECT_EQ(0, unregisterKey(7));
    EXPECT_EQ("3:1\n", rows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(1, history_->registeredInstanceCount);
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle seven = key(7);
    EXPECT_EQ(6, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &seven, 1));
    EXPECT_EQ(nullptr, found);

    /* A loaned instance loses its row at once but stays in memory until the loan comes back. */
    HUVA_WriterHistory_InstanceHandle three = key(3);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &three, 0));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(0, unregisterKey(3));
    EXPECT_EQ("", rows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(0, found->registered);
    int32_t removed = -1;
    EXPECT_EQ(0, plugin_->parent.return_instance_loan(&plugin_->parent, &removed, history_, found));
    EXPECT_EQ(1, removed);
    EXPECT_EQ(0, history_->instanceCount);
}

TEST_P(WriterHistoryOdbcInstanceTest, SourceTimestampsOlderThanTheToleranceAreRefused)
{
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 1;
    property_.sourceTimestampTolerance = {1, 0};
    create();
    const QELNtpTime ten = {10, 0};
    ASSERT_EQ(0, registerKey(1, &ten));
    struct Case {
        QELNtpTime timestamp;
        int32_t result;
    };
    /* The reference stays 10 s: a timestamp inside the tolerance does not move it. */
    const Case cases[] = {
        {{10, 0}, 0},
        {{9, 0}, 0},
        {{8, 0xFFFFFFFFu}, 8},
        {{5, 0}, 8},
    };
    for (const Case &c : cases) {
        OdbcHistoryLog log;
        EXPECT_EQ(c.result, registerKey(2, &c.timestamp)) << c.timestamp.sec;
        EXPECT_EQ(c.result == 8, log.contains("out of order\n")) << c.timestamp.sec;
        EXPECT_EQ(10, history_->lastSourceTimestamp.sec);
    }
    EXPECT_EQ("1:1\n2:1\n", rows());
}

TEST_P(WriterHistoryOdbcInstanceTest, WithInstanceScopeEachKeyIsOrderedAgainstItsOwnTimestamp)
{
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 0;
    property_.sourceTimestampTolerance = {1, 0};
    create();
    const QELNtpTime ten = {10, 0};
    ASSERT_EQ(0, registerKey(1, &ten));
    struct Case {
        bool unregister;
        int octet;
        QELNtpTime timestamp;
        int32_t result;
    };
    const Case cases[] = {
        /* Another key is not held back by key 1's timestamp. */
        {false, 2, {5, 0}, 0},
        /* Key 1 inside its tolerance, then older. */
        {false, 1, {9, 0}, 0},
        {false, 1, {8, 0}, 8},
        /* Key 2 by its own. */
        {false, 2, {4, 0}, 0},
        {false, 2, {3, 0xFFFFFFFFu}, 8},
        /* An unregistration is ordered the same way. */
        {true, 1, {8, 0}, 8},
        {true, 1, {12, 0}, 0},
    };
    for (const Case &c : cases) {
        const int32_t result = c.unregister ? unregisterKey(c.octet, &c.timestamp) : registerKey(c.octet, &c.timestamp);
        EXPECT_EQ(c.result, result) << c.unregister << " " << c.octet << " " << c.timestamp.sec;
    }
    EXPECT_EQ("2:1\n", rows());
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle two = key(2);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &two, 1));
    EXPECT_EQ(5, found->lastSourceTimestamp.sec);
}

/*
 * A key its sample keeps, registered again with a timestamp just inside the tolerance: the registration is taken,
 * but the key's newest timestamp stays 10 s, so that what comes later is still ordered against it.
 */
TEST_P(WriterHistoryOdbcInstanceTest, ARegistrationAgainInsideTheToleranceKeepsTheKeysNewestTimestamp)
{
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 0;
    property_.sourceTimestampTolerance = {1, 0};
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    create();
    const QELNtpTime ten = {10, 0};
    const QELNtpTime nineAndAHalf = {9, 0x80000000u};
    const QELNtpTime eightAndFiveEighths = {8, 0xA0000000u}; /* inside the tolerance of 9.5 s, not of 10 s */
    ASSERT_EQ(0, registerKey(1, &ten));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, unregisterKey(1, &ten));
    EXPECT_EQ("1:0\n", rows());
    EXPECT_EQ(0, registerKey(1, &nineAndAHalf));
    EXPECT_EQ("1:1\n", rows());
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle one = key(1);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &one, 1));
    EXPECT_EQ(10, found->lastSourceTimestamp.sec);
    EXPECT_EQ(0u, found->lastSourceTimestamp.frac);
    EXPECT_EQ(8, registerKey(1, &eightAndFiveEighths));
    EXPECT_EQ(8, unregisterKey(1, &eightAndFiveEighths));
    EXPECT_EQ("1:1\n", rows());
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcInstanceTest, AFullHistoryRefusesANewKey)
{
    property_.maxInstances = 2;
    create();
    ASSERT_EQ(0, registerKey(1));
    ASSERT_EQ(0, registerKey(2));
    OdbcHistoryLog log;
    EXPECT_EQ(5, registerKey(3));
    EXPECT_TRUE(log.contains("out of resources\n"));
    /* Known keys are still served. */
    EXPECT_EQ(0, registerKey(2));
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle one = key(1);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &one, 0));
    EXPECT_EQ(0, unregisterKey(1));
    log.clear();
    EXPECT_EQ(3, registerKey(3));
    EXPECT_TRUE(log.contains("writer history full\n"));
    EXPECT_EQ(0, plugin_->parent.return_instance_loan(&plugin_->parent, nullptr, history_, found));
    EXPECT_EQ(0, registerKey(3));
    EXPECT_EQ("2:1\n3:1\n", rows());
}

TEST_P(WriterHistoryOdbcInstanceTest, EvictedInstancesComeBackFromTheirRowsInKeyOrder)
{
    property_.maxInstances = 100;
    attributes_.set("instance_cache_max_size", "32");
    create();
    for (int octet = 40; octet >= 1; --octet) {
        ASSERT_EQ(0, registerKey(octet)) << octet;
    }
    EXPECT_EQ(32, history_->instanceCache.count);
    EXPECT_EQ(40, history_->instanceCount);
    /* An iteration from key 30 visits 30 to 40 once each, reading evicted ones back. */
    HUVA_WriterHistory_InstanceHandle from = key(30);
    ASSERT_EQ(0, plugin_->parent.begin_instance_iteration(&plugin_->parent, history_, &from, nullptr));
    std::string visited;
    for (;;) {
        HUVA_WriterHistory_Instance *instance = nullptr;
        ASSERT_EQ(0, plugin_->parent.next_instance(&plugin_->parent, &instance, history_));
        if (instance == nullptr) {
            break;
        }
        EXPECT_EQ(1, instance->registered);
        EXPECT_EQ(16u, instance->handle.length);
        visited += std::to_string(instance->handle.keyHash[0]) + ",";
    }
    EXPECT_EQ(0, plugin_->parent.end_instance_iteration(&plugin_->parent, history_));
    EXPECT_EQ("30,31,32,33,34,35,36,37,38,39,40,", visited);
    /* Every loan came back: unregistering the smallest key (evicted long ago) deletes its row. */
    EXPECT_EQ(0, unregisterKey(1));
    EXPECT_EQ(39, history_->instanceCount);
    EXPECT_EQ("39\n", sql("SELECT COUNT(*) FROM WI" + std::string(history_->tableSuffix)));
}

TEST_P(WriterHistoryOdbcInstanceTest, AKeyKeptBySamplesStoresEachRegistrationChangeAndARestartKeepsIt)
{
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    create();
    ASSERT_EQ(0, registerKey(7));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 7));
    /* Its sample keeps the unregistered key: the row stays, unregistered. */
    EXPECT_EQ(0, unregisterKey(7));
    EXPECT_EQ("7:0\n", rows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(0, history_->registeredInstanceCount);
    EXPECT_EQ(0, unregisterKey(7));
    EXPECT_EQ(0, history_->registeredInstanceCount);

    EXPECT_EQ(0, registerKey(7));
    EXPECT_EQ("7:1\n", rows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(1, history_->registeredInstanceCount);

    reopen();
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(1, history_->registeredInstanceCount);
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle seven = key(7);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &seven, 1));
    EXPECT_EQ(1, found->registered);
    EXPECT_EQ(0, unregisterKey(7));
    EXPECT_EQ("7:0\n", rows());

    reopen();
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_EQ(0, history_->registeredInstanceCount);
    ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &seven, 1));
    EXPECT_EQ(0, found->registered);
}

/* A write registers its unregistered key again, durable or not: the row says so and a restart keeps it. */
TEST_P(WriterHistoryOdbcInstanceTest, AWriteAfterTheUnregistrationRegistersTheRowAgain)
{
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    for (const char *inMemoryState : {"0", "1"}) {
        for (int32_t durable : {0, 1}) {
            SCOPED_TRACE(std::string("in memory ") + inMemoryState + ", durable " + std::to_string(durable));
            attributes_.set("in_memory_state", inMemoryState);
            attributes_.set("restore", "0");
            property_.durable = durable;
            create();
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 7));
            ASSERT_EQ(0, unregisterKey(7));
            EXPECT_EQ("7:0\n", rows());
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 7));
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            EXPECT_EQ("7:1\n", rows());
            EXPECT_EQ(1, history_->registeredInstanceCount);

            reopen();
            EXPECT_EQ(1, history_->instanceCount);
            EXPECT_EQ(1, history_->registeredInstanceCount);
            HUVA_WriterHistory_Instance *found = nullptr;
            HUVA_WriterHistory_InstanceHandle seven = key(7);
            ASSERT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &seven, 1));
            EXPECT_EQ(1, found->registered);
            EXPECT_FALSE(history_->error);
            destroyAndResetDatabase();
        }
    }
}

TEST_P(WriterHistoryOdbcInstanceTest, AnIterationReadsEvictedInstancesBackWithTheirSampleCounts)
{
    property_.maxInstances = 100;
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    attributes_.set("instance_cache_max_size", "32");
    create();
    for (int octet = 1; octet <= 40; ++octet) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet)) << octet;
        if (octet % 2 == 0) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet)) << octet;
        }
        while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
        }
    }
    ASSERT_EQ(32, history_->instanceCache.count);
    HUVA_WriterHistory_InstanceHandle from = key(1);
    ASSERT_EQ(0, plugin_->parent.begin_instance_iteration(&plugin_->parent, history_, &from, nullptr));
    int visits = 0;
    for (;;) {
        HUVA_WriterHistory_Instance *instance = nullptr;
        ASSERT_EQ(0, plugin_->parent.next_instance(&plugin_->parent, &instance, history_));
        if (instance == nullptr) {
            break;
        }
        ++visits;
        const int octet = instance->handle.keyHash[0];
        EXPECT_EQ(visits, octet);
        EXPECT_EQ(octet % 2 == 0 ? 2 : 1, reinterpret_cast<WriterHistoryOdbcInstance *>(instance)->sampleCount)
            << octet;
    }
    EXPECT_EQ(0, plugin_->parent.end_instance_iteration(&plugin_->parent, history_));
    EXPECT_EQ(40, visits);
    EXPECT_EQ(40, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

/* The driver's part: the key sample, a text here, becomes the instance's key data. */
int32_t WriterHistoryOdbcInstanceTest_keyFromText(const HUVA_WriterHistory_Callbacks *,
                                                  HUVA_WriterHistory_Instance *instance, int32_t initialize,
                                                  const void *keySample)
{
    if (initialize && keySample != nullptr) {
        const std::string &text = *static_cast<const std::string *>(keySample);
        memcpy(instance->keyData[0].pointer, text.data(), text.size());
        instance->keyData[0].length = (int32_t)text.size();
    }
    return 0;
}

/* The insert is prepared once: each row keeps the length of its own key data, shorter or longer than before. */
TEST_P(WriterHistoryOdbcInstanceTest, EachRowKeepsTheLengthOfItsOwnKeyData)
{
    callbacks_.initializeInstance = WriterHistoryOdbcInstanceTest_keyFromText;
    create();
    const std::string keys[] = {"mid", "longest!", "a"};
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        HUVA_WriterHistory_InstanceHandle handle = key(i + 1);
        QELNtpTime now = {100, 0};
        ASSERT_EQ(0, plugin_->parent.register_instance(&plugin_->parent, history_, &handle, &keys[i], nullptr, &now));
        expected += std::to_string(i + 1) + ":" + keys[i] + "\n";
    }
    const std::string table = "WI" + std::string(history_->tableSuffix);
    EXPECT_EQ(expected, GetParam() == OdbcDatabaseKind::postgres
                            ? sql("SELECT get_byte(instance_key_hash,0) || ':' || convert_from(key_data_1,'UTF8') "
                                  "FROM " +
                                  table + " ORDER BY instance_key_hash")
                            : sql("SELECT unicode(substr(instance_key_hash,1,1)) || ':' || CAST(key_data_1 AS TEXT) "
                                  "FROM " +
                                  table + " ORDER BY instance_key_hash"));
}

TEST_P(WriterHistoryOdbcInstanceTest, AKeylessHistoryHasOneInstanceWithoutARow)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    create();
    EXPECT_EQ(0, registerKey(0));
    EXPECT_EQ(0, registerKey(0));
    EXPECT_EQ(1, history_->instanceCount);
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle other = key(5);
    EXPECT_EQ(6, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &other, 1));
    ASSERT_EQ(0, plugin_->parent.begin_instance_iteration(&plugin_->parent, history_, nullptr, nullptr));
    int visits = 0;
    for (HUVA_WriterHistory_Instance *instance = nullptr;
         plugin_->parent.next_instance(&plugin_->parent, &instance, history_) == 0 && instance != nullptr;) {
        ++visits;
    }
    EXPECT_EQ(0, plugin_->parent.end_instance_iteration(&plugin_->parent, history_));
    EXPECT_EQ(1, visits);
    EXPECT_EQ(0, history_->odbcInstance->loanCount);
}

/*
 * The one instance of a keyless history is unregistered under its own key only. Without samples it goes, and a
 * registration makes it again; kept by its samples it stays unregistered, counted out once, and only its next write
 * registers it again.
 */
TEST_P(WriterHistoryOdbcInstanceTest, AKeylessHistorysInstanceIsUnregisteredAndRegisteredAgain)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        property_.keyless = 1;
        property_.maxInstances = 1;
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        create();
        EXPECT_EQ(6, unregisterKey(0)) << "nothing registered yet";
        ASSERT_EQ(0, registerKey(0));
        EXPECT_EQ(6, unregisterKey(5)) << "not the instance's key";
        EXPECT_EQ(1, history_->registeredInstanceCount);

        EXPECT_EQ(0, unregisterKey(0));
        EXPECT_EQ(0, history_->instanceCount);
        EXPECT_EQ(0, history_->registeredInstanceCount);
        ASSERT_EQ(0, registerKey(0));
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_EQ(1, history_->odbcInstance->parent.registered);

        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
        EXPECT_EQ(0, unregisterKey(0));
        EXPECT_EQ(1, history_->instanceCount) << "its sample keeps it";
        EXPECT_EQ(0, history_->odbcInstance->parent.registered);
        EXPECT_EQ(0, history_->registeredInstanceCount);
        EXPECT_EQ(0, unregisterKey(0));
        EXPECT_EQ(0, history_->registeredInstanceCount) << "counted out once";
        ASSERT_EQ(0, registerKey(0));
        EXPECT_EQ(0, history_->odbcInstance->parent.registered);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
        EXPECT_EQ(1, history_->odbcInstance->parent.registered);
        EXPECT_EQ(1, history_->registeredInstanceCount);
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcInstanceTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
