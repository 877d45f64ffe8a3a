#include <string>

#include "XmlTestSupport.h"

namespace {

/* Scoped names come from documents and command lines: their length must never decide the stack depth. */
class ObjectLookupDepthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        class_ = XmlTest_newClass("node", QEL_FALSE, QEL_TRUE);
        ASSERT_NE(class_, nullptr);
        top_ = XmlTest_makeObject(class_, nullptr, "top");
        ASSERT_NE(top_, nullptr);
        lib_ = XmlTest_makeObject(class_, top_, "lib");
        ASSERT_TRUE(QELXMLObject_addChild(top_, lib_));
        profile_ = XmlTest_makeObject(class_, lib_, "p");
        ASSERT_TRUE(QELXMLObject_addChild(lib_, profile_));
    }
    void TearDown() override
    {
        XmlTest_deleteObject(top_);
        QELXMLExtensionClass_delete(class_);
    }

    QELXMLExtensionClass *class_ = nullptr;
    QELXMLObject *top_ = nullptr;
    QELXMLObject *lib_ = nullptr;
    QELXMLObject *profile_ = nullptr;
};

TEST_F(ObjectLookupDepthTest, LongRunsOfLeadingSeparatorsAllMeanTheRoot)
{
    std::string separators;
    for (int i = 0; i < 500000; ++i) {
        separators += "::";
    }
    struct Case {
        std::string name;
        QELXMLObject *expected;
    } const cases[] = {
        {separators + "lib::p", profile_},
        {separators + "top::lib", lib_},
        {separators + "lib::" + separators + "p", nullptr},
        {separators, nullptr},
        {"::::lib::p", profile_},
    };
    for (const Case &c : cases) {
        for (QELXMLObject *from : {top_, profile_}) {
            EXPECT_EQ(QELXMLObject_lookup(from, c.name.c_str()), c.expected) << c.name.substr(c.name.size() - 10);
        }
    }
}

}  // namespace
