#pragma once
// The review of the module credits (node 1304). Its selector ("高中新课程学分审核",
// TCjShSelectForm) opens the review of the term. TCjShManForm shows per
// class and module each student's grade, study record and credit side by side; the reviewer ticks
// the credits, and a reviewed credit locks its records on the entry page and in the import. A
// review may be taken back here.
#include "courses/CjGzBaseFrm.h"

#include "platform/dataset/DataSource.h"

class QLabel;

namespace teqa {
struct SelectorDesc;
}
extern const teqa::SelectorDesc kCreditReviewSelector;

class TCjShManForm : public TCjGzBaseForm {
    Q_OBJECT
public:
    TCjShManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet CreditRequirement;
    TClientDataSet cdsCxXF; // the credits a student gained in the course
    TDataSource dsCxXF{&cdsCxXF};
    bool StudyRecordRequired = false;
    QLabel* lblHint = nullptr;

    QAction* actSelect = nullptr;
    QAction* actUnSelect = nullptr;

    void SaveData() override;
    // The credits the current row's student gained in the course.
    void ShowGainedCredits();

protected:
    void DatumTaken() override;
    QString CaptionFor() const override { return XSCJData.PageCaption; }
    QString ClassCaption() const override;
    QString IdleCaption() const override;
    void ClassArriving() override;
    void NodeLeft() override;
    QStringList CreditFields() const override;
    QStringList GradeFields() const override;
    void FillRow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckAndStampReviews();
};
