#include <stdio.h>
#include <string.h>

#include "netio/Locator.h"
#include "log/Log.h"
#include "reda/String.h"

namespace {

struct SchemeRow {
    int32_t kind;
    const char *scheme;
};

const SchemeRow kSchemes[] = {
    {QEL_NETIO_LOCATOR_KIND_UDPv4, "udpv4://"},         {QEL_NETIO_LOCATOR_KIND_UDPv6, "udpv6://"},
    {QEL_NETIO_LOCATOR_KIND_WAN, "wan://"},             {QEL_NETIO_LOCATOR_KIND_TCPV4_LAN, "tcp4_lan://"},
    {QEL_NETIO_LOCATOR_KIND_TCPV4_WAN, "tcp4_wan://"},  {QEL_NETIO_LOCATOR_KIND_TLSV4_LAN, "tlsv4_lan://"},
    {QEL_NETIO_LOCATOR_KIND_TLSV4_WAN, "tlsv4_wan://"}, {QEL_NETIO_LOCATOR_KIND_SHMEM, "shmem://"},
};

/* Room for "%d://" of any 32-bit kind. */
const int32_t kKindSchemeRoom = 14;
/* Room for the dotted IPv4 text and its terminator. */
const int32_t kIpv4Room = 16;
/* Eight groups of four digits, seven colons and the terminator. */
const int32_t kAddressRoom = 40;
const int32_t kPortRoom = 7;

int32_t writeScheme(const QELNetioLocator *self, const QELNetioAliasList *aliasList, char *buffer,
                    int32_t length)
{
    for (const SchemeRow &row : kSchemes) {
        if (row.kind == self->kind) {
            int32_t schemeLength = (int32_t)strlen(row.scheme);
            if (length <= schemeLength) {
                return -1;
            }
            memcpy(buffer, row.scheme, (size_t)schemeLength + 1);
            return schemeLength;
        }
    }
    if (aliasList != nullptr && aliasList->text[0] != '\0') {
        int32_t aliasLength = (int32_t)strnlen(aliasList->text, QEL_NETIO_ALIAS_LIST_LENGTH_MAX);
        if (aliasLength + 3 >= length) {
            return -1;
        }
        return snprintf(buffer, (size_t)length, "%.*s://", (int)aliasLength, aliasList->text);
    }
    if (length < kKindSchemeRoom) {
        return -1;
    }
    return snprintf(buffer, (size_t)length, "%d://", (int)self->kind);
}

} // namespace

QELBool QELNetioLocator_toString(const QELNetioLocator *self, const QELNetioAliasList *aliasList, char *buffer,
                                 int32_t bufferLength)
{
    int32_t written = writeScheme(self, aliasList, buffer, bufferLength);
    if (written < 0) {
        return QEL_FALSE;
    }
    int32_t left = bufferLength - written;
    const unsigned char *a = self->address;
    if (self->kind == QEL_NETIO_LOCATOR_KIND_UDPv4) {
        if (left < kIpv4Room) {
            return QEL_FALSE;
        }
        written += snprintf(buffer + written, (size_t)left, "%u.%u.%u.%u", a[12], a[13], a[14], a[15]);
    } else {
        if (left < kAddressRoom) {
            return QEL_FALSE;
        }
        for (int group = 0; group < 8; ++group) {
            written += snprintf(buffer + written, (size_t)(bufferLength - written), group < 7 ? "%02X%02X:" : "%02X%02X",
                                a[2 * group], a[2 * group + 1]);
        }
    }
    left = bufferLength - written;
    if (left < kPortRoom) {
        return QEL_FALSE;
    }
    int printed = snprintf(buffer + written, (size_t)left, ":%d", (int)self->port);
    return printed >= 0 && printed < left;
}

void QELNetioLocator_print(const QELNetioLocator *self, const char *name, int indent)
{
    char text[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    if (QELNetioLocator_toString(self, nullptr, text, (int32_t)sizeof(text))) {
        QELLog_debugPrint("%s\n", text);
    }
    if (self->encapsulationCount != 0) {
        int32_t count = self->encapsulationCount;
        if (count < 0 || count > QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
            count = QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX;
        }
        REDAString_printIndent(indent);
        QELLog_debugPrint("encapsulation:\n");
        for (int32_t i = 0; i < count; ++i) {
            REDAString_printIndent(indent + 1);
            QELLog_debugPrint("encapsulation[%d]: %u\n", (int)i, (unsigned)self->encapsulations[i]);
        }
    }
}

void QELNetioLocator_printCallback(const void *locator, const char *name, int indent)
{
    QELNetioLocator_print((const QELNetioLocator *)locator, name, indent);
}

void QELNetioLocatorInfo_print(const QELNetioLocatorInfo *self, const char *name, int indent)
{
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    QELNetioLocator_print(&self->locator, "locator", indent);
    if (self->transport_priority != 0) {
        REDAString_printIndent(indent + 1);
        QELLog_debugPrint("transport_priority: %d\n", (int)self->transport_priority);
    }
    if (self->aliasList.text[0] != '\0') {
        REDAString_printIndent(indent + 1);
        QELLog_debugPrint("aliasList: %.*s\n", QEL_NETIO_ALIAS_LIST_LENGTH_MAX, self->aliasList.text);
    }
}

void QELNetioLocatorResourceKey_print(const void *key, const char *name, int indent)
{
    const QELNetioLocatorResourceKey *self = (const QELNetioLocatorResourceKey *)key;
    if (name != nullptr) {
        QELLog_debugPrint("%s:\n", name);
    } else {
        QELLog_debugPrint("\n");
    }
    QELNetioLocatorInfo_print(&self->locatorInfo, "locatorInfo", indent + 1);
    REDAWeakReference_print(&self->resourceWR, "resourceWR", indent + 1);
}
