#ifndef QEL_NETIO_CONFIGURATORLOG_H
#define QEL_NETIO_CONFIGURATORLOG_H

#include "log/CommonMessages.h"
#include "netio/NetioLog.h"

/*
 * The records of the configurator, the sender and the receiver, once:
 * {name, code, format}. Codes 0x2095xxx configurator, 0x2096xxx sender,
 * 0x2097xxx receiver; add new ones at the end of their group.
 */
#define QEL_NETIO_TRANSPORT_LOG_MESSAGES(X)                                                                        \
    X(QEL_NETIO_LOG_ALIAS_LIST_APPENDED_TOO_LONG_ss, 0x2090011u, "alias list \"%s\" appended by \"%s\" is too long\n") \
    X(QEL_NETIO_LOG_START_s, 0x2095001u, "!start %s\n")                                                            \
    X(QEL_NETIO_LOG_LOCK_s, 0x2095002u, "!lock %s\n")                                                              \
    X(QEL_NETIO_LOG_GOTO_KEY_s, 0x2095003u, "!goto key %s\n")                                                      \
    X(QEL_NETIO_LOG_GOTO_WR_s, 0x2095004u, "!goto WR %s\n")                                                        \
    X(QEL_NETIO_LOG_MODIFY_s, 0x2095005u, "!modify %s\n")                                                          \
    X(QEL_NETIO_LOG_CREATE_WR_s, 0x2095006u, "!create WR %s\n")                                                    \
    X(QEL_NETIO_LOG_ASSERT_s, 0x2095007u, "!assert %s\n")                                                          \
    X(QEL_NETIO_LOG_REMOVE_RECORD_s, 0x2095008u, "!remove record %s\n")                                            \
    X(QEL_NETIO_LOG_REMOVE_TABLE_s, 0x2095009u, "!remove table %s\n")                                              \
    X(QEL_NETIO_LOG_CREATE_TABLE_s, 0x209500Au, "!create table %s\n")                                              \
    X(QEL_NETIO_LOG_GET_s, 0x209500Bu, "!get %s\n")                                                                \
    X(QEL_NETIO_LOG_REMOVE_s, 0x209500Cu, "!remove %s\n")                                                          \
    X(QEL_NETIO_LOG_STOPPED_s, 0x209500Du, "stopped %s\n")                                                         \
    X(QEL_NETIO_LOG_PRECONDITION, 0x209500Eu, "!precondition\n")                                                   \
    X(QEL_NETIO_LOG_CREATE_WORKER_OBJECT, 0x209500Fu, "!create worker-specific object\n")                          \
    X(QEL_NETIO_LOG_EXCESS_INTERFACES_sd, 0x2095012u, "\"%s\" ignoring excess interfaces > capacity %d\n")         \
    X(QEL_NETIO_LOG_EXCESS_LOCATORS_sd, 0x2095013u, "\"%s\" ignoring excess locators > capacity %d\n")             \
    X(QEL_NETIO_LOG_TRANSPORT_INFO_d, 0x2095015u,                                                                  \
      "will only send information about the first %d transports. Check the Domain Participant's resource limit "   \
      "transport_info_list_max_length \n")                                                                         \
    X(QEL_NETIO_LOG_NETWORK_ADDRESS_USED_ss, 0x2095016u,                                                           \
      "!network address \"%s\" previously used for plugin installed with alias list \"%s\"\n")                     \
    X(QEL_NETIO_LOG_ADDING_ROUTE_s, 0x2095017u, "!\"%s\" error adding route\n")                                    \
    X(QEL_NETIO_LOG_REMOVING_ROUTE_s, 0x2095018u, "!\"%s\" error removing route\n")                                \
    X(QEL_NETIO_LOG_ANY_s, 0x2095019u, "%s\n")                                                                     \
    X(QEL_NETIO_LOG_ANY_FAILURE_s, 0x209501Au, "!%s\n")                                                            \
    X(QEL_NETIO_LOG_UNRECOGNIZED_ss, 0x209501Bu, "%s format is unrecognized, string value = \"%s\"\n")             \
    X(QEL_NETIO_LOG_SPACE_dd, 0x209501Cu, "available space %d < %d\n")                                             \
    X(QEL_NETIO_LOG_NO_SPACE_STRUCTURE_d, 0x209501Du, "no space on heap for structure of size %d bytes\n")         \
    X(QEL_NETIO_LOG_CREATE_s, 0x209501Eu, "!create %s\n")                                                          \
    X(QEL_NETIO_LOG_REUSED_s, 0x2096001u, "%s reused\n")                                                           \
    X(QEL_NETIO_LOG_REF_COUNT_sd, 0x2096002u, "%s ref count %d\n")                                                 \
    X(QEL_NETIO_LOG_EXCESS_PLUGINS_sd, 0x2096003u, "\"%s\" ignoring excess plugins > capacity %d\n")               \
    X(QEL_NETIO_LOG_NO_TRANSPORT_s, 0x2096004u, "no transport for destination request %s\n")                      \
    X(QEL_NETIO_LOG_NO_TRANSPORT, 0x2096005u, "no transport for request\n")                                        \
    X(QEL_NETIO_LOG_MALLOC_lu, 0x2096006u, "!malloc %lu bytes\n")                                                  \
    X(QEL_NETIO_LOG_UNREMOVED_EP, 0x2097001u, "unremoved EP\n")                                                    \
    X(QEL_NETIO_LOG_NO_ENTRYPORT_TO_SERVICE, 0x2097002u, "no entryport to service\n")                              \
    X(QEL_NETIO_LOG_RECEIVED_sd, 0x2097003u, "%s received %d bytes\n")                                             \
    X(QEL_NETIO_LOG_GET_TIME, 0x2097004u, "!getTime\n")                                                            \
    X(QEL_NETIO_LOG_WORKER_EA_s, 0x2097005u, "worker %s !EA\n")

QEL_NETIO_TRANSPORT_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
