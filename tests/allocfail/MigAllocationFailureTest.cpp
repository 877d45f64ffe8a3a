#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "log/Log.h"
#include "mig/GeneratorFixture.h"
#include "mig/InterpreterFixture.h"
#include "reda/ExclusiveArea.h"
#include "support/FailingHeap.h"

/*
 * The message layer when the heap runs out: a generator or interpreter is
 * made whole or not at all, a worker's first message that cannot have its
 * context is refused whole, and the next one goes through as if nothing had
 * happened.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

const MIGRtpsGuid kAllParticipants = {{0, 0, 0}, 0};

class MigGeneratorAllocationFailure : public GeneratorFixture {
protected:
    /* One HEARTBEAT message through the generator; false at the first step that failed. */
    bool sendHeartbeat(MIGGenerator *through, REDAWorker *by)
    {
        REDASequenceNumber first = MIGRtps_snFromInt64(1);
        REDASequenceNumber last = MIGRtps_snFromInt64(5);
        sender.apply();
        if (!MIGGenerator_beginMessage(through, MIG_GENERATOR_ENDIAN_LITTLE, nullptr, sender.destination(), 1, 0,
                                       nullptr, by)) {
            return false;
        }
        if (!MIGGenerator_addHeartbeat(through, 0x06, &kAllParticipants, 0x102, &first, &last, nullptr, nullptr, 3,
                                       MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, by)) {
            return false;
        }
        return MIGGenerator_finishMessage(through, by) != QEL_FALSE;
    }
    QuietLog quiet;
};

TEST_F(MigGeneratorAllocationFailure, AGeneratorAndAWorkersContextAreMadeWholeOrNotAtAll)
{
    MIGGenerator_delete(generator, worker);
    generator = nullptr;
    const MIGGeneratorProperty defaults = MIG_GENERATOR_PROPERTY_DEFAULT;
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            const size_t sentBefore = sender.messages.size();
            MIGGenerator *made;
            bool sent = false;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = MIGGenerator_new(0x01020304u, 0x05060708u, 0x090A0B0Cu, sender.asSender(), &defaults,
                                        &clock.parent, factory);
                if (made != nullptr)
                    sent = sendHeartbeat(made, worker);
                fired = scope.end();
            }
            if (made == nullptr) {
                EXPECT_EQ(sentBefore, sender.messages.size()) << "k " << k;
                return fired;
            }
            if (sent) {
                EXPECT_EQ(sentBefore + 1, sender.messages.size()) << "k " << k;
                EXPECT_EQ(20u + 32u, sender.last().size()) << "k " << k;
            }
            /* The worker's context, refused once, is made at its next use; the message goes out whole. */
            EXPECT_TRUE(sendHeartbeat(made, worker)) << "k " << k;
            EXPECT_EQ(20u + 32u, sender.last().size()) << "k " << k;
            MIGGenerator_delete(made, worker);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(MigGeneratorAllocationFailure, AMessageKeptForLaterIsSentOnceItsRoomIsHad)
{
    /* Messages finished inside an area are kept, as a publishing thread's are inside its writers' areas. */
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 5);
    ASSERT_NE(nullptr, area);
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            /* A new generator each time: a worker's context keeps its room for kept messages. */
            makeGenerator(nullptr);
            EXPECT_TRUE(sendHeartbeat(generator, worker));
            const size_t sentBefore = sender.messages.size();
            EXPECT_TRUE(MIGGenerator_deferSends(generator, worker));
            EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
            bool sent;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                sent = sendHeartbeat(generator, worker);
                fired = scope.end();
            }
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
            EXPECT_TRUE(MIGGenerator_sendDeferred(generator, worker)) << "k " << k;
            /* Kept or, without room to keep it, sent at once: either way it went out once. */
            if (sent)
                EXPECT_EQ(sentBefore + 1, sender.messages.size()) << "k " << k;
            EXPECT_TRUE(sendHeartbeat(generator, worker)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
}

class MigInterpreterAllocationFailure : public InterpreterFixture {
protected:
    /* A HEARTBEAT from participant {7, 2, 3} to the local reader 0x2C7, from its writer 0x2C2. */
    static std::vector<unsigned char> heartbeat()
    {
        std::vector<unsigned char> bytes = header(7);
        appendHeartbeat(bytes, 0x2C7, 0x2C2);
        return bytes;
    }
    QuietLog quiet;
};

TEST_F(MigInterpreterAllocationFailure, AnInterpreterIsMadeWholeOrNotAtAll)
{
    destroyInterpreter();
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            MIGInterpreterStoppedListener stopped = {onStopped, this};
            const int stoppedBefore = stoppedCount;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                interpreter = MIGInterperter_new(database, area, kOwnHost, 0x0B0B0B0B, 0x0C0C0C0C, &stopped, nullptr,
                                                 &clock, worker);
                fired = scope.end();
            }
            /* A refused interpreter tells its owner of no stop: the owner never had it. */
            REDADatabase_cleanup(database, nullptr, worker);
            EXPECT_EQ(stoppedBefore, stoppedCount) << "k " << k;
            if (interpreter == nullptr) {
                makeInterpreter(nullptr);
            }
            EXPECT_TRUE(listen(7, 0x2C2, 0x2C7, 1)) << "k " << k;
            calls.clear();
            parse(heartbeat());
            EXPECT_EQ(1u, calls.size()) << "k " << k;
            destroyInterpreter();
            EXPECT_EQ(stoppedBefore + 1, stoppedCount) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    makeInterpreter(nullptr);
}

TEST_F(MigInterpreterAllocationFailure, ARefusedListenerIsNotRegisteredAndTheOthersHear)
{
    /* A table of one row growing by one: every new listener needs the heap. */
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.listenerAllocation = {1, -1, 1};
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            makeInterpreter(&property);
            EXPECT_TRUE(listen(7, 0x2C2, 0x2C7, 1));
            QELBool added[3];
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int i = 0; i < 3; ++i)
                    added[i] = listen(7, 0x2C2, 0x3C7 + 0x100 * (uint32_t)i, 2 + i);
                fired = scope.end();
            }
            for (int i = 0; i < 3; ++i) {
                if (!added[i])
                    EXPECT_TRUE(listen(7, 0x2C2, 0x3C7 + 0x100 * (uint32_t)i, 2 + i)) << "k " << k;
            }
            calls.clear();
            parse(heartbeat());
            /* Addressed to reader 0x2C7 alone: only its listener hears it. */
            EXPECT_EQ(1u, calls.size()) << "k " << k;
            if (!calls.empty())
                EXPECT_EQ(1, calls[0].tag) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(MigInterpreterAllocationFailure, AWorkersFirstMessageWithoutItsContextIsDroppedAndTheNextDelivered)
{
    EXPECT_TRUE(listen(7, 0x2C2, 0x2C7, 1));
    MIGInterpreterProperty secure = MIG_INTERPRETER_PROPERTY_DEFAULT;
    secure.useSecureBuffers = 1;
    for (const MIGInterpreterProperty *property :
         {(const MIGInterpreterProperty *)nullptr, (const MIGInterpreterProperty *)&secure}) {
        SCOPED_TRACE(property == nullptr ? "plain" : "secure buffers");
        for (bool exhausted : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                /* A new interpreter each time, so that the worker's first message makes its context. */
                makeInterpreter(property);
                EXPECT_TRUE(listen(7, 0x2C2, 0x2C7, 1));
                calls.clear();
                const std::vector<unsigned char> bytes = heartbeat();
                QELNetioReceivedMessage message = {};
                message.message.buffer.length = (int32_t)bytes.size();
                message.message.buffer.pointer = (char *)bytes.data();
                message.message.loanToken = -1;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
                    if (context != nullptr)
                        MIGInterpreter_parse(interpreter, context, &message, worker);
                    fired = scope.end();
                }
                EXPECT_LE(calls.size(), 1u) << "k " << k;
                calls.clear();
                parse(heartbeat());
                EXPECT_EQ(1u, calls.size()) << "k " << k;
                if (!calls.empty())
                    EXPECT_EQ(0x2C2u, calls[0].writerId) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

} // namespace
