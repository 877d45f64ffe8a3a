#ifndef QEL_TESTS_WRITER_HISTORY_ODBCPLUGINFIXTURE_H
#define QEL_TESTS_WRITER_HISTORY_ODBCPLUGINFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "osapi/SystemClock.h"
#include "pres/common/PropertyQosPolicy.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"
#include "support/ModuleLogCapture.h"
#include "support/OdbcFakeDriverManager.h"
#include "support/OdbcTestDatabase.h"
#include "support/WorkerDatabase.h"
#include "writer_history/TestSampleAllocator.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

using OdbcHistoryLog = ModuleLogCapture<&WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, false>;

/* Attributes as a plug-in receives them; the texts live as long as the object. */
class OdbcAttributes {
public:
    OdbcAttributes(std::initializer_list<std::pair<std::string, std::string>> entries) : texts_(entries) { rebuild(); }
    OdbcAttributes(const OdbcAttributes &other) : texts_(other.texts_) { rebuild(); }
    void set(const std::string &name, const std::string &value)
    {
        for (auto &entry : texts_) {
            if (entry.first == name) {
                entry.second = value;
                rebuild();
                return;
            }
        }
        texts_.emplace_back(name, value);
        rebuild();
    }
    const HUVA_WriterHistory_AttributeSeq *seq() const { return &seq_; }

private:
    void rebuild()
    {
        elements_.clear();
        for (const auto &entry : texts_) {
            elements_.push_back({entry.first.c_str(), entry.second.c_str()});
        }
        seq_.maximum = (int32_t)elements_.size();
        seq_.length = (int32_t)elements_.size();
        seq_.elements = elements_.empty() ? nullptr : elements_.data();
    }
    std::vector<std::pair<std::string, std::string>> texts_;
    std::vector<HUVA_WriterHistory_Attribute> elements_;
    HUVA_WriterHistory_AttributeSeq seq_ = {0, 0, nullptr};
};

/* What a writer's history needs for its tables: one encapsulation (id 1) of samples and keys. */
struct OdbcHistoryShape {
    QELBool keyless = QEL_FALSE;
    int32_t restore = 1;
    int32_t maxSamples = 1000;
    int32_t maxInstances = 200000;
    int32_t sampleSize = 1024;
    int32_t keySize = 16;
    int32_t protocolParameterSize = 64;
    uint32_t guidWord = 0x01020304u;
};

/*
 * A database plug-in with its event thread on the system clock, a writer's
 * exclusive area, and the scripted driver manager ready (DBMS "SQLite" 3.39.3
 * unless a test says otherwise).
 */
class OdbcPluginFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        OdbcTestDatabase::instance();
        openWorkerDatabase(8, "writer");
        factory_ = factory;
        worker_ = worker;
        area_ = createArea(10);
        otherArea_ = createArea(10);
        clock_ = QELSystemClock_init();
        HUVA_WriterHistory_Plugin *table = nullptr;
        ASSERT_EQ(0, HUVA_WriterHistory_OdbcPlugin_create(&table));
        plugin_ = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
        WriterHistoryOdbcPluginInitializeArg arg = {};
        arg.clock = clock_;
        arg.workerFactory = factory_;
        arg.worker = worker_;
        arg.threadProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        ASSERT_EQ(0, table->initialize(table, nullptr, &arg));
        /* Keeps the fake loaded so that its script survives the connections' unloading. */
        fake_ = dlopen(QEL_ODBC_FAKE_PATH, RTLD_NOW);
        ASSERT_NE(nullptr, fake_);
        script_ = OdbcFakeDriverManager_script(QEL_ODBC_FAKE_PATH);
        OdbcFakeScript_reset(script_, "SQLite", "3.39.3");
    }
    void TearDown() override
    {
        closeHistories();
        if (plugin_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy(&plugin_->parent));
        }
        QELSystemClock_finalize(clock_);
        closeWorkerDatabase();
        dlclose(fake_);
    }
    static OdbcAttributes fakeAttributes() { return OdbcAttributes{{"dsn", "Fake"}, {"driver", QEL_ODBC_FAKE_PATH}}; }
    /* A keyless writer's property of 100 samples of up to 64 octets, in the fixture's one encapsulation. */
    HUVA_WriterHistory_Property keylessProperty()
    {
        HUVA_WriterHistory_Property property;
        memset(&property, 0, sizeof(property));
        property.maxSamples = 100;
        property.maxInstances = 10;
        property.keyless = 1;
        property.sampleInfoSize = 16;
        property.encapsulationCount = 1;
        property.encapsulations = &encapsulation_;
        sampleSizes_[0] = {64, 8};
        keySizes_[0] = {0, 1};
        property.serializedSampleMaxSizes = sampleSizes_;
        property.serializedKeyMaxSizes = keySizes_;
        property.initialSn = {-1, 0xFFFFFFFFu};
        return property;
    }

    /*
     * A history record over a connection of the given attributes, as creation leaves it before its tables: the
     * general statement allocated on the autocommit connection. Null with a test failure when it cannot connect.
     */
    WriterHistoryOdbc *openHistory(const OdbcAttributes &attributes, const OdbcHistoryShape &shape = OdbcHistoryShape())
    {
        auto *history = new WriterHistoryOdbc();
        memset(history, 0, sizeof(*history));
        histories_.push_back(history);
        history->plugin = plugin_;
        history->restore = shape.restore;
        history->durSubMaxIntervals = 2048;
        history->databaseSampleBufferMaxSize = -1;
        HUVA_WriterHistory_Property &property = history->property;
        property.keyless = shape.keyless;
        property.maxSamples = shape.maxSamples;
        property.maxInstances = shape.maxInstances;
        property.sampleInfoSize = shape.protocolParameterSize;
        property.encapsulationCount = 1;
        property.encapsulations = &encapsulation_;
        encapsulation_.encapsulationId = 1;
        sampleSizes_[0] = {shape.sampleSize, 8};
        keySizes_[0] = {shape.keySize, 4};
        property.serializedSampleMaxSizes = sampleSizes_;
        property.serializedKeyMaxSizes = keySizes_;
        MIGRtpsGuid guid = {{shape.guidWord, 0x11u, 0x22u}, 0x33u};
        history->writerGuid = guid;
        WriterHistoryOdbcPlugin_guidToTableSuffix(&guid, history->tableSuffix);
        history->tableSuffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH] = '\0';
        if (!WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &history->connection, plugin_,
                                                              QEL_FALSE, area_)) {
            ADD_FAILURE() << "no connection";
            return nullptr;
        }
        if (history->connection->driver.SQLAllocStmt(history->connection->autocommitConnection, &history->hStmt) != 0) {
            ADD_FAILURE() << "no statement";
            return nullptr;
        }
        return history;
    }
    void closeHistory(WriterHistoryOdbc *history)
    {
        if (history->connection != nullptr) {
            DLDRIVEROdbc &driver = history->connection->driver;
            for (DLDRIVEROdbcHandle statement : {history->hStmt, history->updateWriterHistoryRowStmt}) {
                if (statement != nullptr) {
                    driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP);
                }
            }
            EXPECT_TRUE(
                WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, history->connection, QEL_FALSE, QEL_FALSE));
            history->connection = nullptr;
        }
    }
    void closeHistories()
    {
        for (WriterHistoryOdbc *history : histories_) {
            closeHistory(history);
            delete history;
        }
        histories_.clear();
    }

    using HistoryShape = OdbcHistoryShape;
    std::vector<WriterHistoryOdbc *> histories_;
    QELEncapsulationInfo encapsulation_ = {1, 0};
    HUVA_WriterHistory_BufferProperty sampleSizes_[1] = {};
    HUVA_WriterHistory_BufferProperty keySizes_[1] = {};

    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *area_ = nullptr;
    REDAExclusiveArea *otherArea_ = nullptr;
    QELClock *clock_ = nullptr;
    WriterHistoryOdbcPlugin *plugin_ = nullptr;
    void *fake_ = nullptr;
    OdbcFakeScript *script_ = nullptr;
};

/* Which real database a parameterised test runs on. */
enum class OdbcDatabaseKind { sqlite, postgres };

inline std::string OdbcDatabaseKind_name(const ::testing::TestParamInfo<OdbcDatabaseKind> &info)
{
    return info.param == OdbcDatabaseKind::sqlite ? "SQLite" : "PostgreSQL";
}

/*
 * Histories made through the plug-in on a real database (the test's
 * parameter, emptied first): a keyed topic of one encapsulation (samples of
 * up to 64 octets, keys of 16), 100 samples, 10 instances, keep all, no
 * deadline, any source-timestamp order, state in the database.
 */
class OdbcDatabaseHistoryTest : public OdbcPluginFixture, public ::testing::WithParamInterface<OdbcDatabaseKind> {
protected:
    void SetUp() override
    {
        OdbcPluginFixture::SetUp();
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
            database.resetPostgres();
            attributes_.set("dsn", OdbcTestDatabase::postgresDsn);
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
            attributes_.set("dsn", OdbcTestDatabase::sqliteDsn);
        }
        const QELNtpTime infinite = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        memset(&property_, 0, sizeof(property_));
        property_.maxSamples = 100;
        property_.initialSamples = 10;
        property_.maxInstances = 10;
        property_.initialInstances = 1;
        property_.maxSamplesPerInstance = -1;
        property_.historyKind = 1;
        property_.sampleInfoSize = 16;
        property_.sampleInfoAlignment = 4;
        property_.encapsulationCount = 1;
        property_.encapsulations = &encapsulation_;
        sampleSizes_[0] = {64, 8};
        keySizes_[0] = {16, 4};
        property_.serializedSampleMaxSizes = sampleSizes_;
        property_.serializedKeyMaxSizes = keySizes_;
        property_.initialSn = {-1, 0xFFFFFFFFu};
        property_.deadlinePeriod = infinite;
        property_.sourceTimestampTolerance = infinite;
        property_.autopurgeDisposedInstancesDelay = infinite;
        memset(&callbacks_, 0, sizeof(callbacks_));
        TestSampleAllocator_install(&callbacks_);
        guid_ = {{0x0A0B0C0Du, 0x01020304u, 2}, 0x000001C2u};
    }
    int32_t createHistory(WriterHistoryOdbc **history)
    {
        HUVA_WriterHistory_Handle handle = nullptr;
        int32_t result = plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr,
                                                        &guid_, attributes_.seq(), clock_, nullptr, area_);
        *history = static_cast<WriterHistoryOdbc *>(handle);
        return result;
    }
    /* What sqlite3 or psql prints for the SQL on the test's database. */
    std::string sql(const std::string &text) const
    {
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        return GetParam() == OdbcDatabaseKind::postgres ? database.psql(text)
                                                        : database.sqlite(OdbcTestDatabase::sqliteDsn, text);
    }
    /* A binary literal of the test's database. */
    static std::string blob(const std::string &hex)
    {
        return GetParam() == OdbcDatabaseKind::postgres ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
    }
    /* The suffix of the history's table names, which its writer's GUID gives. */
    std::string tableSuffix() const
    {
        char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {};
        WriterHistoryOdbcPlugin_guidToTableSuffix(&guid_, suffix);
        return suffix;
    }
    /* Makes the tables and leaves them, as a writer that ran before. */
    void makeTables()
    {
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, createHistory(&history));
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }

    OdbcAttributes attributes_{{"in_memory_state", "0"}};
    HUVA_WriterHistory_Property property_;
    HUVA_WriterHistory_Callbacks callbacks_;
    MIGRtpsGuid guid_;
};

/* One history of the test's property, destroyed after the test; instances told apart by the octet of their key. */
class OdbcOneHistoryTest : public OdbcDatabaseHistoryTest {
protected:
    void TearDown() override
    {
        if (history_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
        OdbcPluginFixture::TearDown();
    }
    void create() { ASSERT_EQ(0, createHistory(&history_)); }
    /* Adds a sample of the key's instance at the writer time; the add's loan is given straight back. */
    int32_t addSample(int32_t kind, int octet, QELNtpTime now = {100, 0}) { return addSample(kind, key(octet), now); }
    int32_t addSample(int32_t kind, HUVA_WriterHistory_InstanceHandle handle, QELNtpTime now = {100, 0})
    {
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        int32_t result = plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr,
                                                    history_, kind, &handle, nullptr, 0, &marker, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    }
    /* Destroys the history and empties the test's database, for the next case of a table. */
    void destroyAndResetDatabase()
    {
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
    /* Destroys the history and makes it again over the same tables, restoring them. */
    void reopen()
    {
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
        attributes_.set("restore", "1");
        create();
    }
    /* The protocol acknowledges every number below the given one. */
    void acknowledge(uint32_t below)
    {
        REDASequenceNumber sn = {0, below};
        int32_t reclaimed = 0;
        QELNtpTime now = {100, 0};
        ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                     nullptr, 0, &sn, &now));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    }
    /* The first key octet of each row of the writer's instance (WI) or sample (WS) table, in the given order. */
    std::string keyOctets(const char *table, const char *order) const
    {
        const std::string from = std::string(table) + history_->tableSuffix + " ORDER BY " + order;
        return GetParam() == OdbcDatabaseKind::postgres
                   ? sql("SELECT get_byte(instance_key_hash,0) FROM " + from)
                   : sql("SELECT unicode(substr(instance_key_hash,1,1)) FROM " + from);
    }
    static HUVA_WriterHistory_InstanceHandle key(int octet)
    {
        HUVA_WriterHistory_InstanceHandle handle;
        memset(&handle, 0, sizeof(handle));
        memset(handle.keyHash, octet, sizeof(handle.keyHash));
        handle.length = 16;
        return handle;
    }
    /* A key for more instances than one octet tells apart: its first four octets hold the number. */
    static HUVA_WriterHistory_InstanceHandle numberedKey(uint32_t number)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(0);
        memcpy(handle.keyHash, &number, sizeof(number));
        return handle;
    }

    WriterHistoryOdbc *history_ = nullptr;
};

#endif
