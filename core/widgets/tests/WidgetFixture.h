#pragma once
// Shared fixtures of the widget tests: small code tables behind a fake code-table cache, a shown
// and active form, and recorders for the message boxes and the central exception handler.
#include "core/CcClientDataSet.h"
#include "core/widgets/CcUi.h"
#include "platform/dataset/DataSource.h"
#include "core/MBDataIntf.h"
#include "platform/dataset/Packet.h"

#include <QApplication>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join("|").toStdString() << ']'; }

inline TFieldDef Def(const QString& name, TFieldType type, int size = 0)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

inline void LoadRows(TClientDataSet& dataSet, const QList<TFieldDef>& fields, const QList<QVariantList>& rows)
{
    TPacketWriter writer(fields);
    for (const QVariantList& row : rows)
        writer.AddRow(row);
    dataSet.SetData(writer.Packet());
}

// The codes of the view, in view order.
inline QStringList Codes(TClientDataSet& dataSet)
{
    QStringList codes;
    for (int row = 0; row < dataSet.RowCount(); ++row)
        codes << dataSet.TextAt(row, 0);
    return codes;
}

// The region table: the home province 470000 with two cities and their counties (kinds: "0"
// county, "4" county-level city, "2" district that is not a native place), a municipality 11
// and another province 32.
inline QList<QVariantList> RegionRows()
{
    return {
        {"110000", "北京市", "BJS", "0"},   {"110101", "东城区", "DCQ", "0"},   {"110102", "西城区", "XCQ", "6"},
        {"320000", "江苏省", "JSS", "0"},   {"320100", "南京市", "NJS", "1"},   {"320102", "玄武区", "XWQ", "0"},
        {"470000", "本省", "BS", "9"},      {"470100", "一市", "YS", "1"},      {"470102", "甲县", "JX", "0"},
        {"470103", "乙市", "YS", "4"},      {"470104", "丙区", "BQ", "2"},      {"470200", "二市", "ES", "1"},
        {"470201", "丁县", "DX", "0"},
    };
}

// A code-table cache over fixed tables: XB, MZ, SX, GATQ, XZ, HKSZD; CodeToText by the rule of
// the cache over a private copy.
class FakeCodeTables : public IMBDataModule {
public:
    FakeCodeTables()
    {
        Add("XB", {Def("XBM", ftString, 1), Def("XBSM", ftString, 10), Def("PY", ftString, 6)},
            {{"0", "男", "N"}, {"1", "女", "N"}});
        Add("MZ", {Def("MZM", ftString, 2), Def("MZSM", ftString, 20), Def("PY", ftString, 6)},
            {{"01", "汉族", "HZ"}, {"02", "蒙古族", "MGZ"}, {"03", "回族", "HZ"}, {"04", "藏族", "ZZ"},
             {"05", "维吾尔族", "WWE"}, {"11", "满族", "MZ"}});
        Add("SX", {Def("SXM", ftString, 6), Def("SXSM", ftString, 60), Def("PY", ftString, 6), Def("SXSM2", ftString, 1)},
            RegionRows(), ftSX);
        Add("GATQ", {Def("GATQM", ftString, 1), Def("GATQSM", ftString, 10)}, {{"0", "无"}, {"1", "香港同胞"}});
        Add("XZ", {Def("XZM", ftString, 3), Def("XZSM", ftString, 20)},
            {{"001", "城关镇"}, {"002", "O'Neil镇"}, {"997", "本地市外县区"}, {"998", "省内外地市"}, {"999", "省外"}});
        Add("HKSZD", {Def("HKSZDM", ftString, 6), Def("HKSZDSM", ftString, 20), Def("XZM", ftString, 3)},
            {{"001001", "东街社区", "001"}, {"001002", "西街社区", "001"}, {"002001", "河口村", "002"},
             {"999997", "本地市外县区", "997"}, {"999998", "省内外地市", "998"}, {"999999", "省外", "999"}});
        LoadRows(m_list, {Def("CODE", ftString, 10), Def("Name", ftString, 20), Def("CANMAN", ftString, 1)},
                 {{"XB", "性别", "0"}, {"MZ", "民族", "1"}, {"SX", "省县", "0"}, {"XX", "学校", "1"}});
        SetCodeTableModule(this);
    }
    ~FakeCodeTables() override { SetCodeTableModule(nullptr); }

    TCcClientDataSet& Table(const QString& code) { return *m_tables.at(code.toUpper())->dataSet; }
    TDataSource* CodeTableSource(const QString& name) override
    {
        QString code = name.mid(2).toUpper();
        if (!code.isEmpty() && code.back().isDigit())
            code.chop(1);
        return m_tables.at(code)->source.get();
    }
    void CodeToText(const QString& code, const QString& keyField, QString& text, const QString& textField,
                    const QString& value) override
    {
        TClientDataSet copy;
        copy.CopyDataSet(Table(code));
        CodeToTextInCopy(copy, code, keyField, text, textField, value);
    }
    TClientDataSet* CodeTableList() override { return &m_list; }
    void RefreshCodeTable(const QString& code, bool closeSource) override { Refreshed << code + (closeSource ? "!" : ""); }

    QStringList Refreshed;

private:
    struct Entry {
        std::unique_ptr<TCcClientDataSet> dataSet;
        std::unique_ptr<TDataSource> source;
    };
    void Add(const QString& code, const QList<TFieldDef>& fields, const QList<QVariantList>& rows,
             TFilterType type = ftMB)
    {
        auto entry = std::make_unique<Entry>();
        entry->dataSet = std::make_unique<TCcClientDataSet>();
        entry->dataSet->SetPYField("PY");
        entry->dataSet->SetFilterType(type);
        LoadRows(*entry->dataSet, fields, rows);
        entry->dataSet->Fields(0)->SetDisplayLabel("码");
        entry->dataSet->Fields(1)->SetDisplayLabel("说明");
        for (int i = 2; i < entry->dataSet->FieldCount(); ++i)
            entry->dataSet->Fields(i)->SetVisible(false);
        entry->source = std::make_unique<TDataSource>(entry->dataSet.get());
        m_tables.emplace(code, std::move(entry));
    }
    std::map<QString, std::unique_ptr<Entry>> m_tables;
    TClientDataSet m_list;
};

// Records what the seams would have shown; message boxes answer with Answer.
class UiRecorder {
public:
    UiRecorder()
    {
        CcUi::SetExceptionHook([this](const QString& message, bool silent) {
            Errors << (silent ? QStringLiteral("<silent>") : message);
        });
        CcUi::SetMessageHook([this](const CcUi::TMessageRequest& request) {
            Messages << request.Text;
            Captions << request.Caption;
            return Answer;
        });
    }
    ~UiRecorder()
    {
        CcUi::SetExceptionHook(nullptr);
        CcUi::SetMessageHook(nullptr);
        CcUi::SetModalHook(nullptr);
    }
    QStringList Errors;
    QStringList Messages;
    QStringList Captions;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
};

// A shown, active top-level form.
inline void ShowActive(QWidget& form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Types text as a user does: each key goes to the widget that has the focus at that moment.
inline void Type(const QString& text)
{
    for (QChar ch : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
}

// The widget that has the keyboard focus, by object name ("" when none).
inline QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QString();
}
