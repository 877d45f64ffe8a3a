/* <types> and <type_library>: the scope in which names may be used before their definition. */

#include <stdio.h>
#include <string.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

enum Outcome { RESOLVED, WAITING, FAILED };

DDS_TypeCode **stepIntoCollections(DDS_TypeCode **slot)
{
    /* A member of sequence or array type holds the name in its element, through at most an array of sequences. */
    for (int i = 0; i < 2 && slot != nullptr && *slot != nullptr; ++i) {
        DDS_TCKind kind = DDS_TypeCode_kind(*slot, nullptr);
        if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
            break;
        }
        slot = DDS_TypeCode_content_type_ref(*slot, nullptr);
    }
    return slot;
}

/*
 * Members without an id attribute follow the last id of the base they now
 * have. Hashed ids come from the members' names (or hashid texts) alone:
 * they stay; one of a hashid attribute, as when read, moves no later id.
 */
void renumberMembers(DDS_XMLTypeCode *owner)
{
    DDS_TypeCodeMemberSet_clear(&owner->member_set);
    DDS_UnsignedLong count = DDS_TypeCode_member_count(owner->type_code, nullptr);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_TypeCode_Member *member = &owner->type_code->members[i];
        bool recorded = (DDS_Long)i < owner->member_has_id_capacity;
        if (recorded && owner->member_id_hashed[i]) {
            continue;
        }
        if ((recorded && owner->member_has_id[i]) || owner->autoid_kind == DDS_XML_AUTOID_HASH) {
            owner->last_member_id = member->id;
        } else {
            member->id = ++owner->last_member_id;
        }
    }
}

DDS_Boolean isConst(DDS_XMLObject *object)
{
    const char *tag = QELXMLObject_getTagName(object);
    return tag != nullptr && strcmp(tag, DDS_XML_CONST_TAG) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* Lookup, not-found report, wait and check: what kinds 0 to 3 share. */
Outcome findAndCheck(DDS_XMLSymbol *symbol)
{
    DDS_XMLObject *found = DDS_XMLObject_lookup(symbol->owner, symbol->name);
    if (found == nullptr) {
        if (symbol->notFound != nullptr) {
            symbol->notFound(symbol);
        }
        return FAILED;
    }
    symbol->found = found;
    if (DDS_XMLTypeCode_is_type_object(found) && DDS_XMLTypeCode_has_unresolved_symbols((DDS_XMLTypeCode *)found)) {
        return WAITING;
    }
    if (symbol->check != nullptr && !symbol->check(symbol)) {
        return FAILED;
    }
    return RESOLVED;
}

Outcome resolveType(DDS_XMLSymbol *symbol)
{
    Outcome outcome = findAndCheck(symbol);
    if (outcome != RESOLVED) {
        return outcome;
    }
    DDS_XMLObject *found = symbol->found;
    if (!DDS_XMLTypeCode_is_type_object(found)) {
        return FAILED;
    }
    DDS_XMLTypeCode *owner = (DDS_XMLTypeCode *)symbol->owner;
    DDS_XMLTypeCode *source = (DDS_XMLTypeCode *)found;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode **slot = nullptr;
    if (symbol->kind == DDS_XML_SYMBOL_KIND_DISCRIMINATOR_TYPE) {
        slot = DDS_TypeCode_discriminator_type_ref(owner->type_code, &error);
    } else if (symbol->kind == DDS_XML_SYMBOL_KIND_BASE_TYPE) {
        slot = DDS_TypeCode_concrete_base_type_ref(owner->type_code, &error);
    } else if (DDS_TypeCode_kind(owner->type_code, &error) == DDS_TK_ALIAS) {
        slot = DDS_TypeCode_content_type_ref(owner->type_code, &error);
        owner->last_member_id = source->last_member_id;
    } else {
        slot = DDS_TypeCode_member_type_ref(owner->type_code, (DDS_UnsignedLong)symbol->memberIndex, &error);
    }
    if (error != DDS_TC_ERROR_NONE || slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "member type reference");
        return FAILED;
    }
    slot = stepIntoCollections(slot);
    /*
     * A member's placeholder was counted as one record: the type that takes
     * its place is counted now, so that types each using a later one twice
     * are refused as they are when each comes after the one it uses.
     */
    const bool memberSlot = symbol->kind == DDS_XML_SYMBOL_KIND_MEMBER_TYPE && symbol->memberIndex != -1;
    if (memberSlot && !DDS_XMLTypeCode_addExpandedSize(owner, source->type_code, symbol->line)) {
        return FAILED;
    }
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(owner->factory, source->type_code, &error);
    if (clone == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "typecode");
        return FAILED;
    }
    /* The discriminator slot holds a static stand-in, never an owned TypeCode. */
    if (*slot != nullptr && symbol->kind != DDS_XML_SYMBOL_KIND_DISCRIMINATOR_TYPE) {
        DDS_TypeCodeFactory_delete_tc(owner->factory, *slot, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "typecode");
        }
    }
    *slot = clone;
    if (symbol->kind == DDS_XML_SYMBOL_KIND_BASE_TYPE) {
        owner->last_member_id = source->last_member_id;
        renumberMembers(owner);
        /*
         * An id the base or another member already uses is refused as it is
         * when the base comes first: two members of one id would stand for
         * each other.
         */
        error = DDS_TC_ERROR_NONE;
        DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(owner->type_code, &error);
        DDS_UnsignedLong count = DDS_TypeCode_member_count(owner->type_code, nullptr);
        for (DDS_UnsignedLong i = 0; base != nullptr && error == DDS_TC_ERROR_NONE && i < count; ++i) {
            const DDS_Long id = owner->type_code->members[i].id;
            bool used = DDS_TypeCode_is_member_id_used(base, id, &error) && error == DDS_TC_ERROR_NONE;
            for (DDS_UnsignedLong j = 0; !used && j < i; ++j) {
                used = owner->type_code->members[j].id == id;
            }
            if (used) {
                DDS_XMLTypeCode_logParseErrorAtLine(symbol->line, "error adding member to type");
                return FAILED;
            }
        }
    }
    return RESOLVED;
}

Outcome evaluateConst(DDS_XMLConst *constant, const DDS_XMLSymbol *symbol, DDS_Boolean report)
{
    if (DDS_XMLConst_evaluate_expression(constant, report, symbol->line) == 0) {
        return RESOLVED;
    }
    if (report) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error evaluating const expression");
        return FAILED;
    }
    return WAITING;
}

Outcome resolveConstType(DDS_XMLSymbol *symbol, DDS_Boolean report)
{
    Outcome outcome = findAndCheck(symbol);
    if (outcome != RESOLVED) {
        return outcome;
    }
    DDS_XMLConst *constant = (DDS_XMLConst *)symbol->owner;
    if (!constant->is_numeric) {
        return RESOLVED;
    }
    return evaluateConst(constant, symbol, report);
}

Outcome resolveExpression(DDS_XMLSymbol *symbol, DDS_Boolean report)
{
    if (isConst(symbol->owner)) {
        return evaluateConst((DDS_XMLConst *)symbol->owner, symbol, report);
    }
    DDS_XMLTypeCode *owner = (DDS_XMLTypeCode *)symbol->owner;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_Long *label = nullptr;
    DDS_UnsignedLong *target = nullptr;
    if (symbol->labelIndex != -1) {
        label = DDS_TypeCode_member_label_ref(owner->type_code, (DDS_UnsignedLong)symbol->memberIndex,
                                              (DDS_UnsignedLong)symbol->labelIndex, &error);
        if (error != DDS_TC_ERROR_NONE || label == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type member label");
            return FAILED;
        }
    } else {
        DDS_TypeCode *type =
            symbol->memberIndex == -1
                ? DDS_TypeCode_content_type(owner->type_code, &error)
                : DDS_TypeCode_member_type(owner->type_code, (DDS_UnsignedLong)symbol->memberIndex, &error);
        if (error != DDS_TC_ERROR_NONE || type == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "member type");
            return FAILED;
        }
        if (symbol->dimensionIndex == -1) {
            if (DDS_TypeCode_kind(type, &error) == DDS_TK_ARRAY) {
                type = DDS_TypeCode_content_type(type, &error);
            }
            if (symbol->boundKind == DDS_XML_BOUND_STRING && DDS_TypeCode_kind(type, &error) == DDS_TK_SEQUENCE) {
                type = DDS_TypeCode_content_type(type, &error);
            }
            target = error == DDS_TC_ERROR_NONE ? DDS_TypeCode_length_ref(type, &error) : nullptr;
            if (error != DDS_TC_ERROR_NONE || target == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type length reference");
                return FAILED;
            }
        } else {
            target = DDS_TypeCode_array_dimension_ref(type, (DDS_UnsignedLong)symbol->dimensionIndex, &error);
            if (error != DDS_TC_ERROR_NONE || target == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type array dimension reference");
                return FAILED;
            }
        }
    }
    int64_t value = 0;
    int result = DDS_XMLTypeCode_evaluate_integer(owner, &value, symbol->name, report, symbol->line);
    if (result != 0) {
        if (report) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error evaluating const expression");
            return FAILED;
        }
        return WAITING;
    }
    DDS_Long low = (DDS_Long)(uint32_t)(uint64_t)value;
    if (label != nullptr) {
        *label = low;
        return RESOLVED;
    }
    if ((symbol->boundKind == DDS_XML_BOUND_STRING || symbol->boundKind == DDS_XML_BOUND_SEQUENCE) && low < 1) {
        const DDS_XMLTypeBoundDefaults *defaults = DDS_XMLTypeCode_getBoundDefaults(symbol->owner);
        if (symbol->boundKind == DDS_XML_BOUND_SEQUENCE) {
            low = defaults != nullptr ? defaults->default_sequence_max_length : 100;
        } else {
            low = defaults != nullptr ? defaults->default_string_max_length : 255;
        }
    }
    *target = (DDS_UnsignedLong)low;
    return RESOLVED;
}

void releaseAll(REDAInlineList *list)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        DDS_XMLTypeCode_removeSymbol((DDS_XMLSymbol *)node);
        node = next;
    }
}

} // namespace

void DDS_XMLTypeCode_reportNotFoundTypeSymbol(DDS_XMLSymbol *symbol)
{
    char message[512];
    if (snprintf(message, sizeof(message), "type '%s' not found", symbol->name) >= (int)sizeof(message)) {
        snprintf(message, sizeof(message), "type not found");
    }
    DDS_XMLTypeCode_logParseErrorAtLine(symbol->line, message);
}

static DDS_Boolean DDS_XMLTypes_initialize(DDS_XMLTypes *self, DDS_XMLExtensionClass *extensionClass,
                                           DDS_XMLObject *parent, const char *name, QELXMLContext *context)
{
    memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name != nullptr ? name : "", nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML types object");
        return DDS_BOOLEAN_FALSE;
    }
    REDAInlineList_init(&self->symbol_list);
    self->enclosing_symbol_list = context->userData;
    context->userData = &self->symbol_list;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLTypes_delete(DDS_XMLObject *object)
{
    /* Symbols left by a parse that failed before the end tag go with the element. */
    DDS_XMLTypes *self = (DDS_XMLTypes *)object;
    if (self->base.alive == QEL_XML_ALIVE) {
        releaseAll(&self->symbol_list);
    }
    DDS_XMLObject_delete(object);
}

DDS_XMLObject *DDS_XMLTypes_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context)
{
    DDS_XMLTypes *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLTypes);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLTypes));
        context->error = 1;
        return nullptr;
    }
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    DDS_Boolean initialized = DDS_XMLTypes_initialize(self, extensionClass, parent, name, context);
    if (!initialized) {
        context->error = 1;
    }
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML types object", __func__);
}

void DDS_XMLTypes_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    (void)text;
    if (strcmp(tag, "types") != 0 && strcmp(tag, "type_library") != 0) {
        return;
    }
    DDS_XMLTypes *self = (DDS_XMLTypes *)object;
    DDS_Boolean report = DDS_BOOLEAN_FALSE;
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    while (!failed && REDAInlineList_getSize(&self->symbol_list) > 0) {
        DDS_Boolean progress = DDS_BOOLEAN_FALSE;
        REDAInlineListNode *node = REDAInlineList_getFirst(&self->symbol_list);
        while (node != nullptr && !failed) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            DDS_XMLSymbol *symbol = (DDS_XMLSymbol *)node;
            Outcome outcome = RESOLVED;
            switch (symbol->kind) {
            case DDS_XML_SYMBOL_KIND_MEMBER_TYPE:
            case DDS_XML_SYMBOL_KIND_BASE_TYPE:
            case DDS_XML_SYMBOL_KIND_DISCRIMINATOR_TYPE:
                outcome = resolveType(symbol);
                break;
            case DDS_XML_SYMBOL_KIND_CONST_TYPE:
                outcome = resolveConstType(symbol, report);
                break;
            case DDS_XML_SYMBOL_KIND_EXPRESSION:
                outcome = resolveExpression(symbol, report);
                break;
            default:
                break;
            }
            if (outcome == FAILED) {
                failed = DDS_BOOLEAN_TRUE;
            } else if (outcome == RESOLVED) {
                DDS_XMLTypeCode_removeSymbol(symbol);
                progress = DDS_BOOLEAN_TRUE;
            }
            node = next;
        }
        if (report) {
            break;
        }
        if (!progress) {
            report = DDS_BOOLEAN_TRUE;
        }
    }
    if (failed) {
        context->error = 1;
    }
    /* What still waits after the report pass uses types that use it in turn: it keeps the placeholder. */
    releaseAll(&self->symbol_list);
    context->userData = self->enclosing_symbol_list;
}
