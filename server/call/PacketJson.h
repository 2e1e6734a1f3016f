#pragma once
// JSON faces of the packets for teqa-call: a data packet printed as fields and rows, a change set
// read from JSON into a delta packet, and the server's answer to it printed row by row.
//
// Change set JSON:
//   { "fields": [ {"name": "CONFIG_KEY", "type": "String", "size": 50}, ... ],   (optional)
//     "rows": [ {"kind": "insert", "new": {...}},
//               {"kind": "modify", "old": {...}, "new": {...}},   "new" may hold only the changes
//               {"kind": "delete", "old": {...}} ] }
// Types are the dataset's type names (String, Integer, Largeint, Float, Boolean, Date, DateTime,
// Memo, Blob, ...); without "fields" the columns are the names the rows use, typed by their JSON
// values. A modified or deleted row is matched by every old value it carries, so "old" should hold
// the whole original row. Dates are texts ("2024/09/01", "2024-09-01 08:00:00"); binary values
// are {"base64": "..."}.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace teqacall {

// {"fields": [{"name", "type", "size"}], "rows": [{name: value}]}. AppError on a damaged packet.
QJsonObject dataPacketToJson(const QByteArray& packet);

// AppError naming the fault when the JSON does not describe a change set.
QByteArray deltaFromJson(const QJsonObject& changeSet);

// [{"row": n, "applied": true|false, "code": c, "message": m, "refreshed": {...}}], n counting the
// change set's rows from 1.
QJsonArray applyAnswerToJson(const QByteArray& answerPacket);

} // namespace teqacall
