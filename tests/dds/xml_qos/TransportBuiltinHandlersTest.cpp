#include "QosProfileHarness.h"

#include <string>

namespace {

using TransportBuiltin = QosProfileHarness;

std::string builtin(const char *name, const std::string &child)
{
    return std::string("<participant_qos name=\"") + name + "\">\n<transport_builtin>\n" + child +
           "</transport_builtin></participant_qos>\n";
}

const char *propertyOf(DDS_XMLQos *participant, const char *name)
{
    DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(&DDS_XMLQos_value(participant)->participant.property, name);
    return property != nullptr ? property->value : nullptr;
}

TEST_F(TransportBuiltin, MaskWords)
{
    struct Case {
        const char *text;
        DDS_UnsignedLong mask;
        bool fails;
    };
    const Case cases[] = {
        {"UDPv4 | shmem", 3u, false}, {"MASK_ALL|UDPv4", 0xFFFFFFFFu, false},
        {"MASK_NONE", 0u, false},     {"DDS_TRANSPORTBUILTIN_UDPv6|transportbuiltin_mask_default", 11u, false},
        {"INTRA", 0u, false},         {"UDPv4|foo", 1u, true},
    };
    for (const Case &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        log_.clear();
        /* A scratch element of the same kind sees what the handler stored even when the parse fails. */
        DDS_XMLQos scratch = {};
        ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(&scratch, "participant_qos", 1));
        static const char *none[] = {nullptr};
        QELXMLContext context = {};
        DDS_XMLQos_on_start_tag(&scratch.base, "transport_builtin", none, &context);
        DDS_XMLQos_on_start_tag(&scratch.base, "mask", none, &context);
        DDS_XMLQos_on_end_tag(&scratch.base, "mask", c.text, &context);
        EXPECT_EQ(c.mask, scratch.qos->participant.transport_builtin.mask) << c.text;
        EXPECT_EQ(c.fails ? 1 : 0, context.error) << c.text;
        /* Recorded whatever the tokens were. */
        EXPECT_EQ(1u, DDS_XMLQos_modificationEntryCount(&scratch)) << c.text;
        DDS_XMLQos_finalizeQosOnly(&scratch);
        DDS_XMLQosModificationEntryList_finalize(&scratch);
        EXPECT_EQ(!c.fails, parseLibrary(builtin("P", std::string("<mask>") + c.text + "</mask>\n"))) << c.text;
    }
    EXPECT_TRUE(log_.contains("Parse error at line 5: The value associated to the tag 'mask' is not valid"))
        << log_.text();
}

TEST_F(TransportBuiltin, IntraOnlyWarns)
{
    ASSERT_TRUE(parseLibrary(builtin("P", "<mask>INTRA</mask>\n"))) << log_.text();
    EXPECT_TRUE(log_.contains("Parse warning at line 5: value 'INTRA' is not supported in QEL Bruvane DDS Pro"))
        << log_.text();
    EXPECT_EQ(0u, DDS_XMLQos_value(element("L::P"))->participant.transport_builtin.mask);
}

TEST_F(TransportBuiltin, TransportSettingsBecomeProperties)
{
    ASSERT_TRUE(parseLibrary(
        builtin("V4", "<udpv4><message_size_max>65000</message_size_max></udpv4>\n") +
        builtin("Z", "<udpv4><use_zero_copy>yes</use_zero_copy></udpv4>\n") +
        builtin("Ttl", "<udpv4><multicast_ttl>DURATION_INFINITE_NSEC</multicast_ttl></udpv4>\n") +
        builtin("Allow", "<udpv4><allow_interfaces_list><element>eth0</element><element>192.168.1.0/24</element>"
                         "</allow_interfaces_list></udpv4>\n") +
        builtin("Deny", "<udpv6><deny_interfaces_list/></udpv6>\n") +
        builtin("Shm", "<shmem><received_message_count_max>64</received_message_count_max></shmem>\n") +
        builtin("V6", "<udpv6><enable_v4mapped>false</enable_v4mapped></udpv6>\n") +
        builtin("Loop", "<udpv4><ignore_loopback_interface>-1</ignore_loopback_interface></udpv4>\n") +
        builtin("Recv", "<shmem><recv_thread><mask>STDIO</mask></recv_thread></shmem>\n")))
        << log_.text();
    EXPECT_STREQ("65000", propertyOf(element("L::V4"), "dds.transport.UDPv4.builtin.parent.message_size_max"));
    EXPECT_STREQ("false", propertyOf(element("L::Z"), "dds.transport.UDPv4.builtin.no_zero_copy"));
    EXPECT_STREQ("DURATION_INFINITE_NSEC", propertyOf(element("L::Ttl"), "dds.transport.UDPv4.builtin.multicast_ttl"));
    EXPECT_STREQ("eth0,192.168.1.0/24",
                 propertyOf(element("L::Allow"), "dds.transport.UDPv4.builtin.parent.allow_interfaces_list"));
    EXPECT_STREQ("", propertyOf(element("L::Deny"), "dds.transport.UDPv6.builtin.parent.deny_interfaces_list"));
    EXPECT_STREQ("64", propertyOf(element("L::Shm"), "dds.transport.shmem.builtin.received_message_count_max"));
    EXPECT_STREQ("false", propertyOf(element("L::V6"), "dds.transport.UDPv6.builtin.enable_v4mapped"));
    EXPECT_STREQ("-1", propertyOf(element("L::Loop"), "dds.transport.UDPv4.builtin.ignore_loopback_interface"));
    /* A receive thread's settings are not the transport's. */
    DDS_XMLQos *recv = element("L::Recv");
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&DDS_XMLQos_stronglyTypedProperties(recv)->value));
    /* The properties are not propagated. */
    DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(&DDS_XMLQos_value(element("L::V4"))->participant.property,
                                                    "dds.transport.UDPv4.builtin.parent.message_size_max");
    ASSERT_NE(nullptr, property);
    EXPECT_FALSE(property->propagate);
}

TEST_F(TransportBuiltin, TransportPropertiesReachHeirsOfSeveralBases)
{
    ASSERT_TRUE(parseLibrary(builtin("A", "<udpv4><send_socket_buffer_size>9000</send_socket_buffer_size></udpv4>\n") +
                             builtin("M", "<mask>UDPv6</mask>\n") +
                             "<participant_qos name=\"H\"><base_name><element>A</element><element>M</element>"
                             "</base_name></participant_qos>\n"))
        << log_.text();
    DDS_XMLQos *heir = element("L::H");
    EXPECT_STREQ("9000", propertyOf(heir, "dds.transport.UDPv4.builtin.send_socket_buffer_size"));
    EXPECT_EQ(8u, DDS_XMLQos_value(heir)->participant.transport_builtin.mask);
}

TEST_F(TransportBuiltin, RejectedSettingsStoreNothing)
{
    struct Case {
        const char *child;
        const char *message;
    };
    const Case cases[] = {
        {"<udpv4><multicast_ttl>abc</multicast_ttl></udpv4>\n", "Parse error at line 5: integer expected"},
        {"<udpv4><unicast_enabled>sure</unicast_enabled></udpv4>\n", "Parse error at line 5: boolean expected"},
        {"<udpv4><ignore_loopback_interface>2</ignore_loopback_interface></udpv4>\n",
         "Parse error at line 5: The value associated to the tag 'ignore_loopback_interface' is not valid"},
        {"<udpv4><ignore_nonrunning_interfaces>-1</ignore_nonrunning_interfaces></udpv4>\n",
         "Parse error at line 5: The value associated to the tag 'ignore_nonrunning_interfaces' is not valid"},
        {"<udpv6><send_blocking>sometimes</send_blocking></udpv6>\n",
         "Parse error at line 5: The value associated to the tag 'send_blocking' is not valid"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(builtin("P", c.child))) << c.child;
        EXPECT_TRUE(log_.contains(c.message)) << c.child << "\n" << log_.text();
    }
}

TEST_F(TransportBuiltin, ALaterValueReplacesTheEarlierProperty)
{
    ASSERT_TRUE(parseLibrary(builtin("P", "<udpv4><message_size_max>9000</message_size_max>"
                                          "<message_size_max>8000</message_size_max></udpv4>\n")))
        << log_.text();
    DDS_XMLQos *participant = element("L::P");
    EXPECT_STREQ("8000", propertyOf(participant, "dds.transport.UDPv4.builtin.parent.message_size_max"));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&DDS_XMLQos_stronglyTypedProperties(participant)->value));
}

TEST_F(TransportBuiltin, InterfaceTableEntriesAreNotSettings)
{
    ASSERT_TRUE(parseLibrary(builtin("P", "<udpv4><interface_table><element><interface_name>eth0</interface_name>"
                                          "<address>10.0.0.1</address></element></interface_table></udpv4>\n")))
        << log_.text();
    EXPECT_TRUE(log_.contains("tag 'interface_table' is not supported")) << log_.text();
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&DDS_XMLQos_stronglyTypedProperties(element("L::P"))->value));
}

TEST_F(TransportBuiltin, UnsupportedSettingsOnlyWarn)
{
    ASSERT_TRUE(parseLibrary(builtin("P", "<udpv4><multicast_interface>eth0</multicast_interface></udpv4>\n")))
        << log_.text();
    EXPECT_TRUE(
        log_.contains("Parse warning at line 5: tag 'multicast_interface' is not supported in QEL Bruvane DDS Pro"))
        << log_.text();
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&DDS_XMLQos_stronglyTypedProperties(element("L::P"))->value));
}

/* Neither is cut: a shortened deny list would let the transport use an interface the document excludes. */
TEST_F(TransportBuiltin, OverlongValuesFailInsteadOfBeingCut)
{
    std::string members;
    for (int i = 0; i < 4000; ++i) {
        members += "<element>interface" + std::to_string(i) + "</element>";
    }
    EXPECT_FALSE(
        parseLibrary(builtin("Deny", "<udpv4><deny_interfaces_list>" + members + "</deny_interfaces_list></udpv4>\n")));
    EXPECT_TRUE(log_.contains("Parse error at line 5: interface list too long")) << log_.text().substr(0, 2000);

    log_.clear();
    EXPECT_FALSE(parseLibrary(
        builtin("Address", "<udpv4><public_address>" + std::string(2048, 'a') + "</public_address></udpv4>\n")));
    EXPECT_TRUE(log_.contains("Parse error at line 5: property value too long")) << log_.text().substr(0, 2000);

    log_.clear();
    ASSERT_TRUE(parseLibrary(
        builtin("Fits", "<udpv4><public_address>" + std::string(2047, 'a') + "</public_address></udpv4>\n")))
        << log_.text().substr(0, 2000);
    EXPECT_EQ(2047u, strlen(propertyOf(element("L::Fits"), "dds.transport.UDPv4.builtin.public_address")));
}

using TransportBuiltinLimits = QosProfileHarness;

struct ListLengthCase {
    size_t memberLength; /* two members of this length, joined by "," */
    bool fits;
};

/* The joined list keeps every character up to 32767 and refuses the whole list from 32768 on. */
TEST_F(TransportBuiltinLimits, AnInterfaceListFitsUpToItsLimitExactly)
{
    static const ListLengthCase cases[] = {{16383, true}, {16384, false}};
    for (const ListLengthCase &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        log_.clear();
        const std::string first(c.memberLength, 'a');
        const std::string second(c.memberLength, 'b');
        bool parsed = parseLibrary(builtin("P", "<udpv4><allow_multicast_interfaces_list><element>" + first +
                                                    "</element><element>" + second +
                                                    "</element></allow_multicast_interfaces_list></udpv4>\n"));
        EXPECT_EQ(c.fits, parsed) << c.memberLength;
        if (c.fits) {
            const char *value =
                propertyOf(element("L::P"), "dds.transport.UDPv4.builtin.parent.allow_multicast_interfaces_list");
            ASSERT_NE(nullptr, value);
            EXPECT_EQ(first + "," + second, value);
        } else {
            EXPECT_TRUE(log_.contains("interface list too long")) << log_.text().substr(0, 2000);
        }
    }
}

} // namespace
