#include <gtest/gtest.h>
#include <string.h>

#include "../writer_history/DriverFixture.h"
#include "commend/LocalWriter.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryMemoryOps.h"

/*
 * The publication writer hands one encapsulation array to its protocol writer
 * and to its writer-history driver: both must read every element, not only
 * the first, with the same layout.
 */
TEST(SharedEncapsulationInfo, ProtocolWriterAndHistoryReadTheSameArray)
{
    const QELEncapsulationInfo encapsulations[3] = {{0x4000, 1}, {0x0007, 0}, {0x0001, 0}};

    COMMENDFacade facade;
    COMMENDAnonWriterServiceWriterProperty property;
    COMMENDLocalWriterRO area;
    COMMENDTransportEncapsulationInfo transport;
    memset(&facade, 0, sizeof(facade));
    memset(&property, 0, sizeof(property));
    memset(&area, 0, sizeof(area));
    memset(&transport, 0, sizeof(transport));
    transport.transportClassId = 1;
    transport.encapsulationCount = 1;
    transport.encapsulationIds[0] = 1;
    property.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    property.transportEncapsulationCount = 1;
    property.transportEncapsulations = &transport;
    property.encapsulationCount = 3;
    property.encapsulations = encapsulations;
    ASSERT_TRUE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_FALSE, nullptr));
    ASSERT_EQ(3, area.encapsulationCount);
    EXPECT_EQ(1, area.defaultEncapsulationIndex) << "the first CDR encapsulation";
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(encapsulations[i].encapsulationId, area.encapsulations[i].encapsulationId) << i;
    }
    COMMENDLocalWriterRO_finalize(&area);

    HUVA_WriterHistory_Plugin *table = nullptr;
    ASSERT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriverProperty historyProperty;
    PRESWriterHistoryDriverProperty_initialize(&historyProperty);
    historyProperty.topicName = (char *)"Encapsulations";
    historyProperty.typeName = (char *)"TestType";
    REDASequenceNumber first = {0, 0}, last = {0, 0}, firstNonReclaimable = {0, 0};
    int32_t session = 0;
    const MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
    PRESWriterHistoryDriver *driver = PRESWriterHistoryDriver_new(
        &first, &last, &firstNonReclaimable, &historyProperty, &guid, &guid, nullptr, nullptr, 0, nullptr, nullptr,
        &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, 1, &session, nullptr, nullptr, 3, encapsulations,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, driver);
    ASSERT_EQ(3, driver->encapsulationCount);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(encapsulations[i].encapsulationId, driver->encapsulations[i].encapsulationId) << i;
        EXPECT_EQ(encapsulations[i].disabled, driver->encapsulations[i].disabled) << i;
    }
    PRESWriterHistoryDriver_delete(driver);
    table->destroy(table);
}
