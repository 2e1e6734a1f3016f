#pragma once
// TYdZrDialogForm ("网上转入"): finds the student to be transferred in on the record server of
// the county where he is enrolled: in same-county mode the session's own server; otherwise a
// county of the province the user picks, whose server every later lookup of the dialog asks.
#include "core/forms/DialogFrm.h"

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TClientDataSet;
class TDataSource;
class TDBGridEhVorendEx;

class TYdZrDialogForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYdZrDialogForm(QWidget* parent = nullptr);
    ~TYdZrDialogForm() override;

    QLineEdit* cedtSX = nullptr;
    QLineEdit* cedtXX = nullptr;
    QPushButton* bbtnZWSX = nullptr;
    QPushButton* bbtnXX = nullptr;
    QRadioButton* rabSFZ = nullptr;
    QRadioButton* rabXJFH = nullptr;
    QRadioButton* rabXM = nullptr;
    QLineEdit* cedtSFZ = nullptr;
    QLineEdit* cedtXJFH = nullptr;
    QLineEdit* cedtXM = nullptr;
    QComboBox* cobNJ = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction* actSelSx = nullptr;
    QAction* actTest = nullptr;
    QAction* actSearch = nullptr;
    std::unique_ptr<TClientDataSet> cdsMbSx, cdsMbXX, cdsNJ;
    std::unique_ptr<TDataSource> dsZrXs;
    TClientDataSet* ResultDataSet = nullptr;

    QString CallerSchoolCode;
    QString ServerAddress; // empty: the session's own server
    QString CountyCode;
    QString SchoolCode;
    bool SameCounty = false;

    // "open_xs_yd" on the dialog's server: [Op, kind, id, P3, P4, P5, "", "", XN, XQ, P6].
    QByteArray OpenRemoteProc(int Op, const QString& P3, const QString& P4, const QString& P5, const QString& P6) const;
    // The text op 77 filters the schools with: the caller school's stages, and in same-county
    // mode the caller school itself left out.
    QString BuildSchoolFilter() const;
    void SetSearchMode(int AMode); // 0 main number, 1 auxiliary number, 2 name and grade
    void actSelSxExecute();
    void actTestExecute();
    void bbtnXXClick();
    void actSearchExecute();
};

int ShowYdZrDialogForm(const QString& ImeName, const QString& SchoolCode, const QString& Caption, TClientDataSet& ResultDataSet,
                       bool SameCounty);
