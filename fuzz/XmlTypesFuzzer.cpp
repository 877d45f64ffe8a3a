/*
 * Type definitions in XML, through the DDS XML parser with the type tags
 * installed, as a configuration file brings them: an input whose first byte
 * is odd is the whole document; otherwise the rest is the body of
 * <dds><types>, so that mutation works on the definitions themselves. Every
 * type made is cloned (plainly and indexed) and compared with its clone, and
 * the tree is saved into a buffer of exactly the counted size.
 */

#include <stdint.h>
#include <string.h>

#include <string>

#include "FuzzSupport.h"
#include "FuzzXmlSave.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/Parser.h"

namespace {

const int MAX_WALK_DEPTH = 64;

/*
 * Each use of a type in another copies it, so a chain of types that each use
 * the previous one twice doubles at every step. The parser refuses a type
 * past its record budget, but reaching that budget under the sanitizers takes
 * seconds (findings/xml_types/), which would starve the short runs: inputs
 * with more than a few uses of named types are left out.
 */
const size_t MAX_TYPE_REFERENCES = 12;

size_t count(const std::string &text, const char *word)
{
    size_t found = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++found;
    }
    return found;
}

void checkType(DDS_TypeCode *type)
{
    if (type == nullptr || DDS_TypeCode_has_unresolved_symbols(type)) {
        return;
    }
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TCError ex = 0;
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(factory, type, &ex);
    if (clone != nullptr) {
        DDS_TCError equalEx = 0;
        if (!DDS_TypeCode_equal(clone, type, &equalEx) && equalEx == 0) {
            __builtin_trap();
        }
        DDS_TypeCodeFactory_delete_tc(factory, clone, &ex);
    }
    ex = 0;
    DDS_TypeCode *indexed = DDS_TypeCodeFactory_clone_tc_optimizedI(factory, type, DDS_BOOLEAN_FALSE, &ex);
    if (indexed != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, indexed, &ex);
    }
}

void walk(DDS_XMLObject *object, int depth)
{
    if (depth > MAX_WALK_DEPTH) {
        return;
    }
    if (DDS_XMLTypeCode_is_type_object(object)) {
        checkType(reinterpret_cast<DDS_XMLTypeCode *>(object)->type_code);
    }
    for (DDS_XMLObject *child = DDS_XMLObject_get_first_child(object); child != nullptr;
         child = DDS_XMLObject_get_next_sibling(child)) {
        walk(child, depth + 1);
    }
}

struct Harness {
    DDS_XMLParser *parser = nullptr;

    Harness()
    {
        FuzzSupport_quietLogs();
        DDS_XMLTypeCodeParser_install_plugin();
        parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        if (parser == nullptr) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    if (size == 0) {
        return 0;
    }
    std::string text = FuzzSupport_text(data + 1, size - 1);
    if (count(text, "nonBasicTypeName") + count(text, "baseType") > MAX_TYPE_REFERENCES) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        text = "<dds><types>" + text + "</types></dds>";
    }
    const char *pieces[] = {text.c_str()};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(harness.parser, nullptr, 0, pieces, 1, nullptr);
    if (root == nullptr) {
        return 0;
    }
    walk(root, 0);
    FuzzXmlSave_check(root);
    DDS_XMLParser_freeDOM(harness.parser, root);
    return 0;
}
