/* <struct>, <valuetype> and <sparse_valuetype>: aggregated types whose members arrive as nested elements. */

#include <stdio.h>
#include <string.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags)
{
    if (flags & DDS_XML_ANNOTATION_FLAG_FINAL) {
        return DDS_FINAL_EXTENSIBILITY;
    }
    if (flags & DDS_XML_ANNOTATION_FLAG_MUTABLE) {
        return DDS_MUTABLE_EXTENSIBILITY;
    }
    return DDS_EXTENSIBLE_EXTENSIBILITY;
}

/* topLevel and nested carry nothing here, but a value that is not a boolean fails the element. */
DDS_Boolean checkBooleanAttribute(const char **attributes, const char *name, QELXMLContext *context)
{
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    DDS_Boolean present = DDS_BOOLEAN_FALSE;
    return DDS_XMLTypeCode_readBoolean(&value, &present, attributes, name, context);
}

/* Flags into the TypeCode, then the representation mask its binding allows. */
DDS_Boolean applyFlagsAndMask(DDS_XMLTypeCode *self, DDS_XMLModule *module, DDS_UnsignedLong flags,
                              const char **attributes, QELXMLContext *context)
{
    self->type_code->kind |= flags;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_Boolean flatData = DDS_TypeCode_is_flat_data_language_binding(self->type_code, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "language binding");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong mask = DDS_XMLModule_parseDataRepresentationMask(module, flatData, attributes, context);
    if (mask == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "allowed_data_representation");
        return DDS_BOOLEAN_FALSE;
    }
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(self->type_code, &error);
    if (annotations != nullptr) {
        annotations->allowedDataRepresentationMask = mask;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean fail(DDS_XMLTypeCode *self, const char *description)
{
    if (description != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, description);
    }
    DDS_XMLTypeCode_finalize(self);
    return DDS_BOOLEAN_FALSE;
}

} // namespace

DDS_Boolean DDS_XMLStruct_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char **attributes, QELXMLContext *context)
{
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    if (name == nullptr || !DDS_XMLTypeCode_initialize(self, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML struct object");
        return DDS_BOOLEAN_FALSE;
    }
    if (parent != nullptr && QELXMLObject_getTagName(parent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "parent's tag name");
        return fail(self, nullptr);
    }
    DDS_XMLModule *module = DDS_XMLTypeCode_enclosingModule(parent);
    if (!DDS_XMLTypeCode_readAutoid(&self->autoid_kind, attributes, module, context)) {
        return fail(self, nullptr);
    }
    self->last_member_id = -1;
    char typeName[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
    if (DDS_XMLTypeCode_get_type_name(self, typeName, sizeof(typeName)) == nullptr) {
        return fail(self, "XML struct object");
    }
    if (!checkBooleanAttribute(attributes, "topLevel", context) ||
        !checkBooleanAttribute(attributes, "nested", context)) {
        return fail(self, nullptr);
    }
    DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(module, attributes, context);
    if (context->error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "flags");
        return fail(self, nullptr);
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    self->type_code =
        DDS_TypeCodeFactory_create_struct_tc_ex(self->factory, typeName, extensibilityOf(flags), nullptr, &error);
    if (self->type_code == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "struct typecode");
        return fail(self, nullptr);
    }
    if (!applyFlagsAndMask(self, module, flags, attributes, context)) {
        return fail(self, nullptr);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLValueType_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                        DDS_XMLObject *parent, const char **attributes, QELXMLContext *context)
{
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    const char *baseName = DDS_XMLHelper_get_attribute_value(attributes, "baseClass");
    if (baseName == nullptr) {
        baseName = DDS_XMLHelper_get_attribute_value(attributes, "baseType");
    }
    const char *typeModifierText = DDS_XMLHelper_get_attribute_value(attributes, "typeModifier");
    if (name == nullptr || !DDS_XMLTypeCode_initialize(self, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML valuetype object");
        return DDS_BOOLEAN_FALSE;
    }
    const char *tag = QELXMLObject_getTagName(&self->base);
    DDS_Boolean sparse = tag != nullptr && strcmp(tag, "sparse_valuetype") == 0;
    if (parent != nullptr && QELXMLObject_getTagName(parent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "parent's tag name");
        return fail(self, nullptr);
    }
    DDS_XMLModule *module = DDS_XMLTypeCode_enclosingModule(parent);
    if (!DDS_XMLTypeCode_readAutoid(&self->autoid_kind, attributes, module, context)) {
        return fail(self, nullptr);
    }
    self->last_member_id = -1;
    if (!checkBooleanAttribute(attributes, "nested", context)) {
        return fail(self, nullptr);
    }

    DDS_TypeCode *base = nullptr;
    if (baseName != nullptr) {
        DDS_XMLObject *found = DDS_XMLObject_lookup(&self->base, baseName);
        if (found == nullptr || !DDS_XMLTypeCode_is_type_object(found) ||
            DDS_XMLTypeCode_has_unresolved_symbols((DDS_XMLTypeCode *)found)) {
            /* Something that is no type is judged by the check at the end, as a name defined later is. */
            if (found != nullptr && !DDS_XMLTypeCode_is_type_object(found)) {
                DDS_XMLSymbol probe = {};
                probe.owner = &self->base;
                probe.name = (char *)baseName;
                probe.line = DDS_XMLContext_get_current_line_number(context);
                probe.found = found;
                if (!DDS_XMLTypeCode_validateBaseTypeSymbol(&probe)) {
                    return fail(self, nullptr);
                }
            }
            DDS_XMLSymbol *symbol = DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_BASE_TYPE, &self->base, baseName,
                                                              DDS_XMLTypeCode_validateBaseTypeSymbol,
                                                              DDS_XMLTypeCode_reportNotFoundTypeSymbol, context);
            if (symbol == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                return fail(self, nullptr);
            }
            base = DDS_TypeCode_unresolved_type();
            self->last_member_id = 0;
        } else {
            DDS_XMLSymbol probe = {};
            probe.owner = &self->base;
            probe.name = (char *)baseName;
            probe.line = DDS_XMLContext_get_current_line_number(context);
            probe.found = found;
            if (!DDS_XMLTypeCode_validateBaseTypeSymbol(&probe)) {
                return fail(self, nullptr);
            }
            self->last_member_id = ((DDS_XMLTypeCode *)found)->last_member_id;
            base = ((DDS_XMLTypeCode *)found)->type_code;
        }
    }

    DDS_Short typeModifier = 0;
    if (typeModifierText != nullptr) {
        if (strcmp(typeModifierText, "custom") == 0) {
            typeModifier = 1;
        } else if (strcmp(typeModifierText, "abstract") == 0) {
            typeModifier = 2;
        } else if (strcmp(typeModifierText, "truncatable") == 0) {
            typeModifier = 3;
        } else if (strcmp(typeModifierText, "none") != 0) {
            DDS_XMLTypeCode_logParseError(
                context, "typeModifier value not valid (expected 'custom', 'abstract', 'truncatable' or 'none')");
            goto failed;
        }
    }
    {
        DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(module, attributes, context);
        if (context->error) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "flags");
            goto failed;
        }
        char typeName[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
        if (DDS_XMLTypeCode_get_type_name(self, typeName, sizeof(typeName)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s,
                    sparse ? "XML sparse_valuetype object" : "XML valuetype object");
            goto failed;
        }
        DDS_TCError error = DDS_TC_ERROR_NONE;
        if (sparse) {
            self->type_code = DDS_TypeCodeFactory_create_sparse_tc(self->factory, typeName, typeModifier, base, &error);
            if (self->type_code == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "sparse_valuetype typecode");
                goto failed;
            }
        } else {
            self->type_code = DDS_TypeCodeFactory_create_value_tc_ex(self->factory, typeName, extensibilityOf(flags),
                                                                     typeModifier, base, nullptr, &error);
            if (self->type_code == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "valuetype typecode");
                goto failed;
            }
        }
        if (!applyFlagsAndMask(self, module, flags, attributes, context)) {
            goto failed;
        }
    }
    return DDS_BOOLEAN_TRUE;

failed:
    return fail(self, nullptr);
}

DDS_Boolean DDS_XMLTypeCode_validateBaseTypeSymbol(DDS_XMLSymbol *symbol)
{
    DDS_XMLObject *found = symbol->found;
    const char *ownerTag = QELXMLObject_getTagName(symbol->owner);
    const char *foundTag = QELXMLObject_getTagName(found);
    if (ownerTag == nullptr || foundTag == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *expected = nullptr;
    if (strcmp(ownerTag, "valuetype") == 0) {
        if (strcmp(foundTag, "valuetype") == 0 || strcmp(foundTag, "struct") == 0) {
            return DDS_BOOLEAN_TRUE;
        }
        expected = "valuetype";
    } else if (strcmp(ownerTag, "sparse_valuetype") == 0) {
        if (strcmp(foundTag, "sparse_valuetype") == 0) {
            return DDS_BOOLEAN_TRUE;
        }
        expected = "sparse_valuetype";
    } else {
        /* A struct's base may be any type element; what is no type at all cannot be a base. */
        if (DDS_XMLTypeCode_is_type_object(found)) {
            return DDS_BOOLEAN_TRUE;
        }
        expected = "type";
    }
    char message[512];
    if (snprintf(message, sizeof(message), "base type '%s' is not a %s", foundTag, expected) >= (int)sizeof(message)) {
        snprintf(message, sizeof(message), "base type is not a %s", expected);
    }
    DDS_XMLTypeCode_logParseErrorAtLine(symbol->line, message);
    return DDS_BOOLEAN_FALSE;
}

static DDS_XMLObject *DDS_XMLTypeCode_newWith(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                              const char **attributes, QELXMLContext *context, DDS_Boolean value,
                                              const char *description)
{
    DDS_XMLTypeCode *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLTypeCode);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLTypeCode));
        return nullptr;
    }
    DDS_Boolean initialized = value ? DDS_XMLValueType_initialize(self, extensionClass, parent, attributes, context)
                                    : DDS_XMLStruct_initialize(self, extensionClass, parent, attributes, context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, description, __func__);
}

DDS_XMLObject *DDS_XMLStruct_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context)
{
    return DDS_XMLTypeCode_newWith(extensionClass, parent, attributes, context, DDS_BOOLEAN_FALSE, "XML struct object");
}

DDS_XMLObject *DDS_XMLValueType_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context)
{
    return DDS_XMLTypeCode_newWith(extensionClass, parent, attributes, context, DDS_BOOLEAN_TRUE,
                                   "XML valuetype object");
}

DDS_XMLObject *DDS_XMLStruct_newObject(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char **attributes, QELXMLContext *context)
{
    if (DDS_XMLHelper_get_attribute_value(attributes, "baseType") != nullptr) {
        return DDS_XMLValueType_new(extensionClass, parent, attributes, context);
    }
    return DDS_XMLStruct_new(extensionClass, parent, attributes, context);
}

static void DDS_XMLTypeCode_onMemberTag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                        QELXMLContext *context, const char *failure)
{
    /* A reopened type keeps what its first definition said. */
    if (object->reopened || strcmp(tag, "member") != 0) {
        return;
    }
    if (!DDS_XMLTypeCode_process_member((DDS_XMLTypeCode *)object, attributes, context)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, failure);
        context->error = 1;
    }
}

void DDS_XMLStruct_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    const char *ownTag = QELXMLObject_getTagName(object);
    DDS_Boolean value = ownTag != nullptr && strcmp(ownTag, "struct") == 0 &&
                        ((DDS_XMLTypeCode *)object)->type_code != nullptr &&
                        DDS_TypeCode_kind(((DDS_XMLTypeCode *)object)->type_code, nullptr) == DDS_TK_VALUE;
    DDS_XMLTypeCode_onMemberTag(object, tag, attributes, context,
                                value ? "error processing valuetype member" : "error processing struct member");
}

void DDS_XMLValueType_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                   QELXMLContext *context)
{
    DDS_XMLTypeCode_onMemberTag(object, tag, attributes, context, "error processing valuetype member");
}
