#include <gtest/gtest.h>

#include <string.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

struct ListenerLog {
    static int &acks()
    {
        static int value = 0;
        return value;
    }
    static int32_t &answer()
    {
        static int32_t value = 1;
        return value;
    }
    static int32_t OnAck(void *, const MIGRtpsGuid *, const REDASequenceNumber *, const REDABuffer *cookie,
                         const REDABuffer *, int32_t, void *, int32_t, HUVA_WriterHistory_Sample *, void *,
                         REDAWorker *)
    {
        EXPECT_NE(cookie, nullptr) << "a missing cookie arrives empty";
        acks()++;
        return answer();
    }
    static int32_t OnRemoved(void *, void *, void *) { return answer(); }
};

struct AckCase {
    const char *name;
    int32_t notifyEvery;
    int32_t responseFlag;
    int32_t responseLength;
    int calls;
};

TEST(WriterHistoryDriverCallbacks, ApplicationAcknowledgementsReachTheListenerWithAResponseOrWhenAllAreAsked)
{
    const AckCase cases[] = {
        {"response with data", 0, 1, 3, 1},
        {"response flag without data", 0, 1, 0, 0},
        {"data without response flag", 0, 0, 3, 0},
        {"every acknowledgement asked", 1, 0, 0, 1},
    };
    for (const AckCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.notifyEveryAppAck = c.notifyEvery;
        ASSERT_NE(fixture.create(), nullptr);
        PRESWriterHistoryDriverListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.onApplicationAcknowledgement = ListenerLog::OnAck;
        PRESWriterHistoryDriver_setListener(fixture.driver, &listener);
        ListenerLog::acks() = 0;
        ListenerLog::answer() = 1;
        char data[3] = {1, 2, 3};
        REDABuffer response = {c.responseLength, data};
        REDASequenceNumber sn = {0, 1};
        MIGRtpsGuid guid = TestWriterGuid();
        EXPECT_EQ(fixture.store.callbacks.onApplicationAcknowledgement(&fixture.store.callbacks, &guid, &sn, nullptr,
                                                                       &response, c.responseFlag, nullptr, 0, nullptr,
                                                                       nullptr),
                  0)
            << c.name;
        EXPECT_EQ(ListenerLog::acks(), c.calls) << c.name;
    }
}

TEST(WriterHistoryDriverCallbacks, ListenerRefusalsAreFailures)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    void *removed[2] = {nullptr, nullptr};
    EXPECT_EQ(fixture.store.callbacks.onRemoveSample(&fixture.store.callbacks, removed), 0) << "no listener";
    PRESWriterHistoryDriverListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.onSampleRemoved = ListenerLog::OnRemoved;
    PRESWriterHistoryDriver_setListener(fixture.driver, &listener);
    ListenerLog::answer() = 0;
    PresCapture capture;
    EXPECT_EQ(fixture.store.callbacks.onRemoveSample(&fixture.store.callbacks, removed), 2);
    EXPECT_TRUE(capture.contains("!onSampleRemoved\n"));
    ListenerLog::answer() = 1;
}

/*
 * The store hands over the removed sample's cookie record; the listener gets that very record and the type's
 * removal hook hears of it only when there is a cookie to release.
 */
TEST(WriterHistoryDriverCallbacks, ARemovedSamplesCookieRecordReachesTheListenerAsGiven)
{
    static const void *hookHeard = nullptr;
    static const void *listenerHeard = nullptr;
    struct Heard {
        static void Hook(PRESTypePluginEndpointData, void *removed) { hookHeard = removed; }
        static int32_t Listener(void *, void *removed, void *)
        {
            listenerHeard = removed;
            return 1;
        }
    };
    char octets[] = {'a', '\0', 'c'};
    struct RemovedCase {
        const char *name;
        int32_t length;
        char *pointer;
        bool hooked;
    } cases[] = {{"no cookie", 0, nullptr, false}, {"three octets", 3, octets, true}};
    for (const RemovedCase &c : cases) {
        /* Whatever lies between the length and the pointer is no part of the cookie. */
        REDABuffer cookie;
        memset(&cookie, 0xff, sizeof(cookie));
        cookie.length = c.length;
        cookie.pointer = c.pointer;
        DriverUnderTest fixture;
        fixture.type.on_sample_removed = Heard::Hook;
        ASSERT_NE(fixture.create(), nullptr) << c.name;
        PRESWriterHistoryDriverListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.onSampleRemoved = Heard::Listener;
        PRESWriterHistoryDriver_setListener(fixture.driver, &listener);
        hookHeard = listenerHeard = nullptr;
        EXPECT_EQ(fixture.store.callbacks.onRemoveSample(&fixture.store.callbacks, &cookie), 0) << c.name;
        EXPECT_EQ(listenerHeard, &cookie) << c.name;
        EXPECT_EQ(hookHeard, c.hooked ? &cookie : nullptr) << c.name;
    }
}

/* The store replacing an instance tells the writer's listener which one; a refusal is a failure. */
TEST(WriterHistoryDriverCallbacks, AReplacedInstanceReachesTheListener)
{
    static HUVA_WriterHistory_Instance *heard = nullptr;
    struct Replaced {
        static int32_t On(void *, HUVA_WriterHistory_Instance *instance, void *)
        {
            heard = instance;
            return ListenerLog::answer();
        }
    };
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    HUVA_WriterHistory_Instance instance;
    memset(&instance, 0, sizeof(instance));
    EXPECT_EQ(0, fixture.store.callbacks.onReplaceInstance(&fixture.store.callbacks, &instance)) << "no listener";
    PRESWriterHistoryDriverListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.onInstanceReplaced = Replaced::On;
    PRESWriterHistoryDriver_setListener(fixture.driver, &listener);
    heard = nullptr;
    ListenerLog::answer() = 1;
    EXPECT_EQ(0, fixture.store.callbacks.onReplaceInstance(&fixture.store.callbacks, &instance));
    EXPECT_EQ(&instance, heard);
    ListenerLog::answer() = 0;
    PresCapture capture;
    EXPECT_EQ(2, fixture.store.callbacks.onReplaceInstance(&fixture.store.callbacks, &instance));
    EXPECT_TRUE(capture.contains("!onInstanceReplaced\n"));
    ListenerLog::answer() = 1;
}

TEST(WriterHistoryDriverCallbacks, NewInstanceKeepsItsSerializedKeyLittleEndian)
{
    struct KeyCase {
        const char *name;
        int32_t disableSerializeKeyInDispose;
        int32_t expectedLength;
    };
    const KeyCase cases[] = {{"key kept for disposes", 0, 8}, {"empty dispose payloads", 1, 32}};
    for (const KeyCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.disableSerializeKeyInDispose = c.disableSerializeKeyInDispose;
        ASSERT_NE(fixture.create(), nullptr);
        char key[32];
        memset(key, 0x77, sizeof(key));
        HUVA_WriterHistory_Instance instance;
        memset(&instance, 0, sizeof(instance));
        instance.inlineKeyData = {(int32_t)sizeof(key), key};
        instance.keyData = &instance.inlineKeyData;
        instance.filterGeneration = 5;
        TestSample sample = {0x01020304, 0};
        ASSERT_EQ(fixture.store.callbacks.initializeInstance(&fixture.store.callbacks, &instance, 1, &sample), 0);
        EXPECT_EQ(instance.inlineKeyData.length, c.expectedLength) << c.name;
        if (c.expectedLength == 8) {
            const unsigned char expected[8] = {0x00, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
            EXPECT_EQ(memcmp(key, expected, 8), 0) << c.name;
        }
        EXPECT_EQ(instance.filterGeneration, 0) << c.name;
        EXPECT_EQ(fixture.store.callbacks.finalizeInstance(&fixture.store.callbacks, &instance), 0);
    }
}

} // namespace
