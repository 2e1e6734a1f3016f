#!/usr/bin/env python3
# Remakes the import templates (resources/report/xsimport3.xls, xs3.xls: .xlsx content under the
# names the server has always served) and the import samples of this folder with LibreOffice Calc
# (soffice on the path), and the fitness export's template xsstsz.xls (its title row) without it.
# The program and its tests only read the committed results.
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "..", "report")

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <number:date-style style:name="Ndate"><number:year number:style="long"/><number:text>-</number:text>
   <number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
  <number:text-style style:name="Ntext"><number:text-content/></number:text-style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="cedate" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"/>
  <style:style style:name="cetext" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ntext"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="Sheet1">
"""
TAIL = "</table:table></office:spreadsheet></office:body></office:document>\n"


def cell(value):
    """A cell: text, or ("date", "yyyy-mm-dd") stored as a date number, or ("text", digits) kept as text."""
    if value is None or value == "":
        return "<table:table-cell/>"
    if isinstance(value, tuple) and value[0] == "date":
        return ('<table:table-cell table:style-name="cedate" office:value-type="date" office:date-value="%s">'
                "<text:p>%s</text:p></table:table-cell>" % (value[1], value[1]))
    if isinstance(value, tuple):
        value = value[1]
        return ('<table:table-cell table:style-name="cetext" office:value-type="string"><text:p>%s</text:p>'
                "</table:table-cell>" % escape(value))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(value)


def write(rows, targets):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "book.fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(HEAD)
            for row in rows:
                f.write("<table:table-row>" + "".join(cell(v) for v in row) + "</table:table-row>\n")
            f.write(TAIL)
        for target, kind in targets:
            subprocess.run(["soffice", "--headless", "--convert-to", kind, "--outdir", tmp, source],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.copy(os.path.join(tmp, "book." + kind), target)


def write_plain(rows, target):
    """A one-sheet workbook of text cells (numbers stay numbers), written without LibreOffice."""
    import zipfile

    def col(n):
        name = ""
        while n:
            n, r = divmod(n - 1, 26)
            name = chr(65 + r) + name
        return name

    def value(ref, t):
        if isinstance(t, (int, float)):
            return '<c r="%s"><v>%r</v></c>' % (ref, t)
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(t))
    data = "".join('<row r="%d">' % (r + 1) + "".join(
        value("%s%d" % (col(i + 1), r + 1), t) for i, t in enumerate(row) if t is not None and t != "")
        + "</row>" for r, row in enumerate(rows))
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>',
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '</Relationships>',
        "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        + data + '</sheetData></worksheet>',
    }
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


# The fitness export's columns, one student a row from row 2.
FITNESS_EXPORT_TITLES = ["年级编号", "班级编号", "班级名称", "学籍号", "民族代码", "姓名", "性别", "出生日期", "家庭住址",
                         "身高", "体重", "肺活量", "项目编号1", "项目成绩1", "项目编号2", "项目成绩2", "项目编号3", "项目成绩3",
                         "加分项目"]


def id_card(first17):
    weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
    return first17 + "10X98765432"[sum(int(c) * w for c, w in zip(first17, weights)) % 11]


def main():
    write([["数据校验", "学生数据导入"]], [(os.path.join(REPORT, "xsimport3.xls"), "xlsx")])
    write([["数据校验", "学生基本信息数据导入"]], [(os.path.join(REPORT, "xs3.xls"), "xlsx")])
    write_plain([FITNESS_EXPORT_TITLES], os.path.join(REPORT, "xsstsz.xls"))
    # Fitness results of 初一(1)班 of the junior school (key 姓名, start row 2, items in this order):
    # 1000 m applies to the boys only, 800 m to the girls only; one name is nobody's.
    write_plain([["姓名", "50米跑(秒)", "1000米跑(分'秒)", "800米跑(分'秒)", "备注"],
                 ["郑鑫浩", "8.1", "4:05", "", ""],
                 ["孙萱萱", "8.4", "4'20", "", ""],
                 ["许杰怡", "9.2", "", "3:58", "补测"],
                 ["徐宇", "9.6", "", "4'10", ""],
                 ["查无此生", "9.0", "4:30", "", ""]],
                os.path.join(HERE, "体质测试初一.xlsx"))

    # New students of 一年级(1)班, a list with its own header row (start row 2 in the wizard),
    # in the columns of a new template; the third student's birth date does not exist.
    header = ["班级", "学籍主号(身份证号)", "姓名", "性别", "出生日期", "户籍镇/街", "民族", "父亲", "父亲单位职务", "母亲",
              "母亲单位职务", "监护人手机"]
    people = [("林小禾", "0", "2018-03-05", "901"), ("宋语桐", "1", "2018-07-21", "902"),
              ("唐一鸣", "0", "2018-02-30", "903"), ("许安然", "1", "2017-11-09", "904")]
    rows = [header]
    for name, sex, birth, seq in people:
        day = birth.replace("-", "") if birth != "2018-02-30" else "20180228"
        digit = str(int(seq[-1]) * 2 + (0 if sex == "1" else 1))[-1]
        number = id_card("470102" + day + seq[:2] + digit)
        birth_cell = ("date", birth) if birth != "2018-02-30" else "2018/02/30"
        rows.append(["一年级(1)班", ("text", number), name, "男" if sex == "0" else "女", birth_cell, "", "汉族",
                     name[0] + "建国", "示范县农机站", "陈" + name[1] + "英", "示范县人民医院", ("text", "13905710" + seq)])
    write(rows, [(os.path.join(HERE, "新生名单.xlsx"), "xlsx"), (os.path.join(HERE, "新生名单.xls"), "xls")])

    # Comments of the demo county's 一年级(1)班 (key 姓名, start row 2); one name is nobody's.
    write([["姓名", "评语", "评语等级", "班主任"],
           ["赵航", "热爱集体，学习认真，能按时完成作业。", "", "王老师"],
           ["周轩", "乐于助人，积极向上。", "", "王老师"],
           ["郑睿宇", "上课专心， 作业工整。", "", "王老师"],
           ["查无此生", "这一行找不到学生。", "", "王老师"],
           ["黄涵", "活泼开朗，热爱劳动。", "", "王老师"]],
          [(os.path.join(HERE, "班级评语.xlsx"), "xlsx")])
    return 0


if __name__ == "__main__":
    sys.exit(main())
