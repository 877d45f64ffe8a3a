/*
 * Resolving a profile's elements straight over their own fields must give
 * every element exactly what the full replay through a scratch copy gives:
 * each document is loaded both ways and every element compared.
 */
#include <string>

#include "QosProfileHarness.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "support/QosValueText.h"

namespace {

struct ShortcutCase {
    const char *name;
    const char *libraries; /* the content of <dds> */
    bool shortcutTaken;    /* whether at least one element resolves through the shortcut */
    bool chainTaken;       /* whether at least one element is left as its copy made it */
};

/* A chain of profiles, each holding the given text. */
std::string chain(const char *library, int length, std::string (*body)(int))
{
    std::string text = std::string("<qos_library name=\"") + library + "\">\n";
    for (int i = 0; i < length; ++i) {
        text += "<qos_profile name=\"P" + std::to_string(i) + "\"";
        if (i > 0) {
            text += " base_name=\"P" + std::to_string(i - 1) + "\"";
        }
        text += ">\n" + body(i) + "</qos_profile>\n";
    }
    return text + "</qos_library>\n";
}

const char *const PROPERTY_CHAIN =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\"><participant_qos><property><value>"
    "<element><name>a</name><value>a0</value></element>"
    "<element><name>b</name><value>b0</value><propagate>true</propagate></element>"
    "</value></property></participant_qos></qos_profile>\n"
    /* a middle profile changes a name of its base and adds one */
    "<qos_profile name=\"P1\" base_name=\"P0\"><participant_qos><property><value>"
    "<element><name>a</name><value>a1</value></element>"
    "<element><name>c</name><value>c1</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    /* no properties of its own: the ancestors' lists stand */
    "<qos_profile name=\"P2\" base_name=\"P1\"><participant_qos>"
    "<entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory>"
    "</participant_qos></qos_profile>\n"
    /* its own list only */
    "<qos_profile name=\"P3\" base_name=\"P2\"><participant_qos><property inherit=\"false\"><value>"
    "<element><name>z</name><value>z3</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    /* an ancestor's name with another flag, and new names */
    "<qos_profile name=\"P4\" base_name=\"P3\"><participant_qos><property><value>"
    "<element><name>b</name><value>b4</value><propagate>false</propagate></element>"
    "<element><name>d</name><value>d4</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P5\" base_name=\"P4\"><participant_qos><property><value>"
    "<element><name>a</name><value>a5</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "</qos_library>\n";

/* Every element holds a property list of its own: those are the elements the shortcut serves. */
const char *const WRITER_FIELDS =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\">"
    "<topic_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>"
    "<deadline><period><sec>9</sec><nanosec>0</nanosec></period></deadline>"
    "<topic_data><value>1,2</value></topic_data></topic_qos>"
    "<datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind><depth>4</depth></history>"
    "<publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind><flow_controller_name>fc0</flow_controller_name>"
    "</publish_mode>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datawriter_qos topic_filter=\"A*\"><deadline><period><sec>1</sec><nanosec>0</nanosec></period></deadline>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    /* only one member of a policy an ancestor set whole, and the same string again */
    "<qos_profile name=\"P1\" base_name=\"P0\">"
    "<datawriter_qos><history><depth>7</depth></history>"
    "<publish_mode><flow_controller_name>fc1</flow_controller_name></publish_mode>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datawriter_qos topic_filter=\"A*\"><history><depth>2</depth></history>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datareader_qos><deadline><period><sec>3</sec><nanosec>5</nanosec></period></deadline>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datareader_qos>"
    "</qos_profile>\n"
    /* the whole policy over a member an ancestor set, and a filter that picks another element */
    "<qos_profile name=\"P2\" base_name=\"P1\">"
    "<datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>3</depth></history>"
    "<user_data><value>4,5</value></user_data>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datawriter_qos topic_filter=\"B*\"><lifespan><duration><sec>5</sec><nanosec>0</nanosec></duration>"
    "</lifespan>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datareader_qos><deadline><period><nanosec>6</nanosec></period></deadline>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datareader_qos>"
    "</qos_profile>\n"
    "<qos_profile name=\"P3\" base_name=\"P2\">"
    "<datawriter_qos topic_filter=\"A*\"><user_data><value>7</value></user_data>"
    "<publish_mode><flow_controller_name>fc3</flow_controller_name></publish_mode>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<datawriter_qos topic_filter=\"B*\"><deadline><period><sec>8</sec></period></deadline>"
    "<property><value><element><name>p</name><value>v</value></element></value></property>"
    "</datawriter_qos>"
    "<topic_qos><deadline><period><sec>4</sec><nanosec>0</nanosec></period></deadline></topic_qos>"
    "</qos_profile>\n"
    "</qos_library>\n";

const char *const SEVERAL_BASES =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"A\"><participant_qos><property><value>"
    "<element><name>x</name><value>xa</value></element><element><name>y</name><value>ya</value></element>"
    "</value></property></participant_qos>"
    "<datawriter_qos><history><depth>11</depth></history><deadline><period><sec>2</sec></period></deadline>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"B\" base_name=\"A\"><participant_qos><property><value>"
    "<element><name>y</name><value>yb</value></element><element><name>w</name><value>wb</value></element>"
    "</value></property></participant_qos>"
    "<datawriter_qos><history><depth>12</depth></history></datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"C\" base_name=\"A\"><participant_qos><property><value>"
    "<element><name>x</name><value>xc</value></element><element><name>v</name><value>vc</value></element>"
    "</value></property></participant_qos>"
    "<datawriter_qos><deadline><period><sec>13</sec></period></deadline></datawriter_qos></qos_profile>\n"
    /* a diamond: both bases repeat A, the later base wins */
    "<qos_profile name=\"D\" base_name=\"B\"><base_name><element>C</element></base_name>"
    "<participant_qos><property><value><element><name>u</name><value>ud</value></element>"
    "</value></property></participant_qos>"
    "<datawriter_qos><history><depth>14</depth></history><property><value><element><name>q</name><value>w</value></"
    "element></value></property></datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"E\" base_name=\"D\"><participant_qos><property><value>"
    "<element><name>y</name><value>ye</value></element></value></property></participant_qos>"
    "<datawriter_qos><ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership><property><value><element><name>q</"
    "name><value>w</value></element></value></property></datawriter_qos>"
    "<datawriter_qos name=\"Own\" base_name=\"C\"><history><depth>15</depth></history></datawriter_qos>"
    "</qos_profile>\n"
    "</qos_library>\n";

const char *const TYPED_PROPERTIES =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\"><participant_qos>"
    "<transport_builtin><udpv4><message_size_max>65000</message_size_max></udpv4></transport_builtin>"
    "<property><value><element><name>k</name><value>k0</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    /* a property named like a typed one: the typed value comes after it */
    "<qos_profile name=\"P1\" base_name=\"P0\"><participant_qos>"
    "<property><value><element><name>dds.transport.UDPv4.builtin.parent.message_size_max</name>"
    "<value>9000</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P2\" base_name=\"P1\"><participant_qos>"
    "<transport_builtin><udpv4><message_size_max>32000</message_size_max></udpv4></transport_builtin>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P3\" base_name=\"P2\"><participant_qos>"
    "<property><value><element><name>k</name><value>k3</value></element></value></property>"
    "<transport_builtin><udpv4><send_socket_buffer_size>131072</send_socket_buffer_size></udpv4>"
    "</transport_builtin></participant_qos></qos_profile>\n"
    /* a list of its own only: the ancestors' typed properties are asserted over its own, which come back last */
    "<qos_profile name=\"P4\" base_name=\"P3\"><participant_qos>"
    "<property inherit=\"false\"><value><element><name>k</name><value>k4</value></element></value></property>"
    "<transport_builtin><udpv4><message_size_max>16000</message_size_max></udpv4></transport_builtin>"
    "</participant_qos></qos_profile>\n"
    "</qos_library>\n";

/*
 * Lists that lead their heirs' lists but for a restart: a list of its own
 * only, in another order, and a second base whose list leads nothing.
 */
const char *const RESTARTED_LISTS =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\"><participant_qos><property><value>"
    "<element><name>a</name><value>a0</value></element><element><name>b</name><value>b0</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P1\" base_name=\"P0\"><participant_qos><property><value>"
    "<element><name>c</name><value>c1</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P2\" base_name=\"P1\"><participant_qos><property inherit=\"false\"><value>"
    "<element><name>b</name><value>b2</value></element><element><name>a</name><value>a2</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P3\" base_name=\"P2\"><participant_qos><property><value>"
    "<element><name>d</name><value>d3</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"Side\"><participant_qos><property><value>"
    "<element><name>c</name><value>cs</value></element><element><name>a</name><value>as</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P4\" base_name=\"P3\"><base_name><element>Side</element></base_name>"
    "<participant_qos><property><value><element><name>e</name><value>e4</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "<qos_profile name=\"P5\" base_name=\"P4\"><participant_qos><property><value>"
    "<element><name>a</name><value>a5</value></element>"
    "</value></property></participant_qos></qos_profile>\n"
    "</qos_library>\n";

/*
 * Ancestors writing the same fields over one another, whole and in part,
 * from topic elements too, under an element that sets none of them.
 */
const char *const REWRITTEN_FIELDS =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\">"
    "<datawriter_qos><deadline><period><sec>1</sec><nanosec>10</nanosec></period></deadline>"
    "<history><kind>KEEP_ALL_HISTORY_QOS</kind><depth>5</depth></history>"
    "<publish_mode><flow_controller_name>fc0</flow_controller_name></publish_mode>"
    "<property><value><element><name>p</name><value>0</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P1\" base_name=\"P0\">"
    "<datawriter_qos><deadline><period><nanosec>20</nanosec></period></deadline>"
    "<history><depth>6</depth></history>"
    "<property><value><element><name>p</name><value>1</value></element></value></property>"
    "</datawriter_qos>"
    "<topic_qos><deadline><period><sec>3</sec><nanosec>30</nanosec></period></deadline></topic_qos>"
    "</qos_profile>\n"
    "<qos_profile name=\"P2\" base_name=\"P1\">"
    "<datawriter_qos><deadline><period><sec>4</sec><nanosec>40</nanosec></period></deadline>"
    "<publish_mode><flow_controller_name>fc2</flow_controller_name></publish_mode>"
    "<history><kind>KEEP_LAST_HISTORY_QOS</kind></history>"
    "<property><value><element><name>q</name><value>2</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P3\" base_name=\"P2\">"
    "<datawriter_qos><deadline><period><sec>5</sec></period></deadline>"
    "<property><value><element><name>p</name><value>3</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P4\" base_name=\"P3\">"
    "<datawriter_qos><lifespan><duration><sec>9</sec></duration></lifespan>"
    "<property><value><element><name>r</name><value>4</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P5\"><base_name><element>P1</element><element>P4</element><element>P0</element></base_name>"
    "<datawriter_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>"
    "<property><value><element><name>s</name><value>5</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "</qos_library>\n";

/*
 * Participant elements, whose values are the largest, rewriting one
 * another's fields next to a string and a property list the replay merges.
 */
const char *const REWRITTEN_PARTICIPANT_FIELDS =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\"><participant_qos>"
    "<wire_protocol><participant_id>1</participant_id><rtps_host_id>10</rtps_host_id></wire_protocol>"
    "<database><initial_records>5</initial_records><max_skiplist_level>3</max_skiplist_level></database>"
    "<participant_name><name>n0</name></participant_name>"
    "<property><value><element><name>a</name><value>0</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P1\" base_name=\"P0\"><participant_qos>"
    "<database><initial_records>6</initial_records></database>"
    "<wire_protocol><participant_id>2</participant_id></wire_protocol>"
    "<property><value><element><name>b</name><value>1</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P2\" base_name=\"P1\"><participant_qos>"
    "<participant_name><name>n2</name></participant_name>"
    "<wire_protocol><participant_id>3</participant_id><rtps_host_id>12</rtps_host_id></wire_protocol>"
    "<database><max_skiplist_level>4</max_skiplist_level></database>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P3\" base_name=\"P2\"><participant_qos>"
    "<database><initial_records>8</initial_records></database>"
    "<property><value><element><name>a</name><value>3</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    "<qos_profile name=\"P4\" base_name=\"P3\"><participant_qos>"
    "<wire_protocol><rtps_host_id>14</rtps_host_id></wire_protocol>"
    "<property><value><element><name>c</name><value>4</value></element></value></property>"
    "</participant_qos></qos_profile>\n"
    "</qos_library>\n";

/*
 * A field written whole, then only a part of it by a later ancestor: the
 * first write still counts, also where the element does not begin as a copy
 * of the ancestor that wrote it whole.
 */
const char *const PARTLY_REWRITTEN_FIELDS =
    "<qos_library name=\"L\">\n"
    "<qos_profile name=\"P0\"><datawriter_qos><protocol>"
    "<initial_virtual_sequence_number><value>21474836487</value></initial_virtual_sequence_number></protocol>"
    "<property><value><element><name>p</name><value>0</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P1\" base_name=\"P0\"><datawriter_qos><protocol>"
    "<initial_virtual_sequence_number><low>9</low></initial_virtual_sequence_number></protocol>"
    "<property><value><element><name>q</name><value>1</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"P2\" base_name=\"P1\"><datawriter_qos><history><depth>3</depth></history>"
    "<property><value><element><name>r</name><value>2</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"Low\"><datawriter_qos><protocol>"
    "<initial_virtual_sequence_number><low>10</low></initial_virtual_sequence_number></protocol>"
    "<property><value><element><name>s</name><value>3</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "<qos_profile name=\"Both\"><base_name><element>P0</element><element>Low</element></base_name>"
    "<datawriter_qos><property><value><element><name>t</name><value>4</value></element></value></property>"
    "</datawriter_qos></qos_profile>\n"
    "</qos_library>\n";

/* Each profile repeats a name of an earlier one with a new value; writers pick elements by filter. */
std::string longChainBody(int i)
{
    return "<participant_qos><property><value><element><name>n" + std::to_string(i) + "</name><value>" +
           std::to_string(i) + "</value></element><element><name>n" + std::to_string(i / 2) + "</name><value>again" +
           std::to_string(i) +
           "</value></element></value></property></participant_qos>"
           "<datawriter_qos topic_filter=\"T" +
           std::to_string(i % 3) + "*\"><history><depth>" + std::to_string(i + 1) +
           "</depth></history></datawriter_qos>"
           "<datawriter_qos><reliability><max_blocking_time><nanosec>" +
           std::to_string(i * 10) + "</nanosec></max_blocking_time></reliability></datawriter_qos>";
}

/*
 * Writers setting several fields in each of many profiles, and last ones
 * setting only their properties: their replay writes more ancestor fields
 * than fit on the stack, one after the other.
 */
std::string manyFieldsBody(int i)
{
    std::string n = std::to_string(i);
    if (i >= 38) {
        return "<datawriter_qos><property><value><element><name>w" + n + "</name><value>" + n +
               "</value></element></value></property></datawriter_qos>"
               "<datawriter_qos topic_filter=\"T*\"><property><value><element><name>t" +
               n + "</name><value>" + n + "</value></element></value></property></datawriter_qos>";
    }
    return "<datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>" + std::to_string(i + 1) +
           "</depth></history><deadline><period><sec>" + n + "</sec><nanosec>" + n +
           "</nanosec></period></deadline><reliability><max_blocking_time><sec>" + n +
           "</sec></max_blocking_time></reliability><lifespan><duration><nanosec>" + n +
           "</nanosec></duration></lifespan><property><value><element><name>w" + n + "</name><value>" + n +
           "</value></element></value></property></datawriter_qos>"
           "<datawriter_qos topic_filter=\"T*\"><resource_limits><max_samples>" +
           std::to_string(100 + i) + "</max_samples></resource_limits><property><value><element><name>t" + n +
           "</name><value>" + n + "</value></element></value></property></datawriter_qos>";
}

class ReplayShortcut : public ::testing::TestWithParam<ShortcutCase> {
protected:
    void SetUp() override { DDS_XMLQosProfileEngine_install(); }
    void TearDown() override
    {
        DDS_XMLQos_setReplayShortcut(DDS_BOOLEAN_TRUE);
        DDS_XMLQos_setChainShortcut(DDS_BOOLEAN_TRUE);
    }

    /* The document loaded with the shortcuts allowed or not; NULL when the parse failed. */
    DDS_XMLObject *load(DDS_XMLParser *parser, const std::string &text, bool shortcut, bool chain = false)
    {
        DDS_XMLQos_setReplayShortcut(shortcut ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        DDS_XMLQos_setChainShortcut(chain ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        const char *pieces[] = {text.c_str()};
        return DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
    }

    /* Loads the case without any shortcut and with the given ones, and compares every element and the logs. */
    void compareWithFullReplay(bool shortcut, bool chain, bool *replayTaken, bool *chainTaken)
    {
        std::string text = std::string("<dds>\n") + GetParam().libraries + "</dds>\n";
        DDS_XMLParser *fullParser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        DDS_XMLParser *shortParser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, fullParser);
        ASSERT_NE(nullptr, shortParser);
        uint64_t replayBefore = DDS_XMLQos_replayShortcutsTaken();
        uint64_t chainBefore = DDS_XMLQos_chainShortcutsTaken();
        DDS_XMLObject *full = load(fullParser, text, false, false);
        EXPECT_EQ(replayBefore, DDS_XMLQos_replayShortcutsTaken());
        EXPECT_EQ(chainBefore, DDS_XMLQos_chainShortcutsTaken());
        std::string fullLog = log_.text();
        log_.clear();
        DDS_XMLObject *shortened = load(shortParser, text, shortcut, chain);
        *replayTaken = DDS_XMLQos_replayShortcutsTaken() > replayBefore;
        *chainTaken = DDS_XMLQos_chainShortcutsTaken() > chainBefore;
        EXPECT_EQ(fullLog, log_.text());
        ASSERT_NE(nullptr, full) << fullLog;
        ASSERT_NE(nullptr, shortened) << log_.text();
        EXPECT_GT(QosValueText_compareTrees(full, shortened), 0);
        DDS_XMLParser_freeDOM(fullParser, full);
        DDS_XMLParser_freeDOM(shortParser, shortened);
        DDS_XMLParser_delete(fullParser);
        DDS_XMLParser_delete(shortParser);
    }

    QosLogCapture log_;
};

TEST_P(ReplayShortcut, EveryElementEqualsTheFullReplay)
{
    bool replayTaken = false;
    bool chainTaken = false;
    compareWithFullReplay(true, false, &replayTaken, &chainTaken);
    EXPECT_EQ(GetParam().shortcutTaken, replayTaken);
    EXPECT_FALSE(chainTaken);
}

/* Elements whose copy already holds what their ancestors would write are left as they are, with the same result. */
TEST_P(ReplayShortcut, ElementsLeftAsCopiedEqualTheFullReplay)
{
    bool replayTaken = false;
    bool chainTaken = false;
    compareWithFullReplay(true, true, &replayTaken, &chainTaken);
    EXPECT_EQ(GetParam().chainTaken, chainTaken);
    compareWithFullReplay(false, true, &replayTaken, &chainTaken);
    EXPECT_FALSE(replayTaken);
    EXPECT_EQ(GetParam().chainTaken, chainTaken);
}

std::string longChain()
{
    return chain("Long", 24, longChainBody);
}

const std::string &manyFieldsText()
{
    static const std::string text = chain("Many", 40, manyFieldsBody);
    return text;
}

const std::string &longChainText()
{
    static const std::string text = longChain();
    return text;
}

/* More ancestors with property lists of their own than a replay keeps at hand as candidates. */
const std::string &manyListsText()
{
    static const std::string text = chain("Lists", 80, longChainBody);
    return text;
}

INSTANTIATE_TEST_SUITE_P(Documents, ReplayShortcut,
                         ::testing::Values(ShortcutCase{"PropertyChain", PROPERTY_CHAIN, true, true},
                                           ShortcutCase{"WriterFields", WRITER_FIELDS, true, true},
                                           ShortcutCase{"SeveralBases", SEVERAL_BASES, true, true},
                                           ShortcutCase{"TypedProperties", TYPED_PROPERTIES, true, false},
                                           ShortcutCase{"RestartedLists", RESTARTED_LISTS, true, true},
                                           ShortcutCase{"RewrittenFields", REWRITTEN_FIELDS, true, true},
                                           ShortcutCase{"RewrittenParticipantFields", REWRITTEN_PARTICIPANT_FIELDS,
                                                        true, false},
                                           ShortcutCase{"PartlyRewrittenFields", PARTLY_REWRITTEN_FIELDS, true, true},
                                           ShortcutCase{"LongChain", longChainText().c_str(), true, true},
                                           ShortcutCase{"ManyAncestorFields", manyFieldsText().c_str(), true, true},
                                           ShortcutCase{"ManyAncestorLists", manyListsText().c_str(), true, true}),
                         [](const ::testing::TestParamInfo<ShortcutCase> &info) { return info.param.name; });

} // namespace
