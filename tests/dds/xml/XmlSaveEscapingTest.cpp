#include "ParserHarness.h"

#include "dds/qos/SaveContext.h"
#include "dds/xml/Dds.h"

namespace {

using XmlSaveEscaping = ParserHarness;

struct EscapedName {
    const char *written; /* as it stands in the attribute of the document */
    const char *name;    /* the name it gives */
};

/* Whatever characters a name holds, the saved tree reads back to the same name. */
TEST_F(XmlSaveEscaping, SavedNamesReadBackUnchanged)
{
    static const EscapedName names[] = {
        {"a&quot;b", "a\"b"},
        {"a'b", "a'b"},
        {"a&amp;b", "a&b"},
        {"a&lt;b&gt;c", "a<b>c"},
        {"x&amp;amp;", "x&amp;"},
        /* Written as they are, these would read back as blanks. */
        {"a&#10;b", "a\nb"},
        {"a&#9;b", "a\tb"},
        {"a&#13;b", "a\rb"},
    };
    for (const EscapedName &n : names) {
        DDS_XMLParser_freeDOM(parser_, root_);
        root_ = nullptr;
        ASSERT_TRUE(parseString(std::string("<dds><qos_library name=\"") + n.written + "\"/></dds>"))
            << n.written << LogCapture::text();
        ASSERT_NE(nullptr, DDS_XMLObject_get_first_child(root_));
        ASSERT_STREQ(n.name, DDS_XMLObject_get_name(DDS_XMLObject_get_first_child(root_)));

        char buffer[1024] = {};
        QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        context.buffer = buffer;
        context.size = sizeof(buffer);
        DDS_XMLObject_save(root_, &context);
        ASSERT_EQ(0, context.error) << n.written;

        DDS_XMLParser *again = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, again);
        const char *pieces[] = {buffer};
        DDS_XMLObject *reread = DDS_XMLParser_parse_from_string(again, nullptr, 0, pieces, 1, nullptr);
        ASSERT_NE(nullptr, reread) << buffer << LogCapture::text();
        ASSERT_NE(nullptr, DDS_XMLObject_get_first_child(reread)) << buffer;
        EXPECT_STREQ(n.name, DDS_XMLObject_get_name(DDS_XMLObject_get_first_child(reread))) << buffer;
        DDS_XMLParser_freeDOM(again, reread);
        DDS_XMLParser_delete(again);
    }
}

}  // namespace
