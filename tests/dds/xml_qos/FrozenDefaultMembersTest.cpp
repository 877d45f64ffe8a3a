#include "QosProfileHarness.h"

#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/Publishing.h"
#include "dds/xml_qos/XMLQosI.h"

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

std::vector<std::string> stringsOf(const DDS_StringSeq &list)
{
    std::vector<std::string> strings;
    for (DDS_UnsignedLong i = 0; i < list.length; ++i) {
        strings.push_back(list.contiguous_buffer[i]);
    }
    return strings;
}

const DDS_DomainParticipantQos &participantDefaults()
{
    return *(const DDS_DomainParticipantQos *)DDS_XMLQos_libraryDefaultQos(DDS_XML_PARTICIPANT_QOS);
}

const DDS_DataWriterQos &writerDefaults()
{
    return *(const DDS_DataWriterQos *)DDS_XMLQos_libraryDefaultQos(DDS_XML_DATAWRITER_QOS);
}

/*
 * Lists equal to the defaults' (initial peers, data representations) read
 * the defaults' storage once frozen, whether copied from the defaults or
 * written out in the document; lists that differ keep their own. Records
 * made again own copies with the same elements and maximum.
 */
TEST_F(FrozenDefaultMembers, ListsEqualToTheDefaultsReadTheDefaultsStorage)
{
    const DDS_StringSeq &peers = participantDefaults().discovery.initial_peers;
    ASSERT_GT(peers.length, 0u);
    std::string spelled;
    for (const std::string &peer : stringsOf(peers)) {
        spelled += "<element>" + peer + "</element>";
    }
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"Copied\"><discovery><accept_unknown_peers>false</accept_unknown_peers>"
        "</discovery></participant_qos>\n"
        "<participant_qos name=\"Spelled\"><discovery><initial_peers>" +
        spelled +
        "</initial_peers></discovery></participant_qos>\n"
        "<participant_qos name=\"Other\"><discovery><initial_peers><element>shmem://</element></initial_peers>"
        "</discovery></participant_qos>\n"
        "<participant_qos name=\"Heir\" base_name=\"Other\"/>\n"
        "<datawriter_qos name=\"W\"/>\n"
        "<datawriter_qos name=\"X\"><representation><value><element>XCDR2_DATA_REPRESENTATION</element>"
        "</value></representation></datawriter_qos>\n"))
        << log_.text();
    struct Case {
        const char *element;
        bool shared;
    };
    const Case cases[] = {{"L::Copied", true}, {"L::Spelled", true}, {"L::Other", false}, {"L::Heir", false}};
    for (const Case &c : cases) {
        DDS_XMLQos *participant = element(c.element);
        ASSERT_NE(nullptr, participant) << c.element;
        const DDS_StringSeq &view = participantView(participant).discovery.initial_peers;
        EXPECT_EQ(c.shared, view.contiguous_buffer == peers.contiguous_buffer) << c.element;
        EXPECT_EQ(c.shared, stringsOf(view) == stringsOf(peers)) << c.element;
    }
    EXPECT_EQ(writerDefaults().representation.value.contiguous_buffer,
              writerView(element("L::W")).representation.value.contiguous_buffer);
    EXPECT_NE(writerDefaults().representation.value.contiguous_buffer,
              writerView(element("L::X")).representation.value.contiguous_buffer);

    for (const char *name : {"L::Copied", "L::Spelled"}) {
        DDS_StringSeq *own = &DDS_XMLQos_value(element(name))->participant.discovery.initial_peers;
        EXPECT_NE(peers.contiguous_buffer, own->contiguous_buffer) << name;
        EXPECT_EQ(stringsOf(peers), stringsOf(*own)) << name;
        EXPECT_EQ(peers.maximum, own->maximum) << name;
        for (DDS_UnsignedLong i = 0; i < own->length; ++i) {
            EXPECT_NE(peers.contiguous_buffer[i], own->contiguous_buffer[i]) << name;
        }
    }
    DDS_DataRepresentationIdSeq *ids = &DDS_XMLQos_value(element("L::W"))->datawriter.representation.value;
    EXPECT_NE(writerDefaults().representation.value.contiguous_buffer, ids->contiguous_buffer);
    ASSERT_EQ(writerDefaults().representation.value.length, ids->length);
    EXPECT_EQ(writerDefaults().representation.value.contiguous_buffer[0], ids->contiguous_buffer[0]);
    EXPECT_EQ(2, writerView(element("L::X")).representation.value.contiguous_buffer[0]);
}

/*
 * Releasing frozen elements whose changed policies hold lists read from the
 * defaults releases only their own storage: the defaults still read the
 * same afterwards (the sanitizer build sees any of it freed).
 */
TEST_F(FrozenDefaultMembers, ReleasingFrozenElementsLeavesTheDefaultsStorage)
{
    std::vector<std::string> peers = stringsOf(participantDefaults().discovery.initial_peers);
    ASSERT_TRUE(parseLibrary("<participant_qos name=\"P\"><discovery><accept_unknown_peers>false"
                             "</accept_unknown_peers><multicast_receive_addresses><element>239.255.0.9</element>"
                             "</multicast_receive_addresses></discovery></participant_qos>\n"
                             "<datawriter_qos name=\"W\"><history><depth>4</depth></history></datawriter_qos>\n"))
        << log_.text();
    DDS_XMLQos *participant = element("L::P");
    ASSERT_EQ(participantDefaults().discovery.initial_peers.contiguous_buffer,
              participantView(participant).discovery.initial_peers.contiguous_buffer);
    EXPECT_EQ(std::vector<std::string>{"239.255.0.9"},
              stringsOf(participantView(participant).discovery.multicast_receive_addresses));
    DDS_XMLQos_finalizeValue(participant);
    DDS_XMLQos_finalizeValue(element("L::W"));
    EXPECT_EQ(peers, stringsOf(participantDefaults().discovery.initial_peers));
    EXPECT_EQ(1u, writerDefaults().representation.value.length);
}

} /* namespace */
