#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/*
 * The printed QoS of one kind, put back into a profile and printed again,
 * must come out byte for byte the same: a value printed differently from
 * what was loaded, or left out where reading the text back gives another
 * one, shows as a difference. Each case also names lines the first output
 * must hold, and both outputs must be well-formed XML.
 */
class ProgramRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-roundtrip-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        haveXmllint_ = system("command -v xmllint >/dev/null 2>&1") == 0;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void write(const std::string &name, const std::string &content) const
    {
        FILE *file = fopen((directory_ + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }

    /* The whole kind printed to a file from a profile L::P holding element (the kind's); "" when the run failed. */
    std::string print(const std::string &name, const std::string &kind, const std::string &element)
    {
        write(name + ".xml", "<dds><qos_library name=\"L\"><qos_profile name=\"P\">" + element +
                                 "</qos_profile></qos_library></dds>\n");
        std::string output;
        int status = QosToolTest_runProgram(
            {"-qosFile", name + ".xml", "-profilePath", "L::P", "-qosTag", kind, "-outputFile", name + ".out"},
            directory_.c_str(), &output);
        EXPECT_EQ(status, 0) << name << "\n" << output;
        if (status != 0) {
            return "";
        }
        if (haveXmllint_) {
            std::string check = "xmllint --noout '" + directory_ + "/" + name + ".out' 2>/dev/null";
            EXPECT_EQ(system(check.c_str()), 0) << name;
        }
        return QosToolTest_readFile(directory_ + "/" + name + ".out");
    }

    std::string directory_;
    bool haveXmllint_ = false;
};

struct RoundTripCase {
    const char *name;
    const char *kind;
    const char *policies;            /* the content of the kind's element */
    std::vector<const char *> holds; /* lines of the first output, indentation included */
};

static const RoundTripCase ROUND_TRIP_CASES[] = {
    {"special_characters",
     "datawriter_qos",
     "<publication_name><name>a&amp;b&lt;c&gt;d\"e'f]]&gt;g</name><role_name><![CDATA[x<y&z]]></role_name>"
     "</publication_name>"
     "<property><value><element><name>&#233;&#26085;</name><value></value></element></value></property>",
     {"        <name>a&amp;b&lt;c&gt;d&quot;e&apos;f]]&gt;g</name>\n", "        <role_name>x&lt;y&amp;z</role_name>\n",
      "                <name>\xc3\xa9\xe6\x97\xa5</name>\n", "                <value></value>\n"}},
    {"limits",
     "datawriter_qos",
     "<deadline><period><sec>DURATION_INFINITE_SEC</sec><nanosec>DURATION_INFINITE_NSEC</nanosec></period></deadline>"
     "<lifespan><duration><sec>2147483647</sec><nanosec>999999999</nanosec></duration></lifespan>"
     "<reliability><max_blocking_time><sec>0</sec><nanosec>4294967295</nanosec></max_blocking_time></reliability>"
     "<history><depth>2147483648</depth></history>"
     "<resource_limits><max_samples>LENGTH_UNLIMITED</max_samples><max_instances>0x10</max_instances>"
     "</resource_limits>"
     "<user_data><value>0,255,256,LENGTH_UNLIMITED</value></user_data>",
     {"            <nanosec>4294967295</nanosec>\n", "        <depth>2147483647</depth>\n",
      "        <max_instances>16</max_instances>\n", "        <value>0,255,0,255</value>\n"}},
    {"partitions",
     "publisher_qos",
     "<partition><name><element>A&amp;B</element><element></element><element>*</element></name></partition>"
     "<group_data><value>1,2</value></group_data>",
     {"            <element>A&amp;B</element>\n", "            <element></element>\n"}},
    {"spellings",
     "datareader_qos",
     "<reliability><kind>dds_reliable_reliability_qos</kind></reliability>"
     "<durability><kind>Transient_Local_Durability_QoS</kind><direct_communication>0</direct_communication>"
     "</durability><protocol><expects_inline_qos>TRUE</expects_inline_qos></protocol>"
     "<multicast><kind>UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind></multicast>",
     {"        <kind>RELIABLE_RELIABILITY_QOS</kind>\n", "        <direct_communication>false</direct_communication>\n",
      "        <expects_inline_qos>true</expects_inline_qos>\n",
      "        <kind>DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind>\n"}},
    {"masks",
     "participant_qos",
     "<transport_builtin><mask>shmem|udpv6</mask></transport_builtin>"
     "<wire_protocol><rtps_reserved_port_mask>USER_MULTICAST</rtps_reserved_port_mask></wire_protocol>"
     "<event><thread><mask>STDIO | PRIORITY_ENFORCE</mask><cpu_list><element>3</element></cpu_list></thread></event>",
     {"        <mask>SHMEM | UDPv6</mask>\n",
      "        <rtps_reserved_port_mask>RTPS_RESERVED_PORT_USER_MULTICAST</rtps_reserved_port_mask>\n",
      "            <mask>THREAD_SETTINGS_STDIO | THREAD_SETTINGS_PRIORITY_ENFORCE</mask>\n"}},
};

TEST_F(ProgramRoundTrip, PrintedQosReadBackPrintsTheSame)
{
    for (const RoundTripCase &c : ROUND_TRIP_CASES) {
        std::string element = std::string("<") + c.kind + ">" + c.policies + "</" + c.kind + ">";
        std::string first = print(std::string(c.name) + "_1", c.kind, element);
        ASSERT_FALSE(first.empty()) << c.name;
        for (const char *line : c.holds) {
            EXPECT_NE(first.find(line), std::string::npos) << c.name << ": " << line << "\n" << first;
        }
        std::string second = print(std::string(c.name) + "_2", c.kind, first);
        EXPECT_EQ(second, first) << c.name;
    }
}
