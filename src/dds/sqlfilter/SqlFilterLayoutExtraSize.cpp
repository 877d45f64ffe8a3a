#include "dds/sqlfilter/SqlFilterLayoutI.h"

namespace {

const DDS_UnsignedLongLong CAP = DDS_SQLFILTER_MAX_EXTRA_SIZE;

DDS_UnsignedLongLong add(DDS_UnsignedLongLong sum, DDS_UnsignedLongLong amount)
{
    return (amount > CAP || sum + amount > CAP) ? CAP : sum + amount;
}

DDS_UnsignedLongLong multiply(DDS_UnsignedLongLong value, DDS_UnsignedLongLong count)
{
    if (value != 0 && count > CAP / value) {
        return CAP;
    }
    return value * count > CAP ? CAP : value * count;
}

DDS_UnsignedLongLong extraSize(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin, bool byReference, int depth)
{
    if (plugin == nullptr || depth > 100) {
        return 0;
    }
    DDS_UnsignedLongLong total = 0;
    if (byReference && plugin->kind != DDS_TK_ARRAY) {
        total = add(total, (DDS_UnsignedLongLong)plugin->size + 7);
    }
    switch (plugin->kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        total = add(total, extraSize(plugin->parent, false, depth + 1));
        for (DDS_Long i = 0; i < plugin->parameter.value && plugin->members != nullptr; ++i) {
            const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
            total = add(total, extraSize(member->typePlugin, member->isPointer != 0, depth + 1));
        }
        break;
    case DDS_TK_STRING:
        total = add(total, (DDS_UnsignedLongLong)(DDS_UnsignedLong)plugin->parameter.value + 2);
        break;
    case DDS_TK_WSTRING:
        total = add(total, 2 * (DDS_UnsignedLongLong)(DDS_UnsignedLong)plugin->parameter.value + 4);
        break;
    case DDS_TK_SEQUENCE: {
        const DDS_SqlTypeSupport_DynamicTypePlugin *element = plugin->secondParameter.plugin;
        if (element != nullptr) {
            DDS_UnsignedLongLong perElement = add(extraSize(element, false, depth + 1), element->size);
            total = add(total, add(multiply(perElement, (DDS_UnsignedLong)plugin->parameter.value), 7));
        }
        break;
    }
    case DDS_TK_ARRAY:
        total = add(total, multiply(extraSize(plugin->parameter.plugin, plugin->isPointer != 0, depth + 1),
                                    plugin->secondParameter.count));
        break;
    case DDS_TK_ALIAS:
        total = add(total, extraSize(plugin->parameter.plugin, plugin->isPointer != 0, depth + 1));
        break;
    default:
        break;
    }
    return total;
}

} // namespace

DDS_UnsignedLongLong
DDS_SqlTypeSupport_DynamicType_get_max_extra_size(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin,
                                                  DDS_Boolean byReference)
{
    return extraSize(plugin, byReference != 0, 0);
}
