#include "QosProfileHarness.h"

#include <string>

namespace {

using MultiChannel = QosProfileHarness;

const char CHANNELS[] =
    "<datawriter_qos name=\"W\"><multi_channel><channels>\n"
    "<element><multicast_settings>"
    "<element><transports><element>udpv4</element></transports><receive_address>239.0.0.1</receive_address>"
    "<receive_port>LENGTH_UNLIMITED</receive_port></element>"
    "<element><receive_address>239.0.0.2</receive_address></element>"
    "</multicast_settings><filter_expression>x &gt; 1</filter_expression><priority>automatic</priority></element>\n"
    "<element><priority>0x10</priority></element>\n"
    "<element/>\n"
    "</channels><filter_name>sql_filter_name</filter_name></multi_channel></datawriter_qos>\n";

TEST_F(MultiChannel, ChannelsWithTheirMulticastSettings)
{
    ASSERT_TRUE(parseLibrary(CHANNELS)) << log_.text();
    DDS_MultiChannelQosPolicy &policy = DDS_XMLQos_value(element("L::W"))->datawriter.multi_channel;
    ASSERT_EQ(3, DDS_ChannelSettingsSeq_get_length(&policy.channels));
    DDS_ChannelSettings_t *first = DDS_ChannelSettingsSeq_get_reference(&policy.channels, 0);
    ASSERT_EQ(2, DDS_TransportMulticastSettingsSeq_get_length(&first->multicast_settings));
    DDS_TransportMulticastSettings_t *setting =
        DDS_TransportMulticastSettingsSeq_get_reference(&first->multicast_settings, 0);
    EXPECT_EQ(1, DDS_StringSeq_get_length(&setting->transports));
    EXPECT_STREQ("239.0.0.1", setting->receive_address);
    EXPECT_EQ(-1, setting->receive_port); /* the signed grammar here */
    EXPECT_STREQ("239.0.0.2",
                 DDS_TransportMulticastSettingsSeq_get_reference(&first->multicast_settings, 1)->receive_address);
    EXPECT_STREQ("x > 1", first->filter_expression);
    EXPECT_EQ(-1, first->priority);
    DDS_ChannelSettings_t *second = DDS_ChannelSettingsSeq_get_reference(&policy.channels, 1);
    EXPECT_EQ(16, second->priority);
    EXPECT_EQ(0, DDS_TransportMulticastSettingsSeq_get_length(&second->multicast_settings));
    EXPECT_EQ(nullptr, DDS_ChannelSettingsSeq_get_reference(&policy.channels, 2)->filter_expression);
    /* A heap copy of the builtin name's text, never the builtin name itself. */
    EXPECT_STREQ("DDSSQL", policy.filter_name);
    EXPECT_NE(DDS_SQLFILTER_NAME, policy.filter_name);
}

TEST_F(MultiChannel, AFilterNameAloneKeepsTheInheritedChannels)
{
    ASSERT_TRUE(parseLibrary(std::string(CHANNELS) +
                             "<datawriter_qos name=\"F\" base_name=\"W\"><multi_channel><filter_name>my_filter"
                             "</filter_name></multi_channel></datawriter_qos>\n"
                             "<datawriter_qos name=\"X\"/>\n"
                             "<datawriter_qos name=\"H\"><base_name><element>W</element><element>X</element>"
                             "</base_name></datawriter_qos>\n"
                             "<datawriter_qos name=\"E\" base_name=\"W\"><multi_channel><channels/>"
                             "</multi_channel></datawriter_qos>\n"))
        << log_.text();
    DDS_MultiChannelQosPolicy &kept = DDS_XMLQos_value(element("L::F"))->datawriter.multi_channel;
    EXPECT_EQ(3, DDS_ChannelSettingsSeq_get_length(&kept.channels));
    EXPECT_STREQ("my_filter", kept.filter_name);
    DDS_MultiChannelQosPolicy &heir = DDS_XMLQos_value(element("L::H"))->datawriter.multi_channel;
    EXPECT_EQ(3, DDS_ChannelSettingsSeq_get_length(&heir.channels));
    EXPECT_STREQ("DDSSQL", heir.filter_name);
    EXPECT_EQ(0,
              DDS_ChannelSettingsSeq_get_length(&DDS_XMLQos_value(element("L::E"))->datawriter.multi_channel.channels));
}

TEST_F(MultiChannel, ABadPriorityOrPortIsAnIntegerError)
{
    const char *documents[] = {
        "<datawriter_qos name=\"W\"><multi_channel><channels>\n<element>\n<priority>soon</priority></element>"
        "</channels></multi_channel></datawriter_qos>\n",
        "<datawriter_qos name=\"W\"><multi_channel><channels>\n<element><multicast_settings>\n<element>"
        "<receive_port>p</receive_port></element></multicast_settings></element></channels></multi_channel>"
        "</datawriter_qos>\n",
    };
    for (const char *document : documents) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(document));
        EXPECT_TRUE(log_.contains("Parse error at line 5: integer expected")) << log_.text();
    }
}

} // namespace
