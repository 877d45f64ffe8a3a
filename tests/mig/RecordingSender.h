#ifndef QEL_TESTS_MIG_RECORDINGSENDER_H
#define QEL_TESTS_MIG_RECORDINGSENDER_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "../netio/FakeTransport.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "reda/Database.h"

/*
 * The real network sender over a configurator whose one plug-in records
 * every message: its send keeps the gather list it was given (the entries as
 * they were, and their bytes joined). Limits are the plug-in's property,
 * which the sender reads at each capability query.
 */
struct RecordingTransport : FakeTransport {
    bool failSend = false;
    std::vector<std::vector<unsigned char>> messages;
    std::vector<std::vector<REDABuffer>> gatherLists;
    std::vector<int32_t> ports; /* the destination port of each message */

    RecordingTransport() : FakeTransport(1, "udpv4", 65507, 128) { plugin.send = record; }

    static QELBool record(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *, const uint8_t *,
                          int32_t port, int32_t, const HUVA_Transport_Buffer *buffers, int32_t count, REDAWorker *)
    {
        RecordingTransport *self = (RecordingTransport *)p;
        std::vector<unsigned char> message;
        std::vector<REDABuffer> gather;
        for (int32_t i = 0; i < count; ++i) {
            gather.push_back(buffers[i]);
            message.insert(message.end(), (const unsigned char *)buffers[i].pointer,
                           (const unsigned char *)buffers[i].pointer + buffers[i].length);
        }
        self->messages.push_back(message);
        self->gatherLists.push_back(gather);
        self->ports.push_back(port);
        return self->failSend ? QEL_FALSE : QEL_TRUE;
    }
};

class RecordingSender {
public:
    int32_t messageSizeMax = 65507;
    int32_t gatherCountMax = 128;
    bool failSend = false;
    std::vector<std::vector<unsigned char>> &messages = transport.messages;
    std::vector<std::vector<REDABuffer>> &gatherLists = transport.gatherLists;
    std::vector<int32_t> &ports = transport.ports;

    void setUp(REDAWorkerFactory *factory, REDAWorker *worker)
    {
        worker_ = worker;
        factory_ = factory;
        databaseArea_ = REDAWorkerFactory_createExclusiveArea(factory, 100);
        database_ = REDADatabase_new(factory, databaseArea_, nullptr, worker);
        ASSERT_NE(nullptr, database_);
        tableArea_ = REDADatabase_createExclusiveArea(database_, 10, worker);
        configurator_ = QELNetioConfigurator_new(nullptr, database_, tableArea_, nullptr, worker);
        ASSERT_NE(nullptr, configurator_);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator_, &aliases, nullptr, nullptr,
                                                                  &transport.plugin, worker));
        sender_ = QELNetioSender_new(nullptr, tableArea_, database_, nullptr, configurator_, nullptr, worker);
        ASSERT_NE(nullptr, sender_);
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 127;
        info.locator.address[15] = 1;
        info.locator.port = 7410;
        ASSERT_TRUE(QELNetioSender_addDestination(sender_, nullptr, nullptr, nullptr, 0, &destination_, nullptr, &info,
                                                  worker));
    }
    void tearDown()
    {
        if (sender_ != nullptr) {
            QELNetioSender_removeDestination(sender_, nullptr, &destination_, worker_);
            QELNetioSender_shutdown(sender_, worker_);
            REDADatabase_cleanup(database_, nullptr, worker_);
            QELNetioSender_delete(sender_, worker_);
        }
        if (configurator_ != nullptr) {
            QELNetioConfigurator_shutdown(configurator_, worker_);
            REDADatabase_cleanup(database_, nullptr, worker_);
            QELNetioConfigurator_delete(configurator_, worker_);
        }
        REDADatabase_releaseExclusiveArea(database_, tableArea_, worker_);
        REDADatabase_cleanup(database_, nullptr, worker_);
        REDADatabase_delete(database_, worker_);
        REDAWorkerFactory_destroyExclusiveArea(factory_, databaseArea_);
    }
    /* The limits and the failure switches, as the next message will meet them. */
    void apply()
    {
        transport.property.message_size_max = messageSizeMax;
        transport.property.gather_send_buffer_count_max = gatherCountMax;
        transport.failSend = failSend;
    }
    QELNetioSender *asSender() { return sender_; }
    QELNetioConfigurator *asConfigurator() { return configurator_; }
    REDAExclusiveArea *tableArea() const { return tableArea_; }
    const REDAWeakReference *destination() const { return &destination_; }
    const std::vector<unsigned char> &last() const { return transport.messages.back(); }

    RecordingTransport transport;

private:
    REDAWorker *worker_ = nullptr;
    REDAWorkerFactory *factory_ = nullptr;
    REDAExclusiveArea *databaseArea_ = nullptr;
    REDADatabase *database_ = nullptr;
    REDAExclusiveArea *tableArea_ = nullptr;
    QELNetioConfigurator *configurator_ = nullptr;
    QELNetioSender *sender_ = nullptr;
    REDAWeakReference destination_ = REDA_WEAK_REFERENCE_INITIALIZER;
};

#endif
