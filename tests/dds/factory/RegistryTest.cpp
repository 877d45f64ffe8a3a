#include <gtest/gtest.h>
#include <string>

#include "FactoryTestSupport.h"
#include "dds/factory/Registry.h"

namespace {

struct Calls {
    int creates = 0;
    int finalizes = 0;
    std::string lastFinalizedName;
};

static void *createValue(const char *, void *userData)
{
    Calls *calls = static_cast<Calls *>(userData);
    ++calls->creates;
    return calls;
}

static void finalizeValue(const char *name, void *, void *parameter)
{
    Calls *calls = static_cast<Calls *>(parameter);
    ++calls->finalizes;
    calls->lastFinalizedName = name;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const DDS_RegistrySettings settings = DDS_REGISTRY_SETTINGS_FACTORY_DEFAULT;
        int32_t status = -1;
        registry_ = DDS_Registry_new(&status, &settings);
        ASSERT_NE(registry_, nullptr);
        EXPECT_EQ(status, DDS_REGISTRY_STATUS_OK);
        EXPECT_NE(registry_->mutex, nullptr);
    }
    void TearDown() override
    {
        if (registry_ != nullptr) {
            EXPECT_EQ(DDS_Registry_delete(registry_), 1);
        }
    }

    DDS_Registry *registry_ = nullptr;
    Calls calls_;
};

TEST_F(Registry, AddTwiceCreatesOnceAndTheSecondRemoveFinalizes)
{
    int32_t status = 0;
    void *first = DDS_Registry_addRecord(&status, registry_, "shared", createValue, &calls_, finalizeValue, &calls_);
    EXPECT_EQ(status, DDS_REGISTRY_STATUS_OK);
    Calls ignored;
    void *second =
        DDS_Registry_addRecord(&status, registry_, "shared", createValue, &ignored, finalizeValue, &ignored);
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls_.creates, 1);
    EXPECT_EQ(ignored.creates, 0);

    EXPECT_EQ(DDS_Registry_removeRecord(registry_, "shared"), 1);
    EXPECT_EQ(calls_.finalizes, 0);
    EXPECT_EQ(DDS_Registry_removeRecord(registry_, "shared"), 1);
    EXPECT_EQ(calls_.finalizes, 1);
    EXPECT_EQ(calls_.lastFinalizedName, "shared");
    EXPECT_EQ(ignored.finalizes, 0);
    EXPECT_EQ(DDS_Registry_removeRecord(registry_, "shared"), DDS_REGISTRY_STATUS_NOT_FOUND);
}

TEST_F(Registry, NameLengthLimitIsInclusive)
{
    int32_t status = -1;
    const std::string longest(128, 'n');
    EXPECT_NE(DDS_Registry_addRecord(&status, registry_, longest.c_str(), createValue, &calls_, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(status, DDS_REGISTRY_STATUS_OK);

    FactoryLogCapture log;
    const std::string tooLong(129, 'n');
    EXPECT_EQ(DDS_Registry_addRecord(&status, registry_, tooLong.c_str(), createValue, &calls_, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(status, DDS_REGISTRY_STATUS_FAILURE);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: name length too long\n"));
    EXPECT_EQ(calls_.creates, 1);

    /* The stored name is whole, so finding it by the full text works. */
    EXPECT_EQ(DDS_Registry_findRecord(&status, registry_, longest.c_str()), &calls_);
    EXPECT_EQ(DDS_Registry_removeRecord(registry_, longest.c_str()), 1);
    EXPECT_EQ(DDS_Registry_removeRecord(registry_, longest.c_str()), 1);
}

TEST_F(Registry, FindTakesAReferenceAndAbsentNamesCreateNothing)
{
    DDS_Registry_addRecord(nullptr, registry_, "a", createValue, &calls_, finalizeValue, &calls_);
    int32_t status = 0;
    EXPECT_EQ(DDS_Registry_findRecord(&status, registry_, "a"), &calls_);
    EXPECT_EQ(status, DDS_REGISTRY_STATUS_OK);
    /* A prefix or an extension of a stored name is another name. */
    FactoryLogCapture log;
    EXPECT_EQ(DDS_Registry_findRecord(&status, registry_, "ab"), nullptr);
    EXPECT_EQ(status, DDS_REGISTRY_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.contains("The record with key ab was not found\n"));
    EXPECT_EQ(DDS_Registry_findRecord(&status, registry_, ""), nullptr);
    EXPECT_EQ(DDS_Registry_removeRecord(registry_, "ab"), DDS_REGISTRY_STATUS_NOT_FOUND);

    DDS_Registry_removeRecord(registry_, "a");
    EXPECT_EQ(calls_.finalizes, 0);
    DDS_Registry_removeRecord(registry_, "a");
    EXPECT_EQ(calls_.finalizes, 1);
}

TEST_F(Registry, DeletingWithRecordsLeftSaysSo)
{
    DDS_Registry_addRecord(nullptr, registry_, "left", createValue, &calls_, finalizeValue, &calls_);
    FactoryLogCapture log;
    EXPECT_EQ(DDS_Registry_delete(registry_), 1);
    registry_ = nullptr;
    EXPECT_TRUE(log.contains("The list of records is not empty\n"));
    EXPECT_EQ(calls_.finalizes, 0);
}

TEST(RegistryWithoutMutex, LockAndUnlockAreNoOps)
{
    DDS_RegistrySettings settings = DDS_REGISTRY_SETTINGS_FACTORY_DEFAULT;
    settings.useMutex = 0;
    DDS_Registry *registry = DDS_Registry_new(nullptr, &settings);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->mutex, nullptr);
    EXPECT_EQ(DDS_Registry_lock(registry), 1);
    EXPECT_EQ(DDS_Registry_unlock(registry), 1);
    DDS_Registry_delete(registry);
}

}  // namespace
