#include "QosProfileHarness.h"

#include <string>
#include <vector>

namespace {

using ElementBaseList = QosProfileHarness;

std::vector<std::string> baseNamesOf(DDS_XMLQos *element)
{
    std::vector<std::string> names;
    const DDS_XMLObjectNodeList *bases = DDS_XMLQos_baseList(element);
    for (REDAInlineListNode *at = REDAInlineList_getFirst(bases); at != nullptr; at = REDAInlineListNode_getNext(at)) {
        names.push_back(QELXMLObject_getName(((DDS_XMLObjectNode *)at)->object));
    }
    return names;
}

/* Elements without bases share one empty list; the ones with bases keep their own, the attribute's first. */
TEST_F(ElementBaseList, EachElementListsExactlyItsOwnBasesInOrder)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"A\"><history><depth>2</depth></history></datawriter_qos>\n"
                             "<datawriter_qos name=\"B\"><lifespan><duration><sec>3</sec></duration></lifespan>"
                             "</datawriter_qos>\n"
                             "<datawriter_qos name=\"C\" base_name=\"A\"/>\n"
                             "<datawriter_qos name=\"D\" base_name=\"A\"><base_name><element>B</element>"
                             "<element>C</element></base_name></datawriter_qos>\n"
                             "<datawriter_qos name=\"E\"><base_name><element>B</element></base_name>"
                             "</datawriter_qos>\n"))
        << log_.text();
    struct Case {
        const char *element;
        std::vector<std::string> bases;
    };
    const Case cases[] = {
        {"L::A", {}}, {"L::B", {}}, {"L::C", {"A"}}, {"L::D", {"A", "B", "C"}}, {"L::E", {"B"}},
    };
    for (const Case &c : cases) {
        DDS_XMLQos *found = element(c.element);
        ASSERT_NE(nullptr, found) << c.element;
        EXPECT_EQ(c.bases, baseNamesOf(found)) << c.element;
    }
    /* What the bases gave: D replays A, then B, then C (which is A again). */
    DDS_DataWriterQos *d = DDS_XMLDataWriterQos_get_dds_qos(find("L::D"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->history.depth);
    EXPECT_EQ(3, d->lifespan.duration.sec);
    DDS_DataWriterQos *e = DDS_XMLDataWriterQos_get_dds_qos(find("L::E"));
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, e->lifespan.duration.sec);
    EXPECT_EQ(1, e->history.depth);
}

} // namespace
