#include <stdlib.h>
#include <string.h>

#include <string>

#include "XmlTestSupport.h"
#include "xml/AttributeDescriptor.h"

namespace {

class AttributeDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("QEL_XML_TEST_VALUE", "expanded", 1); }
    void TearDown() override
    {
        QELXMLAttributeDescriptor_finalize(&descriptor_);
        unsetenv("QEL_XML_TEST_VALUE");
    }
    QELXMLAttributeDescriptor descriptor_{};
    XmlLogCapture log_;
};

TEST_F(AttributeDescriptorTest, AListWithoutReferencesIsTheCallersOwn)
{
    const char *attributes[] = {"name", "a", "kind", "b", nullptr};
    ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor_, attributes));
    EXPECT_EQ(descriptor_.attributes, attributes);
    EXPECT_EQ(descriptor_.ownedValues, nullptr);
}

TEST_F(AttributeDescriptorTest, ReferencesAreExpandedIntoOwnedValuesInTheInlineStorage)
{
    const char *attributes[] = {"a", "1", "b", "[$(QEL_XML_TEST_VALUE)]", "c", "3", "d", "4", "e", "5", nullptr};
    ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor_, attributes));
    EXPECT_TRUE(descriptor_.usesInline);
    EXPECT_EQ(descriptor_.attributes, descriptor_.inlineAttributes);
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor_.attributes, "b"), "[expanded]");
    EXPECT_EQ(descriptor_.attributes[1], attributes[1]);
    EXPECT_EQ(descriptor_.attributes[0], attributes[0]);
    EXPECT_TRUE(descriptor_.ownedValues[1]);
    EXPECT_FALSE(descriptor_.ownedValues[0]);
    EXPECT_STREQ(attributes[3], "[$(QEL_XML_TEST_VALUE)]");

    /* A sixth attribute moves everything to heap arrays, the owned value with its flag. */
    const char *pair[] = {"f", "6"};
    ASSERT_TRUE(QELXMLAttributeDescriptor_addAttribute(&descriptor_, pair));
    EXPECT_FALSE(descriptor_.usesInline);
    EXPECT_NE(descriptor_.attributes, descriptor_.inlineAttributes);
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor_.attributes, "b"), "[expanded]");
    EXPECT_TRUE(descriptor_.ownedValues[1]);
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor_.attributes, "f"), "6");
    EXPECT_EQ(descriptor_.attributes[12], nullptr);
}

TEST_F(AttributeDescriptorTest, AddingToTheCallersListCopiesItFirst)
{
    const char *attributes[] = {"kind", "k", nullptr};
    ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor_, attributes));
    const char *pair[] = {"name", "anonymous_1"};
    ASSERT_TRUE(QELXMLAttributeDescriptor_addAttribute(&descriptor_, pair));
    EXPECT_TRUE(descriptor_.usesInline);
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor_.attributes, "kind"), "k");
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor_.attributes, "name"), "anonymous_1");
    EXPECT_EQ(attributes[2], nullptr);
}

TEST_F(AttributeDescriptorTest, OnlyADollarFollowedByAParenthesisStartsAReference)
{
    struct Case {
        const char *value;
        bool owned;
        const char *expected;
    } const cases[] = {
        {"no dollar", false, "no dollar"},
        {"$5 and $", false, "$5 and $"},
        {"$ (QEL_XML_TEST_VALUE)", false, "$ (QEL_XML_TEST_VALUE)"},
        {"$$(QEL_XML_TEST_VALUE)", true, "$expanded"},
        {"x$(QEL_XML_TEST_VALUE)$", true, "xexpanded$"},
    };
    for (const Case &c : cases) {
        const char *attributes[] = {"kind", "k", "value", c.value, nullptr};
        QELXMLAttributeDescriptor descriptor;
        descriptor.alive = 0;
        ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor, attributes)) << c.value;
        EXPECT_EQ(descriptor.attributes == attributes, !c.owned) << c.value;
        EXPECT_STREQ(QELXMLHelper_getAttributeValue(descriptor.attributes, "value"), c.expected);
        QELXMLAttributeDescriptor_finalize(&descriptor);
        EXPECT_EQ(descriptor.attributes, nullptr);
    }
}

TEST_F(AttributeDescriptorTest, ATagWithoutAttributesTakesCleanInlineStorageForAName)
{
    /* A descriptor on the stack holds whatever was there before; only its alive marker is cleared. */
    QELXMLAttributeDescriptor descriptor;
    memset(&descriptor, 0xAB, sizeof(descriptor));
    descriptor.alive = 0;
    const char *none[] = {nullptr};
    ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor, none));
    EXPECT_EQ(descriptor.attributes, none);
    EXPECT_EQ(descriptor.ownedValues, nullptr);
    const char *pair[] = {"name", "anonymous_1"};
    ASSERT_TRUE(QELXMLAttributeDescriptor_addAttribute(&descriptor, pair));
    EXPECT_EQ(descriptor.attributes, descriptor.inlineAttributes);
    EXPECT_STREQ(descriptor.attributes[0], "name");
    EXPECT_STREQ(descriptor.attributes[1], "anonymous_1");
    EXPECT_EQ(descriptor.attributes[2], nullptr);
    EXPECT_FALSE(descriptor.ownedValues[0]);
    EXPECT_EQ(none[0], nullptr);
    QELXMLAttributeDescriptor_finalize(&descriptor);
    EXPECT_EQ(descriptor.alive, 0);
}

TEST_F(AttributeDescriptorTest, ManyAttributesWithReferencesGoToHeapArrays)
{
    std::vector<std::string> names;
    std::vector<const char *> attributes;
    for (int i = 0; i < 8; ++i) {
        names.push_back("a" + std::to_string(i));
    }
    for (int i = 0; i < 8; ++i) {
        attributes.push_back(names[i].c_str());
        attributes.push_back(i % 2 ? "$(QEL_XML_TEST_VALUE)" : "plain");
    }
    attributes.push_back(nullptr);
    ASSERT_TRUE(QELXMLAttributeDescriptor_initialize(&descriptor_, attributes.data()));
    EXPECT_FALSE(descriptor_.usesInline);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(descriptor_.attributes[2 * i + 1], i % 2 ? "expanded" : "plain");
        EXPECT_EQ(descriptor_.ownedValues[i], i % 2 ? QEL_TRUE : QEL_FALSE);
    }
}

TEST_F(AttributeDescriptorTest, AFailedExpansionFailsAndReleasesEverything)
{
    const char *attributes[] = {"a", "$(QEL_XML_TEST_UNSET_VARIABLE)", nullptr};
    EXPECT_FALSE(QELXMLAttributeDescriptor_initialize(&descriptor_, attributes));
    EXPECT_NE(descriptor_.alive, QEL_XML_ALIVE);
    EXPECT_TRUE(log_.contains("!expand environment variables"));
}

} // namespace
