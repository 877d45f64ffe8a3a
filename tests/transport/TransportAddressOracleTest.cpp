#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "transport/Transport.h"

/*
 * Address texts and multicast-address lists against outside judges: the C
 * library's inet_pton for every text our parser reads, and a plain model of
 * the list grammar (singles and "[first,last]" ranges) for counts and lookups.
 */
namespace {

using Address = std::vector<uint8_t>;

/* The C library's reading, laid out as ours: IPv4 in octets 12-15 behind twelve zeros. */
bool libraryParse(const std::string &text, Address *out)
{
    out->assign(16, 0);
    if (inet_pton(AF_INET, text.c_str(), out->data() + 12) == 1)
        return true;
    return inet_pton(AF_INET6, text.c_str(), out->data()) == 1;
}

bool ourParse(const std::string &text, Address *out)
{
    out->assign(16, 0xAA);
    return HUVA_Transport_Address_from_string(out->data(), text.c_str()) != 0;
}

/*
 * The C library refuses a decimal part written with a leading zero ("01"),
 * which ours reads as its value; such texts are judged by the rules test.
 */
bool hasLeadingZeroDecimalPart(const std::string &text)
{
    if (text.find('.') == std::string::npos)
        return false;
    size_t start = text.rfind(':');
    start = start == std::string::npos ? 0 : start + 1;
    for (size_t i = start; i < text.size(); ++i) {
        const bool partStart = i == start || text[i - 1] == '.';
        if (partStart && text[i] == '0' && i + 1 < text.size() && isdigit((unsigned char)text[i + 1]))
            return true;
    }
    return false;
}

/* Sixteen octets shaped like real addresses: runs of zero groups, mapped IPv4, multicast prefixes. */
Address randomAddress(std::mt19937 &random)
{
    Address address(16, 0);
    for (auto &octet : address)
        octet = (uint8_t)random();
    switch (random() % 5) {
    case 0: { /* a run of zero groups somewhere */
        const int first = (int)(random() % 8), count = 1 + (int)(random() % (8 - first));
        std::fill(address.begin() + 2 * first, address.begin() + 2 * (first + count), 0);
        break;
    }
    case 1: /* IPv4-mapped */
        std::fill(address.begin(), address.begin() + 10, 0);
        address[10] = address[11] = 0xFF;
        break;
    case 2: /* multicast, mostly zero */
        address[0] = 0xFF;
        std::fill(address.begin() + 2, address.begin() + 14, 0);
        break;
    case 3: /* groups of small values */
        for (size_t i = 0; i < 16; i += 2)
            address[i] = 0, address[i + 1] = (uint8_t)(random() % 3);
        break;
    default:
        break;
    }
    return address;
}

/* Every way of writing the address that RFC 4291 allows and that these forms cover. */
std::vector<std::string> textsOf(const Address &address)
{
    std::vector<std::string> texts;
    char buffer[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, address.data(), buffer, sizeof(buffer));
    texts.push_back(buffer);
    std::string upper = buffer;
    for (auto &c : upper)
        c = (char)toupper((unsigned char)c);
    texts.push_back(upper);
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = (unsigned)address[2 * i] << 8 | address[2 * i + 1];
    std::string full, padded;
    for (int i = 0; i < 8; ++i) {
        char group[8];
        snprintf(group, sizeof(group), "%s%x", i ? ":" : "", groups[i]);
        full += group;
        snprintf(group, sizeof(group), "%s%04X", i ? ":" : "", groups[i]);
        padded += group;
    }
    texts.push_back(full);
    texts.push_back(padded);
    /* "::" over every run of zero groups, not only the longest one the library writes. */
    for (int first = 0; first < 8; ++first) {
        for (int end = first + 1; end <= 8 && groups[end - 1] == 0; ++end) {
            std::string text;
            char group[8];
            for (int i = 0; i < first; ++i) {
                snprintf(group, sizeof(group), "%s%x", i ? ":" : "", groups[i]);
                text += group;
            }
            text += "::";
            for (int i = end; i < 8; ++i) {
                snprintf(group, sizeof(group), "%s%x", i > end ? ":" : "", groups[i]);
                text += group;
            }
            texts.push_back(text);
        }
    }
    /* The last two groups as a dotted tail. */
    std::string tail;
    for (int i = 0; i < 6; ++i) {
        char group[8];
        snprintf(group, sizeof(group), "%x:", groups[i]);
        tail += group;
    }
    char dotted[20];
    snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", address[12], address[13], address[14], address[15]);
    texts.push_back(tail + dotted);
    if (std::all_of(address.begin(), address.begin() + 12, [](uint8_t o) { return o == 0; })) {
        texts.push_back(dotted);
        texts.push_back(std::string("::") + dotted);
    }
    return texts;
}

TEST(TransportAddressOracle, EveryWritingOfAnAddressReadsAsTheLibraryReadsIt)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 3000; ++round) {
        const Address address = randomAddress(random);
        for (const std::string &text : textsOf(address)) {
            SCOPED_TRACE(text);
            Address expected, actual;
            ASSERT_TRUE(libraryParse(text, &expected));
            ASSERT_TRUE(ourParse(text, &actual));
            /* A dotted text alone is an IPv4 address, which both place behind twelve zeros. */
            EXPECT_EQ(expected, actual);
        }
    }
}

/* Texts assembled from address-like pieces, most of them malformed in some small way. */
std::string randomText(std::mt19937 &random)
{
    static const char *const pieces[] = {
        "::", ":",   "0",   "1",   "a",   "F", "ffff", "12345", "fffff", "1.2.3.4",
        ".",  "255", "256", "0.0", ":::", "g", " ",    "10",    "00",    "1:2:3:4:5:6:7:8"};
    std::string text;
    const int count = (int)(random() % 12);
    for (int i = 0; i < count; ++i)
        text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    return text;
}

TEST(TransportAddressOracle, MalformedTextsAreRefusedAsTheLibraryRefusesThem)
{
    LogCapture capture;
    std::mt19937 random(7);
    int accepted = 0, judged = 0;
    for (int round = 0; round < 200000; ++round) {
        const std::string text = randomText(random);
        if (hasLeadingZeroDecimalPart(text))
            continue;
        SCOPED_TRACE(text);
        Address expected, actual;
        const bool libraryTakes = libraryParse(text, &expected);
        ASSERT_EQ(libraryTakes, ourParse(text, &actual));
        if (libraryTakes) {
            EXPECT_EQ(expected, actual);
            ++accepted;
        }
        ++judged;
    }
    /* Both verdicts must have been met often enough to mean something. */
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(judged - accepted, 100000);
}

/* ---- multicast-address lists ---- */

struct ListModel {
    std::string text;
    std::vector<std::string> addresses; /* every address the list names, in order */
};

std::string ipv4Text(uint32_t value)
{
    char text[20];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return text;
}

std::string blanks(std::mt19937 &random)
{
    return std::string(random() % 3, ' ');
}

ListModel randomList(std::mt19937 &random)
{
    ListModel list;
    const int elements = 1 + (int)(random() % 5);
    for (int e = 0; e < elements; ++e) {
        if (e)
            list.text += ",";
        list.text += blanks(random);
        switch (random() % 4) {
        case 0: { /* a single address, written as given */
            const std::string single =
                random() % 2 ? ipv4Text(0xEF000000u | (uint32_t)(random() & 0xFFFFFF))
                             : "ff0" + std::to_string(random() % 10) + "::" + std::to_string(random() % 100);
            list.text += single;
            list.addresses.push_back(single);
            break;
        }
        case 1:
        case 2: { /* an IPv4 range, possibly over an octet boundary */
            const uint32_t first = 0xEFFF0000u | (uint32_t)(random() & 0xFFFF);
            const uint32_t last = first + (uint32_t)(random() % 600);
            list.text += "[" + blanks(random) + ipv4Text(first) + blanks(random) + "," + blanks(random) +
                         ipv4Text(last) + blanks(random) + "]";
            for (uint32_t v = first; v <= last; ++v)
                list.addresses.push_back(ipv4Text(v));
            break;
        }
        default: { /* an IPv6 range over the last group */
            const std::string prefix =
                "ff1" + std::to_string(random() % 10) + "::" + std::to_string(random() % 9) + ":";
            const unsigned first = (unsigned)(random() % 0xFF00), last = first + 1 + (unsigned)(random() % 200);
            char a[8], b[8];
            snprintf(a, sizeof(a), "%x", first);
            snprintf(b, sizeof(b), "%X", last);
            list.text += "[" + prefix + a + "," + blanks(random) + prefix + b + "]";
            for (unsigned g = first; g <= last; ++g) {
                char group[8];
                snprintf(group, sizeof(group), "%04x", g);
                list.addresses.push_back(prefix + group);
            }
            break;
        }
        }
        list.text += blanks(random);
    }
    return list;
}

TEST(TransportAddressOracle, ListsCountAndNameTheAddressesOfTheirModel)
{
    LogCapture capture;
    std::mt19937 random(31);
    for (int round = 0; round < 400; ++round) {
        const ListModel list = randomList(random);
        SCOPED_TRACE(list.text);
        int32_t count = -5;
        ASSERT_TRUE(HUVA_Transport_get_number_of_addresses_in_string(list.text.c_str(), &count));
        ASSERT_EQ((int32_t)list.addresses.size(), count);
        /* A handful of lookups: the ends of the list and random ones between. */
        std::vector<int32_t> indexes = {0, count - 1};
        for (int i = 0; i < 6; ++i)
            indexes.push_back((int32_t)(random() % (uint32_t)count));
        for (int32_t index : indexes) {
            char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
            ASSERT_TRUE(HUVA_Transport_get_address(list.text.c_str(), index, text)) << index;
            EXPECT_EQ(list.addresses[(size_t)index], text) << index;
        }
        char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
        EXPECT_FALSE(HUVA_Transport_get_address(list.text.c_str(), count, text));
    }
}

TEST(TransportAddressOracle, ListsNamingMoreAddressesThanACountHoldsAreRefused)
{
    LogCapture capture;
    /* Each range alone fits a 32-bit count; together they do not. */
    const char *const lists[] = {
        "[0.0.0.0,127.255.255.253],[128.0.0.0,255.255.255.253]",
        "[0.0.0.0,127.255.255.253], 10.0.0.1, [128.0.0.0,255.255.255.253]",
    };
    for (const char *list : lists) {
        SCOPED_TRACE(list);
        int32_t count = 0;
        EXPECT_FALSE(HUVA_Transport_get_number_of_addresses_in_string(list, &count));
        EXPECT_EQ(-1, count);
    }
    /* The largest list that still fits is counted. */
    int32_t count = 0;
    EXPECT_TRUE(HUVA_Transport_get_number_of_addresses_in_string("[0.0.0.0,127.255.255.253], 10.0.0.1", &count));
    EXPECT_EQ(0x7FFFFFFF, count);
}

} // namespace
