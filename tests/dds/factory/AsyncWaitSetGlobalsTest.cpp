#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantGlobals.h"

namespace {

TEST(AsyncWaitSetGlobals, OneRecordPerProcessKeepsTheFirstFactory)
{
    int first = 0;
    int second = 0;
    DDS_AsyncWaitSetGlobals *record =
        DDS_AsyncWaitSetGlobals_create_instance(reinterpret_cast<DDS_DomainParticipantFactory *>(&first));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(DDS_AsyncWaitSetGlobals_create_instance(reinterpret_cast<DDS_DomainParticipantFactory *>(&second)),
              record);
    EXPECT_EQ(record->factory, reinterpret_cast<DDS_DomainParticipantFactory *>(&first));
    for (void *word : record->reserved) {
        EXPECT_EQ(word, nullptr);
    }
}

}  // namespace
