#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "log/LogCapture.h"
#include "osapi/Process.h"
#include "osapi/SharedMemory.h"
#include "reda/ConcurrentQueueI.h"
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

TEST_F(ShmemTest, ObjectsAreOwnerOnlyAndGoWithTheResource)
{
    openReceiver(port_);
    const std::string segment = segmentPath();
    struct stat info;
    ASSERT_EQ(0, stat(segment.c_str(), &info)) << segment;
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
    recv_ = nullptr;
    EXPECT_NE(0, stat(segment.c_str(), &info));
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
    receiver_->delete_plugin(receiver_, nullptr);
    sender_->delete_plugin(sender_, nullptr);
    receiver_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
    sender_ = HUVA_Transport_Shmem_newI(&property_, nullptr);
    ASSERT_NE(nullptr, receiver_);
    ASSERT_NE(nullptr, sender_);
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
            for (;;)
                pause(); /* lives on after the owner, until the test ends it */
        }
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
    const std::string stat = "/proc/" + std::to_string(helper) + "/stat";
    for (int i = 0; i < 30000; ++i) {
        FILE *file = fopen(stat.c_str(), "r");
        char state = 'Z';
        if (file != nullptr) {
            if (fscanf(file, "%*d (%*[^)]) %c", &state) != 1)
                state = 'Z';
            fclose(file);
        }
        if (state == 'Z')
            break;
        usleep(1000);
    }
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
