#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/QosProvider.h"

namespace {

/* A program may let the process's factory go with all it loaded, and get a working one again later. */
TEST(FactoryFinalizeInstance, ReleasesTheFactoryAndTheNextOneLoadsAgain)
{
    DDS_DomainParticipantFactory *first = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(first), DDS_RETCODE_OK);
    ASSERT_NE(DDS_QosProvider_get_root(DDS_DomainParticipantFactory_get_qos_providerI(first)), nullptr);

    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    /* Nothing left to release: still a success. */
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);

    DDS_DomainParticipantFactory *second = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_load_profiles(second), DDS_RETCODE_OK);
    EXPECT_NE(DDS_QosProvider_get_root(DDS_DomainParticipantFactory_get_qos_providerI(second)), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_instance(), second);
}

TEST(FactoryFinalizeInstance, RefusedWhileAParticipantExists)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    /* A participant is counted from its build until its deletion is over, listed or not. */
    __atomic_add_fetch(&factory->participantCount, 1, __ATOMIC_RELAXED);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_instance(), factory);
    __atomic_sub_fetch(&factory->participantCount, 1, __ATOMIC_RELAXED);
}

} // namespace
