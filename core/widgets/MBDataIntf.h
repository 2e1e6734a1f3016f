#pragma once
// What the Cc controls need of the code-table cache: the shared data source of a code table by
// name ("ds" + code, optionally one digit), code to text, the list of code tables and the
// refresh after a table was changed on the server. The cache module implements IMBDataModule
// and registers itself with SetCodeTableModule when it is created after login.
#include "ClientDataSet.h"
#include "DataSource.h"

#include <QString>

class IMBDataModule {
public:
    virtual ~IMBDataModule() = default;
    // The data source of the given name, created and loaded on first use.
    virtual TDataSource* CodeTableSource(const QString& name) = 0;
    // Text := textField of the one row whose keyField equals value in code table code; empty
    // when no row matches; AppError when several do.
    virtual void CodeToText(const QString& code, const QString& keyField, QString& text, const QString& textField,
                            const QString& value) = 0;
    // The list of code tables (CODE, Name, CANMAN ...).
    virtual TClientDataSet* CodeTableList() = 0;
    // After a code table was changed on the server: version and local copy follow the server;
    // closeSource closes the table's data source so that its next use reloads it.
    virtual void RefreshCodeTable(const QString& code, bool closeSource) = 0;
};

// The module of the run; nullptr until the cache exists.
IMBDataModule* CodeTableModule();
void SetCodeTableModule(IMBDataModule* module);

// The filter text "FIELD= 'value'" with every quote of the value doubled, so that data can
// never change the filter's meaning.
QString FilterEquals(const QString& fieldName, const QString& value);

// Code to text over a private copy of a code table (the shared dataset's filter and cursor stay
// untouched): the copy is filtered to keyField = value; no row gives an empty text, one row its
// textField, several the duplicate message naming "MB_" + code.
void CodeToTextInCopy(TClientDataSet& copy, const QString& code, const QString& keyField, QString& text,
                      const QString& textField, const QString& value);

// Result := fieldName of the row whose keyField equals value (ignoring case) when the dataset
// is open; the cursor stays on the found row. Empty when nothing is found.
void LookupField(TClientDataSet* dataSet, const QString& keyField, QString& result, const QString& fieldName,
                 const QString& value);
