#ifndef QEL_TESTS_LOG_ADVLOGGERFIXTURE_H
#define QEL_TESTS_LOG_ADVLOGGERFIXTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "advlog/AdvLoggerI.h"
#include "reda/Worker.h"

/* A clock that always reads the time the test set. */
struct FixedClock {
    QELClock clock;
    QELNtpTime now;

    static QELBool getTime(QELClock *self, QELNtpTime *time)
    {
        *time = reinterpret_cast<FixedClock *>(self)->now;
        return QEL_TRUE;
    }
};

/* A device that keeps every message it is handed. */
struct RecordingDevice {
    ADVLOGLoggerDevice device;
    std::string name;
    std::vector<std::string> *order; /* shared log of "name:text" lines, in delivery order */
    std::vector<std::string> texts;
    std::vector<uint32_t> levels;
    int closes = 0;
    bool logInside = false;

    explicit RecordingDevice(const char *deviceName, std::vector<std::string> *sharedOrder = nullptr)
        : name(deviceName), order(sharedOrder)
    {
        device = ADVLOGLoggerDevice{};
        device.kind = ADVLOG_DEVICE_KIND_USER_WRAPPER;
        device.write = &RecordingDevice::write;
        device.close = &RecordingDevice::close;
        device.data = this;
    }
    /* A device leaving scope must not stay in a slot that the logger's teardown closes. */
    ~RecordingDevice()
    {
        ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_g_state.globalDeviceMgr;
        for (int32_t i = 0; mgr != nullptr && i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
            if (mgr->slots[i].number >= 0 && mgr->slots[i].device == &device) {
                ADVLOGLoggerDeviceMgr_removeDevice(mgr, i);
            }
        }
    }
    RecordingDevice(const RecordingDevice &) = delete;
    RecordingDevice &operator=(const RecordingDevice &) = delete;

    static void write(ADVLOGLoggerDevice *device, REDAWorker *, const ADVLOGMessageInfo *message)
    {
        RecordingDevice *self = static_cast<RecordingDevice *>(device->data);
        self->texts.push_back(message->text);
        self->levels.push_back(message->level);
        if (self->order != nullptr) {
            self->order->push_back(self->name + ":" + message->text);
        }
        if (self->logInside) {
            static const QELLogMessage inside = {0x2050f00u, "logged from inside a device\n"};
            QELLog_printMessage("RecordingDevice_write", &inside);
        }
    }
    static void close(ADVLOGLoggerDevice *device, REDAWorker *)
    {
        static_cast<RecordingDevice *>(device->data)->closes++;
    }
};

/*
 * The logger initialised over a worker factory with one worker that the test
 * thread uses; torn down after each test so every test starts afresh.
 */
class AdvLoggerTest : public ::testing::Test {
protected:
    static inline thread_local REDAWorker *currentWorker_ = nullptr;

    static void *getWorker(void *) { return currentWorker_; }
    static int32_t setWorker(void *, REDAWorker *worker)
    {
        currentWorker_ = worker;
        return 0;
    }

    void SetUp() override
    {
        clock_.clock = QELClock{};
        clock_.clock.getTime = &FixedClock::getTime;
        clock_.now = {0, 0};
        factory_ = REDAWorkerFactory_new(16);
        ASSERT_NE(factory_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(factory_, "tWorker");
        ASSERT_NE(worker_, nullptr);
        ADVLOGLoggerWorkerProvider provider = {&AdvLoggerTest::getWorker, &AdvLoggerTest::setWorker, nullptr};
        ASSERT_TRUE(ADVLOGLogger_init(factory_, &provider, &clock_.clock, nullptr));
        savedFormat_ = QELLog_g_printFormat;
        savedMasks_ = ADVLOGLog_g_masks;
        QELLog_g_printFormat = 0x02u;
    }

    void TearDown() override
    {
        ADVLOGLogger_uninstall();
        ADVLOGLogger_finalize(worker_);
        currentWorker_ = nullptr;
        REDAWorkerFactory_destroyWorker(factory_, worker_);
        REDAWorkerFactory_delete(factory_);
        QELLog_g_printFormat = savedFormat_;
        ADVLOGLog_g_masks = savedMasks_;
    }

    /* A line through the installed print path, as a log site would print it. */
    static void logLine(const char *text, uint32_t level = QEL_LOG_LEVEL_ERROR)
    {
        static const QELLogMessage record = {0x2050f01u, "%s"};
        if (QELLog_g_levelHook != nullptr) {
            QELLog_g_levelHook(level);
        }
        QELLog_printMessage(nullptr, &record, text);
    }

    FixedClock clock_;
    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    uint32_t savedFormat_ = 0;
    QELLogModuleMasks savedMasks_ = {};
};

#endif
