#pragma once
// TSysCopyManForm, "学校当前学期数据备份": copies one school's records of the current term from
// the record server into a local database under a folder the user chooses, table by table and
// page by page, with a result row per table. The local database and the script that opens it come
// from the server's template archive; tables copied in an earlier run are skipped, and a table
// whose copy was interrupted is copied again whole.
#include "core/forms/DialogFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QStringList>

#include <functional>

class QLineEdit;

// The folder of a school's copy: the chosen folder, then "2008-2009下" and the school's name
// followed by "学籍备份".
QString BackupFolderName(const QString& Folder, const QString& XN, const QString& XQ, const QString& SchoolName);
// MOVE_SCHOOL_COUNT_PER as rows a page: not a number or 50 and less gives 50.
int PageSizeOf(const QString& Setting);
// The four photo tables, copied a row at a time.
bool IsPhotoTable(const QString& Table);
// Steps XN/XQ back one term and names the table's per-term table of it; empty (the terms left
// alone) once 2004/2005 上 is reached.
QString PreviousTermTableName(const QString& Table, QString& XN, QString& XQ);
// The archive's files under Folder (sub-folders made, existing and read-only files overwritten);
// a name that leaves the folder, or an archive that cannot be read, raises "Zip文件解压缩失败!".
void UnzipTemplate(const QString& Archive, const QString& Folder);

class TSysCopyManForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSysCopyManForm(QWidget* parent = nullptr);
    // Stops the local database.
    ~TSysCopyManForm() override;

    // The school list (op 1), the one school chosen when there is only one, the page size.
    void FormShow();
    void LoadPageSize();
    void ChooseSchool(const QString& Code, const QString& Name);
    void ChoosePath(const QString& Path);

    // The steps behind the buttons.
    void actSelectXXExecute();
    void actSelectPathExecute();
    void actDownExecute();
    void actOkExecute();
    void actStartExecute();
    // The copy itself, with the local database started.
    void MigrateSchoolData();

    // Where the program that opens the copy is.
    QString LocalProgram() const;

    QLineEdit* cedtXX = nullptr;
    QLineEdit* edtPathName = nullptr;
    QAction* actSelectXX = nullptr;
    QAction* actSelectPath = nullptr;
    QAction* actDown = nullptr;
    QAction* actStart = nullptr;
    QAction* actClose = nullptr;

    TClientDataSet cdsXX;
    TClientDataSet cdsMBXXLX;
    TClientDataSet cdsTables;
    TClientDataSet cdsError;
    TDataSource dsError;
    TClientDataSet cdsExists;
    TClientDataSet cdsWriter;
    TClientDataSet cdsReader;

    QString SchoolCode;
    QString SchoolName;
    QString PathName;
    QString BackupFolder;
    int PageSize = 50;

    // Starts the client on the copy (tests replace it): program, arguments; false when it failed.
    static std::function<bool(const QString&, const QStringList&)> StartProgram;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool Busy() const;
    // The first column of an "exists" answer is "否" when the table is missing there.
    bool TableExists(const QString& Table);
    void CopyTable(const QString& Table, const QString& Key, int& Count, int Index);
    void WritePage(const QString& Table, QString& LastKey);
    void CopyTermTables(const QString& Table, const QString& Key, int& Count, int Index);
    QVariantList Values(const QString& Table, const QString& Key, const QString& LastKey, int Index) const;
    QByteArray OpenServer(int Op, const QVariantList& Values);
    QByteArray OpenLocal(int Op, const QVariantList& Values);
    void SetResult(const QString& Text);
};

void ShowSysCopyManForm();
