#pragma once
// TQueryData: what a query function's conditions page hands to its result page.
#include <QString>

class TDataSource;

struct TQueryData {
    QString ServerAddress;
    QString DistrictCode;
    QString ServerAppId;
    TDataSource* DataSource = nullptr; // the domain's result source, not owned
    int Mode = 0;                      // 0 query, 1 statistic
    QString Title;
    QString StudentScope; // "01" in school, "89" left school, "98" graduates
    QString WhereText;
    QString ViewName;
    QString KeyField;
    int CurrentPage = 0;
    int PagesFetched = 0;
    int PageSize = 100;
    int PageCount = 0;
    qint64 RecordCount = -1; // the rows of a paged query, once counted; -1: not counted
};
