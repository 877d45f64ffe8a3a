#ifndef QEL_TESTS_COMMEND_LOSSYTRANSPORT_H
#define QEL_TESTS_COMMEND_LOSSYTRANSPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/SeededLoss.h"
#include "transport/Transport.h"

/*
 * A test plug-in in front of another one (UDPv4 in the tests): every
 * operation goes to the inner plug-in, but sends pass through a seeded
 * random choice that drops a message, sends it twice, or holds it back
 * until the next send (a reorder within a window of two). The same seed
 * gives the same choices for the same sequence of sends, so a failure
 * replays. Received datagrams that hold a given pattern can be dropped too.
 * The counters say what was done; lastSendDropped() and lastSendHeld() tell
 * a single-threaded sender what became of its message.
 * The test owns the wrapper; delete_plugin deletes the inner plug-in only.
 */
struct LossyTransport {
    HUVA_Transport_Plugin base; /* first: the core sees a plug-in */
    HUVA_Transport_Plugin *inner = nullptr;
    /* Chances in parts per million of each send. */
    uint32_t dropPpm = 0;
    uint32_t duplicatePpm = 0;
    uint32_t holdPpm = 0;
    bool enabled = true; /* false: every send goes through untouched */
    /* true: every send is lost, whatever else is set; the test may flip it while threads send. */
    std::atomic<bool> cut{false};
    /* The next dropMatchesLeft sends whose octets hold dropMatching are dropped, whatever else is chosen. */
    std::string dropMatching;
    std::atomic<int> dropMatchesLeft{0};
    /* The same on receive: the next receiveDropMatchesLeft datagrams received that hold receiveDropMatching. */
    std::string receiveDropMatching;
    std::atomic<int> receiveDropMatchesLeft{0};

    uint64_t sends = 0;
    std::atomic<uint64_t> drops{0}; /* read by the test while a receive thread sends */
    uint64_t duplicates = 0;
    uint64_t holds = 0;

    LossyTransport(HUVA_Transport_Plugin *wrapped, uint32_t seed) : inner(wrapped), loss(seed)
    {
        base = *wrapped;
        base.send = send;
        base.receive_rEA = receive;
        base.release_buffer_rEA = releaseBuffer;
        base.unblock_receive_rrEA = unblockReceive;
        base.create_recvresource_rrEA = createRecvResource;
        base.destroy_recvresource_rrEA = destroyRecvResource;
        base.share_recvresource_rrEA = shareRecvResource;
        base.unshare_recvresource_rrEA = unshareRecvResource;
        base.create_sendresource_srEA = createSendResource;
        base.destroy_sendresource_srEA = destroySendResource;
        base.share_sendresource_srEA = shareSendResource;
        base.unshare_sendresource_srEA = unshareSendResource;
        base.get_class_name = getClassName;
        base.string_to_address = stringToAddress;
        base.get_receive_interfaces = getReceiveInterfaces;
        base.register_listener = registerListener;
        base.delete_plugin = deletePlugin;
    }
    LossyTransport(const LossyTransport &) = delete;
    LossyTransport &operator=(const LossyTransport &) = delete;

    bool lastSendDropped() const { return lastDropped; }
    bool lastSendHeld() const { return lastHeld; }

    /* Sends the message held back, if any. */
    void flush(REDAWorker *worker)
    {
        std::lock_guard<std::mutex> hold(mutex);
        sendHeld(worker);
    }

private:
    struct Held {
        bool present = false;
        HUVA_Transport_SendResource_t resource = nullptr;
        uint8_t address[HUVA_TRANSPORT_ADDRESS_LENGTH] = {0};
        int32_t port = 0;
        int32_t priority = 0;
        std::vector<char> bytes;
    };

    static LossyTransport *of(HUVA_Transport_Plugin *plugin) { return reinterpret_cast<LossyTransport *>(plugin); }

    static bool holdsPattern(const HUVA_Transport_Buffer *buffers, int32_t count, const std::string &pattern)
    {
        std::string octets;
        for (int32_t i = 0; i < count; ++i) {
            octets.append(buffers[i].pointer, (size_t)buffers[i].length);
        }
        return !pattern.empty() && octets.find(pattern) != std::string::npos;
    }
    bool matches(const HUVA_Transport_Buffer *buffers, int32_t count) const
    {
        return holdsPattern(buffers, count, dropMatching);
    }

    void sendHeld(REDAWorker *worker)
    {
        if (!held.present) {
            return;
        }
        held.present = false;
        const HUVA_Transport_Buffer buffer = {(int32_t)held.bytes.size(), held.bytes.data()};
        inner->send(inner, &held.resource, held.address, held.port, held.priority, &buffer, 1, worker);
    }

    static QELBool send(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *resource,
                        const uint8_t *address, int32_t port, int32_t priority, const HUVA_Transport_Buffer *buffers,
                        int32_t count, REDAWorker *worker)
    {
        LossyTransport *self = of(plugin);
        std::lock_guard<std::mutex> hold(self->mutex);
        ++self->sends;
        self->lastDropped = false;
        self->lastHeld = false;
        if (self->cut) {
            ++self->drops;
            self->lastDropped = true;
            return QEL_TRUE;
        }
        if (self->dropMatchesLeft > 0 && self->matches(buffers, count)) {
            --self->dropMatchesLeft;
            ++self->drops;
            self->lastDropped = true;
            return QEL_TRUE;
        }
        if (!self->enabled) {
            return self->inner->send(self->inner, resource, address, port, priority, buffers, count, worker);
        }
        /* One draw for each choice, in a fixed order, whatever is chosen: the sequence replays. */
        const bool drop = self->loss.chance(self->dropPpm);
        const bool duplicate = self->loss.chance(self->duplicatePpm);
        const bool holdBack = self->loss.chance(self->holdPpm);
        if (drop) {
            ++self->drops;
            self->lastDropped = true;
            self->sendHeld(worker);
            return QEL_TRUE; /* lost on the way: the sender cannot tell */
        }
        if (holdBack && !self->held.present) {
            ++self->holds;
            self->lastHeld = true;
            Held &h = self->held;
            h.present = true;
            h.resource = *resource;
            memcpy(h.address, address, sizeof(h.address));
            h.port = port;
            h.priority = priority;
            h.bytes.clear();
            for (int32_t i = 0; i < count; ++i) {
                h.bytes.insert(h.bytes.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
            }
            return QEL_TRUE;
        }
        QELBool sent = self->inner->send(self->inner, resource, address, port, priority, buffers, count, worker);
        if (sent && duplicate) {
            ++self->duplicates;
            self->inner->send(self->inner, resource, address, port, priority, buffers, count, worker);
        }
        self->sendHeld(worker);
        return sent;
    }
    static int32_t receive(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *message,
                           const HUVA_Transport_Buffer *buffer, const HUVA_Transport_RecvResource_t *resource,
                           REDAWorker *worker)
    {
        LossyTransport *self = of(plugin);
        HUVA_Transport_Plugin *inner = self->inner;
        for (;;) {
            const int32_t received = inner->receive_rEA(inner, message, buffer, resource, worker);
            if (received != 1 || message->buffer.length <= 0 || self->receiveDropMatchesLeft <= 0 ||
                !holdsPattern(&message->buffer, 1, self->receiveDropMatching)) {
                return received;
            }
            /* Lost on the way in: the next datagram is received in its place. */
            --self->receiveDropMatchesLeft;
            ++self->drops;
            if (inner->release_buffer_rEA != nullptr)
                inner->release_buffer_rEA(inner, resource, message, worker);
        }
    }
    static void releaseBuffer(HUVA_Transport_Plugin *plugin, const HUVA_Transport_RecvResource_t *resource,
                              HUVA_Transport_Message *message, REDAWorker *worker)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        inner->release_buffer_rEA(inner, resource, message, worker);
    }
    static QELBool unblockReceive(HUVA_Transport_Plugin *plugin, const HUVA_Transport_RecvResource_t *resource,
                                  REDAWorker *worker)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->unblock_receive_rrEA(inner, resource, worker);
    }
    static QELBool createRecvResource(HUVA_Transport_Plugin *plugin, HUVA_Transport_RecvResource_t *resource,
                                      int32_t *port, const uint8_t *multicast, int32_t reserved)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->create_recvresource_rrEA(inner, resource, port, multicast, reserved);
    }
    static void destroyRecvResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_RecvResource_t *resource)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        inner->destroy_recvresource_rrEA(inner, resource);
    }
    static QELBool shareRecvResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_RecvResource_t *resource,
                                     int32_t port, const uint8_t *multicast, int32_t reserved)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->share_recvresource_rrEA(inner, resource, port, multicast, reserved);
    }
    static QELBool unshareRecvResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_RecvResource_t *resource,
                                       int32_t port, const uint8_t *multicast, int32_t reserved)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->unshare_recvresource_rrEA(inner, resource, port, multicast, reserved);
    }
    static QELBool createSendResource(HUVA_Transport_Plugin *plugin, HUVA_Transport_SendResource_t *resource,
                                      const uint8_t *address, int32_t port, int32_t priority)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->create_sendresource_srEA(inner, resource, address, port, priority);
    }
    static void destroySendResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *resource)
    {
        LossyTransport *self = of(plugin);
        {
            /* A message held for this resource cannot go once it is gone. */
            std::lock_guard<std::mutex> hold(self->mutex);
            if (self->held.present && self->held.resource == *resource) {
                self->held.present = false;
            }
        }
        self->inner->destroy_sendresource_srEA(self->inner, resource);
    }
    static QELBool shareSendResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *resource,
                                     const uint8_t *address, int32_t port, int32_t priority)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->share_sendresource_srEA(inner, resource, address, port, priority);
    }
    static QELBool unshareSendResource(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *resource,
                                       const uint8_t *address, int32_t port, int32_t priority)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->unshare_sendresource_srEA(inner, resource, address, port, priority);
    }
    static const char *getClassName(HUVA_Transport_Plugin *plugin)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->get_class_name(inner);
    }
    static QELBool stringToAddress(HUVA_Transport_Plugin *plugin, uint8_t *address, const char *text)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->string_to_address(inner, address, text);
    }
    static QELBool getReceiveInterfaces(HUVA_Transport_Plugin *plugin, int32_t *more, int32_t *count,
                                        HUVA_Transport_Interface *entries, int32_t capacity)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->get_receive_interfaces(inner, more, count, entries, capacity);
    }
    static QELBool registerListener(HUVA_Transport_Plugin *plugin, const HUVA_Transport_Listener *listener)
    {
        HUVA_Transport_Plugin *inner = of(plugin)->inner;
        return inner->register_listener(inner, listener);
    }
    static void deletePlugin(HUVA_Transport_Plugin *plugin, REDAWorker *worker)
    {
        LossyTransport *self = of(plugin);
        self->inner->delete_plugin(self->inner, worker);
        self->inner = nullptr;
    }

    std::mutex mutex;
    SeededLoss loss;
    Held held;
    bool lastDropped = false;
    bool lastHeld = false;
};

#endif
