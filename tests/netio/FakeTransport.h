#ifndef QEL_TESTS_NETIO_FAKETRANSPORT_H
#define QEL_TESTS_NETIO_FAKETRANSPORT_H

#include <string.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "transport/Transport.h"

/*
 * A transport plug-in that keeps everything in memory and counts what it is
 * asked: resources share by port (receive) or by priority (send), and a
 * receive hands back the messages queued for its resource.
 */
struct FakeTransport {
    HUVA_Transport_Plugin plugin;
    HUVA_Transport_Property_t property;
    std::string className;
    int created = 0;
    int destroyed = 0;
    int shared = 0;
    int unshared = 0;
    int recvCreated = 0;
    int recvDestroyed = 0;
    int recvUnshared = 0;
    int unblocks = 0;
    int released = 0;
    bool refuseCreate = false;
    bool lend = false;
    bool unblockFails = false;
    std::vector<std::string> sent;

    /* One plug-in send as the plug-in saw it; several fakes may write to one journal, in call order. */
    struct Datagram {
        std::string plugin;
        std::array<uint8_t, 16> address;
        int32_t port;
        int32_t priority;
        int32_t resourcePriority;
        std::string message;
    };
    std::vector<Datagram> *journal = nullptr;
    /* When set, the receive interfaces reported instead of the one loopback interface. */
    const std::vector<std::array<uint8_t, 16>> *interfaces = nullptr;

    struct Resource {
        int32_t port;
        int32_t priority;
        bool unblocked;
        std::deque<std::string> queue;
        std::string lent;
    };
    /* The resources created and not yet destroyed, oldest first. */
    std::vector<Resource *> liveSend;
    std::vector<Resource *> liveRecv;
    static void forget(std::vector<Resource *> &live, Resource *r)
    {
        for (size_t i = 0; i < live.size(); ++i) {
            if (live[i] == r) {
                live.erase(live.begin() + (long)i);
                return;
            }
        }
    }

    FakeTransport(int32_t classid, const char *name, int32_t messageSizeMax, int32_t gatherMax = 16,
                  int32_t addressBitCount = 32)
        : className(name)
    {
        memset(&plugin, 0, sizeof(plugin));
        memset(&property, 0, sizeof(property));
        property.classid = classid;
        property.address_bit_count = addressBitCount;
        property.message_size_max = messageSizeMax;
        property.gather_send_buffer_count_max = gatherMax;
        plugin.property = &property;
        plugin.send = send;
        plugin.receive_rEA = receive;
        plugin.release_buffer_rEA = release;
        plugin.unblock_receive_rrEA = unblock;
        plugin.create_recvresource_rrEA = createRecv;
        plugin.destroy_recvresource_rrEA = destroyRecv;
        plugin.share_recvresource_rrEA = shareRecv;
        plugin.unshare_recvresource_rrEA = unshareRecv;
        plugin.create_sendresource_srEA = createSend;
        plugin.destroy_sendresource_srEA = destroySend;
        plugin.share_sendresource_srEA = shareSend;
        plugin.unshare_sendresource_srEA = unshareSend;
        plugin.get_class_name = getClassName;
        plugin.string_to_address = stringToAddress;
        plugin.get_receive_interfaces = getInterfaces;
        plugin.register_listener = registerListener;
        plugin.delete_plugin = deletePlugin;
    }
    static FakeTransport *of(HUVA_Transport_Plugin *p) { return (FakeTransport *)p; }
    static Resource *resource(const void *handle) { return *(Resource *const *)handle; }

    static QELBool send(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *handle, const uint8_t *address,
                        int32_t port, int32_t priority, const HUVA_Transport_Buffer *buffers, int32_t count,
                        REDAWorker *)
    {
        std::string message;
        for (int32_t i = 0; i < count; ++i) message.append(buffers[i].pointer, (size_t)buffers[i].length);
        of(p)->sent.push_back(message);
        if (of(p)->journal != nullptr) {
            Datagram d{of(p)->className, {}, port, priority, resource(handle)->priority, message};
            memcpy(d.address.data(), address, 16);
            of(p)->journal->push_back(d);
        }
        return QEL_TRUE;
    }
    static int32_t receive(HUVA_Transport_Plugin *p, HUVA_Transport_Message *message,
                           const HUVA_Transport_Buffer *buffer, const HUVA_Transport_RecvResource_t *handle, REDAWorker *)
    {
        Resource *r = resource(handle);
        message->loanToken = -1;
        message->buffer.length = 0;
        message->buffer.pointer = nullptr;
        if (r->unblocked) {
            r->unblocked = false;
            return -1;
        }
        if (r->queue.empty()) return 1;
        std::string text = r->queue.front();
        r->queue.pop_front();
        if (of(p)->lend) {
            r->lent = text;
            message->buffer.pointer = &r->lent[0];
            message->loanToken = 7;
        } else {
            memcpy(buffer->pointer, text.data(), text.size());
            message->buffer.pointer = buffer->pointer;
        }
        message->buffer.length = (int32_t)text.size();
        return 1;
    }
    static void release(HUVA_Transport_Plugin *p, const HUVA_Transport_RecvResource_t *, HUVA_Transport_Message *,
                        REDAWorker *)
    {
        ++of(p)->released;
    }
    static QELBool unblock(HUVA_Transport_Plugin *p, const HUVA_Transport_RecvResource_t *handle, REDAWorker *)
    {
        ++of(p)->unblocks;
        if (of(p)->unblockFails) return QEL_FALSE;
        resource(handle)->unblocked = true;
        return QEL_TRUE;
    }
    static QELBool createRecv(HUVA_Transport_Plugin *p, HUVA_Transport_RecvResource_t *out, int32_t *port,
                              const uint8_t *, int32_t)
    {
        if (of(p)->refuseCreate) return QEL_FALSE;
        ++of(p)->recvCreated;
        *out = new Resource{*port, 0, false, {}, {}};
        of(p)->liveRecv.push_back((Resource *)*out);
        return QEL_TRUE;
    }
    static void destroyRecv(HUVA_Transport_Plugin *p, const HUVA_Transport_RecvResource_t *handle)
    {
        ++of(p)->recvDestroyed;
        forget(of(p)->liveRecv, resource(handle));
        delete resource(handle);
    }
    static QELBool shareRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle, int32_t port,
                             const uint8_t *, int32_t)
    {
        return resource(handle)->port == port;
    }
    static QELBool unshareRecv(HUVA_Transport_Plugin *p, const HUVA_Transport_RecvResource_t *, int32_t, const uint8_t *,
                               int32_t)
    {
        ++of(p)->recvUnshared;
        return QEL_TRUE;
    }
    static QELBool createSend(HUVA_Transport_Plugin *p, HUVA_Transport_SendResource_t *out, const uint8_t *, int32_t port,
                              int32_t priority)
    {
        if (of(p)->refuseCreate) return QEL_FALSE;
        ++of(p)->created;
        *out = new Resource{port, priority, false, {}, {}};
        of(p)->liveSend.push_back((Resource *)*out);
        return QEL_TRUE;
    }
    static void destroySend(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *handle)
    {
        ++of(p)->destroyed;
        forget(of(p)->liveSend, resource(handle));
        delete resource(handle);
    }
    static QELBool shareSend(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *handle, const uint8_t *,
                             int32_t, int32_t priority)
    {
        if (resource(handle)->priority != priority) return QEL_FALSE;
        ++of(p)->shared;
        return QEL_TRUE;
    }
    static QELBool unshareSend(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t,
                               int32_t)
    {
        ++of(p)->unshared;
        return QEL_TRUE;
    }
    static const char *getClassName(HUVA_Transport_Plugin *p) { return of(p)->className.c_str(); }
    static QELBool stringToAddress(HUVA_Transport_Plugin *, uint8_t *address, const char *text)
    {
        return HUVA_Transport_Address_from_string(address, text);
    }
    static QELBool getInterfaces(HUVA_Transport_Plugin *p, int32_t *more, int32_t *count,
                                 HUVA_Transport_Interface *entries, int32_t capacity)
    {
        *more = 0;
        *count = 0;
        if (of(p)->interfaces != nullptr) {
            for (const std::array<uint8_t, 16> &address : *of(p)->interfaces) {
                if (*count == capacity) {
                    *more = 1;
                    break;
                }
                memset(&entries[*count], 0, sizeof(entries[0]));
                entries[*count].transportClassId = of(p)->property.classid;
                memcpy(entries[*count].address, address.data(), 16);
                ++*count;
            }
            return QEL_TRUE;
        }
        if (capacity < 1) return QEL_TRUE;
        memset(&entries[0], 0, sizeof(entries[0]));
        entries[0].transportClassId = 1;
        entries[0].address[12] = 127;
        entries[0].address[15] = 1;
        *count = 1;
        return QEL_TRUE;
    }
    static QELBool registerListener(HUVA_Transport_Plugin *, const HUVA_Transport_Listener *) { return QEL_TRUE; }
    static void deletePlugin(HUVA_Transport_Plugin *, REDAWorker *) {}
};

#endif
