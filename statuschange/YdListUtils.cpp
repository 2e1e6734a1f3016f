/*
 * Builds the year bar for lists of completed changes and trims pick lists to chosen columns. The
 * county and school variants only supply their field names and titles to ShowPickColumns, which
 * works on the data set's fields, so the data set must have them by then.
 */
#include "statuschange/YdListUtils.h"

#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

QWidget* NewYdYearBar(QWidget* AParent, QWidget* AQueryButton, QComboBox*& AYears)
{
    auto* bar = new QWidget(AParent);
    auto* row = new QHBoxLayout(bar);
    row->addWidget(new QLabel(QStringLiteral("学年"), bar));
    AYears = new QComboBox(bar);
    AYears->setObjectName(QStringLiteral("cobXN"));
    row->addWidget(AYears);
    // The layout belongs to the bar, so adding the button also makes the bar its parent.
    row->addWidget(AQueryButton);
    row->addStretch(1);
    return bar;
}

void ShowPickColumns(TClientDataSet& ADataSet, std::initializer_list<std::pair<const char*, const char*>> AShown)
{
    for (int i = 0; i < ADataSet.FieldCount(); ++i)
        ADataSet.Fields(i)->SetVisible(false);
    int index = 0;
    // A field the packet lacks is skipped without using up a position: if the second of five is
    // missing, the third gets index 1.
    for (const auto& [name, title] : AShown)
        if (TField* field = ADataSet.FindField(QLatin1String(name))) {
            field->SetDisplayLabel(QString::fromUtf8(title));
            field->SetVisible(true);
            field->SetIndex(index++);
        }
}

void ShowCountyPickColumns(TClientDataSet& ADataSet)
{
    ShowPickColumns(ADataSet, {{"SXM", "省县码"}, {"SXSM2", "省县说明"}, {"XJGLY_XM", "学籍管理员姓名"}, {"XJGLY_LXFS", "联系方式"}, {"XJGLY_DZYJ", "电子邮件"}});
}

void ShowSchoolPickColumns(TClientDataSet& ADataSet, const char* ACodeTitle)
{
    ShowPickColumns(ADataSet, {{"XXDM", ACodeTitle}, {"XXMC", "学校名称"}, {"XJGLY_XM", "学籍管理员姓名"}, {"XJGLY_LXFS", "联系方式"}, {"XJGLY_DZYJ", "电子邮件"}});
}
