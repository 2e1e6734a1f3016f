#include "core/XsTzUtil.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Fields.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

std::optional<int> ToInt(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!integer.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> ToFloat(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

struct TBounds {
    int Min = 0;
    int Max = 0;
};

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
        const int row = r + sheet.FirstRow, col = column + sheet.FirstCol;
        const QString message = check(r, text, row, col, sheet.Title ? sheet.Title(column) : QString());
        if (message.isEmpty()) continue;
        sheet.RaiseCellError(row, col, message);
        throw AppError(message); // in case the sheet's handler returned
    }
}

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

void CheckIntValue(const QString& label, const QString& value, int min, int max)
{
    const std::optional<int> v = ToInt(value);
    if (!v || *v < min || *v > max)
        throw AppError(QStringLiteral("%1应是一个不大于%2且不小于%3的整数!").arg(label, QString::number(max), QString::number(min)));
}

void CheckFloatValue(const QString& label, const QString& value, int min, int max)
{
    const std::optional<double> v = ToFloat(value);
    if (!v || *v < min || *v > max)
        throw AppError(QStringLiteral("%1应是一个不大于%2且不小于%3的浮点数!").arg(label, QString::number(max), QString::number(min)));
}

void CheckMinSecValue(const QString& label, const QString& value, int min, int max)
{
    int sep = value.indexOf(QLatin1Char(':'));
    if (sep < 0) sep = value.indexOf(QLatin1Char('\''));
    if (sep < 0)
        throw AppError(QStringLiteral("%1的格式应为\"分'秒\", 在分与秒之间加单引号''' !").arg(label));
    const std::optional<int> seconds = ToInt(value.mid(sep + 1)), minutes = ToInt(value.left(sep));
    // A negative second is as wrong as a 60th: the message asks for 0 to 59.
    if (!seconds || !minutes || *seconds < 0 || *seconds >= 60)
        throw AppError(QStringLiteral("%1的格式应为\"分'秒\", 秒必须在0到59之间").arg(label));
    const qint64 total = qint64(*minutes) * 60 + *seconds;
    if (total < min || total > max)
        throw AppError(QStringLiteral("%1不能大于%2秒且不小于%3秒!").arg(label, QString::number(max), QString::number(min)));
}

void CheckIntColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode)
{
    const std::optional<TBounds> bounds = ItemBounds(items, itemCode);
    if (!bounds) return;
    WalkColumn(sheet, column, [&](int, const QString& text, int row, int col, const QString& title) {
        if (Failure([&] { CheckIntValue(QString(), text, bounds->Min, bounds->Max); }).isEmpty()) return QString();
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
            sheet.SetCell(r, column, QString::asprintf("%.1f", *ToFloat(text)));
            return QString();
        }
        return QStringLiteral("单元格(%1,%2)%3格式不正确，应是一个不大于%4且不小于%5的浮点数!")
            .arg(QString::number(row), QString::number(col), title, QString::number(bounds->Max), QString::number(bounds->Min));
    });
}

void CheckMinSecColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode)
{
    const std::optional<TBounds> bounds = ItemBounds(items, itemCode);
    WalkColumn(sheet, column, [&](int r, const QString& text, int row, int col, const QString& title) {
        QString t = text;
        t.replace(QChar(0x2019), QLatin1Char('\'')).replace(QLatin1Char(':'), QLatin1Char('\''));
        t.remove(QLatin1Char('"')).remove(QStringLiteral("''"));
        const int sep = t.indexOf(QLatin1Char('\''));
        bool ok = sep >= 0;
        if (ok) {
            const std::optional<int> seconds = ToInt(t.mid(sep + 1));
            ok = seconds && *seconds >= 0 && *seconds <= 59;
            if (ok && bounds) {
                const std::optional<int> minutes = ToInt(t.left(sep));
                const qint64 total = minutes ? qint64(*minutes) * 60 + *seconds : 0;
                ok = minutes && total >= bounds->Min && total <= bounds->Max;
            }
        }
        sheet.SetCell(r, column, t);
        if (ok) return QString();
        return QStringLiteral("单元格(%1,%2)%3格式不正确!\r\n应为[分'秒]或[分'秒\"]，秒必须在0到59之间,\r\n且不能大于%4秒或小于%5秒")
            .arg(QString::number(row), QString::number(col), title, QString::number(bounds ? bounds->Max : 0),
                 QString::number(bounds ? bounds->Min : 0));
    });
}
