#include <gtest/gtest.h>

#include <string.h>

#include "dds/factory/FactoryXmlPlugin.h"
#include "osapi/Heap.h"

namespace {

TEST(FactoryXmlPlugin, FillsEveryOperationForItsFactory)
{
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->factory, reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    const void *operations[] = {
        reinterpret_cast<const void *>(plugin->createParticipant),
        reinterpret_cast<const void *>(plugin->deleteParticipant),
        reinterpret_cast<const void *>(plugin->createPublisher),
        reinterpret_cast<const void *>(plugin->getImplicitPublisher),
        reinterpret_cast<const void *>(plugin->createSubscriber),
        reinterpret_cast<const void *>(plugin->getImplicitSubscriber),
        reinterpret_cast<const void *>(plugin->createTopic),
        reinterpret_cast<const void *>(plugin->createContentFilteredTopic),
        reinterpret_cast<const void *>(plugin->createDataWriter),
        reinterpret_cast<const void *>(plugin->createDataReader),
        reinterpret_cast<const void *>(plugin->createDynamicDataTypeSupport),
        reinterpret_cast<const void *>(plugin->createUserTypeSupport),
    };
    for (const void *operation : operations) {
        EXPECT_NE(operation, nullptr);
    }
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 0);
    EXPECT_EQ(plugin->reserved, nullptr);
    DDS_FactoryXmlPlugin_finalizeRecords(plugin);
    DDS_FactoryXmlPlugin_delete(plugin);
}

DDS_FactoryXmlPluginRecord *newRecord(const char *name)
{
    DDS_FactoryXmlPluginRecord *record = nullptr;
    QELOsapiHeap_allocateStructure(&record, DDS_FactoryXmlPluginRecord);
    memset(record, 0, sizeof(*record));
    if (name != nullptr) {
        QELOsapiHeap_allocateString(&record->name, strlen(name));
        memcpy(record->name, name, strlen(name) + 1);
    }
    return record;
}

/* The sanitizer build reports any record or name left behind. */
TEST(FactoryXmlPlugin, FinalizingFreesEveryRecordWithItsName)
{
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    for (const char *name : {"Shapes", static_cast<const char *>(nullptr), "Sensors"}) {
        REDAInlineList_addNodeToBackEA(&plugin->records, &newRecord(name)->node);
    }
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 3);
    DDS_FactoryXmlPlugin_finalizeRecords(plugin);
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 0);
    DDS_FactoryXmlPluginRecord_delete(nullptr);
    DDS_FactoryXmlPlugin_delete(plugin);
}

}  // namespace
