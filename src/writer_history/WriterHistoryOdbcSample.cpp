#include <stdio.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

const size_t WriterHistoryOdbcSample_g_userDataSize = 320;
const size_t WriterHistoryOdbcSample_g_marksSize = 160;

/* One value of the sample row: its binding, buffer, capacity and indicator. */
struct WriterHistoryOdbcSampleValue {
    int16_t cType;
    int16_t sqlType;
    void *buffer;
    DLDRIVEROdbcLen capacity;
    DLDRIVEROdbcLen *indicator;
    const char *name;
};

/*
 * The sample row in column order, as the INSERT takes it (parameters: the
 * 64-bit parameter buffers) or a full-row SELECT gives it (columns: the
 * 64-bit column buffers); user data and key hash only where the table has them.
 */
int WriterHistoryOdbcSample_row(WriterHistoryOdbc *history, QELBool columns, WriterHistoryOdbcSampleValue *values)
{
    WriterHistoryOdbcSample *row = history->odbcSample;
    const int16_t bigint = WRITERHISTORY_ODBC_C_SBIGINT;
    const int16_t sqlBigint = WRITERHISTORY_ODBC_SQL_BIGINT;
    const DLDRIVEROdbcLen guid = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    int n = 0;
    values[n++] = {bigint, sqlBigint, columns ? &history->snColumn : &history->snParameter, 0, nullptr, "sn"};
    values[n++] = {bigint, sqlBigint, columns ? &history->setFirstSnColumn : &history->setFirstSnParameter,
                   0,      nullptr,   "set_first_sn"};
    values[n++] = {bigint, sqlBigint, columns ? &history->virtualSnColumn : &history->virtualSnParameter,
                   0,      nullptr,   "virtual_sn"};
    values[n++] = {WRITERHISTORY_ODBC_C_BINARY,
                   WRITERHISTORY_ODBC_SQL_BINARY,
                   &row->virtualGuid,
                   guid,
                   &history->virtualGuidIndicator,
                   "virtual_guid"};
    if (!history->property.keyless) {
        values[n++] = {WRITERHISTORY_ODBC_C_BINARY,
                       WRITERHISTORY_ODBC_SQL_BINARY,
                       &row->parent.keyHash,
                       WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                       &history->sampleKeyHashIndicator,
                       "instance_key_hash"};
    }
    values[n++] = {bigint, sqlBigint, columns ? &history->sourceTimestampColumn : &history->sourceTimestampParameter,
                   0,      nullptr,   "source_timestamp"};
    values[n++] = {bigint, sqlBigint, columns ? &history->writerTimestampColumn : &history->writerTimestampParameter,
                   0,      nullptr,   "writer_timestamp"};
    values[n++] = {bigint, sqlBigint, columns ? &history->deadlineColumn : &history->deadlineParameter,
                   0,      nullptr,   "deadline"};
    values[n++] = {
        WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->parent.flags, 1, nullptr, "flags"};
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        int32_t size = WriterHistoryOdbc_getSampleColumnSize(history, i);
        if (size != 0) {
            values[n++] = {WRITERHISTORY_ODBC_C_BINARY,          WRITERHISTORY_ODBC_SQL_VARBINARY,
                           row->parent.serializedData[i].buffer, size,
                           &history->serializedDataLengths[i],   "user_data"};
        }
    }
    values[n++] = {WRITERHISTORY_ODBC_C_BINARY,      WRITERHISTORY_ODBC_SQL_VARBINARY,      row->parent.inlineQos,
                   history->property.sampleInfoSize, &history->protocolParametersIndicator, "protocol_parameters"};
    values[n++] = {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->signatureOffset, 4, nullptr,
                   "signature_offset"};
    values[n++] = {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->bitmap, 4, nullptr, "bitmap"};
    values[n++] = {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_TINYINT, &row->parent.kind, 4, nullptr, "kind"};
    values[n++] = {
        WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->sampleState, 1, nullptr, "sample_state"};
    values[n++] = {
        WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->parent.priority, 4, nullptr, "priority"};
    values[n++] = {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->statusInfoFlags, 4, nullptr,
                   "status_info_flags"};
    values[n++] = {WRITERHISTORY_ODBC_C_BINARY,
                   WRITERHISTORY_ODBC_SQL_BINARY,
                   &row->sourceGuid,
                   guid,
                   &history->sourceGuidIndicator,
                   "source_guid"};
    values[n++] = {WRITERHISTORY_ODBC_C_BINARY,          WRITERHISTORY_ODBC_SQL_BINARY, &row->relatedSourceGuid, guid,
                   &history->relatedSourceGuidIndicator, "related_source_guid"};
    values[n++] = {WRITERHISTORY_ODBC_C_BINARY,          WRITERHISTORY_ODBC_SQL_BINARY, &row->relatedReaderGuid, guid,
                   &history->relatedReaderGuidIndicator, "related_reader_guid"};
    values[n++] = {
        WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->isAppAck, 1, nullptr, "is_appack"};
    values[n++] = {
        WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->isDurAck, 1, nullptr, "is_durack"};
    return n;
}

/* The maximum of values a row has: the fixed ones, a key hash and one user-data column per encapsulation. */
int WriterHistoryOdbcSample_rowCapacity(const WriterHistoryOdbc *history)
{
    return 22 + history->property.encapsulationCount;
}

QELBool WriterHistoryOdbcSample_bindValue(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, uint16_t number,
                                          const WriterHistoryOdbcSampleValue &value, QELBool column, const char *method)
{
    char failure[64];
    snprintf(failure, sizeof(failure), "bind %s %s", value.name, column ? "column" : "parameter");
    if (column) {
        return WriterHistoryOdbc_bindColumn(history, statement, number, value.cType, value.buffer,
                                            value.capacity > 0 ? value.capacity : 8, value.indicator, failure, method);
    }
    DLDRIVEROdbcULen size = value.cType == WRITERHISTORY_ODBC_C_BINARY ? (DLDRIVEROdbcULen)value.capacity : 0;
    return WriterHistoryOdbc_bindParameter(history, statement, number, value.cType, value.sqlType, size, value.buffer,
                                           value.cType == WRITERHISTORY_ODBC_C_BINARY ? value.capacity : 0,
                                           value.indicator, failure, method);
}

/* The user-data column list and its marks, and for a keyed history the key-hash column and mark. */
QELBool WriterHistoryOdbcSample_lists(WriterHistoryOdbc *history, char *userData, char *marks, const char *method)
{
    size_t used = 0;
    size_t marksUsed = 0;
    userData[0] = '\0';
    marks[0] = '\0';
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        if (WriterHistoryOdbc_getSampleColumnSize(history, i) == 0) {
            continue;
        }
        int written = snprintf(userData + used, WriterHistoryOdbcSample_g_userDataSize - used, "user_data_%d,",
                               (int)history->property.encapsulations[i].encapsulationId);
        if (written < 0 || used + (size_t)written >= WriterHistoryOdbcSample_g_userDataSize) {
            WRITERHISTORY_ODBC_FAIL(method, "user_data string too long");
            return QEL_FALSE;
        }
        used += (size_t)written;
        if (marksUsed + 2 >= WriterHistoryOdbcSample_g_marksSize) {
            WRITERHISTORY_ODBC_FAIL(method, "user_data string too long");
            return QEL_FALSE;
        }
        memcpy(marks + marksUsed, "?,", 3);
        marksUsed += 2;
    }
    return QEL_TRUE;
}

/* Prepares a sample statement on a connection and binds the whole row (as parameters or columns) from number. */
QELBool WriterHistoryOdbcSample_prepareRow(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                           DLDRIVEROdbcHandle connectionHandle, const char *sql, QELBool columns,
                                           uint16_t firstNumber, const char *method)
{
    if (!WriterHistoryOdbc_prepareStatementOn(history, statement, connectionHandle, sql, method)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcSampleValue values[64];
    if (WriterHistoryOdbcSample_rowCapacity(history) > 64) {
        WRITERHISTORY_ODBC_FAIL(method, "sql string too long");
        return QEL_FALSE;
    }
    int count = WriterHistoryOdbcSample_row(history, columns, values);
    for (int i = 0; i < count; ++i) {
        if (!WriterHistoryOdbcSample_bindValue(history, *statement, (uint16_t)(firstNumber + i), values[i], columns,
                                               method)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* A GUID into the row image: words in network order, its indicator null data when optional and all zero. */
void WriterHistoryOdbcSample_guidToRow(MIGRtpsGuid *column, DLDRIVEROdbcLen *indicator, const MIGRtpsGuid *guid,
                                       QELBool optional)
{
    WriterHistoryOdbcPlugin_guidToNetworkOrder(reinterpret_cast<unsigned char *>(column), guid);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(column);
    QELBool zero = QEL_TRUE;
    for (size_t i = 0; i < sizeof(*column); ++i) {
        zero = zero && bytes[i] == 0 ? QEL_TRUE : QEL_FALSE;
    }
    *indicator = optional && zero ? DLDRIVER_ODBC_NULL_DATA : WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
}

void WriterHistoryOdbcSample_guidFromRow(MIGRtpsGuid *guid, const MIGRtpsGuid *column, DLDRIVEROdbcLen indicator)
{
    if (indicator != WRITERHISTORY_ODBC_GUID_DATABASE_SIZE) {
        memset(guid, 0, sizeof(*guid));
        return;
    }
    *guid = *column;
    WriterHistoryOdbcPlugin_guidFromNetworkOrder(guid);
}

/* The protocol parameters into the row image; -1 when there are none. */
void WriterHistoryOdbcSample_parametersToRow(WriterHistoryOdbc *history, const WriterHistoryOdbcSample *sample)
{
    WriterHistoryOdbcSample *row = history->odbcSample;
    int32_t length = sample->parent.inlineQosLength;
    if (sample->parent.inlineQos == nullptr || length <= 0 || row->parent.inlineQos == nullptr ||
        length > history->property.sampleInfoSize) {
        history->protocolParametersIndicator = DLDRIVER_ODBC_NULL_DATA;
        row->parent.inlineQosLength = 0;
        return;
    }
    if (row != sample) {
        memcpy(row->parent.inlineQos, sample->parent.inlineQos, (size_t)length);
    }
    row->parent.inlineQosLength = length;
    history->protocolParametersIndicator = length;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_sampleToBigintParameters(WriterHistoryOdbc *history)
{
    const WriterHistoryOdbcSample *row = history->odbcSample;
    history->snParameter = WriterHistoryOdbc_snToDatabase(&row->parent.sn);
    history->setFirstSnParameter = WriterHistoryOdbc_snToDatabase(&row->setFirstSn);
    history->virtualSnParameter = WriterHistoryOdbc_snToDatabase(&row->virtualSn);
    history->sourceTimestampParameter = WriterHistoryTime_toInt64(&row->parent.sourceTimestamp);
    history->writerTimestampParameter = WriterHistoryTime_toInt64(&row->writerTimestamp);
    history->deadlineParameter = WriterHistoryTime_toInt64(&row->deadline);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_copySampleBigints(WriterHistoryOdbc *history)
{
    WriterHistoryOdbcSample *row = history->odbcSample;
    row->parent.sn = WriterHistoryOdbc_snFromDatabase(history->snColumn);
    row->setFirstSn = WriterHistoryOdbc_snFromDatabase(history->setFirstSnColumn);
    row->virtualSn = WriterHistoryOdbc_snFromDatabase(history->virtualSnColumn);
    row->parent.sourceTimestamp = WriterHistoryTime_fromInt64(history->sourceTimestampColumn);
    row->writerTimestamp = WriterHistoryTime_fromInt64(history->writerTimestampColumn);
    row->deadline = WriterHistoryTime_fromInt64(history->deadlineColumn);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_copyToODBCSample(WriterHistoryOdbc *history, const WriterHistoryOdbcSample *sample)
{
    const char *method = "WriterHistoryOdbcPlugin_copyToODBCSample";
    WriterHistoryOdbcSample *row = history->odbcSample;
    row->parent.sn = sample->parent.sn;
    row->virtualSn = sample->virtualSn;
    row->setFirstSn = sample->setFirstSn;
    memcpy(row->parent.keyHash.value, sample->parent.keyHash.value, sizeof(row->parent.keyHash.value));
    unsigned char *length = reinterpret_cast<unsigned char *>(&row->parent.keyHash.length);
    length[0] = (unsigned char)(sample->parent.keyHash.length >> 24);
    length[1] = (unsigned char)(sample->parent.keyHash.length >> 16);
    length[2] = (unsigned char)(sample->parent.keyHash.length >> 8);
    length[3] = (unsigned char)sample->parent.keyHash.length;
    history->sampleKeyHashIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    row->writerTimestamp = sample->writerTimestamp;
    row->parent.sourceTimestamp = sample->parent.sourceTimestamp;
    row->deadline = sample->deadline;
    row->parent.flags = sample->parent.flags;
    row->parent.priority = sample->parent.priority;
    row->statusInfoFlags = sample->statusInfoFlags;
    WriterHistoryOdbcSample_guidToRow(&row->virtualGuid, &history->virtualGuidIndicator, &sample->virtualGuid,
                                      QEL_FALSE);
    WriterHistoryOdbcSample_guidToRow(&row->registrationGuid, &history->registrationGuidIndicator,
                                      &sample->registrationGuid, QEL_TRUE);
    WriterHistoryOdbcSample_guidToRow(&row->sourceGuid, &history->sourceGuidIndicator, &sample->sourceGuid, QEL_TRUE);
    WriterHistoryOdbcSample_guidToRow(&row->relatedSourceGuid, &history->relatedSourceGuidIndicator,
                                      &sample->relatedSourceGuid, QEL_TRUE);
    WriterHistoryOdbcSample_guidToRow(&row->relatedReaderGuid, &history->relatedReaderGuidIndicator,
                                      &sample->relatedReaderGuid, QEL_TRUE);
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        const HUVA_WriterHistory_SerializedData &data = sample->parent.serializedData[i];
        if (data.buffer == nullptr || data.length == 0) {
            history->serializedDataLengths[i] = DLDRIVER_ODBC_NULL_DATA;
            continue;
        }
        if (data.length > WriterHistoryOdbc_getSampleColumnSize(history, i) ||
            row->parent.serializedData[i].buffer == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_MESSAGE_s,
                                   "sample cannot be stored in database. Increase database_sample_buffer_max_size "
                                   "value");
            return QEL_FALSE;
        }
        if (row != sample) {
            memcpy(row->parent.serializedData[i].buffer, data.buffer, (size_t)data.length);
        }
        history->serializedDataLengths[i] = data.length;
    }
    WriterHistoryOdbcSample_parametersToRow(history, sample);
    row->signatureOffset = sample->signatureOffset;
    row->bitmap = sample->bitmap;
    row->parent.kind = sample->parent.kind;
    row->sampleState = sample->sampleState;
    row->isAppAck = sample->isAppAck;
    row->isDurAck = sample->isDurAck;
    return WriterHistoryOdbcPlugin_sampleToBigintParameters(history);
}

QELBool WriterHistoryOdbcPlugin_copyChangeableToODBCSample(WriterHistoryOdbc *history,
                                                           const WriterHistoryOdbcSample *sample)
{
    WriterHistoryOdbcSample *row = history->odbcSample;
    row->parent.sn = sample->parent.sn;
    row->deadline = sample->deadline;
    row->parent.flags = sample->parent.flags;
    WriterHistoryOdbcSample_parametersToRow(history, sample);
    row->signatureOffset = sample->signatureOffset;
    row->bitmap = sample->bitmap;
    row->sampleState = sample->sampleState;
    row->isAppAck = sample->isAppAck;
    row->isDurAck = sample->isDurAck;
    return WriterHistoryOdbcPlugin_sampleToBigintParameters(history);
}

QELBool WriterHistoryOdbcPlugin_storeChangeableSampleFields(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample)
{
    sample->oldFlags = sample->parent.flags;
    int32_t length = sample->parent.inlineQos != nullptr ? sample->parent.inlineQosLength : 0;
    if (length > 0 && sample->oldProtocolParameters != nullptr &&
        length <= REDAFastBufferPool_getBufferSize(history->protocolParameterPool)) {
        memcpy(sample->oldProtocolParameters, sample->parent.inlineQos, (size_t)length);
        sample->oldProtocolParametersLength = length;
    } else {
        sample->oldProtocolParametersLength = 0;
    }
    sample->oldSignatureOffset = sample->signatureOffset;
    sample->oldBitmap = sample->bitmap;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_copyFromODBCSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample)
{
    const WriterHistoryOdbcSample *row = history->odbcSample;
    sample->parent.sn = row->parent.sn;
    sample->setFirstSn = row->setFirstSn;
    sample->parent.coherentSetSn = row->setFirstSn;
    sample->virtualSn = row->virtualSn;
    WriterHistoryOdbcSample_guidFromRow(&sample->virtualGuid, &row->virtualGuid, history->virtualGuidIndicator);
    if (history->virtualGuidIndicator != WRITERHISTORY_ODBC_GUID_DATABASE_SIZE) {
        sample->virtualGuid = history->writerGuid;
    }
    if (history->property.keyless) {
        memset(sample->parent.keyHash.value, 0, sizeof(sample->parent.keyHash.value));
        sample->parent.keyHash.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    } else {
        memcpy(sample->parent.keyHash.value, row->parent.keyHash.value, sizeof(sample->parent.keyHash.value));
        const unsigned char *length = reinterpret_cast<const unsigned char *>(&row->parent.keyHash.length);
        sample->parent.keyHash.length =
            ((uint32_t)length[0] << 24) | ((uint32_t)length[1] << 16) | ((uint32_t)length[2] << 8) | length[3];
    }
    sample->parent.sourceTimestamp = row->parent.sourceTimestamp;
    sample->writerTimestamp = row->writerTimestamp;
    sample->deadline = row->deadline;
    sample->parent.flags = row->parent.flags;
    /* Who registered or disposed is not stored: a sample read back carries no registration. */
    memset(&sample->registrationGuid, 0, sizeof(sample->registrationGuid));
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        HUVA_WriterHistory_SerializedData &data = sample->parent.serializedData[i];
        DLDRIVEROdbcLen length = history->serializedDataLengths[i];
        if (length == DLDRIVER_ODBC_NULL_DATA || length <= 0) {
            data.length = 0;
            continue;
        }
        if (data.buffer == nullptr || length > WriterHistoryOdbc_getSampleColumnSize(history, i)) {
            return QEL_FALSE;
        }
        memcpy(data.buffer, row->parent.serializedData[i].buffer, (size_t)length);
        data.length = (int32_t)length;
    }
    DLDRIVEROdbcLen parameters = history->protocolParametersIndicator;
    if (parameters > 0 && sample->parent.inlineQos != nullptr && parameters <= history->property.sampleInfoSize) {
        memcpy(sample->parent.inlineQos, row->parent.inlineQos, (size_t)parameters);
        sample->parent.inlineQosLength = (int32_t)parameters;
    } else {
        sample->parent.inlineQosLength = 0;
    }
    sample->signatureOffset = row->signatureOffset;
    sample->bitmap = row->bitmap;
    sample->parent.kind = row->parent.kind;
    sample->sampleState = row->sampleState;
    sample->isAppAck = row->isAppAck;
    sample->isDurAck = row->isDurAck;
    sample->parent.priority = row->parent.priority;
    sample->statusInfoFlags = row->statusInfoFlags;
    WriterHistoryOdbcSample_guidFromRow(&sample->sourceGuid, &row->sourceGuid, history->sourceGuidIndicator);
    WriterHistoryOdbcSample_guidFromRow(&sample->relatedSourceGuid, &row->relatedSourceGuid,
                                        history->relatedSourceGuidIndicator);
    WriterHistoryOdbcSample_guidFromRow(&sample->relatedReaderGuid, &row->relatedReaderGuid,
                                        history->relatedReaderGuidIndicator);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_createInsertSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createInsertSampleStatement";
    char userData[WriterHistoryOdbcSample_g_userDataSize];
    char marks[WriterHistoryOdbcSample_g_marksSize];
    QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    char sql[1024];
    const char *format = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_MYSQL
                             ? "INSERT INTO WS%s  VALUES (?,?,?,?,%s?,?,?,?,%s?,?,?,?,?,?,?,?,?,?,?,?)"
                             : "INSERT INTO WS%s (sn,set_first_sn,virtual_sn,virtual_guid,%ssource_timestamp,writer_"
                               "timestamp,deadline,flags,%sprotocol_parameters,signature_offset,bitmap,kind,sample_"
                               "state,priority,status_info_flags,source_guid,related_source_guid,related_reader_guid,"
                               "is_appack,is_durack) VALUES (?,?,?,?,%s?,?,?,?,%s?,?,?,?,?,?,?,?,?,?,?,?)";
    QELBool ok = WriterHistoryOdbcSample_lists(history, userData, marks, method);
    if (ok && history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_MYSQL) {
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix,
                                         keyed ? "?," : "", marks);
    } else if (ok) {
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix,
                                         keyed ? "instance_key_hash," : "", userData, keyed ? "?," : "", marks);
    }
    ok = ok && WriterHistoryOdbcSample_prepareRow(history, &history->insertSampleStmt, history->connection->connection,
                                                  sql, QEL_FALSE, 1, method);
    return WriterHistoryOdbcPlugin_finishPreparingTx(history->connection, ok, method);
}

QELBool WriterHistoryOdbcPlugin_createUpdateSampleStatement(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_createUpdateSampleStatement";
    WriterHistoryOdbcSample *row = history->odbcSample;
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "UPDATE WS%s SET deadline=?,flags=?,protocol_parameters=?,signature_offset=?,"
                                     "bitmap=?,sample_state = ?,is_appack = ?,is_durack = ? WHERE sn = ?",
                                     history->tableSuffix) ||
        !WriterHistoryOdbc_prepareStatement(history, &history->updateSampleStmt, sql, method)) {
        return QEL_FALSE;
    }
    const WriterHistoryOdbcSampleValue values[] = {
        {WRITERHISTORY_ODBC_C_SBIGINT, WRITERHISTORY_ODBC_SQL_BIGINT, &history->deadlineParameter, 0, nullptr,
         "deadline"},
        {WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->parent.flags, 1, nullptr, "flags"},
        {WRITERHISTORY_ODBC_C_BINARY, WRITERHISTORY_ODBC_SQL_VARBINARY, row->parent.inlineQos,
         history->property.sampleInfoSize, &history->protocolParametersIndicator, "protocol_parameters"},
        {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->signatureOffset, 4, nullptr,
         "signature_offset"},
        {WRITERHISTORY_ODBC_C_LONG, WRITERHISTORY_ODBC_SQL_INTEGER, &row->bitmap, 4, nullptr, "bitmap"},
        {WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->sampleState, 1, nullptr, "sample_state"},
        {WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->isAppAck, 1, nullptr, "is_appack"},
        {WRITERHISTORY_ODBC_C_UTINYINT, WRITERHISTORY_ODBC_SQL_TINYINT, &row->isDurAck, 1, nullptr, "is_durack"},
        {WRITERHISTORY_ODBC_C_SBIGINT, WRITERHISTORY_ODBC_SQL_BIGINT, &history->snParameter, 0, nullptr, "sn"},
    };
    uint16_t number = 1;
    for (const WriterHistoryOdbcSampleValue &value : values) {
        if (!WriterHistoryOdbcSample_bindValue(history, history->updateSampleStmt, number++, value, QEL_FALSE,
                                               method)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_createFindSampleStatement(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcPlugin_createFindSampleStatementForm(history, &history->findSampleStmt, QEL_FALSE);
}

QELBool WriterHistoryOdbcPlugin_createFindSampleStatementForm(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                              QELBool ranged)
{
    const char *method = "WriterHistoryOdbcPlugin_createFindSampleStatement";
    char userData[WriterHistoryOdbcSample_g_userDataSize];
    char marks[WriterHistoryOdbcSample_g_marksSize];
    char sql[1024];
    /*
     * The ranged form reads a batch ahead; without the ORDER BY a database may
     * hand out any rows at or above the number (updated rows come last), and
     * the reader would skip stored samples.
     */
    char prefix[32] = "";
    char suffix[64] = "";
    if (ranged) {
        const QELBool timesTen = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN ? QEL_TRUE : QEL_FALSE;
        const int written = timesTen ? snprintf(prefix, sizeof(prefix), "FIRST %d", history->readBatch)
                                     : snprintf(suffix, sizeof(suffix), "ORDER BY sn ASC LIMIT %d", history->readBatch);
        if (written < 0) {
            return QEL_FALSE;
        }
        if (timesTen) {
            snprintf(suffix, sizeof(suffix), "ORDER BY sn ASC");
        }
    }
    const QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    if (!WriterHistoryOdbcSample_lists(history, userData, marks, method) ||
        !WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT %s sn,set_first_sn,virtual_sn,virtual_guid,%ssource_timestamp,writer_"
                                     "timestamp,deadline,flags,%sprotocol_parameters,signature_offset,bitmap,kind,"
                                     "sample_state,priority,status_info_flags,source_guid,related_source_guid,related_"
                                     "reader_guid,is_appack,is_durack FROM WS%s WHERE sn %s ? %s",
                                     prefix, keyed ? "instance_key_hash," : "", userData, history->tableSuffix,
                                     ranged ? ">=" : "=", suffix)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbcSample_prepareRow(history, statement, history->connection->autocommitConnection, sql,
                                              QEL_TRUE, 1, method) &&
           WriterHistoryOdbc_bindParameter(history, *statement, 1, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->targetSn, 0, nullptr,
                                           "bind sn parameter", method);
}

int32_t WriterHistoryOdbcPlugin_sampleCacheAdd(WriterHistoryOdbcSample **out, WriterHistoryOdbc *history, QELBool isNew,
                                               int32_t initializeWord, const void *sampleData,
                                               const HUVA_WriterHistory_InstanceHandle *keyHash, int32_t kind,
                                               const REDASequenceNumber *sn, const QELNtpTime *sourceTimestamp,
                                               const QELNtpTime *writerTimestamp, const MIGRtpsGuid *registrationGuid,
                                               const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
                                               const void *initializePointer, QELBool uncached, int32_t priority,
                                               int32_t statusInfoFlags,
                                               const HUVA_WriterHistory_RelatedIdentity *relatedGuids)
{
    const char *method = "WriterHistoryOdbcPlugin_sampleCacheAdd";
    *out = nullptr;
    const QELBool withData = isNew && (sampleData != nullptr || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE ||
                                       kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER)
                                 ? QEL_TRUE
                                 : QEL_FALSE;
    WriterHistoryOdbcSample *sample = nullptr;
    /* A sample read back from its row gets buffers for everything the row may hold. */
    if (!WriterHistoryOdbcPlugin_allocateSample(&sample, history, isNew ? withData : QEL_TRUE, sampleData,
                                                isNew ? kind : HUVA_WRITER_HISTORY_KIND_WRITE, !isNew)) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate sample");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (isNew) {
        sample->parent.kind = kind;
        sample->parent.sn = *sn;
        sample->parent.priority = priority;
        sample->statusInfoFlags = statusInfoFlags;
        if (registrationGuid != nullptr) {
            sample->registrationGuid = *registrationGuid;
        }
        if (keyHash != nullptr) {
            memcpy(sample->parent.keyHash.value, keyHash->keyHash, sizeof(sample->parent.keyHash.value));
            sample->parent.keyHash.length = keyHash->length;
        }
        sample->writerTimestamp = *writerTimestamp;
        sample->parent.sourceTimestamp = *sourceTimestamp;
        if (kind != HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET && history->coherentChangesActive) {
            const REDASequenceNumber &first = history->coherentSetFirstSn;
            sample->setFirstSn = first.high == -1 && first.low == 0xFFFFFFFFu ? *sn : first;
        } else {
            sample->setFirstSn.high = -1;
            sample->setFirstSn.low = 0xFFFFFFFFu;
        }
        /* What the driver sends as the sample's coherent set: none outside one, not a set numbered 0. */
        sample->parent.coherentSetSn = sample->setFirstSn;
        if (originalWriterInfo != nullptr) {
            sample->virtualGuid = originalWriterInfo->guid;
            sample->virtualSn = originalWriterInfo->sn;
        } else {
            sample->virtualGuid = history->writerGuid;
            sample->virtualSn = *sn;
        }
        if (relatedGuids != nullptr) {
            sample->sourceGuid = relatedGuids->sourceGuid;
            sample->relatedSourceGuid = relatedGuids->relatedSourceGuid;
            sample->relatedReaderGuid = relatedGuids->relatedReaderGuid;
        }
    } else {
        if (!WriterHistoryOdbcPlugin_copyFromODBCSample(history, sample)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy sample");
            WriterHistoryOdbcPlugin_freeSample(history, sample);
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        sample->inDatabase = QEL_TRUE;
    }
    sample->uncached = uncached;
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        sample->parent.serializedData[i].encapsulationId = history->property.encapsulations[i].encapsulationId;
    }
    if (sample->parent.kind != HUVA_WRITER_HISTORY_KIND_DISPOSE &&
        sample->parent.kind != HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER &&
        history->driverListener.initializeSample != nullptr) {
        HUVA_WriterHistory_RelatedIdentity identity;
        memset(&identity, 0, sizeof(identity));
        identity.relatedReaderGuid = sample->relatedReaderGuid;
        identity.sourceGuid = sample->sourceGuid;
        identity.relatedSourceGuid = sample->relatedSourceGuid;
        int32_t result = history->driverListener.initializeSample(
            &history->driverListener, &sample->parent, nullptr, isNew, initializeWord, originalWriterInfo,
            static_cast<const HUVA_WriterHistory_OriginalWriterInfo *>(initializePointer), statusInfoFlags, &identity,
            sampleData);
        if (result != 0) {
            WriterHistoryOdbcPlugin_freeSample(history, sample);
            return result;
        }
    }
    WriterHistoryOdbcPlugin_storeChangeableSampleFields(history, sample);
    if (!uncached && !WriterHistoryOdbcCache_addNode(&history->sampleCache, sample)) {
        WRITERHISTORY_ODBC_FAIL(method, "add node to cache");
        WriterHistoryOdbcPlugin_freeSample(history, sample);
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    *out = sample;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_createSelectSampleIterationStatement(WriterHistoryOdbc *history, QELBool virtualForm)
{
    const char *method = "WriterHistoryOdbcPlugin_createSelectSampleIterationStatement";
    char userData[WriterHistoryOdbcSample_g_userDataSize];
    char marks[WriterHistoryOdbcSample_g_marksSize];
    char sql[1024];
    const QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    DLDRIVEROdbcHandle *statement =
        virtualForm ? &history->selectVirtualSampleIterationStmt : &history->selectSampleIterationStmt;
    if (!WriterHistoryOdbcSample_lists(history, userData, marks, method) ||
        !WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT sn,set_first_sn,virtual_sn,virtual_guid,%ssource_timestamp,writer_"
                                     "timestamp,deadline,flags,%sprotocol_parameters,signature_offset,bitmap,kind,"
                                     "sample_state,priority,status_info_flags,source_guid,related_source_guid,related_"
                                     "reader_guid,is_appack,is_durack FROM WS%s WHERE %s",
                                     keyed ? "instance_key_hash," : "", userData, history->tableSuffix,
                                     virtualForm ? "virtual_guid= ? AND virtual_sn >= ? ORDER BY virtual_sn ASC"
                                                 : "sn>= ? ORDER BY sn ASC") ||
        !WriterHistoryOdbcSample_prepareRow(history, statement, history->connection->autocommitIterationConnection, sql,
                                            QEL_TRUE, 1, method)) {
        return QEL_FALSE;
    }
    uint16_t number = 1;
    if (virtualForm &&
        !WriterHistoryOdbc_bindParameter(history, *statement, number++, WRITERHISTORY_ODBC_C_BINARY,
                                         WRITERHISTORY_ODBC_SQL_BINARY, WRITERHISTORY_ODBC_GUID_DATABASE_SIZE,
                                         &history->odbcSample->virtualGuid, WRITERHISTORY_ODBC_GUID_DATABASE_SIZE,
                                         &history->virtualGuidIndicator, "bind virtual_guid parameter", method)) {
        return QEL_FALSE;
    }
    return WriterHistoryOdbc_bindParameter(history, *statement, number, WRITERHISTORY_ODBC_C_SBIGINT,
                                           WRITERHISTORY_ODBC_SQL_BIGINT, 0, &history->targetSn, 0, nullptr,
                                           "bind sn parameter", method);
}
