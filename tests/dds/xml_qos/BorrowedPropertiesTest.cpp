#include "QosProfileHarness.h"

#include <string>

#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FrozenProperties.h"
#include "dds/xml_qos/XMLQosI.h"

namespace borrowed_properties_test {

std::string pair(const char *name, const char *value)
{
    return std::string("<element><name>") + name + "</name><value>" + value + "</value></element>";
}

const std::string kBase = "<qos_profile name=\"A\"><participant_qos><property><value>" + pair("a", "1") +
                          pair("b", "2") + "</value></property></participant_qos></qos_profile>\n";

/* Every pair of a list, in order, the participant's process facts included. */
std::string allPairs(const DDS_PropertySeq &list)
{
    std::string text;
    for (DDS_UnsignedLong i = 0; i < list.length; ++i) {
        const DDS_Property_t &property = list.contiguous_buffer[i];
        text += std::string(property.name) + "=" + property.value + (property.propagate ? "!" : "") + " ";
    }
    return text;
}

bool holds(const std::string &pairs, const char *piece)
{
    return pairs.find(piece) != std::string::npos;
}

class BorrowedProperties : public QosProfileHarness {
protected:
    DDS_XMLQos *of(const char *profileName) { return participantOf(profile(profileName)); }
};

/*
 * An heir starts with its base's pairs read in place; whatever then writes
 * them other than by appending (a replaced value, a replacing list, the
 * discovery marker, the transports' own properties, a replay of several
 * bases) must leave the base's list as it was. The sanitizer build sees a
 * borrowed string freed.
 */
TEST_F(BorrowedProperties, WritersOfAnHeirsListLeaveItsBaseIntact)
{
    struct Case {
        const char *name;
        const char *heir; /* the participant_qos content of profile B, based on A */
        const char *expected;
        const char *absent;
        const char *baseExtra; /* more of A's participant_qos */
    };
    const Case cases[] = {
        {"appended", "<property><value><element><name>c</name><value>3</value></element></value></property>",
         "a=1 b=2 c=3 ", nullptr, nullptr},
        {"value replaced", "<property><value><element><name>a</name><value>new</value></element></value></property>",
         "a=new b=2 ", nullptr, nullptr},
        {"list replaced",
         "<property inherit=\"false\"><value><element><name>z</name><value>9</value></element></value></property>",
         "z=9 ", "a=1", nullptr},
        {"discovery marker",
         "<discovery_config><builtin_discovery_plugins>SDP|TZOP</builtin_discovery_plugins>"
         "</discovery_config>",
         "a=1 b=2 ", "isTzopEnabled", nullptr},
        {"transport properties",
         "<transport_builtin><mask>UDPv4</mask><udpv4><send_socket_buffer_size>65000</send_socket_buffer_size>"
         "</udpv4></transport_builtin>",
         "=65000 ", "=1000 ",
         "<transport_builtin><mask>UDPv4</mask><udpv4><send_socket_buffer_size>1000</send_socket_buffer_size>"
         "</udpv4></transport_builtin>"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string library = "L" + std::to_string(index++);
        std::string base = kBase;
        if (c.baseExtra != nullptr) {
            base.insert(base.find("</participant_qos>"), c.baseExtra);
        }
        ASSERT_TRUE(parse("<dds><qos_library name=\"" + library + "\">" + base +
                          "<qos_profile name=\"B\" base_name=\"A\"><participant_qos>" + c.heir +
                          "</participant_qos></qos_profile>\n"
                          "<qos_profile name=\"C\"><base_name><element>B</element><element>A</element>"
                          "</base_name><participant_qos/></qos_profile>\n</qos_library></dds>\n"))
            << log_.text();
        DDS_XMLQos *a = of((library + "::A").c_str());
        DDS_XMLQos *b = of((library + "::B").c_str());
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(nullptr, b->borrowedProperties);
        const std::string before = allPairs(viewList(a));
        EXPECT_TRUE(holds(before, "a=1 b=2 ")) << before;
        std::string heir = allPairs(viewList(b));
        EXPECT_TRUE(holds(heir, c.expected)) << heir;
        if (c.absent != nullptr) {
            EXPECT_FALSE(holds(heir, c.absent)) << heir;
        }
        DDS_PropertySeq *record = &DDS_XMLQos_value(b)->participant.property.value;
        EXPECT_EQ(heir, allPairs(*record));
        EXPECT_EQ(before, allPairs(viewList(a)));
        std::string several = allPairs(viewList(of((library + "::C").c_str())));
        EXPECT_TRUE(holds(several, "a=1 ")) << several;
    }
}

/*
 * A replay that asserts an ancestor's pairs over an heir's list replaces
 * inherited values in place: here the grandparent's list is not the start of
 * the parent's (which replaced it), and the heir's discovery peers keep its
 * resolution from being skipped.
 */
TEST_F(BorrowedProperties, AReplayOverABorrowedListLeavesTheBaseIntact)
{
    ASSERT_TRUE(parseLibrary(kBase +
                             "<qos_profile name=\"X\" base_name=\"A\"><participant_qos><property inherit=\"false\">"
                             "<value>" +
                             pair("a", "2") + pair("z", "9") +
                             "</value></property></participant_qos></qos_profile>\n"
                             "<qos_profile name=\"B\" base_name=\"X\"><participant_qos><discovery><initial_peers>"
                             "<element>udpv4://10.0.0.1</element></initial_peers></discovery></participant_qos>"
                             "</qos_profile>\n"))
        << log_.text();
    const std::string before = allPairs(viewList(of("L::X")));
    EXPECT_EQ("a=2 z=9 ", before);
    EXPECT_EQ(before, allPairs(viewList(of("L::B"))));
    EXPECT_EQ(before, allPairs(viewList(of("L::X"))));
}

/* A document that fails while an heir still borrows releases the heir without touching its base's strings. */
TEST_F(BorrowedProperties, AFailedDocumentReleasesAnHeirThatStillBorrows)
{
    ASSERT_TRUE(parseLibrary(kBase)) << log_.text();
    std::string before = allPairs(viewList(of("L::A")));
    EXPECT_FALSE(parse("<dds><qos_library name=\"M\"><qos_profile name=\"B\" base_name=\"L::A\"><participant_qos>"
                       "<property><value>" +
                       pair("c", "3") + "</value></property></participant_qos><datawriter_qos></qos_profile>"));
    EXPECT_EQ(before, allPairs(viewList(of("L::A"))));
}

/*
 * The ways a borrowing record ends: released as it is, given to a caller
 * (who may then change any string), owned and changed in place, frozen.
 */
TEST_F(BorrowedProperties, EveryWayOutOfABorrowingRecordKeepsBothLists)
{
    ASSERT_TRUE(parseLibrary(kBase)) << log_.text();
    DDS_XMLQos *a = of("L::A");
    ASSERT_NE(nullptr, a->frozen);
    DDS_XMLQosPropertyBlock *block = DDS_XMLQos_frozenPropertyBlock(a);
    ASSERT_NE(nullptr, block);
    const std::string base = allPairs(viewList(a));
    const char *baseName = viewList(a).contiguous_buffer[0].name;

    enum Ending { RELEASED, ASKED_FOR, OWNED, FROZEN };
    for (Ending ending : {RELEASED, ASKED_FOR, OWNED, FROZEN}) {
        SCOPED_TRACE(ending);
        DDS_XMLQos heir = {};
        ASSERT_TRUE(DDS_XMLQos_initializeQosOnlyToCopy(&heir, "participant_qos", 1));
        ASSERT_TRUE(DDS_XMLQos_copyInherited(&heir, DDS_XMLQos_sourceBytes(a), a));
        ASSERT_EQ(block, heir.borrowedProperties);
        const DDS_PropertySeq &list = heir.qos->participant.property.value;
        EXPECT_EQ(base, allPairs(list));
        EXPECT_EQ(baseName, list.contiguous_buffer[0].name);
        uint32_t references = block->references;

        switch (ending) {
        case RELEASED:
            break;
        case ASKED_FOR: {
            DDS_PropertyQosPolicy *own = &DDS_XMLQos_value(&heir)->participant.property;
            EXPECT_EQ(nullptr, heir.borrowedProperties);
            EXPECT_NE(baseName, own->value.contiguous_buffer[0].name);
            EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_remove_property(own, "a"));
            break;
        }
        case OWNED:
            ASSERT_TRUE(DDS_XMLQos_ownProperties(&heir));
            EXPECT_EQ(references - 1, block->references);
            EXPECT_EQ(base, allPairs(list));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(&heir.qos->participant.property, "b",
                                                                                  "changed", DDS_BOOLEAN_TRUE));
            break;
        case FROZEN:
            DDS_XMLQos_freeze(&heir);
            ASSERT_NE(nullptr, heir.frozen);
            EXPECT_EQ(nullptr, heir.borrowedProperties);
            EXPECT_EQ(base, allPairs(viewList(&heir)));
            EXPECT_EQ(baseName, viewList(&heir).contiguous_buffer[0].name);
            break;
        }
        DDS_XMLQos_finalizeQosOnly(&heir);
        EXPECT_EQ(references - 1, block->references);
        EXPECT_EQ(base, allPairs(viewList(a)));
    }
}

} // namespace borrowed_properties_test
