#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/String.h"
#include "transport/Transport.h"
#include "transport/TransportLog.h"

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UTIL);

/*
 * Multicast-address lists: comma-separated single addresses and ranges
 * "[first,last]", IPv4 dotted or IPv6 text, blanks around elements trimmed.
 */

/* Splits an IPv6 text at its last ':' into the prefix (with the ':') and a last group of 1 to 4 hex digits. */
static QELBool HUVA_Transport_splitLastGroup(const char *text, size_t *prefixLengthOut, uint32_t *groupOut)
{
    const char *colon = strrchr(text, ':');
    if (colon == nullptr) return QEL_FALSE;
    const char *group = colon + 1;
    size_t digits = strlen(group);
    if (digits == 0 || digits > 4) return QEL_FALSE;
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = group[i];
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) return QEL_FALSE;
        value = (value << 4) | (uint32_t)v;
    }
    *prefixLengthOut = (size_t)(group - text);
    *groupOut = value;
    return QEL_TRUE;
}

QELBool HUVA_Transport_get_range_size(const char *first, const char *last, int32_t baseIndex, int32_t wantedIndex,
                                      char *textOut, int32_t *sizeOut)
{
    uint8_t a[16];
    uint8_t b[16];
    *sizeOut = -1;
    if (first == nullptr || last == nullptr) return QEL_FALSE;
    if (HUVA_Transport_Address_parseIPv4(first, a) && HUVA_Transport_Address_parseIPv4(last, b)) {
        uint32_t low = ((uint32_t)a[0] << 24) | ((uint32_t)a[1] << 16) | ((uint32_t)a[2] << 8) | a[3];
        uint32_t high = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
        /* A reversed range is refused rather than wrapped around the 32-bit space. */
        if (low > high || high - low >= 0x7FFFFFFFu) return QEL_FALSE;
        *sizeOut = (int32_t)(high - low + 1);
        if (textOut != nullptr && wantedIndex >= baseIndex && wantedIndex - baseIndex < *sizeOut) {
            uint32_t value = low + (uint32_t)(wantedIndex - baseIndex);
            snprintf(textOut, HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE, "%d.%d.%d.%d", (int)(value >> 24),
                     (int)((value >> 16) & 0xFF), (int)((value >> 8) & 0xFF), (int)(value & 0xFF));
        }
        return QEL_TRUE;
    }
    if (HUVA_Transport_Address_parseIPv6(first, a) && HUVA_Transport_Address_parseIPv6(last, b)) {
        size_t prefixA = 0;
        size_t prefixB = 0;
        uint32_t groupA = 0;
        uint32_t groupB = 0;
        if (!HUVA_Transport_splitLastGroup(first, &prefixA, &groupA) ||
            !HUVA_Transport_splitLastGroup(last, &prefixB, &groupB) || prefixA != prefixB ||
            strncmp(first, last, prefixA) != 0 || groupA >= groupB ||
            prefixA + 5 > HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE) {
            return QEL_FALSE;
        }
        *sizeOut = (int32_t)(groupB - groupA + 1);
        if (textOut != nullptr && wantedIndex >= baseIndex && wantedIndex - baseIndex < *sizeOut) {
            snprintf(textOut, HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE, "%.*s%04x", (int)prefixA, first,
                     groupA + (uint32_t)(wantedIndex - baseIndex));
        }
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "the strings must be in the ipv4 or ipv6 format");
    return QEL_FALSE;
}

/*
 * Walks the list. With wantedIndex >= 0 stops at that address and writes it;
 * returns 1 when the walk (or the lookup) succeeded, with the count of
 * addresses walked in *countOut (-1 on a malformed list).
 */
static QELBool HUVA_Transport_walkAddressList(const char *text, int32_t wantedIndex, char *textOut, int32_t *countOut)
{
    *countOut = -1;
    if (text == nullptr) return QEL_FALSE;
    char *copy = REDAString_duplicate(text);
    if (copy == nullptr) return QEL_FALSE;
    QELBool ok = QEL_TRUE;
    QELBool found = QEL_FALSE;
    int32_t count = 0;
    char *cursor = nullptr;
    for (char *token = QELOsapiUtility_strtok(copy, ",", &cursor); token != nullptr && ok && !found;
         token = QELOsapiUtility_strtok(nullptr, ",", &cursor)) {
        char *element = QELOsapiUtility_trim(token);
        if (element[0] == '[') {
            char *first = QELOsapiUtility_trim(element + 1);
            char *second = QELOsapiUtility_strtok(nullptr, ",", &cursor);
            size_t length = second != nullptr ? strlen(QELOsapiUtility_trim(second)) : 0;
            if (second == nullptr || length == 0 || QELOsapiUtility_trim(second)[length - 1] != ']') {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "expected ]");
                ok = QEL_FALSE;
                break;
            }
            char *last = QELOsapiUtility_trim(second);
            last[length - 1] = '\0';
            last = QELOsapiUtility_trim(last);
            int32_t size = -1;
            if (!HUVA_Transport_get_range_size(first, last, count, wantedIndex, textOut, &size)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "The addresses must be in the ipv4 or ipv6 format");
                ok = QEL_FALSE;
                break;
            }
            /* Found: the count walked past it is not wanted, and may not fit. */
            if (wantedIndex >= count && wantedIndex - count < size) {
                found = QEL_TRUE;
                break;
            }
            /* Two ranges can each fit a 32-bit count and together not. */
            if (size > INT32_MAX - count) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "too many addresses");
                ok = QEL_FALSE;
                break;
            }
            count += size;
        } else {
            uint8_t address[16];
            if (!HUVA_Transport_Address_from_string(address, element)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "the addresses must be in the ipv4 or ipv6 format");
                ok = QEL_FALSE;
                break;
            }
            if (wantedIndex == count) {
                /*
                 * Leading zeros keep an address valid at any length, and its cut form can be another valid
                 * address: one that does not fit whole is refused.
                 */
                if (strlen(element) >= HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "address too long");
                    ok = QEL_FALSE;
                    break;
                }
                snprintf(textOut, HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE, "%s", element);
                found = QEL_TRUE;
                break;
            }
            if (count == INT32_MAX) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "too many addresses");
                ok = QEL_FALSE;
                break;
            }
            ++count;
        }
    }
    QELOsapiHeap_freeString(copy);
    if (!ok) return QEL_FALSE;
    *countOut = count;
    return wantedIndex < 0 ? QEL_TRUE : found;
}

QELBool HUVA_Transport_get_number_of_addresses_in_string(const char *text, int32_t *countOut)
{
    return HUVA_Transport_walkAddressList(text, -1, nullptr, countOut);
}

QELBool HUVA_Transport_get_address(const char *text, int32_t index, char *textOut)
{
    int32_t count = 0;
    if (index < 0 || textOut == nullptr) return QEL_FALSE;
    return HUVA_Transport_walkAddressList(text, index, textOut, &count);
}
