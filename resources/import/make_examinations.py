#!/usr/bin/env python3
# Writes the physical-examination sample of the primary school's 一年级(1)班 (体检.xlsx, key 姓名,
# start row 2: the first term's height and the lung capacity of two pupils) with Python alone, as
# the class-change sample is written.
import os
import sys

from make_class_changes import write_xlsx

HERE = os.path.dirname(os.path.abspath(__file__))

# The columns in the order the wizard lists the items chosen: the height, then the lung capacity.
ROWS = [
    ["姓名", "身高(cm)上学期", "肺活量(ml)"],
    ["赵航", "123.5", "1300"],
    ["周轩", "", "1250"],
]


def main():
    write_xlsx(os.path.join(HERE, "体检.xlsx"), ROWS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
