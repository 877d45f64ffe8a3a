#include <algorithm>
#include <string>

#include "XmlTestSupport.h"
#include "xml/ObjectIndex.h"

namespace {

using Events = std::vector<std::string>;

/* Builds a recorded event stream: S(tag, {name, value...}), T(text), E(tag). */
struct Stream {
    std::string bytes;
    Stream &S(const std::string &tag, std::initializer_list<std::string> attributes = {})
    {
        bytes += 'S' + tag + '\0';
        bool isName = true;
        for (const std::string &part : attributes) {
            bytes += (isName ? "A" : "") + part + '\0';
            isName = !isName;
        }
        return *this;
    }
    Stream &T(const std::string &text)
    {
        bytes += 'T' + text + '\0';
        return *this;
    }
    Stream &E(const std::string &tag)
    {
        bytes += 'E' + tag + '\0';
        return *this;
    }
};

class ParserEventsTest : public XmlParserFixture {
protected:
    QELXMLObject *replay(const std::string &bytes, QELXMLObject *root = nullptr)
    {
        XmlTest_events().clear();
        /* The stream's own terminator, as a compiled-in array has. */
        kept_ = bytes;
        return QELXMLParser_parseFromEvents(&parser_, kept_.c_str(), kept_.size(), root, nullptr);
    }
    std::string kept_;
};

TEST_F(ParserEventsTest, ReplayRunsTheHandlersAsTheTextParseDoes)
{
    const std::string document = "<root name='r'>\n"
                                 "  <item name='a'> text of a <inner>  inner text </inner> after inner </item>\n"
                                 "  <lib name='l'/>\n"
                                 "</root>\n";
    QELXMLObject *parsed = parseString(document);
    ASSERT_NE(parsed, nullptr);
    Events fromText = XmlTest_events();
    freeTree(parsed);

    Stream stream;
    stream.S("root", {"name", "r"})
        .S("item", {"name", "a"})
        .T(" text of a ")
        .S("inner")
        .T("  inner text ")
        .E("inner")
        .T(" after inner ")
        .E("item")
        .S("lib", {"name", "l"})
        .E("lib")
        .E("root");
    QELXMLObject *replayed = replay(stream.bytes);
    ASSERT_NE(replayed, nullptr);
    EXPECT_EQ(XmlTest_events(), fromText);
    EXPECT_EQ(parser_.context.state, QEL_XML_PARSE_STATE_SUCCEEDED);
    freeTree(replayed);
}

TEST_F(ParserEventsTest, ReplayContinuesAnEarlierTree)
{
    QELXMLObject *root = parseString("<dds><lib name='l'><item name='a'/></lib></dds>");
    ASSERT_NE(root, nullptr);
    Stream stream;
    stream.S("dds").S("lib", {"name", "l"}).S("item", {"name", "b"}).E("item").E("lib").E("dds");
    ASSERT_EQ(replay(stream.bytes, root), root);
    QELXMLObject *library = QELXMLObject_findChildByName(root, "l");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(QELXMLObject_findChildByName(library, "a"), nullptr);
    EXPECT_NE(QELXMLObject_findChildByName(library, "b"), nullptr);
    freeTree(root);
}

TEST_F(ParserEventsTest, AFailingHandlerFailsTheReplayAndFreesWhatItMade)
{
    Stream notRoot;
    notRoot.S("item", {"name", "a"}).E("item");
    EXPECT_EQ(replay(notRoot.bytes), nullptr);
    EXPECT_TRUE(log_.contains("Unexpected root tag"));

    Stream unmanaged;
    unmanaged.S("unknown").E("unknown");
    EXPECT_EQ(replay(unmanaged.bytes), nullptr);
    EXPECT_TRUE(log_.contains("there is no extension class to manage the root object"));

    /* A failure deep in the tree (a variable reference left open) deletes the tree begun. */
    Stream deep;
    deep.S("root", {"name", "r"}).S("item", {"name", "a"}).T("$(UNCLOSED").E("item").E("root");
    EXPECT_EQ(replay(deep.bytes), nullptr);
    EXPECT_TRUE(log_.contains("error expanding environment variable"));
    const Events &events = XmlTest_events();
    EXPECT_NE(std::find(events.begin(), events.end(), "delete r"), events.end());
}

TEST_F(ParserEventsTest, MalformedStreamsAreRefusedWithoutReadingPastThem)
{
    Stream valid;
    valid.S("root", {"name", "r"}).E("root");
    std::string tooManyAttributes = "Sroot";
    tooManyAttributes += '\0';
    for (int i = 0; i < 40; ++i) {
        tooManyAttributes += "Aa" + std::to_string(i) + '\0' + "v" + '\0';
    }
    tooManyAttributes += "Eroot";
    tooManyAttributes += '\0';
    const struct {
        const char *name;
        std::string bytes;
        size_t length; /* bytes handed over; npos: all */
    } cases[] = {
        {"unknown kind", std::string("Xroot") + '\0', std::string::npos},
        {"string running past the length", valid.bytes, valid.bytes.size() - 1},
        {"attribute value running past the length", std::string("Sroot") + '\0' + "Aname" + '\0' + "r",
         std::string::npos},
        {"too many attributes", tooManyAttributes, std::string::npos},
        {"text longer than an element's text",
         std::string("T") + std::string(QEL_XML_PARSER_TEXT_MAX_LENGTH + 1, 'x') + '\0', std::string::npos},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        XmlLogCapture::text().clear();
        kept_ = row.bytes;
        size_t length = row.length == std::string::npos ? kept_.size() : row.length;
        EXPECT_EQ(QELXMLParser_parseFromEvents(&parser_, kept_.c_str(), length, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log_.contains("error replaying XML events"));
    }
    /* The parser is left fit for the next document. */
    QELXMLObject *root = replay(valid.bytes);
    ASSERT_NE(root, nullptr);
    freeTree(root);
}

} /* namespace */
