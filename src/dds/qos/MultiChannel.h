#ifndef QEL_DDS_QOS_MULTICHANNEL_H
#define QEL_DDS_QOS_MULTICHANNEL_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/Transport.h"

/*
 * A writer's output split over channels: each channel has a filter
 * expression, multicast destinations and a publication priority.
 */

/* The builtin filter names, recognised by address and never freed. */
extern char DDS_SQLFILTER_NAME[];
extern char DDS_STRINGMATCHFILTER_NAME[];
extern char DDS_PRIFILTER_NAME[];

/* Frees the held filter name and stores null, unless it is one of the builtin names (left in place). */
void DDS_MultiChannelQosPolicy_free_filter_nameI(char **filterName);

struct DDS_ChannelSettings_t {
    DDS_TransportMulticastSettingsSeq multicast_settings;
    char *filter_expression; /* owned, may be null */
    DDS_Long priority;
};

#define DDS_CHANNEL_SETTINGS_INITIALIZER {DDS_SEQUENCE_INITIALIZER, nullptr, 0}

DDS_SEQUENCE_DECLARE(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t);

struct DDS_MultiChannelQosPolicy {
    DDS_ChannelSettingsSeq channels;
    char *filter_name; /* owned, or one of the builtin names */
};

#define DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER, DDS_STRINGMATCHFILTER_NAME}

/* The filter expression of a core channel: {length + 1, length + 1, the channel's own text}. */
struct PRESChannelFilterExpression {
    DDS_Long maximum;
    DDS_Long length;
    char *value;
};

struct PRESChannel {
    PRESLocatorQosPolicy locators;
    PRESChannelFilterExpression filterExpression;
    DDS_Long priority;
};

/* The core channel list of the core writer QoS; strings are borrowed from the policy. */
struct PRESChannelQosPolicy {
    DDS_Long maximum;
    DDS_Long length;
    PRESChannel *elements;
    const char *filterName;
    DDS_Long byteSize;
    DDS_Long bufferByteSize;
    PRESChannel *buffer;
};

/* The multicast-settings conversion's arguments, passed through for each channel. */
struct DDS_ChannelLocatorArguments {
    DDS_Long capacity;
    DDS_Long domainId;
    const DDS_RtpsWellKnownPorts_t *ports;
    const char *enabledTransports;
    QELNetioConfigurator *configurator;
    DDS_Boolean multicastOnly;
    REDAWorker *worker;
};

/* One compiled channel: the expression-empty channel takes every sample. */
struct PRESChannelFilterEntry {
    void *compiledFilter;
    DDS_Long expressionEmpty;
    void *filterInfo;
    DDS_Long priorityFilter;
};

/* The writer's compiled channel filters. */
struct PRESCompiledChannelFilters {
    void *handle;
    PRESContentFilterCompileFunction compile;
    PRESContentFilterEvaluateFunction evaluate;
    PRESContentFilterEvaluateSerializedFunction evaluateOnSerialized;
    PRESContentFilterInfoFunction info;
    PRESContentFilterFinalizeFunction finalize;
    DDS_Long flags;
    void *filterData;
    DDS_Long maximum;
    DDS_Long length;
    PRESChannelFilterEntry *entries;
};

DDS_Boolean DDS_ChannelSettings_t_initialize(DDS_ChannelSettings_t *self);
void DDS_ChannelSettings_t_finalize(DDS_ChannelSettings_t *self);
DDS_Boolean DDS_ChannelSettings_t_copy(DDS_ChannelSettings_t *self, const DDS_ChannelSettings_t *src);
DDS_Boolean DDS_ChannelSettings_t_equals(const DDS_ChannelSettings_t *left, const DDS_ChannelSettings_t *right);
DDS_Boolean DDS_ChannelSettingsSeq_equals(const DDS_ChannelSettingsSeq *left, const DDS_ChannelSettingsSeq *right);
void DDS_ChannelSettings_t_save(const char *name, const DDS_MultiChannelQosPolicy *self, QELXMLSaveContext *context);

void DDS_MultiChannelQosPolicy_det_default(DDS_MultiChannelQosPolicy *self);
void DDS_MultiChannelQosPolicy_initialize(DDS_MultiChannelQosPolicy *self);
void DDS_MultiChannelQosPolicy_finalize(DDS_MultiChannelQosPolicy *self);
DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(DDS_MultiChannelQosPolicy *self,
                                                          const DDS_MultiChannelQosPolicy *src);
DDS_Boolean DDS_MultiChannelQosPolicy_equals(const DDS_MultiChannelQosPolicy *left,
                                             const DDS_MultiChannelQosPolicy *right);
DDS_Boolean DDS_MultiChannelQosPolicy_is_consistentI(const DDS_MultiChannelQosPolicy *self,
                                                     DDS_DomainParticipant *participant);
void DDS_MultiChannelQosPolicy_save(const DDS_MultiChannelQosPolicy *self, const DDS_MultiChannelQosPolicy *base,
                                    QELXMLSaveContext *context);

DDS_ReturnCode_t DDS_MultiChannelQosPolicy_to_presentation_qos_property(const DDS_MultiChannelQosPolicy *self,
                                                                        PRESChannelQosPolicy *dst,
                                                                        const DDS_ChannelLocatorArguments *arguments);
DDS_ReturnCode_t DDS_ChannelSettingsSeq_to_presentation_sequence(const DDS_MultiChannelQosPolicy *self,
                                                                 PRESChannelQosPolicy *dst,
                                                                 const DDS_ChannelLocatorArguments *arguments);
/* Frees the element array of a converted channel list and clears it. */
void DDS_ChannelSettingsSeq_finalize_presentation_sequenceI(PRESChannelQosPolicy *dst);

DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(DDS_DomainParticipant *participant, void *topic,
                                                   const DDS_TypeSupportRegistration *typeRegistration,
                                                   const DDS_MultiChannelQosPolicy *self,
                                                   PRESCompiledChannelFilters *compiled, REDAWorker *worker);

#endif
