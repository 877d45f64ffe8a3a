#include "QosProfileHarness.h"

#include <string>

namespace {

/*
 * Elements are read one after another through one reading record that the
 * thread keeps: texts too long for its buffers go to the heap, and the next
 * element must start from the buffers again, whatever the last one held.
 */
using ReadingReuse = QosProfileHarness;

std::string propertyElement(const char *element, const std::string &name, const std::string &value)
{
    return std::string("<datawriter_qos name=\"") + element + "\"><property><value><element><name>" + name +
           "</name><value>" + value + "</value></element></value></property></datawriter_qos>\n";
}

TEST_F(ReadingReuse, LongAndShortTextsAlternateBetweenElements)
{
    struct Case {
        const char *element;
        std::string name;
        std::string value;
    };
    const Case cases[] = {
        {"Long", std::string(300, 'n'), std::string(1000, 'v')},
        {"Short", "s", "1"},
        {"LongName", std::string(129, 'm'), "2"},
        {"LongValue", "t", std::string(128, 'w')},
        {"Edge", std::string(127, 'e'), std::string(127, 'f')},
        {"Last", "u", "3"},
    };
    std::string document;
    for (const Case &c : cases) {
        document += propertyElement(c.element, c.name, c.value);
    }
    /* A data tag after them uses the same record. */
    document += "<datawriter_qos name=\"Tags\"><data_tags><tags><element><name>" + std::string(200, 'g') +
                "</name><value>x</value></element></tags></data_tags></datawriter_qos>\n";
    ASSERT_TRUE(parseLibrary(document)) << log_.text().substr(0, 1000);
    for (const Case &c : cases) {
        DDS_XMLQos *element = this->element((std::string("L::") + c.element).c_str());
        ASSERT_NE(nullptr, element) << c.element;
        DDS_PropertyQosPolicy *property = &DDS_XMLQos_value(element)->datawriter.property;
        ASSERT_EQ(1, DDS_PropertySeq_get_length(&property->value)) << c.element;
        EXPECT_EQ(c.name, DDS_PropertySeq_get_reference(&property->value, 0)->name) << c.element;
        EXPECT_EQ(c.value, DDS_PropertySeq_get_reference(&property->value, 0)->value) << c.element;
    }
    DDS_DataTagQosPolicy *tags = &DDS_XMLQos_value(element("L::Tags"))->datawriter.data_tags;
    ASSERT_EQ(1, DDS_TagSeq_get_length(&tags->tags));
    EXPECT_EQ(std::string(200, 'g'), DDS_TagSeq_get_reference(&tags->tags, 0)->name);
    EXPECT_STREQ("x", DDS_TagSeq_get_reference(&tags->tags, 0)->value);
}

} // namespace
