#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "netio/ConfiguratorI.h"
#include "netio/SenderI.h"

namespace {

/*
 * A plug-in whose sends can be held inside: the sending thread says it is in and waits until the test lets it
 * go. A destroyed send resource is kept, marked, so that a send through it is counted rather than undefined.
 */
struct HeldSendTransport : FakeTransport {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    bool inside = false;
    bool letGo = false;
    int sends = 0;
    int sendsThroughDestroyed = 0;
    std::vector<Resource *> dead;

    HeldSendTransport() : FakeTransport(1, "udpv4", 65507, 16)
    {
        plugin.send = heldSend;
        plugin.destroy_sendresource_srEA = markDestroyed;
    }
    ~HeldSendTransport()
    {
        for (Resource *r : dead)
            delete r;
    }
    static HeldSendTransport *held(HUVA_Transport_Plugin *p) { return (HeldSendTransport *)p; }
    bool isDead(const Resource *r) const
    {
        for (const Resource *d : dead)
            if (d == r)
                return true;
        return false;
    }
    static QELBool heldSend(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *handle, const uint8_t *,
                            int32_t, int32_t, const HUVA_Transport_Buffer *, int32_t, REDAWorker *)
    {
        HeldSendTransport *self = held(p);
        Resource *r = resource(handle);
        std::unique_lock<std::mutex> lock(self->mutex);
        bool throughDestroyed = self->isDead(r);
        if (self->hold) {
            self->inside = true;
            self->changed.notify_all();
            self->changed.wait_for(lock, std::chrono::seconds(60), [self] { return self->letGo; });
        }
        /* What the plug-in does with the resource takes some time: it must outlive the whole call. */
        throughDestroyed = throughDestroyed || self->isDead(r);
        if (throughDestroyed)
            ++self->sendsThroughDestroyed;
        ++self->sends;
        return QEL_TRUE;
    }
    static void markDestroyed(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *handle)
    {
        HeldSendTransport *self = held(p);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->destroyed;
        forget(self->liveSend, resource(handle));
        self->dead.push_back(resource(handle));
    }
    int destroyedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return destroyed;
    }
};

/* How the other thread sends: walking the tables, or through a destination cache filled before. */
struct LifetimeCase {
    const char *name;
    bool cached;
};

class SenderResourceLifetimeTest : public NetioFixture, public ::testing::WithParamInterface<LifetimeCase> {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        sender = QELNetioSender_new(nullptr, tableArea, database, nullptr, configurator, nullptr, worker);
        ASSERT_NE(nullptr, sender);
        sendingWorker = REDAWorkerFactory_createWorker(factory, "sending thread");
        ASSERT_NE(nullptr, sendingWorker);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr,
                                                                  &fake.plugin, worker));
    }
    void TearDown() override
    {
        if (sender != nullptr) {
            EXPECT_TRUE(QELNetioSender_shutdown(sender, worker));
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioSender_delete(sender, worker);
            /* Each resource destroyed once, none left. */
            EXPECT_EQ(fake.created, fake.destroyedCount());
        }
        if (sendingWorker != nullptr)
            REDAWorkerFactory_destroyWorker(factory, sendingWorker);
        NetioFixture::TearDown();
    }
    REDAWeakReference add(const char *address, uint32_t port)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        HUVA_Transport_Address_from_string(info.locator.address, address);
        info.locator.port = port;
        REDAWeakReference destination;
        EXPECT_TRUE(
            QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &info, worker));
        return destination;
    }

    QELNetioSender *sender = nullptr;
    REDAWorker *sendingWorker = nullptr;
    HeldSendTransport fake;
};

/* One thread is inside the plug-in's send while another removes the destination's last use of the resource. */
TEST_P(SenderResourceLifetimeTest, AResourceRemovedDuringASendThroughItOutlivesThatSend)
{
    REDAWeakReference destination = add("127.0.0.1", 7411);
    ASSERT_EQ(1, fake.created);
    QELNetioSenderDestinationCache cache;
    memset(&cache, 0, sizeof(cache));
    if (GetParam().cached) {
        int32_t messageSize = 0;
        int32_t gatherCount = 0;
        ASSERT_TRUE(QELNetioSender_queryLeastCommonCapabilityCached(sender, &cache, &messageSize, &gatherCount,
                                                                    &destination, 1, worker));
        ASSERT_EQ(1, cache.targetCount);
    }
    fake.hold = true;
    QELBool sent = QEL_FALSE;
    std::thread sending([&] {
        char text[] = "RTPS-body";
        HUVA_Transport_Buffer part = {9, text};
        sent = GetParam().cached
                   ? QELNetioSender_sendCached(sender, &cache, &destination, 1, &part, 1, 0, sendingWorker)
                   : QELNetioSender_send(sender, nullptr, &destination, 1, &part, 1, 0, sendingWorker);
    });
    bool inside = false;
    {
        std::unique_lock<std::mutex> lock(fake.mutex);
        inside = fake.changed.wait_for(lock, std::chrono::seconds(60), [&] { return fake.inside; });
    }
    EXPECT_TRUE(inside) << "the send never reached the plug-in";

    QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
    EXPECT_EQ(0, fake.destroyedCount()) << "destroyed while a send is inside the plug-in with it";

    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        fake.letGo = true;
        fake.changed.notify_all();
    }
    sending.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(1, fake.sends);
    EXPECT_EQ(0, fake.sendsThroughDestroyed);

    /* Once the send is over, the database's clean-up destroys the resource, and a later send finds nothing. */
    REDADatabase_cleanup(database, nullptr, worker);
    EXPECT_EQ(1, fake.destroyedCount());
    fake.hold = false;
    char text[] = "RTPS-body";
    HUVA_Transport_Buffer part = {9, text};
    EXPECT_TRUE(GetParam().cached ? QELNetioSender_sendCached(sender, &cache, &destination, 1, &part, 1, 0, worker)
                                  : QELNetioSender_send(sender, nullptr, &destination, 1, &part, 1, 0, worker));
    EXPECT_EQ(1, fake.sends);
}

const LifetimeCase kLifetimeCases[] = {{"Walk", false}, {"Cached", true}};

INSTANTIATE_TEST_SUITE_P(Sends, SenderResourceLifetimeTest, ::testing::ValuesIn(kLifetimeCases),
                         [](const ::testing::TestParamInfo<LifetimeCase> &info) { return info.param.name; });

} // namespace
