#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/Process.h"
#include "osapi/SharedMemory.h"
#include "reda/ConcurrentQueueI.h"
#include "support/Watchdog.h"
#include "transport/ShmemI.h"
#include "transport/ShmemTestSupport.h"
#include "transport/TransportLog.h"
#include "transport/UdpNamespaceSupport.h"

namespace {

std::string devShmPath(int (*name)(char *, size_t, uint32_t), uint32_t key)
{
    char buffer[128];
    name(buffer, sizeof(buffer), key);
    return std::string("/dev/shm") + buffer;
}

class ShmemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMasks_ = HUVA_Transport_Log_g_masks;
        HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
        HUVA_Transport_Shmem_Property_getDefault(&property_);
        privateKeys(&property_);
        receiver_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
        sender_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
        ASSERT_NE(nullptr, receiver_);
        ASSERT_NE(nullptr, sender_);
    }
    void TearDown() override
    {
        if (send_ != nullptr)
            sender_->destroy_sendresource_srEA(sender_, &send_);
        if (recv_ != nullptr)
            receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
        if (sender_ != nullptr)
            sender_->delete_plugin(sender_, nullptr);
        if (receiver_ != nullptr)
            receiver_->delete_plugin(receiver_, nullptr);
        HUVA_Transport_Log_g_masks = savedMasks_;
    }
    /* Both plug-ins made again, with property_ as the test has set it. */
    void remakePlugins()
    {
        receiver_->delete_plugin(receiver_, nullptr);
        sender_->delete_plugin(sender_, nullptr);
        receiver_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
        sender_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
        ASSERT_NE(nullptr, receiver_);
        ASSERT_NE(nullptr, sender_);
    }
    void openReceiver(int32_t port)
    {
        int32_t p = port;
        ASSERT_TRUE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &p, nullptr, 0));
        ASSERT_EQ(port, p);
    }
    QELBool sendText(const char *text)
    {
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), (char *)text};
        return sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr);
    }
    /* The file of the segment of the test's port. */
    std::string segmentPath() const
    {
        return devShmPath(QELOsapiSharedMemory_segmentName, HUVA_Transport_Shmem_segmentKey(&property_, port_));
    }
    /* Waits for a forked child; it must have exited by itself with status 0. */
    static ::testing::AssertionResult exitedCleanly(pid_t child)
    {
        if (child <= 0)
            return ::testing::AssertionFailure() << "fork failed";
        int status = -1;
        if (waitpid(child, &status, 0) != child)
            return ::testing::AssertionFailure() << "waitpid failed";
        if (!WIFEXITED(status))
            return ::testing::AssertionFailure() << "the child did not exit";
        if (WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the child exited with " << WEXITSTATUS(status);
        return ::testing::AssertionSuccess();
    }
    /* The id of a process that has ended: it names no process any more. */
    static pid_t endedProcess()
    {
        pid_t child = fork();
        if (child == 0)
            _exit(0);
        if (child > 0)
            waitpid(child, nullptr, 0);
        return child;
    }
    std::string receiveText()
    {
        HUVA_Transport_Message message;
        EXPECT_EQ(1, receiver_->receive_rEA(receiver_, &message, nullptr, &recv_, nullptr));
        if (message.buffer.length <= 0)
            return "";
        std::string text(message.buffer.pointer, (size_t)message.buffer.length);
        EXPECT_NE(-1, message.loanToken);
        receiver_->release_buffer_rEA(receiver_, &recv_, &message, nullptr);
        return text;
    }

    LogCapture capture_;
    QELLogModuleMasks savedMasks_ = {};
    HUVA_Transport_Shmem_Property_t property_;
    HUVA_Transport_Plugin *receiver_ = nullptr;
    HUVA_Transport_Plugin *sender_ = nullptr;
    HUVA_Transport_RecvResource_t recv_ = nullptr;
    HUVA_Transport_SendResource_t send_ = nullptr;
    uint8_t zero_[16] = {0};
    int32_t port_ = 7410;
};

TEST(ShmemKeysTest, DefaultKeysOfPort7410)
{
    HUVA_Transport_Shmem_Property_t p;
    HUVA_Transport_Shmem_Property_getDefault(&p);
    EXPECT_EQ(0x401CF2u, HUVA_Transport_Shmem_segmentKey(&p, 7410));
    EXPECT_EQ(0x801CF2u, HUVA_Transport_Shmem_semaphoreKey(&p, 7410));
    EXPECT_EQ(0xB01CF2u, HUVA_Transport_Shmem_mutexKey(&p, 7410));
    EXPECT_EQ(0x1000000, p.parent.classid);
    EXPECT_EQ(-96, p.parent.address_bit_count);
    EXPECT_EQ(65536, p.parent.message_size_max);
    EXPECT_EQ(1024, p.parent.gather_send_buffer_count_max);
    EXPECT_EQ(2u, p.parent.properties_bitmap);
}

TEST(ShmemKeysTest, CreationRefusesBadLimits)
{
    LogCapture capture;
    HUVA_Transport_Shmem_Property_t p;
    HUVA_Transport_Shmem_Property_getDefault(&p);
    p.receive_buffer_size = p.parent.message_size_max - 1;
    EXPECT_EQ(nullptr, HUVA_Transport_Shmem_newI(&p, nullptr));
    HUVA_Transport_Shmem_Property_getDefault(&p);
    p.received_message_count_max = 0;
    EXPECT_EQ(nullptr, HUVA_Transport_Shmem_newI(&p, nullptr));
}

/*
 * Limits whose port would need a segment past what a 32-bit size holds (a message count or a buffer given as the
 * largest 32-bit value, as a property past 32 bits reads) are refused when the plug-in is made, naming them: no port
 * of the plug-in could ever be opened. The largest segment that still fits is accepted.
 */
TEST(ShmemKeysTest, CreationRefusesLimitsPastTheLargestSegment)
{
    HUVA_Transport_Shmem_Property_t defaults;
    HUVA_Transport_Shmem_Property_getDefault(&defaults);
    /* The per-message overhead of the default property's queue besides its buffer, as the segment adds it up. */
    const int32_t overhead =
        (int32_t)(((int64_t)defaults.received_message_count_max * 15 + defaults.parent.message_size_max + 182) &
                  ~(int64_t)7);
    const struct {
        const char *name;
        int32_t receivedMessageCountMax;
        int32_t receiveBufferSize;
        bool made;
    } cases[] = {
        {"largest message count", INT32_MAX, defaults.receive_buffer_size, false},
        {"largest buffer", defaults.received_message_count_max, INT32_MAX, false},
        {"buffer one past the largest segment", defaults.received_message_count_max, INT32_MAX - 64 - overhead + 1,
         false},
        {"largest segment", defaults.received_message_count_max, INT32_MAX - 64 - overhead, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HUVA_Transport_Shmem_Property_t p = defaults;
        p.received_message_count_max = c.receivedMessageCountMax;
        p.receive_buffer_size = c.receiveBufferSize;
        LogCapture capture;
        HUVA_Transport_Plugin *plugin = HUVA_Transport_Shmem_newI(&p, nullptr);
        EXPECT_EQ(plugin != nullptr, c.made);
        if (!c.made) {
            EXPECT_NE(LogCapture::joined().find("received_message_count_max and receive_buffer_size"),
                      std::string::npos)
                << LogCapture::joined();
        }
        if (plugin != nullptr)
            plugin->delete_plugin(plugin, nullptr);
    }
}

TEST_F(ShmemTest, AGatherListIsCopiedOnceAndLentToTheReader)
{
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    char a[] = "RTPS";
    char b[] = "|shared|";
    char c[] = "memory";
    HUVA_Transport_Buffer parts[3] = {{4, a}, {8, b}, {6, c}};
    ASSERT_TRUE(sender_->send(sender_, &send_, zero_, port_, 0, parts, 3, nullptr));
    EXPECT_EQ("RTPS|shared|memory", receiveText());
    EXPECT_TRUE(sender_->share_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    EXPECT_FALSE(sender_->share_sendresource_srEA(sender_, &send_, zero_, port_ + 1, 0));
    EXPECT_TRUE(receiver_->share_recvresource_rrEA(receiver_, &recv_, port_, nullptr, 0));
    uint8_t group[16] = {0};
    group[12] = 239;
    EXPECT_FALSE(receiver_->share_recvresource_rrEA(receiver_, &recv_, port_, group, 0));
}

TEST_F(ShmemTest, ASenderBeforeItsReceiverAttachesOnALaterSend)
{
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    EXPECT_FALSE(sendText("too early"));
    openReceiver(port_);
    EXPECT_TRUE(sendText("on time"));
    EXPECT_EQ("on time", receiveText());
}

TEST_F(ShmemTest, AFullQueueDropsTheMessage)
{
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    int sent = 0;
    for (int i = 0; i < 20; ++i)
        sent += sendText("fill the queue") ? 1 : 0;
    EXPECT_EQ(property_.received_message_count_max, sent);
    EXPECT_EQ("fill the queue", receiveText());
    EXPECT_TRUE(sendText("room again"));
}

/*
 * Messages up to the largest the port takes, in one part or a gather list, arrive whole (the queue holds exactly one
 * of the largest, so each wraps); a larger one, or an empty one, is refused and nothing of it arrives.
 */
TEST_F(ShmemTest, MessagesUpToTheLargestArriveWholeAndLargerOnesAreRefused)
{
    const int32_t max = property_.parent.message_size_max;
    ASSERT_EQ(max, property_.receive_buffer_size);
    struct SizeCase {
        const char *name;
        std::vector<int32_t> parts;
        bool sent;
    };
    const SizeCase cases[] = {
        {"one byte", {1}, true},
        {"the largest less one", {max - 1}, true},
        {"the largest", {max}, true},
        {"the largest in three parts", {max / 2, max / 4, max - max / 2 - max / 4}, true},
        {"the largest again", {max}, true},
        {"one over the largest", {max + 1}, false},
        {"one over the largest in two parts", {max, 1}, false},
        {"nothing", {}, false},
        {"an empty part", {0}, false},
    };
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    int32_t number = 0;
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        int32_t total = 0;
        for (int32_t each : c.parts)
            total += each;
        std::string whole((size_t)total, '\0');
        for (int32_t i = 0; i < total; ++i)
            whole[(size_t)i] = (char)(i * 131 + number);
        std::vector<HUVA_Transport_Buffer> parts;
        int32_t at = 0;
        for (int32_t each : c.parts) {
            parts.push_back({each, &whole[(size_t)at]});
            at += each;
        }
        EXPECT_EQ(c.sent, sender_->send(sender_, &send_, zero_, port_, 0, parts.data(), (int32_t)parts.size(),
                                        nullptr) == QEL_TRUE);
        if (c.sent)
            EXPECT_TRUE(whole == receiveText()) << "not the message sent";
        ASSERT_TRUE(sendText("next"));
        EXPECT_EQ("next", receiveText());
    }
}

TEST_F(ShmemTest, UnblockMakesReceiveReturnWithoutAMessage)
{
    openReceiver(port_);
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    HUVA_Transport_Message message;
    EXPECT_EQ(1, receiver_->receive_rEA(receiver_, &message, nullptr, &recv_, nullptr));
    EXPECT_EQ(0, message.buffer.length);
    EXPECT_EQ(-1, message.loanToken);
}

TEST_F(ShmemTest, APortHeldByALiveOwnerCannotBeTakenTwice)
{
    openReceiver(port_);
    HUVA_Transport_RecvResource_t second = nullptr;
    int32_t port = port_;
    EXPECT_FALSE(sender_->create_recvresource_rrEA(sender_, &second, &port, nullptr, 0));
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(sender_)); /* a port in use does not break the plug-in */
    int32_t chosen = 0;
    ASSERT_TRUE(sender_->create_recvresource_rrEA(sender_, &second, &chosen, nullptr, 0));
    EXPECT_EQ(1, chosen);
    sender_->destroy_recvresource_rrEA(sender_, &second);
}

/*
 * A live owner's segment whose platform header a broken peer wrote over is still that owner's port: another
 * participant trying the port finds it in use and goes on to another, its plug-in whole. Broken, the plug-in would
 * leave that participant without shared memory at all.
 */
TEST_F(ShmemTest, APortOfALiveOwnerWithADamagedSegmentHeaderIsInUseAndBreaksNoPlugin)
{
    openReceiver(port_);
    uint32_t *words = (uint32_t *)((HUVA_Transport_Shmem_RecvResource *)recv_)->segment.header;
    words[3] += 8; /* the mapped size the header gives no longer matches the segment's */
    HUVA_Transport_RecvResource_t second = nullptr;
    int32_t port = port_;
    EXPECT_FALSE(sender_->create_recvresource_rrEA(sender_, &second, &port, nullptr, 0));
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(sender_));
    words[3] -= 8;
    capture_.clear();
}

TEST_F(ShmemTest, ReachabilityComparesTheHostIdentity)
{
    QELBool reachable = QEL_TRUE;
    EXPECT_TRUE(HUVA_Transport_Shmem_check_locator_reachability(sender_, &reachable, property_.networkAddress, port_));
    EXPECT_FALSE(reachable);
    openReceiver(port_);
    EXPECT_TRUE(HUVA_Transport_Shmem_check_locator_reachability(sender_, &reachable, property_.networkAddress, port_));
    EXPECT_TRUE(reachable);
    uint8_t other[16] = {0x11};
    EXPECT_TRUE(HUVA_Transport_Shmem_check_locator_reachability(sender_, &reachable, other, port_));
    EXPECT_FALSE(reachable);
}

/*
 * Every object of a port (its segment, the segment's ownership lock, its semaphore and its mutex) is the user's
 * alone whatever the umask: any other local user could otherwise read the port's traffic or inject into it. All go
 * with the port.
 */
TEST_F(ShmemTest, ObjectsAreOwnerOnlyAndGoWithTheResource)
{
    const mode_t savedMask = umask(0);
    openReceiver(port_);
    umask(savedMask);
    char semaphore[128];
    char mutex[128];
    QELOsapiSharedMemory_semMutexName(semaphore, sizeof(semaphore), QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE,
                                      HUVA_Transport_Shmem_semaphoreKey(&property_, port_));
    QELOsapiSharedMemory_semMutexName(mutex, sizeof(mutex), QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX,
                                      HUVA_Transport_Shmem_mutexKey(&property_, port_));
    const std::string objects[] = {
        segmentPath(),
        devShmPath(QELOsapiSharedMemory_segmentIdName, HUVA_Transport_Shmem_segmentKey(&property_, port_)),
        std::string("/dev/shm") + semaphore, std::string("/dev/shm") + mutex};
    struct stat info;
    for (const std::string &object : objects) {
        ASSERT_EQ(0, stat(object.c_str(), &info)) << object;
        EXPECT_EQ(0600u, info.st_mode & 0777u) << object;
        EXPECT_EQ(geteuid(), info.st_uid) << object;
    }
    receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
    recv_ = nullptr;
    for (const std::string &object : objects)
        EXPECT_NE(0, stat(object.c_str(), &info)) << object;
}

TEST_F(ShmemTest, ASlotOfADeadWriterIsForced)
{
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    const pid_t child = endedProcess();
    ASSERT_GT(child, 0);
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)send_;
    int32_t slot = -1;
    void *address = nullptr;
    ASSERT_TRUE(REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, 32, (uint32_t)child));
    ASSERT_TRUE(sendText("after the dead writer"));
    EXPECT_EQ("after the dead writer", receiveText());
}

/* A length word no message can have, left by a dead writer, must not stop the port for good. */
TEST_F(ShmemTest, AForcedSlotWithALengthNoMessageCanHaveIsDiscarded)
{
    property_.parent.message_size_max = 64;
    property_.receive_buffer_size = 4096;
    ASSERT_NO_FATAL_FAILURE(remakePlugins());
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    const pid_t child = endedProcess();
    ASSERT_GT(child, 0);
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)send_;
    const uint32_t lengths[] = {0x80000000u, 0x80000001u, 0xFFFFFF00u, 0xFFFFFFBFu};
    for (uint32_t length : lengths) {
        int32_t slot = -1;
        void *address = nullptr;
        ASSERT_TRUE(REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, 32, (uint32_t)child));
        resource->queue.entries[2 * slot] = length;
        const char *const texts[] = {"first after", "second after", "third after"};
        for (const char *text : texts) {
            ASSERT_TRUE(sendText(text)) << std::hex << length;
        }
        for (const char *text : texts) {
            EXPECT_EQ(text, receiveText()) << std::hex << length;
        }
    }
}

TEST_F(ShmemTest, ASlotReservedByAWriterKilledMidWriteIsForced)
{
    openReceiver(port_);
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        HUVA_Transport_Plugin *writer = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_SendResource_t resource = nullptr;
        int32_t slot = -1;
        void *address = nullptr;
        bool ok = writer != nullptr && writer->create_sendresource_srEA(writer, &resource, zero_, port_, 0) &&
                  REDAConcurrentQueue_startWriteEA(&((HUVA_Transport_Shmem_SendResource *)resource)->queue, &slot,
                                                   &address, 32, QELOsapiProcess_getId());
        char answer = ok ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        for (;;)
            pause(); /* killed here, the slot half written */
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(1, read(ready[0], &answer, 1));
    close(ready[0]);
    kill(child, SIGKILL);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_EQ('y', answer) << "the child could not reserve a slot";
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("after the killed writer"));
    EXPECT_EQ("after the killed writer", receiveText());
}

/*
 * A writer killed after publishing its slot but before lowering its updating flag, the segment's mutex held: the
 * next writer takes its fields back, so the reader, the receive or a new owner's drain, must not have forced and
 * released that slot first, or the write slot would end behind the release slot and the port refuse every message.
 */
TEST_F(ShmemTest, AWriterKilledJustAfterPublishingItsSlotLeavesThePortWorking)
{
    for (bool takenOver : {false, true}) {
        SCOPED_TRACE(takenOver ? "the port left by the killed process and taken over" : "the receive");
        if (!takenOver)
            openReceiver(port_);
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            HUVA_Transport_Plugin *writer = HUVA_Transport_Shmem_newI(&property_, nullptr);
            HUVA_Transport_RecvResource_t port = nullptr;
            HUVA_Transport_SendResource_t handle = nullptr;
            int32_t number = port_;
            bool ok = writer != nullptr &&
                      (!takenOver || writer->create_recvresource_rrEA(writer, &port, &number, nullptr, 0)) &&
                      writer->create_sendresource_srEA(writer, &handle, zero_, port_, 0);
            HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)handle;
            uint32_t status = 0;
            int32_t slot = -1;
            void *address = nullptr;
            ok = ok &&
                 QELOsapiSharedMemorySemMutex_take(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX) &&
                 REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, 32, QELOsapiProcess_getId());
            /* The reservation's last store, the flag's lowering, not done. */
            if (ok)
                __atomic_store_n(&resource->queue.state[REDA_CQ_WRITER_UPDATING], 1u, __ATOMIC_SEQ_CST);
            char answer = ok ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            for (;;)
                pause();
        }
        ASSERT_GT(child, 0);
        close(ready[1]);
        char answer = 0;
        ASSERT_EQ(1, read(ready[0], &answer, 1));
        close(ready[0]);
        kill(child, SIGKILL);
        int status = -1;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_EQ('y', answer) << "the child could not reserve a slot";
        /* The reader comes first and finds the killed writer's slot. */
        if (takenOver) {
            openReceiver(port_);
        } else {
            ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
            HUVA_Transport_Message message;
            ASSERT_EQ(1, receiver_->receive_rEA(receiver_, &message, nullptr, &recv_, nullptr));
            EXPECT_EQ(0, message.buffer.length);
        }
        ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
        const char *const texts[] = {"first after", "second after", "third after"};
        for (const char *text : texts) {
            EXPECT_TRUE(sendText(text)) << text;
        }
        for (const char *text : texts) {
            EXPECT_EQ(text, receiveText());
        }
        sender_->destroy_sendresource_srEA(sender_, &send_);
        send_ = nullptr;
        receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
        recv_ = nullptr;
    }
}

/*
 * A writer commits by clearing its word and then storing the length. A reader that finds the word cleared and the
 * length still negative must wait for the length, not force the slot as a dead writer's: forced, the message was
 * lost, and the length stored after it marked the released slot read again, which later stopped the queue.
 */
TEST_F(ShmemTest, ASlotBeingCommittedIsNotTakenForADeadWritersSlot)
{
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)send_;
    const std::string late = "committed a moment late";
    int32_t slot = -1;
    void *address = nullptr;
    ASSERT_TRUE(REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, (int32_t)late.size(),
                                                 QELOsapiProcess_getId()));
    memcpy(address, late.data(), late.size());
    /* The commit's first store done, its second not yet. */
    __atomic_store_n(&resource->queue.entries[2 * slot + 1], 0u, __ATOMIC_SEQ_CST);
    std::thread committer([&] {
        usleep(50000);
        REDAConcurrentQueue_commitWriteEA(&resource->queue, slot, (int32_t)late.size());
        sendText("and the next one");
    });
    EXPECT_EQ(late, receiveText());
    committer.join();
    EXPECT_EQ("and the next one", receiveText());
}

TEST_F(ShmemTest, ASlotOfAStalledLiveWriterIsForcedAfterTheAllowedDuration)
{
    property_.maxAllowedWriterDurationMillisec = 20;
    HUVA_Transport_Plugin *patient = HUVA_Transport_Shmem_newI(&property_, nullptr);
    ASSERT_NE(nullptr, patient);
    receiver_->delete_plugin(receiver_, nullptr);
    receiver_ = patient;
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)send_;
    int32_t slot = -1;
    void *address = nullptr;
    ASSERT_TRUE(REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, 32, QELOsapiProcess_getId()));
    ASSERT_TRUE(sendText("behind a stalled slot"));
    /* No further signal comes: the reader must clear the slot on its own. */
    EXPECT_EQ("behind a stalled slot", receiveText());
}

TEST_F(ShmemTest, AnotherProcessSendsThroughTheSegment)
{
    openReceiver(port_);
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Plugin *writer = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_SendResource_t resource = nullptr;
        char text[] = "from the child process";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        bool ok = writer != nullptr && writer->create_sendresource_srEA(writer, &resource, zero_, port_, 0) &&
                  writer->send(writer, &resource, zero_, port_, 0, &part, 1, nullptr);
        _exit(ok ? 0 : 1);
    }
    ASSERT_TRUE(exitedCleanly(child));
    EXPECT_EQ("from the child process", receiveText());
}

/*
 * A receiving process that died without closing its port leaves the segment behind. The next owner of the port
 * takes it over: what the dead one never read is dropped, the new owner's messages get through, and once the last
 * user lets go the segment is removed.
 */
TEST_F(ShmemTest, APortLeftByADeadOwnerIsTakenOverWithItsUnreadMessagesDropped)
{
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_Plugin *writer = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        HUVA_Transport_SendResource_t send = nullptr;
        int32_t port = port_;
        char text[] = "never read";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        bool ok = owner != nullptr && writer != nullptr &&
                  owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0) &&
                  writer->create_sendresource_srEA(writer, &send, zero_, port_, 0) &&
                  writer->send(writer, &send, zero_, port_, 0, &part, 1, nullptr);
        _exit(ok ? 0 : 1); /* the port is never closed */
    }
    ASSERT_TRUE(exitedCleanly(child));
    const std::string segment = segmentPath();
    struct stat info;
    ASSERT_EQ(0, stat(segment.c_str(), &info)) << "the dead owner's segment is left";

    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("for the new owner"));
    EXPECT_EQ("for the new owner", receiveText());
    sender_->destroy_sendresource_srEA(sender_, &send_);
    send_ = nullptr;
    receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
    recv_ = nullptr;
    EXPECT_NE(0, stat(segment.c_str(), &info));
}

/* The entries of a folder, "." and ".." left out; -1 when it cannot be read. */
int folderEntries(const std::string &folder)
{
    DIR *directory = opendir(folder.c_str());
    if (directory == nullptr)
        return -1;
    int count = 0;
    while (dirent *entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            ++count;
    }
    closedir(directory);
    return count;
}

/*
 * Whether a process of another parent still holds its descriptors: an ended one holds none, a zombie neither, once
 * every other thread of it (a sanitizer's) has ended too.
 */
bool holdsDescriptors(pid_t process)
{
    const std::string folder = "/proc/" + std::to_string(process);
    return folderEntries(folder + "/task") > 1 || folderEntries(folder + "/fd") > 0;
}

/*
 * A port taken over from a dead owner of another host identity (its host id changed between the two lives): the port
 * is reachable by the new owner's identity, the one it announces, and no longer by the dead one's.
 */
TEST_F(ShmemTest, APortTakenOverIsReachableByTheNewOwnersHostIdentity)
{
    HUVA_Transport_Shmem_Property_t before = property_;
    before.networkAddress[1] = 0x5A;
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&before, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        _exit(owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0) ? 0 : 1);
    }
    ASSERT_TRUE(exitedCleanly(child));
    openReceiver(port_);
    QELBool reachable = QEL_FALSE;
    EXPECT_TRUE(HUVA_Transport_Shmem_check_locator_reachability(sender_, &reachable, property_.networkAddress, port_));
    EXPECT_TRUE(reachable) << "not reachable by the new owner's identity";
    EXPECT_TRUE(HUVA_Transport_Shmem_check_locator_reachability(sender_, &reachable, before.networkAddress, port_));
    EXPECT_FALSE(reachable) << "still reachable by the dead owner's identity";
}

/*
 * An owner that forked a child (a helper that never runs the transport) and then died: the child's copies of its
 * descriptors are not the owner, so the port is taken over as from any dead owner while the child lives on.
 */
TEST_F(ShmemTest, APortWhoseDeadOwnerLeftAForkedChildIsTakenOver)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t owner = fork();
    if (owner == 0) {
        close(ready[0]);
        HUVA_Transport_Plugin *plugin = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        bool ok = plugin != nullptr && plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0);
        pid_t helper = ok ? fork() : -1;
        if (helper == 0) {
            /* Told from here: the fork has let go of the owner's locks in this child by the time it runs. */
            helper = getpid();
            (void)!write(ready[1], &helper, sizeof(helper));
            for (;;)
                pause(); /* lives on after the owner, until the test ends it */
        }
        if (helper < 0)
            (void)!write(ready[1], &helper, sizeof(helper));
        for (;;)
            pause(); /* killed here, the port open */
    }
    ASSERT_GT(owner, 0);
    close(ready[1]);
    pid_t helper = -1;
    ASSERT_EQ((ssize_t)sizeof(helper), read(ready[0], &helper, sizeof(helper)));
    close(ready[0]);
    kill(owner, SIGKILL);
    ASSERT_EQ(owner, waitpid(owner, nullptr, 0));
    ASSERT_GT(helper, 0) << "the owner could not open the port and fork";
    int32_t port = port_;
    const bool taken = receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0);
    /*
     * The helper is the dead owner's child, not this process's: it is ended by its id, and the test goes on once it
     * has let go of its descriptors (gone, or a zombie waiting for init), so that they hold nothing of the next test.
     */
    kill(helper, SIGKILL);
    for (int i = 0; i < 30000 && holdsDescriptors(helper); ++i)
        usleep(1000);
    /* The helper gone, the port is free again in any case: taken, so that the test's end removes it. */
    if (!taken)
        openReceiver(port_);
    ASSERT_TRUE(taken) << "the port stayed held by the dead owner's child";
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("for the new owner"));
    EXPECT_EQ("for the new owner", receiveText());
}

/*
 * A port whose objects another local user made first, left as a crashed owner leaves them, is not taken over: that
 * user could read every message sent to it and inject its own. Senders do not write to it either.
 */
TEST_F(ShmemTest, APortAnotherUserLeftIsNotTakenOver)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "making another user's objects needs the superuser";
    }
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        _exit(owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0) ? 0 : 1);
    }
    ASSERT_TRUE(exitedCleanly(child));
    int32_t port = port_;
    EXPECT_FALSE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0));
    EXPECT_EQ(nullptr, recv_);
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(receiver_));
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    EXPECT_FALSE(sendText("for the other user"));
    char mutex[128];
    char semaphore[128];
    QELOsapiSharedMemory_semMutexName(mutex, sizeof(mutex), QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX,
                                      HUVA_Transport_Shmem_mutexKey(&property_, port_));
    QELOsapiSharedMemory_semMutexName(semaphore, sizeof(semaphore), QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE,
                                      HUVA_Transport_Shmem_semaphoreKey(&property_, port_));
    struct stat info;
    EXPECT_EQ(0, stat(segmentPath().c_str(), &info)) << "the other user's segment stays theirs";
    EXPECT_EQ(0, stat((std::string("/dev/shm") + mutex).c_str(), &info));
    unlink(segmentPath().c_str());
    unlink(devShmPath(QELOsapiSharedMemory_segmentIdName, HUVA_Transport_Shmem_segmentKey(&property_, port_)).c_str());
    unlink((std::string("/dev/shm") + mutex).c_str());
    unlink((std::string("/dev/shm") + semaphore).c_str());
    capture_.clear();
}

/*
 * Applications of the two shared-memory protocol versions never exchange messages: a writer of the other version
 * is refused with the protocol error, while two of the older version talk as usual.
 */
TEST_F(ShmemTest, AWriterOfTheOtherProtocolVersionIsRefused)
{
    HUVA_Transport_Shmem_Property_t older = property_;
    older.udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
    receiver_->delete_plugin(receiver_, nullptr);
    receiver_ = HUVA_Transport_Shmem_newI(&older, nullptr);
    ASSERT_NE(nullptr, receiver_);
    openReceiver(port_);

    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    LogCapture::clear();
    EXPECT_FALSE(sendText("newer protocol"));
    EXPECT_NE(std::string::npos, LogCapture::joined().find("incompatible shared memory protocol detected"))
        << LogCapture::joined();

    HUVA_Transport_Plugin *olderSender = HUVA_Transport_Shmem_newI(&older, nullptr);
    ASSERT_NE(nullptr, olderSender);
    HUVA_Transport_SendResource_t olderSend = nullptr;
    ASSERT_TRUE(olderSender->create_sendresource_srEA(olderSender, &olderSend, zero_, port_, 0));
    char text[] = "older protocol";
    HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
    EXPECT_TRUE(olderSender->send(olderSender, &olderSend, zero_, port_, 0, &part, 1, nullptr));
    EXPECT_EQ("older protocol", receiveText());
    olderSender->destroy_sendresource_srEA(olderSender, &olderSend);
    olderSender->delete_plugin(olderSender, nullptr);
}

/*
 * A port is reachable only for a plug-in of its own protocol version, the one whose writers it takes: two of the
 * older version reach each other, and one of either version does not reach the other's port.
 */
TEST_F(ShmemTest, APortIsReachableForAPluginOfItsOwnProtocolVersionOnly)
{
    struct VersionCase {
        bool olderReceiver;
        bool olderChecker;
    };
    const VersionCase cases[] = {{false, false}, {true, true}, {true, false}, {false, true}};
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(std::string("receiver ") + (c.olderReceiver ? "1" : "2") + ", checker " +
                     (c.olderChecker ? "1" : "2"));
        HUVA_Transport_Shmem_Property_t receiving = property_, checking = property_;
        if (c.olderReceiver)
            receiving.udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
        if (c.olderChecker)
            checking.udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
        HUVA_Transport_Plugin *receiver = HUVA_Transport_Shmem_newI(&receiving, nullptr);
        HUVA_Transport_Plugin *checker = HUVA_Transport_Shmem_newI(&checking, nullptr);
        ASSERT_NE(nullptr, receiver);
        ASSERT_NE(nullptr, checker);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        ASSERT_TRUE(receiver->create_recvresource_rrEA(receiver, &recv, &port, nullptr, 0));
        QELBool reachable = QEL_FALSE;
        EXPECT_TRUE(
            HUVA_Transport_Shmem_check_locator_reachability(checker, &reachable, property_.networkAddress, port_));
        EXPECT_EQ(c.olderReceiver == c.olderChecker, reachable == QEL_TRUE);
        /* What reachability says is what the checker's writers find. */
        HUVA_Transport_SendResource_t send = nullptr;
        ASSERT_TRUE(checker->create_sendresource_srEA(checker, &send, zero_, port_, 0));
        char text[] = "by version";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        EXPECT_EQ(reachable, checker->send(checker, &send, zero_, port_, 0, &part, 1, nullptr));
        checker->destroy_sendresource_srEA(checker, &send);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        checker->delete_plugin(checker, nullptr);
        receiver->delete_plugin(receiver, nullptr);
    }
}

/*
 * A dead owner's segment too small for this owner's limits is not reused: the attempt is refused with the size
 * warning and the segment goes, so that the port can be opened afresh.
 */
TEST_F(ShmemTest, APortLeftByADeadOwnerWithSmallerLimitsIsOpenedAfresh)
{
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Shmem_Property_t smaller = property_;
        smaller.received_message_count_max = 2;
        smaller.receive_buffer_size = smaller.parent.message_size_max;
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&smaller, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        bool ok = owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0);
        _exit(ok ? 0 : 1); /* the port is never closed */
    }
    ASSERT_TRUE(exitedCleanly(child));
    const std::string segment = segmentPath();
    struct stat info;
    ASSERT_EQ(0, stat(segment.c_str(), &info)) << "the dead owner's segment is left";

    LogCapture::clear();
    int32_t port = port_;
    EXPECT_FALSE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0));
    EXPECT_EQ(nullptr, recv_);
    EXPECT_NE(std::string::npos, LogCapture::joined().find("Found segment of size")) << LogCapture::joined();
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(receiver_));
    EXPECT_NE(0, stat(segment.c_str(), &info));

    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("in the new segment"));
    EXPECT_EQ("in the new segment", receiveText());
}

/*
 * A dead owner's segment that is large enough in all but its largest message is not reused either: reused, the port
 * opened but refused every sender of the new owner's own limits.
 */
TEST_F(ShmemTest, APortLeftByADeadOwnerWithASmallerLargestMessageIsOpenedAfresh)
{
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Shmem_Property_t smaller = property_;
        smaller.parent.message_size_max = property_.parent.message_size_max / 2;
        smaller.received_message_count_max = property_.received_message_count_max * 2;
        smaller.receive_buffer_size = property_.receive_buffer_size * 2;
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&smaller, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        bool ok = owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0);
        _exit(ok ? 0 : 1); /* the port is never closed */
    }
    ASSERT_TRUE(exitedCleanly(child));
    int32_t port = port_;
    if (receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0)) {
        /* Reused, the queue would have to take this owner's largest message. */
        EXPECT_GE(((HUVA_Transport_Shmem_RecvResource *)recv_)->queue._desc._messageSizeMax,
                  property_.parent.message_size_max);
    } else {
        EXPECT_TRUE(HUVA_Transport_Shmem_isValid(receiver_));
        openReceiver(port_);
    }
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("to the owner of the new limits"));
    EXPECT_EQ("to the owner of the new limits", receiveText());
}

/* Makes a segment's queue claim a data area reaching past the segment's end, its header otherwise consistent. */
void claimDataPastTheSegment(HUVA_Transport_Shmem_SegmentHeader *header)
{
    uint32_t *queueWords = (uint32_t *)((char *)header + header->queueOffset);
    const uint32_t beyond = 1u << 24;
    queueWords[2] += beyond; /* data area size */
    queueWords[8] += beyond; /* capacity */
}

/* A writer would put messages wherever the queue's own header says its data area lies, past the mapping too. */
TEST_F(ShmemTest, AWriterRefusesAQueueReachingPastItsSegment)
{
    openReceiver(port_);
    claimDataPastTheSegment(((HUVA_Transport_Shmem_RecvResource *)recv_)->header);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    EXPECT_FALSE(sendText("past the segment"));
    EXPECT_FALSE(((HUVA_Transport_Shmem_SendResource *)send_)->attached);
}

/* The same queue left by a dead owner is not reused: its reader would lend memory past the mapping. */
TEST_F(ShmemTest, APortLeftByADeadOwnerWithAQueueReachingPastItsSegmentIsOpenedAfresh)
{
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        bool ok = owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0);
        if (ok)
            claimDataPastTheSegment(((HUVA_Transport_Shmem_RecvResource *)recv)->header);
        _exit(ok ? 0 : 1); /* the port is never closed */
    }
    ASSERT_TRUE(exitedCleanly(child));
    int32_t port = port_;
    ASSERT_FALSE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0));
    EXPECT_EQ(nullptr, recv_);
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(receiver_));
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("in the new segment"));
    EXPECT_EQ("in the new segment", receiveText());
}

/*
 * A dead owner's segment whose platform header a broken peer wrote over: it cannot be taken over, and must not keep
 * the port from every later owner, nor break the plug-in. It goes and the port is opened afresh.
 */
TEST_F(ShmemTest, APortLeftByADeadOwnerWithADamagedSegmentHeaderIsOpenedAfresh)
{
    pid_t child = fork();
    if (child == 0) {
        HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&property_, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = port_;
        bool ok = owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0);
        if (ok) /* the mapped size the header gives no longer matches the segment's */
            ((uint32_t *)((HUVA_Transport_Shmem_RecvResource *)recv)->segment.header)[3] += 8;
        _exit(ok ? 0 : 1); /* the port is never closed */
    }
    ASSERT_TRUE(exitedCleanly(child));
    openReceiver(port_);
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(receiver_));
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(sendText("in the new segment"));
    EXPECT_EQ("in the new segment", receiveText());
    capture_.clear();
}

/*
 * A receiver that closes its port and opens it again makes a new segment: an
 * attached sender notices the old one was given up and moves to the new one,
 * whether it tried to send in between or not.
 */
TEST_F(ShmemTest, ASenderFollowsItsReceiverToTheSegmentOfAReopenedPort)
{
    for (bool sendInBetween : {false, true}) {
        SCOPED_TRACE(sendInBetween ? "a send in between" : "no send in between");
        openReceiver(port_);
        ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
        ASSERT_TRUE(sendText("to the first segment"));
        EXPECT_EQ("to the first segment", receiveText());
        receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
        recv_ = nullptr;
        if (sendInBetween)
            EXPECT_FALSE(sendText("to nobody"));
        openReceiver(port_);
        ASSERT_TRUE(sendText("to the second segment"));
        EXPECT_EQ("to the second segment", receiveText());
        sender_->destroy_sendresource_srEA(sender_, &send_);
        send_ = nullptr;
        receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
        recv_ = nullptr;
    }
}

/*
 * A closed port's segment lives on while another sender still maps it. A sender that re-attaches meanwhile must
 * find nobody there: sends into the left segment were reported as sent and never read.
 */
TEST_F(ShmemTest, ASegmentGivenUpByItsReceiverTakesNoMessageWhileAnotherSenderMapsIt)
{
    HUVA_Transport_Plugin *other = HUVA_Transport_Shmem_newI(&property_, nullptr);
    ASSERT_NE(nullptr, other);
    HUVA_Transport_SendResource_t otherSend = nullptr;
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    ASSERT_TRUE(other->create_sendresource_srEA(other, &otherSend, zero_, port_, 0));
    ASSERT_TRUE(sendText("while the receiver is there"));
    EXPECT_EQ("while the receiver is there", receiveText());
    receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
    recv_ = nullptr;
    EXPECT_FALSE(sendText("to nobody"));
    char text[] = "to nobody either";
    HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
    EXPECT_FALSE(other->send(other, &otherSend, zero_, port_, 0, &part, 1, nullptr));
    openReceiver(port_);
    ASSERT_TRUE(sendText("to the new owner"));
    EXPECT_TRUE(other->send(other, &otherSend, zero_, port_, 0, &part, 1, nullptr));
    EXPECT_EQ("to the new owner", receiveText());
    EXPECT_EQ("to nobody either", receiveText());
    other->destroy_sendresource_srEA(other, &otherSend);
    other->delete_plugin(other, nullptr);
}

/*
 * A message of the tests with several processes: its sender's number, its own number and contents of its own, at a
 * length its number picks from a table that reaches the largest message.
 */
const int32_t kNumberedLengths[] = {8, 9, 100, 1023, 3001, -1 /* the largest less one */, 0 /* the largest */};

int32_t numberedLength(uint32_t number, int32_t sizeMax)
{
    const int32_t chosen = kNumberedLengths[number % (sizeof(kNumberedLengths) / sizeof(kNumberedLengths[0]))];
    return chosen > 0 ? chosen : sizeMax + chosen;
}

char numberedByte(uint32_t sender, uint32_t number, int32_t index)
{
    uint32_t x = sender * 0x9E3779B9u ^ number * 0x85EBCA6Bu ^ (uint32_t)index * 0xC2B2AE35u;
    x ^= x >> 15;
    return (char)(x & 0xFF);
}

std::vector<char> numberedMessage(uint32_t sender, uint32_t number, int32_t sizeMax)
{
    std::vector<char> bytes((size_t)numberedLength(number, sizeMax));
    memcpy(bytes.data(), &sender, 4);
    memcpy(bytes.data() + 4, &number, 4);
    for (size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = numberedByte(sender, number, (int32_t)i);
    return bytes;
}

/* Whether the bytes are a whole numbered message; its sender and number when they are. */
bool readNumbered(const char *bytes, int32_t length, int32_t sizeMax, uint32_t *sender, uint32_t *number)
{
    if (length < 8)
        return false;
    memcpy(sender, bytes, 4);
    memcpy(number, bytes + 4, 4);
    if (length != numberedLength(*number, sizeMax))
        return false;
    for (int32_t i = 8; i < length; ++i) {
        if (bytes[i] != numberedByte(*sender, *number, i))
            return false;
    }
    return true;
}

/*
 * Sends numbered messages 1, 2, ... of one sender to the port, each again while the queue is full, until the count
 * (0: until killed) or the deadline: the body of a child process. Exits 0 when all went.
 */
[[noreturn]] void sendNumberedUntil(const HUVA_Transport_Shmem_Property_t &property, int32_t port, uint32_t sender,
                                    uint32_t count, double seconds)
{
    HUVA_Transport_Plugin *plugin = HUVA_Transport_Shmem_newI(&property, nullptr);
    HUVA_Transport_SendResource_t resource = nullptr;
    uint8_t zero[16] = {0};
    if (plugin == nullptr || !plugin->create_sendresource_srEA(plugin, &resource, zero, port, 0))
        _exit(3);
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (uint32_t n = 1; count == 0 || n <= count; ++n) {
        std::vector<char> bytes = numberedMessage(sender, n, property.parent.message_size_max);
        HUVA_Transport_Buffer part = {(int32_t)bytes.size(), bytes.data()};
        while (!plugin->send(plugin, &resource, zero, port, 0, &part, 1, nullptr)) {
            timespec now = {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if ((double)(now.tv_sec - start.tv_sec) > seconds)
                _exit(2);
            sched_yield();
        }
    }
    _exit(0);
}

/* Unblocks a receive once the seconds have passed, unless stopped first: a lost message then ends the wait. */
class ReceiveDeadline {
public:
    ReceiveDeadline(HUVA_Transport_Plugin *plugin, HUVA_Transport_RecvResource_t *resource, int seconds)
    {
        thread_ = std::thread([this, plugin, resource, seconds] {
            std::unique_lock<std::mutex> guard(lock_);
            if (!ended_.wait_for(guard, std::chrono::seconds(seconds), [this] { return stopped_; })) {
                expired_ = true;
                plugin->unblock_receive_rrEA(plugin, resource, nullptr);
            }
        });
    }
    ~ReceiveDeadline() { stop(); }
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopped_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool expired() const { return expired_; }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool stopped_ = false;
    std::atomic<bool> expired_{false};
    std::thread thread_;
};

/* What a receiver took from numbered senders: the last number of each, and what was wrong. */
struct NumberedTaken {
    std::vector<uint32_t> last;
    std::string faults;
    size_t count = 0;
};

/*
 * Receives until `until` says so or nothing comes any more (unblocked); every message must be a whole numbered one
 * and each sender's numbers must follow one another. Gives the receive's result of the last call.
 */
template <typename Until>
void receiveNumbered(HUVA_Transport_Plugin *receiver, HUVA_Transport_RecvResource_t *resource, int32_t sizeMax,
                     NumberedTaken *taken, Until until)
{
    while (!until()) {
        HUVA_Transport_Message message;
        if (receiver->receive_rEA(receiver, &message, nullptr, resource, nullptr) != 1 || message.buffer.length <= 0)
            return;
        uint32_t sender = 0, number = 0;
        if (!readNumbered(message.buffer.pointer, message.buffer.length, sizeMax, &sender, &number) ||
            sender >= taken->last.size()) {
            taken->faults += " a torn message of " + std::to_string(message.buffer.length) + " bytes;";
        } else if (number != taken->last[sender] + 1) {
            taken->faults += " sender " + std::to_string(sender) + " gave " + std::to_string(number) + " after " +
                             std::to_string(taken->last[sender]) + ";";
            taken->last[sender] = number;
        } else {
            taken->last[sender] = number;
        }
        ++taken->count;
        receiver->release_buffer_rEA(receiver, resource, &message, nullptr);
    }
}

/*
 * Several processes send to one port at once, faster than it is read, so that the queue fills and drains over and
 * over, with messages up to the largest: every message arrives once, whole, and each sender's in order.
 */
TEST_F(ShmemTest, SeveralSenderProcessesAtOnceDeliverEveryMessageWholeAndInOrder)
{
    property_.parent.message_size_max = 8192;
    property_.receive_buffer_size = 32768;
    property_.received_message_count_max = 16;
    receiver_->delete_plugin(receiver_, nullptr);
    receiver_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
    ASSERT_NE(nullptr, receiver_);
    openReceiver(port_);
    const uint32_t kSenders = 4, kEach = 1500;
    std::vector<pid_t> children;
    for (uint32_t s = 0; s < kSenders; ++s) {
        pid_t child = fork();
        if (child == 0)
            sendNumberedUntil(property_, port_, s, kEach, 120);
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    NumberedTaken taken;
    taken.last.assign(kSenders, 0);
    {
        ReceiveDeadline deadline(receiver_, &recv_, 120);
        receiveNumbered(receiver_, &recv_, property_.parent.message_size_max, &taken,
                        [&] { return taken.count >= kSenders * kEach; });
        EXPECT_FALSE(deadline.expired()) << taken.count << " messages taken";
    }
    for (pid_t child : children)
        EXPECT_TRUE(exitedCleanly(child));
    EXPECT_EQ("", taken.faults);
    EXPECT_EQ(std::vector<uint32_t>(kSenders, kEach), taken.last);
}

/*
 * Sender processes SIGKILLed at random moments of a stream of sends, inside a reservation, a copy, a commit, the
 * segment's mutex or the semaphore's give: nothing torn is ever lent, and the port takes the next sender's messages
 * (a slot left half written by a dead sender is given back by the reader).
 */
TEST_F(ShmemTest, SendersKilledAtRandomMomentsLeaveThePortWorking)
{
    property_.parent.message_size_max = 4096;
    property_.receive_buffer_size = 8192;
    ASSERT_NO_FATAL_FAILURE(remakePlugins());
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    const uint32_t kRounds = 200;
    /* Sender 0 is the one of this process, which says a round is over; the killed ones are 1 and on. */
    NumberedTaken taken;
    taken.last.assign(kRounds + 1, 0);
    std::mt19937 random(20270102);
    ReceiveDeadline deadline(receiver_, &recv_, 240);
    for (uint32_t round = 1; round <= kRounds && !deadline.expired(); ++round) {
        pid_t child = fork();
        if (child == 0)
            sendNumberedUntil(property_, port_, round, 0, 60);
        ASSERT_GT(child, 0);
        /* Read while it sends, then kill it after a random number of its messages. */
        const uint32_t before = std::uniform_int_distribution<uint32_t>(0, 60)(random);
        receiveNumbered(receiver_, &recv_, property_.parent.message_size_max, &taken,
                        [&] { return taken.last[round] >= before; });
        usleep(std::uniform_int_distribution<useconds_t>(0, 300)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the sender ended before it was killed";
        /* This process's sender says the round is over: what the dead one left must not hold it back. */
        std::vector<char> marker = numberedMessage(0, taken.last[0] + 1, property_.parent.message_size_max);
        HUVA_Transport_Buffer part = {(int32_t)marker.size(), marker.data()};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr) &&
               std::chrono::steady_clock::now() < until) {
            /* The queue is full of the dead one's messages: read one. */
            const size_t one = taken.count + 1;
            receiveNumbered(receiver_, &recv_, property_.parent.message_size_max, &taken,
                            [&] { return taken.count >= one; });
        }
        const uint32_t wanted = taken.last[0] + 1;
        receiveNumbered(receiver_, &recv_, property_.parent.message_size_max, &taken,
                        [&] { return taken.last[0] >= wanted; });
        EXPECT_EQ(wanted, taken.last[0]) << "round " << round << ": the port took no message after the kill";
    }
    EXPECT_FALSE(deadline.expired());
    EXPECT_EQ("", taken.faults);
}

/*
 * A receiving process SIGKILLed at random moments while messages stream in, inside a read, a release or its wait:
 * its port, taken over by this process with the same limits, drops what the dead one left and takes the messages
 * sent next whole and in order; and the next life takes the port over from this one as well.
 */
TEST_F(ShmemTest, AReceiverKilledAtRandomMomentsLeavesAPortTheNextOwnerTakesOver)
{
    property_.parent.message_size_max = 4096;
    property_.receive_buffer_size = 8192;
    ASSERT_NO_FATAL_FAILURE(remakePlugins());
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    const uint32_t kRounds = 100;
    std::mt19937 random(20270102);
    uint32_t number = 0;
    for (uint32_t round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&property_, nullptr);
            HUVA_Transport_RecvResource_t recv = nullptr;
            int32_t port = port_;
            char answer =
                owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &port, nullptr, 0) ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            NumberedTaken mine;
            mine.last.assign(1, 0);
            receiveNumbered(owner, &recv, property_.parent.message_size_max, &mine, [] { return false; });
            _exit(1);
        }
        ASSERT_GT(child, 0);
        close(ready[1]);
        char answer = 0;
        ASSERT_EQ(1, read(ready[0], &answer, 1));
        close(ready[0]);
        ASSERT_EQ('y', answer) << "the child could not take the port over";
        /* Messages stream in while the child reads; it is killed after a random number of sends. */
        const uint32_t sends = std::uniform_int_distribution<uint32_t>(0, 200)(random);
        for (uint32_t i = 0; i < sends; ++i) {
            std::vector<char> bytes = numberedMessage(0, ++number, property_.parent.message_size_max);
            HUVA_Transport_Buffer part = {(int32_t)bytes.size(), bytes.data()};
            sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr);
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));

        openReceiver(port_);
        NumberedTaken taken;
        taken.last.assign(1, number);
        const uint32_t kAfter = 20;
        for (uint32_t i = 0; i < kAfter; ++i) {
            std::vector<char> bytes = numberedMessage(0, ++number, property_.parent.message_size_max);
            HUVA_Transport_Buffer part = {(int32_t)bytes.size(), bytes.data()};
            ASSERT_TRUE(sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr)) << i;
            ReceiveDeadline deadline(receiver_, &recv_, 60);
            receiveNumbered(receiver_, &recv_, property_.parent.message_size_max, &taken,
                            [&] { return taken.last[0] >= number; });
            ASSERT_FALSE(deadline.expired()) << "message " << i << " after the kill never came";
        }
        EXPECT_EQ("", taken.faults);
        receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
        recv_ = nullptr;
    }
}

/*
 * Another local process scribbles over the queue's state, backup and entries between sends and receives (small
 * numbers, slot and offset bounds, negative and huge values). Whatever it writes, a sender writes nothing outside the
 * queue's entries and data, a receive lends nothing outside the data area and returns, and nothing loops for ever.
 */
TEST_F(ShmemTest, AQueueStateAnotherProcessScribbledOverNeverTakesReadsOrWritesOutsideTheQueue)
{
    property_.parent.properties_bitmap |= HUVA_TRANSPORT_PROPERTY_BIT_POLLED; /* a receive never waits */
    property_.parent.message_size_max = 512;
    property_.receive_buffer_size = 2048;
    property_.maxAllowedWriterDurationMillisec = 0;
    ASSERT_NO_FATAL_FAILURE(remakePlugins());
    openReceiver(port_);
    ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
    const uint32_t values[] = {0,
                               1,
                               2,
                               7,
                               8,
                               511,
                               512,
                               513,
                               0x7FFFFFFF,
                               0x80000000,
                               0xFFFFFFFF,
                               (uint32_t)-512,
                               (uint32_t)-513,
                               (uint32_t)getpid()};
    std::mt19937 random(20270102);
    Watchdog watchdog(240, "sends and receives on a scribbled queue");
    std::string faults;
    int sent = 0, taken = 0;
    /* Rounds on a port opened afresh: a queue scribbled over may stop taking messages, but must stay harmless. */
    for (int round = 0; round < 40 && faults.empty(); ++round) {
        if (round > 0) {
            sender_->destroy_sendresource_srEA(sender_, &send_);
            receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
            openReceiver(port_);
            ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
        }
        HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)recv_;
        const REDAConcurrentQueue &queue = resource->queue;
        unsigned char *segment = (unsigned char *)resource->segment.header;
        const size_t mapped = resource->segment.mappedSize;
        const unsigned char *dataStart = queue.data;
        const unsigned char *dataEnd = queue.data + queue.dataSize;
        /* The words a scribbler reaches: state, backup and entries. */
        uint32_t *words = (uint32_t *)(queue.memory + REDA_CONCURRENT_QUEUE_STATE_OFFSET);
        const size_t wordCount = (size_t)(dataStart - (const unsigned char *)words) / 4;
        /* What lies before the queue's state and after its data must stay as it is. */
        const std::string head((const char *)segment, (size_t)((const unsigned char *)words - segment));
        const std::string tail((const char *)dataEnd, (size_t)(segment + mapped - dataEnd));
        const uint32_t count = (uint32_t)queue._desc._messageCountMax, size = (uint32_t)queue.dataSize;
        for (int step = 0; step < 1000 && faults.empty(); ++step) {
            const int what = std::uniform_int_distribution<int>(0, 199)(random);
            if (what < 2) {
                const size_t at = std::uniform_int_distribution<size_t>(0, wordCount - 1)(random);
                const uint32_t near[] = {count, count + 1, count + 2, size - 8, size, size + 8};
                uint32_t value = (uint32_t)random();
                if (what == 0)
                    value = (random() & 1) ? values[random() % (sizeof(values) / 4)] : near[random() % 6];
                __atomic_store_n(&words[at], value, __ATOMIC_SEQ_CST);
            } else if (what < 100) {
                char bytes[512];
                const int32_t length = std::uniform_int_distribution<int32_t>(1, 512)(random);
                memset(bytes, 'm', sizeof(bytes));
                HUVA_Transport_Buffer part = {length, bytes};
                sent += sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr) ? 1 : 0;
            } else {
                HUVA_Transport_Message message;
                if (receiver_->receive_rEA(receiver_, &message, nullptr, &recv_, nullptr) != 1) {
                    faults = "a receive failed";
                } else if (message.buffer.length > 0) {
                    const unsigned char *at = (const unsigned char *)message.buffer.pointer;
                    if (at < dataStart || at + message.buffer.length > dataEnd || message.buffer.length > 512)
                        faults = "lent " + std::to_string(message.buffer.length) + " bytes outside the data area";
                    receiver_->release_buffer_rEA(receiver_, &recv_, &message, nullptr);
                    ++taken;
                }
            }
            if (memcmp(head.data(), segment, head.size()) != 0)
                faults = "the segment's header changed in round " + std::to_string(round);
            if (memcmp(tail.data(), dataEnd, tail.size()) != 0)
                faults = "written past the data area in round " + std::to_string(round);
        }
    }
    EXPECT_EQ("", faults);
    /* Messages went through all along: the rounds did not just meet a port that stopped at once. */
    EXPECT_GT(taken, sent / 2);
    capture_.clear();
}

/* The reader's view of a queue: whether the process named holds the next slot to read, reserved and not committed. */
struct QueueReservationWatch {
    REDAConcurrentQueue *queue;
    pid_t writer;

    bool reserved() const
    {
        REDAConcurrentQueueState state;
        REDAConcurrentQueue_getState(queue, &state);
        return state.writeInProgress && !state.reservationUnderWay && state.readUserWord == (uint32_t)writer;
    }
};

/*
 * A writer stopped in the middle of a message (SIGSTOP) for longer than the allowed duration: the reader gives its
 * slot up and the port goes on, until the slot holds a message sent since. When the writer goes on, its late commit
 * must not take that message's slot over: every later message arrives with its own length and in order, and the late
 * writer's send reports that its message did not go. (Its copy went to space no later message used.)
 */
TEST_F(ShmemTest, AWriterStoppedMidMessagePastTheAllowedDurationDoesNotTakeALaterMessagesSlot)
{
    property_.parent.message_size_max = 16 << 20; /* a copy long enough to be stopped in */
    property_.receive_buffer_size = 3 * (16 << 20);
    property_.received_message_count_max = 4;
    property_.maxAllowedWriterDurationMillisec = 20;
    ASSERT_NO_FATAL_FAILURE(remakePlugins());
    const int32_t sizeMax = property_.parent.message_size_max;
    bool stoppedInside = false;
    for (int attempt = 0; attempt < 50 && !stoppedInside; ++attempt) {
        if (recv_ != nullptr) {
            sender_->destroy_sendresource_srEA(sender_, &send_);
            send_ = nullptr;
            receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
            recv_ = nullptr;
        }
        openReceiver(port_); /* afresh: the stopped message lies at the start of the data area */
        ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, zero_, port_, 0));
        int go[2];
        ASSERT_EQ(0, pipe(go));
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            HUVA_Transport_Plugin *writer = HUVA_Transport_Shmem_newI(&property_, nullptr);
            HUVA_Transport_SendResource_t resource = nullptr;
            if (writer == nullptr || !writer->create_sendresource_srEA(writer, &resource, zero_, port_, 0))
                _exit(3);
            std::vector<char> bytes((size_t)sizeMax, 'w');
            HUVA_Transport_Buffer part = {sizeMax, bytes.data()};
            char start = 0;
            if (read(go[0], &start, 1) != 1)
                _exit(4);
            _exit(writer->send(writer, &resource, zero_, port_, 0, &part, 1, nullptr) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        close(go[0]);
        ASSERT_EQ(1, write(go[1], "g", 1));
        close(go[1]);
        /* Stopped as soon as its reservation shows: inside its copy, most often. */
        QueueReservationWatch watch = {&((HUVA_Transport_Shmem_RecvResource *)recv_)->queue, child};
        for (int i = 0; i < 5000000 && !watch.reserved(); ++i)
            sched_yield();
        kill(child, SIGSTOP);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
        if (!WIFSTOPPED(status) || !watch.reserved()) {
            /* Stopped before its reservation or after its commit: another attempt. */
            kill(child, SIGCONT);
            waitpid(child, nullptr, 0);
            continue;
        }
        stoppedInside = true;
        /* The stopped slot given up; the slots turn round until it holds a message not read yet. */
        NumberedTaken taken;
        taken.last.assign(1, 0);
        uint32_t number = 0;
        auto sendNext = [&] {
            std::vector<char> bytes = numberedMessage(0, ++number, 4096);
            HUVA_Transport_Buffer part = {(int32_t)bytes.size(), bytes.data()};
            return sender_->send(sender_, &send_, zero_, port_, 0, &part, 1, nullptr) == QEL_TRUE;
        };
        ReceiveDeadline deadline(receiver_, &recv_, 30);
        ASSERT_TRUE(sendNext());
        receiveNumbered(receiver_, &recv_, 4096, &taken, [&] { return taken.last[0] >= 1; });
        ASSERT_EQ(1u, taken.last[0]) << "the stopped writer's slot was not given up";
        for (int i = 0; i < property_.received_message_count_max; ++i)
            ASSERT_TRUE(sendNext()) << i;
        kill(child, SIGCONT);
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << "the late writer's send did not report that its message did not go";
        /* Those sent meanwhile, then one more: each with its own length, in order, and nothing else. */
        for (int more = 0; more < 2; ++more) {
            if (more == 1)
                ASSERT_TRUE(sendNext());
            receiveNumbered(receiver_, &recv_, 4096, &taken,
                            [&] { return taken.last[0] >= number || taken.count > 20; });
        }
        EXPECT_FALSE(deadline.expired());
        EXPECT_EQ("", taken.faults);
        EXPECT_EQ(number, taken.last[0]);
    }
    EXPECT_TRUE(stoppedInside) << "the writer was never stopped inside its message";
}

/*
 * Shared memory smaller than a port's segment (a container's small /dev/shm, or one the other ports filled): the
 * port is refused when it is made, not found short later by a sender or the reader, whose first touch of a page
 * that cannot be had would kill its process (SIGBUS); and refused, it leaves no object behind. Run in a mount
 * namespace of its own with a 1 MiB /dev/shm.
 */
TEST_F(ShmemTest, APortLargerThanTheSharedMemoryLeftIsRefusedWhenMade)
{
    enum { kRefused = 0, kNoNamespace = 10, kNoPlugins, kOpenedAndFilled, kRefusedLeavingObjects };
    const HUVA_Transport_Shmem_Property_t base = property_;
    const int32_t port = port_;
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m") != 0)
            _exit(kNoNamespace);
        HUVA_Transport_Shmem_Property_t large = base;
        large.receive_buffer_size = 4 << 20;
        HUVA_Transport_Plugin *receiver = HUVA_Transport_Shmem_newI(&large, nullptr);
        HUVA_Transport_Plugin *sender = HUVA_Transport_Shmem_newI(&large, nullptr);
        if (receiver == nullptr || sender == nullptr)
            _exit(kNoPlugins);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t number = port;
        if (!receiver->create_recvresource_rrEA(receiver, &recv, &number, nullptr, 0))
            _exit(folderEntries("/dev/shm") == 0 ? kRefused : kRefusedLeavingObjects);
        /* Opened: messages through the whole data area touch every page of it. */
        HUVA_Transport_SendResource_t send = nullptr;
        uint8_t zero[16] = {0};
        sender->create_sendresource_srEA(sender, &send, zero, port, 0);
        std::vector<char> bytes((size_t)large.parent.message_size_max, 'x');
        HUVA_Transport_Buffer part = {(int32_t)bytes.size(), bytes.data()};
        for (int i = 0; i < 2 * (large.receive_buffer_size / large.parent.message_size_max); ++i) {
            sender->send(sender, &send, zero, port, 0, &part, 1, nullptr);
            HUVA_Transport_Message message;
            if (receiver->receive_rEA(receiver, &message, nullptr, &recv, nullptr) == 1)
                receiver->release_buffer_rEA(receiver, &recv, &message, nullptr);
        }
        _exit(kOpenedAndFilled);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child was killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no mount namespace of our own here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(kRefused, WEXITSTATUS(status));
}

/*
 * A receive port whose shared objects the system will not make breaks the plug-in, so that its owner goes on
 * without shared memory: a /dev/shm that cannot be written fails the port's mutex first. Another user's objects
 * under the port's name only keep that port, whether this process may open them (the superuser) or not. Each case
 * runs in a child with a /dev/shm of its own.
 */
TEST_F(ShmemTest, APortTheSystemWillNotMakeBreaksThePluginAndAnotherUsersPortDoesNot)
{
    enum { kRefusedValid = 0, kRefusedBroken, kMade, kNoNamespace = 10, kNoPlugin, kNoOtherUser };
    const struct {
        const char *name;
        unsigned long flags;
        /* Another user made the port first, and left it. */
        bool othersPort;
        /* Tried by a third user, whom the other user's objects shut out. */
        bool asThirdUser;
        int expected;
    } cases[] = {
        {"a /dev/shm that cannot be written", MS_RDONLY, false, false, kRefusedBroken},
        {"another user's port, met by the superuser", 0, true, false, kRefusedValid},
        {"another user's port, met by a third user", 0, true, true, kRefusedValid},
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "a file system of our own and other users' objects need the superuser";
    const HUVA_Transport_Shmem_Property_t base = property_;
    const int32_t port = port_;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        if (child == 0) {
            alarm(60);
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/dev/shm", "tmpfs", c.flags, "size=1m,mode=1777") != 0)
                _exit(kNoNamespace);
            if (c.othersPort) {
                const pid_t other = fork();
                if (other == 0) {
                    if (setgid(65534) != 0 || setuid(65534) != 0)
                        _exit(1);
                    HUVA_Transport_Plugin *owner = HUVA_Transport_Shmem_newI(&base, nullptr);
                    HUVA_Transport_RecvResource_t recv = nullptr;
                    int32_t number = port;
                    _exit(owner != nullptr && owner->create_recvresource_rrEA(owner, &recv, &number, nullptr, 0) ? 0
                                                                                                                 : 1);
                }
                int otherStatus = -1;
                if (other < 0 || waitpid(other, &otherStatus, 0) != other || !WIFEXITED(otherStatus) ||
                    WEXITSTATUS(otherStatus) != 0)
                    _exit(kNoOtherUser);
            }
            if (c.asThirdUser && (setgid(65533) != 0 || setuid(65533) != 0))
                _exit(kNoOtherUser);
            HUVA_Transport_Plugin *receiver = HUVA_Transport_Shmem_newI(&base, nullptr);
            if (receiver == nullptr)
                _exit(kNoPlugin);
            HUVA_Transport_RecvResource_t recv = nullptr;
            int32_t number = port;
            if (receiver->create_recvresource_rrEA(receiver, &recv, &number, nullptr, 0))
                _exit(kMade);
            _exit(HUVA_Transport_Shmem_isValid(receiver) ? kRefusedValid : kRefusedBroken);
        }
        ASSERT_GT(child, 0);
        int status = -1;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_FALSE(WIFSIGNALED(status)) << "the child was killed by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoNamespace)
            GTEST_SKIP() << "no mount namespace of our own here (needs CAP_SYS_ADMIN)";
        EXPECT_EQ(c.expected, WEXITSTATUS(status));
    }
    capture_.clear();
}

/* The receive interface is the host identity, whatever the capacity asked for allows. */
TEST_F(ShmemTest, TheOnlyReceiveInterfaceIsTheHostIdentity)
{
    HUVA_Transport_Interface entries[2];
    memset(entries, 0, sizeof(entries));
    int32_t more = -1;
    int32_t count = -1;
    ASSERT_TRUE(receiver_->get_receive_interfaces(receiver_, &more, &count, entries, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, more);
    ASSERT_TRUE(receiver_->get_receive_interfaces(receiver_, &more, &count, entries, 2));
    ASSERT_EQ(1, count);
    EXPECT_EQ(0, more);
    EXPECT_EQ(HUVA_TRANSPORT_CLASSID_SHMEM, entries[0].transportClassId);
    EXPECT_EQ(0, memcmp(property_.networkAddress, entries[0].address, 16));
    EXPECT_STREQ("shmem", receiver_->get_class_name(receiver_));
    uint8_t address[16];
    EXPECT_FALSE(receiver_->string_to_address(receiver_, address, "127.0.0.1"));
}

/* The test switch fails every receive port quietly and marks the plug-in broken, which the configurator reads. */
TEST_F(ShmemTest, TheDisabledSwitchFailsEveryReceivePortAndBreaksThePlugin)
{
    HUVA_Transport_Shmem_Property_t disabled = property_;
    disabled.disabled = 1;
    HUVA_Transport_Plugin *plugin = HUVA_Transport_Shmem_newI(&disabled, nullptr);
    ASSERT_NE(nullptr, plugin);
    EXPECT_TRUE(HUVA_Transport_Shmem_isValid(plugin));
    LogCapture::clear();
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = port_;
    EXPECT_FALSE(plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0));
    EXPECT_EQ(nullptr, recv);
    EXPECT_FALSE(HUVA_Transport_Shmem_isValid(plugin));
    EXPECT_EQ(std::string::npos, LogCapture::joined().find("recvResource")) << LogCapture::joined();
    struct stat info;
    EXPECT_NE(0, stat(segmentPath().c_str(), &info));
    plugin->delete_plugin(plugin, nullptr);
    openReceiver(port_); /* another plug-in takes the port as usual */
}

/*
 * With UDP debugging every message also goes, unchanged, to the debugging
 * group, where a packet capture (here a UDP receiver) sees it. The group
 * needs a multicast interface: the test runs in a network of its own.
 */
TEST_F(ShmemTest, EveryMessageIsAlsoSentToTheUdpDebuggingGroup)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.85.0.1",
                                        "join the debugging group 239.255.1.2:7399",
                                        "make the debugging shared-memory sender",
                                        "send through shared memory",
                                        "the shared-memory receiver's bytes",
                                        "the debugging group's bytes"};
    const HUVA_Transport_Shmem_Property_t base = property_;
    HUVA_Transport_Plugin *receiver = receiver_;
    const int32_t port = port_;
    inOwnNetwork(steps, [&base, receiver, port]() -> int {
        if (!ip("link add qelz0 type veth peer name qelz1") || !ip("link set qelz1 up") || !ip("link set qelz0 up") ||
            !ip("addr add 10.85.0.1/24 dev qelz0") || !ip("route add 224.0.0.0/4 dev qelz0")) {
            return 1;
        }
        UdpOnlyOnProperty watching("10.85.0.1");
        HUVA_Transport_Plugin *watcher = HUVA_Transport_UDPv4_newI(&watching.property, nullptr, nullptr, nullptr);
        HUVA_Transport_RecvResource_t watch = nullptr;
        int32_t watchPort = (int32_t)base.udp_debugging_port;
        if (watcher == nullptr ||
            !watcher->create_recvresource_rrEA(watcher, &watch, &watchPort, base.udp_debugging_address, 0)) {
            return 2;
        }
        HUVA_Transport_Shmem_Property_t debugging = base;
        debugging.enable_udp_debugging = 1;
        HUVA_Transport_Plugin *sender = HUVA_Transport_Shmem_newI(&debugging, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        HUVA_Transport_SendResource_t send = nullptr;
        uint8_t zero[16] = {0};
        if (sender == nullptr || !receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, nullptr, 0) ||
            !sender->create_sendresource_srEA(sender, &send, zero, port, 0)) {
            return 3;
        }
        char text[] = "RTPS through shared memory, copied for inspection";
        HUVA_Transport_Buffer parts[2] = {{4, text}, {(int32_t)strlen(text) - 4, text + 4}};
        if (!sender->send(sender, &send, zero, port, 0, parts, 2, nullptr))
            return 4;
        int result = 0;
        HUVA_Transport_Message message;
        if (receiver->receive_rEA(receiver, &message, nullptr, &recv, nullptr) != 1 ||
            std::string(message.buffer.pointer, (size_t)message.buffer.length) != text) {
            result = 5;
        } else {
            receiver->release_buffer_rEA(receiver, &recv, &message, nullptr);
        }
        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        if (result == 0 && (watcher->receive_rEA(watcher, &message, &threadBuffer, &watch, nullptr) != 1 ||
                            std::string(buffer, (size_t)message.buffer.length) != text)) {
            result = 6;
        }
        sender->destroy_sendresource_srEA(sender, &send);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        watcher->destroy_recvresource_rrEA(watcher, &watch);
        watcher->delete_plugin(watcher, nullptr);
        return result;
    });
}

} // namespace
