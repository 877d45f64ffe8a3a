#include "QosProfileHarness.h"

#include <string>
#include <vector>

namespace {

using ThreadSettings = QosProfileHarness;

std::vector<DDS_Long> cpusOf(DDS_ThreadSettings_t *thread)
{
    std::vector<DDS_Long> result;
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&thread->cpu_list); ++i) {
        result.push_back(DDS_LongSeq_get(&thread->cpu_list, i));
    }
    return result;
}

TEST_F(ThreadSettings, EventThreadAndCounts)
{
    ASSERT_TRUE(parseLibrary("<participant_qos name=\"P\"><event><thread>"
                             "<mask>STDIO | FLOATING_POINT</mask><priority>THREAD_PRIORITY_BELOW_NORMAL</priority>"
                             "<stack_size>0x4000</stack_size><cpu_list><element>3</element><element>1</element>"
                             "<element>-1</element></cpu_list><cpu_rotation>cpu_rr_rotation</cpu_rotation></thread>"
                             "<initial_count>LENGTH_UNLIMITED</initial_count><max_count>9</max_count>"
                             "</event></participant_qos>\n"
                             "<participant_qos name=\"D\"><event><thread><stack_size>DDS_THREAD_STACK_SIZE_DEFAULT"
                             "</stack_size></thread></event></participant_qos>\n"))
        << log_.text();
    DDS_EventQosPolicy &event = DDS_XMLQos_value(element("L::P"))->participant.event;
    EXPECT_EQ(DDS_THREAD_SETTINGS_STDIO | DDS_THREAD_SETTINGS_FLOATING_POINT, event.thread.mask);
    EXPECT_EQ(-2, event.thread.priority);
    EXPECT_EQ(16384, event.thread.stack_size);
    EXPECT_EQ((std::vector<DDS_Long>{3, 1, -1}), cpusOf(&event.thread)); /* "-1" is 4294967295 */
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, event.thread.cpu_rotation);
    EXPECT_EQ(-1, event.initial_count);
    EXPECT_EQ(9, event.max_count);
    EXPECT_EQ(-1, DDS_XMLQos_value(element("L::D"))->participant.event.thread.stack_size);
}

TEST_F(ThreadSettings, ReceiverPoolThreadAndBuffers)
{
    ASSERT_TRUE(parseLibrary("<participant_qos name=\"P\"><receiver_pool><thread><priority>5</priority>"
                             "</thread><buffer_size>LENGTH_AUTO</buffer_size><buffer_alignment>0x20</buffer_alignment>"
                             "</receiver_pool></participant_qos>\n"))
        << log_.text();
    DDS_ReceiverPoolQosPolicy &pool = DDS_XMLQos_value(element("L::P"))->participant.receiver_pool;
    EXPECT_EQ(5, pool.thread.priority);
    EXPECT_EQ(-2, pool.buffer_size);
    EXPECT_EQ(32, pool.buffer_alignment);
}

/*
 * Every CPU list of a document replaces the list of its thread, also when a
 * list element (here the property list, which keeps its inherited pairs)
 * came earlier in the same QoS element.
 */
TEST_F(ThreadSettings, EachCpuListReplacesItsThreadsList)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"B\"><event><thread><cpu_list><element>7</element></cpu_list></thread></event>"
        "<database><thread><cpu_list><element>8</element></cpu_list></thread></database></participant_qos>\n"
        "<participant_qos name=\"H\" base_name=\"B\"><property><value><element><name>a</name><value>1</value>"
        "</element></value></property><event><thread><cpu_list><element>2</element></cpu_list></thread></event>"
        "<database><thread><cpu_list><element>4</element><element>5</element></cpu_list></thread></database>"
        "</participant_qos>\n"
        "<participant_qos name=\"E\" base_name=\"B\"><event><thread><cpu_list/></thread></event>"
        "</participant_qos>\n"))
        << log_.text();
    DDS_DomainParticipantQos &heir = DDS_XMLQos_value(element("L::H"))->participant;
    EXPECT_EQ((std::vector<DDS_Long>{2}), cpusOf(&heir.event.thread));
    EXPECT_EQ((std::vector<DDS_Long>{4, 5}), cpusOf(&heir.database.thread));
    EXPECT_EQ((std::vector<DDS_Long>{}), cpusOf(&DDS_XMLQos_value(element("L::E"))->participant.event.thread));
    EXPECT_EQ((std::vector<DDS_Long>{8}), cpusOf(&DDS_XMLQos_value(element("L::E"))->participant.database.thread));
}

TEST_F(ThreadSettings, ThreadFieldsReachHeirsOfSeveralBases)
{
    ASSERT_TRUE(
        parseLibrary("<participant_qos name=\"A\"><event><thread><priority>4</priority><cpu_list><element>6</element>"
                     "</cpu_list><mask>REALTIME_PRIORITY</mask></thread></event></participant_qos>\n"
                     "<participant_qos name=\"X\"><receiver_pool><buffer_size>100</buffer_size></receiver_pool>"
                     "</participant_qos>\n"
                     "<participant_qos name=\"H\"><base_name><element>A</element><element>X</element></base_name>"
                     "</participant_qos>\n"))
        << log_.text();
    DDS_DomainParticipantQos &heir = DDS_XMLQos_value(element("L::H"))->participant;
    EXPECT_EQ(4, heir.event.thread.priority);
    EXPECT_EQ(DDS_THREAD_SETTINGS_REALTIME_PRIORITY, heir.event.thread.mask);
    EXPECT_EQ((std::vector<DDS_Long>{6}), cpusOf(&heir.event.thread));
    EXPECT_EQ(100, heir.receiver_pool.buffer_size);
}

TEST_F(ThreadSettings, Errors)
{
    struct Case {
        const char *body;
        const char *message;
    };
    const Case cases[] = {
        {"<event><thread>\n<cpu_rotation>ROUND_ROBIN</cpu_rotation></thread></event>",
         "Parse error at line 5: The value associated to the tag 'cpu_rotation' is not valid"},
        {"<event><thread>\n<priority>high</priority></thread></event>", "Parse error at line 5: integer expected"},
        {"<event><thread>\n<cpu_list><element>x</element></cpu_list></thread></event>",
         "Parse error at line 5: integer expected"},
        {"<event>\n<max_count>lots</max_count></event>", "Parse error at line 5: integer expected"},
        {"<receiver_pool>\n<buffer_size>big</buffer_size></receiver_pool>", "Parse error at line 5: integer expected"},
        {"<event><thread>\n<mask>NOT_A_KIND</mask></thread></event>",
         "Parse error at line 5: The value associated to the tag 'mask' is not valid"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(std::string("<participant_qos name=\"P\">\n") + c.body + "</participant_qos>\n"))
            << c.body;
        EXPECT_TRUE(log_.contains(c.message)) << c.body << "\n" << log_.text();
    }
}

} // namespace
