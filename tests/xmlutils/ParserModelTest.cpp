#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include "XmlUtilsModel.h"
#include "xmlutils/XmlUtilsTestSupport.h"

static QELBool XmlModel_parsePieces(QELXMLUTILSObject **root, const std::vector<std::string> &pieces)
{
    std::vector<const char *> texts;
    for (const std::string &piece : pieces) {
        texts.push_back(piece.c_str());
    }
    return QELXMLUTILSParser_parseStringArray(root, texts.data(), (int)texts.size());
}

static void XmlModel_silentError(void *, const char *, ...) {}

/* The parser's own complaints about the malformed texts given on purpose stay off the test output. */
class XmlModelQuietParser {
public:
    XmlModelQuietParser() { xmlSetGenericErrorFunc(nullptr, XmlModel_silentError); }
    ~XmlModelQuietParser() { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

/* Random documents, cut into pieces, against libxml2's own tree and the duplicate-name rule. */
TEST(ParserModel, RandomDocumentsGiveTheTreeLibxmlBuilds)
{
    std::mt19937 random(20261231u);
    XmlModelOptions options;
    options.duplicateChance = 0.04;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        options.rootTag = round % 2 == 0 ? "dds" : "r";
        XmlModelDocument document = XmlModel_generate(random, options);
        ASSERT_TRUE(XmlModel_fillTextsFromLibxml(&document)) << "round " << round;
        std::vector<std::string> pieces = XmlModel_split(random, document.text);
        XmlUtilsLogCapture log;
        QELXMLUTILSObject *root = nullptr;
        QELBool parsed = XmlModel_parsePieces(&root, pieces);
        if (document.duplicate) {
            ++refused;
            EXPECT_FALSE(parsed) << document.text;
            EXPECT_EQ(root, nullptr);
            std::string expected = "line=" + std::to_string(document.duplicateLine) +
                                   ": an element with name=" + document.duplicateName + " already exists\n";
            EXPECT_NE(XmlUtilsLogCapture::text().find(expected), std::string::npos)
                << XmlUtilsLogCapture::text() << document.text;
            EXPECT_NE(XmlUtilsLogCapture::text().find("(reason=42)"), std::string::npos) << XmlUtilsLogCapture::text();
            continue;
        }
        ASSERT_TRUE(parsed) << XmlUtilsLogCapture::text() << document.text;
        EXPECT_EQ(XmlUtilsLogCapture::text(), "");
        XmlModel_checkTree(root, document.root);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << ":\n" << document.text;
            QELXMLUTILSObject_deleteNode(root);
            return;
        }
        QELXMLUTILSObject_deleteNode(root);
    }
    EXPECT_GT(refused, 10);
}

/* Merging appends copies of the added root's top-level elements, bracketed by file-path instructions. */
TEST(ParserMergeModel, RandomMergesAppendCopiesOfTopLevelElements)
{
    std::mt19937 random(7031u);
    XmlModelQuietParser quiet;
    XmlModelOptions options;
    options.maxDepth = 3;
    for (int round = 0; round < 40; ++round) {
        XmlModelDocument base = XmlModel_generate(random, options);
        ASSERT_TRUE(XmlModel_fillTextsFromLibxml(&base));
        XmlUtilsLogCapture log;
        QELXMLUTILSObject *root = nullptr;
        ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, base.text.c_str())) << base.text;
        XmlModelElement model = base.root;
        for (int merge = 0; merge < 6; ++merge) {
            int kind = std::uniform_int_distribution<int>(0, 9)(random);
            XmlModelOptions addedOptions = options;
            if (kind == 0) {
                addedOptions.rootTag = "types";
            } else if (kind == 1) {
                addedOptions.duplicateChance = 1.0;
            }
            XmlModelDocument added = XmlModel_generate(random, addedOptions);
            std::string text = added.text;
            if (kind == 2) {
                text = text.substr(0, text.size() / 2);
            } else {
                ASSERT_TRUE(XmlModel_fillTextsFromLibxml(&added));
            }
            QELXMLUTILSObject *before = root;
            QELBool merged = XmlModel_parsePieces(&root, XmlModel_split(random, text));
            EXPECT_EQ(root, before);
            bool refused = kind == 0 || kind == 2 || added.duplicate;
            EXPECT_EQ(merged != QEL_FALSE, !refused) << XmlUtilsLogCapture::text() << text;
            if (merged && !added.root.children.empty()) {
                const XmlModelElement &first = added.root.children.front();
                if (first.hasFilePath) {
                    model.hasLastPathInstruction = true;
                    model.lastPathInstruction = first.filePath;
                }
                for (const XmlModelElement &child : added.root.children) {
                    XmlModelElement copy = child;
                    copy.hasFilePath =
                        model.hasLastPathInstruction && model.lastPathInstruction != QEL_XMLUTILS_FILEPATH_PI_END;
                    copy.filePath = copy.hasFilePath ? model.lastPathInstruction : "";
                    model.children.push_back(copy);
                }
                if (first.hasFilePath) {
                    model.lastPathInstruction = QEL_XMLUTILS_FILEPATH_PI_END;
                }
            }
            XmlModel_checkTree(root, model);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "round " << round << " merge " << merge << ":\n" << base.text << "\n" << text;
                QELXMLUTILSObject_deleteNode(root);
                return;
            }
        }
        QELXMLUTILSObject_deleteNode(root);
    }
}
