#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/participant/ParticipantFixture.h"
#include "support/FailingHeap.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void PresFilterAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PresFilterAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* The logger is silenced for a sweep (QEL_ALLOCFAIL_LOG keeps it). */
struct PresFilterAllocationFailureQuiet {
    PresFilterAllocationFailureQuiet()
    {
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(PresFilterAllocationFailure_dropLine);
        }
    }
    ~PresFilterAllocationFailureQuiet() { QELLog_setPrintFunction(nullptr); }
};

DDS_Long PresFilterAllocationFailure_compile(void *, void *, const char *, const char *const *, DDS_Long,
                                             DDS_TypeCode *, const char *, void *, DDS_Long *, void **)
{
    return 0;
}

const char *const kPresFilterAllocationFailureNames[] = {"QELSQLFILTER", "a-rather-long-filter-name", "bb"};
const int32_t kPresFilterAllocationFailureCount = 3;

/* The filter types a participant lists into an array of the caller's. */
class PresFilterAllocationFailureListTest : public ContentFilterTablesFixture {
protected:
    void SetUp() override
    {
        ContentFilterTablesFixture::SetUp();
        ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
        PRESContentFilterType type;
        memset(&type, 0, sizeof(type));
        type.compile = PresFilterAllocationFailure_compile;
        int32_t reason = 0;
        for (int32_t i = 1; i < kPresFilterAllocationFailureCount; ++i) {
            ASSERT_TRUE(PRESParticipant_registerContentFilterType(
                participant, &reason, kPresFilterAllocationFailureNames[i], &type, 0, worker));
        }
    }
};

} // namespace

/*
 * The array the caller hands over may hold strings of an earlier listing, shorter than the names now listed: each
 * element is resized to its name, and a resize that fails leaves that element's string as it was, the listing
 * reporting failure. Listing unarmed then gives every name.
 */
TEST_F(PresFilterAllocationFailureListTest, ListedNamesAreCopiedWholeOrTheListingFails)
{
    PresFilterAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            char *names[kPresFilterAllocationFailureCount] = {};
            for (char *&name : names) {
                QELOsapiHeap_allocateString(&name, 1);
                strcpy(name, "x");
            }
            int32_t count = -1;
            bool listed;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                listed = PRESParticipant_getContentFilterTypes(participant, names, kPresFilterAllocationFailureCount,
                                                               &count, QEL_TRUE, worker) != 0;
                fired = scope.end();
            }
            if (listed) {
                EXPECT_EQ(kPresFilterAllocationFailureCount, count) << "k " << k;
            } else {
                EXPECT_LT(count, kPresFilterAllocationFailureCount) << "k " << k;
                /* what was not copied is the caller's string still */
                for (int32_t i = count; i < kPresFilterAllocationFailureCount; ++i) {
                    EXPECT_STREQ("x", names[i]) << "k " << k << " i " << i;
                }
                EXPECT_TRUE(PRESParticipant_getContentFilterTypes(participant, names, kPresFilterAllocationFailureCount,
                                                                  &count, QEL_TRUE, worker))
                    << "k " << k;
                EXPECT_EQ(kPresFilterAllocationFailureCount, count) << "k " << k;
            }
            std::set<std::string> got;
            for (char *name : names) {
                got.insert(name);
                QELOsapiHeap_freeString(name);
            }
            EXPECT_EQ(std::set<std::string>(kPresFilterAllocationFailureNames,
                                            kPresFilterAllocationFailureNames + kPresFilterAllocationFailureCount),
                      got)
                << "k " << k;
            return fired;
        });
    }
    PresFilterAllocationFailure_note("content filter type listing", reached);
    EXPECT_GT(reached, 0u);
}
