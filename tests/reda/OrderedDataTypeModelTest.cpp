#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <array>
#include <random>
#include <tuple>
#include <vector>

#include "reda/OrderedDataType.h"
#include "reda/WeakReference.h"

/*
 * Seeded model tests of the compare callbacks and the binary search: random
 * values near the signed and unsigned ends, each compare checked against an
 * order the model writes itself.
 */

namespace ordereddatatypemodel {

using Words = std::array<uint32_t, 6>;

uint32_t edgyWord(std::mt19937 &random)
{
    static const uint32_t BASES[] = {0u, 0x7FFFFFFEu, 0x80000000u, 0xFFFFFFFEu, 0x000000FFu, 0x01000000u};
    return BASES[random() % 6] + random() % 3;
}

template <typename T>
int modelLexicographic(const std::vector<T> &a, const std::vector<T> &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::vector<uint32_t> unsignedWords(const Words &w, int n)
{
    return std::vector<uint32_t>(w.begin(), w.begin() + n);
}

std::vector<int32_t> signedWords(const Words &w, int n)
{
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) {
        v.push_back((int32_t)w[i]);
    }
    return v;
}

struct Case {
    const char *name;
    REDAOrderedDataTypeCompareFunction compare;
    int (*model)(const Words &, const Words &);
};

const Case CASES[] = {
    {"uint", REDAOrderedDataType_compareUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 1), unsignedWords(b, 1)); }},
    {"double uint", REDAOrderedDataType_compareDoubleUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 2), unsignedWords(b, 2)); }},
    {"triple uint", REDAOrderedDataType_compareTripleUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 3), unsignedWords(b, 3)); }},
    {"quad uint", REDAOrderedDataType_compareQuadUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 4), unsignedWords(b, 4)); }},
    {"quint uint", REDAOrderedDataType_compareQuintUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 5), unsignedWords(b, 5)); }},
    {"sext uint", REDAOrderedDataType_compareSextUInt,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 6), unsignedWords(b, 6)); }},
    {"int", REDAOrderedDataType_compareInt,
     [](const Words &a, const Words &b) { return modelLexicographic(signedWords(a, 1), signedWords(b, 1)); }},
    {"double int", REDAOrderedDataType_compareDoubleInt,
     [](const Words &a, const Words &b) { return modelLexicographic(signedWords(a, 2), signedWords(b, 2)); }},
    {"quad pointer", REDAOrderedDataType_compareQuadPointer,
     [](const Words &a, const Words &b) { return modelLexicographic(unsignedWords(a, 4), unsignedWords(b, 4)); }},
    {"sequence number", REDAOrderedDataType_compareSequenceNumber,
     [](const Words &a, const Words &b) {
         const auto l = std::make_tuple((int32_t)a[0], a[1]);
         const auto r = std::make_tuple((int32_t)b[0], b[1]);
         return l < r ? -1 : (r < l ? 1 : 0);
     }},
    {"four octets", REDAOrderedDataType_compareFourOctets,
     [](const Words &a, const Words &b) {
         std::vector<unsigned char> l(4), r(4);
         memcpy(l.data(), &a[0], 4);
         memcpy(r.data(), &b[0], 4);
         return modelLexicographic(l, r);
     }},
};

} // namespace ordereddatatypemodel

TEST(OrderedDataTypeModel, WordComparesMatchTheirModelOrders)
{
    using namespace ordereddatatypemodel;
    std::mt19937 random(51);
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<Words> values(160);
        for (Words &w : values) {
            for (uint32_t &word : w) {
                word = edgyWord(random);
            }
        }
        for (const Words &a : values) {
            for (size_t j = 0; j < 12; ++j) {
                const Words &b = values[random() % values.size()];
                const int result = c.compare(a.data(), b.data());
                ASSERT_EQ(c.model(a, b), result);
                ASSERT_EQ(-result, c.compare(b.data(), a.data()));
            }
            ASSERT_EQ(0, c.compare(a.data(), a.data()));
        }
        /* Sorted by the compare, the values are in the model's order. */
        std::sort(values.begin(), values.end(),
                  [&c](const Words &a, const Words &b) { return c.compare(a.data(), b.data()) < 0; });
        for (size_t i = 1; i < values.size(); ++i) {
            ASSERT_LE(c.model(values[i - 1], values[i]), 0) << i;
        }
    }
}

TEST(OrderedDataTypeModel, WeakReferenceOrderMatchesItsModel)
{
    std::mt19937 random(52);
    std::vector<REDAWeakReference> references(200);
    for (REDAWeakReference &r : references) {
        r.manager = reinterpret_cast<REDAWeakReferenceManager *>((uintptr_t)(0x1000 * (1 + random() % 3)));
        r.slot = (int32_t)ordereddatatypemodel::edgyWord(random);
        r.epoch = ordereddatatypemodel::edgyWord(random);
    }
    for (const REDAWeakReference &a : references) {
        for (int j = 0; j < 20; ++j) {
            const REDAWeakReference &b = references[random() % references.size()];
            const auto l = std::make_tuple(a.slot, a.epoch, (uintptr_t)a.manager);
            const auto r = std::make_tuple(b.slot, b.epoch, (uintptr_t)b.manager);
            ASSERT_EQ(l < r ? -1 : (r < l ? 1 : 0), REDAWeakReference_compare(&a, &b));
        }
    }
}

TEST(OrderedDataTypeModel, BinarySearchFindsAnEqualElementExactlyWhenOneExists)
{
    /* Elements of three words ordered by the first two; the third tells equal keys apart. */
    struct Element {
        uint32_t key[2];
        uint32_t tag;
    };
    std::mt19937 random(53);
    for (int round = 0; round < 400; ++round) {
        const int32_t count = (int32_t)(random() % 40);
        std::vector<Element> elements((size_t)count);
        for (size_t i = 0; i < elements.size(); ++i) {
            elements[i] = {{(uint32_t)(random() % 3), ordereddatatypemodel::edgyWord(random)}, (uint32_t)i};
        }
        std::sort(elements.begin(), elements.end(), [](const Element &a, const Element &b) {
            return REDAOrderedDataType_compareDoubleUInt(a.key, b.key) < 0;
        });
        for (int probe = 0; probe < 20; ++probe) {
            Element key = {{(uint32_t)(random() % 3), ordereddatatypemodel::edgyWord(random)}, 0};
            if (count > 0 && random() % 2 == 0) {
                key = elements[random() % elements.size()];
            }
            const bool present = std::any_of(elements.begin(), elements.end(), [&key](const Element &e) {
                return e.key[0] == key.key[0] && e.key[1] == key.key[1];
            });
            const void *found = REDAUtility_binarySearch(key.key, elements.data(), count, (int32_t)sizeof(Element),
                                                         REDAOrderedDataType_compareDoubleUInt);
            ASSERT_EQ(present, found != nullptr) << "round " << round << " count " << count;
            if (found != nullptr) {
                const ptrdiff_t offset = (const char *)found - (const char *)elements.data();
                ASSERT_EQ(0, offset % (ptrdiff_t)sizeof(Element));
                ASSERT_LT(offset / (ptrdiff_t)sizeof(Element), count);
                ASSERT_EQ(0, REDAOrderedDataType_compareDoubleUInt(found, key.key));
            }
        }
    }
}
