#ifndef QEL_TESTS_COMMEND_LOSSYTRANSPORT_H
#define QEL_TESTS_COMMEND_LOSSYTRANSPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/SeededLoss.h"
#include "transport/Transport.h"

/*
 * A test plug-in in front of another one (UDPv4 in the tests): every
 * operation goes to the inner plug-in, but sends pass through a seeded
 * random choice that drops a message, sends it twice, or holds it back
 * until the next send (a reorder within a window of two). When set, a send
 * may also be moved behind up to reorderWindow - 1 of the sends after it, or
 * delivered late, after the lateBy sends that follow it; a message sent
 * twice then has its first copy go at once. The same seed
 * gives the same choices for the same sequence of sends, so a failure
 * replays. Received datagrams that hold a given pattern can be dropped too,
 * and a share of those received handed on after a few later ones, so that
 * what a peer sends arrives reordered as well.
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
    /* Of each send not dropped: moved behind 1 to reorderWindow - 1 later sends, or behind lateBy of them. */
    uint32_t reorderPpm = 0;
    size_t reorderWindow = 8;
    uint32_t latePpm = 0;
    int lateBy = 40;
    bool enabled = true; /* false: every send goes through untouched */
    /* true: every send is lost, whatever else is set; the test may flip it while threads send. */
    std::atomic<bool> cut{false};
    /* The next dropMatchesLeft sends whose octets hold dropMatching are dropped, whatever else is chosen. */
    std::string dropMatching;
    std::atomic<int> dropMatchesLeft{0};
    /* The same on receive: the next receiveDropMatchesLeft datagrams received that hold receiveDropMatching. */
    std::string receiveDropMatching;
    std::atomic<int> receiveDropMatchesLeft{0};
    /* Sends whose octets hold keepMatching are copied into kept, for a test to send again late (keptSends). */
    struct Kept {
        uint8_t address[HUVA_TRANSPORT_ADDRESS_LENGTH] = {0};
        int32_t port = 0;
        std::vector<uint8_t> bytes;
    };
    std::string keepMatching;
    std::vector<Kept> kept;
    /*
     * Of the datagrams received, a share handed on only after 1 to receiveReorderBy of those received after them on
     * the same resource: what the peer sends arrives reordered too.
     */
    uint32_t receiveReorderPpm = 0;
    int receiveReorderBy = 4;

    /* Counted under the mutex, read by the test while the participant's threads send. */
    std::atomic<uint64_t> sends{0};
    std::atomic<uint64_t> drops{0};
    std::atomic<uint64_t> duplicates{0};
    std::atomic<uint64_t> holds{0};
    std::atomic<uint64_t> reorders{0};
    std::atomic<uint64_t> lates{0};
    std::atomic<uint64_t> receiveReorders{0};

    LossyTransport(HUVA_Transport_Plugin *wrapped, uint32_t seed) : inner(wrapped), loss(seed), receiveLoss(seed)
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

    std::vector<Kept> keptSends()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return kept;
    }
    bool lastSendDropped() const { return lastDropped; }
    bool lastSendHeld() const { return lastHeld; }

    /* Sends the messages held back or delayed, if any. */
    void flush(REDAWorker *worker)
    {
        std::lock_guard<std::mutex> hold(mutex);
        sendHeld(worker);
        for (Delayed &each : delayed)
            sendCopy(each.message, worker);
        delayed.clear();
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
    struct HeldReceive {
        std::vector<char> bytes;
        int receivesLeft = 0; /* handed on once as many later datagrams were */
    };
    struct Delayed {
        Held message;
        int sendsLeft = 0; /* goes once as many later sends have gone */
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

    static void copyInto(Held *h, const HUVA_Transport_SendResource_t *resource, const uint8_t *address, int32_t port,
                         int32_t priority, const HUVA_Transport_Buffer *buffers, int32_t count)
    {
        h->present = true;
        h->resource = *resource;
        memcpy(h->address, address, sizeof(h->address));
        h->port = port;
        h->priority = priority;
        h->bytes.clear();
        for (int32_t i = 0; i < count; ++i) {
            h->bytes.insert(h->bytes.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
        }
    }
    void sendCopy(Held &h, REDAWorker *worker)
    {
        const HUVA_Transport_Buffer buffer = {(int32_t)h.bytes.size(), h.bytes.data()};
        inner->send(inner, &h.resource, h.address, h.port, h.priority, &buffer, 1, worker);
    }
    void sendHeld(REDAWorker *worker)
    {
        if (!held.present) {
            return;
        }
        held.present = false;
        sendCopy(held, worker);
    }
    /* One more send has gone: the delayed messages whose turn it was follow it. */
    void sendDue(REDAWorker *worker)
    {
        for (size_t i = 0; i < delayed.size();) {
            if (--delayed[i].sendsLeft > 0) {
                ++i;
                continue;
            }
            sendCopy(delayed[i].message, worker);
            delayed.erase(delayed.begin() + (long)i);
        }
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
        if (holdsPattern(buffers, count, self->keepMatching)) {
            Kept copy;
            memcpy(copy.address, address, sizeof(copy.address));
            copy.port = port;
            for (int32_t i = 0; i < count; ++i) {
                copy.bytes.insert(copy.bytes.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
            }
            self->kept.push_back(std::move(copy));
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
        /* Drawn after the others, and not at all when unset: the older settings' sequences replay unchanged. */
        const bool reorder = self->loss.chance(self->reorderPpm);
        const bool late = self->loss.chance(self->latePpm);
        const size_t reorderBy =
            reorder ? 1 + self->loss.upTo(self->reorderWindow > 2 ? self->reorderWindow - 2 : 0) : 0;
        if (drop) {
            ++self->drops;
            self->lastDropped = true;
            self->sendHeld(worker);
            self->sendDue(worker);
            return QEL_TRUE; /* lost on the way: the sender cannot tell */
        }
        if (holdBack && !self->held.present) {
            ++self->holds;
            self->lastHeld = true;
            copyInto(&self->held, resource, address, port, priority, buffers, count);
            self->sendDue(worker);
            return QEL_TRUE;
        }
        if ((reorder || late) && !duplicate) {
            ++(late ? self->lates : self->reorders);
            self->lastHeld = true;
            self->sendDue(worker);
            Delayed d;
            copyInto(&d.message, resource, address, port, priority, buffers, count);
            d.sendsLeft = late ? (self->lateBy > 1 ? self->lateBy : 1) : (int)reorderBy;
            self->delayed.push_back(std::move(d));
            return QEL_TRUE;
        }
        QELBool sent = self->inner->send(self->inner, resource, address, port, priority, buffers, count, worker);
        if (sent && duplicate) {
            ++self->duplicates;
            if (reorder || late) {
                /* The second copy comes after those sent in between. */
                ++(late ? self->lates : self->reorders);
                Delayed d;
                copyInto(&d.message, resource, address, port, priority, buffers, count);
                d.sendsLeft = late ? (self->lateBy > 1 ? self->lateBy : 1) : (int)reorderBy;
                self->sendDue(worker);
                self->delayed.push_back(std::move(d));
                self->sendHeld(worker);
                return sent;
            }
            self->inner->send(self->inner, resource, address, port, priority, buffers, count, worker);
        }
        self->sendHeld(worker);
        self->sendDue(worker);
        return sent;
    }
    static int32_t receive(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *message,
                           const HUVA_Transport_Buffer *buffer, const HUVA_Transport_RecvResource_t *resource,
                           REDAWorker *worker)
    {
        LossyTransport *self = of(plugin);
        HUVA_Transport_Plugin *inner = self->inner;
        for (;;) {
            if (self->receiveReorderPpm > 0 && self->takeDueReceive(*resource, message, buffer)) {
                return 1;
            }
            const int32_t received = inner->receive_rEA(inner, message, buffer, resource, worker);
            if (received == 1 && message->buffer.length > 0 && self->receiveReorderPpm > 0 &&
                message->loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE && self->holdReceived(*resource, message)) {
                continue; /* the next datagram is handed on first */
            }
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
    /* A datagram held back on resource whose turn came, copied into the receive buffer; false when none. */
    bool takeDueReceive(HUVA_Transport_RecvResource_t resource, HUVA_Transport_Message *message,
                        const HUVA_Transport_Buffer *buffer)
    {
        std::lock_guard<std::mutex> hold(receiveMutex);
        std::vector<HeldReceive> &held = heldReceives[resource];
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i].receivesLeft > 0 || (int32_t)held[i].bytes.size() > buffer->length)
                continue;
            memcpy(buffer->pointer, held[i].bytes.data(), held[i].bytes.size());
            message->buffer.pointer = buffer->pointer;
            message->buffer.length = (int32_t)held[i].bytes.size();
            message->loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
            held.erase(held.begin() + (long)i);
            return true;
        }
        return false;
    }
    /* One more datagram came on resource: those held count it; true when this one is held back as well. */
    bool holdReceived(HUVA_Transport_RecvResource_t resource, const HUVA_Transport_Message *message)
    {
        std::lock_guard<std::mutex> hold(receiveMutex);
        std::vector<HeldReceive> &held = heldReceives[resource];
        for (HeldReceive &each : held)
            --each.receivesLeft;
        if (!receiveLoss.chance(receiveReorderPpm))
            return false;
        HeldReceive h;
        h.bytes.assign(message->buffer.pointer, message->buffer.pointer + message->buffer.length);
        h.receivesLeft = 1 + (int)receiveLoss.upTo((size_t)(receiveReorderBy > 1 ? receiveReorderBy - 1 : 0));
        held.push_back(std::move(h));
        ++receiveReorders;
        return true;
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
        LossyTransport *self = of(plugin);
        {
            std::lock_guard<std::mutex> hold(self->receiveMutex);
            self->heldReceives.erase(*resource);
        }
        self->inner->destroy_recvresource_rrEA(self->inner, resource);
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
            for (size_t i = 0; i < self->delayed.size();) {
                if (self->delayed[i].message.resource == *resource)
                    self->delayed.erase(self->delayed.begin() + (long)i);
                else
                    ++i;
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
    std::vector<Delayed> delayed;
    std::mutex receiveMutex; /* over the two below: each resource has a receive thread of its own */
    SeededLoss receiveLoss;
    std::map<HUVA_Transport_RecvResource_t, std::vector<HeldReceive>> heldReceives;
    bool lastDropped = false;
    bool lastHeld = false;
};

#endif
