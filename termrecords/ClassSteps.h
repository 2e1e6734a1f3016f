#pragma once
// A step run for every student of a class list under the progress window, as the class-wide
// copies and computations of the health records do: one server call per student.
#include <QObject>
#include <QString>

#include <functional>

class TClientDataSet;
class QBoxLayout;
class QLabel;

// AStep for each row of AStudents (XH, XM) in order; the hint AHint names the student with %1.
// The progress window hides however the loop ends; a step's error ends it.
void ForEachStudent(TClientDataSet& AStudents, const QString& AHint, const std::function<void(const QString& AXh)>& AStep);

// A widget with its object name, by which the tests and the headless steps find it.
template <class T>
T* Named(T* AWidget, const char* AName)
{
    AWidget->setObjectName(QLatin1String(AName));
    return AWidget;
}

// The top of the copy dialogs between the examination and the fitness records: the intro, then
// the student's name and class (lblXM, lblBJ) on one line.
void AddCopyHeader(QBoxLayout& ALayout, const QString& AIntro, QLabel*& AName, QLabel*& AClass);
