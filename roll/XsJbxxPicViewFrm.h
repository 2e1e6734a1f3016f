#pragma once
// TXsJbxxPicViewForm "全班照片浏览": every photo of one class as a wall of small pictures, 8 a row,
// with the in-class number and name under each, and the counts of students, boys, girls and
// photos.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QScrollArea;

class TXsJbxxPicViewForm : public TDialogForm {
    Q_OBJECT
public:
    TXsJbxxPicViewForm(const QString& ASchoolCode, const QString& AClassCode, QWidget* AParent = nullptr);
    ~TXsJbxxPicViewForm() override;

    QLabel* lblTotal = nullptr;
    QLabel* lblPhotoCount = nullptr;
    QScrollArea* sbxPhoto = nullptr;
    QWidget* pnlWall = nullptr;
    QAction* actClose = nullptr;
    TClientDataSet cdsStudent;
    TClientDataSet cdsZP;
    // One cell per student: its panel, picture and label.
    QList<QFrame*> Panels;
    QList<QLabel*> Pictures;
    QList<QLabel*> Labels;
    int PhotoCount = 0;

    // Loads the class's students and their photos into the wall.
    void BuildWall();

private:
    QString m_school;
    QString m_class;
};

int ShowXsJbxxPicViewForm(const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                          const QString& AClassName);
