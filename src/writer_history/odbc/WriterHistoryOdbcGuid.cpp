#include <arpa/inet.h>
#include <string.h>

#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

namespace {

const char WriterHistoryOdbcGuid_g_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
const int WriterHistoryOdbcGuid_g_charactersPerWord = 7;

void WriterHistoryOdbcGuid_words(uint32_t words[4], const MIGRtpsGuid *guid)
{
    words[0] = guid->prefix.hostId;
    words[1] = guid->prefix.appId;
    words[2] = guid->prefix.instanceId;
    words[3] = guid->objectId;
}

int WriterHistoryOdbcGuid_digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'V') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

void WriterHistoryOdbcPlugin_guidToTableSuffix(const MIGRtpsGuid *guid, char *suffix)
{
    uint32_t words[4];
    WriterHistoryOdbcGuid_words(words, guid);
    for (int w = 0; w < 4; ++w) {
        char *out = suffix + w * WriterHistoryOdbcGuid_g_charactersPerWord;
        out[0] = WriterHistoryOdbcGuid_g_digits[words[w] >> 30];
        for (int group = 0; group < 6; ++group) {
            int shift = 25 - 5 * group;
            out[1 + group] = WriterHistoryOdbcGuid_g_digits[(words[w] >> shift) & 0x1Fu];
        }
    }
}

QELBool WriterHistoryOdbcPlugin_isTableSuffix(const char *text)
{
    if (text == nullptr || strlen(text) != WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH) {
        return QEL_FALSE;
    }
    for (int i = 0; i < WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH; ++i) {
        int value = WriterHistoryOdbcGuid_digitValue(text[i]);
        int limit = i % WriterHistoryOdbcGuid_g_charactersPerWord == 0 ? 3 : 31;
        if (value < 0 || value > limit) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void WriterHistoryOdbcPlugin_guidFromNetworkOrder(MIGRtpsGuid *guid)
{
    guid->prefix.hostId = ntohl(guid->prefix.hostId);
    guid->prefix.appId = ntohl(guid->prefix.appId);
    guid->prefix.instanceId = ntohl(guid->prefix.instanceId);
    guid->objectId = ntohl(guid->objectId);
}

void WriterHistoryOdbcPlugin_guidToNetworkOrder(unsigned char *column, const MIGRtpsGuid *guid)
{
    uint32_t words[4];
    WriterHistoryOdbcGuid_words(words, guid);
    for (int w = 0; w < 4; ++w) {
        uint32_t network = htonl(words[w]);
        memcpy(column + 4 * w, &network, sizeof(network));
    }
}
