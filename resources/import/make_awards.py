#!/usr/bin/env python3
# Writes the awards sample of the demo county's first school (奖励名单.xlsx, key 姓名, start row 2)
# with Python alone, as the class-change sample is written.
import os
import sys

from make_class_changes import write_xlsx

HERE = os.path.dirname(os.path.abspath(__file__))

# Two pupils of 一年级(1)班 and a name nobody has; the level is given by its text.
ROWS = [
    ["姓名", "奖励内容", "奖励级别", "获奖名次", "奖励类型", "奖励日期", "颁奖单位", "备注"],
    ["周轩", "校运会跳绳比赛", "校级", "", "", "2024/10/15", "示范县实验小学", ""],
    ["郑睿宇", "校运会跳绳比赛", "校级", "", "", "2024/10/15", "示范县实验小学", ""],
    ["查无此生", "校运会跳绳比赛", "校级", "", "", "2024/10/15", "示范县实验小学", "这一行找不到学生"],
]


def main():
    write_xlsx(os.path.join(HERE, "奖励名单.xlsx"), ROWS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
