#ifndef QEL_TESTS_MIG_INTERPRETERFIXTURE_H
#define QEL_TESTS_MIG_INTERPRETERFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "mig/Interpreter.h"
#include "mig/Rtps.h"
#include "netio/Receiver.h"
#include "osapi/Clock.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/* What a listener saw of one call. */
struct Received {
    int tag;
    uint8_t id;
    uint8_t flags;
    uint32_t readerId;
    uint32_t writerId;
    MIGRtpsGuidPrefix source;
    MIGRtpsGuidPrefix destination;
    QELBool timestampValid;
    QELNtpTime timestamp;
    uint16_t extraFlags;
    uint16_t octetsToInlineQos;
    std::vector<unsigned char> body;
    unsigned char unicastReplyAddress[16];
    uint32_t unicastReplyPort;
    unsigned char multicastReplyAddress[16];
    uint32_t multicastReplyPort;
    uint16_t version;
    QELBool submessageProtected;
};

/* Protocol services stand-in: records every call, tagged by its registration data. */
struct RecordingListener {
    MIGInterpreterListener base;
    std::vector<Received> *calls;

    static void onSubmessage(MIGInterpreterListener *self, MIGInterpreterContext *context,
                             const QELNtpTime *receptionTime, const void *registrationData, REDAWorker *worker)
    {
        (void)receptionTime;
        (void)worker;
        RecordingListener *listener = reinterpret_cast<RecordingListener *>(self);
        Received r;
        memcpy(&r.tag, registrationData, sizeof(r.tag));
        r.id = context->submessageId;
        r.flags = context->submessageFlags;
        r.readerId = context->readerId;
        r.writerId = context->writerId;
        r.source = context->sourceGuidPrefix;
        r.destination = context->destinationGuidPrefix;
        r.timestampValid = context->timestampValid;
        r.timestamp = context->timestamp;
        r.extraFlags = context->extraFlags;
        r.octetsToInlineQos = context->octetsToInlineQos;
        r.body.assign(context->body, context->body + context->submessageLength);
        memcpy(r.unicastReplyAddress, context->unicastReplyAddress, 16);
        r.unicastReplyPort = context->unicastReplyPort;
        memcpy(r.multicastReplyAddress, context->multicastReplyAddress, 16);
        r.multicastReplyPort = context->multicastReplyPort;
        r.version = context->version;
        r.submessageProtected = context->submessageProtected;
        listener->calls->push_back(r);
    }
};

class InterpreterFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kOwnHost = 0x0A0A0A0A;

    void SetUp() override
    {
        openWorkerDatabase(16, "interpreterTest");
        area = createArea(10);
        ASSERT_NE(nullptr, database);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 5;
            time->frac = 6;
            return QEL_TRUE;
        };
        listener.base.onSubmessage = RecordingListener::onSubmessage;
        listener.calls = &calls;
        makeInterpreter(nullptr);
    }
    void TearDown() override
    {
        destroyInterpreter();
        closeWorkerDatabase();
    }
    void makeInterpreter(const MIGInterpreterProperty *property)
    {
        destroyInterpreter();
        MIGInterpreterStoppedListener stopped = {onStopped, this};
        interpreter = MIGInterperter_new(database, area, kOwnHost, 0x0B0B0B0B, 0x0C0C0C0C, &stopped, property,
                                         &clock, worker);
        ASSERT_NE(nullptr, interpreter);
    }
    void destroyInterpreter()
    {
        if (interpreter == nullptr) {
            return;
        }
        ASSERT_TRUE(MIGInterpreter_shutdown(interpreter, worker));
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        EXPECT_EQ(MIG_INTERPRETER_STATE_FINALIZED, MIGInterpreter_getState(interpreter));
        MIGInterpreter_delete(interpreter, worker);
        interpreter = nullptr;
    }
    static void onStopped(MIGInterpreter *, void *parameter, REDAWorker *)
    {
        ++static_cast<InterpreterFixture *>(parameter)->stoppedCount;
    }

    bool listen(uint32_t host, uint32_t remote, uint32_t local, int tag)
    {
        MIGInterpreterListenerKey key = {host, host == 0 ? 0u : 2u, host == 0 ? 0u : 3u, remote, local};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(data, &tag, sizeof(tag));
        return MIGInterpreter_assertListener(interpreter, &key, &listener.base, data, worker);
    }
    void parse(const std::vector<unsigned char> &bytes)
    {
        QELNetioReceivedMessage message = {};
        message.message.buffer.length = (int32_t)bytes.size();
        message.message.buffer.pointer = (char *)bytes.data();
        message.message.loanToken = -1;
        clock.getTime(&clock, &message.receptionTime);
        MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
        ASSERT_NE(nullptr, context);
        MIGInterpreter_parse(interpreter, context, &message, worker);
    }
    MIGInterpreterStatistics statistics()
    {
        MIGInterpreterStatistics s;
        MIGInterpreter_getStatistics(interpreter, &s);
        return s;
    }

    /* A message header from the participant {host, 2, 3}. */
    static std::vector<unsigned char> header(uint32_t host, uint8_t minor = 3, char last = 'S')
    {
        std::vector<unsigned char> bytes = {'R', 'T', 'P', (unsigned char)last, 2, minor, 1, 1};
        MIGRtpsGuidPrefix prefix = {host, 2, 3};
        bytes.resize(20);
        MIGRtps_writeGuidPrefix(bytes.data() + 8, &prefix);
        return bytes;
    }
    /* A little-endian HEARTBEAT (32 bytes). */
    static void appendHeartbeat(std::vector<unsigned char> &bytes, uint32_t readerId, uint32_t writerId)
    {
        size_t at = bytes.size();
        bytes.resize(at + 32);
        unsigned char *out = bytes.data() + at;
        out[0] = MIG_RTPS_HEARTBEAT;
        out[1] = 0x01;
        MIGRtps_write16(out + 2, 28, QEL_TRUE);
        MIGRtps_write32(out + 4, readerId, QEL_FALSE);
        MIGRtps_write32(out + 8, writerId, QEL_FALSE);
        MIGRtps_write32(out + 16, 1, QEL_TRUE);
        MIGRtps_write32(out + 24, 5, QEL_TRUE);
        MIGRtps_write32(out + 28, 3, QEL_TRUE);
    }
    static void appendRaw(std::vector<unsigned char> &bytes, std::initializer_list<int> values)
    {
        for (int v : values) {
            bytes.push_back((unsigned char)v);
        }
    }

    QELClock clock = {};
    REDAExclusiveArea *area = nullptr;
    MIGInterpreter *interpreter = nullptr;
    RecordingListener listener = {};
    std::vector<Received> calls;
    int stoppedCount = 0;
};

#endif
