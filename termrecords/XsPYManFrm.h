#pragma once
// TXsPYManForm: a student's end-of-term comment of the current term (the comment, its grade and
// the class teacher), one record per student and term. The grades offered are those of the
// school's grading type (setting "XS_PY_JFLXM", "18" when it is not set), read again only for a
// student of another school; the comment may be assembled from the comment library, and its
// memo's font is a local setting the library's picker shares.
#include "termrecords/TermRecordRowFrm.h"

class QComboBox;
class TXsPYFontBar;

class TXsPYManForm : public TTermRecordRowForm {
    Q_OBJECT
public:
    TXsPYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXsPYManForm() override;

    TClientDataSet& cdsXsPY;
    // The school setting whose grades the list shows; its school in XXDM.
    TClientDataSet SchoolGradeConfig;
    TClientDataSet cdsJFDJ;
    QComboBox* dcbPJDJ = nullptr;
    TXsPYFontBar* FontBar = nullptr;
    QAction* actBZR = nullptr;
    QAction* actSelect = nullptr;

    void ReloadData() override;
    void btnBZRClick();
    void actSelectExecute();

protected:
    void PresetRow(TClientDataSet& ARow, bool AStored) override;
    QString CaptionText() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadGradeList();
    // The memo's width follows the entry panel's.
    void PlaceMemo();
};
