#include "ParserHarness.h"

#include "dds/qos/SaveContext.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Library.h"

namespace {

class XmlSave : public ParserHarness {
protected:
    std::string save(DDS_XMLObject *object)
    {
        char buffer[1024] = {};
        QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        context.buffer = buffer;
        context.size = sizeof(buffer);
        DDS_XMLObject_save(object, &context);
        return buffer;
    }
};

TEST_F(XmlSave, TheTreeIsWrittenWithoutTheShippedLibraries)
{
    ASSERT_TRUE(parseString("<dds>"
                            "<qos_library name=\"ZazorozAriDad\"/>"
                            "<qos_library name=\"ZazorozAriDadExp\"/>"
                            "<qos_library name=\"zazorozaridad\"/>"
                            "<qos_library name=\"a&lt;b\"/>"
                            "<domain_library name=\"D\"><domain name=\"d\"/></domain_library>"
                            "</dds>"))
        << LogCapture::text();
    EXPECT_EQ("<dds xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "    <qos_library name=\"zazorozaridad\">\n"
              "    </qos_library>\n"
              "    <qos_library name=\"a&lt;b\">\n"
              "    </qos_library>\n"
              "</dds>\n",
              save(root_));
}

TEST_F(XmlSave, BuiltinLibraryNamesAreExact)
{
    EXPECT_TRUE(DDS_XMLQosLibrary_is_builtin("ZazorozAriDad"));
    EXPECT_TRUE(DDS_XMLQosLibrary_is_builtin("ZazorozAriDadExp"));
    EXPECT_FALSE(DDS_XMLQosLibrary_is_builtin("zazorozaridad"));
    EXPECT_FALSE(DDS_XMLQosLibrary_is_builtin("ZazorozAriDadExp2"));
}

TEST_F(XmlSave, NothingIsWrittenOnceTheContextFailed)
{
    ASSERT_TRUE(parseString("<dds><qos_library name=\"L\"/></dds>"));
    char buffer[64] = {};
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof(buffer);
    context.error = 1;
    DDS_XMLObject_save(root_, &context);
    EXPECT_EQ(0u, context.count);
}

TEST_F(XmlSave, TheBaseNameIsTheBaseWithoutLeadingColons)
{
    ASSERT_TRUE(parseString("<dds><qos_library name=\"L\"><qos_profile name=\"A\"/>"
                            "<qos_profile name=\"B\" base_name=\"A\"/></qos_library></dds>"));
    EXPECT_STREQ("L::A", DDS_XMLHelper_get_base_name(find("L::B")));
    EXPECT_EQ(nullptr, DDS_XMLHelper_get_base_name(find("L::A")));
}

TEST(XmlSaveChecks, NullArguments)
{
    LogCapture log;
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    DDS_XMLObject_save(nullptr, &context);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    QELXMLObject object = {};
    DDS_XMLObject_save_children(&object, nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: dst\n"));
}

} // namespace
