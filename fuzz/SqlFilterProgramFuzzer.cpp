/*
 * The SQL filter as a reader runs it on what remote writers send: an
 * expression with its parameters compiled against a real TypeCode, then
 * evaluated on serialized samples. The first byte picks the type and the
 * sample's byte order, the second the parameter count; then come the
 * expression and the parameters, each ended by a NUL byte, and the rest is
 * the sample, in an exact-size heap block. The types are made at start-up
 * from an XML type definition (a topic of every member shape the filter
 * compares, nested structures, a union, sequences and arrays) and from the
 * sample readers' topic type. A program evaluates the same sample the same
 * way twice.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTypes.h"
#include "cdr/Stream.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/SqlFilter.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/Parser.h"

namespace {

const char TYPES[] =
    "<dds><types>"
    "<enum name=\"Color\"><enumerator name=\"RED\"/><enumerator name=\"GREEN\"/><enumerator name=\"BLUE\"/></enum>"
    "<struct name=\"Inner\"><member name=\"x\" type=\"long\"/>"
    "<member name=\"t\" type=\"string\" stringMaxLength=\"8\"/></struct>"
    "<union name=\"Choice\"><discriminator type=\"long\"/>"
    "<case><caseDiscriminator value=\"1\"/><member name=\"x\" type=\"long\"/></case>"
    "<case><caseDiscriminator value=\"2\"/><member name=\"y\" type=\"double\"/></case>"
    "<case><caseDiscriminator value=\"default\"/><member name=\"z\" type=\"string\" stringMaxLength=\"4\"/></case>"
    "</union>"
    "<struct name=\"Topic\">"
    "<member name=\"a\" type=\"long\" key=\"true\"/>"
    "<member name=\"u\" type=\"unsignedLong\"/>"
    "<member name=\"d\" type=\"double\"/>"
    "<member name=\"name\" type=\"string\" stringMaxLength=\"64\"/>"
    "<member name=\"flag\" type=\"boolean\"/>"
    "<member name=\"ll\" type=\"longLong\"/>"
    "<member name=\"color\" type=\"nonBasic\" nonBasicTypeName=\"Color\"/>"
    "<member name=\"opt\" type=\"long\" optional=\"true\"/>"
    "<member name=\"s\" type=\"string\" stringMaxLength=\"-1\"/>"
    "<member name=\"w\" type=\"wstring\" stringMaxLength=\"16\"/>"
    "<member name=\"matrix\" type=\"long\" arrayDimensions=\"2,3\"/>"
    "<member name=\"seq\" type=\"long\" sequenceMaxLength=\"10\"/>"
    "<member name=\"f\" type=\"float\"/>"
    "<member name=\"ull\" type=\"unsignedLongLong\"/>"
    "<member name=\"sh\" type=\"short\"/>"
    "<member name=\"c\" type=\"char\"/>"
    "<member name=\"o\" type=\"octet\"/>"
    "<member name=\"in\" type=\"nonBasic\" nonBasicTypeName=\"Inner\"/>"
    "<member name=\"ch\" type=\"nonBasic\" nonBasicTypeName=\"Choice\"/>"
    "<member name=\"inners\" type=\"nonBasic\" nonBasicTypeName=\"Inner\" sequenceMaxLength=\"3\"/>"
    "<member name=\"bytes\" type=\"octet\" sequenceMaxLength=\"16\"/>"
    "</struct>"
    "</types></dds>";

const size_t MAX_PARAMETERS = 8;

struct Harness {
    DDS_XMLParser *parser = nullptr;
    DDS_XMLObject *root = nullptr;
    std::vector<DDS_TypeCode *> types;

    Harness()
    {
        FuzzSupport_quietLogs();
        DDS_XMLTypeCodeParser_install_plugin();
        parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        const char *pieces[] = {TYPES};
        root = parser != nullptr ? DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr) : nullptr;
        DDS_XMLObject *library = root != nullptr ? DDS_XMLObject_get_first_child_with_tag(root, "types") : nullptr;
        for (const char *name : {"Topic", "Inner", "Choice"}) {
            DDS_XMLObject *found = library != nullptr ? DDS_XMLObject_lookup(library, name) : nullptr;
            if (found == nullptr || !DDS_XMLTypeCode_is_type_object(found)) {
                __builtin_trap();
            }
            types.push_back(reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code);
        }
        types.push_back(FuzzTypes_zoo(DDS_FINAL_EXTENSIBILITY, true));
        types.push_back(FuzzTypes_zoo(DDS_MUTABLE_EXTENSIBILITY, true));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* Never destroyed: the types stay reachable until the leak check at exit. */
    static Harness &harness = *new Harness;
    if (size < 2) {
        return 0;
    }
    DDS_TypeCode *type = harness.types[data[0] % harness.types.size()];
    const uint8_t littleEndian = (data[0] & 8) ? 1 : 0;
    const size_t parameterCount = data[1] % (MAX_PARAMETERS + 1);
    size_t at = 2;
    std::vector<std::string> texts;
    while (texts.size() < parameterCount + 1) {
        texts.push_back(FuzzSupport_text(data + at, size - at));
        at += texts.back().size();
        if (at < size) {
            ++at; /* the NUL */
        }
    }
    std::vector<DDS_StringPtr> values;
    for (size_t i = 1; i < texts.size(); ++i) {
        values.push_back(const_cast<DDS_StringPtr>(texts[i].c_str()));
    }
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    if (!values.empty()) {
        DDS_StringSeq_loan_contiguous(&parameters, values.data(), (DDS_Long)values.size(), (DDS_Long)values.size());
    }
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    void *program = nullptr;
    const DDS_ReturnCode_t compiled =
        DDS_SqlFilter_compile_with_mode(&qos, &program, texts[0].c_str(), &parameters, type, "", nullptr);
    if (!values.empty()) {
        DDS_StringSeq_unloan(&parameters);
    }
    if (compiled != DDS_RETCODE_OK) {
        if (program != nullptr) {
            __builtin_trap(); /* a failed compile hands out no program */
        }
        return 0;
    }
    const size_t length = size - at;
    char *sample = (char *)malloc(length > 0 ? length : 1);
    memcpy(sample, data + at, length);
    DDS_FilterSampleInfo info;
    memset(&info, 0, sizeof(info));
    if (length >= sizeof(info.related_sample_writer_guid)) {
        memcpy(info.related_sample_writer_guid, sample, sizeof(info.related_sample_writer_guid));
    }
    DDS_Boolean answers[2];
    for (DDS_Boolean &answer : answers) {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, sample, (int32_t)length);
        QELCdrStream_setEndianness(&stream, littleEndian);
        answer = DDS_SqlFilter_evaluateOnSerialized(&qos, program, &stream, &info);
        if (QELCdrStream_getCurrentPositionOffset(&stream) != 0) {
            __builtin_trap(); /* the stream is left where it was */
        }
    }
    if (answers[0] != answers[1]) {
        __builtin_trap();
    }
    DDS_SqlFilter_finalize(&qos, program);
    free(sample);
    return 0;
}
