#ifndef QEL_TRANSPORT_TRANSPORT_H
#define QEL_TRANSPORT_TRANSPORT_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/Buffer.h"

struct REDAWorker;
struct sockaddr;

/*
 * The contract between the core and every way of moving RTPS messages: a
 * plug-in is an object whose first part is HUVA_Transport_Plugin, a pointer
 * to its property followed by seventeen operations. The core never touches a
 * socket or a shared-memory segment itself.
 */

/* A transport address: 16 octets in network order; IPv4 in octets 12 to 15. */
#define HUVA_TRANSPORT_ADDRESS_LENGTH 16
typedef uint8_t HUVA_Transport_Address_t[HUVA_TRANSPORT_ADDRESS_LENGTH];

/* An address and a mask, as routes and network prefixes use them. */
struct HUVA_Transport_AddressMask_t {
    HUVA_Transport_Address_t address;
    HUVA_Transport_Address_t mask;
};

/* Text sizes: the eight-group form with its terminator, and the dotted IPv4 form. */
#define HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE 40
#define HUVA_TRANSPORT_ADDRESS_IPV4_STRING_BUFFER_SIZE 16

#define HUVA_TRANSPORT_CLASSID_INVALID (-1)
#define HUVA_TRANSPORT_CLASSID_ANY 0
#define HUVA_TRANSPORT_CLASSID_UDPv4 1
#define HUVA_TRANSPORT_CLASSID_UDPv6 2
#define HUVA_TRANSPORT_CLASSID_SHMEM_510 2
#define HUVA_TRANSPORT_CLASSID_INTRA 3
#define HUVA_TRANSPORT_CLASSID_UDPv6_510 5
#define HUVA_TRANSPORT_CLASSID_WAN 7
#define HUVA_TRANSPORT_CLASSID_DTLS 100
#define HUVA_TRANSPORT_CLASSID_RESERVED_RANGE 1000
#define HUVA_TRANSPORT_CLASSID_SHMEM 0x1000000

/* Families of the address helpers. */
#define HUVA_TRANSPORT_FAMILY_IPV4 1
#define HUVA_TRANSPORT_FAMILY_IPV6 2

/* Bits of properties_bitmap. */
#define HUVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED 0x2u
#define HUVA_TRANSPORT_PROPERTY_BIT_POLLED 0x1u /* receive never blocks */

#define HUVA_TRANSPORT_GATHER_SEND_BUFFER_COUNT_MIN 3

/* One element of a gather list, or a receive buffer: the core's own buffer record. */
typedef REDABuffer HUVA_Transport_Buffer;

#define HUVA_TRANSPORT_LOAN_TOKEN_NONE (-1)

/* What a receive fills: the bytes, and a loan token (-1 when they lie in the caller's buffer). */
struct HUVA_Transport_Message {
    HUVA_Transport_Buffer buffer;
    int32_t loanToken;
};

/* Opaque, pointer-sized resource handles owned by the plug-in. */
typedef void *HUVA_Transport_SendResource_t;
typedef void *HUVA_Transport_RecvResource_t;

/* One receive address a plug-in reports. */
struct HUVA_Transport_Interface {
    int32_t transportClassId;
    HUVA_Transport_Address_t address;
    int32_t reserved; /* left untouched by the built-in plug-ins */
};

/* One network interface of an IP plug-in; also what an interface-change listener receives. */
#define HUVA_TRANSPORT_IP_INTERFACE_NAME_SIZE 16
struct HUVA_Transport_IP_Interface_t {
    int32_t transportClassId;
    HUVA_Transport_Address_t address;
    int32_t upAndRunning;
    uint32_t flags;
    char name[HUVA_TRANSPORT_IP_INTERFACE_NAME_SIZE];
    int32_t index;
};

/* Interface flags, as the platform reports them and as the selection adjusts them. */
#define HUVA_TRANSPORT_INTERFACE_FLAG_UP 0x01u
#define HUVA_TRANSPORT_INTERFACE_FLAG_NOT_LOOPBACK 0x02u
#define HUVA_TRANSPORT_INTERFACE_FLAG_LOOPBACK 0x04u
#define HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST 0x10u
#define HUVA_TRANSPORT_INTERFACE_FLAG_RUNNING 0x20u

struct HUVA_Transport_Plugin;

typedef void (*HUVA_Transport_OnInterfaceChangeFcn)(void *listenerData, HUVA_Transport_Plugin *plugin,
                                                    const HUVA_Transport_IP_Interface_t *changedInterface);

struct HUVA_Transport_Listener {
    void *listenerData;
    HUVA_Transport_OnInterfaceChangeFcn onInterfaceChange;
};

/* The generic part every plug-in property begins with. */
struct HUVA_Transport_Property_t {
    int32_t classid;
    int32_t address_bit_count;
    uint32_t properties_bitmap;
    int32_t gather_send_buffer_count_max;
    int32_t message_size_max;
    char **allow_interfaces_list;
    int32_t allow_interfaces_list_length;
    char **deny_interfaces_list;
    int32_t deny_interfaces_list_length;
    char **allow_multicast_interfaces_list;
    int32_t allow_multicast_interfaces_list_length;
    char **deny_multicast_interfaces_list;
    int32_t deny_multicast_interfaces_list_length;
    int32_t reserved; /* set to 0 by the property set-up; no transport reads it */
};

typedef QELBool (*HUVA_Transport_SendFcn)(HUVA_Transport_Plugin *plugin,
                                          const HUVA_Transport_SendResource_t *sendResource,
                                          const uint8_t *destinationAddress, int32_t destinationPort,
                                          int32_t transportPriority, const HUVA_Transport_Buffer *buffers,
                                          int32_t bufferCount, REDAWorker *worker);
typedef int32_t (*HUVA_Transport_ReceiveFcn)(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *messageOut,
                                             const HUVA_Transport_Buffer *receiveBuffer,
                                             const HUVA_Transport_RecvResource_t *recvResource, REDAWorker *worker);
typedef void (*HUVA_Transport_ReleaseBufferFcn)(HUVA_Transport_Plugin *plugin,
                                                const HUVA_Transport_RecvResource_t *recvResource,
                                                HUVA_Transport_Message *message, REDAWorker *worker);
typedef QELBool (*HUVA_Transport_UnblockReceiveFcn)(HUVA_Transport_Plugin *plugin,
                                                    const HUVA_Transport_RecvResource_t *recvResource,
                                                    REDAWorker *worker);
typedef QELBool (*HUVA_Transport_CreateRecvResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                        HUVA_Transport_RecvResource_t *recvResourceOut,
                                                        int32_t *portInOut, const uint8_t *multicastAddress,
                                                        int32_t reserved);
typedef void (*HUVA_Transport_DestroyRecvResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                      const HUVA_Transport_RecvResource_t *recvResource);
typedef QELBool (*HUVA_Transport_ShareRecvResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                       const HUVA_Transport_RecvResource_t *recvResource,
                                                       int32_t port, const uint8_t *multicastAddress,
                                                       int32_t reserved);
typedef QELBool (*HUVA_Transport_UnshareRecvResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                         const HUVA_Transport_RecvResource_t *recvResource,
                                                         int32_t port, const uint8_t *multicastAddress,
                                                         int32_t reserved);
typedef QELBool (*HUVA_Transport_CreateSendResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                        HUVA_Transport_SendResource_t *sendResourceOut,
                                                        const uint8_t *destinationAddress, int32_t destinationPort,
                                                        int32_t transportPriority);
typedef void (*HUVA_Transport_DestroySendResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                      const HUVA_Transport_SendResource_t *sendResource);
typedef QELBool (*HUVA_Transport_ShareSendResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                       const HUVA_Transport_SendResource_t *sendResource,
                                                       const uint8_t *destinationAddress, int32_t destinationPort,
                                                       int32_t transportPriority);
typedef QELBool (*HUVA_Transport_UnshareSendResourceFcn)(HUVA_Transport_Plugin *plugin,
                                                         const HUVA_Transport_SendResource_t *sendResource,
                                                         const uint8_t *destinationAddress, int32_t destinationPort,
                                                         int32_t transportPriority);
typedef const char *(*HUVA_Transport_GetClassNameFcn)(HUVA_Transport_Plugin *plugin);
typedef QELBool (*HUVA_Transport_StringToAddressFcn)(HUVA_Transport_Plugin *plugin, uint8_t *addressOut,
                                                     const char *text);
typedef QELBool (*HUVA_Transport_GetReceiveInterfacesFcn)(HUVA_Transport_Plugin *plugin, int32_t *moreOut,
                                                          int32_t *countOut, HUVA_Transport_Interface *entries,
                                                          int32_t capacity);
typedef QELBool (*HUVA_Transport_RegisterListenerFcn)(HUVA_Transport_Plugin *plugin,
                                                      const HUVA_Transport_Listener *listener);
typedef void (*HUVA_Transport_DeletePluginFcn)(HUVA_Transport_Plugin *plugin, REDAWorker *worker);

/* The operation table, in slot order. */
struct HUVA_Transport_Plugin {
    HUVA_Transport_Property_t *property;
    HUVA_Transport_SendFcn send;
    HUVA_Transport_ReceiveFcn receive_rEA;
    HUVA_Transport_ReleaseBufferFcn release_buffer_rEA;
    HUVA_Transport_UnblockReceiveFcn unblock_receive_rrEA;
    HUVA_Transport_CreateRecvResourceFcn create_recvresource_rrEA;
    HUVA_Transport_DestroyRecvResourceFcn destroy_recvresource_rrEA;
    HUVA_Transport_ShareRecvResourceFcn share_recvresource_rrEA;
    HUVA_Transport_UnshareRecvResourceFcn unshare_recvresource_rrEA;
    HUVA_Transport_CreateSendResourceFcn create_sendresource_srEA;
    HUVA_Transport_DestroySendResourceFcn destroy_sendresource_srEA;
    HUVA_Transport_ShareSendResourceFcn share_sendresource_srEA;
    HUVA_Transport_UnshareSendResourceFcn unshare_sendresource_srEA;
    HUVA_Transport_GetClassNameFcn get_class_name;
    HUVA_Transport_StringToAddressFcn string_to_address;
    HUVA_Transport_GetReceiveInterfacesFcn get_receive_interfaces;
    HUVA_Transport_RegisterListenerFcn register_listener;
    HUVA_Transport_DeletePluginFcn delete_plugin;
};

/* One destination of a message sent to several at once, and whether it took the message whole. */
struct HUVA_Transport_SendDestination {
    HUVA_Transport_SendResource_t resource;
    HUVA_Transport_Address_t address;
    int32_t port;
    QELBool sent;
};

/* Sends one message to each destination, as send would one by one, in as few system calls as the plug-in can. */
typedef void (*HUVA_Transport_SendManyFcn)(HUVA_Transport_Plugin *plugin, HUVA_Transport_SendDestination *destinations,
                                           int32_t destinationCount, int32_t transportPriority,
                                           const HUVA_Transport_Buffer *buffers, int32_t bufferCount,
                                           REDAWorker *worker);

/*
 * The plug-in's way of sending one message to several of its destinations
 * together, or null. Only a built-in plug-in whose send is still its own has
 * one: a plug-in that wraps another and replaced send is called once per
 * destination, as before.
 */
HUVA_Transport_SendManyFcn HUVA_Transport_Plugin_getSendMany(const HUVA_Transport_Plugin *plugin);

/* Address tests, byte by byte. */
QELBool HUVA_Transport_Address_isMulticast(const uint8_t *address);
QELBool HUVA_Transport_Address_isIPv4Mapped(const uint8_t *address);
QELBool HUVA_Transport_Address_isIPv6Loopback(const uint8_t *address);
QELBool HUVA_Transport_Address_isIPv4Loopback(const uint8_t *address);

/* Address text and conversions. */
QELBool HUVA_Transport_Address_to_string(const uint8_t *address, char *buffer, int32_t bufferSize);
QELBool HUVA_Transport_Address_to_string_with_protocol_family_format(const uint8_t *address, char *buffer,
                                                                     int32_t bufferSize, int32_t family);
void HUVA_Transport_Address_print(const uint8_t *address, const char *label, int32_t indent);
void HUVA_Transport_AddressMask_print(const HUVA_Transport_AddressMask_t *pair, const char *label, int32_t indent);
QELBool HUVA_Transport_Address_lowBitsEqual(const uint8_t *a, const uint8_t *b, int32_t bitCount);
void HUVA_Transport_Address_toNetworkAddressAndMask(HUVA_Transport_AddressMask_t *pairOut, const uint8_t *address,
                                                    int32_t addressBitCount);
uint32_t HUVA_Transport_Address_getIPv4(const uint8_t *address);
QELBool HUVA_Transport_Address_parseIPv4(const char *text, uint8_t *octetsOut);
QELBool HUVA_Transport_Address_parseIPv6(const char *text, uint8_t *octetsOut);
QELBool HUVA_Transport_Address_from_string(uint8_t *addressOut, const char *text);

/* Socket address helpers. */
QELBool HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(uint8_t *addressOut, const char *text,
                                                                     int32_t family);
QELBool HUVA_Transport_SocketUtil_V4StringAddress_to_transportAddress(uint8_t *addressOut, const char *text);
QELBool HUVA_Transport_SocketUtil_V6StringAddress_to_transportAddress(uint8_t *addressOut, const char *text);
QELBool HUVA_Transport_SocketUtil_Address_to_transportAddress(const sockaddr *socketAddress, uint8_t *addressOut,
                                                              int32_t family);

/* Property helpers. */
QELBool HUVA_Transport_Property_copy(HUVA_Transport_Property_t *destination, const HUVA_Transport_Property_t *source);
void HUVA_Transport_Property_finalizeLists(HUVA_Transport_Property_t *property);
QELBool HUVA_Transport_Property_verify(const HUVA_Transport_Property_t *property);
/* The "parent." vocabulary and the other keys under a transport's prefix, ending with "". */
const char *const *HUVA_Transport_getParentPropertyNames(void);

/* Multicast-address lists: single addresses and "[first,last]" ranges, comma-separated. */
QELBool HUVA_Transport_get_range_size(const char *first, const char *last, int32_t baseIndex, int32_t wantedIndex,
                                      char *textOut, int32_t *sizeOut);
QELBool HUVA_Transport_get_number_of_addresses_in_string(const char *text, int32_t *countOut);
/* textOut holds at least HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE characters. */
#define HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE 64
QELBool HUVA_Transport_get_address(const char *text, int32_t index, char *textOut);

#endif
