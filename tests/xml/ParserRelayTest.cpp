#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "XmlTestSupport.h"

namespace parser_relay_test {

const char *const kDtd[] = {
    "<!ELEMENT root (lib | item | probe)*>\n"
    "<!ATTLIST root name CDATA #IMPLIED>\n"
    "<!ELEMENT lib (item)*>\n"
    "<!ATTLIST lib name CDATA #REQUIRED>\n"
    "<!ATTLIST lib note CDATA #IMPLIED>\n"
    "<!ELEMENT item (#PCDATA)>\n"
    "<!ATTLIST item name CDATA #IMPLIED>\n"
    "<!ELEMENT probe EMPTY>\n",
};

/* Whether the handlers of each <probe> ran on relayed events. */
std::vector<bool> &probeSawRelay()
{
    static std::vector<bool> seen;
    return seen;
}

QELXMLObject *probeNew(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                       QELXMLContext *context)
{
    probeSawRelay().push_back(context->relayedPlace != nullptr);
    return XmlTest_newObject(extensionClass, parent, attributes, context);
}

/* `count` libraries of one item each, one per line, the `at`-th replaced by `odd`. */
std::string libraries(int count, int at = -1, const std::string &odd = "", const char *newline = "\n")
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i == at) {
            text += odd;
        } else {
            text += "<lib name='l" + std::to_string(i) + "'><item name='i'>text " + std::to_string(i) + "</item></lib>";
        }
        text += newline;
    }
    return text;
}

std::string document(const std::string &body, const std::string &prolog = "")
{
    return "<?xml version='1.0'?>\n" + prolog + "<root name='r'>\n" + body + "</root>\n";
}

std::string firstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return "\nfirst difference at " + std::to_string(i) + ":\n" + a[i].substr(0, 200) + "\n" +
                   b[i].substr(0, 200);
        }
    }
    return "";
}

class ParserRelayTest : public XmlParserFixture {
protected:
    void SetUp() override
    {
        XmlParserFixture::SetUp();
        QELXMLExtensionClass *probe =
            QELXMLExtensionClass_new("probe", nullptr, QEL_FALSE, QEL_FALSE, XmlTest_onStartTag, XmlTest_onEndTag,
                                     probeNew, XmlTest_deleteObject, nullptr);
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, probe));
        classes_.push_back(probe);
        char pattern[] = "/tmp/qel_relay_XXXXXX";
        int descriptor = mkstemp(pattern);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        path_ = pattern;
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        XmlParserFixture::TearDown();
    }

    /* Everything a parse shows its caller. */
    struct Outcome {
        bool parsed;
        int32_t state;
        std::vector<std::string> events;
        std::string log;
        bool operator==(const Outcome &other) const
        {
            return parsed == other.parsed && state == other.state && events == other.events && log == other.log;
        }
    };

    Outcome parseFile(const std::string &bytes, int64_t relayFrom, bool validated)
    {
        FILE *file = fopen(path_.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            fclose(file);
        }
        parser_.relayMinimumLength = relayFrom;
        XmlTest_events().clear();
        XmlLogCapture::text().clear();
        probeSawRelay().clear();
        parser_.anonymousCounter = 0; /* unnamed elements are named by it */
        QELXMLObject *root = QELXMLParser_parseFromFile(&parser_, validated ? kDtd : nullptr, validated ? 1 : 0,
                                                        path_.c_str(), nullptr, nullptr);
        /* Events name unnamed objects by address, which differs from one parse to the next. */
        static const std::regex address("0x[0-9a-f]+");
        std::vector<std::string> events;
        for (const std::string &event : XmlTest_events()) {
            events.push_back(std::regex_replace(event, address, "0x"));
        }
        Outcome outcome{root != nullptr, parser_.context.state, events, XmlLogCapture::text()};
        freeTree(root);
        return outcome;
    }

    std::string path_;
};

/*
 * Every document ends the same whether expat calls the handlers or relays
 * its events to them: the same events, messages, line numbers and result,
 * also when a handler fails and expat has already read far beyond.
 */
TEST_F(ParserRelayTest, RelayedParsesEndAsDirectOnes)
{
    const std::string longText(QEL_XML_PARSER_TEXT_MAX_LENGTH, 'x');
    const std::string longValue(200 * 1024, 'v');
    struct Case {
        const char *what;
        std::string bytes;
        bool validated;
        bool parses;
    } const cases[] = {
        {"valid, the blocks in flight filled many times over", document(libraries(20000)), true, true},
        {"valid, not validated", document(libraries(4000)), false, true},
        {"CR LF line ends", document(libraries(500, -1, "", "\r\n")), true, true},
        {"CR line ends, then a bad tag", document(libraries(500, 300, "<bad/>", "\r")), true, false},
        /* expat reads on to the end of the 2048-byte piece a failing event lies in, and reports its own errors there. */
        {"bad tag, expat error in the same piece",
         document(libraries(5) + "<bad/>\n" + libraries(4) + "<lib name='x'></item>\n" + libraries(3000)), true, false},
        {"bad tag, expat error in the next piece",
         document(libraries(5) + "<bad/>\n" + libraries(60) + "<lib name='x'></item>\n" + libraries(3000)), true,
         false},
        {"bad tag, expat error far beyond", document(libraries(3000, 5, "<bad/>")) + "</extra>", true, false},
        {"bad tag in the last piece", document(libraries(3000, 2999, "<bad/>")), true, false},
        {"expat error with no handler failure", document(libraries(3000, 1500, "<lib name='m'></item>")), true, false},
        {"required attribute missing", document(libraries(3000, 2000, "<lib/>")), true, false},
        {"text of the longest length", document(libraries(100, 50, "<item>" + longText + "</item>")), false, true},
        {"text one byte too long", document(libraries(100, 50, "<item>" + longText + "y</item>")), false, false},
        {"a start tag larger than a block", document(libraries(100, 50, "<lib name='n' note='" + longValue + "'/>")),
         true, true},
        {"line number instructions",
         document(libraries(2000, 1000, "<?qel-linenumber 5000?>") + libraries(10, 5, "<bad/>")), true, false},
        {"line numbers reset",
         document("<?qel-linenumber 10?>\n" + libraries(2000, 1000, "<?qel-linenumber END-OF-XML-FRAGMENT?>") +
                  "<bad/>\n"),
         true, false},
        {"internal subset and an entity",
         document(libraries(2000, 7, "<item>&e;</item>"), "<!DOCTYPE root [ <!ENTITY e 'expanded'> ]>\n"), true, true},
        /* An entity's text is expat's own, not the document's: it crosses in pieces of bounded size. */
        {"an entity's text longer than a relayed piece",
         document(libraries(2000, 7, "<item>&e;</item>"),
                  "<!DOCTYPE root [ <!ENTITY e '" + std::string(QEL_XML_PARSER_TEXT_MAX_LENGTH, 'e') + "'> ]>\n"),
         true, true},
        {"a DTD file that cannot be read", document(libraries(2000), "<!DOCTYPE root SYSTEM '/nonexistent/qel.dtd'>\n"),
         true, false},
        {"no element", std::string(100000, ' '), false, false},
        {"byte order mark", "\xEF\xBB\xBF" + document(libraries(1000, 500, "<bad/>")), true, false},
        /* expat hands converted text over from a buffer of its own, not from the document. */
        {"ISO-8859-1 text",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root>\n" +
             libraries(1000, 500, "<lib name='\xE9'><item>caf\xE9 cr\xE8me</item></lib>") + "<bad/></root>\n",
         true, false},
        {"probes", document(libraries(2000, 3, "<probe/>")), false, true},
    };
    for (const Case &c : cases) {
        Outcome direct = parseFile(c.bytes, INT64_MAX, c.validated);
        Outcome relayed = parseFile(c.bytes, 0, c.validated);
        EXPECT_EQ(direct.parsed, c.parses) << c.what << "\n" << direct.log;
        EXPECT_TRUE(direct == relayed) << c.what << "\ndirect:\n"
                                       << direct.log << "\nrelayed:\n"
                                       << relayed.log << "\nevents " << direct.events.size() << " / "
                                       << relayed.events.size() << firstDifference(direct.events, relayed.events);
        if (!c.parses) {
            EXPECT_FALSE(direct.log.empty()) << c.what;
        }
    }
}

/* Only files from the parser's threshold up go through another thread; UTF-16 ones never do. */
TEST_F(ParserRelayTest, OnlyLargeSingleByteFilesAreRelayed)
{
    const std::string small = document("<probe/>\n");
    const std::string large = document("<probe/>\n" + libraries(100));
    std::string utf16 = {'\xff', '\xfe'};
    for (char c : large) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        const std::string *bytes;
        bool relayed;
    } const cases[] = {{&small, false}, {&large, true}, {&utf16, false}};
    for (const Case &c : cases) {
        Outcome outcome = parseFile(*c.bytes, (int64_t)small.size() + 1, false);
        EXPECT_TRUE(outcome.parsed) << outcome.log;
        ASSERT_EQ(probeSawRelay().size(), 1u);
        EXPECT_EQ(probeSawRelay()[0], c.relayed) << c.bytes->size();
    }
    /* The place of a relayed event is gone once the parse ends. */
    EXPECT_EQ(parser_.context.relayedPlace, nullptr);
}

} // namespace parser_relay_test
