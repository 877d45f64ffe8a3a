#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "FactoryTestSupport.h"
#include "dds/factory/ThreadFactory.h"
#include "osapi/Semaphore.h"

namespace {

struct RunMark {
    int ran = 0;
    QELOsapiSemaphore *done = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ~RunMark() { QELOsapiSemaphore_delete(done); }
};

static void *markRan(void *parameter)
{
    RunMark *mark = static_cast<RunMark *>(parameter);
    mark->ran = 1;
    QELOsapiSemaphore_give(mark->done);
    return nullptr;
}

TEST(ThreadFactoryDefault, MakesPlatformThreadsFromSettings)
{
    DDS_ThreadFactory *factory = DDS_ThreadFactoryAdapter_createDefaultFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(factory->factory_data, nullptr);
    EXPECT_EQ(factory->create_thread, DDS_ThreadFactoryDefault_createThread);
    EXPECT_EQ(factory->delete_thread, DDS_ThreadFactoryDefault_deleteThread);

    DDS_ThreadSettings_t settings = DDS_THREAD_SETTINGS_DEFAULT;
    RunMark mark;
    QELOsapiThread *thread = factory->create_thread(factory->factory_data, "qTest", &settings, markRan, &mark);
    ASSERT_NE(thread, nullptr);
    /* The thread is detached: it tells us it ran. */
    ASSERT_EQ(QELOsapiSemaphore_take(mark.done, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(mark.ran, 1);
    factory->delete_thread(factory->factory_data, thread);
    DDS_ThreadSettings_t_finalize(&settings);
    DDS_ThreadFactoryAdapter_deleteDefaultFactory(factory);
}

TEST(ThreadFactoryDefault, RefusesMissingArguments)
{
    FactoryLogCapture log;
    DDS_ThreadSettings_t settings = DDS_THREAD_SETTINGS_DEFAULT;
    EXPECT_EQ(DDS_ThreadFactoryDefault_createThread(nullptr, "x", &settings, markRan, nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: factory_data\n"));
    int data = 0;
    EXPECT_EQ(DDS_ThreadFactoryDefault_createThread(&data, "x", nullptr, markRan, nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: settings\n"));
}

/* A user factory that records what it is asked for and makes no thread. */
struct Recorder {
    std::string name;
    DDS_UnsignedLong mask = 0;
    DDS_Long priority = 0;
    DDS_Long stackSize = 0;
    std::vector<DDS_Long> cpus;
    DDS_ThreadSettingsCpuRotationKind rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    QELOsapiThread *deleted = nullptr;
    QELOsapiThread made = {};
};

static QELOsapiThread *recordCreate(void *factoryData, const char *threadName, const DDS_ThreadSettings_t *settings,
                                    QELOsapiThreadOnSpawnedMethod, void *)
{
    Recorder *recorder = static_cast<Recorder *>(factoryData);
    recorder->name = threadName;
    recorder->mask = settings->mask;
    recorder->priority = settings->priority;
    recorder->stackSize = settings->stack_size;
    DDS_LongSeq *list = const_cast<DDS_LongSeq *>(&settings->cpu_list);
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(list); ++i) {
        recorder->cpus.push_back(DDS_LongSeq_get(list, i));
    }
    recorder->rotation = settings->cpu_rotation;
    return &recorder->made;
}

static void recordDelete(void *factoryData, QELOsapiThread *thread)
{
    static_cast<Recorder *>(factoryData)->deleted = thread;
}

TEST(ThreadFactoryAdapter, UserFactoryGetsSettingsWithCpuListRebuiltFromTheMask)
{
    Recorder recorder;
    const DDS_ThreadFactory user = {&recorder, recordCreate, recordDelete};
    DDS_ThreadFactoryAdapter *adapter = DDS_ThreadFactoryAdapter_fromThreadFactory(&user);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->platformFactory->userData, adapter);

    QELOsapiCpuBitmap cpus = {};
    cpus.bits[0] = (1u << 3) | (1u << 1);
    cpus.bits[2] = 1u; /* CPU 64 */
    cpus.rotate = 1;
    cpus.cpuCount = 3;
    QELOsapiThread *thread = QELOsapiThreadFactory_createThread(adapter->platformFactory, "qEvt001a", -2, 3, 65536,
                                                                &cpus, markRan, nullptr);
    EXPECT_EQ(thread, &recorder.made);
    EXPECT_EQ(recorder.name, "qEvt001a");
    EXPECT_EQ(recorder.mask, 3u);
    EXPECT_EQ(recorder.priority, -2);
    EXPECT_EQ(recorder.stackSize, 65536);
    EXPECT_EQ(recorder.cpus, (std::vector<DDS_Long>{1, 3, 64}));
    EXPECT_EQ(recorder.rotation, DDS_THREAD_SETTINGS_CPU_RR_ROTATION);

    QELOsapiThreadFactory_deleteThread(adapter->platformFactory, thread);
    EXPECT_EQ(recorder.deleted, &recorder.made);
    DDS_ThreadFactoryAdapter_delete(adapter);
}

}  // namespace
