/*
 * Offers candidates from the records, lets the user tick some and sends their numbers to the
 * server. Both calls go to the same procedure through the values lambda, which fills in the fixed
 * arguments. APick is rebuilt for each call, so nothing the caller had in it survives.
 */
#include "exam/SelectHkXjFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Exam.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QStringList>

namespace kj = protocol::open_hk_kjbg;

int SelectHkXj(const QString& AExamSchoolCode, const QString& AEntryYear, const QString& ASchoolCode, int AListMode,
               TClientDataSet& APick, const QString& ATableName, const QString& AGrade)
{
    // The order of the list is the order of the procedure's parameters. key is empty when the
    // candidates are listed and holds the quoted numbers when they are changed.
    const auto values = [&](const QString& key, const QString& origin) {
        return QVariantList{ASchoolCode, AExamSchoolCode, AEntryYear, key, ATableName, origin, QString(), AGrade};
    };
    TClientDataSet offered;
    // The operation follows from the list mode: mode 2 asks for operation 4, mode 3 for operation
    // 5.
    offered.SetData(teqa::openProc(kj::Proc, AListMode + 2, values(QString(), QStringLiteral("是"))));
    // The pick list anew: the tick first, then the offered columns.
    APick.Close();
    APick.FieldDefs().Clear();
    AddTickField(APick.FieldDefs());
    // The columns are taken from the answer, so it must not contain a SELECT of its own.
    for (int i = 0; i < offered.FieldCount(); ++i) {
        TField* f = offered.Fields(i);
        APick.FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    APick.CreateDataSet();
    APick.FieldByName(QStringLiteral("SELECT"))->SetDisplayLabel(QStringLiteral("选择"));
    for (offered.First(); !offered.Eof(); offered.Next()) {
        APick.Append();
        // Copied by name, because the tick field in front shifts every index by one.
        for (int i = 0; i < offered.FieldCount(); ++i)
            APick.FieldByName(offered.Fields(i)->FieldName())->SetValue(offered.Fields(i)->Value());
        SetTicked(APick, false);
        APick.Post();
    }
    APick.MergeChangeLog();
    APick.First();
    // FindField gives null for a column the answer lacks, and that label is skipped.
    for (const auto& [field, label] : {std::pair{"XM", "姓名"}, {"KH", "学籍辅号"}, {"NJM", "年级"}, {"XN", "学年"}, {"XQ", "学期"}})
        if (TField* f = APick.FindField(QLatin1String(field)))
            f->SetDisplayLabel(QString::fromUtf8(label));
    for (const char* hidden : {"HKZCYYM", "HKZCLXM", "HKZRLXM", "HKZRYYM", "YXXMC", "YKH", "ydrq"})
        if (TField* f = APick.FindField(QLatin1String(hidden)))
            f->SetVisible(false);

    const int result = ShowSelectMore(&APick, 0, QStringLiteral("学籍库中的考生"), QString(), QString());
    if (result != QDialog::Accepted)
        return result;
    QStringList numbers;
    // Each number is put in single quotes and joined with commas: 12 and 34 give '12','34'.
    for (APick.First(); !APick.Eof(); APick.Next())
        if (Ticked(APick))
            numbers << QLatin1Char('\'') + FieldText(APick, "KH") + QLatin1Char('\'');
    if (!numbers.isEmpty())
        teqa::execProc(kj::Proc, kj::Change, values(numbers.join(QLatin1Char(',')), QStringLiteral("是")));
    return result;
}
