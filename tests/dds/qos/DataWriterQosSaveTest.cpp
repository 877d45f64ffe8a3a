#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

const std::vector<std::string> kWriterElements = {
    "durability",         "durability_service", "deadline",           "latency_budget",
    "liveliness",         "reliability",        "destination_order",  "history",
    "resource_limits",    "transport_priority", "lifespan",           "user_data",
    "ownership",          "ownership_strength", "writer_data_lifecycle", "writer_resource_limits",
    "protocol",           "transport_selection", "unicast",           "publish_mode",
    "property",           "data_tags",          "batch",              "multi_channel",
    "availability",       "topic_query_dispatch", "representation",   "transfer_mode",
};

SavedText saveWriter(const DDS_DataWriterQos *qos, const DDS_DataWriterQos *base)
{
    return saveAllWays([&](QELXMLSaveContext *context) { DDS_DataWriterQos_save(qos, base, context); });
}

/* Empty property and tag lists have no element of their own. */
std::vector<std::string> withoutEmptyLists()
{
    std::vector<std::string> names;
    for (const std::string &name : kWriterElements) {
        if (name != "property" && name != "data_tags") {
            names.push_back(name);
        }
    }
    return names;
}

TEST(DataWriterQosSave, StaticInitializerWritesItsElementsInOrderAndCountsMatchFile)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    SavedText saved = saveWriter(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(0, saved.error);
    EXPECT_EQ(withoutEmptyLists(), topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("datawriter_qos", saved.text)) << saved.text;
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosSave, AllTwentyEightElementsInOrder)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "p", "v", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "t", "v"));
    SavedText saved = saveWriter(&qos, nullptr);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(28u, kWriterElements.size());
    EXPECT_EQ(kWriterElements, topLevelElements(saved.text));
    EXPECT_TRUE(isWellFormedXml("datawriter_qos", saved.text)) << saved.text;
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosSave, RepresentationIsEmptyAfterInitializeAndAutoAfterDefault)
{
    DDS_DataWriterQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&qos));
    std::string initialized = saveWriter(&qos, nullptr).text;
    std::string representation = initialized.substr(initialized.find("<representation>"));
    EXPECT_EQ(0u, representation.find("<representation>\n    <value>\n    </value>\n</representation>\n"))
        << representation;

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    SavedText defaulted = saveWriter(&qos, nullptr);
    EXPECT_EQ(withoutEmptyLists(), topLevelElements(defaulted.text));
    EXPECT_NE(std::string::npos,
              defaulted.text.find("<representation>\n    <value>\n        <element>-1</element>\n    </value>\n"
                                  "</representation>\n"))
        << defaulted.text;
    EXPECT_TRUE(isWellFormedXml("datawriter_qos", defaulted.text));
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosSave, AgainstItselfWritesNothing)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    DDS_DataWriterQos base = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&base));
    EXPECT_EQ("", saveWriter(&qos, &base).text);
    EXPECT_EQ("", saveWriter(&qos, &qos).text);
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataWriterQos_finalize(&base);
}

TEST(DataWriterQosSave, AgainstBaseWritesOnlyChangedMembersInElementOrder)
{
    DDS_DataWriterQos base = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&base));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    qos.history.depth = 7;
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    /* Members without an element never show, whatever they hold. */
    qos.service.kind = DDS_PERSISTENCE_SERVICE_QOS;
    qos.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;

    SavedText saved = saveWriter(&qos, &base);
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ((std::vector<std::string>{"reliability", "history", "transfer_mode"}), topLevelElements(saved.text));
    EXPECT_NE(std::string::npos, saved.text.find("<depth>7</depth>")) << saved.text;
    EXPECT_TRUE(isWellFormedXml("datawriter_qos", saved.text));
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataWriterQos_finalize(&base);
}

TEST(DataWriterQosSave, FailedContextWritesNothingMore)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.error = 1;
    DDS_DataWriterQos_save(&qos, nullptr, &context);
    EXPECT_EQ(0u, context.count);
}

} // namespace
