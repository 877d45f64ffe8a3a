#ifndef QEL_TESTS_SUPPORT_KEYSHAPEVALUES_H
#define QEL_TESTS_SUPPORT_KEYSHAPEVALUES_H

/*
 * Top-level members of dynamic-data samples set and read as their bytes: the
 * key values of the key-shape tests, compared as text.
 */
#include <string>
#include <vector>

#include "support/KeyedXmlType.h"

/* A member value: its name, its kind and its bytes as the sample holds them (a string with its NUL). */
struct KeyShapeValue {
    const char *member;
    DDS_TCKind kind;
    std::vector<unsigned char> bytes;
};

template <typename T>
KeyShapeValue KeyShapeValue_of(const char *member, DDS_TCKind kind, T number)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&number);
    return {member, kind, std::vector<unsigned char>(bytes, bytes + sizeof(number))};
}

inline KeyShapeValue KeyShapeValue_text(const char *member, const std::string &text)
{
    return {member, DDS_TK_STRING, std::vector<unsigned char>(text.c_str(), text.c_str() + text.size() + 1)};
}

inline bool KeyShapeValue_set(DDS_DynamicData2 *data, const KeyShapeValue &value)
{
    DDS_DynamicData2MemberValue member;
    if (!keyedMember(data, &member, value.member))
        return false;
    member.value = const_cast<unsigned char *>(value.bytes.data());
    member.capacity = (uint32_t)value.bytes.size();
    member.length = (uint32_t)value.bytes.size();
    return data->_plugin.setPrimitive(nullptr, data, &member, "set") == DDS_RETCODE_OK;
}

/* The member's bytes as the sample holds them, as many as value has, or "(error)". */
inline std::string KeyShapeValue_read(const DDS_DynamicData *sample, const KeyShapeValue &value)
{
    DDS_DynamicData2 *data = sample->_dynamicData2;
    DDS_DynamicData2MemberValue member;
    if (!keyedMember(data, &member, value.member))
        return "(no member)";
    std::vector<unsigned char> buffer(64, 0);
    member.value = buffer.data();
    member.capacity = (uint32_t)buffer.size();
    if (value.kind != DDS_TK_STRING)
        member.capacity = member.length = (uint32_t)value.bytes.size();
    if (data->_plugin.getPrimitive(nullptr, data, &member, value.kind, DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
        return "(error)";
    buffer.resize(value.bytes.size());
    return std::string(buffer.begin(), buffer.end());
}

/* "member=bytes;" for each value: of the sample, or (sample null) as written. */
inline std::string KeyShapeValue_keyText(const DDS_DynamicData *sample, const std::vector<KeyShapeValue> &key)
{
    std::string text;
    for (const KeyShapeValue &value : key)
        text += std::string(value.member) + "=" +
                (sample != nullptr ? KeyShapeValue_read(sample, value)
                                   : std::string(value.bytes.begin(), value.bytes.end())) +
                ";";
    return text;
}

#endif
