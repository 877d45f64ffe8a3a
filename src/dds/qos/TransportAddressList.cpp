/* Lists of transport addresses with ranges: counting them and picking one by index. */
#include <arpa/inet.h>
#include <ctype.h>
#include <string.h>

#include "dds/qos/TransportAddress.h"

namespace {

typedef unsigned __int128 AddressNumber;

const size_t ADDRESS_TEXT_MAX = HUVA_TRANSPORT_ADDRESS_TEXT_SIZE - 1;

/* One element of the list: a single address or an inclusive range of one family. */
struct AddressSpan {
    AddressNumber first;
    AddressNumber count;
    bool ipv4;
};

AddressNumber numberOf(const DDS_Octet address[16])
{
    AddressNumber number = 0;
    for (int i = 0; i < 16; i++) {
        number = (number << 8) | address[i];
    }
    return number;
}

void addressOf(AddressNumber number, DDS_Octet address[16])
{
    for (int i = 15; i >= 0; i--) {
        address[i] = (DDS_Octet)(number & 0xFF);
        number >>= 8;
    }
}

/* Trimmed copy of [begin, end) parsed as one address. */
bool parseAddress(const char *begin, const char *end, DDS_Octet address[16], bool *ipv4)
{
    while (begin < end && isspace((unsigned char)*begin)) {
        begin++;
    }
    while (end > begin && isspace((unsigned char)end[-1])) {
        end--;
    }
    const size_t length = (size_t)(end - begin);
    if (length == 0 || length > ADDRESS_TEXT_MAX) {
        return false;
    }
    char text[HUVA_TRANSPORT_ADDRESS_TEXT_SIZE];
    memcpy(text, begin, length);
    text[length] = '\0';
    *ipv4 = strchr(text, ':') == nullptr;
    return HUVA_Transport_Address_from_string(address, text);
}

/*
 * Reads the next element at *cursor; false for a malformed one. *empty is
 * set for an element holding nothing.
 */
bool nextSpan(const char **cursor, AddressSpan *span, bool *empty)
{
    const char *at = *cursor;
    while (isspace((unsigned char)*at)) {
        at++;
    }
    *empty = false;
    if (*at == '[') {
        const char *close = strchr(at, ']');
        const char *comma = strchr(at, ',');
        if (close == nullptr || comma == nullptr || comma > close) {
            return false;
        }
        DDS_Octet first[16];
        DDS_Octet last[16];
        bool firstIpv4 = false;
        bool lastIpv4 = false;
        if (!parseAddress(at + 1, comma, first, &firstIpv4) || !parseAddress(comma + 1, close, last, &lastIpv4) ||
            firstIpv4 != lastIpv4 || numberOf(last) < numberOf(first)) {
            return false;
        }
        span->first = numberOf(first);
        span->count = numberOf(last) - numberOf(first) + 1;
        span->ipv4 = firstIpv4;
        at = close + 1;
        while (isspace((unsigned char)*at)) {
            at++;
        }
        if (*at != ',' && *at != '\0') {
            return false;
        }
    } else {
        const char *end = strchr(at, ',');
        if (end == nullptr) {
            end = at + strlen(at);
        }
        const char *last = end;
        while (last > at && isspace((unsigned char)last[-1])) {
            last--;
        }
        if (last == at) {
            *empty = true;
        } else {
            DDS_Octet address[16];
            if (!parseAddress(at, end, address, &span->ipv4)) {
                return false;
            }
            span->first = numberOf(address);
            span->count = 1;
        }
        at = end;
    }
    *cursor = *at == ',' ? at + 1 : at;
    return true;
}

} // namespace

int HUVA_Transport_get_number_of_addresses_in_string(const char *text, DDS_Long *count)
{
    if (text == nullptr || count == nullptr) {
        return 0;
    }
    AddressNumber total = 0;
    const char *cursor = text;
    while (*cursor != '\0') {
        AddressSpan span;
        bool empty = false;
        if (!nextSpan(&cursor, &span, &empty)) {
            return 0;
        }
        if (!empty) {
            total += span.count;
            if (total > (AddressNumber)INT32_MAX) {
                return 0;
            }
        }
    }
    *count = (DDS_Long)total;
    return 1;
}

int HUVA_Transport_get_address(const char *text, DDS_Long index, char *buffer, size_t bufferSize)
{
    if (text == nullptr || buffer == nullptr || bufferSize == 0 || index < 0) {
        return 0;
    }
    AddressNumber remaining = (AddressNumber)index;
    const char *cursor = text;
    while (*cursor != '\0') {
        AddressSpan span;
        bool empty = false;
        if (!nextSpan(&cursor, &span, &empty)) {
            return 0;
        }
        if (empty) {
            continue;
        }
        if (remaining >= span.count) {
            remaining -= span.count;
            continue;
        }
        DDS_Octet address[16];
        addressOf(span.first + remaining, address);
        char textForm[INET6_ADDRSTRLEN];
        const char *written = span.ipv4 ? inet_ntop(AF_INET, address + 12, textForm, sizeof(textForm))
                                        : inet_ntop(AF_INET6, address, textForm, sizeof(textForm));
        if (written == nullptr || strlen(textForm) >= bufferSize) {
            return 0;
        }
        memcpy(buffer, textForm, strlen(textForm) + 1);
        return 1;
    }
    return 0;
}
