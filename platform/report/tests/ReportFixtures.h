#pragma once
// Shared helpers of the report tests: small datasets built from rows, and templates from XML text.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "platform/report/ReportTemplate.h"

#include <QList>
#include <QVariantList>
#include <memory>

inline std::unique_ptr<TClientDataSet> MakeDataSet(const QList<TFieldDef>& fields, const QList<QVariantList>& rows)
{
    TPacketWriter writer(fields);
    for (const QVariantList& row : rows) writer.AddRow(row);
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetData(writer.Packet());
    return ds;
}

// A template from the inside of a <Page> element (bands), on an A4 page (unless the attributes
// name a paper) with 10 mm margins.
inline TReportTemplate PageTemplate(const QString& bands, const QString& pageAttributes = QString(),
                                    const QString& variables = QString())
{
    const QString paper = pageAttributes.contains(QLatin1String("paper=")) ? QString() : QStringLiteral("paper=\"A4\"");
    const QString xml = QStringLiteral("<TeqaReport version=\"1\">%1<Page %2 left=\"100\" top=\"100\" "
                                       "right=\"100\" bottom=\"100\" %3>%4</Page></TeqaReport>")
                            .arg(variables, paper, pageAttributes, bands);
    return TReportTemplate::LoadFromData(xml.toUtf8(), QStringLiteral("test"));
}
