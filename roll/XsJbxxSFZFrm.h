#pragma once
// TXsJbxxSFZForm ("身份证检查"): checks the identity-card numbers of a class, a grade, a school,
// every school of the county or one typed number: each through the student-record rules and the
// county's count of holders, and with "同时检查省内唯一性" through the other county servers of the
// province as well. Problems become rows; the dialog changes nothing.
#include "roll/XsJbxxCheckFrm.h"

#include <QSet>
#include <QStringList>

class QCheckBox;

// The holders of a number on the other county servers of the province, each asked through the
// delegation ticket of the signed-in user. A server that cannot be asked is listed, never
// counted as having no holder.
struct TProvinceSfzCount {
    int Holders = 0;
    QStringList HeldIn;    // the counties' names with holders
    QStringList Unchecked; // "name: reason" of the counties not asked
};
// ASkip: counties already known to be unreachable in this run (not asked again; they are listed
// as unchecked).
TProvinceSfzCount CountSfzInProvince(const QString& ASfz, QStringList* ASkip = nullptr);
// The register's province-wide check of one number, with its messages.
void CheckSfzInProvince(const QString& ASfz);

class TXsJbxxSFZForm : public TXsJbxxCheckForm {
    Q_OBJECT
public:
    explicit TXsJbxxSFZForm(QWidget* parent = nullptr);
    ~TXsJbxxSFZForm() override;

    QCheckBox* ckbCheckXBRQ = nullptr;
    QCheckBox* ckbSN = nullptr;

    void SetObjectText();
    void actSelectBJExecute();
    void actSelectNJExecute();
    void actSelectXXExecute();
    void actAllExecute();
    void actInputExecute();
    void actCheckExecute();
    void actCheckResultExecute();
    void actMultiExecute();
    bool actMultiUpdate() const;

    void CheckClassIdCards(const QString& ABJBH, const QString& ABJMC, const QString& ASchoolName, int APosition);
    // One number; AXBM and ACSRQ empty when the sex and birth date are not compared.
    void CheckOneIdCard(const QString& AGATQM, const QString& ASFZ, const QString& AXM, const QString& ABNBH,
                        const QString& AXXMC, const QString& ABJMC, const QString& AXBM, const QString& ACSRQ);
    void AddResultRow(int AKind, const QString& ASFZ, const QString& AXM, const QString& ABNBH, const QString& AXXMC,
                      const QString& ABJMC, const QString& AXBM, const QString& ACSRQ);

private:
    QStringList m_unreachable; // counties the province-wide check could not ask in this run
};

int ShowXsJbxxSFZForm(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                      const QString& AClassName, const QString& AGradeCode, const QString& AGradeName);
