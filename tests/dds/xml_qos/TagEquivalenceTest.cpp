#include <gtest/gtest.h>

#include "dds/xml_qos/XMLQos.h"

namespace {

/* writer_qos and reader_qos are the short forms of datawriter_qos and datareader_qos; case never counts. */
TEST(TagEquivalence, LongAndShortFormsOfOneKindAreEquivalentIgnoringCase)
{
    static const struct {
        const char *left;
        const char *right;
        bool equivalent;
    } cases[] = {
        {"datawriter_qos", "writer_qos", true},
        {"WRITER_QOS", "DataWriter_Qos", true},
        {"datareader_qos", "reader_qos", true},
        {"topic_qos", "TOPIC_QOS", true},
        {"datawriter_qos", "datawriter_qos", true},
        {"datawriter_qos", "datareader_qos", false},
        {"writer_qos", "reader_qos", false},
        {"datawriter_qos", "reader_qos", false},
        {"datawriter_qos", "writer_qo", false},
        {"topic_qos", "topic_qos2", false},
        {"participant_qos", "participant_qoz", false},
        {"topic_qos", nullptr, false},
        {nullptr, "topic_qos", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.equivalent, DDS_XMLQos_isEquivalentTag(c.left, c.right) != DDS_BOOLEAN_FALSE)
            << (c.left ? c.left : "(null)") << " / " << (c.right ? c.right : "(null)");
    }
}

}  // namespace
