#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterSampleLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

struct UnionScan {
    const DDS_SqlTypeSupport_DynamicTypePlugin *plugin;
    /* A default member without labels keeps label word 0, which is not the label 0. */
    DDS_Long unlabeledMemberId;
    bool hasUnlabeledMember;
};

bool carries(const UnionScan &scan, const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, DDS_UnsignedLong value)
{
    if (member->labels != nullptr) {
        for (DDS_UnsignedLong j = 0; j < member->label; ++j) {
            if (member->labels[j] == value) {
                return true;
            }
        }
        return false;
    }
    if (scan.hasUnlabeledMember && member->memberId == scan.unlabeledMemberId) {
        return false;
    }
    return member->label == value;
}

/* Index (plug-in order) of the member carrying value, -1 when none does. */
DDS_Long findCarrier(const UnionScan &scan, DDS_UnsignedLongLong value)
{
    if (value > 0xFFFFFFFFu) {
        return -1;
    }
    for (DDS_Long i = 0; i < scan.plugin->parameter.value; ++i) {
        if (carries(scan, scan.plugin->members[i], (DDS_UnsignedLong)value)) {
            return i;
        }
    }
    return -1;
}

bool largestValue(DDS_TCKind kind, DDS_UnsignedLongLong *largest)
{
    switch (kind) {
    case DDS_TK_SHORT:
        *largest = 32767;
        return true;
    case DDS_TK_LONG:
        *largest = 2147483647;
        return true;
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        *largest = 65535;
        return true;
    case DDS_TK_ULONG:
        *largest = 4294967295u;
        return true;
    case DDS_TK_BOOLEAN:
        *largest = 1;
        return true;
    case DDS_TK_CHAR:
        *largest = 255;
        return true;
    case DDS_TK_LONGLONG:
        *largest = 0x7FFFFFFFFFFFFFFFull;
        return true;
    case DDS_TK_ULONGLONG:
        *largest = 0xFFFFFFFFFFFFFFFFull;
        return true;
    default:
        return false;
    }
}

bool enumDefault(const UnionScan &scan, const DDS_TypeCode *enumTypeCode, DDS_SqlTypeSupport_DynamicTypePlugin *target)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(enumTypeCode, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "error retrieving member count");
        return false;
    }
    DDS_Long lowest = 0;
    DDS_Long lowestMember = target->selectedMember;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_Long ordinal = DDS_TypeCode_member_ordinal(enumTypeCode, i, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "error retrieving member ordinal");
            return false;
        }
        if (i == 0) {
            lowest = ordinal;
        }
        DDS_Long carrier = findCarrier(scan, (DDS_UnsignedLong)ordinal);
        if (carrier < 0) {
            target->defaultDiscriminator = ordinal;
            return true;
        }
        if (ordinal <= lowest) {
            lowest = ordinal;
            lowestMember = carrier;
        }
    }
    target->defaultDiscriminator = lowest;
    target->selectedMember = lowestMember;
    return true;
}

} // namespace

DDS_Boolean DDS_SqlTypeSupport_setDefaultDiscriminator(DDS_SqlTypeSupport_DynamicType *type,
                                                       DDS_SqlTypeSupport_DynamicTypePlugin *unionPlugin,
                                                       DDS_SqlTypeSupport_DynamicTypePlugin *discriminatorPlugin)
{
    if (type == nullptr || unionPlugin == nullptr || discriminatorPlugin == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    UnionScan scan{unionPlugin, 0, false};
    DDS_Long defaultIndex = DDS_TypeCode_default_index(type->typeCode, nullptr);
    if (defaultIndex >= 0 &&
        DDS_TypeCode_member_label_count(type->typeCode, (DDS_UnsignedLong)defaultIndex, nullptr) == 0) {
        scan.hasUnlabeledMember = true;
        scan.unlabeledMemberId = DDS_TypeCode_member_id(type->typeCode, (DDS_UnsignedLong)defaultIndex, nullptr);
    }
    const DDS_SqlTypeSupport_DynamicType *discriminatorNode = type->contained;
    const DDS_SqlTypeSupport_DynamicTypePlugin *discriminator = discriminatorPlugin;
    while (discriminator != nullptr && discriminator->kind == DDS_TK_ALIAS && discriminatorNode != nullptr) {
        discriminator = discriminator->parameter.plugin;
        discriminatorNode = discriminatorNode->contained;
    }
    if (discriminator == nullptr || discriminatorNode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "error retrieving min and max values");
        return DDS_BOOLEAN_FALSE;
    }
    if (discriminator->kind == DDS_TK_ENUM) {
        return enumDefault(scan, discriminatorNode->typeCode, unionPlugin) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLongLong largest = 0;
    if (!largestValue(discriminator->kind, &largest)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "error retrieving min and max values");
        return DDS_BOOLEAN_FALSE;
    }
    /* Labels are finite, so a free value turns up long before the kind's largest value. */
    DDS_LongLong lowest = 0;
    DDS_Long lowestMember = unionPlugin->selectedMember;
    for (DDS_UnsignedLongLong value = 0;; ++value) {
        DDS_Long carrier = findCarrier(scan, value);
        if (carrier < 0) {
            unionPlugin->defaultDiscriminator = (DDS_LongLong)value;
            return DDS_BOOLEAN_TRUE;
        }
        if ((DDS_LongLong)value <= lowest) {
            lowest = (DDS_LongLong)value;
            lowestMember = carrier;
        }
        if (value == largest) {
            break;
        }
    }
    unionPlugin->defaultDiscriminator = 0;
    unionPlugin->selectedMember = lowestMember;
    return DDS_BOOLEAN_TRUE;
}
