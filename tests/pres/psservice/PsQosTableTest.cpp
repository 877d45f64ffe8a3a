#include <fnmatch.h>

#include <random>
#include <string>

#include "pres/psservice/PsServiceFixture.h"

namespace {

class PsQosTableTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
    }
    /* A holder's reference to the list, or no partition for null. */
    REDAWeakReference hold(const char *list)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        if (list != nullptr) {
            const PRESPartitionQosPolicy partition = policy(list);
            EXPECT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, &reference, &partition, worker)) << list;
        }
        return reference;
    }
    void release(const REDAWeakReference &reference)
    {
        if (PRESPsQosTable_holdsPartition(&reference)) {
            EXPECT_TRUE(PRESPsQosTable_removePartition(service, &reference, worker));
        }
    }
    static PRESPartitionQosPolicy policy(const char *list)
    {
        return {(DDS_Long)strlen(list) + 1, (DDS_Long)strlen(list), (char *)list};
    }
    bool match(const char *a, const char *b)
    {
        REDAWeakReference left = hold(a);
        REDAWeakReference right = hold(b);
        const bool result = PRESPsQosTable_hasMatchingStringElement(service, &left, &right, ',', worker);
        release(left);
        release(right);
        return result;
    }
};

TEST_F(PsQosTableTest, ListsMatchByElementWithPatternsOnOneSide)
{
    struct Case {
        const char *a;
        const char *b;
        int matchesAll;
        int excludeDefault;
        bool expected;
    };
    const Case cases[] = {
        {"A,B", "B", 0, 0, true},
        {"A*", "AB", 0, 0, true},
        {"A*", "A", 0, 0, true},
        {"A", "B", 0, 0, false},
        {"a", "A", 0, 0, false},
        {"A?", "AB", 0, 0, true},
        {"[AB]x", "Bx", 0, 0, true},
        {"A\\*", "AB", 0, 0, false}, /* an escaped star is no pattern */
        /* two patterns never match each other, only through the default partition */
        {"A*", "B*", 0, 0, true},
        {"A*", "B*", 0, 1, false},
        {"A*", "A*", 0, 1, false},
        /* a side without partitions */
        {"A*", nullptr, 0, 0, true},
        {"A*", nullptr, 0, 1, false},
        {"A*", nullptr, 1, 1, true},
        {"A", nullptr, 0, 0, false},
        {"A", nullptr, 1, 0, true},
        /* an empty element matches everything when the default partition does */
        {"A,", "B", 1, 0, true},
        {"A,", "B", 0, 0, false},
        {"X,*", "Y", 0, 0, true},
        /* a quote is part of a name: the lists are names joined, not quoted text */
        {"q'", "q", 0, 0, false},
        {"'q", "q", 0, 0, false},
        {"'q'", "q", 0, 0, false},
        {"x,q'", "q", 0, 0, false},
        {"x,'q'", "'q'", 0, 0, true},
        {"'q*", "'qa", 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + (c.b != nullptr ? c.b : "(none)") +
                     " all=" + std::to_string(c.matchesAll) + " exclude=" + std::to_string(c.excludeDefault));
        service->defaultPartitionMatchesAll = c.matchesAll;
        service->patternsExcludeDefaultPartition = c.excludeDefault;
        EXPECT_EQ(c.expected, match(c.a, c.b));
        EXPECT_EQ(c.expected, match(c.b != nullptr ? c.b : nullptr, c.a)) << "swapped";
    }
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

/* One pattern against one plain name (no pattern characters in it) against the C library's fnmatch. */
TEST_F(PsQosTableTest, OnePatternAgainstOneNameAgreesWithTheCLibrary)
{
    service->patternsExcludeDefaultPartition = 1;
    const char *const table[][2] = {{"*", "abc"},       {"a*c", "abc"},    {"a*c", "ab"},     {"?", "a"},
                                    {"?", "ab"},        {"[a-c]x", "bx"},  {"[!a-c]x", "bx"}, {"[!a-c]x", "dx"},
                                    {"[]]", "]"},       {"[a-]", "-"},     {"a\\b*", "abcd"}, {"a\\b*", "a"},
                                    {"*a*b*", "xaybz"}, {"*a*b*", "xbya"}, {"[^a]b", "cb"},   {"[b-a]", "a"}};
    for (const auto &row : table) {
        SCOPED_TRACE(std::string(row[0]) + " ~ " + row[1]);
        EXPECT_EQ(fnmatch(row[0], row[1], 0) == 0, match(row[0], row[1]));
    }
    std::mt19937 random(20261215u);
    const std::string alphabet = "ab-]x";
    auto pick = [&](const std::string &from) { return from[random() % from.size()]; };
    for (int i = 0; i < 10000; ++i) {
        std::string pattern;
        const int patternLength = 1 + (int)(random() % 6);
        for (int k = 0; k < patternLength; ++k) {
            switch (random() % 6) {
            case 0:
                pattern += '*';
                break;
            case 1:
                pattern += '?';
                break;
            case 2: {
                pattern += '[';
                if (random() % 3 == 0) {
                    pattern += '!';
                }
                pattern += pick("abx");
                if (random() % 2 == 0) {
                    pattern += '-';
                    pattern += pick("abx");
                }
                pattern += ']';
                break;
            }
            default:
                pattern += pick(alphabet);
            }
        }
        if (pattern.find_first_of("[*?!") == std::string::npos) {
            pattern += '*';
        }
        std::string name;
        const int nameLength = 1 + (int)(random() % 6);
        for (int k = 0; k < nameLength; ++k) {
            name += pick(alphabet);
        }
        const bool expected = fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        ASSERT_EQ(expected, match(pattern.c_str(), name.c_str())) << pattern << " ~ " << name;
    }
}

TEST_F(PsQosTableTest, AddAndRemoveCountHoldersAndTheLastOneTakesTheRecord)
{
    const PRESPartitionQosPolicy x = policy("X");
    REDAWeakReference references[3];
    for (REDAWeakReference &reference : references) {
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsQosPolicy_addPartition(service, &reason, &reference, &x, worker));
        EXPECT_EQ(0x20d1000, reason);
    }
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    EXPECT_EQ(references[0].slot, references[2].slot);
    REDAWeakReference found = REDA_WEAK_REFERENCE_INITIALIZER;
    EXPECT_TRUE(PRESPsQosTable_lookupPartition(service, &found, &x, worker));
    EXPECT_EQ(references[0].slot, found.slot);
    for (const REDAWeakReference &reference : references) {
        EXPECT_TRUE(PRESPsQosTable_removePartition(service, &reference, worker));
    }
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
    EXPECT_FALSE(PRESPsQosTable_lookupPartition(service, &found, &x, worker));
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsQosTable_removePartition(service, &references[0], worker));
    EXPECT_TRUE(log.contains("!goto WR pres partition\n")) << log.output();
}

TEST_F(PsQosTableTest, IncrementAddsAHolder)
{
    REDAWeakReference reference = hold("Y");
    ASSERT_TRUE(PRESPsQosTable_incrementPartitionReferenceCount(service, &reference, worker));
    EXPECT_TRUE(PRESPsQosTable_removePartition(service, &reference, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    EXPECT_TRUE(PRESPsQosTable_removePartition(service, &reference, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

TEST_F(PsQosTableTest, CopyOutNeedsRoomForTheTerminator)
{
    struct Case {
        const char *list;
        DDS_Long maximum;
        bool copied;
    };
    const std::string longest(255, 'p');
    const Case cases[] = {{"AB", 2, false},
                          {"AB", 3, true},
                          {"AB", 4, true},
                          {longest.c_str(), 256, true},
                          {longest.c_str(), 255, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list).substr(0, 8) + " in " + std::to_string(c.maximum));
        REDAWeakReference reference = hold(c.list);
        char buffer[300];
        memset(buffer, 'z', sizeof(buffer));
        PRESPartitionQosPolicy out = {c.maximum, 0, buffer};
        PsServiceLogCapture log;
        EXPECT_EQ(c.copied, PRESPsQosTable_copyPartitionString(service, &out, &reference, worker));
        if (c.copied) {
            EXPECT_STREQ(c.list, buffer);
            EXPECT_EQ((DDS_Long)strlen(c.list), out.length);
        } else {
            EXPECT_TRUE(log.contains("!partition sequence not large enough to be copied")) << log.output();
            EXPECT_EQ('z', buffer[0]);
        }
        release(reference);
    }
}

TEST_F(PsQosTableTest, HolderUpdateTakesAReferenceOnlyWhenThePartitionChanges)
{
    REDAWeakReference holder = REDA_WEAK_REFERENCE_INITIALIZER;
    const PRESPartitionQosPolicy a = policy("A");
    const PRESPartitionQosPolicy b = policy("B");
    const PRESPartitionQosPolicy none = {0, 0, nullptr};
    ASSERT_TRUE(PRESPsService_copyPartitionFromProperty(service, &holder, &a, worker));
    ASSERT_TRUE(PRESPsQosTable_holdsPartition(&holder));
    const REDAWeakReference first = holder;
    /* The same list again: no second reference. */
    ASSERT_TRUE(PRESPsService_copyPartitionFromProperty(service, &holder, &a, worker));
    EXPECT_EQ(first.slot, holder.slot);
    ASSERT_TRUE(PRESPsService_copyPartitionFromProperty(service, &holder, &b, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION)); /* "A" went with its only holder */
    ASSERT_TRUE(PRESPsService_copyPartitionFromProperty(service, &holder, &none, worker));
    EXPECT_FALSE(PRESPsQosTable_holdsPartition(&holder));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
    /* Longer than the limit: refused, nothing taken. */
    const std::string tooLong(256, 'q');
    const PRESPartitionQosPolicy overLimit = policy(tooLong.c_str());
    EXPECT_FALSE(PRESPsService_copyPartitionFromProperty(service, &holder, &overLimit, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

} // namespace
