#pragma once
// The index tree's level kinds. The shell's five level loaders ("pub_open_data_first" ..
// "pub_open_data_fifth") answer a level from one table of kinds that the areas fill: each area's
// module adds the kinds its pages ask for (AreaModule::AddIndexKinds), beside its procedures, so
// that a new area's trees touch no central file. Every answer's field 0 is the node code and field
// 1 its name; person levels add XBM. Each kind limits its rows to the caller's scope.
//
// Kinds are numbered by their level: 1xx the root, 2xx level 1, ... 5xx level 4.
#include "server/core/ProcedureRegistry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <utility>

namespace server {
class Store;
}

namespace server::procs {

// One call of a loader as the kinds see it.
struct IndexRequest {
    const ProcCall& Call;
    int Kind = 0;
    int NodeId = 0;
    QString XN;
    QString XQ;
    QStringList Codes; // the codes of the levels above, level 0 first

    Store& Db() const { return Call.Db; }
    const SessionContext& Session() const { return Call.Session; }
    // The function the index serves, as a required-right string for the class-scope helpers.
    QString Function() const { return QString::number(NodeId); }
};

using IndexLoader = std::function<QByteArray(const IndexRequest&)>;

// Which callers a kind answers: the county's own users, or also users of another county signed in
// with a delegation ticket for the function the index serves.
enum class IndexCallers { Own, AlsoOtherCounty };

class IndexKinds {
public:
    // AppError when the level already serves the kind: two areas claiming one kind.
    void Add(int level, int kind, IndexLoader load, IndexCallers callers = IndexCallers::Own);

    struct Entry {
        IndexLoader Load;
        IndexCallers Callers = IndexCallers::Own;
    };
    // nullptr when the level does not serve the kind.
    const Entry* Find(int level, int kind) const;
    // Some level serves the kind to users of another county.
    bool ServesOtherCounty(int kind) const;
    // Every (level, kind) served, ordered by level and kind.
    QList<std::pair<int, int>> Kinds() const;

private:
    std::map<std::pair<int, int>, Entry> m_kinds;
};

// The kinds of every area's module, collected the first time they are asked for (AppError when
// two modules add one kind at one level).
const IndexKinds& AreaIndexKinds();

// ---- Pieces the areas' kinds share

// The answer of most kinds: CODE and NAME.
QByteArray CodeNamePacket(Store& db, const QList<QVariantList>& rows);
// The caller works only in the county of the session.
bool OwnCounty(const IndexRequest& r);
// The exam's functions (910000 and after).
bool ExamFunction(const IndexRequest& r);
// A general class kind (01 to 03), not a vocational one.
bool GeneralKind(const QString& bjlxm);
// The composite class code of kind 301, "BJBH_NJM_BJLXM", so the node carries the grade and the
// class kind.
QString CompositeClassCode(const QVariant& bjbh, const QVariant& njm, const QVariant& bjlxm);

// Kind 101 and every root of a county's tree: the county the caller's server serves.
QByteArray LoadArea(const IndexRequest& r);
// Kind 201: the schools of the county within the caller's school scope (the kindergartens in the
// kindergarten's functions).
QByteArray LoadSchools(const IndexRequest& r);
// The same schools, those of kind 201 that also meet this condition over the school table
// (" AND SFGZB = ?"-like, the program's own text); the kindergarten's functions keep theirs.
QByteArray LoadSchoolsWhere(const IndexRequest& r, const QString& only);
// The classes of the school in the request's term that the caller may see: a kind-4 user in a
// class-managed function only the classes granted for it, in the grade entry only those he enters
// grades in. Each row: BJBH, NJM, BJLXM, BJMC.
QList<QVariantList> VisibleClasses(const IndexRequest& r);
// Kind 301: the classes, with the composite code.
QByteArray LoadClasses(const IndexRequest& r);
// Kind 310: the grades of the school in the term; a kind-4 user in a class-managed function sees
// the grades of its classes only.
QByteArray LoadGrades(const IndexRequest& r);
// The grades among these codes (the program's own list) that the school runs in the request's term.
QByteArray SchoolGradesAmong(const IndexRequest& r, const char* codes);
// The senior grades (31 to 33) the school runs in the request's term.
QByteArray LoadSeniorGrades(const IndexRequest& r);

} // namespace server::procs
