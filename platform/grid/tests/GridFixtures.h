#pragma once
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/GridUi.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Students: XH (key), XM, XBM, CJ (score), CSRQ (date), BZ (memo), SELECT (tick column, hidden from
// nothing). Values chosen so that XM and CJ sort differently from the load order.
inline std::unique_ptr<TClientDataSet> MakeStudents(bool withSelect = false)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("XH", ftString, 20);
    ds->FieldDefs().Add("XM", ftString, 10);
    ds->FieldDefs().Add("XBM", ftString, 1);
    ds->FieldDefs().Add("CJ", ftInteger);
    ds->FieldDefs().Add("CSRQ", ftDate);
    ds->FieldDefs().Add("BZ", ftMemo);
    if (withSelect) ds->FieldDefs().Add("SELECT", ftInteger);
    ds->CreateDataSet();
    struct Row { const char* xh; const char* xm; const char* xbm; int cj; QDate csrq; };
    const Row rows[] = {
        {"1003", "王五", "0", 78, QDate(2007, 1, 20)},
        {"1001", "张三", "0", 85, QDate(2008, 3, 1)},
        {"1004", "赵六", "1", 92, QDate(2007, 11, 5)},
        {"1002", "李四", "1", 60, QDate(2008, 7, 15)},
    };
    for (const Row& r : rows) {
        ds->Append();
        ds->FieldByName("XH")->SetAsString(r.xh);
        ds->FieldByName("XM")->SetAsString(QString::fromUtf8(r.xm));
        ds->FieldByName("XBM")->SetAsString(r.xbm);
        ds->FieldByName("CJ")->SetAsInteger(r.cj);
        ds->FieldByName("CSRQ")->SetValue(r.csrq);
        ds->FieldByName("BZ")->SetAsString(QStringLiteral("备注\n第二行"));
        if (withSelect) ds->FieldByName("SELECT")->SetAsInteger(0);
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// The values of one field over the view, in order (the cursor does not move).
inline QStringList ColumnValues(TClientDataSet& ds, const QString& field)
{
    QStringList out;
    const int index = ds.FieldByName(field)->Index();
    for (int r = 0; r < ds.RowCount(); ++r) out << ds.TextAt(r, index);
    return out;
}

// Pre-answers the grid's seams for one test and records what the user would have seen.
struct TUiRecorder {
    struct Shown {
        TGridMsgKind kind;
        QString title;
        QString text;
    };
    QList<Shown> messages;
    QStringList questions;
    bool answerYes = true;
    QString saveName;                 // the save dialog's answer ("" = cancelled)
    QString lastSuffix, lastFilter;   // what the save dialog was asked for
    QString clipboard;
    std::function<void(QDialog&)> modal; // drives a modal dialog; it is closed afterwards
    QColor pickColor;
    std::function<bool(int)> progressStep;
    QStringList progressCaptions;

    TUiRecorder()
    {
        TGridUi ui;
        ui.Message = [this](QWidget*, TGridMsgKind kind, const QString& title, const QString& text) {
            messages.append({kind, title, text});
        };
        ui.AskYesNo = [this](QWidget*, const QString&, const QString& text) {
            questions << text;
            return answerYes;
        };
        ui.SaveFileName = [this](QWidget*, const QString&, const QString& filter, const QString& suffix, const QString&) {
            lastFilter = filter;
            lastSuffix = suffix;
            return saveName;
        };
        ui.RunModal = [this](QDialog& dialog) {
            if (modal) modal(dialog);
            const int result = dialog.result();
            dialog.close();
            return result;
        };
        ui.PickColor = [this](QWidget*, QColor& color) {
            if (!pickColor.isValid()) return false;
            color = pickColor;
            return true;
        };
        ui.PickFont = [](QWidget*, QFont&) { return false; };
        ui.SetClipboardText = [this](const QString& text) { clipboard = text; };
        ui.ProgressStart = [this](const QString& caption, int) { progressCaptions << caption; };
        ui.ProgressStep = [this](int position) { return progressStep ? progressStep(position) : false; };
        TGridUi::Set(ui);
    }
    ~TUiRecorder() { TGridUi::Set(TGridUi::Defaults()); }

    QStringList Texts() const
    {
        QStringList out;
        for (const Shown& m : messages) out << m.text;
        return out;
    }
};
