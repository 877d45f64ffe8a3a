/*
 * A replay leaves out an ancestor's property list when a later ancestor
 * recorded that the list leads its own. The record must stop holding the
 * moment either element changes: a base changed after its heirs were read
 * is replayed in full by the next heir.
 */
#include <string>

#include "QosProfileHarness.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosI.h"
#include "support/QosValueText.h"

namespace {

/* Three profiles, each list beginning with its base's names. */
const char *const CHAIN = "<dds><qos_library name=\"L\">\n"
                          "<qos_profile name=\"P0\"><participant_qos><property><value>"
                          "<element><name>a</name><value>a0</value></element>"
                          "<element><name>b</name><value>b0</value></element>"
                          "</value></property></participant_qos></qos_profile>\n"
                          "<qos_profile name=\"P1\" base_name=\"P0\"><participant_qos><property><value>"
                          "<element><name>c</name><value>c1</value></element>"
                          "</value></property></participant_qos></qos_profile>\n"
                          "<qos_profile name=\"P2\" base_name=\"P1\"><participant_qos><property><value>"
                          "<element><name>d</name><value>d2</value></element>"
                          "</value></property></participant_qos></qos_profile>\n"
                          "</qos_library></dds>\n";

/* An heir of the chain, read after a base changed. */
const char *const HEIR = "<dds><qos_library name=\"M\">\n"
                         "<qos_profile name=\"Q\" base_name=\"L::P2\"><participant_qos><property><value>"
                         "<element><name>e</name><value>e3</value></element>"
                         "</value></property></participant_qos></qos_profile>\n"
                         "</qos_library></dds>\n";

class PropertyLead : public ::testing::Test {
protected:
    void SetUp() override { DDS_XMLQosProfileEngine_install(); }
    void TearDown() override { DDS_XMLQos_setReplayShortcut(DDS_BOOLEAN_TRUE); }

    struct Tree {
        DDS_XMLParser *parser = nullptr;
        DDS_XMLObject *root = nullptr;
    };

    static DDS_XMLObject *parse(Tree *tree, const char *text)
    {
        const char *pieces[] = {text};
        DDS_XMLObject *result = DDS_XMLParser_parse_from_string(tree->parser, nullptr, 0, pieces, 1, tree->root);
        if (result != nullptr) {
            tree->root = result;
        }
        return result;
    }

    static DDS_XMLQos *participantOf(Tree *tree, const char *profileName)
    {
        DDS_XMLObject *profile = DDS_XMLObject_lookup(tree->root, profileName);
        return profile != nullptr ? DDS_XMLQos_narrow(QELXMLObject_getFirstChild(profile)) : nullptr;
    }

    /* The chain, then a name added to P1's list after it was finished, then the heir. */
    void load(Tree *tree, bool shortcut)
    {
        DDS_XMLQos_setReplayShortcut(shortcut ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        tree->parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, tree->parser);
        ASSERT_NE(nullptr, parse(tree, CHAIN)) << log_.text();
        DDS_XMLQos *p1 = participantOf(tree, "L::P1");
        ASSERT_NE(nullptr, p1);
        ASSERT_NE(nullptr, DDS_XMLQos_value(p1));
        auto *properties = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(p1, DDS_PROPERTY_QOS_POLICY_ID);
        ASSERT_NE(nullptr, properties);
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_PropertyQosPolicyHelper_assert_property(properties, "x", "x1", DDS_BOOLEAN_FALSE));
        DDS_XMLQos_freeze(p1);
        ASSERT_NE(nullptr, parse(tree, HEIR)) << log_.text();
    }

    static void release(Tree *tree)
    {
        if (tree->root != nullptr) {
            DDS_XMLParser_freeDOM(tree->parser, tree->root);
        }
        DDS_XMLParser_delete(tree->parser);
    }

    QosLogCapture log_;
};

TEST_F(PropertyLead, BaseChangedAfterUseIsReplayedInFull)
{
    Tree full;
    Tree shortened;
    load(&full, false);
    load(&shortened, true);
    if (!HasFatalFailure()) {
        DDS_XMLQos *heir = participantOf(&shortened, "M::Q");
        ASSERT_NE(nullptr, heir);
        ASSERT_NE(nullptr, DDS_XMLQos_value(heir));
        auto *properties = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(heir, DDS_PROPERTY_QOS_POLICY_ID);
        ASSERT_NE(nullptr, properties);
        DDS_Property_t *added = DDS_PropertyQosPolicyHelper_lookup_property(properties, "x");
        ASSERT_NE(nullptr, added);
        EXPECT_STREQ("x1", added->value);
        EXPECT_GT(QosValueText_compareTrees(full.root, shortened.root), 0);
    }
    release(&full);
    release(&shortened);
}

/* The record holds for an unchanged pair and stops when either element is made again. */
TEST_F(PropertyLead, RecordFollowsTheFrozenStates)
{
    Tree tree;
    tree.parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(nullptr, tree.parser);
    ASSERT_NE(nullptr, parse(&tree, CHAIN)) << log_.text();
    DDS_XMLQos *p0 = participantOf(&tree, "L::P0");
    DDS_XMLQos *p1 = participantOf(&tree, "L::P1");
    DDS_XMLQos *p2 = participantOf(&tree, "L::P2");
    ASSERT_TRUE(p0 != nullptr && p1 != nullptr && p2 != nullptr);
    EXPECT_TRUE(DDS_XMLQos_hasPropertyLead(p1, p0));
    EXPECT_TRUE(DDS_XMLQos_hasPropertyLead(p2, p1));
    EXPECT_FALSE(DDS_XMLQos_hasPropertyLead(p2, p0)); /* recorded for the node just before only */

    ASSERT_NE(nullptr, DDS_XMLQos_value(p1));
    DDS_XMLQos_freeze(p1);
    EXPECT_FALSE(DDS_XMLQos_hasPropertyLead(p1, p0));
    EXPECT_FALSE(DDS_XMLQos_hasPropertyLead(p2, p1));
    release(&tree);
}

/*
 * An heir whose value copied a chain resolved node by node is left as its
 * copy made it; once a base of the chain changed, it is replayed again.
 */
TEST_F(PropertyLead, HeirOfAChangedBaseIsNotLeftAsCopied)
{
    for (bool changed : {false, true}) {
        Tree tree;
        tree.parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, tree.parser);
        ASSERT_NE(nullptr, parse(&tree, CHAIN)) << log_.text();
        DDS_XMLQos *p1 = participantOf(&tree, "L::P1");
        ASSERT_NE(nullptr, p1);
        if (changed) {
            ASSERT_NE(nullptr, DDS_XMLQos_value(p1));
            DDS_XMLQos_value(p1)->participant.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
            DDS_XMLQos_freeze(p1);
        }
        uint64_t before = DDS_XMLQos_chainShortcutsTaken();
        ASSERT_NE(nullptr, parse(&tree, HEIR)) << log_.text();
        EXPECT_EQ(changed ? before : before + 1, DDS_XMLQos_chainShortcutsTaken()) << changed;
        DDS_XMLQos *heir = participantOf(&tree, "M::Q");
        ASSERT_NE(nullptr, heir);
        const DDS_XMLQosValue *value = DDS_XMLQos_value(heir);
        ASSERT_NE(nullptr, value);
        /* The full replay does not read the change either: only recorded fields travel. */
        EXPECT_EQ(DDS_BOOLEAN_TRUE, value->participant.entity_factory.autoenable_created_entities);
        release(&tree);
    }
}

} // namespace
