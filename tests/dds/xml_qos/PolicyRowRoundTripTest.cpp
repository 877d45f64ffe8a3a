#include "QosProfileHarness.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "dds/qos/PolicyRows.h"
#include "dds/qos/SaveContext.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/StartTagTables.h"
#include "dds/xml_qos/XMLQosI.h"

namespace {

/* One value of one field of one policy row, given alone in its own QoS element. */
struct RowCase {
    const DDS_QosPolicyRow *row;
    const DDS_QosField *field;
    std::string kindTag;
    std::string valueXml;
    std::vector<unsigned char> expected;
};

template <typename T>
std::vector<unsigned char> bytesOf(const T &value)
{
    const unsigned char *bytes = (const unsigned char *)&value;
    return std::vector<unsigned char>(bytes, bytes + sizeof(value));
}

std::string xmlElement(const char *name, const std::string &content)
{
    return std::string("<") + name + ">" + content + "</" + name + ">";
}

/* The texts a field's grammar takes, each with the bytes it gives. */
std::vector<std::pair<std::string, std::vector<unsigned char>>> samplesOf(const DDS_QosField &field)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> samples;
    switch (field.shape) {
    case DDS_QOS_FIELD_ENUM:
        for (size_t i = 0; i < field.nameCount; ++i) {
            samples.push_back({field.names[i].name, bytesOf((int32_t)field.names[i].value)});
        }
        break;
    case DDS_QOS_FIELD_BOOLEAN:
        samples.push_back({"true", bytesOf((DDS_Boolean)1)});
        samples.push_back({"false", bytesOf((DDS_Boolean)0)});
        break;
    case DDS_QOS_FIELD_DURATION: {
        DDS_Duration_t duration = {3, 4u};
        samples.push_back({"<sec>3</sec><nanosec>4</nanosec>", bytesOf(duration)});
        break;
    }
    case DDS_QOS_FIELD_LENGTH:
        samples.push_back({"LENGTH_UNLIMITED", bytesOf((int32_t)-1)});
        samples.push_back({"7", bytesOf((int32_t)7)});
        break;
    default:
        samples.push_back({"7", bytesOf((int32_t)7)});
        break;
    }
    return samples;
}

const char *const KIND_TAGS[] = {"datawriter_qos", "datareader_qos", "topic_qos"};
const int32_t KINDS[] = {DDS_XML_DATAWRITER_QOS, DDS_XML_DATAREADER_QOS, DDS_XML_TOPIC_QOS};

std::vector<RowCase> everyCase()
{
    std::vector<RowCase> cases;
    size_t rowCount = 0;
    const DDS_QosPolicyRow *const *rows = DDS_QosPolicyRows_getAll(&rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        const DDS_QosPolicyRow *row = rows[r];
        const char *kindTag = nullptr;
        for (size_t k = 0; k < sizeof(KINDS) / sizeof(KINDS[0]) && kindTag == nullptr; ++k) {
            if (DDS_XMLQos_policyPlace(KINDS[k], row->id) != nullptr) {
                kindTag = KIND_TAGS[k];
            }
        }
        EXPECT_NE(nullptr, kindTag) << row->tag;
        if (kindTag == nullptr) {
            continue;
        }
        for (size_t f = 0; f < row->fieldCount; ++f) {
            const DDS_QosField *field = &row->fields[f];
            for (const auto &sample : samplesOf(*field)) {
                EXPECT_EQ(sample.second.size(), field->size) << row->tag << "." << field->name;
                cases.push_back({row, field, kindTag, xmlElement(field->name, sample.first), sample.second});
            }
        }
    }
    return cases;
}

std::string elementName(const char *prefix, size_t index)
{
    return prefix + std::to_string(index);
}

std::string qosElement(const RowCase &c, const std::string &name, const std::string &policyXml)
{
    return "<" + c.kindTag + " name=\"" + name + "\">" + policyXml + "</" + c.kindTag + ">\n";
}

std::string savedPolicy(const RowCase &c, const void *policy)
{
    static char buffer[8192];
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof(buffer);
    buffer[0] = '\0';
    DDS_QosPolicy_saveElementI(c.row->tag, policy, nullptr, c.row->fields, c.row->fieldCount, &context);
    EXPECT_EQ(0, context.error) << c.row->tag;
    return buffer;
}

std::vector<unsigned char> fieldBytes(const void *policy, const DDS_QosField *field)
{
    const unsigned char *bytes = (const unsigned char *)policy + field->offset;
    return std::vector<unsigned char>(bytes, bytes + field->size);
}

using PolicyRowRoundTrip = QosProfileHarness;

TEST_F(PolicyRowRoundTrip, EveryFieldOfEveryRowParsesSavesAndParsesBackEqual)
{
    const std::vector<RowCase> cases = everyCase();
    ASSERT_FALSE(cases.empty());
    std::string document;
    for (size_t i = 0; i < cases.size(); ++i) {
        document += qosElement(cases[i], elementName("P", i), xmlElement(cases[i].row->tag, cases[i].valueXml));
    }
    ASSERT_TRUE(parseLibrary(document)) << log_.text();

    std::vector<std::string> saved(cases.size());
    std::string again;
    for (size_t i = 0; i < cases.size(); ++i) {
        const RowCase &c = cases[i];
        SCOPED_TRACE(std::string(c.row->tag) + " " + c.valueXml);
        const void *parsed = DDS_XMLQos_policyOf(element(("L::" + elementName("P", i)).c_str()), c.row->id);
        ASSERT_NE(nullptr, parsed);
        EXPECT_EQ(c.expected, fieldBytes(parsed, c.field));
        saved[i] = savedPolicy(c, parsed);
        const bool written = (c.field->flags & DDS_QOS_FIELD_NOT_WRITTEN) == 0;
        EXPECT_EQ(written, saved[i].find(std::string("<") + c.field->name + ">") != std::string::npos) << saved[i];
        again += qosElement(c, elementName("R", i), saved[i]);
    }
    ASSERT_TRUE(parseLibrary(again)) << log_.text();

    for (size_t i = 0; i < cases.size(); ++i) {
        const RowCase &c = cases[i];
        SCOPED_TRACE(std::string(c.row->tag) + " " + c.valueXml + "\n" + saved[i]);
        const void *parsed = DDS_XMLQos_policyOf(element(("L::" + elementName("P", i)).c_str()), c.row->id);
        const void *reparsed = DDS_XMLQos_policyOf(element(("L::" + elementName("R", i)).c_str()), c.row->id);
        ASSERT_NE(nullptr, reparsed);
        if ((c.field->flags & DDS_QOS_FIELD_NOT_WRITTEN) != 0) {
            continue; /* no element carries it back */
        }
        EXPECT_TRUE(DDS_QosFields_equalI(parsed, reparsed, c.row->fields, c.row->fieldCount));
        EXPECT_EQ(c.expected, fieldBytes(reparsed, c.field));
    }
}

TEST(PolicyRows, EachRowsElementStartsThePolicyOfItsId)
{
    size_t rowCount = 0;
    const DDS_QosPolicyRow *const *rows = DDS_QosPolicyRows_getAll(&rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        bool started = false;
        for (int32_t kind : KINDS) {
            DDS_Boolean known = DDS_BOOLEAN_FALSE;
            const DDS_XMLQosPolicyRow *start = DDS_XMLQos_findPolicyRow(rows[r]->tag, kind, &known);
            EXPECT_TRUE(known) << rows[r]->tag;
            if (start != nullptr) {
                started = true;
                EXPECT_EQ(rows[r]->id, start->policyId) << rows[r]->tag;
            }
        }
        EXPECT_TRUE(started) << rows[r]->tag;
    }
}

} // namespace
