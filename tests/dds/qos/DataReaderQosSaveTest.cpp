#include <gtest/gtest.h>

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

const std::vector<std::string> kReaderElements = {
    "durability",        "deadline",         "latency_budget",         "liveliness",  "reliability",
    "destination_order", "history",          "resource_limits",        "user_data",   "ownership",
    "time_based_filter", "reader_data_lifecycle", "reader_resource_limits", "protocol", "transport_selection",
    "unicast",           "multicast",        "property",               "data_tags",   "availability",
    "transport_priority", "representation",
};

SavedText saveReader(const DDS_DataReaderQos *qos, const DDS_DataReaderQos *base)
{
    return saveAllWays([&](QELXMLSaveContext *context) { DDS_DataReaderQos_save(qos, base, context); });
}

TEST(DataReaderQosSave, EveryElementInOrder)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "p", "v", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "t", "v"));
    SavedText saved = saveReader(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(kReaderElements, topLevelElements(saved.text));
    EXPECT_NE(std::string::npos, saved.text.find("BEST_EFFORT_RELIABILITY_QOS")) << saved.text;
    EXPECT_TRUE(isWellFormedXml("datareader_qos", saved.text)) << saved.text;
    DDS_DataReaderQos_finalize(&qos);
}

TEST(DataReaderQosSave, AgainstBaseOnlyDifferences)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    DDS_DataReaderQos base = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&base));
    EXPECT_EQ("", saveReader(&qos, &base).text);
    qos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    qos.time_based_filter.minimum_separation = {1, 0u};
    qos.type_consistency.kind = DDS_DISALLOW_TYPE_COERCION;
    SavedText saved = saveReader(&qos, &base);
    EXPECT_EQ((std::vector<std::string>{"time_based_filter", "multicast"}), topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("datareader_qos", saved.text));
    DDS_DataReaderQos_finalize(&qos);
    DDS_DataReaderQos_finalize(&base);
}

} // namespace
