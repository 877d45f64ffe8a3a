#include <string.h>

#include "cdr/ParameterList.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "dds/dynamicdata/DynamicDataSparse.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterLayoutPluginPathI.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * Deserialize operations of the plug-in path: each plug-in reads its value
 * from the stream straight into the filter-sample layout.
 */
namespace {

const uint64_t REFERENCE_SIZE = sizeof(void *);

bool isMutable(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    return plugin->extensibility == DDS_MUTABLE_EXTENSIBILITY;
}

void fail(const char *method, const char *what)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, what);
}

/*
 * The 4-byte count ahead, the stream left where it was. False also when the
 * bytes after it cannot hold count items of at least itemBytes each: memory
 * is taken for the items before they are read, and a forged count would
 * otherwise grow the buffer towards its maximum for a sample of a few bytes.
 */
bool lookCount(const QELCdrStream *stream, uint32_t *count, uint32_t itemBytes)
{
    QELCdrStream view = *stream;
    if (!QELCdrStream_deserializePrimitive(&view, count, 4, 4)) {
        return false;
    }
    int32_t left = QELCdrStream_getRemainder(&view);
    return (uint64_t)*count * itemBytes <= (uint64_t)(left > 0 ? left : 0);
}

/*
 * Whether every value of the plug-in's type takes at least one byte on the
 * wire: all but aggregations whose members (and base) can all take none.
 */
bool takesWireBytes(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
{
    if (plugin == nullptr) {
        return false;
    }
    switch (plugin->kind) {
    case DDS_TK_ALIAS:
        return takesWireBytes(plugin->parameter.plugin);
    case DDS_TK_ARRAY:
        return plugin->secondParameter.count > 0 && takesWireBytes(plugin->parameter.plugin);
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        /* A parameter list always ends with a marker or starts with a length; an optional member has a header. */
        if (isMutable(plugin) || takesWireBytes(plugin->parent)) {
            return true;
        }
        for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
            const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
            if (member != nullptr && (member->isOptional || takesWireBytes(member->typePlugin))) {
                return true;
            }
        }
        return false;
    default: /* primitives, enumerations, strings, sequences and unions (by their discriminator) */
        return true;
    }
}

QELCdrPrimitiveKind primitiveKindOf(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_CHAR:
        return QEL_CDR_PRIMITIVE_CHAR;
    case DDS_TK_WCHAR:
        return QEL_CDR_PRIMITIVE_WCHAR;
    case DDS_TK_OCTET:
        return QEL_CDR_PRIMITIVE_OCTET;
    case DDS_TK_SHORT:
        return QEL_CDR_PRIMITIVE_SHORT;
    case DDS_TK_USHORT:
        return QEL_CDR_PRIMITIVE_UNSIGNED_SHORT;
    case DDS_TK_LONG:
        return QEL_CDR_PRIMITIVE_LONG;
    case DDS_TK_ULONG:
        return QEL_CDR_PRIMITIVE_UNSIGNED_LONG;
    case DDS_TK_LONGLONG:
        return QEL_CDR_PRIMITIVE_LONG_LONG;
    case DDS_TK_ULONGLONG:
        return QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG;
    case DDS_TK_FLOAT:
        return QEL_CDR_PRIMITIVE_FLOAT;
    case DDS_TK_DOUBLE:
        return QEL_CDR_PRIMITIVE_DOUBLE;
    case DDS_TK_LONGDOUBLE:
        return QEL_CDR_PRIMITIVE_LONG_DOUBLE;
    case DDS_TK_BOOLEAN:
        return QEL_CDR_PRIMITIVE_BOOLEAN;
    default:
        return QEL_CDR_PRIMITIVE_ENUM;
    }
}

/* Reads size bytes at the alignment into value (or past them when value is null), in host order. */
bool readPrimitive(QELCdrStream *stream, void *value, uint32_t size, int32_t alignment)
{
    if (!QELCdrStream_align(stream, alignment) || !QELCdrStream_checkSize(stream, size)) {
        return false;
    }
    if (value != nullptr) {
        const char *source = stream->currentPosition;
        char *target = static_cast<char *>(value);
        for (uint32_t i = 0; i < size; ++i) {
            target[i] = stream->byteSwap ? source[size - 1 - i] : source[i];
        }
    }
    stream->currentPosition += size;
    return true;
}

QELBool deserializeElement(void *userData, void *element, QELCdrStream *stream, int32_t, int32_t, void *)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = static_cast<DDS_SqlTypeSupport_DynamicTypePlugin *>(userData);
    return plugin->deserialize(plugin, stream, element, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) ? QEL_TRUE : QEL_FALSE;
}

/* The union member carrying the discriminator value (in member order), else the default member, else -1. */
DDS_Long selectByLabel(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin, DDS_Long value)
{
    for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
        const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
        if (member->labels != nullptr) {
            for (DDS_UnsignedLong j = 0; j < member->label; ++j) {
                if ((DDS_Long)member->labels[j] == value) {
                    return i;
                }
            }
        } else if ((DDS_Long)member->label == value && i != plugin->defaultIndex) {
            return i;
        }
    }
    return plugin->defaultIndex;
}

/* Members of mutable types are sorted by id. */
DDS_Long selectById(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin, uint32_t id)
{
    DDS_Long low = 0;
    DDS_Long high = plugin->parameter.value - 1;
    while (low <= high) {
        DDS_Long middle = low + (high - low) / 2;
        uint32_t candidate = (uint32_t)plugin->members[middle]->memberId;
        if (candidate == id) {
            return middle;
        }
        if (candidate < id) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

/*
 * The next member header that is not an ignored entry; false when none can be
 * read. Only the short form ends the list or is ignored: the 32-bit id of an
 * extended header is a member's, whatever its value.
 */
bool nextHeader(QELCdrStream *stream, QELCdrStreamWindow *window, uint32_t *id, uint32_t *length, bool *end)
{
    for (;;) {
        QELBool extended = QEL_FALSE;
        if (QELCdrStream_getRemainder(stream) <= 0 ||
            !QELCdrStream_deserializeParameterHeader(stream, window, id, length, &extended, nullptr)) {
            return false;
        }
        *end = !extended && *id == QEL_CDR_PID_LIST_END;
        if (extended || *id != QEL_CDR_PID_IGNORE) {
            return true;
        }
        QELCdrStream_restoreParameterBuffer(stream, window, *length);
    }
}

bool deserializeMember(DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, QELCdrStream *stream, char *value,
                       DDS_UnsignedLong offset, DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *type = member->typePlugin;
    return type->deserialize != nullptr &&
           type->deserialize(type, stream, value, offset + member->offset, member->isPointer, skip);
}

bool deserializeMutableUnion(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream, char *value)
{
    QELCdrStreamWindow window;
    uint32_t id = 0;
    uint32_t length = 0;
    bool end = false;
    DDS_SqlTypeSupport_DynamicTypePlugin *discriminator = plugin->secondParameter.plugin;
    if (!nextHeader(stream, &window, &id, &length, &end) || end ||
        !discriminator->deserialize(discriminator, stream, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
        return false;
    }
    QELCdrStream_restoreParameterBuffer(stream, &window, length);
    if (!nextHeader(stream, &window, &id, &length, &end)) {
        return true;
    }
    if (end) {
        /* The enclosing window back, so that what follows the union can be read. */
        QELCdrStream_restoreParameterBuffer(stream, &window, length);
        return true;
    }
    DDS_Long selected = selectById(plugin, id);
    if (selected >= 0) {
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[selected];
        if (selected != plugin->selectedMember && !DDS_SqlTypeSupport_initialize_member(member, value, 0)) {
            return false;
        }
        if (!deserializeMember(member, stream, value, 0, member->skip)) {
            return false;
        }
    }
    QELCdrStream_restoreParameterBuffer(stream, &window, length);
    if (!nextHeader(stream, &window, &id, &length, &end)) {
        return true;
    }
    if (!end) {
        fail("DDS_SqlTypeSupport_deserialize_Union", "deserializing union type");
        return false;
    }
    QELCdrStream_restoreParameterBuffer(stream, &window, length);
    return true;
}

bool deserializeMutableStruct(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream, char *value,
                              DDS_UnsignedLong own)
{
    for (;;) {
        QELCdrStreamWindow window;
        uint32_t id = 0;
        uint32_t length = 0;
        bool end = false;
        if (!nextHeader(stream, &window, &id, &length, &end)) {
            return false;
        }
        if (end) {
            QELCdrStream_restoreParameterBuffer(stream, &window, length);
            return true;
        }
        DDS_Long index = selectById(plugin, id);
        if (index >= 0 && !plugin->members[index]->skip) {
            DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[index];
            if (member->isOptional && !DDS_SqlTypeSupport_initialize_member(member, value, own)) {
                return false;
            }
            if (!deserializeMember(member, stream, value, own, DDS_BOOLEAN_FALSE)) {
                return false;
            }
        }
        QELCdrStream_restoreParameterBuffer(stream, &window, length);
    }
}

bool deserializeOtherStruct(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream, char *value,
                            DDS_UnsignedLong own)
{
    for (DDS_Long i = 0; i < plugin->parameter.value && QELCdrStream_getRemainder(stream) > 0; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
        QELCdrStreamWindow window;
        uint32_t id = 0;
        uint32_t length = 0;
        if (member->isOptional) {
            bool end = false;
            if (!nextHeader(stream, &window, &id, &length, &end) || end) {
                return false;
            }
            if (length == 0) {
                QELCdrStream_restoreParameterBuffer(stream, &window, 0);
                continue;
            }
            if (!member->skip && !DDS_SqlTypeSupport_initialize_member(member, value, own)) {
                return false;
            }
        }
        /*
         * A present member is walked, with its skip flag, also when the filter does not use it: under XCDR1
         * the parameter headers inside its body move the alignment origin, and the writer aligned what follows
         * the member from where they left it. Jumping to the body's end would read later members from the
         * wrong bytes.
         */
        bool ok = deserializeMember(member, stream, value, own, member->skip);
        if (member->isOptional) {
            QELCdrStream_restoreParameterBuffer(stream, &window, length);
        }
        if (!ok) {
            /* An older writer's shorter extensible sample: the rest keep their initial values. */
            return plugin->extensibility == DDS_EXTENSIBLE_EXTENSIBILITY && QELCdrStream_getRemainder(stream) < 4;
        }
    }
    return true;
}

} // namespace

DDS_Boolean DDS_SqlTypeSupport_deserialize_Primitive(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                     void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                     DDS_Boolean skip)
{
    char *value = skip ? nullptr : DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (!skip && value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (plugin->kind) {
    case DDS_TK_WCHAR: {
        uint32_t wide = 0;
        if (!readPrimitive(stream, &wide, 4, 4)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (value != nullptr) {
            char16_t character = (char16_t)wide;
            memcpy(value, &character, sizeof(character));
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_LONGDOUBLE:
        return readPrimitive(stream, value, 16, 8) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_ENUM:
        return readPrimitive(stream, value, 4, 4) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    default:
        return readPrimitive(stream, value, plugin->size, (int32_t)plugin->size) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_String(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                  void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                  DDS_Boolean skip)
{
    uint32_t length = 0;
    if (!lookCount(stream, &length, 1)) {
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t capacity = (uint64_t)length + 1;
    if (capacity > 0x7FFFFFFFull) {
        return DDS_BOOLEAN_FALSE;
    }
    if (skip) {
        return QELCdrStream_skipString(stream, (uint32_t)capacity) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    char *reference = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    char *text =
        reference != nullptr ? static_cast<char *>(DDS_SqlTypeSupport_takeBlock(plugin, capacity, 1)) : nullptr;
    if (text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(reference, &text, sizeof(text));
    text[0] = 0;
    return QELCdrStream_deserializeString(stream, text, (uint32_t)capacity) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Wstring(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                   void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                   DDS_Boolean skip)
{
    if (skip) {
        return QELCdrStream_skipWstring(stream) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    char *reference = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (reference == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t capacity = (uint64_t)(DDS_UnsignedLong)plugin->parameter.value + 1;
    char16_t *characters = nullptr;
    memcpy(&characters, reference, sizeof(characters));
    if (characters == nullptr) {
        /* Not initialized beforehand: room for the received characters only. */
        uint32_t count = 0;
        if (!lookCount(stream, &count, 1)) {
            return DDS_BOOLEAN_FALSE;
        }
        capacity = (uint64_t)count + 1 < capacity ? (uint64_t)count + 1 : capacity;
        characters = static_cast<char16_t *>(DDS_SqlTypeSupport_takeBlock(plugin, 2 * capacity, 2));
        if (characters == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        memcpy(reference, &characters, sizeof(characters));
    }
    characters[0] = 0;
    return QELCdrStream_deserializeWstring(stream, characters, (uint32_t)capacity) ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                    void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                    DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *element = plugin->secondParameter.plugin;
    if (element == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (skip && DDS_SqlTypeSupport_isPrimitiveKind(element->kind)) {
        uint32_t skipped = 0;
        return QELCdrStream_skipPrimitiveSequence(stream, &skipped, primitiveKindOf(element->kind)) ? DDS_BOOLEAN_TRUE
                                                                                                    : DDS_BOOLEAN_FALSE;
    }
    DDS_ShortSeq *sequence =
        reinterpret_cast<DDS_ShortSeq *>(DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference));
    uint32_t count = 0;
    if (sequence == nullptr || !lookCount(stream, &count, takesWireBytes(element) ? 1 : 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t bound = (DDS_UnsignedLong)plugin->parameter.value;
    if (count > bound) {
        return DDS_BOOLEAN_FALSE;
    }
    char *buffer = nullptr;
    if (count > 0) {
        buffer = static_cast<char *>(DDS_SqlTypeSupport_takeBlock(plugin, (uint64_t)count * element->size, 8));
        if (buffer == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        for (uint32_t i = 0; element->initialize != nullptr && i < count; ++i) {
            DDS_UnsignedLong at = (DDS_UnsignedLong)((uint64_t)i * element->size);
            if (!element->initialize(element, buffer, at, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) ||
                !DDS_SqlTypeSupport_set_defaults(element, buffer, at, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    sequence->owned = DDS_BOOLEAN_FALSE;
    sequence->magic = DDS_SEQUENCE_MAGIC_NUMBER;
    sequence->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    sequence->maximum = count;
    sequence->length = 0;
    uint32_t read = 0;
    if (!QELCdrStream_deserializeNonPrimitiveSequence(stream, buffer, &read, count, element->size, deserializeElement,
                                                      0, 0, element, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    sequence->length = read;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Array(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                 void *sample, DDS_UnsignedLong offset, DDS_Boolean, DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *element = plugin->parameter.plugin;
    if (element == nullptr || element->deserialize == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong count = plugin->secondParameter.count;
    if (skip && DDS_SqlTypeSupport_isPrimitiveKind(element->kind)) {
        return QELCdrStream_skipPrimitiveArray(stream, count, primitiveKindOf(element->kind)) ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
    }
    uint64_t stride = plugin->isPointer ? REFERENCE_SIZE : element->size;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if (!element->deserialize(element, stream, sample, (DDS_UnsignedLong)(offset + i * stride), plugin->isPointer,
                                  skip)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Alias(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                 void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                 DDS_Boolean skip)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *aliased = plugin->parameter.plugin;
    char *value = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (value == nullptr || aliased == nullptr || aliased->deserialize == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return aliased->deserialize(aliased, stream, value, 0, plugin->isPointer, skip);
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Union(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                 void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                 DDS_Boolean)
{
    char *value = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    DDS_SqlTypeSupport_DynamicTypePlugin *discriminator = plugin->secondParameter.plugin;
    if (value == nullptr || discriminator == nullptr || discriminator->deserialize == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (isMutable(plugin)) {
        return deserializeMutableUnion(plugin, stream, value) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    DDS_Long label = 0;
    if (!discriminator->deserialize(discriminator, stream, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) ||
        !DDS_SqlTypeSupport_readDiscriminator(DDS_SqlTypeSupport_resolvedKind(discriminator), value, &label)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long selected = selectByLabel(plugin, label);
    if (selected < 0 || selected >= plugin->parameter.value) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[selected];
    if (selected != plugin->selectedMember && !DDS_SqlTypeSupport_initialize_member(member, value, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return deserializeMember(member, stream, value, 0, member->skip) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Struct(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                  void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                  DDS_Boolean)
{
    char *value = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong own = 0;
    DDS_SqlTypeSupport_DynamicTypePlugin *parent = plugin->parent;
    if (parent != nullptr) {
        /* A mutable type finds its base's members again in its own parameter list. */
        QELCdrStream view = *stream;
        QELCdrStream *reader = isMutable(plugin) ? &view : stream;
        if (parent->deserialize == nullptr ||
            !parent->deserialize(parent, reader, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
        own = parent->size;
    }
    bool ok = isMutable(plugin) ? deserializeMutableStruct(plugin, stream, value, own)
                                : deserializeOtherStruct(plugin, stream, value, own);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize_Sparse(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream,
                                                  void *sample, DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                  DDS_Boolean)
{
    const char *const METHOD = "DDS_SqlTypeSupport_deserialize_Sparse";
    char *value = DDS_SqlTypeSupport_valueAddress(plugin, sample, offset, byReference);
    if (value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong own = 0;
    if (plugin->parent != nullptr) {
        DDS_SqlTypeSupport_DynamicTypePlugin *parent = plugin->parent;
        if (parent->deserialize == nullptr ||
            !parent->deserialize(parent, stream, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
        own = parent->size;
    }
    DDS_DynamicDataStream section;
    memset(&section, 0, sizeof(section));
    section.stream = *stream;
    const QELCdrStream start = *stream;
    bool ok = true;
    for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member = plugin->members[i];
        section.stream = start;
        uint16_t length = 0;
        if (!DDS_DynamicDataStream_find_sparse_entry(&section, member->label & 0xFFFFu, &length, nullptr)) {
            fail(METHOD, "find member ID");
            ok = false;
            continue;
        }
        /* The member's data is its own alignment origin. */
        section.stream.savedAlignmentOrigin = section.stream.alignmentOrigin;
        section.stream.alignmentOrigin = section.stream.currentPosition;
        if (!deserializeMember(member, &section.stream, value, own, DDS_BOOLEAN_FALSE)) {
            ok = false;
        }
    }
    section.stream = start;
    if (!DDS_DynamicDataStream_skip_sparse_typeI(&section)) {
        return DDS_BOOLEAN_FALSE;
    }
    *stream = section.stream;
    stream->alignmentOrigin = stream->currentPosition;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
