#pragma once
#include "platform/dataset/ClientDataSet.h"

#include <QStringList>
#include <memory>
#include <ostream>

// Readable test failures for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A small student table: XH (key), XM, XBM, NJM, CJ (score), CSRQ (birth date), SXSM2.
inline std::unique_ptr<TClientDataSet> MakeStudents()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("XH", ftString, 20, true);
    ds->FieldDefs().Add("XM", ftString, 10);
    ds->FieldDefs().Add("XBM", ftString, 1);
    ds->FieldDefs().Add("NJM", ftString, 2);
    ds->FieldDefs().Add("CJ", ftInteger);
    ds->FieldDefs().Add("CSRQ", ftDate);
    ds->FieldDefs().Add("SXSM2", ftString, 1);
    ds->CreateDataSet();
    struct Row { const char* xh; const char* xm; const char* xbm; const char* njm; int cj; QDate csrq; const char* sx; };
    const Row rows[] = {
        {"1001", "张三", "0", "31", 85, QDate(2008, 3, 1), "0"},
        {"1002", "李四", "1", "31", 92, QDate(2008, 7, 15), "4"},
        {"1003", "王五", "0", "32", 78, QDate(2007, 1, 20), "2"},
        {"1004", "赵六", "1", "32", 92, QDate(2007, 11, 5), "6"},
        {"1005", "Alice", "1", "33", 60, QDate(2006, 5, 30), "0"},
    };
    for (const Row& r : rows) {
        ds->Append();
        ds->FieldByName("XH")->SetAsString(r.xh);
        ds->FieldByName("XM")->SetAsString(QString::fromUtf8(r.xm));
        ds->FieldByName("XBM")->SetAsString(r.xbm);
        ds->FieldByName("NJM")->SetAsString(r.njm);
        ds->FieldByName("CJ")->SetAsInteger(r.cj);
        ds->FieldByName("CSRQ")->SetValue(r.csrq);
        ds->FieldByName("SXSM2")->SetAsString(r.sx);
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// The values of one field over the visible rows, in view order (moves the cursor to the end).
inline QStringList Column(TClientDataSet& ds, const QString& field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out << ds.FieldByName(field)->AsString();
        ds.Next();
    }
    return out;
}
