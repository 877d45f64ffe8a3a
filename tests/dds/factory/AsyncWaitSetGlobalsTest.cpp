#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantGlobals.h"

namespace {

/* Exits 0 when the first record of the process keeps the first factory and a
 * second request gives back that same record. */
void createTwiceInAFreshProcess()
{
    int first = 0;
    int second = 0;
    DDS_AsyncWaitSetGlobals *record =
        DDS_AsyncWaitSetGlobals_create_instance(reinterpret_cast<DDS_DomainParticipantFactory *>(&first));
    if (record == nullptr) {
        exit(10);
    }
    if (DDS_AsyncWaitSetGlobals_create_instance(reinterpret_cast<DDS_DomainParticipantFactory *>(&second)) != record) {
        exit(11);
    }
    if (record->factory != reinterpret_cast<DDS_DomainParticipantFactory *>(&first)) {
        exit(12);
    }
    for (void *word : record->reserved) {
        if (word != nullptr) {
            exit(13);
        }
    }
    exit(0);
}

TEST(AsyncWaitSetGlobals, OneRecordPerProcessKeepsTheFirstFactory)
{
    /* The record is process-wide and other tests of this program make it too:
     * only a freshly started process shows which factory the first call keeps. */
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(createTwiceInAFreshProcess(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle.c_str());
}

}  // namespace
