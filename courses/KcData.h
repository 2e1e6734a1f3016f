#pragma once
// What the course setting's selector hands its pages, and the unified-setup settings the pages
// read once per stage for as long as they live.
#include <QHash>
#include <QString>

#include <functional>

class TClientDataSet;
class TDBGridEh;
class TManBaseNormalForm;

struct TXxKCData {
    QString Caption; // the manage page's panel caption
    QString Mode;    // "3": the vocational classes of the senior course setting
};

class TUnifiedSetup {
public:
    // Fetches the setting of the stage of a class of grade njm and kind bjlxm, once.
    void Load(const QString& njm, const QString& bjlxm);
    // The setting as fetched: the bureau sets up the stage's first courses.
    bool Holds(const QString& njm, const QString& bjlxm) const;

private:
    QHash<QString, bool> m_values; // by setting key
};

// The school's users as the teacher pickers show them: 序号, the full name under nameLabel, 登录名;
// the user id and the school stay hidden.
void ShowTeacherList(TClientDataSet& teachers, const QString& nameLabel = QStringLiteral("教师姓名"));

// Copies the page's record to each class ticked in `classes` (its "SELECT" column) once `question`
// is answered yes: `copy` runs with the class's row current, under the progress window showing
// `step` of the class's name; the window hides however the loop ends.
void CopyToTickedClasses(TClientDataSet& classes, const QString& question, const std::function<QString(const QString&)>& step,
                         const std::function<void()>& copy);

// Copies each row of `rows` to each school ticked in `schools` once `question` is answered yes:
// `copy` runs with both rows current, under the two-bar progress window showing `step` of the
// school's name, the page's grid disabled. However the loop ends, `rows` is back on its first row,
// the grid enabled and the window hidden.
void CopyToTickedSchools(TManBaseNormalForm& page, TDBGridEh* grid, TClientDataSet& rows, TClientDataSet& schools, const QString& question,
                         const std::function<QString(const QString&)>& step, const std::function<void()>& copy);
