#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XmlUtilsModel.h"
#include "xmlutils/XmlUtilsTestSupport.h"

/*
 * Copies, deletions and processing instructions on random trees, mirrored on
 * the model; the whole tree is walked now and then, so that some steps meet
 * subtrees whose wrappers were made only in part.
 */
TEST(ObjectEditModel, RandomCopiesAndDeletionsKeepNavigationRight)
{
    std::mt19937 random(4242u);
    XmlModelOptions options;
    options.maxDepth = 3;
    for (int round = 0; round < 60; ++round) {
        XmlModelDocument document = XmlModel_generate(random, options);
        ASSERT_TRUE(XmlModel_fillTextsFromLibxml(&document));
        XmlUtilsLogCapture log;
        QELXMLUTILSObject *root = nullptr;
        ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, document.text.c_str())) << document.text;
        XmlModelElement model = document.root;
        std::vector<std::string> steps;
        for (int step = 0; step < 50; ++step) {
            int kind = std::uniform_int_distribution<int>(0, 9)(random);
            std::vector<size_t> target = XmlModel_randomPath(random, model);
            if (kind < 4 && XmlModel_count(model) < 150) {
                std::vector<size_t> source = XmlModel_randomPath(random, model);
                XmlModelElement copy = *XmlModel_find(&model, source);
                QELXMLUTILSObject *sourceObject = XmlModel_walk(root, source);
                QELXMLUTILSObject *targetObject = XmlModel_walk(root, target);
                ASSERT_NE(sourceObject, nullptr);
                ASSERT_NE(targetObject, nullptr);
                QELXMLUTILSObject *made = QELXMLUTILSObject_copyAsChild(targetObject, sourceObject);
                ASSERT_NE(made, nullptr);
                XmlModel_takeTreeTexts(&copy);
                XmlModelElement *parent = XmlModel_find(&model, target);
                copy.hasFilePath =
                    parent->hasLastPathInstruction && parent->lastPathInstruction != QEL_XMLUTILS_FILEPATH_PI_END;
                copy.filePath = copy.hasFilePath ? parent->lastPathInstruction : "";
                parent->children.push_back(copy);
                std::vector<size_t> at = target;
                at.push_back(parent->children.size() - 1);
                EXPECT_EQ(XmlModel_walk(root, at), made);
                steps.push_back("copy");
            } else if (kind < 7 && !target.empty()) {
                QELXMLUTILSObject *object = XmlModel_walk(root, target);
                ASSERT_NE(object, nullptr);
                QELXMLUTILSObject_deleteNode(object);
                std::vector<size_t> parentPath(target.begin(), target.end() - 1);
                XmlModelElement *parent = XmlModel_find(&model, parentPath);
                parent->children.erase(parent->children.begin() + (long)target.back());
                /* The parent's wrapper keeps its text; a text behind the element may now come first in the tree. */
                parent->treeText = XmlModel_firstChildText(XmlModel_walk(root, parentPath)->node);
                steps.push_back("delete");
            } else if (kind < 9) {
                bool filePath = std::uniform_int_distribution<int>(0, 1)(random) == 1;
                std::string data = std::uniform_int_distribution<int>(0, 2)(random) == 0
                                       ? QEL_XMLUTILS_FILEPATH_PI_END
                                       : "/edit/" + std::to_string(step) + ".xml";
                QELXMLUTILSObject *object = XmlModel_walk(root, target);
                ASSERT_NE(object, nullptr);
                ASSERT_TRUE(QELXMLUTILSObject_addProcessingInstruction(
                    object, filePath ? QEL_XMLUTILS_FILEPATH_PI_TARGET : "other", data.c_str()));
                if (filePath) {
                    XmlModelElement *element = XmlModel_find(&model, target);
                    element->hasLastPathInstruction = true;
                    element->lastPathInstruction = data;
                }
                steps.push_back("instruction");
            } else {
                XmlModel_checkTree(root, model);
                steps.push_back("check");
            }
            if (::testing::Test::HasFailure()) {
                std::string trail;
                for (const std::string &s : steps) {
                    trail += s + " ";
                }
                ADD_FAILURE() << "round " << round << " step " << step << ": " << trail << "\n" << document.text;
                QELXMLUTILSObject_deleteNode(root);
                return;
            }
        }
        XmlModel_checkTree(root, model);
        QELXMLUTILSObject_deleteNode(root);
    }
}
