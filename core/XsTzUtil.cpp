/*
 * Checks measured values, singly or as a whole column of an import sheet, against the limits of
 * their test item. The column checks look up the limits in the item list, walk the sheet through
 * its callbacks and stop at the first bad cell with a message giving its position. The decimal and
 * minute-second checks also write a tidied text back into the sheet, so running them changes its
 * cells.
 */
#include "core/XsTzUtil.h"

#include "platform/dataset/AppError.h"
#include "protocol/FitnessScoring.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Fields.h"


#include <cmath>
#include <optional>

namespace {

using protocol::tncs::DecimalNumber;
using protocol::tncs::WholeNumber;

struct TBounds {
    int Min = 0;
    int Max = 0;
};

// Gives nothing when the item is not in the list. A hit leaves the data set on that item's row, so
// callers must not count on the cursor staying put.
std::optional<TBounds> ItemBounds(TClientDataSet& items, const QString& itemCode)
{
    if (!items.Locate(QStringLiteral("CSXM"), itemCode, loCaseInsensitive)) return std::nullopt;
    return TBounds{items.FieldByName(QStringLiteral("MMin"))->AsInteger(),
                   items.FieldByName(QStringLiteral("MMax"))->AsInteger()};
}

// The shared walk of the column checks: rows not skipped with a filled cell; check returns the
// message for a bad cell (empty when it passes), given the cell's sheet row, column and title.
void WalkColumn(const TTzImportColumns& sheet, int column,
                const std::function<QString(int r, const QString& text, int row, int col, const QString& title)>& check)
{
    for (int r = 0; r < sheet.RowCount; ++r) {
        if (sheet.IsSkipped && sheet.IsSkipped(r)) continue;
        const QString text = sheet.Cell(r, column);
        if (text.isEmpty()) continue;
        // r and column count from 0 within the data; the offsets turn them into the sheet's own
        // numbers. With FirstRow 2, r = 0 is reported as row 2.
        const int row = r + sheet.FirstRow, col = column + sheet.FirstCol;
        const QString message = check(r, text, row, col, sheet.Title ? sheet.Title(column) : QString());
        if (message.isEmpty()) continue;
        sheet.RaiseCellError(row, col, message);
        throw AppError(message); // in case the sheet's handler returned
    }
}

// Turns a check that throws into a text, empty when it passed; exceptions other than AppError go
// on to the caller.
QString Failure(const std::function<void()>& check)
{
    try {
        check();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Like its two neighbours below, turns the shared rule's fault text into an AppError; an empty
// text means the value is good.
void CheckIntValue(const QString& label, const QString& value, int min, int max)
{
    const QString fault = protocol::tncs::WholeValueFault(label, value, min, max);
    if (!fault.isEmpty()) throw AppError(fault);
}

void CheckFloatValue(const QString& label, const QString& value, int min, int max)
{
    const QString fault = protocol::tncs::DecimalValueFault(label, value, min, max);
    if (!fault.isEmpty()) throw AppError(fault);
}

void CheckMinSecValue(const QString& label, const QString& value, int min, int max)
{
    const QString fault = protocol::tncs::MinSecValueFault(label, value, min, max);
    if (!fault.isEmpty()) throw AppError(fault);
}

void CheckIntColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode)
{
    const std::optional<TBounds> bounds = ItemBounds(items, itemCode);
    // An item without limits leaves the column unchecked.
    if (!bounds) return;
    WalkColumn(sheet, column, [&](int, const QString& text, int row, int col, const QString& title) {
        if (Failure([&] { CheckIntValue(QString(), text, bounds->Min, bounds->Max); }).isEmpty()) return QString();
        // One arg call fills all five places at once, so a title that itself contains "%4" is not
        // taken for a placeholder.
        return QStringLiteral("单元格(%1,%2)%3格式不正确，应是一个不大于%4且不小于%5的整数!")
            .arg(QString::number(row), QString::number(col), title, QString::number(bounds->Max), QString::number(bounds->Min));
    });
}

void CheckFloatColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode)
{
    const std::optional<TBounds> bounds = ItemBounds(items, itemCode);
    if (!bounds) return;
    WalkColumn(sheet, column, [&](int r, const QString& text, int row, int col, const QString& title) {
        if (Failure([&] { CheckFloatValue(QString(), text, bounds->Min, bounds->Max); }).isEmpty()) {
            // A cell that passes is stored with one decimal: "12" becomes "12.0". The dereference
            // relies on the check having accepted the text as a number.
            sheet.SetCell(r, column, QString::asprintf("%.1f", *DecimalNumber(text)));
            return QString();
        }
        return QStringLiteral("单元格(%1,%2)%3格式不正确，应是一个不大于%4且不小于%5的浮点数!")
            .arg(QString::number(row), QString::number(col), title, QString::number(bounds->Max), QString::number(bounds->Min));
    });
}

// Unlike the other two column checks, it goes on without limits: the separator and the seconds are
// still tested, only the total is not.
void CheckMinSecColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode)
{
    const std::optional<TBounds> bounds = ItemBounds(items, itemCode);
    WalkColumn(sheet, column, [&](int r, const QString& text, int row, int col, const QString& title) {
        QString t = text;
        // Brings the accepted spellings to one form: "4:05" and "4’05" both become "4'05".
        t.replace(QChar(0x2019), QLatin1Char('\'')).replace(QLatin1Char(':'), QLatin1Char('\''));
        // Drops the closing seconds mark, typed as a double quote or as two apostrophes: "4'05''"
        // becomes "4'05". This must come before the search for the separator.
        t.remove(QLatin1Char('"')).remove(QStringLiteral("''"));
        const int sep = t.indexOf(QLatin1Char('\''));
        bool ok = sep >= 0;
        if (ok) {
            const std::optional<qint64> seconds = WholeNumber(t.mid(sep + 1));
            ok = seconds && *seconds >= 0 && *seconds <= 59;
            if (ok && bounds) {
                const std::optional<qint64> minutes = WholeNumber(t.left(sep));
                // The limits are in seconds: "4'05" gives 4 * 60 + 5 = 245.
                const qint64 total = minutes ? qint64(*minutes) * 60 + *seconds : 0;
                ok = minutes && total >= bounds->Min && total <= bounds->Max;
            }
        }
        // Written back before the verdict, so a rejected cell also shows the tidied text.
        sheet.SetCell(r, column, t);
        if (ok) return QString();
        return QStringLiteral("单元格(%1,%2)%3格式不正确!\r\n应为[分'秒]或[分'秒\"]，秒必须在0到59之间,\r\n且不能大于%4秒或小于%5秒")
            .arg(QString::number(row), QString::number(col), title, QString::number(bounds ? bounds->Max : 0),
                 QString::number(bounds ? bounds->Min : 0));
    });
}
