#pragma once
// A step run for every student of a class list under the progress window, as the class-wide
// copies and computations of the health records do: one server call per student.
#include <QString>

#include <functional>

class TClientDataSet;

// AStep for each row of AStudents (XH, XM) in order; the hint AHint names the student with %1.
// The progress window hides however the loop ends; a step's error ends it.
void ForEachStudent(TClientDataSet& AStudents, const QString& AHint, const std::function<void(const QString& AXh)>& AStep);
