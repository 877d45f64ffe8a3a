#ifndef QEL_TESTS_PRES_READERQUEUE_VIRTUALWRITERFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_VIRTUALWRITERFIXTURE_H

#include <string.h>

#include <vector>

#include "mig/AppAck.h"
#include "mig/WriterInfo.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterList.h"

inline MIGRtpsGuid VirtualWriterFixture_guid(uint32_t last, uint32_t first = 0x01020304u)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = first;
    guid.objectId = last;
    return guid;
}

inline REDASequenceNumber VirtualWriterFixture_sn(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

/* A listener that records what it was asked to post and answers as told. */
struct VirtualWriterRecordingListener {
    PRESReaderQueueAvailabilityListener listener;
    int answer = 1;
    std::vector<PRESReaderQueueVirtualWriter *> endpointPosts;
    std::vector<PRESReaderQueueVirtualWriter *> dataPosts;
    std::vector<PRESReaderQueueVirtualSample *> samplePosts;

    static VirtualWriterRecordingListener *of(void **context)
    {
        return static_cast<VirtualWriterRecordingListener *>(context[0]);
    }
    static int postEndpoint(PRESReaderQueueAvailabilityListener *, void **context, PRESReaderQueueVirtualWriter *w)
    {
        of(context)->endpointPosts.push_back(w);
        return of(context)->answer;
    }
    static int postData(PRESReaderQueueAvailabilityListener *, void **context, PRESReaderQueueVirtualWriter *w)
    {
        of(context)->dataPosts.push_back(w);
        return of(context)->answer;
    }
    static int postSample(PRESReaderQueueAvailabilityListener *, void **context, PRESReaderQueueVirtualWriter *,
                          PRESReaderQueueVirtualSample *s)
    {
        of(context)->samplePosts.push_back(s);
        return of(context)->answer;
    }
    VirtualWriterRecordingListener()
    {
        memset(&listener, 0, sizeof(listener));
        listener.postEndpointAvailabilityTimeout = postEndpoint;
        listener.postDataAvailabilityTimeout = postData;
        listener.postVirtualSampleDataAvailabilityTimeout = postSample;
    }
    void *context[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS] = {this, nullptr, nullptr, nullptr, nullptr};
};

/* Required endpoint groups in the property's sequence form, storage owned here. */
struct VirtualWriterGroups {
    PRESNamedValue elements[4];
    char strings[64];
    PRESNamedValueSeq sequence;

    VirtualWriterGroups(std::initializer_list<std::pair<const char *, int32_t>> groups)
    {
        memset(&sequence, 0, sizeof(sequence));
        memset(strings, 0, sizeof(strings));
        int32_t used = 0;
        for (const auto &group : groups) {
            size_t length = strlen(group.first) + 1;
            memcpy(strings + used, group.first, length);
            elements[sequence.length].name = strings + used;
            elements[sequence.length].value = group.second;
            used += (int32_t)length;
            ++sequence.length;
        }
        sequence.maximum = 4;
        sequence.elements = elements;
        sequence.stringCapacity = (int32_t)sizeof(strings);
        sequence.stringUsed = used;
        sequence.stringArea = strings;
    }
};

/* A list with one virtual reader, deleted with the fixture. */
struct VirtualWriterListHolder {
    PRESReaderQueueVirtualWriterList *list = nullptr;
    PRESReaderQueueVirtualReader *reader = nullptr;

    explicit VirtualWriterListHolder(const PRESReaderQueueVirtualWriterListProperty &property,
                                     VirtualWriterRecordingListener *listener = nullptr)
    {
        list = PRESReaderQueueVirtualWriterList_new(&property, listener != nullptr ? &listener->listener : nullptr,
                                                    listener != nullptr ? listener->context : nullptr);
        if (list != nullptr) {
            MIGRtpsGuid readerGuid = VirtualWriterFixture_guid(0xC7u, 0xAAu);
            reader = PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr);
        }
    }
    ~VirtualWriterListHolder() { PRESReaderQueueVirtualWriterList_delete(list); }
    VirtualWriterListHolder(const VirtualWriterListHolder &) = delete;
    VirtualWriterListHolder &operator=(const VirtualWriterListHolder &) = delete;

    PRESReaderQueueVirtualWriter *writer(uint32_t id, int32_t *failReason = nullptr)
    {
        MIGRtpsGuid guid = VirtualWriterFixture_guid(id);
        return PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, failReason, &guid, QEL_FALSE);
    }
};

inline PRESReaderQueueVirtualWriterListProperty VirtualWriterFixture_property()
{
    PRESReaderQueueVirtualWriterListProperty property;
    PRESReaderQueueVirtualWriterListProperty_initialize(&property);
    return property;
}

/* A writer's confirmation of the application acknowledgement it received for one virtual writer at an epoch. */
struct VirtualWriterConfirmation {
    REDAInlineList virtualWriters;
    MIGRtpsAppAck message;
    MIGRtpsAppAckPerVirtualWriter confirmed;

    VirtualWriterConfirmation(const MIGRtpsGuid *virtualGuid, uint32_t epoch)
    {
        memset(&virtualWriters, 0, sizeof(virtualWriters));
        MIGRtpsAppAck_initialize(&message, &virtualWriters);
        message.isAppAck = QEL_FALSE;
        MIGRtpsAppAckPerVirtualWriter_initialize(&confirmed, virtualGuid, nullptr, nullptr, epoch);
        MIGRtpsAppAck_addVirtualWriter(&message, &confirmed);
    }
    VirtualWriterConfirmation(const VirtualWriterConfirmation &) = delete;
    VirtualWriterConfirmation &operator=(const VirtualWriterConfirmation &) = delete;
};

/* A virtual HEARTBEAT list in memory: writer info per writer, one virtual writer info each. */
struct WriterInfoFixture {
    REDAInlineList writers;
    REDAInlineList virtualLists[3];
    MIGRtpsWriterInfo infos[3];
    MIGRtpsVirtualWriterInfo virtualInfos[3];
    MIGRtpsWriterInfoList list;

    WriterInfoFixture()
    {
        memset(this, 0, sizeof(*this));
        MIGRtpsWriterInfoList_initialize(&list, &writers);
    }
    void add(const MIGRtpsGuid &writerGuid, const MIGRtpsGuid &virtualGuid, uint32_t firstSn, uint32_t lastSn)
    {
        const int i = REDAInlineList_getSize(&writers);
        MIGRtpsWriterInfo &info = infos[i];
        info.writerGuid = writerGuid;
        info.virtualWriterList = &virtualLists[i];
        MIGRtpsVirtualWriterInfo &v = virtualInfos[i];
        v.virtualGuid = virtualGuid;
        v.lastReceivedVirtualSn = {0, firstSn};
        v.lastAvailableVirtualSn = {0, lastSn};
        v.lastReceivedRtpsSn = {-1, 0xFFFFFFFFu};
        v.lastAvailableRtpsSn = {-1, 0xFFFFFFFFu};
        REDAInlineList_addNodeToBackEA(&virtualLists[i], &v.node);
        MIGRtpsWriterInfoList_addWriterInfo(&list, &info);
    }
    /* Writer and virtual writer named by their host words alone. */
    void add(uint32_t writerHost, uint32_t virtualHost, uint32_t firstSn, uint32_t lastSn)
    {
        add(VirtualWriterFixture_guid(0, writerHost), VirtualWriterFixture_guid(0, virtualHost), firstSn, lastSn);
    }
};

#endif
