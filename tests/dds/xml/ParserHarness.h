#ifndef QEL_TESTS_DDS_XML_PARSERHARNESS_H
#define QEL_TESTS_DDS_XML_PARSERHARNESS_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "LogCapture.h"
#include "StandInPlugins.h"
#include "dds/xml/Parser.h"

/*
 * Parses documents through the DDS XML parser into one tree, with the log
 * captured, in a scratch directory of its own.
 */
class ParserHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ddsxml_testXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory_ = pattern;
        parser_ = DDS_XMLParser_new(ignoreDefaultMarks());
        ASSERT_NE(nullptr, parser_);
    }

    void TearDown() override
    {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
        }
        DDS_XMLParser_delete(parser_);
        std::string command = "rm -rf '" + directory_ + "'";
        (void)system(command.c_str());
    }

    virtual DDS_Boolean ignoreDefaultMarks() const { return DDS_BOOLEAN_FALSE; }

    /* Parses one document into the tree; false when the parse failed. */
    bool parseString(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        DDS_XMLObject *result = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, root_);
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }

    /* Writes a file under the scratch directory and returns its path. */
    std::string writeFile(const std::string &name, const std::string &text)
    {
        std::string path = directory_ + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file != nullptr) {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
        return path;
    }

    bool parseFile(const std::string &path)
    {
        DDS_XMLObject *result = DDS_XMLParser_parse_from_file(parser_, nullptr, 0, path.c_str(), root_);
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }

    /* The object at a scoped name from the root, or NULL. */
    DDS_XMLObject *find(const char *scopedName) { return root_ ? DDS_XMLObject_lookup(root_, scopedName) : nullptr; }

    StandInQosProfile profiles_;
    LogCapture log_;
    DDS_XMLParser *parser_ = nullptr;
    DDS_XMLObject *root_ = nullptr;
    std::string directory_;
};

#endif
