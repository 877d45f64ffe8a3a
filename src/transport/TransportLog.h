#ifndef QEL_TRANSPORT_TRANSPORTLOG_H
#define QEL_TRANSPORT_TRANSPORTLOG_H

#include "log/CommonMessages.h"
#include "log/Log.h"

/* This module's mask pair (defined and registered in TransportLogMasks.cpp). */
extern QELLogModuleMasks HUVA_Transport_Log_g_masks;
void HUVA_Transport_Log_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the transports module (0x208). */
#define HUVA_TRANSPORT_SUBMODULE_MASK_UTIL 0x1u
#define HUVA_TRANSPORT_SUBMODULE_MASK_UDP 0x2u
#define HUVA_TRANSPORT_SUBMODULE_MASK_SHMEM 0x4u

/*
 * Every record of the transports module, once. Codes are unique (a test
 * keeps them so); add a new one with the next free code of its group.
 */
/* Address and property utilities. */
static const QELLogMessage HUVA_TRANSPORT_LOG_FAMILY_NOT_SUPPORTED = {0x2080001u, "%s\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_COPY_PROPERTY_FAILED = {0x2080002u, "!%s\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_GATHER_TOO_SMALL_sdd = {0x2080003u,
                                                                     "%s: gather_send_buffer_count_max %d < min %d"};
static const QELLogMessage HUVA_TRANSPORT_LOG_RESOLVE_V6_FAILED_s = {
    0x2080004u, "Warning: Could not resolve hostname \"%s\" to IPv6 address\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SYSTEM_TEXT_ss = {0x2080005u, "%s:  %s\n"};

/* UDP transport. */
static const QELLogMessage HUVA_TRANSPORT_LOG_REDUCING_SIZE_sddd = {
    0x2081001u, "%s: Reducing message_size_max from %d to %d, for protocol_overhead_max %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SETSOCKOPT_sX = {0x2081002u, "setsockopt(%s) error %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_GETSOCKOPT_sX = {0x2081003u, "getsockopt(%s) error %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SEND_BUFFER_NOT_SET_dd = {
    0x2081004u, "The specified send_socket_buffer_size, %d, was not set. The actual send socket buffer size is %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_RECV_BUFFER_NOT_SET_dd = {
    0x2081005u,
    "The specified recv_socket_buffer_size, %d, was not set. The actual receive socket buffer size is %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_PORT_IN_USE_X = {0x2081006u, "%#X in use\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_INVALID_PORT_d = {0x2081007u, "invalid port %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_BOUND_TO_X = {0x2081008u, "bound to %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SKIPPED_INTERFACE_ss = {0x2081009u,
                                                                     "skipped interface %s, address: %s\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_INTERFACE_ssX = {0x208100Au, "interface: %s, address: %s, flag: %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_NO_INTERFACES_s = {
    0x208100Bu, "WARNING: No interfaces for transport %s match allowed patterns\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_INTERFACE_ALLOWED_ssdd = {
    0x208100Cu, "interface %s (%s), enabled=%d, multicast=%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_INTERFACE_ALLOWED_sdd = {0x208100Du,
                                                                      "interface %s, enabled=%d, multicast=%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DEPRECATED_s = {0x208100Eu, "property '%s' has been deprecated\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_RESOLVE_PUBLIC_s = {0x208100Fu,
                                                                 "error resolving public IP address '%s'\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_CREATED_SEND_RESOURCE_Xd = {0x2081010u,
                                                                         "Created send resource for %#X:%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DELETED_SEND_RESOURCE = {0x2081011u, "Deleted send resource\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SENT_sdXd = {0x2081012u, "%s sent %d bytes to %#X|%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SENT6_sdXXXXd = {0x2081013u,
                                                              "%s sent %d bytes to %#X:%#X:%#X:%#X|%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_BLOCKING_sX = {0x2081014u, "%s blocking on %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_WOKE_UP_s = {0x2081015u, "%s woke up\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_UNKNOWN_MESSAGE_ssusu = {
    0x2081016u, "%s: %s on socket %u from host %s port %u\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_RECEIVED_sdXd = {0x2081017u, "%s received %d bytes from %#X|%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_RECEIVED6_sdXXXXd = {0x2081018u,
                                                                  "%s received %d bytes to %#X:%#X:%#X:%#X|%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SIGNALLING_sX = {0x2081019u, "%s signalling %#X\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_CREATED_RECV_RESOURCE_d = {0x208101Au,
                                                                        "Created receive resource for port %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_CREATED_RECV_RESOURCE_MC_sd = {
    0x208101Bu, "Created receive resource for multicast %s:%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DELETED_RECV_RESOURCE_d = {0x208101Cu,
                                                                        "Deleted receive resource for port %d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DELETED_RECV_RESOURCE_MC_sd = {
    0x208101Du, "Deleted receive resource for multicast %s:%d\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_NO_SPACE_STRUCTURE_d = {
    0x208101Eu, "no space on heap for structure of size %d bytes\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_NO_SPACE_ARRAY_dd = {
    0x208101Fu, "no space on heap for array with %d elements of size %d bytes\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_MULTICAST_SET_OPTION_sxx = {
    0x2081020u, "%s: multicast set option x%x failed with code x%x \n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_TRUNCATED_sd = {0x2081021u,
                                                             "%s: dropped a datagram longer than %d bytes\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DETECTED_EVENT_sss = {0x2081022u,
                                                                   "detected event on interface %s (%s): %s\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_DETECTED_EVENT_ss = {0x2081023u, "detected event on interface %s: %s\n"};

/* Shared-memory transport. */
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx = {
    0x2082001u, "failed to initialize shared memory resource %s for key 0x%x\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_INIT_s = {0x2082002u, "failed to initialize %s\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_INIT_PORT_sx = {0x2082003u, "failed to initialize %s for port 0x%x\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_INCOMPATIBLE_PROTOCOL = {
    0x2082004u,
    "incompatible shared memory segment found.\n  All applications using HUVA must use compatible shared memory "
    "protocols.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_MESSAGE_SIZE_dd = {
    0x2082005u, "incompatible shared memory segment found.\n   Found segment with max message size %d.  Needed %d.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_BAD_MAGIC = {0x2082006u,
                                                                "incompatible shared memory segment detected.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_VERSION_dddd = {
    0x2082007u, "incompatible shared memory protocol detected.\n   Current version %d.%d not compatible with %d.%d.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_SIZE_dd = {
    0x2082008u, "incompatible shared memory segment found.\n   Found segment of size %d.  Needed %d.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_QUEUE_FULL_xdd = {
    0x2082009u,
    "failed to add data. shmem queue for port 0x%x is full (received_message_count_max=%d, receive_buffer_size=%d). "
    "Try to increase queue resource limits.\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_NO_CLOCK = {
    0x208200Au, "no clock available: shmem will be unable to de-stuck locked writers"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_RECEIVED_sd = {0x208200Bu, "%s received %d bytes\n"};
static const QELLogMessage HUVA_TRANSPORT_LOG_SHMEM_BAD_SLOT_d = {0x208200Cu, "forced a malformed slot of length %d\n"};

#endif
