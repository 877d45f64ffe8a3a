#include "XmlTestSupport.h"

namespace {

TEST(ExtensionClassTest, ANewClassOwnsACopyOfItsTagAndKeepsItsHandlers)
{
    char tag[] = "qos_profile";
    int userData = 7;
    QELXMLExtensionClass *extensionClass =
        QELXMLExtensionClass_new(tag, &userData, QEL_TRUE, QEL_FALSE, XmlTest_onStartTag, nullptr, XmlTest_newObject,
                                 XmlTest_deleteObject, nullptr);
    ASSERT_NE(extensionClass, nullptr);
    tag[0] = 'X';
    EXPECT_STREQ(extensionClass->tag, "qos_profile");
    EXPECT_EQ(extensionClass->alive, QEL_XML_ALIVE);
    EXPECT_EQ(extensionClass->userData, &userData);
    EXPECT_TRUE(extensionClass->reopen);
    EXPECT_FALSE(extensionClass->root);
    EXPECT_EQ(extensionClass->onStartTag, XmlTest_onStartTag);
    EXPECT_EQ(extensionClass->onEndTag, nullptr);

    /* A live class is left as it is. */
    EXPECT_TRUE(QELXMLExtensionClass_initialize(extensionClass, "other", nullptr, QEL_FALSE, QEL_TRUE, nullptr,
                                                nullptr, XmlTest_newObject, XmlTest_deleteObject, nullptr));
    EXPECT_STREQ(extensionClass->tag, "qos_profile");
    QELXMLExtensionClass_delete(extensionClass);
}

TEST(ExtensionClassTest, TagsCompareByteWise)
{
    QELXMLExtensionClass *a = XmlTest_newClass("a", QEL_FALSE, QEL_FALSE);
    QELXMLExtensionClass *upper = XmlTest_newClass("B", QEL_FALSE, QEL_FALSE);
    QELXMLExtensionClass *b = XmlTest_newClass("b", QEL_FALSE, QEL_FALSE);
    EXPECT_LT(QELXMLExtensionClass_compareTag(a, b), 0);
    EXPECT_GT(QELXMLExtensionClass_compareTag(b, a), 0);
    EXPECT_LT(QELXMLExtensionClass_compareTag(upper, a), 0);
    EXPECT_EQ(QELXMLExtensionClass_compareTag(a, a), 0);
    for (QELXMLExtensionClass *extensionClass : {a, upper, b}) {
        QELXMLExtensionClass_delete(extensionClass);
    }
}

} // namespace
