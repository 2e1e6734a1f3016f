#!/usr/bin/env python3
# Writes the grade sample of the junior school's 初一(1)班 (成绩单.xlsx, key 姓名, start row 2: the
# exam and overall scores of 数学) with Python alone, as the class-change sample is written.
import os
import sys

from make_class_changes import write_xlsx

HERE = os.path.dirname(os.path.abspath(__file__))

# Two pupils of 初一(1)班; the second was absent, which the overall score names.
ROWS = [
    ["姓名", "数学考试分", "数学总评分", "备注"],
    ["郑鑫浩", "91", "优秀", ""],
    ["孙萱萱", "85", "缺考", "缺考补录"],
]


def main():
    write_xlsx(os.path.join(HERE, "成绩单.xlsx"), ROWS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
