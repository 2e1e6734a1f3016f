#pragma once
// SelectMakeupCandidates ("E等及缺考考生"): the exam school's candidates with an E or an absence in
// the subject who are not registered yet, all ticked; OK registers the ticked ones in the
// make-up term. Nothing ticked saves nothing.
#include <QString>

class TClientDataSet;

// AList: refilled with the offered candidates and an integer "SELECT" first. ASaved: whether a
// registration was saved. Returns the dialog's result.
int SelectMakeupCandidates(const QString& ASchoolCode, const QString& AExamSchoolCode, const QString& ASubjectCode,
                           const QString& ASchoolYear, const QString& ATerm, TClientDataSet& AList, bool& ASaved);
