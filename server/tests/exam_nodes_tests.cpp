// The exam's index nodes as the server reads them, from the table of cases the pages' tests read
// too: a senior grade's entry year, and the grade, subject and category of a grade-subject node.
#include "protocol/ExamNodes.h"
#include "server/procedures/exam/Exam.h"
#include "testdata/ExamNodeCases.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace exam_nodes_tests {

namespace {

TEST(ExamNodes, TheServerReadsEntryYearsAndSubjectNodesAsThePagesDo)
{
    for (const testdata::EntryYearCase& c : testdata::kEntryYearCases)
        EXPECT_EQ(server::procs::exam::EntryYear(QLatin1String(c.SchoolYear), QLatin1String(c.Njm)), QLatin1String(c.Entry))
            << c.SchoolYear << " " << c.Njm;
    for (const testdata::SubjectNodeCase& c : testdata::kSubjectNodeCases) {
        const protocol::hknode::GradeSubject node = protocol::hknode::GradeSubjectOf(QLatin1String(c.Node));
        EXPECT_EQ(node.Njm + node.Xkm + node.Category, QLatin1String(c.Njm) + QLatin1String(c.Xkm) + QLatin1String(c.Category))
            << c.Node;
        // A subject sent alone (the reports' "subject") is read as the node's.
        const protocol::hknode::GradeSubject subject = protocol::hknode::SubjectOf(QLatin1String(c.Node).mid(2));
        EXPECT_EQ(subject.Xkm + subject.Category, node.Xkm + node.Category) << c.Node;
    }
}

} // namespace

} // namespace exam_nodes_tests
