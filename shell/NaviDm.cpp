/*
 * Builds the in-memory student and teacher tables, folds server rows into them by key, and walks
 * the function tree from a node up to its root. A merge or lookup needs the cache already created,
 * so the constructor recreates both. Lookups position the dataset with Locate, so a successful one
 * moves the current row that other users of that dataset see. The two path functions both go
 * through FindNode.
 */
#include "shell/NaviDm.h"

#include <QSet>

TNaviDataModule* NaviDataModule = nullptr;

namespace {

// These lists fix the cache's columns. CopyRow works by name, so a server column not listed here
// is dropped, and the key columns XH and JSBH must stay for Merge to find its rows.
const char* const kStudentFields[] = {"XH", "XM", "XBM", "BJBH", "XXDM", "SFZ", "BNBH", "XJFH", "XNBH"};
const char* const kTeacherFields[] = {"JSBH", "XM", "XBM"};

template <size_t N> void Recreate(TClientDataSet& ds, const char* const (&names)[N], int size)
{
    // The definitions are replaced only while the dataset is closed; CreateDataSet then opens it
    // again with no rows.
    ds.Close();
    ds.FieldDefs().Clear();
    for (const char* name : names)
        ds.FieldDefs().Add(QLatin1String(name), ftString, size);
    ds.CreateDataSet();
}

// Copies the cache's columns of the current row of rows into the current row of cache (in edit
// or insert state); columns the level does not carry keep their value.
void CopyRow(TClientDataSet& cache, TClientDataSet& rows)
{
    for (int i = 0; i < cache.FieldCount(); ++i) {
        TField* target = cache.Fields(i);
        if (TField* source = rows.FindField(target->FieldName()))
            target->SetAsString(source->AsString());
    }
}

void Merge(TClientDataSet& cache, TClientDataSet& rows, const QString& key)
{
    TField* rowKey = rows.FindField(key);
    // Rows without the key column, closed or empty leave the cache untouched.
    if (!rowKey || !rows.Active() || rows.IsEmpty())
        return;
    cache.DisableControls();
    rows.DisableControls();
    try {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString value = rowKey->AsString();
            if (value.isEmpty())
                continue;
            // A key repeated within rows finds the row its first occurrence appended, so one row
            // remains, with the later values.
            if (cache.Locate(key, value))
                cache.Edit();
            else
                cache.Append();
            CopyRow(cache, rows);
            cache.Post();
        }
        // The cache is the client's own: nothing in it is ever sent.
        cache.MergeChangeLog();
    } catch (...) {
        // Only the half-written row is dropped; rows posted before the failure stay cached.
        if (cache.State() != dsBrowse)
            cache.Cancel();
        cache.EnableControls();
        rows.EnableControls();
        throw;
    }
    cache.EnableControls();
    rows.EnableControls();
}

} // namespace

TNaviDataModule::TNaviDataModule()
{
    cdsMainNode.SetName(QStringLiteral("cdsMainNode"));
    cdsLocalStudent.SetName(QStringLiteral("cdsLocalStudent"));
    cdsLocalTeacher.SetName(QStringLiteral("cdsLocalTeacher"));
    ClearLocalCaches();
}

void TNaviDataModule::ClearLocalCaches()
{
    Recreate(cdsLocalStudent, kStudentFields, 60);
    cdsLocalStudent.SetIndexFieldNames(QStringLiteral("XH"));
    Recreate(cdsLocalTeacher, kTeacherFields, 60);
    cdsLocalTeacher.SetIndexFieldNames(QStringLiteral("JSBH"));
}

void TNaviDataModule::RemoveClassStudents(const QString& XXDM, const QString& BJBH)
{
    TClientDataSet& ds = cdsLocalStudent;
    ds.DisableControls();
    // The loop header does not advance: Delete leaves the cursor on the following row, so calling
    // Next after it would skip one.
    for (ds.First(); !ds.Eof();) {
        // With an empty XXDM the class number alone decides, whatever the school.
        if (ds.FieldByName(QStringLiteral("BJBH"))->AsString() == BJBH
            && (XXDM.isEmpty() || ds.FieldByName(QStringLiteral("XXDM"))->AsString() == XXDM))
            ds.Delete();
        else
            ds.Next();
    }
    ds.MergeChangeLog();
    ds.EnableControls();
}

void TNaviDataModule::MergeStudents(TClientDataSet& rows)
{
    Merge(cdsLocalStudent, rows, QStringLiteral("XH"));
}

void TNaviDataModule::MergeTeachers(TClientDataSet& rows)
{
    Merge(cdsLocalTeacher, rows, QStringLiteral("JSBH"));
}

QString TNaviDataModule::StudentField(const QString& XH, const QString& field)
{
    if (XH.isEmpty() || !cdsLocalStudent.Active() || !cdsLocalStudent.Locate(QStringLiteral("XH"), XH))
        return QString();
    return cdsLocalStudent.FieldByName(field)->AsString();
}

QString TNaviDataModule::GetStudentSfz(const QString& XH) { return StudentField(XH, QStringLiteral("SFZ")); }
QString TNaviDataModule::GetStudentBnbh(const QString& XH) { return StudentField(XH, QStringLiteral("BNBH")); }
QString TNaviDataModule::GetStudentXjfh(const QString& XH) { return StudentField(XH, QStringLiteral("XJFH")); }
QString TNaviDataModule::GetStudentXbm(const QString& XH) { return StudentField(XH, QStringLiteral("XBM")); }

bool TNaviDataModule::FindNode(int id, int& parentId, QString& name)
{
    if (!cdsMainNode.Active())
        return false;
    // A filter would hide ancestors from Locate. It is not switched back on afterwards.
    if (cdsMainNode.Filtered())
        cdsMainNode.SetFiltered(false);
    if (!cdsMainNode.Locate(QStringLiteral("CPN_ID"), id))
        return false;
    // A blank or non-numeric parent becomes 0, which ends both path walks.
    parentId = cdsMainNode.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->AsString().toInt();
    name = cdsMainNode.FieldByName(QStringLiteral("CPN_NM"))->AsString();
    return true;
}

QString TNaviDataModule::GetNodePath(int Id)
{
    QString path;
    QSet<int> seen; // a row that is its own ancestor ends the walk
    int parent = 0;
    QString name;
    // With node 7 "B" under node 3 "A", whose parent is 0, the result for 7 is ";B;A". A parent
    // missing from the rows ends the walk with what was gathered.
    for (int id = Id; id != 0 && !seen.contains(id) && FindNode(id, parent, name); id = parent) {
        seen.insert(id);
        name.remove(u' ');
        name.remove(QChar(0x3000));
        path += u';' + name;
    }
    return path;
}

QString TNaviDataModule::GetNodeIdPath(int Id)
{
    QStringList ids;
    QSet<int> seen;
    int parent = 0;
    QString name;
    for (int id = Id; id != 0 && !seen.contains(id) && FindNode(id, parent, name); id = parent) {
        seen.insert(id);
        // Prepending turns the upward walk into root-first order: the same nodes 7 and 3 give
        // "3;7;".
        ids.prepend(QString::number(id));
    }
    if (ids.isEmpty())
        return QString();
    return ids.join(u';') + u';';
}
