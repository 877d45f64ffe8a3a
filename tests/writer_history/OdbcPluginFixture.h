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
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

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

/*
 * A database plug-in with its event thread on the system clock, a writer's
 * exclusive area, and the scripted driver manager ready (DBMS "SQLite" 3.39.3
 * unless a test says otherwise).
 */
class OdbcPluginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        OdbcTestDatabase::instance();
        factory_ = REDAWorkerFactory_new(8);
        worker_ = REDAWorkerFactory_createWorker(factory_, "writer");
        area_ = REDAWorkerFactory_createExclusiveArea(factory_, 10);
        otherArea_ = REDAWorkerFactory_createExclusiveArea(factory_, 10);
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
        if (plugin_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy(&plugin_->parent));
        }
        QELSystemClock_finalize(clock_);
        REDAWorkerFactory_destroyExclusiveArea(factory_, area_);
        REDAWorkerFactory_destroyExclusiveArea(factory_, otherArea_);
        REDAWorkerFactory_destroyWorker(factory_, worker_);
        REDAWorkerFactory_delete(factory_);
        dlclose(fake_);
    }
    static OdbcAttributes fakeAttributes() { return OdbcAttributes{{"dsn", "Fake"}, {"driver", QEL_ODBC_FAKE_PATH}}; }

    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *area_ = nullptr;
    REDAExclusiveArea *otherArea_ = nullptr;
    QELClock *clock_ = nullptr;
    WriterHistoryOdbcPlugin *plugin_ = nullptr;
    void *fake_ = nullptr;
    OdbcFakeScript *script_ = nullptr;
};

#endif
