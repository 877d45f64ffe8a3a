#include "QosProfileHarness.h"

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/Publishing.h"
#include "dds/xml_qos/XMLQosInternal.h"

namespace {

using FrozenDefaultMembers = QosProfileHarness;

const DDS_DomainParticipantQos &participantView(DDS_XMLQos *element)
{
    return *(const DDS_DomainParticipantQos *)(const void *)DDS_XMLQos_sourceBytes(element);
}

const DDS_DataWriterQos &writerView(DDS_XMLQos *element)
{
    return *(const DDS_DataWriterQos *)(const void *)DDS_XMLQos_sourceBytes(element);
}

/*
 * Flow controller names spelled as the library's default go back to the
 * library's own string once frozen; other names stay the element's. Either
 * way the record made again reads the same characters, and an heir that
 * copied a kept name still owns its copy after its base is let go.
 */
TEST_F(FrozenDefaultMembers, FlowControllerNamesEqualToTheDefaultGoBackToTheLibraryString)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"Explicit\"><discovery_config><publication_writer_publish_mode>"
        "<flow_controller_name>DEFAULT_FLOW_CONTROLLER_NAME</flow_controller_name>"
        "</publication_writer_publish_mode></discovery_config></participant_qos>\n"
        "<participant_qos name=\"Other\"><discovery_config><publication_writer_publish_mode>"
        "<flow_controller_name>my.flow</flow_controller_name>"
        "</publication_writer_publish_mode></discovery_config></participant_qos>\n"
        "<participant_qos name=\"Heir\" base_name=\"Other\"><discovery_config><subscription_writer_publish_mode>"
        "<flow_controller_name>DEFAULT_FLOW_CONTROLLER_NAME</flow_controller_name>"
        "</subscription_writer_publish_mode></discovery_config></participant_qos>\n"
        "<datawriter_qos name=\"W\"><publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind></publish_mode>"
        "</datawriter_qos>\n"
        "<datawriter_qos name=\"V\"><publish_mode><flow_controller_name>FIXED_RATE_FLOW_CONTROLLER_NAME"
        "</flow_controller_name></publish_mode></datawriter_qos>\n"))
        << log_.text();
    struct Case {
        const char *element;
        const char *publication;
        const char *subscription;
    };
    const Case cases[] = {
        {"L::Explicit", DDS_DEFAULT_FLOW_CONTROLLER_NAME, DDS_DEFAULT_FLOW_CONTROLLER_NAME},
        {"L::Other", "my.flow", DDS_DEFAULT_FLOW_CONTROLLER_NAME},
        {"L::Heir", "my.flow", DDS_DEFAULT_FLOW_CONTROLLER_NAME},
    };
    for (const Case &c : cases) {
        DDS_XMLQos *participant = element(c.element);
        ASSERT_NE(nullptr, participant) << c.element;
        ASSERT_NE(nullptr, participant->frozen) << c.element;
        const DDS_DiscoveryConfigQosPolicy &view = participantView(participant).discovery_config;
        EXPECT_STREQ(c.publication, view.publication_writer_publish_mode.flow_controller_name) << c.element;
        EXPECT_EQ(c.publication == DDS_DEFAULT_FLOW_CONTROLLER_NAME,
                  view.publication_writer_publish_mode.flow_controller_name == DDS_DEFAULT_FLOW_CONTROLLER_NAME)
            << c.element;
        EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, view.subscription_writer_publish_mode.flow_controller_name)
            << c.element;
    }
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, writerView(element("L::W")).publish_mode.flow_controller_name);
    EXPECT_EQ(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, writerView(element("L::W")).publish_mode.kind);
    EXPECT_STREQ(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, writerView(element("L::V")).publish_mode.flow_controller_name);
    EXPECT_NE(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, writerView(element("L::V")).publish_mode.flow_controller_name);

    /* The records made again read the same names, and can be changed and released as any record. */
    for (const Case &c : cases) {
        DDS_DomainParticipantQos *qos = &DDS_XMLQos_value(element(c.element))->participant;
        ASSERT_NE(nullptr, qos);
        EXPECT_STREQ(c.publication, qos->discovery_config.publication_writer_publish_mode.flow_controller_name);
        EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME,
                     qos->discovery_config.subscription_writer_publish_mode.flow_controller_name);
    }
    DDS_DataWriterQos *writer = &DDS_XMLQos_value(element("L::W"))->datawriter;
    DDS_PublishModeQosPolicy copy = DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT;
    ASSERT_NE(nullptr, DDS_PublishModeQosPolicy_copy(&copy, &writer->publish_mode));
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, copy.flow_controller_name);
    DDS_PublishModeQosPolicy_finalize(&copy);
    EXPECT_EQ(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, writer->publish_mode.kind);
}

/*
 * A record made again owns its names, as any live record: one changed and
 * frozen again keeps the change, one set back to the default's characters
 * returns to the library's string again.
 */
TEST_F(FrozenDefaultMembers, ARecordMadeAgainOwnsItsNamesAndFreezesAgain)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>"
                             "</publish_mode></datawriter_qos>\n"))
        << log_.text();
    DDS_XMLQos *writer = element("L::W");
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, writerView(writer).publish_mode.flow_controller_name);
    DDS_PublishModeQosPolicy *mode = &DDS_XMLQos_value(writer)->datawriter.publish_mode;
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, mode->flow_controller_name);
    EXPECT_NE(DDS_DEFAULT_FLOW_CONTROLLER_NAME, mode->flow_controller_name);
    DDS_String_free(mode->flow_controller_name);
    mode->flow_controller_name = DDS_String_dup("later.flow");
    DDS_XMLQos_freeze(writer);
    ASSERT_NE(nullptr, writer->frozen);
    EXPECT_STREQ("later.flow", writerView(writer).publish_mode.flow_controller_name);
    EXPECT_EQ(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, writerView(writer).publish_mode.kind);

    mode = &DDS_XMLQos_value(writer)->datawriter.publish_mode;
    EXPECT_STREQ("later.flow", mode->flow_controller_name);
    DDS_String_free(mode->flow_controller_name);
    mode->flow_controller_name = DDS_String_dup(DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    DDS_XMLQos_freeze(writer);
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, writerView(writer).publish_mode.flow_controller_name);
}

} /* namespace */
