#include <errno.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>

#include "osapi/Socket.h"
#include "osapi/Utility.h"
#include "transport/Transport.h"
#include "transport/TransportLog.h"

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UTIL);

/* Text and socket addresses turned into transport addresses. */

QELBool HUVA_Transport_SocketUtil_V4StringAddress_to_transportAddress(uint8_t *addressOut, const char *text)
{
    memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);
    if (text != nullptr && HUVA_Transport_Address_from_string(addressOut, text)) return QEL_TRUE;
    memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);
    struct in_addr resolved;
    if (QELOsapiSocket_getHostByName(&resolved, text) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "QELOsapiSocket_getHostByName");
        return QEL_FALSE;
    }
    memcpy(addressOut + 12, &resolved.s_addr, 4); /* already in network order */
    return QEL_TRUE;
}

QELBool HUVA_Transport_SocketUtil_V6StringAddress_to_transportAddress(uint8_t *addressOut, const char *text)
{
    char hostName[64];
    const char *name = text;
    memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);
    if (name == nullptr) {
        if (gethostname(hostName, sizeof(hostName) - 1) != 0) {
            int error = errno;
            char errorText[256];
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_OS_FAILURE_sXs, "gethostname", error,
                    QELOsapiUtility_getErrorString(errorText, sizeof(errorText), error));
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_RESOLVE_V6_FAILED_s, "");
            return QEL_FALSE;
        }
        hostName[sizeof(hostName) - 1] = '\0';
        name = hostName;
    }
    if (HUVA_Transport_Address_from_string(addressOut, name)) return QEL_TRUE;
    memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);

    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *results = nullptr;
    int error = getaddrinfo(name, nullptr, &hints, &results);
    QELBool ok = QEL_FALSE;
    if (error != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_OS_FAILURE_sXs, "getaddrinfo", error, gai_strerror(error));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SYSTEM_TEXT_ss, "getaddrinfo", gai_strerror(error));
    } else if (results != nullptr && results->ai_family == AF_INET6 &&
               results->ai_addrlen == sizeof(struct sockaddr_in6)) {
        memcpy(addressOut, &((const struct sockaddr_in6 *)results->ai_addr)->sin6_addr, 16);
        ok = QEL_TRUE;
    }
    if (results != nullptr) freeaddrinfo(results);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_RESOLVE_V6_FAILED_s, name);
    }
    return ok;
}

QELBool HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(uint8_t *addressOut, const char *text,
                                                                     int32_t family)
{
    if (family == HUVA_TRANSPORT_FAMILY_IPV4) {
        return HUVA_Transport_SocketUtil_V4StringAddress_to_transportAddress(addressOut, text);
    }
    if (family == HUVA_TRANSPORT_FAMILY_IPV6) {
        return HUVA_Transport_SocketUtil_V6StringAddress_to_transportAddress(addressOut, text);
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "family parameter not valid");
    return QEL_FALSE;
}

QELBool HUVA_Transport_SocketUtil_Address_to_transportAddress(const sockaddr *socketAddress, uint8_t *addressOut,
                                                              int32_t family)
{
    if (family == HUVA_TRANSPORT_FAMILY_IPV4) {
        memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);
        memcpy(addressOut + 12, &((const struct sockaddr_in *)socketAddress)->sin_addr, 4);
        return QEL_TRUE;
    }
    if (family == HUVA_TRANSPORT_FAMILY_IPV6) {
        memcpy(addressOut, &((const struct sockaddr_in6 *)socketAddress)->sin6_addr, 16);
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "family parameter not valid");
    return QEL_FALSE;
}
