#ifndef QEL_TRANSPORT_UDPI_H
#define QEL_TRANSPORT_UDPI_H

#include <pthread.h>
#include <stdint.h>
#include <sys/uio.h>

#include "osapi/InterfaceTracker.h"
#include "osapi/Semaphore.h"
#include "osapi/Socket.h"
#include "transport/Udp.h"

/* The UDP plug-in's own records, shared by its sources. */

struct HUVA_Transport_UDP_ListNode {
    void *list;
    HUVA_Transport_UDP_ListNode *next;
    HUVA_Transport_UDP_ListNode *previous;
};

/* A list of resources: a sentinel node and a count. */
struct HUVA_Transport_UDP_List {
    HUVA_Transport_UDP_ListNode sentinel;
    int32_t count;
};

/* The most datagrams one receive reads with one system call: the caller's buffer and the resource's spare slots. */
#define HUVA_TRANSPORT_UDP_RECEIVE_BATCH 8
/* The longest a receive waits in a unicast socket before it waits in the poll instead. */
#define HUVA_TRANSPORT_UDP_SOCKET_WAIT_MILLISECONDS 100

/*
 * Datagrams one system call read beyond the first, kept for the next receives
 * on the resource: the first lands in the caller's buffer, the rest in slots
 * as large as that buffer (a datagram never lands where it cannot fit whole).
 */
struct HUVA_Transport_UDP_ReceiveBatch {
    char *slots; /* HUVA_TRANSPORT_UDP_RECEIVE_BATCH - 1 areas of slotSize octets */
    int32_t slotSize;
    int32_t count; /* datagrams the last call read */
    int32_t next;  /* the next one to hand out */
    /* The last call read fewer than asked: the socket was empty then, so the next read waits first. */
    bool drained;
    /* Waiting reads in a row that found one datagram only (HUVA_Transport_UDP_waitWidth). */
    uint64_t singleWaits;
    struct iovec parts[HUVA_TRANSPORT_UDP_RECEIVE_BATCH];
    QELOsapiSocketDatagram datagrams[HUVA_TRANSPORT_UDP_RECEIVE_BATCH];
};

struct HUVA_Transport_UDP_RecvResource_t {
    HUVA_Transport_UDP_ListNode node; /* multicast resources only */
    int socket;
    int32_t port;
    int32_t isMulticast;
    HUVA_Transport_Address_t multicastAddress;
    void *sourceAddress; /* room for a sockaddr_in6 */
    volatile int32_t unblockRequested;
    int wakeHandle; /* eventfd written by unblock and polled beside the socket */
    /*
     * 1 while the receive thread waits in the socket itself rather than in a poll: an unblock then also sends
     * the socket its wake-up datagram. blockingReads: 0 not tried yet, 1 the socket's receive timeout is set,
     * -1 it could not be (reads then always wait in the poll).
     */
    volatile int32_t inBlockingRead;
    int32_t blockingReads;
    HUVA_Transport_UDP_ReceiveBatch *batch; /* made at the first receive, sized to its buffer */
    /* Groups shared into a multicast resource beyond its own: an interface change joins them with it. */
    HUVA_Transport_Address_t *sharedGroups;
    int32_t sharedGroupCount;
};

struct HUVA_Transport_UDP_SendResource_t {
    HUVA_Transport_UDP_ListNode node; /* resources owning per-interface sockets only */
    int socket;
    int32_t boundPort;
    int *multicastSockets;
    int32_t multicastSocketsCapacity;
    int32_t transportPriority;
};

#define HUVA_TRANSPORT_UDP_STATISTICS_COUNT 8

struct HUVA_Transport_UDP {
    HUVA_Transport_Plugin parent;
    int32_t family;
    HUVA_Transport_UDP_Property_t property;
    HUVA_Transport_UDP_SocketFactory *_socketFactory;
    QELOsapiInterfaceTracker *interfaceTracker;
    QELClock *clock;
    int unicastSocket;
    int32_t unicastPort;
    int *_multisocket;
    int32_t _multisocketCapacity;
    int32_t interfaceCount;
    HUVA_Transport_IP_Interface_t *interfaces;
    int32_t interfacesCapacity;
    HUVA_Transport_IP_Interface_t *loopbackInterface;
    HUVA_Transport_InterfaceFilter *interfaceFilter;
    HUVA_Transport_Listener listener;
    uint32_t unblockMessage[3];
    HUVA_Transport_UDP_List multicastReceiveResources;
    HUVA_Transport_UDP_List prioritySendResources;
    QELOsapiSemaphore *mutex;
    HUVA_Transport_Address_t publicAddress;
    uint64_t statistics[HUVA_TRANSPORT_UDP_STATISTICS_COUNT];
    int32_t ignoreLoopback;
    HUVA_Transport_IP_Interface_t *spareInterfaces;
    int32_t spareInterfacesCapacity;
    int *spareIntArray;
    int32_t spareIntArrayCapacity;
    /* Sends hold it shared while they use the per-interface socket arrays; an interface update swaps them exclusively. */
    pthread_rwlock_t socketArrayLock;
    int32_t socketArrayLockInitialized;
    HUVA_Transport_InterfaceFilter defaultFilter;
};

/* Socket addresses are kept in room for the larger family. */
#define HUVA_TRANSPORT_UDP_SOURCE_ADDRESS_SIZE 28

void HUVA_Transport_UDP_List_init(HUVA_Transport_UDP_List *list);
void HUVA_Transport_UDP_List_add(HUVA_Transport_UDP_List *list, HUVA_Transport_UDP_ListNode *node);
void HUVA_Transport_UDP_List_remove(HUVA_Transport_UDP_List *list, HUVA_Transport_UDP_ListNode *node);

QELBool HUVA_Transport_IP_query_interfaces(HUVA_Transport_UDP *self, QELOsapiInterfaceTracker *tracker,
                                           HUVA_Transport_IP_Interface_t **interfacesInOut, int32_t *countInOut,
                                           int32_t *capacityInOut, uint32_t requiredFlags, QELBool reportSkipped);
QELBool HUVA_Transport_IP_selectValidInterfaces(HUVA_Transport_UDP *self, HUVA_Transport_IP_Interface_t *interfaces,
                                                HUVA_Transport_IP_Interface_t **loopbackOut, int32_t *countInOut,
                                                int32_t ignoreLoopback, HUVA_Transport_InterfaceFilter *filter);
QELBool HUVA_Transport_UDP_initialize_interfaces(HUVA_Transport_UDP *self);
QELBool HUVA_Transport_UDP_allocateIntArray(HUVA_Transport_UDP *self, int32_t count, int **arrayOut,
                                            int32_t *capacityOut);
void HUVA_Transport_UDP_freeIntArray(HUVA_Transport_UDP *self, int32_t capacity, int *array);
QELBool HUVA_Transport_UDP_setTransportPriority(HUVA_Transport_UDP *self, int socket, int32_t value);
/* The same as HUVA_Transport_UDP_isLocalAddress, for a caller that holds socketArrayLock. */
QELBool HUVA_Transport_UDP_isLocalAddressUnlocked(HUVA_Transport_Plugin *plugin, const uint8_t *address);
QELBool HUVA_Transport_UDP_mapDestination(HUVA_Transport_UDP *self, uint8_t *mappedOut, const uint8_t *destination);
QELBool HUVA_Transport_UDP_setOption(HUVA_Transport_UDP *self, const HUVA_Transport_IP_Interface_t *interfaceEntry,
                                     uint32_t option, int socket, const uint8_t *groupAddress);
void HUVA_Transport_UDP_logOsFailure(uint32_t level, const char *operation, int error);
/*
 * Whether a datagram can be addressed to the port: a locator's port is 32 bits wide and one past the last port
 * number, cut to 16 bits, would reach whatever listens on the port it wraps to. Port 0 the system refuses itself.
 */
QELBool HUVA_Transport_UDP_isDestinationPort(int32_t port);
/* Fills a socket address of the plug-in's family; its length. */
uint32_t HUVA_Transport_UDP_makeSocketAddress(HUVA_Transport_UDP *self, void *socketAddressOut, const uint8_t *address,
                                              int32_t port);
void HUVA_Transport_IP_Interface_print(const HUVA_Transport_IP_Interface_t *entry, const char *label, int32_t family);

/* Frees the resource's kept datagrams and their slots. */
void HUVA_Transport_UDP_ReceiveBatch_delete(HUVA_Transport_UDP_ReceiveBatch *batch);

/* The table operations, for the plug-in's own table and the tests. */
QELBool HUVA_Transport_UDP_send(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *sendResource,
                                const uint8_t *destinationAddress, int32_t destinationPort, int32_t transportPriority,
                                const HUVA_Transport_Buffer *buffers, int32_t bufferCount, REDAWorker *worker);
/* One message to several destinations; unicast ones that share a socket leave in one system call. */
void HUVA_Transport_UDP_sendMany(HUVA_Transport_Plugin *plugin, HUVA_Transport_SendDestination *destinations,
                                 int32_t destinationCount, int32_t transportPriority,
                                 const HUVA_Transport_Buffer *buffers, int32_t bufferCount, REDAWorker *worker);
int32_t HUVA_Transport_UDP_receive_rEA(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *messageOut,
                                       const HUVA_Transport_Buffer *receiveBuffer,
                                       const HUVA_Transport_RecvResource_t *recvResource, REDAWorker *worker);
QELBool HUVA_Transport_UDP_unblock_receive_rrEA(HUVA_Transport_Plugin *plugin,
                                                const HUVA_Transport_RecvResource_t *recvResource, REDAWorker *worker);
QELBool HUVA_Transport_UDP_create_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                    HUVA_Transport_RecvResource_t *recvResourceOut, int32_t *portInOut,
                                                    const uint8_t *multicastAddress, int32_t reserved);
void HUVA_Transport_UDP_destroy_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                  const HUVA_Transport_RecvResource_t *recvResource);
QELBool HUVA_Transport_UDP_share_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                   const HUVA_Transport_RecvResource_t *recvResource, int32_t port,
                                                   const uint8_t *multicastAddress, int32_t reserved);
QELBool HUVA_Transport_UDP_unshare_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                     const HUVA_Transport_RecvResource_t *recvResource, int32_t port,
                                                     const uint8_t *multicastAddress, int32_t reserved);
QELBool HUVA_Transport_UDP_create_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                    HUVA_Transport_SendResource_t *sendResourceOut,
                                                    const uint8_t *destinationAddress, int32_t destinationPort,
                                                    int32_t transportPriority);
void HUVA_Transport_UDP_destroy_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                  const HUVA_Transport_SendResource_t *sendResource);
QELBool HUVA_Transport_UDP_share_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                   const HUVA_Transport_SendResource_t *sendResource,
                                                   const uint8_t *destinationAddress, int32_t destinationPort,
                                                   int32_t transportPriority);
QELBool HUVA_Transport_UDP_unshare_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                     const HUVA_Transport_SendResource_t *sendResource,
                                                     const uint8_t *destinationAddress, int32_t destinationPort,
                                                     int32_t transportPriority);
int HUVA_Transport_UDPv4_SocketFactory_create_send_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                                          HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                                          const int32_t *interfaceIndex);
int HUVA_Transport_UDPv4_SocketFactory_create_receive_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *portInOut,
                                                             HUVA_Transport_UDP *plugin, const uint8_t *multicastGroup);
QELBool HUVA_Transport_UDPv4_SocketFactory_destroy_socket(HUVA_Transport_UDP_SocketFactory *factory, int socket);
int HUVA_Transport_UDPv6_SocketFactory_create_send_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                                          HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                                          const int32_t *interfaceIndex);
int HUVA_Transport_UDPv6_SocketFactory_create_receive_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *portInOut,
                                                             HUVA_Transport_UDP *plugin, const uint8_t *multicastGroup);
QELBool HUVA_Transport_UDPv6_SocketFactory_destroy_socket(HUVA_Transport_UDP_SocketFactory *factory, int socket);
int HUVA_Transport_UDPv4_Socket_bindWithIp(int socket, int32_t port, uint32_t addressHostOrder);
int HUVA_Transport_UDPv6_Socket_bind_with_ip(int socket, int32_t port);
/* Wakes a receive blocked on the resource: the flag and the resource's wake handle. */
QELBool HUVA_Transport_UDP_unblock_socket(HUVA_Transport_UDP_RecvResource_t *resource);
/* Sends the plug-in's 12-octet wake-up datagram to the resource (its group, then the loopback address). */
QELBool HUVA_Transport_UDP_send_unblock_message(REDAWorker *worker, HUVA_Transport_UDP *self,
                                                HUVA_Transport_UDP_RecvResource_t *resource, QELBool check);
QELBool HUVA_Transport_UDP_remapMultisocketArray(int32_t newCount, HUVA_Transport_UDP *self, int **arrayInOut,
                                                 const int *positionMap, int32_t oldCount, int32_t oldCapacity,
                                                 int32_t *capacityOut);
QELBool HUVA_Transport_UDP_reMapMulticastSendResources(HUVA_Transport_UDP *self, const int *positionMap,
                                                       int32_t oldCount, int32_t newCount);
void HUVA_Transport_UDP_updateMulticastSendSockets(HUVA_Transport_UDP *self,
                                                   const HUVA_Transport_IP_Interface_t *interfaceEntry, int32_t position,
                                                   int kind);
void HUVA_Transport_UDP_OnInterfaceChangeCallback(void *plugin, QELOsapiInterfaceTracker *tracker,
                                                  const QELOsapiInterfaceTrackerEvent *event);
QELBool HUVA_Transport_UDP_updateInterfaces(HUVA_Transport_UDP *self);

#endif
