#include "ParserHarness.h"

#include "dds/xml/Object.h"
#include "dds/xml/Topic.h"

namespace {

using ObjectView = ParserHarness;

const char *const document = "<dds>\n"
                             "  <qos_library name=\"lib\">\n"
                             "    <qos_profile name=\"p1\"><participant_qos name=\"Participant_QoS\"/></qos_profile>\n"
                             "    <qos_profile name=\"p2\"><participant_qos name=\"x\"/></qos_profile>\n"
                             "  </qos_library>\n"
                             "  <qos_library name=\"other\"/>\n"
                             "</dds>\n";

TEST_F(ObjectView, AccessorsForwardToTheObject)
{
    ASSERT_TRUE(parseString(document)) << LogCapture::text();
    DDS_XMLObject *library = DDS_XMLObject_get_first_child(root_);
    ASSERT_NE(nullptr, library);
    EXPECT_STREQ("qos_library", DDS_XMLObject_get_tag_name(library));
    EXPECT_STREQ("lib", DDS_XMLObject_get_name(library));
    EXPECT_STREQ("::lib", DDS_XMLObject_get_fully_qualified_name(library));
    EXPECT_EQ(root_, DDS_XMLObject_get_root(library));
    EXPECT_EQ(root_, DDS_XMLObject_get_parent(library));
    EXPECT_EQ(nullptr, DDS_XMLObject_get_base(library));
    DDS_XMLObject *p1 = DDS_XMLObject_get_first_child(library);
    EXPECT_STREQ("::lib::p1", DDS_XMLObject_get_fully_qualified_name(p1));
    EXPECT_STREQ("other", DDS_XMLObject_get_name(DDS_XMLObject_get_next_sibling(library)));
}

TEST_F(ObjectView, ScopedLookupSearchesUpwards)
{
    ASSERT_TRUE(parseString(document));
    DDS_XMLObject *p1 = find("lib::p1");
    ASSERT_NE(nullptr, p1);
    EXPECT_EQ(find("other"), DDS_XMLObject_lookup(p1, "other"));
    EXPECT_EQ(find("lib::p2"), DDS_XMLObject_lookup(p1, "lib::p2"));
    EXPECT_EQ(find("lib::p2"), DDS_XMLObject_lookup(p1, "::lib::p2"));
    EXPECT_EQ(nullptr, DDS_XMLObject_lookup(p1, "Lib::p2"));
    EXPECT_EQ(nullptr, DDS_XMLObject_lookup(p1, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: name\n"));
}

TEST_F(ObjectView, TagSearchesAreCaseSensitiveAndNeverReturnSelf)
{
    ASSERT_TRUE(parseString(document));
    DDS_XMLObject *p1 = find("lib::p1");
    DDS_XMLObject *p2 = find("lib::p2");
    EXPECT_EQ(nullptr, DDS_XMLObject_get_first_child_with_tag(p1, "Participant_QoS"));
    EXPECT_EQ(find("lib::p1::Participant_QoS"), DDS_XMLObject_get_first_child_with_tag(p1, "participant_qos"));
    EXPECT_EQ(p2, DDS_XMLObject_get_next_sibling_with_tag(p1, "qos_profile"));
    EXPECT_EQ(nullptr, DDS_XMLObject_get_next_sibling_with_tag(p2, "qos_profile"));

    EXPECT_EQ(nullptr, DDS_XMLObject_get_first_child_with_tag(p1, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: child_tag_ame\n"));
    EXPECT_EQ(nullptr, DDS_XMLObject_get_next_sibling_with_tag(p1, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: sibling_tag_name\n"));
}

TEST(ObjectViewChecks, NullObjectsAreBadParameters)
{
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_XMLObject_get_parent(nullptr));
    EXPECT_EQ(nullptr, DDS_XMLObject_get_tag_name(nullptr));
    EXPECT_EQ(nullptr, DDS_XMLExtensionClass_get_user_data(nullptr));
    EXPECT_FALSE(DDS_XMLObject_initialize(nullptr, nullptr, nullptr, "a", nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    QELXMLObject object = {};
    EXPECT_FALSE(DDS_XMLObject_initialize(&object, nullptr, nullptr, "a", nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: extension_class\n"));

    /* A create handler called with attributes that lack a name fails instead of crashing. */
    QELXMLExtensionClass *topicClass = QELXMLExtensionClass_new("topic", nullptr, QEL_FALSE, QEL_FALSE, nullptr,
                                                                nullptr, DDS_XMLTopic_new, DDS_XMLTopic_delete, nullptr);
    ASSERT_NE(nullptr, topicClass);
    QELXMLContext context = {};
    const char *attributes[] = {"register_type_ref", "T", nullptr};
    log.clear();
    EXPECT_EQ(nullptr, DDS_XMLTopic_new(topicClass, nullptr, attributes, &context));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: name\n"));
    EXPECT_TRUE(log.contains("!init XML Topic object\n"));
    QELXMLExtensionClass_delete(topicClass);
}

TEST(ObjectNodeList, NodesReferToObjectsWithoutOwningThem)
{
    DDS_XMLObjectNodeList list;
    REDAInlineList_init(&list);
    DDS_XMLObjectNodeList_finalize(&list); /* empty: nothing to do */
    EXPECT_EQ(0, REDAInlineList_getSize(&list));

    QELXMLObject objects[2] = {};
    for (QELXMLObject &object : objects) {
        DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&object);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(&object, node->object);
        EXPECT_EQ(1, node->flag);
        REDAInlineList_addNodeToBackEA(&list, &node->node);
    }
    EXPECT_EQ(2, REDAInlineList_getSize(&list));
    DDS_XMLObjectNodeList_finalize(&list);
    EXPECT_EQ(0, REDAInlineList_getSize(&list));
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list));
}

} // namespace
