#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/typecode/TypeCodeFactory.h"

namespace {

/* The TypeCode factory holds one reference to the process's participant globals, which take it down with them. */
TEST(TypeCodeFactoryGlobals, TheParticipantFactorysFinalizeReachesTheTypeCodeFactory)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    uint32_t withoutTypeCodes = globals->referenceCount.load();
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    EXPECT_TRUE(DDS_TypeCodeFactory_is_initialized());
    EXPECT_EQ(globals->referenceCount.load(), withoutTypeCodes + 1);

    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_TypeCodeFactory_is_initialized());
    EXPECT_EQ(globals->referenceCount.load(), 0u);
}

TEST(TypeCodeFactoryGlobals, ATypeCodeFactoryMadeFirstStillGoesWithTheGlobals)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    /* Tests run before this one in a shuffled order leave the process's factory, and the globals with it, alive. */
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_EQ(globals->referenceCount.load(), 0u);
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    EXPECT_EQ(globals->referenceCount.load(), 1u);
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    EXPECT_EQ(globals->referenceCount.load(), 2u);

    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_TypeCodeFactory_is_initialized());
    EXPECT_EQ(globals->referenceCount.load(), 0u);
    /* Both come back on next use. */
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    EXPECT_EQ(globals->referenceCount.load(), 1u);
    DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE);
    EXPECT_FALSE(DDS_TypeCodeFactory_is_initialized());
    EXPECT_EQ(globals->referenceCount.load(), 0u);
}

} // namespace
