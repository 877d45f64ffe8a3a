#ifndef QEL_TESTS_XMLUTILS_XMLUTILSMODEL_H
#define QEL_TESTS_XMLUTILS_XMLUTILSMODEL_H

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "xmlutils/ObjectI.h"

/*
 * A plain tree of what the wrappers of a parsed document must show: the
 * element children in order, each with its tag, its name attribute, its
 * trimmed text and the path of the file-path instruction that precedes it.
 */
struct XmlModelElement {
    std::string tag; /* local name */
    bool named = false;
    std::string name;
    std::string text;         /* what the wrapper shows: the text when it was made */
    std::string treeText;     /* what a wrapper made now would show */
    bool hasFilePath = false; /* what getFilePath gives */
    std::string filePath;
    /* Data of the last "qel-filepath" instruction among the children, for elements added later. */
    bool hasLastPathInstruction = false;
    std::string lastPathInstruction;
    std::vector<XmlModelElement> children;
};

/* A random well-formed document and its model (text filled in from libxml2's own parse). */
struct XmlModelDocument {
    std::string text;
    XmlModelElement root;
    /* Whether the duplicate-name check must refuse it, and the line and name it reports. */
    bool duplicate = false;
    int duplicateLine = 0;
    std::string duplicateName;
};

struct XmlModelOptions {
    const char *rootTag = "dds";
    int maxDepth = 4;
    int maxChildren = 4;
    double duplicateChance = 0.0; /* per named element: reuse a sibling's name */
};

XmlModelDocument XmlModel_generate(std::mt19937 &random, const XmlModelOptions &options);

/*
 * Parses the text with libxml2 directly and fills the model's texts from it;
 * gives false (with a gtest failure) when its element tree differs from the model.
 */
bool XmlModel_fillTextsFromLibxml(XmlModelDocument *document);

/* The trimmed text of the node's first child, as a wrapper made now finds it. */
std::string XmlModel_firstChildText(struct _xmlNode *node);
/* A copied subtree gets new wrappers: they show the texts of the tree as it is. */
void XmlModel_takeTreeTexts(XmlModelElement *element);

/* Checks every wrapper of the tree below root against the model; a gtest failure per difference. */
void XmlModel_checkTree(QELXMLUTILSObject *root, const XmlModelElement &model);

/* The element at the path of child indices below root, walked through the wrappers. */
QELXMLUTILSObject *XmlModel_walk(QELXMLUTILSObject *root, const std::vector<size_t> &path);
XmlModelElement *XmlModel_find(XmlModelElement *root, const std::vector<size_t> &path);
/* A path to a random element below root (the root itself when empty). */
std::vector<size_t> XmlModel_randomPath(std::mt19937 &random, const XmlModelElement &root);
size_t XmlModel_count(const XmlModelElement &element);

/* Cuts the text into 1 to 4 pieces at random places. */
std::vector<std::string> XmlModel_split(std::mt19937 &random, const std::string &text);

#endif
