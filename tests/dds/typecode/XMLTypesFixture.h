#ifndef QEL_TESTS_DDS_TYPECODE_XMLTYPESFIXTURE_H
#define QEL_TESTS_DDS_TYPECODE_XMLTYPESFIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/SaveContext.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "support/ModuleLogCapture.h"

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/* Type files written to a fresh directory and read with the type parser. */
class XMLTypeCodeParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-xml-types-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        DDS_XMLTypeCodeParser_install_plugin();
        parser_ = DDS_XMLTypeCodeParser_new_ex(0x7FFFFFFF, 0x7FFFFFFF, nullptr, nullptr, nullptr);
        ASSERT_NE(parser_, nullptr);
    }
    void TearDown() override
    {
        if (root_ != nullptr) {
            QELXMLParser_freeDOM(&parser_->base, root_);
        }
        DDS_XMLTypeCodeParser_delete(parser_);
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = directory_ + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
        return path;
    }

    DDS_XMLObject *parse(const std::string &body)
    {
        std::string path = write("types.xml", "<types>\n" + body + "</types>\n");
        root_ = DDS_XMLTypeCodeParser_parse_from_file(parser_, nullptr, 0, path.c_str(), nullptr, nullptr);
        return root_;
    }

    DDS_TypeCode *typeOf(const char *name)
    {
        DDS_XMLObject *found = DDS_XMLObject_lookup(root_, name);
        return found != nullptr ? ((DDS_XMLTypeCode *)found)->type_code : nullptr;
    }

    /* The document tree written back as XML. */
    static std::string save(DDS_XMLObject *root)
    {
        QELXMLSaveContext counting = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        DDS_XMLObject_save(root, &counting);
        std::vector<char> buffer(counting.count + 1, '\0');
        QELXMLSaveContext filling = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        filling.buffer = buffer.data();
        filling.size = (uint32_t)buffer.size();
        DDS_XMLObject_save(root, &filling);
        return std::string(buffer.data());
    }

    /* A whole document, parsed as it stands (it holds its own <types> root). */
    DDS_XMLObject *parseDocument(const std::string &text, const std::string &name = "doc.xml")
    {
        if (root_ != nullptr) {
            QELXMLParser_freeDOM(&parser_->base, root_);
            root_ = nullptr;
        }
        std::string path = write(name, text);
        root_ = DDS_XMLTypeCodeParser_parse_from_file(parser_, nullptr, 0, path.c_str(), nullptr, nullptr);
        return root_;
    }

    std::string directory_;
    DDS_XMLTypeCodeParser *parser_ = nullptr;
    DDS_XMLObject *root_ = nullptr;
};

#endif
