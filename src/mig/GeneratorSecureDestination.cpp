#include "mig/Generator.h"

namespace {

void unlinkAll(REDAInlineList *list)
{
    while (REDAInlineList_getFirst(list) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(list));
    }
}

void linkUnlessListed(REDAInlineList *list, MIGInterceptorHandleNode *node)
{
    if (node->handle != nullptr && node->node.list == nullptr) {
        REDAInlineList_addNodeToBackEA(list, &node->node);
    }
}

void unlinkIfListed(MIGInterceptorHandleNode *node)
{
    if (node->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&node->node);
    }
}

} // namespace

void MIGInterceptorHandleList_clear(MIGSecureDestination *self)
{
    if (self->submessageProtection) {
        unlinkAll(&self->submessageReceivers);
    }
    if (self->messageProtection) {
        unlinkAll(&self->messageReceivers);
    }
}

void MIGInterceptorHandleList_addRemoteEndpoint(MIGSecureDestination *self,
                                                MIGRemoteEndpointInterceptorHandles *endpoint)
{
    linkUnlessListed(&self->submessageReceivers, &endpoint->submessageReceivers);
    linkUnlessListed(&self->messageReceivers, &endpoint->messageReceivers);
}

void MIGInterceptorHandleList_addRemoteReader(MIGSecureDestination *self, MIGRemoteEndpointInterceptorHandles *reader)
{
    linkUnlessListed(&self->allSubmessageReceivers, &reader->allSubmessageReceivers);
    linkUnlessListed(&self->allMessageReceivers, &reader->allMessageReceivers);
}

void MIGInterceptorHandleList_removeRemoteReader(MIGSecureDestination *self,
                                                 MIGRemoteEndpointInterceptorHandles *reader)
{
    (void)self;
    unlinkIfListed(&reader->allSubmessageReceivers);
    unlinkIfListed(&reader->allMessageReceivers);
    unlinkIfListed(&reader->submessageReceivers);
    unlinkIfListed(&reader->messageReceivers);
}
