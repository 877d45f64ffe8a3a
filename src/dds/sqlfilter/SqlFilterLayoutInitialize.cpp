#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterLayoutPluginPathI.h"
#include "reda/BufferManager.h"

/*
 * Initialize operations and defaults of the plug-in path: blocks for values
 * held by reference, empty sequences, string references, then the values a
 * sample starts with (zero, the first enumerator, the default union branch).
 */
namespace {

const uint64_t REFERENCE_SIZE = sizeof(void *);
const uint64_t MAX_BLOCK_SIZE = 0x7FFFFFFFull;

char g_emptyString[1] = {0};

DDS_SqlTypeSupport_DynamicTypePlugin *elementOf(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    return plugin->kind == DDS_TK_SEQUENCE ? plugin->secondParameter.plugin : plugin->parameter.plugin;
}

bool skippedPrimitiveCollection(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin, DDS_Boolean skip)
{
    const DDS_SqlTypeSupport_DynamicTypePlugin *element = elementOf(plugin);
    return skip && element != nullptr && DDS_SqlTypeSupport_isPrimitiveKind(element->kind);
}

bool isMutable(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    return plugin->extensibility == DDS_MUTABLE_EXTENSIBILITY;
}

void storeAddress(void *slot, const void *address)
{
    memcpy(slot, &address, sizeof(address));
}

/* Where a value held by reference goes: a fresh block stored in the slot. */
char *placeBlock(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample, DDS_UnsignedLong offset, uint64_t size)
{
    char *block = static_cast<char *>(DDS_SqlTypeSupport_takeBlock(plugin, size, 8));
    if (block != nullptr) {
        storeAddress(static_cast<char *>(sample) + offset, block);
    }
    return block;
}

} // namespace

void *DDS_SqlTypeSupport_takeBlock(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, uint64_t size, int32_t alignment)
{
    if (plugin->bufferManager == nullptr || size > MAX_BLOCK_SIZE) {
        return nullptr;
    }
    void *block = REDABufferManager_getBuffer(plugin->bufferManager, (int32_t)(size != 0 ? size : 1), alignment);
    if (block != nullptr) {
        memset(block, 0, (size_t)(size != 0 ? size : 1));
    }
    return block;
}

char *DDS_SqlTypeSupport_valueAddress(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                      DDS_UnsignedLong offset, DDS_Boolean byReference)
{
    char *slot = static_cast<char *>(sample) + offset;
    if (!byReference) {
        return slot;
    }
    char *value = nullptr;
    memcpy(&value, slot, sizeof(value));
    if (value == nullptr) {
        /* Not initialized beforehand: the value gets its block now rather than being read through null. */
        value = placeBlock(plugin, sample, offset, plugin->size);
    }
    return value;
}

DDS_TCKind DDS_SqlTypeSupport_resolvedKind(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    while (plugin != nullptr && plugin->kind == DDS_TK_ALIAS) {
        plugin = plugin->parameter.plugin;
    }
    return plugin != nullptr ? plugin->kind : DDS_TK_NULL;
}

DDS_Boolean DDS_SqlTypeSupport_isPrimitiveKind(DDS_TCKind kind)
{
    return (DDS_TCKind_is_primitive(kind) || kind == DDS_TK_ENUM) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Primitive(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                    DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean)
{
    if (byReference && placeBlock(plugin, sample, offset, plugin->size) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_String(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                 DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip)
{
    if (skip) {
        return DDS_BOOLEAN_TRUE;
    }
    char *reference =
        byReference ? placeBlock(plugin, sample, offset, REFERENCE_SIZE) : static_cast<char *>(sample) + offset;
    if (reference == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    storeAddress(reference, nullptr);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Wstring(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                  DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip)
{
    if (skip) {
        return DDS_BOOLEAN_TRUE;
    }
    char *reference =
        byReference ? placeBlock(plugin, sample, offset, REFERENCE_SIZE) : static_cast<char *>(sample) + offset;
    if (reference == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t bound = (DDS_UnsignedLong)plugin->parameter.value;
    if (2 * bound + 2 > MAX_BLOCK_SIZE) {
        /*
         * No block holds the bound (an unbounded text): left without one, the
         * deserialization takes room for the characters received instead of
         * failing every sample.
         */
        storeAddress(reference, nullptr);
        return DDS_BOOLEAN_TRUE;
    }
    char16_t *characters = static_cast<char16_t *>(DDS_SqlTypeSupport_takeBlock(plugin, 2 * bound + 2, 2));
    if (characters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    characters[0] = 0;
    storeAddress(reference, characters);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                   DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip)
{
    if (skippedPrimitiveCollection(plugin, skip)) {
        return DDS_BOOLEAN_TRUE;
    }
    char *record =
        byReference ? placeBlock(plugin, sample, offset, sizeof(DDS_ShortSeq)) : static_cast<char *>(sample) + offset;
    if (record == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ShortSeq empty = DDS_SEQUENCE_INITIALIZER;
    empty.owned = DDS_BOOLEAN_FALSE;
    memcpy(record, &empty, sizeof(empty));
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Array(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                DDS_UnsignedLong offset, DDS_Boolean, DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *element = plugin->parameter.plugin;
    if (element == nullptr || skippedPrimitiveCollection(plugin, skip) || element->initialize == nullptr) {
        return element != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    uint64_t stride = plugin->isPointer ? REFERENCE_SIZE : element->size;
    for (DDS_UnsignedLong i = 0; i < plugin->secondParameter.count; ++i) {
        if (!element->initialize(element, sample, (DDS_UnsignedLong)(offset + i * stride), plugin->isPointer, skip)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Alias(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *aliased = plugin->parameter.plugin;
    if (byReference) {
        sample = placeBlock(plugin, sample, offset, plugin->size);
        offset = 0;
    }
    if (sample == nullptr || aliased == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return aliased->initialize == nullptr ? DDS_BOOLEAN_TRUE
                                          : aliased->initialize(aliased, sample, offset, plugin->isPointer, skip);
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Union(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean)
{
    if (byReference) {
        sample = placeBlock(plugin, sample, offset, plugin->size);
        offset = 0;
    }
    if (sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (plugin->selectedMember < 0 || plugin->selectedMember >= plugin->parameter.value) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[plugin->selectedMember];
    DDS_SqlTypeSupport_DynamicTypePlugin *type = member->typePlugin;
    return type->initialize == nullptr
               ? DDS_BOOLEAN_TRUE
               : type->initialize(type, sample, offset + member->offset, member->isPointer, member->skip);
}

DDS_Boolean DDS_SqlTypeSupport_initialize_Struct(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                 DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean)
{
    if (byReference) {
        sample = placeBlock(plugin, sample, offset, plugin->size);
        offset = 0;
    }
    if (sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SqlTypeSupport_DynamicTypePlugin *parent = plugin->parent;
    if (parent != nullptr) {
        if (parent->initialize != nullptr &&
            !parent->initialize(parent, sample, offset, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
        offset += parent->size;
    }
    for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
        DDS_SqlTypeSupport_DynamicTypePlugin *type = member->typePlugin;
        if (member->isOptional || type->initialize == nullptr || (member->skip && isMutable(plugin))) {
            continue;
        }
        if (!type->initialize(type, sample, offset + member->offset, member->isPointer, member->skip)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_set_defaults(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                            DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip)
{
    if (plugin == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * An array held by reference stays in place and holds references to its
     * elements (the flag passes on to them): its slot is element 0's
     * reference, not the address of a block holding the array.
     */
    char *value = plugin->kind == DDS_TK_ARRAY ? static_cast<char *>(sample) + offset
                                               : DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (plugin->kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        DDS_UnsignedLong own = 0;
        if (plugin->parent != nullptr) {
            if (!DDS_SqlTypeSupport_set_defaults(plugin->parent, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
                return DDS_BOOLEAN_FALSE;
            }
            own = plugin->parent->size;
        }
        for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
            DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
            if (member->isOptional || (member->skip && isMutable(plugin))) {
                continue;
            }
            if (!DDS_SqlTypeSupport_set_defaults(member->typePlugin, value, own + member->offset, member->isPointer,
                                                 member->skip)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_UNION: {
        const DDS_SqlTypeSupport_DynamicTypePlugin *discriminator = plugin->secondParameter.plugin;
        int64_t number = plugin->defaultDiscriminator;
        switch (DDS_SqlTypeSupport_resolvedKind(discriminator)) {
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR: {
            int16_t narrow = (int16_t)number;
            memcpy(value, &narrow, sizeof(narrow));
            break;
        }
        case DDS_TK_LONG:
        case DDS_TK_ULONG:
        case DDS_TK_ENUM: {
            int32_t word = (int32_t)number;
            memcpy(value, &word, sizeof(word));
            break;
        }
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
            *value = (char)number;
            break;
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            memcpy(value, &number, sizeof(number));
            break;
        default:
            return DDS_BOOLEAN_FALSE;
        }
        if (plugin->selectedMember < 0 || plugin->selectedMember >= plugin->parameter.value) {
            return DDS_BOOLEAN_TRUE;
        }
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[plugin->selectedMember];
        return DDS_SqlTypeSupport_set_defaults(member->typePlugin, value, member->offset, member->isPointer,
                                               member->skip);
    }
    case DDS_TK_SEQUENCE:
        if (!skippedPrimitiveCollection(plugin, skip)) {
            reinterpret_cast<DDS_ShortSeq *>(value)->length = 0;
        }
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_ARRAY: {
        DDS_SqlTypeSupport_DynamicTypePlugin *element = plugin->parameter.plugin;
        if (element == nullptr || skippedPrimitiveCollection(plugin, skip)) {
            return element != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        uint64_t stride = plugin->isPointer ? REFERENCE_SIZE : element->size;
        for (DDS_UnsignedLong i = 0; i < plugin->secondParameter.count; ++i) {
            if (!DDS_SqlTypeSupport_set_defaults(element, value, (DDS_UnsignedLong)(i * stride), plugin->isPointer,
                                                 skip)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_ALIAS:
        return DDS_SqlTypeSupport_set_defaults(plugin->parameter.plugin, value, 0, plugin->isPointer, skip);
    case DDS_TK_ENUM: {
        int32_t first = plugin->parameter.value;
        memcpy(value, &first, sizeof(first));
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_STRING:
        if (!skip) {
            storeAddress(value, g_emptyString);
        }
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_WSTRING:
        if (!skip) {
            char16_t *characters = nullptr;
            memcpy(&characters, value, sizeof(characters));
            if (characters != nullptr) {
                characters[0] = 0;
            }
        }
        return DDS_BOOLEAN_TRUE;
    default:
        if (DDS_TCKind_is_primitive(plugin->kind)) {
            memset(value, 0, plugin->size);
            return DDS_BOOLEAN_TRUE;
        }
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_SqlTypeSupport_initialize_member(DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, void *sample,
                                                 DDS_UnsignedLong ownerOffset)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *type = member->typePlugin;
    DDS_UnsignedLong offset = ownerOffset + member->offset;
    if (type->initialize != nullptr && !type->initialize(type, sample, offset, member->isPointer, member->skip)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_SqlTypeSupport_set_defaults(type, sample, offset, member->isPointer, member->skip);
}

void DDS_SqlTypeSupport_free_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong, DDS_Boolean,
                                      DDS_Boolean)
{}
