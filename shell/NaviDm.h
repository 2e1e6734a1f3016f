#pragma once
// The navigator's data for the whole run: the function-tree rows of "login_open_main_node" and
// the local caches of the students and teachers the index tree has loaded.
#include "platform/dataset/ClientDataSet.h"

#include <QString>

class TNaviDataModule {
public:
    TNaviDataModule();
    TNaviDataModule(const TNaviDataModule&) = delete;
    TNaviDataModule& operator=(const TNaviDataModule&) = delete;

    // CPN_ID, CPN_NM, PARENT_FOLDER_ID, NaviLevel1..NaviLevel5, EXPLAIN
    TClientDataSet cdsMainNode;
    // XH, XM, XBM, BJBH, XXDM, SFZ, BNBH, XJFH, XNBH
    TClientDataSet cdsLocalStudent;
    // JSBH, XM, XBM
    TClientDataSet cdsLocalTeacher;

    // The field of a cached student; "" when the student is not cached.
    QString GetStudentSfz(const QString& XH);
    QString GetStudentBnbh(const QString& XH);
    QString GetStudentXjfh(const QString& XH);
    QString GetStudentXbm(const QString& XH);

    TClientDataSet& GetLocalStudents() { return cdsLocalStudent; }
    TClientDataSet& GetLocalTeachers() { return cdsLocalTeacher; }
    TClientDataSet& GetMainNode() { return cdsMainNode; }

    // Both caches recreated empty.
    void ClearLocalCaches();
    // Removes the cached students of one class (a class reloaded); other classes stay.
    void RemoveClassStudents(const QString& XXDM, const QString& BJBH);
    // Takes a level's rows into a cache, one row per key: a cached key gets the new values, a
    // new one is appended, so students of classes loaded earlier keep their names.
    void MergeStudents(TClientDataSet& rows);
    void MergeTeachers(TClientDataSet& rows);

    // ";" + name (blanks removed) for the node and each ancestor, nearest first; "" when the id
    // is not in the rows.
    QString GetNodePath(int Id);
    // The ids from the root down to Id, each followed by ";"; "" when the id is not in the rows.
    QString GetNodeIdPath(int Id);

private:
    QString StudentField(const QString& XH, const QString& field);
    // Parent id by node id and name by node id of cdsMainNode (the chain walks guard cycles).
    bool FindNode(int id, int& parentId, QString& name);
};

// The module of the run, created at login.
extern TNaviDataModule* NaviDataModule;
