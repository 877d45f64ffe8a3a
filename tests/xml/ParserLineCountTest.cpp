#include <expat.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "XmlTestSupport.h"
#include "support/TempPath.h"

namespace {

/* The line of every start tag below the root and of every end tag, as a handler asks for it. */
std::vector<int> &seenLines()
{
    static std::vector<int> lines;
    return lines;
}

void recordStart(QELXMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    (void)object;
    (void)attributes;
    seenLines().push_back(QELXMLContext_getCurrentLineNumber(context));
    if (strcmp(tag, "fail") == 0) {
        context->error = 1;
    }
}

void recordEnd(QELXMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    (void)object;
    (void)tag;
    (void)text;
    seenLines().push_back(QELXMLContext_getCurrentLineNumber(context));
}

/* expat's own numbers for the same tags: the document in one call, nothing else asked. */
struct ExpatLines {
    XML_Parser parser;
    int depth;
    std::vector<int> lines;
};

void expatStart(void *userData, const char *, const char **)
{
    ExpatLines *self = (ExpatLines *)userData;
    if (self->depth++ > 0) {
        self->lines.push_back((int)XML_GetCurrentLineNumber(self->parser));
    }
}

void expatEnd(void *userData, const char *)
{
    ExpatLines *self = (ExpatLines *)userData;
    --self->depth; /* the root's own end reaches its handler too */
    self->lines.push_back((int)XML_GetCurrentLineNumber(self->parser));
}

std::vector<int> expatLines(const std::string &document)
{
    ExpatLines lines{XML_ParserCreate(nullptr), 0, {}};
    XML_SetUserData(lines.parser, &lines);
    XML_SetElementHandler(lines.parser, expatStart, expatEnd);
    EXPECT_EQ(XML_Parse(lines.parser, document.data(), (int)document.size(), XML_TRUE), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(lines.parser));
    XML_ParserFree(lines.parser);
    return lines.lines;
}

/* Each character as UTF-16 little endian, after a byte order mark. */
std::string utf16(const std::string &ascii)
{
    std::string out("\xff\xfe", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class ParserLineCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seenLines().clear();
        ASSERT_TRUE(QELXMLParser_initialize(&parser_));
        class_ = QELXMLExtensionClass_new("doc", nullptr, QEL_FALSE, QEL_TRUE, recordStart, recordEnd,
                                          XmlTest_newObject, XmlTest_deleteObject, nullptr);
        ASSERT_NE(class_, nullptr);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, class_));
        path_ = testTempPath("line_count.xml");
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        QELXMLParser_unregisterExtensionClass(&parser_, "doc");
        QELXMLExtensionClass_delete(class_);
        QELXMLParser_finalize(&parser_);
    }

    void writeFile(const std::string &path, const std::string &bytes)
    {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        fclose(file);
    }

    /* Parses the file, returning the lines the handlers saw; NULL root fails the test. */
    std::vector<int> linesOfFile(const std::string &path)
    {
        seenLines().clear();
        QELXMLObject *root = QELXMLParser_parseFromFile(&parser_, nullptr, 0, path.c_str(), nullptr, nullptr);
        EXPECT_NE(root, nullptr);
        if (root != nullptr) {
            QELXMLParser_freeDOM(&parser_, root);
        }
        return seenLines();
    }

    std::vector<int> linesOfPieces(const std::vector<std::string> &pieces)
    {
        seenLines().clear();
        std::vector<const char *> texts;
        for (const std::string &piece : pieces) {
            texts.push_back(piece.c_str());
        }
        QELXMLObject *root =
            QELXMLParser_parseFromString(&parser_, nullptr, 0, texts.data(), (int)texts.size(), nullptr, nullptr);
        EXPECT_NE(root, nullptr);
        if (root != nullptr) {
            QELXMLParser_freeDOM(&parser_, root);
        }
        return seenLines();
    }

    QELXMLParser parser_{};
    QELXMLExtensionClass *class_ = nullptr;
    std::string path_;
    XmlLogCapture log_;
};

struct LineCase {
    const char *name;
    std::string document;
};

/* Documents whose line ends, encodings and long tokens a count of our own could get wrong. */
std::vector<LineCase> lineCases()
{
    std::string longText(5000, 'x');
    std::string manyLines;
    for (int i = 0; i < 700; ++i) {
        manyLines += "<a>" + std::to_string(i) + "</a>" + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    }
    return {
        {"LF", "<doc>\n<a>\n</a>\n\n<b x='1'\n y='2'/>\n</doc>\n"},
        {"CRLF", "<doc>\r\n<a>\r\n</a>\r\n\r\n<b x='1'\r\n y='2'/>\r\n</doc>\r\n"},
        {"lone CR", "<doc>\r<a>\r</a>\r\r<b x='1'\r y='2'/>\r</doc>\r"},
        {"mixed ends", "<?xml version='1.0'?>\r\n\r<doc>\r\r\n<a>\n\r</a>\r<b>\n\n\r\r\n</b></doc>"},
        {"UTF-8 with a BOM", "\xef\xbb\xbf<doc>\n<a>\xc3\xa9\n\xe2\x82\xac</a>\r\n<b>\xf0\x9f\x98\x80</b>\n</doc>"},
        {"Latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<doc>\r\n<a>\xe9\r\xe8</a>\n<b/></doc>"},
        {"UTF-16", utf16("<doc>\n<a>\r\n</a>\r<b>\xe9</b>\n</doc>")},
        {"UTF-16 declared", utf16("<?xml version='1.0' encoding='UTF-16'?>\r\n<doc>\n<a/>\r</doc>")},
        {"comments, CDATA and instructions over lines",
         "<doc>\n<!-- a\r\nb\rc\n-->\n<a><![CDATA[x\r\ny\rz\n]]></a>\r\n<?pi one\r\ntwo?>\n<b/></doc>"},
        {"an internal DTD subset over lines", "<?xml version='1.0'?>\n<!DOCTYPE doc [\r\n<!ELEMENT doc "
                                              "ANY>\r\n<!ATTLIST doc\n x CDATA '1'>\r]>\n<doc>\n<a/>\n</doc>"},
        {"tokens longer than a chunk", "<doc>\n<a title='" + longText + "\n" + longText + "'>\r\n" + longText +
                                           "\n</a>\n<!--" + longText + "\r\n-->\n<b/></doc>"},
        {"many chunks of mixed ends", "<doc>\n" + manyLines + "</doc>\n"},
    };
}

TEST_F(ParserLineCountTest, EveryTagOfAFileIsOnExpatsLine)
{
    for (const LineCase &c : lineCases()) {
        writeFile(path_, c.document);
        std::vector<int> expected = expatLines(c.document);
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(linesOfFile(path_), expected) << c.name;
    }
}

/* Strings split anywhere, between a CR and its LF too, are one document. */
TEST_F(ParserLineCountTest, EveryTagOfStringPiecesIsOnExpatsLine)
{
    for (const LineCase &c : lineCases()) {
        if (c.document.find('\0') != std::string::npos) {
            continue; /* a string cannot hold UTF-16 */
        }
        std::vector<int> expected = expatLines(c.document);
        for (size_t step : {(size_t)1, (size_t)7, c.document.size()}) {
            std::vector<std::string> pieces;
            for (size_t at = 0; at < c.document.size(); at += step) {
                pieces.push_back(c.document.substr(at, step));
            }
            EXPECT_EQ(linesOfPieces(pieces), expected) << c.name << ", pieces of " << step;
        }
    }
}

/* The expat line of a document's error, as an error message names it. */
int expatErrorLine(const std::string &document)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    EXPECT_EQ(XML_Parse(parser, document.data(), (int)document.size(), XML_TRUE), XML_STATUS_ERROR);
    int line = (int)XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);
    return line;
}

/* Over a document of some megabytes, the lines of its tags and of an error at its end are expat's. */
TEST_F(ParserLineCountTest, LinesOfALargeFileAndOfItsErrorAreExpats)
{
    /* An element open across most of the document. */
    std::string document = "<doc>\n";
    for (int i = 0; i < 200000; ++i) {
        if (i == 50000) {
            document += "<b name='open across pages'>\n";
        }
        document += "<a>" + std::to_string(i) + (i % 2 == 0 ? "</a>\r\n" : "</a>\r");
    }
    document += "</b>\n";
    writeFile(path_, document + "</doc>\n");
    EXPECT_EQ(linesOfFile(path_), expatLines(document + "</doc>\n"));

    std::string broken = document + "<b x='1' x='2'/></doc>\n";
    writeFile(path_, broken);
    XmlLogCapture::text().clear();
    EXPECT_EQ(QELXMLParser_parseFromFile(&parser_, nullptr, 0, path_.c_str(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(
        log_.contains("Parse error at line " + std::to_string(expatErrorLine(broken)) + ": duplicate attribute"))
        << XmlLogCapture::text().substr(0, 300);
}

/* A file without a size (a pipe) is read in chunks: lines are still expat's. */
TEST_F(ParserLineCountTest, EveryTagOfAPipeIsOnExpatsLine)
{
    std::string fifo = path_ + ".fifo";
    for (const LineCase &c : lineCases()) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&]() { writeFile(fifo, c.document); });
        std::vector<int> lines = linesOfFile(fifo);
        writer.join();
        unlink(fifo.c_str());
        EXPECT_EQ(lines, expatLines(c.document)) << c.name;
    }
}

/* The "qel-linenumber" instruction shifts the counted lines as it shifted expat's. */
TEST_F(ParserLineCountTest, TheLineInstructionShiftsTheCountedLines)
{
    writeFile(path_, "<doc>\r\n<a/>\r\n<?qel-linenumber 100?>\r\n<b/>\r<c/>\n</doc>");
    EXPECT_EQ(linesOfFile(path_), (std::vector<int>{2, 2, 100, 100, 101, 101, 102}));
}

struct FailureCase {
    const char *name;
    std::vector<std::string> pieces; /* one piece: a file */
    const char *expatError;          /* expat's error that is still reported after the failure, or NULL */
};

/* Padding that keeps what follows it out of the first chunk of a file. */
std::string padding(size_t length)
{
    return "<!--" + std::string(length - 7, ' ') + "-->";
}

/*
 * After a handler fails, expat's own errors are reported as far as the piece
 * of the document holding the failure reaches (a chunk of a file, a string),
 * and no further, however the document is given to expat.
 */
TEST_F(ParserLineCountTest, AfterAFailureExpatReportsOnlyTheErrorsOfItsPiece)
{
    const std::string opening = "<doc><fail/>";
    const std::string duplicate = "<a x='1' x='2'/></doc>";
    const FailureCase cases[] = {
        {"file, error in the chunk of the failure", {opening + duplicate}, "duplicate attribute"},
        {"file, error in a later chunk", {opening + padding(3000) + duplicate}, nullptr},
        {"file, unclosed in its last chunk", {opening}, "no element found"},
        {"file of whole chunks, unclosed", {opening + padding(2048 - opening.size())}, nullptr},
        {"file, token across the chunk end", {opening + padding(2040 - opening.size()) + duplicate}, nullptr},
        {"string, error in the piece of the failure", {opening + duplicate, "<!-- -->"}, "duplicate attribute"},
        {"string, error in a later piece", {opening, duplicate}, nullptr},
        {"string, unclosed in the last piece", {"<doc>", opening}, "no element found"},
        {"string, unclosed before an empty last piece", {opening, ""}, nullptr},
    };
    for (const FailureCase &c : cases) {
        XmlLogCapture::text().clear();
        QELXMLObject *root = nullptr;
        if (c.pieces.size() == 1 && strncmp(c.name, "file", 4) == 0) {
            writeFile(path_, c.pieces[0]);
            root = QELXMLParser_parseFromFile(&parser_, nullptr, 0, path_.c_str(), nullptr, nullptr);
        } else {
            std::vector<const char *> texts;
            for (const std::string &piece : c.pieces) {
                texts.push_back(piece.c_str());
            }
            root =
                QELXMLParser_parseFromString(&parser_, nullptr, 0, texts.data(), (int)texts.size(), nullptr, nullptr);
        }
        EXPECT_EQ(root, nullptr) << c.name;
        bool expatReported = log_.contains("duplicate attribute") || log_.contains("no element found");
        if (c.expatError != nullptr) {
            EXPECT_TRUE(log_.contains(c.expatError)) << c.name << ": " << XmlLogCapture::text();
        } else {
            EXPECT_FALSE(expatReported) << c.name << ": " << XmlLogCapture::text();
        }
    }
}

} // namespace
