#include <string.h>

#include "mig/Crc32.h"
#include "mig/InterpreterI.h"
#include "mig/MigLog.h"
#include "netio/Locator.h"
#include "netio/Receiver.h"
#include "osapi/Clock.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_INTERPRETER);

namespace {

enum Step { STEP_CONTINUE, STEP_DROP, STEP_SECURE_SUBMESSAGE, STEP_SECURE_MESSAGE };

/* One parse: the message being walked (the received one, or its decoded form) and the receiver state. */
struct Parse {
    MIGInterpreter *self;
    MIGInterpreterContext *context;
    REDAWorker *worker;
    const QELNtpTime *receptionTime;
    const unsigned char *message;
    int32_t length;
    bool decoded; /* came out of a whole-message decode */
    bool dispatch;
    bool inDecodedSubmessage; /* the submessage lies in the decoded-submessage buffer, not in the message */
    MIGRtpsGuidPrefix lookupPrefix;
};

void count(uint64_t *counter)
{
    __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
}

void warnSpace(int32_t available, int32_t needed)
{
    QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_AVAILABLE_SPACE_dd, (int)available, (int)needed);
}

Step shortBody(Parse &p, int32_t available, int32_t needed)
{
    warnSpace(available, needed);
    count(&p.self->statistics.badSubmessageLengthCount);
    return STEP_DROP;
}

void logRemote(const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, MIG_LOG_TEXT_s, text);
}

bool isMagic(const unsigned char *at)
{
    return at[0] == 'R' && at[1] == 'T' && at[2] == 'P' && (at[3] == 'S' || at[3] == 'X');
}

bool isDataCarrying(uint8_t id)
{
    return MIGRtps_getSubmessageDirection(id) == MIG_RTPS_SUBMESSAGE_TO_READER_DATA;
}

bool isEndpoint(uint8_t id)
{
    return MIGRtps_getSubmessageDirection(id) != MIG_RTPS_SUBMESSAGE_INTERPRETER;
}

bool isReaderToWriter(uint8_t id)
{
    return MIGRtps_getSubmessageDirection(id) == MIG_RTPS_SUBMESSAGE_TO_WRITER;
}

/* An IPv4 address word into the last four octets of a 16-octet address. */
void readIpv4(unsigned char *address, const unsigned char *word, QELBool littleEndian)
{
    memset(address, 0, 12);
    for (int i = 0; i < 4; ++i) {
        address[12 + i] = littleEndian ? word[3 - i] : word[i];
    }
}

void readIpv6(unsigned char *address, const unsigned char *in, QELBool littleEndian)
{
    for (int i = 0; i < 16; ++i) {
        address[i] = littleEndian ? in[15 - i] : in[i];
    }
}

bool isZeroAddress(const unsigned char *address)
{
    static const unsigned char zeros[16] = {0};
    return memcmp(address, zeros, sizeof(zeros)) == 0;
}

/*
 * INFO_REPLY as other implementations write it: the unicast locator list and, with the multicast flag, the multicast
 * one, each a count and then per locator its kind, port and 16 address octets (never reordered). The reply of each
 * list is its first UDP locator (zero when it has none). False, with the context unchanged, unless the body is
 * exactly such lists, which the 32 or 64 octets of 16-octet addresses in 32-octet slots never are.
 */
bool readReplyLocatorLists(MIGInterpreterContext *c, uint8_t flags, const unsigned char *body, int32_t length,
                           QELBool littleEndian)
{
    const int lists = (flags & MIG_RTPS_INFO_REPLY_FLAG_M) ? 2 : 1;
    const unsigned char *reply[2] = {nullptr, nullptr};
    uint32_t port[2] = {0, 0};
    int32_t at = 0;
    for (int list = 0; list < lists; ++list) {
        if (length - at < 4) {
            return false;
        }
        const uint32_t count = MIGRtps_read32(body + at, littleEndian);
        at += 4;
        if (count > (uint32_t)(length - at) / 24) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i, at += 24) {
            const uint32_t kind = MIGRtps_read32(body + at, littleEndian);
            if (reply[list] == nullptr &&
                (kind == QEL_NETIO_LOCATOR_KIND_UDPv4 || kind == QEL_NETIO_LOCATOR_KIND_UDPv6)) {
                reply[list] = body + at + 8;
                port[list] = MIGRtps_read32(body + at + 4, littleEndian);
            }
        }
    }
    if (at != length) {
        return false;
    }
    unsigned char *const address[2] = {c->unicastReplyAddress, c->multicastReplyAddress};
    uint32_t *const replyPort[2] = {&c->unicastReplyPort, &c->multicastReplyPort};
    for (int list = 0; list < 2; ++list) {
        if (reply[list] != nullptr) {
            memcpy(address[list], reply[list], 16);
        } else {
            memset(address[list], 0, 16);
        }
        *replyPort[list] = port[list];
    }
    return true;
}

bool keyMatches(const MIGInterpreterListenerKey *record, const MIGInterpreterListenerKey *key)
{
    return record->hostId == key->hostId && record->appId == key->appId && record->instanceId == key->instanceId &&
           record->remoteEntityId == key->remoteEntityId &&
           (key->localEntityId == 0 || record->localEntityId == key->localEntityId);
}

bool positionOn(REDACursor *cursor, const MIGInterpreterListenerKey *key)
{
    if (key->localEntityId != 0) {
        return REDACursor_gotoKeyEqual(cursor, nullptr, key);
    }
    return REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, key) &&
           keyMatches((const MIGInterpreterListenerKey *)REDACursor_getKey(cursor), key);
}

/* Whether the listener the cursor is on was registered before the message's parse began, or by the parse's own. */
bool registeredBefore(const Parse &p, const MIGInterpreterListenerRO *readOnly)
{
    return readOnly->registration <= p.context->registrationsSeen || readOnly->registrant == p.worker;
}

/* Calls the listeners of the key from the cursor on; false when none of them is one of the message's. */
bool callListeners(Parse &p, const MIGInterpreterListenerKey *key)
{
    REDACursor *cursor = p.context->cursor;
    if (!positionOn(cursor, key)) {
        return false;
    }
    bool called = false;
    do {
        const MIGInterpreterListenerKey *record = (const MIGInterpreterListenerKey *)REDACursor_getKey(cursor);
        if (!keyMatches(record, key)) {
            break;
        }
        const MIGInterpreterListenerRO *readOnly = (const MIGInterpreterListenerRO *)REDACursor_getReadOnlyArea(cursor);
        if (!registeredBefore(p, readOnly)) {
            continue;
        }
        called = true;
        readOnly->listener->onSubmessage(readOnly->listener, p.context, p.receptionTime, readOnly->data, p.worker);
    } while (key->localEntityId == 0 && REDACursor_gotoNext(cursor));
    return called;
}

void dispatchToListeners(Parse &p, uint32_t remoteEntity, uint32_t localEntity)
{
    MIGInterpreterListenerKey key = {p.lookupPrefix.hostId, p.lookupPrefix.appId, p.lookupPrefix.instanceId,
                                     remoteEntity, localEntity};
    /* The sender's own listeners, else those of any participant, as the table stood when the message came. */
    if (!callListeners(p, &key)) {
        key.hostId = key.appId = key.instanceId = 0;
        callListeners(p, &key);
    }
}

Step handleEndpoint(Parse &p, uint8_t id, uint8_t flags, const unsigned char *body, int32_t length)
{
    MIGInterpreterContext *c = p.context;
    const QELBool le = (flags & MIG_RTPS_FLAG_E) != 0;
    if (length < 8) {
        return shortBody(p, length, 8);
    }
    const bool data = isDataCarrying(id);
    int32_t remaining = length;
    const unsigned char *at = body;
    uint16_t octetsToInlineQos = 0;
    if (data) {
        if (length < 12) {
            return shortBody(p, length, 12);
        }
        c->extraFlags = MIGRtps_read16(at, QEL_FALSE);
        octetsToInlineQos = MIGRtps_read16(at + 2, le);
        at += 4;
        remaining -= 4;
    }
    uint32_t readerId = MIGRtps_read32(at, QEL_FALSE);
    uint32_t writerId = MIGRtps_read32(at + 4, QEL_FALSE);
    at += 8;
    remaining -= 8;
    if (p.self->property.isRtpsProtected && !p.decoded && writerId != MIG_RTPS_OBJECT_ID_WRITER_SPDP &&
        writerId != MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_STATELESS_MESSAGE &&
        writerId != MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_VOLATILE_MESSAGE_SECURE) {
        logRemote("received unencoded rtps message. Unacceptable due to is_rtps_protected = true");
        return STEP_DROP;
    }
    if (data) {
        /* Counted from after the field; what the listener gets counts from body. */
        if (octetsToInlineQos < 8 || octetsToInlineQos - 8 > remaining) {
            return shortBody(p, remaining, octetsToInlineQos);
        }
        c->octetsToInlineQos = (uint16_t)(octetsToInlineQos - 8);
    }
    c->readerId = readerId;
    c->writerId = writerId;
    c->submessageId = id;
    c->submessageFlags = flags;
    c->submessageLength = remaining;
    c->body = at;
    c->submessageProtected = p.inDecodedSubmessage ? QEL_TRUE : QEL_FALSE;
    if (!p.dispatch) {
        return STEP_CONTINUE;
    }
    if (isReaderToWriter(id)) {
        dispatchToListeners(p, readerId, writerId);
    } else {
        dispatchToListeners(p, writerId, readerId);
    }
    return STEP_CONTINUE;
}

void countCrcError(Parse &p)
{
    MIGInterpreter *self = p.self;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, MIG_LOG_INCORRECT_CRC);
    QELBool entered = REDAWorker_enterExclusiveArea(p.worker, nullptr, self->exclusiveArea);
    count(&self->statistics.crcErrorCount);
    count(&self->statistics.crcErrorCountChange);
    QELNtpTime now = {0, 0};
    if (self->clock == nullptr || !self->clock->getTime(self->clock, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_GET_TIME);
    } else {
        self->statistics.lastCrcErrorTime = now;
    }
    if (entered) {
        REDAWorker_leaveExclusiveArea(p.worker, nullptr, self->exclusiveArea);
    }
}

/* The received bytes are never written: the field is hashed as four zero bytes. */
Step checkCrc(Parse &p, uint8_t flags, const unsigned char *body, int32_t length)
{
    if (length < 8) {
        return shortBody(p, length, 8);
    }
    if (p.inDecodedSubmessage) {
        /* Its position says nothing about the message: hashing from there would read past both buffers. */
        countCrcError(p);
        return STEP_DROP;
    }
    const QELBool le = (flags & MIG_RTPS_FLAG_E) != 0;
    uint32_t covered = MIGRtps_read32(body, le);
    uint32_t expected = MIGRtps_read32(body + 4, le);
    const int64_t fieldOffset = (body + 4) - p.message;
    if (covered < 32 || covered > (uint32_t)p.length || (int64_t)covered < fieldOffset + 4) {
        countCrcError(p);
        return STEP_DROP;
    }
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    uint32_t crc = MIGCrc32_update(0, p.message, (size_t)fieldOffset);
    crc = MIGCrc32_update(crc, zeros, 4);
    crc = MIGCrc32_update(crc, p.message + fieldOffset + 4, (size_t)(covered - fieldOffset - 4));
    if (crc != expected) {
        countCrcError(p);
        return STEP_DROP;
    }
    return STEP_CONTINUE;
}

/* One submessage at sub with left octets of its message; *consumed is its full size. */
Step handleSubmessage(Parse &p, const unsigned char *sub, int32_t left, int32_t *consumed)
{
    MIGInterpreter *self = p.self;
    MIGInterpreterContext *c = p.context;
    if (left < 4) {
        return shortBody(p, left, 4);
    }
    const uint8_t id = sub[0];
    const uint8_t flags = sub[1];
    const QELBool le = (flags & MIG_RTPS_FLAG_E) != 0;
    int32_t length = MIGRtps_read16(sub + 2, le);
    if (length == 0 && id != MIG_RTPS_INFO_TS && id != MIG_RTPS_PAD) {
        length = left - 4; /* to the end of the message */
    }
    if (length > left - 4) {
        return shortBody(p, left - 4, length);
    }
    *consumed = 4 + length;
    if (id < MIG_INTERPRETER_SUBMESSAGE_ID_COUNT) {
        count(&self->statistics.submessageCount[id]);
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, MIG_LOG_SUBMESSAGE_FROM_sxx,
                MIGRtps_getSubmessageName(id) != nullptr ? MIGRtps_getSubmessageName(id) : "UNKNOWN",
                c->sourceGuidPrefix.hostId, c->sourceGuidPrefix.appId);
    }
    const unsigned char *body = sub + 4;
    if (isEndpoint(id)) {
        return handleEndpoint(p, id, flags, body, length);
    }
    switch (id) {
    case MIG_RTPS_INFO_TS:
        if (flags & MIG_RTPS_INFO_TS_FLAG_I) {
            c->timestampValid = QEL_FALSE;
            return STEP_CONTINUE;
        }
        if (length < 8) {
            return shortBody(p, length, 8);
        }
        c->timestamp.sec = (int32_t)MIGRtps_read32(body, le);
        c->timestamp.frac = MIGRtps_read32(body + 4, le);
        c->timestampValid = QEL_TRUE;
        return STEP_CONTINUE;
    case MIG_RTPS_INFO_SRC: {
        if (length < 20) {
            return shortBody(p, length, 20);
        }
        readIpv4(c->unicastReplyAddress, body, le);
        c->unicastReplyPort = 0;
        memset(c->multicastReplyAddress, 0, sizeof(c->multicastReplyAddress));
        c->multicastReplyPort = 0;
        c->timestampValid = QEL_FALSE;
        c->version = MIGRtps_read16(body + 4, QEL_FALSE);
        c->vendorId = MIGRtps_read16(body + 6, QEL_FALSE);
        MIGRtps_readGuidPrefix(body + 8, &c->sourceGuidPrefix);
        if ((c->version >> 8) != MIG_RTPS_PROTOCOL_VERSION_MAJOR) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_FAILURE_s, "version");
            count(&self->statistics.badHeaderCount);
            return STEP_DROP;
        }
        /*
         * What follows is that participant's: looked up under the header's sender, a relayed sample would land in
         * the state of whichever of the relay's endpoints has the same entity id, and take its place there.
         */
        p.lookupPrefix = c->sourceGuidPrefix;
        return STEP_CONTINUE;
    }
    case MIG_RTPS_INFO_REPLY_IP4: {
        if (length < 8) {
            return shortBody(p, length, 8);
        }
        unsigned char previous[16];
        memcpy(previous, c->unicastReplyAddress, sizeof(previous));
        readIpv4(c->unicastReplyAddress, body, le);
        c->unicastReplyPort = MIGRtps_read32(body + 4, le);
        if (flags & MIG_RTPS_INFO_REPLY_FLAG_M) {
            if (length - 8 < 8) {
                return shortBody(p, length - 8, 8);
            }
            readIpv4(c->multicastReplyAddress, body + 8, le);
            c->multicastReplyPort = MIGRtps_read32(body + 12, le);
        } else {
            memset(c->multicastReplyAddress, 0, sizeof(c->multicastReplyAddress));
            c->multicastReplyPort = 0;
        }
        if (isZeroAddress(c->unicastReplyAddress)) {
            memcpy(c->unicastReplyAddress, previous, sizeof(previous));
        }
        return STEP_CONTINUE;
    }
    case MIG_RTPS_INFO_DST: {
        if (length < 12) {
            return shortBody(p, length, 12);
        }
        MIGRtpsGuidPrefix prefix;
        MIGRtps_readGuidPrefix(body, &prefix);
        const MIGRtpsGuidPrefix &own = c->ownGuidPrefix;
        prefix.hostId = prefix.hostId != 0 ? prefix.hostId : own.hostId;
        prefix.appId = prefix.appId != 0 ? prefix.appId : own.appId;
        prefix.instanceId = prefix.instanceId != 0 ? prefix.instanceId : own.instanceId;
        c->destinationGuidPrefix = prefix;
        p.dispatch = MIGRtpsGuidPrefix_equals(&prefix, &own);
        return STEP_CONTINUE;
    }
    case MIG_RTPS_INFO_REPLY: {
        unsigned char previous[16];
        memcpy(previous, c->unicastReplyAddress, sizeof(previous));
        if (readReplyLocatorLists(c, flags, body, length, le)) {
            if (isZeroAddress(c->unicastReplyAddress)) {
                memcpy(c->unicastReplyAddress, previous, sizeof(previous));
            }
            return STEP_CONTINUE;
        }
        if (length < 32) {
            return shortBody(p, length, 32);
        }
        readIpv6(c->unicastReplyAddress, body, le);
        c->unicastReplyPort = MIGRtps_read32(body + 16, le);
        if (flags & MIG_RTPS_INFO_REPLY_FLAG_M) {
            if (length - 32 < 32) {
                return shortBody(p, length - 32, 32);
            }
            readIpv6(c->multicastReplyAddress, body + 32, le);
            c->multicastReplyPort = MIGRtps_read32(body + 48, le);
        } else {
            memset(c->multicastReplyAddress, 0, sizeof(c->multicastReplyAddress));
            c->multicastReplyPort = 0;
        }
        if (isZeroAddress(c->unicastReplyAddress)) {
            memcpy(c->unicastReplyAddress, previous, sizeof(previous));
        }
        return STEP_CONTINUE;
    }
    case MIG_RTPS_SEC_BODY:
        logRemote("skipping SEC_BODY");
        return STEP_CONTINUE;
    case MIG_RTPS_SEC_POSTFIX:
        logRemote("skipping SEC_POSTFIX");
        return STEP_CONTINUE;
    case MIG_RTPS_SRTPS_POSTFIX:
        logRemote("skipping SRTPS_POSTFIX");
        return STEP_CONTINUE;
    case MIG_RTPS_SEC_PREFIX:
        return STEP_SECURE_SUBMESSAGE;
    case MIG_RTPS_SRTPS_PREFIX:
        return STEP_SECURE_MESSAGE;
    case MIG_RTPS_CRC:
        return self->property.checkCrc ? checkCrc(p, flags, body, length) : STEP_CONTINUE;
    default:
        if (id & MIG_RTPS_SUBMESSAGE_ID_MUST_UNDERSTAND) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_FAILURE_s, "invalid submessage drops entire message");
            return STEP_DROP;
        }
        return STEP_CONTINUE;
    }
}

/* The size of the submessage at sub (0 length meaning to the end), or -1 when it does not fit. */
int32_t submessageSpan(const unsigned char *sub, int32_t left)
{
    if (left < 4) {
        return -1;
    }
    int32_t length = MIGRtps_read16(sub + 2, (sub[1] & MIG_RTPS_FLAG_E) != 0);
    if (length == 0 && sub[0] != MIG_RTPS_INFO_TS && sub[0] != MIG_RTPS_PAD) {
        length = left - 4;
    }
    return length > left - 4 ? -1 : 4 + length;
}

/* SEC_PREFIX, the submessage it protects and an optional SEC_POSTFIX, decoded and parsed as one submessage. */
Step handleSecureSubmessage(Parse &p, const unsigned char *sub, int32_t left, int32_t prefixSize, int32_t *span)
{
    MIGInterpreterContext *c = p.context;
    MIGSecurityInterceptor *interceptor = p.self->property.securityInterceptor;
    if (c->decodedSubmessage.pointer == nullptr || interceptor == nullptr || interceptor->decode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_TEXT_s, "received unexpected encoded submessage");
        return STEP_DROP;
    }
    int32_t total = prefixSize;
    int32_t protectedSize = submessageSpan(sub + total, left - total);
    if (protectedSize < 0) {
        logRemote("malformed secure submessage");
        return STEP_DROP;
    }
    total += protectedSize;
    if (left - total >= 4 && sub[total] == MIG_RTPS_SEC_POSTFIX) {
        int32_t postfixSize = submessageSpan(sub + total, left - total);
        if (postfixSize < 0) {
            logRemote("malformed secure submessage");
            return STEP_DROP;
        }
        total += postfixSize;
    }
    REDABuffer in = {total, (char *)sub};
    REDABuffer out = {MIG_INTERPRETER_DECODE_BUFFER_SIZE, c->decodedSubmessage.pointer};
    /*
     * Decoded with the keys of the participant it is dispatched as (the latest INFO_SRC's or header's), so that one
     * peer's keys never vouch for another peer's endpoints.
     */
    if (!interceptor->decode(interceptor, &out, &in, MIG_SECURITY_DECODE_SUBMESSAGE, &p.lookupPrefix, p.worker) ||
        out.length <= 0 || out.length > MIG_INTERPRETER_DECODE_BUFFER_SIZE) {
        logRemote("decode_submessage failure");
        return STEP_DROP;
    }
    c->decodedSubmessage.length = out.length;
    *span = total;
    int32_t consumed = 0;
    p.inDecodedSubmessage = true;
    Step step = handleSubmessage(p, (const unsigned char *)out.pointer, out.length, &consumed);
    p.inDecodedSubmessage = false;
    /* A secure submessage inside a decoded one is not unwrapped again. */
    return step == STEP_CONTINUE ? STEP_CONTINUE : STEP_DROP;
}

void walk(Parse &p)
{
    MIGInterpreter *self = p.self;
    MIGInterpreterContext *c = p.context;
    int32_t position = MIG_RTPS_HEADER_SIZE;
    while (position < p.length) {
        const unsigned char *at = p.message + position;
        const int32_t left = p.length - position;
        if (position % 4 == 0 && left >= 4 && isMagic(at)) {
            if (left < MIG_RTPS_HEADER_SIZE) {
                warnSpace(left, MIG_RTPS_HEADER_SIZE);
                count(&self->statistics.badHeaderCount);
                return;
            }
            const unsigned char *after = at + 4;
            if (!MIGInterpreter_parseHeader(c, &after)) {
                count(&self->statistics.badHeaderCount);
                return;
            }
            /* A further header names the sender of what follows, as an INFO_SRC does. */
            p.lookupPrefix = c->sourceGuidPrefix;
            position += MIG_RTPS_HEADER_SIZE;
            continue;
        }
        if (position % 4 != 0 && self->property.checkAlignment) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NOT_ALIGNED_d, 4);
            return;
        }
        int32_t consumed = 0;
        Step step = handleSubmessage(p, at, left, &consumed);
        if (step == STEP_SECURE_SUBMESSAGE) {
            int32_t span = 0;
            step = handleSecureSubmessage(p, at, left, consumed, &span);
            consumed = span;
        } else if (step == STEP_SECURE_MESSAGE) {
            MIGSecurityInterceptor *interceptor = self->property.securityInterceptor;
            if (c->decodedMessage.pointer == nullptr || interceptor == nullptr || interceptor->decode == nullptr ||
                p.decoded) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_TEXT_s, "received unexpected encoded rtps message");
                return;
            }
            REDABuffer in = {p.length, (char *)p.message};
            REDABuffer out = {MIG_INTERPRETER_DECODE_BUFFER_SIZE, c->decodedMessage.pointer};
            if (!interceptor->decode(interceptor, &out, &in, MIG_SECURITY_DECODE_MESSAGE, &p.lookupPrefix, p.worker) ||
                out.length <= 0 || out.length > MIG_INTERPRETER_DECODE_BUFFER_SIZE) {
                logRemote("decode_rtps_message failure");
                return;
            }
            c->decodedMessage.length = out.length;
            /* The decoded message's own header is not parsed again. */
            p.message = (const unsigned char *)out.pointer;
            p.length = out.length;
            p.decoded = true;
            position = MIG_RTPS_HEADER_SIZE;
            continue;
        }
        if (step == STEP_DROP) {
            return;
        }
        position += consumed;
    }
    count(&self->statistics.parsedMessageCount);
}

} // namespace

QELBool MIGInterpreter_parseHeader(MIGInterpreterContext *context, const unsigned char **position)
{
    const unsigned char *at = *position;
    context->version = MIGRtps_read16(at, QEL_FALSE);
    context->vendorId = MIGRtps_read16(at + 2, QEL_FALSE);
    MIGRtps_readGuidPrefix(at + 4, &context->sourceGuidPrefix);
    context->extraFlags = 0;
    *position = at + 16;
    const int major = context->version >> 8;
    const int minor = context->version & 0xFF;
    if (major != MIG_RTPS_PROTOCOL_VERSION_MAJOR) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_FAILURE_s, "version");
        return QEL_FALSE;
    }
    if (minor < 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_FAILURE_s, "version 2.X");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void MIGInterpreter_parse(MIGInterpreter *self, MIGInterpreterContext *context,
                          const QELNetioReceivedMessage *message, REDAWorker *worker)
{
    const unsigned char *bytes = (const unsigned char *)message->message.buffer.pointer;
    const int32_t length = message->message.buffer.length;
    if (bytes == nullptr || length < MIG_RTPS_HEADER_SIZE) {
        warnSpace(length, MIG_RTPS_HEADER_SIZE);
        count(&self->statistics.shortMessageCount);
        return;
    }
    if (!isMagic(bytes)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_FAILURE_s, "RTPS");
        count(&self->statistics.unknownMagicCount);
        return;
    }
    const unsigned char *after = bytes + 4;
    if (!MIGInterpreter_parseHeader(context, &after)) {
        count(&self->statistics.badHeaderCount);
        return;
    }
    Parse p = {self,  context, worker, &message->receptionTime,  bytes, length,
               false, true,    false,  context->sourceGuidPrefix};
    context->registrationsSeen = __atomic_load_n(&self->registrationCount, __ATOMIC_ACQUIRE);
    if (!REDACursor_startAndResetFlags(context->cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_START_s, MIG_INTERPRETER_LISTENER_TABLE_NAME);
        return;
    }
    walk(p);
    REDACursor_finish(context->cursor);
}
