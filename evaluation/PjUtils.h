#pragma once
// The routines every evaluation page shares: the merge of the display rows into the evaluation
// rows that are saved, the checks and derived levels of the server's domain checks, the class's
// A and E limit, and two small helpers of the grids.
#include "protocol/Evaluation.h"

#include <QString>
#include <QStringList>

class TClientDataSet;
class TDBGridEh;

namespace PjUtils {

// Every display row into the evaluation rows by XH (exact): a student without a row gets one
// with the term's defaults, then the listed fields as text; the display row is stamped (entered
// by and on, the term, not reviewed) when it has a level, and its stamps cleared when not.
void MergeEvaluationRows(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames,
                         const QString& schoolCode, const QString& schoolName, const QString& gradeCode,
                         const QString& schoolYear, const QString& term);
// Every row's field := value (the ratio page uses it too).
void SetFieldInAllRows(TClientDataSet& dataSet, const QString& fieldName, const QString& value);
void DeleteRowsWithEmptyField(TClientDataSet& dataSet, const QString& fieldName);
// The display's numbers of A and E, checked by the server against the class's maxima.
void CheckEvaluationLimits(TClientDataSet& dataSet, const QString& schoolCode, const QString& gradeCode,
                           const QString& classCode, const QString& itemCode);

// The domains' checks: each row's level within the item's set (upper-cased), then the server's
// check of its values; the first row refused stops with its message.
void ValidateSmysRows(TClientDataSet& dataSet, const QString& itemCode);
void ValidateLdjnRows(TClientDataSet& dataSet, const QString& itemCode);
void ValidateTjsjRows(TClientDataSet& dataSet, const QString& itemCode);
// The domains' derived levels: each row's level := the server's answer when it is a level the
// domain knows, else empty. resultSet receives each answer.
void DeriveSmysGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode);
void DeriveLdjnGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode);
void DeriveTjsjGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode);
// Sports and health: the level of the kind (itemKind "1", "2") or of items 2000 to 2300 as typed.
void ValidateYdjkRows(TClientDataSet& dataSet, const QString& itemCode, const QString& itemKind);
void DeriveYdjkGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode, const QString& itemKind);

// The values a domain's check sends for the current row (value 1, value 2, ...), by item.
QStringList CheckValues(TClientDataSet& dataSet, char domain, const QString& itemCode, bool deriving,
                        const QString& itemKind = QString());

// The text before the first "(" when one stands at the second place or later; else "".
QString TextBeforeParen(const QString& text);
// The title of the grid's first column of that field (compared without regard to case).
void SetColumnTitle(TDBGridEh& grid, const QString& fieldName, const QString& caption);

} // namespace PjUtils
