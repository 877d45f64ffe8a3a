#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ModelRandom.h"
#include "reda/ConcurrentQueue.h"

/*
 * Random reservations, commits, reads, releases in any order and drains on
 * queues of random shapes, in both layouts and both byte orders, each step
 * checked against a model that places every message by the wrap rule and
 * keeps the messages not yet given back in a deque. Besides the results,
 * the model checks the shared state block and the entry of every message
 * word by word, and the contents of every message when it is read.
 */
namespace {

unsigned char contentByte(uint32_t seed, int32_t index)
{
    return (unsigned char)(seed * 31u + (uint32_t)index * 7u + 1u);
}

enum class Stage { RESERVED, COMMITTED, READ, RELEASED };

struct Message {
    int32_t slot;
    int64_t offset; /* in the data area */
    int32_t size;
    uint32_t seed; /* of its contents */
    Stage stage;
    uint32_t user; /* the entry's user word */
};

/* The fields a reader step may change, as the step found them. */
struct ReaderFields {
    uint32_t bytesReleased = 0;
    uint32_t releaseOffset = 0;
    uint32_t readOffset = 0;
    int32_t releaseSlot = 0;
    int32_t readSlot = 0;
    size_t unread = 0;
};

struct QueueModel {
    int32_t count = 0;
    int32_t sizeMax = 0;
    int32_t capacity = 0;
    int32_t dataSize = 0;
    bool compatible = false;
    uint32_t bytesWritten = 0;
    uint32_t writeOffset = 0;
    int32_t writeSlot = 0;
    ReaderFields reader;
    std::deque<Message> held; /* from the release slot to the write slot */

    /* A reader that died in its last step: its fields as that step found them and the messages it gave back. */
    bool readerDead = false;
    ReaderFields backup;
    std::deque<Message> givenBack;
    long readInDeadStep = -1; /* index in held of the message that step read */

    int32_t next(int32_t slot) const { return slot == count ? 0 : slot + 1; }
    int64_t place(uint32_t offset, int32_t size) const
    {
        if (compatible) {
            return (int64_t)offset + size >= (int64_t)sizeMax + capacity ? 0 : offset;
        }
        return (((int64_t)offset + size + 7) & ~(int64_t)7) > dataSize ? 0 : offset;
    }
    static uint32_t end(int64_t offset, int32_t size) { return (uint32_t)((offset + size + 7) & ~(int64_t)7); }
    /* What the writers go by: what a dead reader gave back in its last step is not theirs until it is restored. */
    const ReaderFields &readerSeenByWriters() const { return readerDead ? backup : reader; }
    bool overlapsHeld(int64_t offset, int32_t size) const
    {
        for (const std::deque<Message> *messages : {readerDead ? &givenBack : &held, &held}) {
            for (const Message &message : *messages) {
                if (offset < message.offset + message.size && message.offset < offset + size) {
                    return true;
                }
            }
        }
        return false;
    }
    void beginReaderStep()
    {
        restoreReader();
        backup = reader;
        givenBack.clear();
    }
    /* The reader stops before clearing its flag: its next step starts from where this one began. */
    void killReader(bool inRead)
    {
        readerDead = true;
        readInDeadStep = inRead ? (long)backup.unread : -1;
    }
    void restoreReader()
    {
        if (!readerDead) {
            return;
        }
        reader = backup;
        /* Entries keep what the dead step wrote into them. */
        held.insert(held.begin(), givenBack.begin(), givenBack.end());
        givenBack.clear();
        if (readInDeadStep >= 0) {
            held[(size_t)readInDeadStep].stage = Stage::COMMITTED;
        }
        readerDead = false;
    }
    /* Gives back space from the release slot on, up to the first message still held by the reader. */
    void walk()
    {
        while (!held.empty() && held.front().stage == Stage::RELEASED) {
            const Message &front = held.front();
            reader.releaseOffset = end(front.offset, front.size);
            reader.bytesReleased += (uint32_t)front.size;
            reader.releaseSlot = next(reader.releaseSlot);
            givenBack.push_back(front);
            held.pop_front();
            --reader.unread;
        }
    }
};

uint32_t loadWord(const REDAConcurrentQueue &queue, const uint32_t *word)
{
    return queue.swapped ? __builtin_bswap32(*word) : *word;
}

void storeWord(const REDAConcurrentQueue &queue, uint32_t *word, uint32_t value)
{
    *word = queue.swapped ? __builtin_bswap32(value) : value;
}

void checkShared(const REDAConcurrentQueue &queue, const QueueModel &model)
{
    const struct {
        int index;
        uint32_t value;
        const char *name;
    } fields[] = {
        {0, 0, "writer updating"},
        {1, model.readerDead ? 1u : 0u, "reader updating"},
        {2, model.bytesWritten, "bytes written"},
        {3, model.reader.bytesReleased, "bytes released"},
        {4, model.reader.releaseOffset, "release offset"},
        {5, model.reader.readOffset, "read offset"},
        {6, model.writeOffset, "write offset"},
        {7, (uint32_t)model.reader.releaseSlot, "release slot"},
        {8, (uint32_t)model.reader.readSlot, "read slot"},
        {9, (uint32_t)model.writeSlot, "write slot"},
    };
    for (const auto &field : fields) {
        ASSERT_EQ(field.value, loadWord(queue, &queue.state[field.index])) << field.name;
    }
    const std::deque<Message> *parts[] = {&model.held, model.readerDead ? &model.givenBack : nullptr};
    for (const std::deque<Message> *part : parts) {
        for (size_t i = 0; part != nullptr && i < part->size(); ++i) {
            const Message &message = (*part)[i];
            const uint32_t *entry = queue.entries + 2 * message.slot;
            const bool positive = message.stage == Stage::COMMITTED || message.stage == Stage::READ;
            ASSERT_EQ(positive ? message.size : -message.size, (int32_t)loadWord(queue, &entry[0]))
                << "length of slot " << message.slot;
            ASSERT_EQ(message.user, loadWord(queue, &entry[1])) << "user word of slot " << message.slot;
        }
    }
}

void checkSnapshot(REDAConcurrentQueue *queue, const QueueModel &model)
{
    REDAConcurrentQueueState state;
    REDAConcurrentQueue_getState(queue, &state);
    ASSERT_EQ(model.bytesWritten, state.bytesWritten);
    ASSERT_EQ(model.reader.bytesReleased, state.bytesReleased);
    if (model.reader.unread < model.held.size()) {
        const Message &next = model.held[model.reader.unread];
        ASSERT_EQ(next.stage == Stage::COMMITTED, (bool)state.readReady);
        ASSERT_EQ(next.stage == Stage::RESERVED, (bool)state.writeInProgress);
        ASSERT_EQ(next.size, state.readSize);
        ASSERT_EQ(next.slot, state.readSlot);
        ASSERT_EQ(next.user, state.readUserWord);
    } else {
        ASSERT_FALSE(state.readReady);
        ASSERT_FALSE(state.writeInProgress);
        ASSERT_EQ(-1, state.readSlot);
    }
    if (model.reader.unread > 0) {
        const Message &oldest = model.held.front();
        ASSERT_TRUE(state.releasePending);
        ASSERT_EQ(oldest.size, state.releaseSize);
        ASSERT_EQ(oldest.slot, state.releaseSlot);
        ASSERT_EQ(oldest.user, state.releaseUserWord);
    } else {
        ASSERT_FALSE(state.releasePending);
        ASSERT_EQ(-1, state.releaseSlot);
    }
}

void checkContents(const REDAConcurrentQueue &queue, const Message &message, const void *address)
{
    ASSERT_EQ(queue.data + message.offset, (const unsigned char *)address) << "slot " << message.slot;
    const unsigned char *bytes = (const unsigned char *)address;
    for (int32_t i = 0; i < message.size; ++i) {
        ASSERT_EQ(contentByte(message.seed, i), bytes[i]) << "slot " << message.slot << " byte " << i;
    }
}

struct RoundCounts {
    int accepted = 0;
    int refusedFull = 0;
    int refusedOverlap = 0; /* the slot and byte counts had room, the data area had not */
    int wraps = 0;
    int outOfOrderReleases = 0;
    int writesWhileReaderDead = 0;
};

void runRound(std::mt19937 &random, bool compatible, bool swapped, bool countersNearWrap, RoundCounts *counts)
{
    QueueModel model;
    model.compatible = compatible;
    model.count = 1 + (int32_t)modelPick(random, 12);
    model.sizeMax = 1 + (int32_t)modelPick(random, 200);
    const int32_t overhead = REDAConcurrentQueue_getRequiredSize(model.sizeMax, model.count, 0);
    const int32_t memorySize =
        overhead + 1 + (int32_t)modelPick(random, (uint32_t)(model.count * (model.sizeMax + 8) + 64));
    SCOPED_TRACE(testing::Message() << "count " << model.count << " size " << model.sizeMax << " memory " << memorySize
                                    << (compatible ? " v1" : " v2") << (swapped ? " swapped" : ""));
    /* Exactly the queue's bytes, so that AddressSanitizer sees any access past them; garbage in the entries. */
    unsigned char *memory = (unsigned char *)malloc((size_t)memorySize);
    ASSERT_NE(nullptr, memory);
    for (int32_t i = 0; i < memorySize; ++i) {
        memory[i] = (unsigned char)random();
    }
    REDAConcurrentQueue writer = {};
    ASSERT_TRUE(REDAConcurrentQueue_create(&writer, compatible ? -model.count : model.count, model.sizeMax, memory,
                                           memorySize));
    if (swapped) {
        /* The same queue as a process of the other byte order lays it out. */
        uint32_t *header = (uint32_t *)memory;
        for (int i = 2; i < 12; ++i) {
            header[i] = __builtin_bswap32(header[i]);
        }
        header[1] = 0x01000000u;
    }
    REDAConcurrentQueue readers[2] = {};
    ASSERT_TRUE(REDAConcurrentQueue_attach(&writer, memory));
    ASSERT_TRUE(REDAConcurrentQueue_attach(&readers[0], memory));
    ASSERT_TRUE(REDAConcurrentQueue_attach(&readers[1], memory));
    ASSERT_EQ(swapped, (bool)writer.swapped);
    model.capacity = writer._desc._capacity;
    model.dataSize = writer.dataSize;
    ASSERT_EQ(memorySize - overhead, model.capacity);
    ASSERT_EQ(memorySize - 168 - 8 * model.count, model.dataSize);
    if (countersNearWrap) {
        /* Both byte counts a little below 2^32: they wrap during the round. */
        const uint32_t start = 0xFFFFFFFFu - modelPick(random, 2000);
        for (uint32_t *block : {writer.state, writer.backup}) {
            storeWord(writer, &block[2], start);
            storeWord(writer, &block[3], start);
        }
        model.bytesWritten = start;
        model.reader.bytesReleased = start;
    }

    std::vector<int32_t> pendingCommits;
    uint32_t nextSeed = modelPick(random, 1000);
    /* Reserves one message; mostly small ones, now and then the largest one or one too large. */
    auto reserve = [&](bool mayBeTooLarge) -> bool {
        int32_t size = 1 + (int32_t)modelPick(random, (uint32_t)model.sizeMax);
        if (modelPick(random, 8) == 0) {
            size = model.sizeMax;
        }
        const bool tooLarge = mayBeTooLarge && modelPick(random, 30) == 0;
        if (tooLarge) {
            size = model.sizeMax + 1 + (int32_t)modelPick(random, 10);
        }
        const uint32_t writerWord = random();
        int32_t slot = -1;
        void *address = nullptr;
        const bool accepted = REDAConcurrentQueue_startWriteEA(&writer, &slot, &address, size, writerWord);
        if (tooLarge) {
            EXPECT_FALSE(accepted);
            return false;
        }
        const ReaderFields &seen = model.readerSeenByWriters();
        const uint32_t used = model.bytesWritten - seen.bytesReleased;
        const bool full =
            model.next(model.writeSlot) == seen.releaseSlot || (int64_t)size > (int64_t)model.capacity - (int64_t)used;
        const int64_t offset = model.place(model.writeOffset, size);
        const bool overlap = !full && model.overlapsHeld(offset, size);
        EXPECT_EQ(!full && !overlap, accepted) << "size " << size << " at " << offset;
        counts->refusedFull += full ? 1 : 0;
        counts->refusedOverlap += overlap ? 1 : 0;
        if (!accepted) {
            return false;
        }
        ++counts->accepted;
        counts->wraps += (offset == 0 && model.writeOffset != 0) ? 1 : 0;
        counts->writesWhileReaderDead += model.readerDead ? 1 : 0;
        EXPECT_EQ(model.writeSlot, slot);
        EXPECT_EQ(writer.data + offset, (unsigned char *)address);
        if (::testing::Test::HasFailure()) {
            return false;
        }
        const uint32_t seed = nextSeed++;
        for (int32_t i = 0; i < size; ++i) {
            ((unsigned char *)address)[i] = contentByte(seed, i);
        }
        model.held.push_back({slot, offset, size, seed, Stage::RESERVED, writerWord});
        model.bytesWritten += (uint32_t)size;
        model.writeOffset = QueueModel::end(offset, size);
        model.writeSlot = model.next(model.writeSlot);
        pendingCommits.push_back(slot);
        return true;
    };

    for (int step = 0; step < 300 && !::testing::Test::HasFailure(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        REDAConcurrentQueue *reader = &readers[modelPick(random, 2)];
        const uint32_t choice = modelPick(random, 20);
        if (choice < 8) {
            const uint32_t before[3] = {model.bytesWritten, model.writeOffset, (uint32_t)model.writeSlot};
            if (reserve(true) && modelPick(random, 12) == 0) {
                /* The writer stops before clearing its flag: the next one puts its fields back first. */
                storeWord(writer, &writer.state[0], 1);
                model.held.pop_back();
                pendingCommits.pop_back();
                model.bytesWritten = before[0];
                model.writeOffset = before[1];
                model.writeSlot = (int32_t)before[2];
                reserve(false);
            }
        } else if (choice < 11 && !pendingCommits.empty()) {
            /* Writers may commit in any order. */
            const size_t index = modelPick(random, (uint32_t)pendingCommits.size());
            const int32_t slot = pendingCommits[index];
            pendingCommits.erase(pendingCommits.begin() + (long)index);
            for (Message &message : model.held) {
                if (message.slot == slot && message.stage == Stage::RESERVED) {
                    REDAConcurrentQueue_commitWriteEA(&writer, slot, message.size);
                    message.stage = Stage::COMMITTED;
                    message.user = 0;
                    break;
                }
            }
        } else if (choice < 15) {
            model.beginReaderStep();
            const uint32_t readerWord = random();
            int32_t slot = -1;
            void *address = nullptr;
            const int32_t size = REDAConcurrentQueue_startReadEA(reader, &slot, &address, readerWord);
            if (model.reader.unread < model.held.size() && model.held[model.reader.unread].stage == Stage::COMMITTED) {
                Message &message = model.held[model.reader.unread];
                ASSERT_EQ(message.size, size);
                ASSERT_EQ(message.slot, slot);
                checkContents(*reader, message, address);
                message.stage = Stage::READ;
                message.user = readerWord;
                model.reader.readOffset = QueueModel::end(message.offset, message.size);
                model.reader.readSlot = model.next(model.reader.readSlot);
                ++model.reader.unread;
                if (modelPick(random, 12) == 0) {
                    storeWord(writer, &writer.state[1], 1);
                    model.killReader(true);
                }
            } else {
                ASSERT_EQ(0, size);
            }
        } else if (choice < 19) {
            /* Release any message read and not yet released. */
            model.beginReaderStep();
            std::vector<size_t> readIndexes;
            for (size_t i = 0; i < model.reader.unread; ++i) {
                if (model.held[i].stage == Stage::READ) {
                    readIndexes.push_back(i);
                }
            }
            if (readIndexes.empty()) {
                REDAConcurrentQueueState ignored; /* a reader operation all the same: it restores a dead reader */
                REDAConcurrentQueue_getState(reader, &ignored);
            } else {
                const size_t index = readIndexes[modelPick(random, (uint32_t)readIndexes.size())];
                counts->outOfOrderReleases += index != 0 ? 1 : 0;
                Message &message = model.held[index];
                REDAConcurrentQueue_finishReadEA(reader, message.slot);
                message.stage = Stage::RELEASED;
                message.user = 0;
                model.walk();
                if (modelPick(random, 12) == 0) {
                    storeWord(writer, &writer.state[1], 1);
                    model.killReader(false);
                }
            }
        } else {
            /* Drain: everything read or committed before the first reservation not committed goes. */
            model.beginReaderStep();
            REDAConcurrentQueue_drain(reader, 77);
            for (size_t i = 0; i < model.held.size(); ++i) {
                Message &message = model.held[i];
                if (message.stage == Stage::RESERVED) {
                    break;
                }
                if (message.stage == Stage::COMMITTED) {
                    model.reader.readOffset = QueueModel::end(message.offset, message.size);
                    model.reader.readSlot = model.next(model.reader.readSlot);
                    ++model.reader.unread;
                }
                message.stage = Stage::RELEASED;
                message.user = 0;
            }
            model.walk();
        }
        checkShared(writer, model);
        if (!model.readerDead && !::testing::Test::HasFailure()) {
            /* A snapshot is a reader operation: it would restore a dead reader at once. */
            checkSnapshot(reader, model);
        }
    }
    free(memory);
}

} // namespace

TEST(ConcurrentQueueModel, RandomStepsFollowTheModel)
{
    std::mt19937 random(3123u);
    LogCapture log; /* the messages too large */
    RoundCounts counts[2];
    for (int round = 0; round < 240 && !HasFailure(); ++round) {
        const bool compatible = round % 2 == 1;
        runRound(random, compatible, round % 4 >= 2, round % 3 == 0, &counts[compatible ? 1 : 0]);
    }
    for (const RoundCounts &count : counts) {
        /* The seed reaches full queues, wraps and releases out of order. */
        EXPECT_GT(count.accepted, 1000);
        EXPECT_GT(count.refusedFull, 50);
        EXPECT_GT(count.wraps, 50);
        EXPECT_GT(count.outOfOrderReleases, 50);
        EXPECT_GT(count.writesWhileReaderDead, 20);
    }
    /*
     * The current layout's slack covers the rounding and the wrapped tails: its counts alone keep messages apart. The
     * older one's does not, and only the check against the oldest unreleased message keeps it from overwriting one.
     */
    EXPECT_EQ(0, counts[0].refusedOverlap);
    EXPECT_GT(counts[1].refusedOverlap, 0);
}

/*
 * A writer thread and a reader thread on one queue: the reader keeps up to
 * three messages read before releasing them in a random order, checks every
 * message's length and contents and sums them; at the end both sides' sums
 * agree and every byte written has been released.
 */
TEST(ConcurrentQueueModel, WriterAndReaderThreadsAgreeOnEveryMessage)
{
    for (const bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "v1" : "v2");
        const int32_t messages = 4000;
        const int32_t count = 6;
        const int32_t sizeMax = 120;
        const int32_t memorySize = REDAConcurrentQueue_getRequiredSize(sizeMax, count, 300);
        std::vector<uint64_t> memory((size_t)memorySize / 8 + 1);
        REDAConcurrentQueue queue = {};
        ASSERT_TRUE(
            REDAConcurrentQueue_create(&queue, compatible ? -count : count, sizeMax, memory.data(), memorySize));
        REDAConcurrentQueue readerQueue = {};
        ASSERT_TRUE(REDAConcurrentQueue_attach(&readerQueue, memory.data()));

        const long spinLimit = 200000000L; /* only a queue that stopped moving gets there */
        uint64_t writtenSum = 0;
        bool writerStuck = false;
        std::thread writer([&] {
            std::mt19937 random(11u);
            for (int32_t i = 0; i < messages && !writerStuck; ++i) {
                const int32_t size = 1 + (int32_t)modelPick(random, sizeMax);
                int32_t slot = -1;
                void *address = nullptr;
                for (long spins = 0; !REDAConcurrentQueue_startWriteEA(&queue, &slot, &address, size, (uint32_t)i);
                     ++spins) {
                    if (spins > spinLimit) {
                        writerStuck = true;
                        return;
                    }
                    std::this_thread::yield();
                }
                for (int32_t j = 0; j < size; ++j) {
                    const unsigned char byte = contentByte((uint32_t)i, j);
                    ((unsigned char *)address)[j] = byte;
                    writtenSum += byte;
                }
                REDAConcurrentQueue_commitWriteEA(&queue, slot, size);
            }
        });

        std::mt19937 sizes(11u);
        std::mt19937 random(12u);
        uint64_t readSum = 0;
        int32_t received = 0;
        int32_t damaged = 0;
        std::vector<int32_t> unreleased;
        for (long spins = 0; received < messages && spins <= spinLimit;) {
            int32_t slot = -1;
            void *address = nullptr;
            const int32_t size = REDAConcurrentQueue_startReadEA(&readerQueue, &slot, &address, 1);
            if (size == 0) {
                if (!unreleased.empty()) {
                    REDAConcurrentQueue_finishReadEA(&readerQueue, unreleased.back());
                    unreleased.pop_back();
                }
                ++spins;
                std::this_thread::yield();
                continue;
            }
            const int32_t expected = 1 + (int32_t)modelPick(sizes, sizeMax);
            damaged += size != expected ? 1 : 0;
            for (int32_t j = 0; j < size; ++j) {
                const unsigned char byte = ((const unsigned char *)address)[j];
                damaged += byte != contentByte((uint32_t)received, j) ? 1 : 0;
                readSum += byte;
            }
            ++received;
            unreleased.push_back(slot);
            if (unreleased.size() > modelPick(random, 3)) {
                const size_t index = modelPick(random, (uint32_t)unreleased.size());
                REDAConcurrentQueue_finishReadEA(&readerQueue, unreleased[index]);
                unreleased.erase(unreleased.begin() + (long)index);
            }
        }
        for (int32_t slot : unreleased) {
            REDAConcurrentQueue_finishReadEA(&readerQueue, slot);
        }
        writer.join();
        EXPECT_FALSE(writerStuck);
        EXPECT_EQ(messages, received);
        EXPECT_EQ(0, damaged);
        EXPECT_EQ(writtenSum, readSum);
        REDAConcurrentQueueState state;
        REDAConcurrentQueue_getState(&readerQueue, &state);
        EXPECT_EQ(state.bytesWritten, state.bytesReleased);
        EXPECT_FALSE(state.releasePending);
        EXPECT_FALSE(state.readReady);
    }
}
