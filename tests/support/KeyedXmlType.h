#ifndef QEL_TESTS_SUPPORT_KEYEDXMLTYPE_H
#define QEL_TESTS_SUPPORT_KEYEDXMLTYPE_H

/*
 * interop::Keyed {@key long id; long seq; string<32> text} as an application
 * of ours gets it: its XML definition read by the type parser, a dynamic-data
 * type support made through the factory's XML plug-in and registered with a
 * participant. Samples are dynamic-data objects of that type.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/FactoryXmlPlugin.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"

/* Final, so that under XCDR1 both sides write the same bytes, as the IDL of the Cyclone peer says. */
inline const char *keyedTypeXml()
{
    return "<types>\n"
           "  <module name=\"interop\">\n"
           "    <struct name=\"Keyed\" extensibility=\"final\">\n"
           "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
           "      <member name=\"seq\" type=\"long\"/>\n"
           "      <member name=\"text\" type=\"string\" stringMaxLength=\"32\"/>\n"
           "    </struct>\n"
           "  </module>\n"
           "</types>\n";
}

/* Types read from an XML definition; each given a dynamic-data type support on request. */
struct XmlTypeDefinitions {
    DDS_XMLTypeCodeParser *parser = nullptr;
    DDS_XMLObject *root = nullptr;

    /* Parses the definition xml from a file written at path (removed again); false when any step fails. */
    bool load(const std::string &path, const char *xml)
    {
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        fputs(xml, file);
        fclose(file);
        DDS_XMLTypeCodeParser_install_plugin();
        parser = DDS_XMLTypeCodeParser_new_ex(0x7FFFFFFF, 0x7FFFFFFF, nullptr, nullptr, nullptr);
        if (parser != nullptr)
            root = DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, path.c_str(), nullptr, nullptr);
        unlink(path.c_str());
        return root != nullptr;
    }
    DDS_TypeCode *typeNamed(const char *name) const
    {
        DDS_XMLObject *found = root != nullptr ? DDS_XMLObject_lookup(root, name) : nullptr;
        return found != nullptr ? reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code : nullptr;
    }
    /* A type support of unbounded buffers for type (NULL for none); DDS_ProxyTypeSupport_delete releases it. */
    static DDS_ProxyTypeSupport *supportOf(DDS_TypeCode *type)
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        if (type == nullptr || factory == nullptr || factory->xmlPlugin == nullptr)
            return nullptr;
        DDS_DynamicDataTypeProperty property = {};
        property.data.buffer_max_size = -1;
        property.max_size_serialized = 0xFFFFFFFFu;
        property.initialSerializedSize = -1;
        return factory->xmlPlugin->createDynamicDataTypeSupport(type, &property);
    }
    /* After the type supports made of its types are gone. */
    void release()
    {
        if (root != nullptr)
            QELXMLParser_freeDOM(&parser->base, root);
        if (parser != nullptr)
            DDS_XMLTypeCodeParser_delete(parser);
        root = nullptr;
        parser = nullptr;
    }
};

struct KeyedXmlType {
    XmlTypeDefinitions definitions;
    DDS_TypeCode *type = nullptr;
    DDS_ProxyTypeSupport *support = nullptr;

    /* Reads the definition from a file written at path (removed again); false when any step fails. */
    bool load(const std::string &path)
    {
        if (definitions.load(path, keyedTypeXml()))
            type = definitions.typeNamed("interop::Keyed");
        support = XmlTypeDefinitions::supportOf(type);
        return support != nullptr;
    }
    DDS_ReturnCode_t registerWith(DDS_DomainParticipant *participant, const char *typeName) const
    {
        return support->registerType(participant, typeName, support->data);
    }
    /* After the participants that registered it are gone. */
    void release()
    {
        if (support != nullptr)
            DDS_ProxyTypeSupport_delete(support);
        definitions.release();
        support = nullptr;
        type = nullptr;
    }
};

/* The member record of a top-level member, its length the in-memory size of a primitive. */
inline bool keyedMember(DDS_DynamicData2 *data, DDS_DynamicData2MemberValue *value, const char *name)
{
    memset(value, 0, sizeof(*value));
    if (data == nullptr || data->_plugin.getMemberInfo(data, &value->info, name, 0, nullptr) != DDS_RETCODE_OK)
        return false;
    value->length = DDS_TypeCodeSupport2_getKindSize(value->info.memberKind);
    return true;
}

/* One sample of the type, written or read. */
struct KeyedSample {
    DDS_DynamicData data = {};
    bool made = false;

    explicit KeyedSample(const DDS_TypeCode *type)
    {
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        made = DDS_DynamicData_initialize(&data, type, &property) != 0;
    }
    ~KeyedSample()
    {
        if (made)
            DDS_DynamicData_finalize(&data);
    }
    KeyedSample(const KeyedSample &) = delete;
    KeyedSample &operator=(const KeyedSample &) = delete;

    bool set(int32_t id, int32_t seq, const std::string &text)
    {
        return made && setLong(data._dynamicData2, "id", id) && setLong(data._dynamicData2, "seq", seq) &&
               setText(data._dynamicData2, text);
    }

    static bool setLong(DDS_DynamicData2 *data, const char *name, int32_t number)
    {
        DDS_DynamicData2MemberValue value;
        if (!keyedMember(data, &value, name))
            return false;
        value.value = &number;
        value.capacity = sizeof(number);
        value.length = sizeof(number);
        return data->_plugin.setPrimitive(nullptr, data, &value, "set") == DDS_RETCODE_OK;
    }
    static bool setText(DDS_DynamicData2 *data, const std::string &text, const char *name = "text")
    {
        DDS_DynamicData2MemberValue value;
        if (!keyedMember(data, &value, name))
            return false;
        value.value = const_cast<char *>(text.c_str());
        value.length = (uint32_t)text.size() + 1u;
        value.capacity = value.length;
        return data->_plugin.setPrimitive(nullptr, data, &value, "set") == DDS_RETCODE_OK;
    }
    /* A sequence of longs, all its elements at once. */
    static bool setLongs(DDS_DynamicData2 *data, const char *name, const std::vector<int32_t> &numbers)
    {
        DDS_DynamicData2MemberValue value;
        if (!keyedMember(data, &value, name))
            return false;
        value.value = const_cast<int32_t *>(numbers.data());
        value.capacity = (uint32_t)numbers.size();
        return data->_plugin.setPrimitive(nullptr, data, &value, "set") == DDS_RETCODE_OK;
    }
};

/* A long member of a sample a reader handed out (a DDS_DynamicData) as text: "-" when absent. */
inline std::string keyedLongMember(const void *sample, const char *name)
{
    DDS_DynamicData2 *data = static_cast<const DDS_DynamicData *>(sample)->_dynamicData2;
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, name))
        return "(no member)";
    int32_t number = 0;
    value.value = &number;
    value.capacity = sizeof(number);
    const DDS_ReturnCode_t got =
        data->_plugin.getPrimitive(nullptr, data, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "get");
    return got == DDS_RETCODE_OK        ? std::to_string(number)
           : got == DDS_RETCODE_NO_DATA ? std::string("-")
                                        : "(error " + std::to_string(got) + ")";
}

/* A member of a sample a reader handed out (a DDS_DynamicData): the get's return code, the value in buffer. */
inline DDS_ReturnCode_t keyedMemberValue(const void *sample, const char *name, DDS_TCKind kind, void *buffer,
                                         uint32_t capacity)
{
    DDS_DynamicData2 *data = static_cast<const DDS_DynamicData *>(sample)->_dynamicData2;
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, name))
        return DDS_RETCODE_ERROR;
    value.value = buffer;
    value.capacity = capacity;
    return data->_plugin.getPrimitive(nullptr, data, &value, kind, DDS_BOOLEAN_FALSE, "get");
}

/* A string member of a sample a reader handed out, or "(error n)". */
inline std::string keyedTextMember(const void *sample, const char *name)
{
    std::vector<char> buffer(262144, '\0');
    const DDS_ReturnCode_t got = keyedMemberValue(sample, name, DDS_TK_STRING, buffer.data(), (uint32_t)buffer.size());
    return got == DDS_RETCODE_OK ? std::string(buffer.data()) : "(error " + std::to_string(got) + ")";
}

/* A sequence of longs of a sample a reader handed out as "[1,2]", or "(error n)". */
inline std::string keyedLongsMember(const void *sample, const char *name)
{
    DDS_DynamicData2 *data = static_cast<const DDS_DynamicData *>(sample)->_dynamicData2;
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, name))
        return "(no member)";
    std::vector<int32_t> numbers(value.info.elementCount + 1u, 0);
    const DDS_ReturnCode_t got =
        keyedMemberValue(sample, name, DDS_TK_SEQUENCE, numbers.data(), value.info.elementCount);
    if (got != DDS_RETCODE_OK)
        return "(error " + std::to_string(got) + ")";
    std::string text = "[";
    for (uint32_t i = 0; i < value.info.elementCount; ++i)
        text += (i == 0 ? "" : ",") + std::to_string(numbers[i]);
    return text + "]";
}

/* The members of a sample a reader handed out (a DDS_DynamicData); false when one cannot be read. */
inline bool readKeyed(const void *sample, int32_t *id, int32_t *seq, std::string *text)
{
    DDS_DynamicData2 *data = sample != nullptr ? static_cast<const DDS_DynamicData *>(sample)->_dynamicData2 : nullptr;
    DDS_DynamicData2MemberValue value;
    const char *names[2] = {"id", "seq"};
    int32_t *numbers[2] = {id, seq};
    for (int i = 0; i < 2; ++i) {
        if (!keyedMember(data, &value, names[i]))
            return false;
        value.value = numbers[i];
        value.capacity = sizeof(int32_t);
        value.length = sizeof(int32_t);
        if (data->_plugin.getPrimitive(nullptr, data, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
            return false;
    }
    char buffer[64] = {};
    if (!keyedMember(data, &value, "text"))
        return false;
    value.value = buffer;
    value.capacity = sizeof(buffer);
    if (data->_plugin.getPrimitive(nullptr, data, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
        return false;
    *text = buffer;
    return true;
}

/* The members of one sample, as either side reports them. */
struct KeyedValues {
    int32_t id;
    int32_t seq;
    std::string text;
};

/*
 * Whether samples hold, for every id 0 .. ids-1, the seqs 0, 1, 2 ... in that
 * order, each with the text textPrefix + seq, total / ids of them, and nothing
 * else: every sample arrived once and in order within its instance.
 */
inline bool inOrderPerId(const std::vector<KeyedValues> &samples, int total, int ids, const std::string &textPrefix)
{
    std::map<int32_t, int32_t> next;
    for (const KeyedValues &each : samples) {
        int32_t &expected = next[each.id];
        if (each.seq != expected || each.text != textPrefix + std::to_string(expected))
            return false;
        ++expected;
    }
    if ((int)next.size() != ids)
        return false;
    for (int32_t id = 0; id < ids; ++id) {
        const auto at = next.find(id);
        if (at == next.end() || at->second != total / ids)
            return false;
    }
    return true;
}

/*
 * The samples of ids 0 .. ids-1 and seqs 0 .. total/ids-1 missing from samples, as "id/seq" words (at most ten,
 * then "..."): what a failed count or order check has to show.
 */
inline std::string missingPerId(const std::vector<KeyedValues> &samples, int total, int ids)
{
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const KeyedValues &each : samples)
        seen.insert({each.id, each.seq});
    std::string missing;
    int listed = 0;
    for (int32_t id = 0; id < ids; ++id) {
        for (int32_t seq = 0; seq < total / ids; ++seq) {
            if (seen.count({id, seq}) != 0)
                continue;
            if (listed++ == 10)
                return missing + " ...";
            missing += (missing.empty() ? "" : " ") + std::to_string(id) + "/" + std::to_string(seq);
        }
    }
    return missing;
}

#endif
