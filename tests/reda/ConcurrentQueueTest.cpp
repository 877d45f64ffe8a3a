#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "LogCapture.h"
#include "reda/ConcurrentQueue.h"

namespace {

uint32_t word(const void *memory, int offset)
{
    uint32_t value;
    memcpy(&value, (const char *)memory + offset, sizeof(value));
    return value;
}

class ConcurrentQueueTest : public ::testing::Test {
protected:
    bool write(REDAConcurrentQueue *queue, const std::vector<unsigned char> &message, uint32_t writerWord = 7)
    {
        int32_t slot = -1;
        void *address = nullptr;
        if (!REDAConcurrentQueue_startWriteEA(queue, &slot, &address, (int32_t)message.size(), writerWord)) {
            return false;
        }
        memcpy(address, message.data(), message.size());
        REDAConcurrentQueue_commitWriteEA(queue, slot, (int32_t)message.size());
        return true;
    }
    std::vector<unsigned char> read(REDAConcurrentQueue *queue, int32_t *slot, void **address = nullptr)
    {
        void *where = nullptr;
        const int32_t size = REDAConcurrentQueue_startReadEA(queue, slot, &where, 9);
        if (address != nullptr) {
            *address = where;
        }
        return std::vector<unsigned char>((unsigned char *)where, (unsigned char *)where + size);
    }
    static std::vector<unsigned char> message(int size, unsigned char fill)
    {
        return std::vector<unsigned char>((size_t)size, fill);
    }

    alignas(8) unsigned char memory[1024] = {};
    REDAConcurrentQueue queue = {};
};

} // namespace

TEST_F(ConcurrentQueueTest, LayoutOfFourMessagesOfAtMostOneHundredBytes)
{
    EXPECT_EQ(336 + 10, REDAConcurrentQueue_getRequiredSize(100, 4, 10));
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    EXPECT_EQ(0, memcmp("CQ\x02\x00", memory, 4));
    const struct {
        int offset;
        uint32_t value;
    } header[] = {{0x04, 0},   {0x08, 824}, {0x0C, 0x30}, {0x10, 0x68}, {0x14, 0xA0}, {0x18, 0xC8},
                  {0x1C, 4},   {0x20, 688}, {0x24, 100},  {0x28, 4},    {0x2C, 0}};
    for (const auto &field : header) {
        EXPECT_EQ(field.value, word(memory, field.offset)) << "offset " << field.offset;
    }
    EXPECT_EQ(688, queue._desc._capacity);
    EXPECT_EQ(824, queue.dataSize);
    EXPECT_EQ(memory + 0xC8, queue.data);
}

TEST_F(ConcurrentQueueTest, CreationPreconditions)
{
    LogCapture log;
    EXPECT_FALSE(REDAConcurrentQueue_create(&queue, 4, 100, memory, 336));
    EXPECT_TRUE(log.contains("!precondition: memAddressNumBytes <= concurrentQueueOverhead"));
    EXPECT_FALSE(REDAConcurrentQueue_create(&queue, 4, 100, memory + 2, 1000));
    EXPECT_TRUE(log.contains("sizeof(struct REDAConcurrentQueueStructToDetermineAlignment)"));
    EXPECT_FALSE(REDAConcurrentQueue_create(&queue, 0, 100, memory, 1000));
    EXPECT_TRUE(log.contains("!precondition: messageCountMax <= 0"));
    EXPECT_FALSE(REDAConcurrentQueue_create(&queue, 4, 0, memory, 1000));
    EXPECT_TRUE(log.contains("!precondition: messageSizeMax <= 0"));

    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, -4, 100, memory, sizeof(memory)));
    EXPECT_EQ(1, memory[2]);
    EXPECT_EQ(4, queue._desc._messageCountMax);
}

TEST_F(ConcurrentQueueTest, AttachChecksSignatureVersionAndHeader)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    REDAConcurrentQueue other = {};
    ASSERT_TRUE(REDAConcurrentQueue_attach(&other, memory));
    EXPECT_EQ(queue.data, other.data);

    struct Row {
        int offset;
        unsigned char value;
        const char *message;
    };
    const Row rows[] = {
        {0, 'D', "attach. Queue has been unlinked."},
        {0, 'X', "attach. Invalid signature detected."},
        {2, 3, "attach. Incompatible major version. Expected 2 or 1, found 3."},
        {0x1C, 8, "attach. Incompatible integer representation."},
        {0x18, 0xD0, "attach. Inconsistent queue header."}, /* a data offset that does not match the count */
        {0x08, 0xFF, "attach. Inconsistent queue header."}, /* a data size larger than the memory */
    };
    for (const Row &row : rows) {
        unsigned char copy[sizeof(memory)];
        memcpy(copy, memory, sizeof(copy));
        alignas(8) unsigned char damaged[sizeof(memory)];
        memcpy(damaged, copy, sizeof(damaged));
        damaged[row.offset] = row.value;
        LogCapture log;
        EXPECT_FALSE(REDAConcurrentQueue_attach(&other, damaged)) << row.message;
        EXPECT_TRUE(log.contains(row.message)) << log.output();
    }
}

TEST_F(ConcurrentQueueTest, OneEntryStaysUnusedAndZeroSizeIsRefused)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(write(&queue, message(8, (unsigned char)i)));
    }
    EXPECT_FALSE(write(&queue, message(8, 9)));

    LogCapture log;
    EXPECT_FALSE(write(&queue, message(101, 1)));
    EXPECT_TRUE(log.contains("msgSize > q->_desc._messageSizeMax"));
    int32_t slot;
    void *address;
    EXPECT_FALSE(REDAConcurrentQueue_startWriteEA(&queue, &slot, &address, 0, 1));
    EXPECT_TRUE(log.contains("msgSize <= 0"));
}

TEST_F(ConcurrentQueueTest, MessagesComeOutInOrderAndSpaceReturnsInOrder)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    ASSERT_TRUE(write(&queue, message(100, 1)));
    ASSERT_TRUE(write(&queue, message(100, 2)));
    ASSERT_TRUE(write(&queue, message(100, 3)));
    int32_t slots[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(message(100, (unsigned char)(i + 1)), read(&queue, &slots[i]));
    }
    REDAConcurrentQueueState state;
    REDAConcurrentQueue_getState(&queue, &state);
    const uint32_t released = state.bytesReleased;
    REDAConcurrentQueue_finishReadEA(&queue, slots[1]);
    REDAConcurrentQueue_finishReadEA(&queue, slots[2]);
    REDAConcurrentQueue_getState(&queue, &state);
    EXPECT_EQ(released, state.bytesReleased);
    EXPECT_TRUE(state.releasePending);
    EXPECT_EQ(slots[0], state.releaseSlot);
    REDAConcurrentQueue_finishReadEA(&queue, slots[0]);
    REDAConcurrentQueue_getState(&queue, &state);
    EXPECT_EQ(released + 300u, state.bytesReleased);
    EXPECT_FALSE(state.releasePending);
}

TEST_F(ConcurrentQueueTest, AMessageThatDoesNotFitBeforeTheEndWrapsToTheStart)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 8, 100, memory, sizeof(memory)));
    /* 7 messages of 96 bytes fill 672 of the data area; the eighth does not fit before its end. */
    const int32_t dataSize = queue.dataSize;
    int written = 0;
    int32_t slot;
    for (; (written + 1) * 96 <= dataSize - 96; ++written) {
        ASSERT_TRUE(write(&queue, message(96, (unsigned char)written)));
        read(&queue, &slot);
        REDAConcurrentQueue_finishReadEA(&queue, slot);
    }
    ASSERT_TRUE(write(&queue, message(96, 0xAB)));
    ASSERT_TRUE(write(&queue, message(96, 0xCD)));
    void *address = nullptr;
    EXPECT_EQ(message(96, 0xAB), read(&queue, &slot, &address));
    EXPECT_EQ(message(96, 0xCD), read(&queue, &slot, &address));
    EXPECT_EQ(queue.data, (unsigned char *)address);
}

TEST_F(ConcurrentQueueTest, UncommittedMessageBlocksTheReader)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    int32_t slot;
    void *address;
    ASSERT_TRUE(REDAConcurrentQueue_startWriteEA(&queue, &slot, &address, 10, 5));
    ASSERT_TRUE(write(&queue, message(10, 1)));
    int32_t readSlot;
    EXPECT_TRUE(read(&queue, &readSlot).empty());
    REDAConcurrentQueueState earlier, later;
    REDAConcurrentQueue_getState(&queue, &earlier);
    REDAConcurrentQueue_getState(&queue, &later);
    EXPECT_TRUE(later.writeInProgress);
    EXPECT_EQ(5u, later.readUserWord);
    EXPECT_TRUE(REDAConcurrentQueue_isSameState(&queue, &earlier, &later));
    REDAConcurrentQueue_commitWriteEA(&queue, slot, 10);
    REDAConcurrentQueue_getState(&queue, &later);
    EXPECT_FALSE(REDAConcurrentQueue_isSameState(&queue, &earlier, &later));
    REDAConcurrentQueue_drain(&queue, 3);
    REDAConcurrentQueue_getState(&queue, &later);
    EXPECT_FALSE(later.readReady);
    EXPECT_FALSE(later.releasePending);
    EXPECT_EQ(later.bytesWritten, later.bytesReleased);
}

TEST_F(ConcurrentQueueTest, InterruptedUpdatesAreRestoredFromTheBackup)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    ASSERT_TRUE(write(&queue, message(16, 1)));
    /* A writer that died after setting its flag and moving its fields. */
    uint32_t *state = (uint32_t *)(memory + 0x30);
    uint32_t *backup = (uint32_t *)(memory + 0x68);
    backup[2] = state[2];
    backup[6] = state[6];
    backup[9] = state[9];
    state[0] = 1;
    state[2] += 40;
    state[6] += 40;
    state[9] = 3;
    ASSERT_TRUE(write(&queue, message(16, 2)));
    EXPECT_EQ(0u, state[0]);
    EXPECT_EQ(32u, state[2]);
    int32_t slot;
    EXPECT_EQ(message(16, 1), read(&queue, &slot));
    EXPECT_EQ(message(16, 2), read(&queue, &slot));
}

/*
 * A reader that died just before clearing its flag, at the end of a release or of a read: the next reader goes back
 * to the state before that step, never to an older one, and every message is read once more at most and released.
 */
TEST_F(ConcurrentQueueTest, AReaderThatDiedInMidStepIsRestoredToThatStep)
{
    uint32_t *state = (uint32_t *)(memory + 0x30);
    for (bool diedInRelease : {true, false}) {
        SCOPED_TRACE(diedInRelease ? "release" : "read");
        memset(memory, 0, sizeof(memory));
        ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
        ASSERT_TRUE(write(&queue, message(16, 1)));
        ASSERT_TRUE(write(&queue, message(24, 2)));
        int32_t slot = -1;
        ASSERT_EQ(message(16, 1), read(&queue, &slot));
        REDAConcurrentQueue_finishReadEA(&queue, slot);
        if (diedInRelease) {
            state[1] = 1;
        } else {
            ASSERT_EQ(message(24, 2), read(&queue, &slot));
            state[1] = 1; /* its message was never handed on: it is read again */
        }
        ASSERT_EQ(message(24, 2), read(&queue, &slot));
        EXPECT_EQ(0u, state[1]);
        REDAConcurrentQueue_finishReadEA(&queue, slot);
        EXPECT_TRUE(read(&queue, &slot).empty());
        REDAConcurrentQueueState after;
        REDAConcurrentQueue_getState(&queue, &after);
        EXPECT_FALSE(after.releasePending);
        EXPECT_EQ(after.bytesWritten, after.bytesReleased);
        /* The space came back: the queue takes messages again. */
        ASSERT_TRUE(write(&queue, message(16, 3)));
        EXPECT_EQ(message(16, 3), read(&queue, &slot));
    }
}

TEST_F(ConcurrentQueueTest, CorruptedEntriesAreNotFollowed)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    ASSERT_TRUE(write(&queue, message(16, 1)));
    LogCapture log;
    uint32_t *entries = (uint32_t *)(memory + 0xA0);
    entries[0] = 5000; /* a committed length beyond the largest message */
    int32_t slot = -1;
    EXPECT_TRUE(read(&queue, &slot).empty());
    EXPECT_TRUE(log.contains("invalid message length"));
    entries[0] = 16;
    uint32_t *state = (uint32_t *)(memory + 0x30);
    state[5] = 4; /* a read offset that is not 8-aligned */
    EXPECT_TRUE(read(&queue, &slot).empty());
    EXPECT_TRUE(log.contains("invalid read offset"));
    state[5] = 0;
    state[8] = 77; /* a read slot past the entry table */
    EXPECT_TRUE(read(&queue, &slot).empty());
    EXPECT_TRUE(log.contains("invalid slot"));
}

/*
 * A release walks the released entries up to the read slot. With a read slot
 * past the entry table and every entry released, the walk once went round the
 * table for ever; the reader now refuses the state and returns.
 */
TEST_F(ConcurrentQueueTest, ReleaseWithAReadSlotPastTheTableReturns)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 4, 100, memory, sizeof(memory)));
    uint32_t *entries = (uint32_t *)(memory + 0xA0);
    for (int slot = 0; slot <= 4; ++slot) {
        entries[2 * slot] = (uint32_t)-16; /* released messages of 16 bytes */
    }
    uint32_t *state = (uint32_t *)(memory + 0x30);
    state[8] = 77;
    LogCapture log;
    REDAConcurrentQueue_finishReadEA(&queue, 0);
    EXPECT_TRUE(log.contains("invalid slot"));
    EXPECT_EQ(0u, state[3]); /* no bytes released */
    EXPECT_EQ(0u, state[1]); /* the reader is not left in mid-update */
}

TEST_F(ConcurrentQueueTest, TwoProcessesExchangeMessages)
{
    enum { MESSAGES = 500 };
    const size_t size = 4096;
    void *shared = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, shared);
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 8, 200, shared, (int32_t)size));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        REDAConcurrentQueue writer = {};
        if (!REDAConcurrentQueue_attach(&writer, shared)) {
            _exit(2);
        }
        for (int i = 0; i < MESSAGES; ++i) {
            const int32_t length = 1 + (i * 37) % 200;
            int32_t slot;
            void *address;
            long attempts = 0;
            while (!REDAConcurrentQueue_startWriteEA(&writer, &slot, &address, length, (uint32_t)i)) {
                if (++attempts > 50000000L) {
                    _exit(3);
                }
                usleep(10);
            }
            memset(address, (unsigned char)i, (size_t)length);
            REDAConcurrentQueue_commitWriteEA(&writer, slot, length);
        }
        _exit(0);
    }
    REDAConcurrentQueue reader = {};
    ASSERT_TRUE(REDAConcurrentQueue_attach(&reader, shared));
    int received = 0;
    bool intact = true;
    for (long attempts = 0; received < MESSAGES && attempts < 50000000L; ++attempts) {
        int32_t slot;
        void *address;
        const int32_t length = REDAConcurrentQueue_startReadEA(&reader, &slot, &address, 1);
        if (length == 0) {
            usleep(10);
            continue;
        }
        const int32_t expected = 1 + (received * 37) % 200;
        intact = intact && length == expected;
        for (int32_t j = 0; j < length && intact; ++j) {
            intact = ((unsigned char *)address)[j] == (unsigned char)received;
        }
        REDAConcurrentQueue_finishReadEA(&reader, slot);
        ++received;
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(MESSAGES, received);
    EXPECT_TRUE(intact);
    munmap(shared, size);
}

/*
 * A reader that died at the end of a release that gave back two slots is restored to before that release, so the
 * writers must not have taken those slots meanwhile: the restored reader gives them back again. Writers once used
 * the released slots at once; the restored walk then counted a reservation still being filled as released, and the
 * byte counts never agreed again.
 */
TEST_F(ConcurrentQueueTest, WritersKeepOffWhatADeadReaderWillGiveBackAgain)
{
    ASSERT_TRUE(REDAConcurrentQueue_create(&queue, 6, 100, memory, sizeof(memory)));
    ASSERT_TRUE(write(&queue, message(40, 1)));
    ASSERT_TRUE(write(&queue, message(16, 2)));
    ASSERT_TRUE(write(&queue, message(16, 3)));
    int32_t slots[3];
    for (int32_t &slot : slots) {
        read(&queue, &slot);
    }
    REDAConcurrentQueue_finishReadEA(&queue, slots[1]);
    REDAConcurrentQueue_finishReadEA(&queue, slots[0]); /* gives back both */
    uint32_t *state = (uint32_t *)(memory + 0x30);
    state[1] = 1; /* the reader died before clearing its flag */

    /* Writers go on until the queue is full; the last reservation is not committed yet. */
    std::vector<std::pair<int32_t, void *>> reserved;
    for (int i = 0; i < 8; ++i) {
        int32_t slot;
        void *address;
        if (!REDAConcurrentQueue_startWriteEA(&queue, &slot, &address, 24, 4)) {
            break;
        }
        memset(address, 10 + i, 24);
        reserved.emplace_back(slot, address);
    }
    ASSERT_GE(reserved.size(), 2u);
    for (size_t i = 0; i + 1 < reserved.size(); ++i) {
        REDAConcurrentQueue_commitWriteEA(&queue, reserved[i].first, 24);
    }

    /* A new reader takes over: it reads and releases everything committed. */
    REDAConcurrentQueue reader = {};
    ASSERT_TRUE(REDAConcurrentQueue_attach(&reader, memory));
    REDAConcurrentQueue_finishReadEA(&reader, slots[2]);
    for (size_t i = 0; i + 1 < reserved.size(); ++i) {
        int32_t slot;
        EXPECT_EQ(message(24, (unsigned char)(10 + i)), read(&reader, &slot));
        REDAConcurrentQueue_finishReadEA(&reader, slot);
    }
    REDAConcurrentQueueState state1;
    REDAConcurrentQueue_getState(&reader, &state1);
    EXPECT_EQ(24u, state1.bytesWritten - state1.bytesReleased) << "the reservation still held is counted";

    REDAConcurrentQueue_commitWriteEA(&queue, reserved.back().first, 24);
    int32_t slot;
    EXPECT_EQ(message(24, (unsigned char)(10 + reserved.size() - 1)), read(&reader, &slot));
    REDAConcurrentQueue_finishReadEA(&reader, slot);
    REDAConcurrentQueue_getState(&reader, &state1);
    EXPECT_EQ(state1.bytesWritten, state1.bytesReleased);
    EXPECT_EQ(state[6], state[4]); /* release offset caught up with the write offset */
}
