#ifndef QEL_DDS_DOMAIN_CONTENTFILTEREDTOPIC_H
#define QEL_DDS_DOMAIN_CONTENTFILTEREDTOPIC_H

#include "dds/domain/TopicDescription.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

struct DDS_DataReader;
struct DDS_Entity;
struct DDS_Topic;
struct PRESContentFilteredTopic;

/*
 * A topic filtered by a registered content filter. The presentation layer
 * allocates the record as its content-filtered topic's user object and keeps
 * the name, filter name, expression and parameters; the application's storage
 * follows the record at its alignment. It has no entity base.
 */
struct DDS_ContentFilteredTopic {
    DDS_TopicDescription *as_topicdescription;
    DDS_ContentFilteredTopic *self;
    DDS_TopicDescription description;
    void *user_object;
    DDS_DomainParticipant *participant;
    DDS_Topic *related_topic;
    DDS_Boolean vendor_specific; /* the related topic's */
};

/*
 * The filter parameters in one aligned heap block, as the presentation layer
 * keeps them: count string pointers, then the strings they point to. The
 * presentation layer takes the block over when it is handed one. NULL for a
 * NULL parameter string or an exhausted heap (nothing logged); an empty
 * sequence gives an empty block.
 */
char **DDS_ContentFilteredTopic_pack_parametersI(const DDS_StringSeq *parameters);

/*
 * Creates the content-filtered topic over the related topic; NULL (logged)
 * on failure. String-match parameters are rewritten in place first.
 */
DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_createI(DDS_DomainParticipant *participant, const char *name,
                                                           DDS_Topic *relatedTopic, const char *expression,
                                                           DDS_StringSeq *parameters, const char *filterName);
PRESContentFilteredTopic *DDS_ContentFileteredTopic_create_presentation_topicI(
    DDS_Topic *relatedTopic, const char *expression, DDS_DomainParticipant *participant, const char *name,
    const DDS_StringSeq *parameters, const char *filterName, DDS_Boolean vendorSpecific);
/*
 * Removes the presentation content-filtered topic, and the record with it:
 * PRECONDITION_NOT_MET while a reader uses it. The related topic can be
 * deleted once none of its content-filtered topics is left.
 */
DDS_ReturnCode_t DDS_ContentFilteredTopic_destroyI(DDS_ContentFilteredTopic *self);
/* The record of a kind-2 description; NULL, quietly, for other kinds. */
DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *description);
DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self);
/*
 * Ties a reader made on the related topic to the content-filtered topic, so
 * that its presentation reader filters and announces the filter: 0, or 1
 * when the presentation layer refuses.
 */
DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_readerI(DDS_Entity *entity, DDS_TopicDescription *description,
                                                            DDS_DataReader *reader);

#endif
