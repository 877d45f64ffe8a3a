#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AdvLoggerFixture.h"

/*
 * Random sequences of device, print mask, context, worker and clock changes
 * and of log and debug prints, against a model of what each device must
 * receive: which devices, in which order, with which prefix and level.
 */

namespace {

const uint32_t LEVELS[] = {QEL_LOG_LEVEL_ERROR, QEL_LOG_LEVEL_WARNING, QEL_LOG_LEVEL_LOCAL, QEL_LOG_LEVEL_REMOTE,
                           QEL_LOG_LEVEL_PERIODIC};

const QELLogMessage CONTEXT_RECORDS[] = {
    {0x20f5100u, "D%04d"},   {0x20f5101u, "CREATE %s"},     {0x20f5102u, "%s(%X)"}, {0x20f5103u, "T=%s"},
    {0x20f5104u, "GET_QOS"}, {0x20f5105u, "LOOKUP_CF(%s)"}, {0x20f5106u, "%5s|%d"},
};

/* The entry's text as the record's format gives it. */
std::string ModelContext_entryText(size_t record, int32_t value, const std::string &name)
{
    char text[512];
    switch (record) {
    case 0:
        snprintf(text, sizeof(text), "D%04d", value);
        break;
    case 1:
        snprintf(text, sizeof(text), "CREATE %s", name.c_str());
        break;
    case 2:
        snprintf(text, sizeof(text), "%s(%X)", name.c_str(), (unsigned)value);
        break;
    case 3:
        snprintf(text, sizeof(text), "T=%s", name.c_str());
        break;
    case 4:
        snprintf(text, sizeof(text), "GET_QOS");
        break;
    case 5:
        snprintf(text, sizeof(text), "LOOKUP_CF(%s)", name.c_str());
        break;
    default:
        snprintf(text, sizeof(text), "%5s|%d", name.c_str(), value);
        break;
    }
    return text;
}

struct ModelContextEntry {
    size_t record;
    int32_t value;
    const char *name; /* kept alive by the test's name store */
};

/* A device that appends what it receives to the log shared by all devices. */
struct ModelDevice {
    ADVLOGLoggerDevice device;
    int id = 0;
    std::vector<std::string> *delivered = nullptr; /* "id level text" */
    std::mutex *lock = nullptr;                    /* for a device that threads share */
    int closes = 0;
    int inside = 0; /* 1: logs a line while it writes, 2: a debug print */

    static void write(ADVLOGLoggerDevice *device, REDAWorker *, const ADVLOGMessageInfo *message)
    {
        ModelDevice *self = static_cast<ModelDevice *>(device->data);
        {
            std::unique_lock<std::mutex> held;
            if (self->lock != nullptr) {
                held = std::unique_lock<std::mutex>(*self->lock);
            }
            self->delivered->push_back(std::to_string(self->id) + " " + std::to_string(message->level) + " " +
                                       message->text);
        }
        if (self->inside == 1) {
            static const QELLogMessage record = {0x2050f02u, "from inside %d\n"};
            QELLog_printMessage("ModelDevice_write", &record, self->id);
        } else if (self->inside == 2) {
            QELLog_debugPrint("debug from inside %d\n", self->id);
        }
    }
    static void close(ADVLOGLoggerDevice *device, REDAWorker *) { static_cast<ModelDevice *>(device->data)->closes++; }
};

/* What a slot holds in the model: nothing, a model device, or a built-in file device. */
struct ModelSlot {
    int device = -1;
    int file = -1;
    bool occupied() const { return device >= 0 || file >= 0; }
};

struct ModelFile {
    FILE *file = nullptr;
    int64_t capacity = 0;
    int64_t written = 0;
    std::string expected;
};

struct LoggerModel {
    ModelSlot global[ADVLOG_DEVICE_SLOT_COUNT];
    ModelSlot worker[ADVLOG_DEVICE_SLOT_COUNT];
    bool workerMgr = false;
    uint32_t workerMask = ADVLOG_PRINT_MASK_GLOBAL;
    uint32_t globalMask = ADVLOG_PRINT_MASK_DEFAULT;
    std::vector<ModelContextEntry> contexts;
    std::deque<std::string> queue; /* the worker's last errors and warnings */
    bool onWorker = false;
    std::string workerName = "tWorker";
    QELNtpTime now = {0, 0};
    std::vector<int> closes;
    std::vector<ModelFile> files;
    std::vector<std::string> delivered;
};

std::string Model_stamp(const QELNtpTime &time)
{
    uint32_t seconds = (uint32_t)time.sec;
    uint32_t microseconds = ADVLOGLogger_fractionToMicroseconds(time.frac);
    if (microseconds >= 1000000u) {
        microseconds -= 1000000u;
        ++seconds;
    }
    time_t calendar = (time_t)seconds;
    struct tm broken;
    gmtime_r(&calendar, &broken);
    char date[32];
    strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &broken);
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "[%s.%06u]", date, microseconds);
    return stamp;
}

std::string Model_contextText(const LoggerModel &model)
{
    std::string text;
    for (size_t i = 0; i < model.contexts.size(); ++i) {
        if (i > 0) {
            text += "|";
        }
        text += ModelContext_entryText(model.contexts[i].record, model.contexts[i].value, model.contexts[i].name);
    }
    if (text.size() > ADVLOG_CONTEXT_TEXT_SIZE - 1) {
        text.resize(ADVLOG_CONTEXT_TEXT_SIZE - 1);
    }
    return text;
}

std::string Model_message(const LoggerModel &model, uint32_t mask, const std::string &line)
{
    std::string prefix;
    if (mask & ADVLOG_PRINT_MASK_TIMESTAMP) {
        prefix += Model_stamp(model.now) + " ";
    }
    if (mask & ADVLOG_PRINT_MASK_THREAD) {
        prefix += model.onWorker ? model.workerName + " " : "<THREAD?> ";
    }
    if ((mask & ADVLOG_PRINT_MASK_CONTEXT) && model.onWorker && !model.contexts.empty()) {
        /* The context, its "[" and "] " and the line end stay within the prefix's 255 characters. */
        size_t room = ADVLOG_PREFIX_SIZE - 3 - prefix.size() - ((mask & ADVLOG_PRINT_MASK_NEWLINE) ? 3 : 0);
        if (room > 3) {
            std::string context = Model_contextText(model);
            if (context.size() >= room) {
                context = ".." + context.substr(context.size() - (room - 3));
            }
            prefix += "[" + context + "] ";
        }
    }
    if (mask & ADVLOG_PRINT_MASK_NEWLINE) {
        prefix += "\n  ";
    }
    std::string message = prefix + line;
    if (message.size() > ADVLOG_MESSAGE_TEXT_SIZE - 1) {
        message.resize(ADVLOG_MESSAGE_TEXT_SIZE - 1);
    }
    return message;
}

/* The line the print path makes of a text: cut to 1023 characters, one that fills them exactly loses its last. */
std::string Model_line(const std::string &text, bool *truncated)
{
    *truncated = text.size() >= 1023;
    if (text.size() == 1023) {
        return text.substr(0, 1022);
    }
    return text.size() > 1023 ? text.substr(0, 1023) : text;
}

void Model_deliver(LoggerModel *model, const ModelSlot *slots, uint32_t level, const std::string &message)
{
    for (int i = 0; i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
        if (slots[i].device >= 0) {
            model->delivered.push_back(std::to_string(slots[i].device) + " " + std::to_string(level) + " " + message);
        } else if (slots[i].file >= 0) {
            ModelFile &file = model->files[(size_t)slots[i].file];
            if (file.written + (int64_t)message.size() <= file.capacity) {
                file.written += (int64_t)message.size();
                file.expected += message;
            }
        }
    }
}

const ModelSlot *Model_outputSlots(const LoggerModel &model, bool workerManager)
{
    if (workerManager) {
        for (const ModelSlot &slot : model.worker) {
            if (slot.occupied()) {
                return model.worker;
            }
        }
    }
    return model.global;
}

/* One line through the installed print path, as a log site of the given level prints it. */
void Model_print(LoggerModel *model, const std::string &text, uint32_t level)
{
    bool truncated = false;
    std::string line = Model_line(text, &truncated);
    std::vector<std::string> printed;
    if (truncated) {
        printed.push_back("warning: string too long, truncated to 1024\n");
    }
    printed.push_back(line);
    uint32_t pending = level;
    if (model->onWorker) {
        model->workerMgr = true; /* the level hook makes it */
    }
    for (const std::string &each : printed) {
        if (model->onWorker) {
            uint32_t mask = model->workerMask == ADVLOG_PRINT_MASK_GLOBAL ? model->globalMask : model->workerMask;
            std::string message = Model_message(*model, mask, each);
            Model_deliver(model, Model_outputSlots(*model, true), pending, message);
            if (pending == QEL_LOG_LEVEL_ERROR || pending == QEL_LOG_LEVEL_WARNING) {
                model->queue.push_back(message);
                if (model->queue.size() > ADVLOG_MESSAGE_QUEUE_CAPACITY) {
                    model->queue.pop_front();
                }
            }
            pending = ADVLOG_LEVEL_NONE;
        } else {
            Model_deliver(model, model->global, ADVLOG_LEVEL_NONE, Model_message(*model, model->globalMask, each));
        }
    }
}

/* A debug print: the text unchanged, to the worker's existing manager or the global one. */
void Model_debugPrint(LoggerModel *model, const std::string &text)
{
    bool truncated = false;
    std::string line = Model_line(text, &truncated);
    bool workerManager = model->onWorker && model->workerMgr;
    const ModelSlot *slots = Model_outputSlots(*model, workerManager);
    if (truncated) {
        Model_deliver(model, slots, ADVLOG_LEVEL_NONE, "warning: string too long, truncated to 1024\n");
    }
    Model_deliver(model, slots, ADVLOG_LEVEL_NONE, line);
}

void Model_release(LoggerModel *model, ModelSlot *slot)
{
    if (slot->device >= 0) {
        model->closes[(size_t)slot->device]++;
    }
    *slot = ModelSlot{};
}

std::string Model_randomText(std::mt19937 &random)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789 %";
    int kind = std::uniform_int_distribution<int>(0, 19)(random);
    size_t length = kind == 0 ? std::uniform_int_distribution<size_t>(1015, 1100)(random)
                              : std::uniform_int_distribution<size_t>(0, 120)(random);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += LETTERS[std::uniform_int_distribution<size_t>(0, sizeof(LETTERS) - 2)(random)];
    }
    return text + "\n";
}

} // namespace

TEST_F(AdvLoggerTest, RandomChangesAndPrintsReachTheDevicesTheModelSays)
{
    static const int DEVICE_COUNT = 6;
    static const uint32_t MASKS[] = {0u,     0x100u, 0x200u, 0x400u,  0x800u, 0x512u,
                                     0xF00u, 0x700u, 0x600u, 0xFFFFu, 0x1000u};
    std::mt19937 random(61021u);
    LoggerModel model;
    model.closes.assign(DEVICE_COUNT, 0);
    std::vector<ModelDevice> devices(DEVICE_COUNT);
    std::vector<std::string> delivered;
    size_t checked = 0;
    for (int i = 0; i < DEVICE_COUNT; ++i) {
        ModelDevice &d = devices[(size_t)i];
        d.device = ADVLOGLoggerDevice{};
        d.device.kind = ADVLOG_DEVICE_KIND_USER_WRAPPER;
        d.device.write = &ModelDevice::write;
        d.device.close = &ModelDevice::close;
        d.device.data = &d;
        d.id = i;
        d.delivered = &delivered;
        d.inside = i == 4 ? 1 : (i == 5 ? 2 : 0);
    }
    std::deque<std::string> names; /* contexts keep their names by reference */
    ADVLOGLog_g_masks = {0u, 0u};  /* the refusals' own messages stay out of the stream */
    ADVLOGLogger_install();
    /* The devices leave their slots before they go, also when a step fails. */
    struct EmptySlots {
        REDAWorker *worker;
        ~EmptySlots()
        {
            for (int32_t i = 0; i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
                ADVLOGLogger_setDevice(i, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
                ADVLOGLogger_setDevice(i, nullptr, worker, ADVLOG_SCOPE_WORKER);
            }
        }
    } emptySlots{worker_};
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    for (int step = 0; step < 20000; ++step) {
        int op = pick(20);
        bool workerScope = pick(2) == 1;
        int slot = pick(12) - 1; /* -1 and 10 are refused */
        if (op < 3) {
            int id = pick(DEVICE_COUNT);
            int32_t scope = workerScope ? (pick(2) == 0 ? ADVLOG_SCOPE_WORKER : 2) : ADVLOG_SCOPE_GLOBAL;
            QELBool set = ADVLOGLogger_setDevice(slot, &devices[(size_t)id].device, worker_, scope);
            bool expected = slot >= 0 && slot <= ADVLOG_DEVICE_SLOT_MAX && (scope != 2 || model.workerMgr);
            ASSERT_EQ(set != QEL_FALSE, expected) << "step " << step;
            if (expected) {
                model.workerMgr = model.workerMgr || scope == ADVLOG_SCOPE_WORKER;
                ModelSlot *slots = scope == ADVLOG_SCOPE_GLOBAL ? model.global : model.worker;
                /* The device a slot already holds stays there, open. */
                if (slots[slot].device != id)
                    Model_release(&model, &slots[slot]);
                slots[slot].device = id;
            }
        } else if (op < 5) {
            int32_t scope = workerScope ? ADVLOG_SCOPE_WORKER : ADVLOG_SCOPE_GLOBAL;
            QELBool set = ADVLOGLogger_setDevice(slot, nullptr, worker_, scope);
            bool expected = slot >= 0 && slot <= ADVLOG_DEVICE_SLOT_MAX;
            ASSERT_EQ(set != QEL_FALSE, expected) << "step " << step;
            if (expected) {
                model.workerMgr = model.workerMgr || workerScope;
                Model_release(&model, &(workerScope ? model.worker : model.global)[slot]);
            }
        } else if (op == 5) {
            ModelFile file;
            file.file = tmpfile();
            ASSERT_NE(file.file, nullptr);
            file.capacity = std::uniform_int_distribution<int64_t>(50, 3000)(random);
            int32_t scope = workerScope ? ADVLOG_SCOPE_WORKER : ADVLOG_SCOPE_GLOBAL;
            ASSERT_TRUE(ADVLOGLogger_setDeviceBuiltinFile(file.file, (int32_t)file.capacity, worker_, scope));
            model.workerMgr = model.workerMgr || workerScope;
            ModelSlot *slots = workerScope ? model.worker : model.global;
            Model_release(&model, &slots[ADVLOG_BUILTIN_FILE_SLOT]);
            slots[ADVLOG_BUILTIN_FILE_SLOT].file = (int)model.files.size();
            model.files.push_back(file);
        } else if (op == 6) {
            uint32_t mask = MASKS[pick((int)(sizeof(MASKS) / sizeof(MASKS[0])))];
            ASSERT_TRUE(ADVLOGLogger_setPrintMask(mask, worker_, workerScope ? ADVLOG_SCOPE_WORKER : 0));
            if (workerScope) {
                model.workerMgr = true;
                model.workerMask = mask;
            } else {
                model.globalMask = mask;
            }
        } else if (op < 9) {
            size_t record = (size_t)pick((int)(sizeof(CONTEXT_RECORDS) / sizeof(CONTEXT_RECORDS[0])));
            int32_t value = pick(100000) - 50000;
            names.push_back(Model_randomText(random).substr(0, (size_t)pick(90)));
            bool explicitWorker = pick(2) == 1;
            REDAWorker *entered = ADVLOGContext_enter(explicitWorker ? worker_ : nullptr, &CONTEXT_RECORDS[record],
                                                      value, names.back().c_str());
            bool pushed = (explicitWorker || model.onWorker) && model.contexts.size() < ADVLOG_CONTEXT_STACK_CAPACITY;
            EXPECT_EQ(entered, pushed ? worker_ : nullptr) << "step " << step;
            if (explicitWorker || model.onWorker) {
                model.workerMgr = true;
            }
            if (pushed) {
                model.contexts.push_back({record, value, names.back().c_str()});
            }
        } else if (op < 11) {
            int which = pick(3);
            const QELLogMessage *record = nullptr;
            size_t index = 0;
            if (which > 0) {
                index = (size_t)pick((int)(sizeof(CONTEXT_RECORDS) / sizeof(CONTEXT_RECORDS[0])));
                record = &CONTEXT_RECORDS[index];
            }
            QELBool left = ADVLOGContext_leave(worker_, record);
            bool expected = model.workerMgr && !model.contexts.empty() &&
                            (record == nullptr || model.contexts.back().record == index);
            EXPECT_EQ(left != QEL_FALSE, expected) << "step " << step;
            if (expected) {
                model.contexts.pop_back();
            }
        } else if (op == 11) {
            model.onWorker = !model.onWorker;
            setWorker(nullptr, model.onWorker ? worker_ : nullptr);
        } else if (op == 12) {
            model.now.sec = (int32_t)std::uniform_int_distribution<uint32_t>(0, 0x7FFFFFFEu)(random);
            model.now.frac = std::uniform_int_distribution<uint32_t>(0, 0xFFFFFFFFu)(random);
            clock_.now = model.now;
        } else if (op == 13) {
            std::string text = Model_randomText(random);
            QELLog_debugPrint("%s", text.c_str());
            Model_debugPrint(&model, text);
        } else {
            std::string text = Model_randomText(random);
            uint32_t level = LEVELS[pick(5)];
            logLine(text.c_str(), level);
            Model_print(&model, text, level);
        }
        ASSERT_EQ(delivered.size(), model.delivered.size()) << "step " << step;
        for (; checked < delivered.size(); ++checked) {
            ASSERT_EQ(delivered[checked], model.delivered[checked]) << "step " << step;
        }
    }
    EXPECT_GT(delivered.size(), 10000u);
    ADVLOGLogger_uninstall();
    for (int32_t i = 0; i < ADVLOG_DEVICE_SLOT_COUNT; ++i) {
        ADVLOGLogger_setDevice(i, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
        ADVLOGLogger_setDevice(i, nullptr, worker_, ADVLOG_SCOPE_WORKER);
        Model_release(&model, &model.global[i]);
        Model_release(&model, &model.worker[i]);
    }
    for (int i = 0; i < DEVICE_COUNT; ++i) {
        EXPECT_EQ(devices[(size_t)i].closes, model.closes[(size_t)i]) << "device " << i;
    }
    for (size_t i = 0; i < model.files.size(); ++i) {
        FILE *file = model.files[i].file;
        fflush(file);
        rewind(file);
        std::string text;
        char buffer[512];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
            text.append(buffer, count);
        }
        EXPECT_EQ(text, model.files[i].expected) << "file " << i;
        fclose(file);
    }
    ADVLOGLoggerMessageQueue *queue = ADVLOGLogger_getWorkerMessageQueue(worker_);
    ASSERT_NE(queue, nullptr);
    std::deque<std::string> kept;
    for (int32_t i = 0; i < queue->count; ++i) {
        kept.push_back(queue->messages[(queue->oldest + i) % queue->capacity].text);
    }
    EXPECT_EQ(kept, model.queue);
}

/* The entries of one source among what a device received, in the order received. */
static std::vector<std::string> Model_fromSource(const std::vector<std::string> &entries, const std::string &marker)
{
    std::vector<std::string> kept;
    for (const std::string &entry : entries) {
        if (entry.find(marker) != std::string::npos) {
            kept.push_back(entry);
        }
    }
    return kept;
}

/*
 * Threads with workers of their own print at once, each through its own
 * manager (its devices, mask and contexts) or the global devices, beside a
 * thread without a worker; one global device prints from inside its write.
 */
TEST_F(AdvLoggerTest, ThreadsPrintingAtOnceEachGetTheirOwnPrefixesAndDevices)
{
    static const int THREADS = 4;
    static const int LINES = 1000;
    static const int GLOBAL_ONE = THREADS;
    static const int GLOBAL_TWO = THREADS + 1;
    std::vector<ModelDevice> devices(THREADS + 2);
    std::vector<std::vector<std::string>> received(devices.size());
    std::mutex globalLock;
    for (size_t i = 0; i < devices.size(); ++i) {
        ModelDevice &d = devices[i];
        d.device = ADVLOGLoggerDevice{};
        d.device.kind = ADVLOG_DEVICE_KIND_USER_WRAPPER;
        d.device.write = &ModelDevice::write;
        d.device.close = &ModelDevice::close;
        d.device.data = &d;
        d.id = (int)i;
        d.delivered = &received[i];
        d.lock = i >= (size_t)THREADS ? &globalLock : nullptr;
    }
    devices[GLOBAL_TWO].inside = 1;
    ADVLOGLog_g_masks = {0u, 0u};
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &devices[GLOBAL_ONE].device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setDevice(8, &devices[GLOBAL_TWO].device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setPrintMask(0x700u, nullptr, ADVLOG_SCOPE_GLOBAL));
    clock_.now = {1709626150, 0x80000000u};

    static const uint32_t WORKER_MASKS[] = {0x600u, 0xFFFFu, 0xF00u, 0x400u};
    std::vector<REDAWorker *> workers;
    std::vector<LoggerModel> models(THREADS + 1);
    std::deque<std::string> names;
    for (int t = 0; t < THREADS; ++t) {
        std::string name = "tW" + std::to_string(t);
        workers.push_back(REDAWorkerFactory_createWorker(factory_, name.c_str()));
        ASSERT_NE(workers.back(), nullptr);
        LoggerModel &model = models[(size_t)t];
        model.onWorker = true;
        model.workerName = name;
        model.workerMgr = true;
        model.globalMask = 0x700u;
        model.now = clock_.now;
        model.global[1].device = GLOBAL_ONE;
        model.global[8].device = GLOBAL_TWO;
        ASSERT_TRUE(ADVLOGLogger_setPrintMask(WORKER_MASKS[t], workers.back(), ADVLOG_SCOPE_WORKER));
        model.workerMask = WORKER_MASKS[t];
        /* The last worker has no device of its own: its lines go to the global ones. */
        if (t < THREADS - 1) {
            int32_t slot = (t * 3) % ADVLOG_DEVICE_SLOT_COUNT;
            ASSERT_TRUE(ADVLOGLogger_setDevice(slot, &devices[(size_t)t].device, workers.back(), ADVLOG_SCOPE_WORKER));
            model.worker[slot].device = t;
        }
    }
    LoggerModel &unnamed = models[THREADS];
    unnamed.globalMask = 0x700u;
    unnamed.now = clock_.now;
    unnamed.global[1].device = GLOBAL_ONE;
    unnamed.global[8].device = GLOBAL_TWO;
    for (int t = 0; t < THREADS; ++t) {
        for (int c = 0; c < 3 + t; ++c) {
            names.push_back("ctx" + std::to_string(t) + "n" + std::to_string(c));
        }
    }
    ADVLOGLogger_install();

    auto body = [&](int t) {
        std::mt19937 random(900u + (uint32_t)t);
        LoggerModel &model = models[(size_t)t];
        std::string marker = "@src" + std::to_string(t) + "@";
        if (t < THREADS) {
            setWorker(nullptr, workers[(size_t)t]);
        }
        size_t nameBase = 0;
        for (int u = 0; u < t; ++u) {
            nameBase += 3 + (size_t)u;
        }
        size_t contextCount = t < THREADS ? 3 + (size_t)t : 0;
        for (int i = 0; i < LINES; ++i) {
            if (t < THREADS && i % 50 == 0) {
                /* Contexts come and go between lines. */
                if (!model.contexts.empty() && ADVLOGContext_leave(nullptr, nullptr)) {
                    model.contexts.pop_back();
                } else if (model.contexts.size() < contextCount) {
                    size_t record = model.contexts.size() % (sizeof(CONTEXT_RECORDS) / sizeof(CONTEXT_RECORDS[0]));
                    const char *name = names[nameBase + model.contexts.size()].c_str();
                    if (ADVLOGContext_enter(nullptr, &CONTEXT_RECORDS[record], i, name) != nullptr) {
                        model.contexts.push_back({record, i, name});
                    }
                }
            }
            std::string text = marker + std::to_string(i) + " " + Model_randomText(random);
            if (i % 7 == 6) {
                QELLog_debugPrint("%s", text.c_str());
                Model_debugPrint(&model, text);
            } else {
                uint32_t level = LEVELS[std::uniform_int_distribution<int>(0, 4)(random)];
                logLine(text.c_str(), level);
                Model_print(&model, text, level);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t <= THREADS; ++t) {
        threads.emplace_back(body, t);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    ADVLOGLogger_uninstall();

    for (int t = 0; t <= THREADS; ++t) {
        std::string marker = "@src" + std::to_string(t) + "@";
        for (size_t d = 0; d < devices.size(); ++d) {
            std::vector<std::string> expected;
            for (const std::string &entry : models[(size_t)t].delivered) {
                if (entry.compare(0, std::to_string(d).size() + 1, std::to_string(d) + " ") == 0) {
                    expected.push_back(entry);
                }
            }
            /* The truncation warnings of different threads look alike: only marked lines are compared. */
            EXPECT_EQ(Model_fromSource(received[d], marker), Model_fromSource(expected, marker))
                << "source " << t << " device " << d;
        }
    }
    for (const std::vector<std::string> &entries : received) {
        EXPECT_TRUE(Model_fromSource(entries, "from inside").empty());
    }
    for (int t = 0; t < THREADS; ++t) {
        ADVLOGLoggerMessageQueue *queue = ADVLOGLogger_getWorkerMessageQueue(workers[(size_t)t]);
        ASSERT_NE(queue, nullptr);
        std::deque<std::string> kept;
        for (int32_t i = 0; i < queue->count; ++i) {
            kept.push_back(queue->messages[(queue->oldest + i) % queue->capacity].text);
        }
        EXPECT_EQ(kept, models[(size_t)t].queue) << "worker " << t;
    }
    for (int32_t i = 0; i < ADVLOG_BUSY_TABLE_SIZE; ++i) {
        EXPECT_EQ(ADVLOGLogger_g_state.busy[i], 0) << i;
    }
    for (REDAWorker *worker : workers) {
        REDAWorkerFactory_destroyWorker(factory_, worker);
    }
    for (int t = 0; t < THREADS - 1; ++t) {
        EXPECT_EQ(devices[(size_t)t].closes, 1) << "device " << t;
    }
    ADVLOGLogger_setDevice(1, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_setDevice(8, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
}
