#include <stdio.h>
#include <string.h>

#include "transport/Transport.h"
#include "transport/TransportLog.h"

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UTIL);

/* Transport addresses: the tests every plug-in shares, text forms and network prefixes. */

QELBool HUVA_Transport_Address_isMulticast(const uint8_t *address)
{
    for (int i = 0; i < 12; ++i) {
        if (address[i] != 0) {
            return address[0] == 0xFF ? QEL_TRUE : QEL_FALSE;
        }
    }
    return (address[12] & 0xF0) == 0xE0 ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Address_isIPv4Mapped(const uint8_t *address)
{
    for (int i = 0; i < 10; ++i) {
        if (address[i] != 0) return QEL_FALSE;
    }
    return (address[10] == 0xFF && address[11] == 0xFF) ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Address_isIPv6Loopback(const uint8_t *address)
{
    for (int i = 0; i < 15; ++i) {
        if (address[i] != 0) return QEL_FALSE;
    }
    return address[15] == 1 ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Address_isIPv4Loopback(const uint8_t *address)
{
    return address[12] == 127 ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Address_to_string(const uint8_t *address, char *buffer, int32_t bufferSize)
{
    if (address == nullptr || buffer == nullptr || bufferSize < HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE) {
        return QEL_FALSE;
    }
    char *out = buffer;
    for (int i = 0; i < 16; i += 2) {
        out += snprintf(out, 6, i < 14 ? "%02X%02X:" : "%02X%02X", address[i], address[i + 1]);
    }
    return QEL_TRUE;
}

QELBool HUVA_Transport_Address_to_string_with_protocol_family_format(const uint8_t *address, char *buffer,
                                                                     int32_t bufferSize, int32_t family)
{
    if (buffer == nullptr || bufferSize < 1) return QEL_FALSE;
    snprintf(buffer, (size_t)bufferSize, "%s", "<>");
    if (address == nullptr) return QEL_FALSE;
    if (family == HUVA_TRANSPORT_FAMILY_IPV4) {
        if (bufferSize < HUVA_TRANSPORT_ADDRESS_IPV4_STRING_BUFFER_SIZE) return QEL_FALSE;
        snprintf(buffer, (size_t)bufferSize, "%d.%d.%d.%d", address[12], address[13], address[14], address[15]);
        return QEL_TRUE;
    }
    if (family == HUVA_TRANSPORT_FAMILY_IPV6) {
        if (bufferSize < HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE) return QEL_FALSE;
        return HUVA_Transport_Address_to_string(address, buffer, bufferSize);
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_FAMILY_NOT_SUPPORTED, "family not supported");
    return QEL_FALSE;
}

static void HUVA_Transport_printIndent(int32_t indent)
{
    for (int32_t i = 0; i < indent; ++i) QELLog_debugPrint("   ");
}

void HUVA_Transport_Address_print(const uint8_t *address, const char *label, int32_t indent)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    HUVA_Transport_printIndent(indent);
    if (label != nullptr) QELLog_debugPrint("%s: ", label);
    if (!HUVA_Transport_Address_to_string(address, text, (int32_t)sizeof(text))) text[0] = '\0';
    QELLog_debugPrint("%s\n", text);
}

void HUVA_Transport_AddressMask_print(const HUVA_Transport_AddressMask_t *pair, const char *label, int32_t indent)
{
    HUVA_Transport_printIndent(indent);
    if (label != nullptr) {
        QELLog_debugPrint("%s:\n", label);
    } else {
        QELLog_debugPrint("\n");
    }
    HUVA_Transport_Address_print(pair->address, "address", indent + 1);
    HUVA_Transport_Address_print(pair->mask, "mask", indent + 1);
}

QELBool HUVA_Transport_Address_lowBitsEqual(const uint8_t *a, const uint8_t *b, int32_t bitCount)
{
    if (bitCount <= 0) return QEL_TRUE;
    if (bitCount > 128) bitCount = 128;
    int32_t wholeBytes = bitCount / 8;
    int32_t remainder = bitCount % 8;
    if (memcmp(a + 16 - wholeBytes, b + 16 - wholeBytes, (size_t)wholeBytes) != 0) return QEL_FALSE;
    if (remainder != 0) {
        uint8_t mask = (uint8_t)(0xFFu >> (8 - remainder));
        int32_t at = 15 - wholeBytes;
        if (((a[at] ^ b[at]) & mask) != 0) return QEL_FALSE;
    }
    return QEL_TRUE;
}

void HUVA_Transport_Address_toNetworkAddressAndMask(HUVA_Transport_AddressMask_t *pairOut, const uint8_t *address,
                                                    int32_t addressBitCount)
{
    memset(pairOut, 0, sizeof(*pairOut));
    int32_t magnitude = addressBitCount < 0 ? -addressBitCount : addressBitCount;
    if (magnitude > 128) magnitude = 128;
    int32_t prefixBits = 128 - magnitude;
    int32_t wholeBytes = prefixBits / 8;
    int32_t remainder = prefixBits % 8;
    if (addressBitCount >= 0) {
        for (int32_t i = 0; i < wholeBytes; ++i) {
            pairOut->mask[i] = 0xFF;
            pairOut->address[i] = address[i];
        }
        if (wholeBytes < 16 && remainder != 0) {
            pairOut->mask[wholeBytes] = (uint8_t)(0xFFu << (8 - remainder));
            pairOut->address[wholeBytes] = (uint8_t)(address[wholeBytes] & pairOut->mask[wholeBytes]);
        }
    } else {
        for (int32_t i = 16 - wholeBytes; i < 16; ++i) {
            pairOut->mask[i] = 0xFF;
            pairOut->address[i] = address[i];
        }
        if (wholeBytes < 16 && remainder != 0) {
            int32_t at = 15 - wholeBytes;
            pairOut->mask[at] = (uint8_t)(0xFFu >> (8 - remainder));
            pairOut->address[at] = (uint8_t)(address[at] & pairOut->mask[at]);
        }
    }
}

uint32_t HUVA_Transport_Address_getIPv4(const uint8_t *address)
{
    return ((uint32_t)address[12] << 24) | ((uint32_t)address[13] << 16) | ((uint32_t)address[14] << 8) |
           (uint32_t)address[15];
}

QELBool HUVA_Transport_Address_parseIPv4(const char *text, uint8_t *octetsOut)
{
    if (text == nullptr) return QEL_FALSE;
    uint8_t octets[4] = {0, 0, 0, 0};
    int parts = 0;
    int digits = 0;
    uint32_t value = 0;
    for (const char *p = text;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * 10 + (uint32_t)(c - '0');
            if (value > 255) return QEL_FALSE;
            ++digits;
        } else if (c == '.' || c == '\0') {
            if (digits == 0 || parts >= 4) return QEL_FALSE;
            octets[parts++] = (uint8_t)value;
            value = 0;
            digits = 0;
            if (c == '\0') break;
            if (parts >= 4) return QEL_FALSE;
        } else {
            return QEL_FALSE;
        }
    }
    if (parts != 4) return QEL_FALSE;
    if (octetsOut != nullptr) memcpy(octetsOut, octets, 4);
    return QEL_TRUE;
}

static int HUVA_Transport_hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QELBool HUVA_Transport_Address_parseIPv6(const char *text, uint8_t *octetsOut)
{
    if (text == nullptr) return QEL_FALSE;
    uint8_t octets[16];
    memset(octets, 0, sizeof(octets));
    int filled = 0;      /* octets written so far */
    int gapAt = -1;      /* octet position of the "::" */
    const char *p = text;
    if (*p == ':') {
        if (p[1] != ':') return QEL_FALSE;
        gapAt = 0;
        p += 2;
        if (*p == '\0') goto done;
    }
    for (;;) {
        const char *groupStart = p;
        uint32_t value = 0;
        int digits = 0;
        while (HUVA_Transport_hexValue(*p) >= 0) {
            if (++digits > 4) return QEL_FALSE;
            value = (value << 4) | (uint32_t)HUVA_Transport_hexValue(*p);
            ++p;
        }
        if (*p == '.') {
            /* A dotted IPv4 tail in place of the last two groups. */
            if (filled > 12) return QEL_FALSE;
            if (!HUVA_Transport_Address_parseIPv4(groupStart, octets + filled)) return QEL_FALSE;
            filled += 4;
            break;
        }
        if (digits == 0) return QEL_FALSE;
        if (filled > 14) return QEL_FALSE;
        octets[filled++] = (uint8_t)(value >> 8);
        octets[filled++] = (uint8_t)value;
        if (*p == '\0') break;
        if (*p != ':') return QEL_FALSE;
        ++p;
        if (*p == ':') {
            if (gapAt >= 0) return QEL_FALSE;
            gapAt = filled;
            ++p;
            if (*p == '\0') break;
        } else if (*p == '\0') {
            return QEL_FALSE; /* a trailing single ':' */
        }
    }
done:
    if (gapAt >= 0) {
        if (filled > 14) return QEL_FALSE; /* "::" must stand for at least one group */
        int tail = filled - gapAt;
        uint8_t result[16];
        memset(result, 0, sizeof(result));
        memcpy(result, octets, (size_t)gapAt);
        memcpy(result + 16 - tail, octets + gapAt, (size_t)tail);
        memcpy(octets, result, sizeof(octets));
    } else if (filled != 16) {
        return QEL_FALSE;
    }
    if (octetsOut != nullptr) memcpy(octetsOut, octets, 16);
    return QEL_TRUE;
}

QELBool HUVA_Transport_Address_from_string(uint8_t *addressOut, const char *text)
{
    memset(addressOut, 0, HUVA_TRANSPORT_ADDRESS_LENGTH);
    if (HUVA_Transport_Address_parseIPv4(text, addressOut + 12)) return QEL_TRUE;
    return HUVA_Transport_Address_parseIPv6(text, addressOut);
}
