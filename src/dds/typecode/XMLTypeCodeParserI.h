#ifndef QEL_DDS_TYPECODE_XMLTYPECODEPARSERI_H
#define QEL_DDS_TYPECODE_XMLTYPECODEPARSERI_H

#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/xml/DDSXMLLog.h"
#include "reda/InlineList.h"

/* Member-id assignment of members without an id. */
#define DDS_XML_AUTOID_SEQUENTIAL 0
#define DDS_XML_AUTOID_HASH 1

/* The bits of the TypeCode flag word the type elements set. */
#define DDS_XML_ANNOTATION_FLAG_MUTABLE 0x2000u
#define DDS_XML_ANNOTATION_FLAG_FINAL 0x4000u
#define DDS_XML_ANNOTATION_FLAG_FLAT_DATA 0x10000u
#define DDS_XML_ANNOTATION_FLAG_SHMEM_REF 0x20000u

/* The object of struct, valuetype, sparse_valuetype and typedef; the first part of the others. */
struct DDS_XMLTypeCode {
    DDS_XMLObject base;
    DDS_TypeCodeFactory *factory;
    DDS_TypeCode *type_code;
    DDS_Long autoid_kind;
    DDS_Boolean *member_has_id;
    DDS_Boolean *member_id_hashed; /* beside member_has_id: the id came from a hashid attribute */
    DDS_Long member_has_id_capacity;
    DDS_Long last_member_id;
    int64_t expanded_size; /* records and members the members' copied types hold so far */
    DDS_TypeCodeMemberSet member_set;
};

struct DDS_XMLModule {
    DDS_XMLObject base;
    DDS_Long autoid_kind;
    DDS_UnsignedLong allowed_data_representation;
    DDS_UnsignedLong annotation_flags;
};

/* Kinds of names used before their definition. */
#define DDS_XML_SYMBOL_MEMBER_TYPE 0
#define DDS_XML_SYMBOL_BASE_TYPE 1
#define DDS_XML_SYMBOL_DISCRIMINATOR_TYPE 2
#define DDS_XML_SYMBOL_CONST_TYPE 3
#define DDS_XML_SYMBOL_EXPRESSION 4

/* What an expression symbol stands for. */
#define DDS_XML_BOUND_NONE 0
#define DDS_XML_BOUND_STRING 13
#define DDS_XML_BOUND_SEQUENCE 14
#define DDS_XML_BOUND_DIMENSION 15

/* The label of a union's default case. */
#define DDS_XML_UNION_DEFAULT_LABEL 0x40000001

struct DDS_XMLUnion {
    DDS_XMLTypeCode base;
    DDS_LongSeq pending_labels; /* the labels read for the member to come */
    DDS_Long member_count;
    DDS_UnsignedLong annotation_flags;
    DDS_UnsignedLong allowed_data_representation;
};

struct DDS_XMLEnum {
    DDS_XMLTypeCode base;
    DDS_Long next_value;
};

/* The flags serve only printing: the alias TypeCode does not hold them. */
struct DDS_XMLBitset {
    DDS_XMLTypeCode base;
    DDS_Long bit_bound;
    DDS_Long next_flag_value;
    DDS_StringSeq flag_names;
    DDS_LongSeq flag_values;
};

typedef DDS_XMLTypeCode DDS_XMLTypedef;

/* The <types> and <type_library> object. */
struct DDS_XMLTypes {
    DDS_XMLObject base;
    REDAInlineList symbol_list; /* newest first */
    void *enclosing_symbol_list;
};

/*
 * A symbol queued on the list of the enclosing types element (or the
 * context's current list); NULL (error flag set) on failure.
 */
DDS_XMLSymbol *DDS_XMLTypeCode_addSymbol(DDS_Long kind, DDS_XMLObject *owner, const char *name,
                                         DDS_XMLSymbol_CheckFunction check, DDS_XMLSymbol_NotFoundFunction notFound,
                                         QELXMLContext *context);
/* Takes the symbol off its list and frees it. */
void DDS_XMLTypeCode_removeSymbol(DDS_XMLSymbol *symbol);

/* "Parse error at line %d: %s\n" (or without the line outside a parse); does not set the error flag. */
void DDS_XMLTypeCode_logParseError(QELXMLContext *context, const char *message);
void DDS_XMLTypeCode_logParseErrorAtLine(int line, const char *message);
/* A boolean attribute; *present false when absent. A bad value logs "boolean expected" and sets the error flag. */
DDS_Boolean DDS_XMLTypeCode_readBoolean(DDS_Boolean *value, DDS_Boolean *present, const char **attributes,
                                        const char *name, QELXMLContext *context);
/* The autoid attribute, or the enclosing module's kind, or sequential. False after an error. */
DDS_Boolean DDS_XMLTypeCode_readAutoid(DDS_Long *kind, const char **attributes, DDS_XMLModule *module,
                                       QELXMLContext *context);
DDS_XMLModule *DDS_XMLTypeCode_enclosingModule(DDS_XMLObject *parent);

DDS_Boolean DDS_XMLTypeCode_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                       DDS_XMLObject *parent, const char *name);
void DDS_XMLTypeCode_finalize(DDS_XMLTypeCode *self);
void DDS_XMLTypeCode_delete(DDS_XMLObject *object);
DDS_Boolean DDS_XMLTypeCode_has_unresolved_symbols(DDS_XMLTypeCode *self);
/* Into a buffer of QEL_XML_OBJECT_NAME_MAX_LENGTH + 1 bytes; NULL when the object has no type name. */
const char *DDS_XMLTypeCode_get_type_name(DDS_XMLTypeCode *self, char *buffer, size_t bufferSize);
/* Whether the object is one of the type elements that carry a TypeCode. */
DDS_Boolean DDS_XMLTypeCode_is_type_object(DDS_XMLObject *object);
/* Doubles member_has_id until index fits. */
DDS_Boolean DDS_XMLTypeCode_reserveMemberHasId(DDS_XMLTypeCode *self, DDS_Long index);
/* The bound defaults of the object's class, or NULL when the class has none. */
const DDS_XMLTypeBoundDefaults *DDS_XMLTypeCode_getBoundDefaults(DDS_XMLObject *object);

DDS_XMLObject *DDS_XMLModule_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context);
DDS_Boolean DDS_XMLModule_initialize(DDS_XMLModule *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_UnsignedLong DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attributes,
                                                    QELXMLContext *context);
DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, DDS_Boolean flatData,
                                                           const char **attributes, QELXMLContext *context);

DDS_XMLObject *DDS_XMLStruct_newObject(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char **attributes, QELXMLContext *context);
DDS_XMLObject *DDS_XMLStruct_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context);
DDS_XMLObject *DDS_XMLValueType_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLStruct_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLValueType_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                        DDS_XMLObject *parent, const char **attributes, QELXMLContext *context);
void DDS_XMLStruct_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                QELXMLContext *context);
void DDS_XMLValueType_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                   QELXMLContext *context);
DDS_Boolean DDS_XMLTypeCode_validateBaseTypeSymbol(DDS_XMLSymbol *symbol);

DDS_Boolean DDS_XMLTypeCode_process_member(DDS_XMLTypeCode *self, const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLTypeCode_validateMemberTypeSymbol(DDS_XMLSymbol *symbol);
DDS_Long DDS_XMLTypeCode_get_member_hash_id(const char *text);
/*
 * Counts a copy of type into what self's members hold. A member type that
 * arrives at the end of the types element counts as one read in place would:
 * false, with the message at line, when the copies would pass the bound.
 */
DDS_Boolean DDS_XMLTypeCode_addExpandedSize(DDS_XMLTypeCode *self, const DDS_TypeCode *type, int line);
/*
 * Evaluates a bound, dimension or id expression into *value (64-bit, signed
 * or unsigned by the caller's reading). 0, 3 when it names something not
 * defined yet, another code on error.
 */
int DDS_XMLTypeCode_evaluate_integer(DDS_XMLTypeCode *self, int64_t *value, const char *text, DDS_Boolean report,
                                     int line);
/* The same in unsigned 64-bit arithmetic: array dimensions read this way when first met. */
int DDS_XMLTypeCode_evaluate_unsigned(DDS_XMLTypeCode *self, uint64_t *value, const char *text, DDS_Boolean report,
                                      int line);

/*
 * Evaluates text into value, whose kind the caller set: 0, 3 for a name not
 * defined yet (reported only with report), or another code after the message.
 */
int DDS_XMLTypeCode_evaluate_expression(DDS_XMLTypeCode *self, DDS_ExpressionValue *value, const char *text,
                                        DDS_Boolean report, int line);
int DDS_XMLTypeCode_evaluate_with(DDS_ExpressionEvaluator_GetVariableValue getValue, void *userData,
                                  DDS_ExpressionValue *value, const char *text, DDS_Boolean report, int line);
int DDS_XMLTypeCode_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value,
                                    const char *identifier, void *userData);
DDS_Boolean DDS_XMLTypeCode_get_key_attribute(const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLTypeCode_get_optional_attribute(QELXMLContext *context, DDS_XMLTypeCode *owner,
                                                   const char **attributes);
DDS_Boolean DDS_XMLTypeCode_get_array_dimensions_from_str(DDS_XMLTypeCode *self, DDS_UnsignedLongSeq *dimensions,
                                                          const char *text, DDS_Long memberIndex,
                                                          QELXMLContext *context);
DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValue(const char **attributes, const char *name,
                                                        DDS_XMLTypeCode *self, QELXMLContext *context,
                                                        QELCdrTypeCodeAnnotations *annotations, DDS_TypeCode *valueType,
                                                        DDS_Boolean defaultAllowed);
DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValues(DDS_TypeCode *valueType,
                                                         QELCdrTypeCodeAnnotations *annotations, DDS_XMLTypeCode *self,
                                                         const char **attributes, QELXMLContext *context,
                                                         DDS_Boolean defaultAllowed);

DDS_XMLObject *DDS_XMLTypes_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context);
void DDS_XMLTypes_delete(DDS_XMLObject *object);
void DDS_XMLTypes_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLTypeCode_reportNotFoundTypeSymbol(DDS_XMLSymbol *symbol);

DDS_XMLObject *DDS_XMLUnion_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context);
DDS_Boolean DDS_XMLUnion_initialize(DDS_XMLUnion *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context);
void DDS_XMLUnion_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context);
void DDS_XMLUnion_delete(DDS_XMLObject *object);
DDS_Boolean DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(DDS_XMLSymbol *symbol);

DDS_XMLObject *DDS_XMLEnum_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                               QELXMLContext *context);
DDS_Boolean DDS_XMLEnum_initialize(DDS_XMLEnum *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                   const char *name, DDS_UnsignedLong flags, const char **attributes,
                                   QELXMLContext *context);
void DDS_XMLEnum_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context);
DDS_XMLObject *DDS_XMLBitset_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context);
DDS_Boolean DDS_XMLBitset_initialize(DDS_XMLBitset *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char *name, DDS_Long bitBound);
void DDS_XMLBitset_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                                QELXMLContext *context);
void DDS_XMLBitset_delete(DDS_XMLObject *object);
DDS_XMLObject *DDS_XMLTypedef_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                  QELXMLContext *context);
DDS_Boolean DDS_XMLTypedef_initialize(DDS_XMLTypedef *self, DDS_XMLExtensionClass *extensionClass,
                                      DDS_XMLObject *parent, const char *name, const char **attributes,
                                      QELXMLContext *context);

DDS_XMLObject *DDS_XMLConst_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context);
DDS_Boolean DDS_XMLConst_initialize(DDS_XMLConst *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char *name, const char **attributes, QELXMLContext *context);
void DDS_XMLConst_finalize(DDS_XMLConst *self);
void DDS_XMLConst_delete(DDS_XMLObject *object);
int DDS_XMLConst_evaluate_expression(DDS_XMLConst *self, DDS_Boolean report, int line);
int DDS_XMLConst_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value, const char *identifier,
                                 void *userData);
DDS_Boolean DDS_XMLTypeCode_validateConstTypeSymbol(DDS_XMLSymbol *symbol);

/* Save handlers: the type elements written back as XML. */
void DDS_XMLTypes_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLModule_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLStruct_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLValueType_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLUnion_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLEnum_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLBitset_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLTypedef_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLConst_save(DDS_XMLObject *object, QELXMLSaveContext *context);
void DDS_XMLTypeCode_save_start_tag(DDS_XMLTypeCode *self, QELXMLSaveContext *context, const char *tag,
                                    const char *name);
void DDS_XMLTypeCode_save_members(DDS_XMLTypeCode *self, QELXMLSaveContext *context);
const char *DDS_XMLTypeCode_get_xml_type_name(DDS_TypeCode *type);

#endif
