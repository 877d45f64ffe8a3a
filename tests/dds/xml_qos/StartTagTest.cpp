#include <gtest/gtest.h>

#include "QosProfileHarness.h"
#include "osapi/Heap.h"

namespace {

/* Start and end tags fed straight to an element of a kind, outside a document. */
class StartTags : public ::testing::Test {
protected:
    void make(const char *tag)
    {
        ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&element_, struct DDS_XMLQos));
        ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(element_, tag, 1));
    }
    void TearDown() override
    {
        if (element_ != nullptr) {
            DDS_XMLQosModificationEntryList_finalize(element_);
            DDS_XMLQos_finalizeQosOnly(element_);
            QELOsapiHeap_freeStructure(element_);
        }
    }
    void start(const char *tag, const char **attributes = nullptr)
    {
        static const char *none[] = {nullptr};
        DDS_XMLQos_on_start_tag(&element_->base, tag, attributes != nullptr ? attributes : none, &context_);
    }
    void end(const char *tag, const char *text = "") { DDS_XMLQos_on_end_tag(&element_->base, tag, text, &context_); }

    QosLogCapture log_;
    QELXMLContext context_ = {};
    DDS_XMLQos *element_ = nullptr;
};

TEST_F(StartTags, PolicyNamesAreComparedIgnoringCase)
{
    make("topic_qos");
    start("DURABILITY");
    EXPECT_EQ(0, context_.error);
    EXPECT_EQ(2, element_->policyId);
    EXPECT_EQ(1, element_->depth);
    start("kind");
    end("kind", "TRANSIENT_LOCAL_DURABILITY_QOS");
    end("DURABILITY");
    EXPECT_EQ(0, element_->policyId);
    EXPECT_EQ(0, element_->depth);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, DDS_XMLQos_value(element_)->topic.durability.kind);
}

TEST_F(StartTags, APolicyTheKindDoesNotHaveFails)
{
    make("subscriber_qos");
    start("durability");
    EXPECT_EQ(1, context_.error);
    EXPECT_TRUE(log_.contains("Parse error at line 0: durability\n")) << log_.text();
}

TEST_F(StartTags, TenLevelsAreAcceptedAndElevenAreTooDeep)
{
    make("datawriter_qos");
    start("protocol");
    for (int depth = 2; depth <= 10; ++depth) {
        start("rtps_reliable_writer");
    }
    EXPECT_EQ(0, context_.error);
    start("heartbeat_period");
    EXPECT_EQ(1, context_.error);
    EXPECT_TRUE(log_.contains("qos too deeply nested")) << log_.text();
}

TEST_F(StartTags, OneInheritFlagServesPropertyAndDataTags)
{
    make("datawriter_qos");
    start("data_tags");
    EXPECT_EQ(1, element_->inherit);
    EXPECT_TRUE(element_->appendMode);
    end("data_tags");
    const char *noInherit[] = {"inherit", "false", nullptr};
    start("property", noInherit);
    EXPECT_EQ(0, element_->inherit); /* the data tags of this element are no longer inherited either */
    EXPECT_FALSE(element_->appendMode);
    end("property");
}

TEST_F(StartTags, AnInheritAttributeOutsideTheBooleanWordsFails)
{
    make("datareader_qos");
    const char *bad[] = {"inherit", "perhaps", nullptr};
    start("property", bad);
    EXPECT_EQ(1, context_.error);
    EXPECT_TRUE(log_.contains("Parse error: boolean expected")) << log_.text();
}

TEST_F(StartTags, ANilNameCountsOnlyInsideAnEntityName)
{
    make("datawriter_qos");
    const char *nil[] = {"xsi:nil", "true", nullptr};
    start("history");
    start("name", nil);
    EXPECT_EQ(0, element_->nilFlags);
    end("name");
    end("history");
    start("publication_name");
    start("role_name", nil);
    EXPECT_EQ(0x2, element_->nilFlags);
    start("name", nil);
    EXPECT_EQ(0x3, element_->nilFlags);
}

TEST_F(StartTags, FieldElementsCarryTheirCodes)
{
    make("datareader_qos");
    start("unknown_at_depth_one");
    EXPECT_EQ(0, element_->policyId);
    end("unknown_at_depth_one");
    start("reader_data_lifecycle");
    start("autopurge_disposed_samples_delay");
    EXPECT_EQ(24, element_->elementCodes[2]);
    start("not_a_field");
    EXPECT_EQ(0, element_->elementCodes[3]);
    end("not_a_field");
    end("autopurge_disposed_samples_delay");
    end("reader_data_lifecycle");
    start("representation");
    start("value");
    EXPECT_EQ(92, element_->elementCodes[2]);
    EXPECT_FALSE(element_->appendMode);
    end("value");
    end("representation");
    start("reliability");
    start("value");
    EXPECT_EQ(0, element_->elementCodes[2]); /* value is coded only inside representation */
}

TEST_F(StartTags, UnsupportedFieldsWarnAndKeepTheirCode)
{
    make("datawriter_qos");
    start("writer_resource_limits");
    start("local_type_allocation");
    EXPECT_EQ(0, context_.error);
    EXPECT_EQ(31, element_->elementCodes[2]);
    EXPECT_TRUE(log_.contains("tag 'local_type_allocation' is not supported in QEL Bruvane DDS Pro")) << log_.text();
}

} // namespace
