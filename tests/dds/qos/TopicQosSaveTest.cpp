#include <gtest/gtest.h>

#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/TopicQos.h"

namespace {

const std::vector<std::string> kTopicElements = {
    "topic_data", "durability", "durability_service", "deadline",        "latency_budget",
    "liveliness", "reliability", "destination_order", "history",         "resource_limits",
    "transport_priority", "lifespan", "ownership",    "representation",
};

SavedText saveTopic(const DDS_TopicQos *qos, const DDS_TopicQos *base)
{
    return saveAllWays([&](QELXMLSaveContext *context) { DDS_TopicQos_save(qos, base, context); });
}

TEST(TopicQosSave, DefaultWritesEveryElementInOrder)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
    SavedText saved = saveTopic(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(kTopicElements, topLevelElements(saved.text));
    EXPECT_NE(std::string::npos, saved.text.find("BEST_EFFORT_RELIABILITY_QOS")) << saved.text;
    EXPECT_TRUE(isWellFormedXml("topic_qos", saved.text)) << saved.text;
    DDS_TopicQos_finalize(&qos);
}

TEST(TopicQosSave, AgainstBaseOnlyDifferences)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    DDS_TopicQos base = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&base));
    EXPECT_EQ("", saveTopic(&qos, &base).text);
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.builtin = DDS_BOOLEAN_TRUE;
    qos.lifespan.duration = {4, 0u};
    SavedText saved = saveTopic(&qos, &base);
    EXPECT_EQ((std::vector<std::string>{"lifespan", "ownership"}), topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("topic_qos", saved.text));
    DDS_TopicQos_finalize(&qos);
    DDS_TopicQos_finalize(&base);
}

} // namespace
