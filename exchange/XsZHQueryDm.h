#pragma once
// TXsZHQueryDataModule: the datasets of one student's complete record, one per read-only tab,
// plus the photo and the learning history, each filled by "open_xs_zh" with its own operation.
// The record view page and the student detail dialog share it.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QList>

#include <array>
#include <memory>

class TXsZHQueryDataModule {
public:
    static constexpr int TabCount = 19;

    TXsZHQueryDataModule();
    ~TXsZHQueryDataModule();
    TXsZHQueryDataModule(const TXsZHQueryDataModule&) = delete;
    TXsZHQueryDataModule& operator=(const TXsZHQueryDataModule&) = delete;

    // The tabs' sources in tab order (cdsXsJBXX .. cdsXsHk), the photo and the learning history.
    void GetSources(QList<TDataSource*>& Sources, TDataSource*& Photo, TDataSource*& History);
    TClientDataSet& TabData(int Index) { return *m_tabs[size_t(Index)]; }
    TClientDataSet cdsZP;
    TClientDataSet cdsXsGRJL;
    // The dataset's name ("cdsXsJBXX") and the caption of its tab ("基本信息").
    static QString TabDataName(int Index);
    static QString TabCaption(int Index);

    // Closes every tab dataset and the photo.
    void CloseAll();

private:
    std::array<std::unique_ptr<TClientDataSet>, TabCount> m_tabs;
    std::array<std::unique_ptr<TDataSource>, TabCount> m_sources;
    TDataSource m_photo{&cdsZP};
    TDataSource m_history{&cdsXsGRJL};
    std::vector<std::unique_ptr<TClientDataSet>> m_codeTables;
};

// "open_xs_zh" for one student: [op, user kind, user id, county, XH] followed by the five
// values of the caller, on the given server (empty: the login server) and application id.
QByteArray OpenXsZh(int Op, const QString& XH, const QStringList& Tail, const QString& Address = QString(),
                    const QString& AppId = QString());

// The credit totals of the credit tab: XF as an integer (0 when not one) summed by XFLXM:
// "1" required, "2".."5" the electives, anything else practice.
struct TCreditTotals {
    int Kinds[5] = {0, 0, 0, 0, 0};
    int Practice = 0;
    int Modules() const { return Kinds[0] + Kinds[1] + Kinds[2] + Kinds[3] + Kinds[4]; }
    QString Detail() const;
};
TCreditTotals CreditTotals(TClientDataSet& Credits);
