#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "LogCapture.h"
#include "ModelRandom.h"
#include "PoolProperty.h"
#include "reda/FastBufferPool.h"

/*
 * Random gets and returns on pools of random shapes, each step checked
 * against a model of the pool: its free stack (last returned, first handed
 * out; a fresh step's buffers in increasing address order), the count of
 * buffers made and the size of the next growth step. An initialize function
 * that fails on a chosen buffer makes whole steps fail, which must leave the
 * pool as it was. Every held buffer carries its own pattern, which no other
 * get or return may disturb.
 */
namespace {

struct Callbacks {
    int32_t bufferSize = 0;
    int calls = 0;
    int failAtCall = -1; /* the call that fails, counted from 0; -1: none */
    std::vector<void *> initialized;
    std::vector<void *> finalized;
};

const unsigned char INITIALIZED_MARK = 0x5C;

QELBool modelInitialize(void *buffer, void *parameter)
{
    Callbacks *callbacks = (Callbacks *)parameter;
    if (callbacks->calls++ == callbacks->failAtCall) {
        return QEL_FALSE;
    }
    memset(buffer, INITIALIZED_MARK, (size_t)callbacks->bufferSize);
    callbacks->initialized.push_back(buffer);
    return QEL_TRUE;
}

void modelFinalize(void *buffer, void *parameter)
{
    ((Callbacks *)parameter)->finalized.push_back(buffer);
}

/* The next step's size after a step of n buffers, as the growth rules give it. */
int32_t modelNextGrowth(const REDAFastBufferPoolProperty &property, int32_t count, int32_t n)
{
    int64_t s = 2 * (int64_t)n;
    if (property.growth.increment > 0 && s > property.growth.increment) {
        s = property.growth.increment;
    }
    if (property.growth.increment == 0 && !property.unboundedGrowth) {
        s = 0;
    }
    if (property.growth.maximal >= 0 && !property.unboundedGrowth) {
        if (count >= property.growth.maximal) {
            s = 0;
        } else if (property.growth.maximal - count < (3 * s) / 2) {
            s = property.growth.maximal - count;
        }
    }
    return (int32_t)s;
}

struct Held {
    int32_t size;       /* bytes the holder may use */
    unsigned char fill; /* what the holder wrote over them */
};

struct PoolModel {
    REDAFastBufferPoolProperty property;
    int32_t bufferSize = 0; /* rounded */
    int32_t alignment = 0;
    bool withCallbacks = false;
    int32_t count = 0;
    int32_t nextGrowth = 0;
    std::vector<void *> stack;               /* top last */
    std::map<void *, Held> held;             /* held by the test */
    std::map<void *, unsigned char> resting; /* what a returned buffer held when it went back */
};

REDAFastBufferPoolProperty randomProperty(std::mt19937 &random)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1 + (int32_t)modelPick(random, 5), -1, -1);
    switch (modelPick(random, 4)) {
    case 0:
        property.growth.increment = 0;
        property.growth.maximal = property.growth.initial;
        break;
    case 1:
        property.growth.increment = 1 + (int32_t)modelPick(random, 6);
        break;
    default:
        break;
    }
    if (property.growth.increment != 0 && modelPick(random, 3) != 0) {
        property.growth.maximal = property.growth.initial + (int32_t)modelPick(random, 40);
    }
    property.multiThreadedAccess = modelPick(random, 4) == 0 ? QEL_TRUE : QEL_FALSE;
    property.zeroBufferContent = modelPick(random, 3) == 0 ? QEL_TRUE : QEL_FALSE;
    property.unboundedGrowth = modelPick(random, 8) == 0 ? QEL_TRUE : QEL_FALSE;
    return property;
}

void checkAllHeld(const PoolModel &model)
{
    for (const auto &entry : model.held) {
        const unsigned char *bytes = (const unsigned char *)entry.first;
        for (int32_t i = 0; i < entry.second.size; ++i) {
            ASSERT_EQ(entry.second.fill, bytes[i]) << "held buffer " << entry.first << " byte " << i;
        }
    }
}

} // namespace

TEST(FastBufferPoolModel, RandomGetsAndReturnsFollowTheModel)
{
    std::mt19937 random(20261231u);
    LogCapture log; /* the refused sizes and failed steps log */
    unsigned char nextFill = 1;
    int failedSteps = 0;
    int exhausted = 0;
    for (int round = 0; round < 200; ++round) {
        PoolModel model;
        model.property = randomProperty(random);
        const int32_t askedSize = 1 + (int32_t)modelPick(random, 100);
        model.alignment = 1 << modelPick(random, 7);
        model.bufferSize = (askedSize + model.alignment - 1) / model.alignment * model.alignment;
        model.withCallbacks = !model.property.zeroBufferContent && modelPick(random, 2) == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << askedSize << " alignment "
                                        << model.alignment << " growth " << model.property.growth.initial << "/"
                                        << model.property.growth.maximal << "/" << model.property.growth.increment
                                        << " zero " << model.property.zeroBufferContent << " unbounded "
                                        << model.property.unboundedGrowth);
        Callbacks callbacks;
        callbacks.bufferSize = model.bufferSize;
        REDAFastBufferPool *pool =
            model.withCallbacks
                ? REDAFastBufferPool_newWithNotification(askedSize, model.alignment, modelInitialize, &callbacks,
                                                         modelFinalize, &callbacks, &model.property)
                : REDAFastBufferPool_new(askedSize, model.alignment, &model.property);
        ASSERT_NE(nullptr, pool);
        ASSERT_EQ(model.bufferSize, REDAFastBufferPool_getBufferSize(pool));

        /* Creation made the first step; its buffers are learnt from the first get. */
        bool pendingStep = true;
        int32_t pendingStepSize = model.property.growth.initial;
        model.count = pendingStepSize;
        model.nextGrowth = modelNextGrowth(model.property, model.count, pendingStepSize);

        for (int step = 0; step < 400; ++step) {
            const bool doGet = model.held.empty() || (model.held.size() < 48 && modelPick(random, 5) < 3);
            if (!doGet) {
                auto it = model.held.begin();
                std::advance(it, (long)modelPick(random, (uint32_t)model.held.size()));
                void *buffer = it->first;
                model.resting[buffer] = it->second.fill;
                model.held.erase(it);
                REDAFastBufferPool_returnBuffer(pool, buffer);
                model.stack.push_back(buffer);
            } else {
                /* -1 mostly; now and then a smaller size, the largest, one past it or a bad negative. */
                int32_t size = -1;
                bool refused = false;
                switch (modelPick(random, 10)) {
                case 0:
                    size = (int32_t)modelPick(random, (uint32_t)model.bufferSize + 1);
                    break;
                case 1:
                    size = model.bufferSize + 1 + (int32_t)modelPick(random, 8);
                    refused = true;
                    break;
                case 2:
                    size = -2 - (int32_t)modelPick(random, 5);
                    refused = true;
                    break;
                default:
                    break;
                }
                bool growthFails = false;
                if (!refused && model.stack.empty() && !pendingStep && model.nextGrowth > 0 && model.withCallbacks &&
                    modelPick(random, 4) == 0) {
                    /* One buffer of the coming step fails to initialize. */
                    growthFails = true;
                    callbacks.calls = 0;
                    callbacks.failAtCall = (int)modelPick(random, (uint32_t)model.nextGrowth);
                    callbacks.initialized.clear();
                    callbacks.finalized.clear();
                }
                const int32_t countBefore = model.count;
                void *buffer = REDAFastBufferPool_getBuffer(pool, size);
                callbacks.failAtCall = -1;
                if (refused) {
                    ASSERT_EQ(nullptr, buffer) << "size " << size;
                } else if (!model.stack.empty()) {
                    ASSERT_EQ(model.stack.back(), buffer);
                    model.stack.pop_back();
                } else if (pendingStep) {
                    ASSERT_NE(nullptr, buffer);
                    /* The rest of the step, first buffer on top. */
                    for (int32_t i = pendingStepSize - 1; i >= 1; --i) {
                        model.stack.push_back((char *)buffer + (size_t)i * (size_t)model.bufferSize);
                    }
                    pendingStep = false;
                } else if (model.nextGrowth <= 0) {
                    ASSERT_EQ(nullptr, buffer);
                    ++exhausted;
                } else if (growthFails) {
                    ASSERT_EQ(nullptr, buffer);
                    ++failedSteps;
                    /* The buffers made before the failing one are finalized, newest first. */
                    std::vector<void *> expected(callbacks.initialized.rbegin(), callbacks.initialized.rend());
                    ASSERT_EQ(expected, callbacks.finalized);
                } else {
                    ASSERT_NE(nullptr, buffer);
                    const int32_t n = model.nextGrowth;
                    model.count += n;
                    model.nextGrowth = modelNextGrowth(model.property, model.count, n);
                    for (int32_t i = n - 1; i >= 1; --i) {
                        model.stack.push_back((char *)buffer + (size_t)i * (size_t)model.bufferSize);
                    }
                }
                ASSERT_EQ(model.count, pool->bufferCount) << "step " << step;
                ASSERT_EQ(model.nextGrowth, pool->nextGrowth) << "step " << step;
                if (buffer != nullptr) {
                    ASSERT_EQ(0u, (uintptr_t)buffer % (uintptr_t)model.alignment);
                    ASSERT_EQ(0u, model.held.count(buffer)) << "a held buffer was handed out again";
                    const unsigned char *bytes = (const unsigned char *)buffer;
                    auto resting = model.resting.find(buffer);
                    for (int32_t i = 0; i < model.bufferSize; ++i) {
                        if (model.property.zeroBufferContent) {
                            ASSERT_EQ(0, bytes[i]) << i;
                        } else if (resting != model.resting.end()) {
                            ASSERT_EQ(resting->second, bytes[i]) << "a pooled buffer keeps what it held, byte " << i;
                        } else if (model.withCallbacks) {
                            ASSERT_EQ(INITIALIZED_MARK, bytes[i]) << i;
                        }
                    }
                    if (resting != model.resting.end()) {
                        model.resting.erase(resting);
                    }
                    /* The holder owns the whole buffer, whatever size it asked for. */
                    const unsigned char fill = nextFill++;
                    memset(buffer, fill, (size_t)model.bufferSize);
                    model.held[buffer] = {model.bufferSize, fill};
                } else {
                    ASSERT_EQ(countBefore, model.count);
                }
            }
            const int32_t onStack = pendingStep ? pendingStepSize : (int32_t)model.stack.size();
            ASSERT_EQ(onStack - 1, pool->freeTop) << "step " << step;
            if (step % 16 == 0) {
                checkAllHeld(model);
            }
        }
        checkAllHeld(model);

        /* Deleting finalizes what is on the stack, bottom up, and warns about buffers still held. */
        for (auto it = model.held.begin(); it != model.held.end() && modelPick(random, 2) == 0;) {
            REDAFastBufferPool_returnBuffer(pool, it->first);
            model.stack.push_back(it->first);
            it = model.held.erase(it);
        }
        callbacks.finalized.clear();
        log.clear();
        REDAFastBufferPool_delete(pool);
        if (model.withCallbacks) {
            EXPECT_EQ(model.stack, callbacks.finalized);
            EXPECT_EQ(!model.held.empty(), log.contains("!all buffers returned\n")) << log.output();
        } else {
            EXPECT_FALSE(log.contains("all buffers returned"));
        }
    }
    /* The seed reaches both kinds of exhaustion. */
    EXPECT_GT(failedSteps, 0);
    EXPECT_GT(exhausted, 0);
}

/*
 * A pool that allocates every buffer on demand: random gets of sizes up to
 * well past the buffer size and random returns, against a count of the
 * buffers held and the pool's maximal. Each return finalizes its buffer; a
 * failed initialization counts nothing.
 */
TEST(FastBufferPoolModel, DynamicAllocCountsHeldBuffersAgainstTheMaximal)
{
    std::mt19937 random(7031u);
    LogCapture log;
    int refusedAtLimit = 0;
    for (int round = 0; round < 40; ++round) {
        REDAFastBufferPoolProperty property =
            makePoolProperty(1, modelPick(random, 3) == 0 ? -1 : 1 + (int32_t)modelPick(random, 12), -1);
        property.dynamicAlloc = QEL_TRUE;
        property.multiThreadedAccess = modelPick(random, 2) == 0 ? QEL_TRUE : QEL_FALSE;
        property.unboundedGrowth = modelPick(random, 6) == 0 ? QEL_TRUE : QEL_FALSE;
        const bool withCallbacks = modelPick(random, 2) == 0;
        property.zeroBufferContent = !withCallbacks && modelPick(random, 2) == 0 ? QEL_TRUE : QEL_FALSE;
        const int32_t bufferSize = 8 + (int32_t)modelPick(random, 64);
        const int32_t alignment = 1 << modelPick(random, 7);
        const int32_t roundedSize = (bufferSize + alignment - 1) / alignment * alignment;
        SCOPED_TRACE(testing::Message() << "round " << round << " maximal " << property.growth.maximal);
        Callbacks callbacks;
        callbacks.bufferSize = 1; /* only the first byte is marked: a buffer may be as small as 1 byte */
        REDAFastBufferPool *pool =
            withCallbacks ? REDAFastBufferPool_newWithNotification(bufferSize, alignment, modelInitialize, &callbacks,
                                                                   modelFinalize, &callbacks, &property)
                          : REDAFastBufferPool_new(bufferSize, alignment, &property);
        ASSERT_NE(nullptr, pool);
        ASSERT_EQ(0, pool->bufferCount);
        const bool limited = property.growth.maximal >= 0 && !property.unboundedGrowth;
        std::map<void *, Held> held;
        unsigned char nextFill = 1;
        for (int step = 0; step < 200; ++step) {
            if (!held.empty() && (held.size() >= 32 || modelPick(random, 5) < 2)) {
                auto it = held.begin();
                std::advance(it, (long)modelPick(random, (uint32_t)held.size()));
                void *buffer = it->first;
                held.erase(it);
                callbacks.finalized.clear();
                REDAFastBufferPool_returnBuffer(pool, buffer);
                if (withCallbacks) {
                    ASSERT_EQ(std::vector<void *>{buffer}, callbacks.finalized);
                }
            } else {
                const int32_t size =
                    modelPick(random, 4) == 0 ? -1 : 1 + (int32_t)modelPick(random, (uint32_t)bufferSize * 3);
                const int32_t length = size < 0 ? roundedSize : size;
                const bool initFails = withCallbacks && modelPick(random, 6) == 0;
                callbacks.calls = 0;
                callbacks.failAtCall = initFails ? 0 : -1;
                void *buffer = REDAFastBufferPool_getBuffer(pool, size);
                callbacks.failAtCall = -1;
                const bool atLimit = limited && (int32_t)held.size() >= property.growth.maximal;
                if (atLimit || initFails) {
                    ASSERT_EQ(nullptr, buffer);
                    refusedAtLimit += atLimit ? 1 : 0;
                } else {
                    ASSERT_NE(nullptr, buffer);
                    ASSERT_EQ(0u, (uintptr_t)buffer % (uintptr_t)alignment);
                    const unsigned char *bytes = (const unsigned char *)buffer;
                    if (property.zeroBufferContent) {
                        for (int32_t i = 0; i < length; ++i) {
                            ASSERT_EQ(0, bytes[i]) << i;
                        }
                    } else if (withCallbacks) {
                        ASSERT_EQ(INITIALIZED_MARK, bytes[0]);
                    }
                    const unsigned char fill = nextFill++;
                    memset(buffer, fill, (size_t)length); /* ASan checks the buffer is that long */
                    held[buffer] = {length, fill};
                }
            }
            ASSERT_EQ((int32_t)held.size(), pool->bufferCount) << "step " << step;
        }
        PoolModel model;
        model.held = held;
        checkAllHeld(model);
        for (const auto &entry : held) {
            REDAFastBufferPool_returnBuffer(pool, entry.first);
        }
        EXPECT_EQ(0, pool->bufferCount);
        REDAFastBufferPool_delete(pool);
    }
    EXPECT_GT(refusedAtLimit, 0);
}
