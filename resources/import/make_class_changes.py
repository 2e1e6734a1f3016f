#!/usr/bin/env python3
# Writes the class-change sample of the demo county's 一年级 (换班名单.xlsx and 换班名单.xls, key
# 姓名, start row 2) with Python alone: the .xlsx as a plain OOXML package, the .xls as a BIFF8
# workbook in a compound file, each holding the same text cells.
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# 张诗涵 moves to class 3; nobody is called 查无此人; two students of the grade are called 谢嘉;
# 马国 is in class 2 already; there is no class 9 (the wizard asks to convert it); 李雨 names his
# new class by its code.
ROWS = [
    ["姓名", "新班级"],
    ["张诗涵", "一年级(3)班"],
    ["查无此人", "一年级(3)班"],
    ["谢嘉", "一年级(2)班"],
    ["马国", "一年级(2)班"],
    ["马怡", "一年级(9)班"],
    ["李雨", "20241102"],
]


def col_name(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(65 + r) + name
    return name


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def shared_strings(rows):
    """The distinct cell texts in order of appearance, and each text's index among them."""
    strings = []
    index = {}
    for row in rows:
        for v in row:
            if v not in index:
                index[v] = len(strings)
                strings.append(v)
    return strings, index


def write_xlsx(path, rows):
    strings, index = shared_strings(rows)
    sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r, row in enumerate(rows):
        cells = "".join('<c r="%s%d" t="s"><v>%d</v></c>' % (col_name(c), r + 1, index[v]) for c, v in enumerate(row))
        sheet.append('<row r="%d">%s</row>' % (r + 1, cells))
    sheet.append("</sheetData></worksheet>")
    shared = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
              % (len(strings), len(strings))]
    shared += ["<si><t>%s</t></si>" % esc(s) for s in strings]
    shared.append("</sst>")
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '</Relationships>',
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<fonts count="1"><font><sz val="11"/><name val="宋体"/></font></fonts>'
            '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
            '</styleSheet>',
        "xl/worksheets/sheet1.xml": "".join(sheet),
        "xl/sharedStrings.xml": "".join(shared),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


# ---- BIFF8

def record(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def biff_string(text, length_bytes):
    """A BIFF8 unicode string: length, option byte 1 (UTF-16LE characters), the characters."""
    raw = text.encode("utf-16-le")
    head = struct.pack("<H" if length_bytes == 2 else "<B", len(text))
    return head + b"\x01" + raw


def workbook_stream(rows):
    strings, index = shared_strings(rows)
    font = struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0x86, 0) + biff_string("宋体", 1)
    xf_style = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    xf_cell = struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    sst = struct.pack("<II", sum(len(r) for r in rows), len(strings)) + b"".join(biff_string(s, 2) for s in strings)

    def globals_part(sheet_offset):
        parts = [record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06)),  # BOF workbook
                 record(0x0042, struct.pack("<H", 1200)),  # CODEPAGE: UTF-16
                 record(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 0, 0, 1, 0x258))]  # WINDOW1
        parts += [record(0x0031, font)] * 5  # FONT (index 4 does not exist in BIFF: five records)
        parts += [record(0x00E0, xf_style)] * 15 + [record(0x00E0, xf_cell)]  # XF
        parts.append(record(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)))  # STYLE "Normal"
        parts.append(record(0x0085, struct.pack("<IBB", sheet_offset, 0, 0) + biff_string("Sheet1", 1)))  # BOUNDSHEET
        parts.append(record(0x00FC, sst))  # SST
        parts.append(record(0x000A))  # EOF
        return b"".join(parts)

    sheet = [record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06)),  # BOF worksheet
             record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, max(len(r) for r in rows), 0))]  # DIMENSIONS
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            sheet.append(record(0x00FD, struct.pack("<HHHI", r, c, 15, index[v])))  # LABELSST
    sheet.append(record(0x023E, struct.pack("<HHHHHHHHH", 0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0)))  # WINDOW2
    sheet.append(record(0x000A))  # EOF
    size = len(globals_part(0))
    return globals_part(size) + b"".join(sheet)


def write_xls(path, rows):
    stream = workbook_stream(rows)
    # At least 4096 bytes: the stream then lies in ordinary sectors, not in the short-stream.
    stream += b"\0" * max(0, 4096 - len(stream))
    stream += b"\0" * ((-len(stream)) % 512)
    data_sectors = len(stream) // 512
    # Sectors: the stream, then the directory (one sector), then the FAT (one sector is enough here).
    dir_sector = data_sectors
    fat_sector = data_sectors + 1
    end, fat_mark, free = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    fat = [i + 1 for i in range(data_sectors - 1)] + [end, end, fat_mark]
    fat += [free] * (128 - len(fat))

    def dir_entry(name, kind, start, size, child):
        raw = name.encode("utf-16-le") + b"\0\0"
        e = raw.ljust(64, b"\0")
        e += struct.pack("<H", len(raw))
        e += struct.pack("<BB", kind, 1)  # type, colour black
        e += struct.pack("<III", free, free, child)  # left, right, child
        e += b"\0" * 16  # CLSID
        e += b"\0" * 4  # state bits
        e += b"\0" * 16  # creation and modification times
        e += struct.pack("<I", start)
        e += struct.pack("<II", size, 0)
        return e

    directory = dir_entry("Root Entry", 5, end, 0, 1) + dir_entry("Workbook", 2, 0, len(stream), free)
    directory += (b"\0" * 64 + struct.pack("<H", 0) + struct.pack("<BB", 0, 0) + struct.pack("<III", free, free, free)
                  + b"\0" * 36 + struct.pack("<III", 0, 0, 0)) * 2
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6)
    header += b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, dir_sector, 0, 4096, end, 0, end, 0)
    header += struct.pack("<I", fat_sector) + struct.pack("<I", free) * 108
    assert len(header) == 512 and len(directory) == 512
    with open(path, "wb") as f:
        f.write(header + stream + directory + b"".join(struct.pack("<I", v) for v in fat))


def main():
    write_xlsx(os.path.join(HERE, "换班名单.xlsx"), ROWS)
    write_xls(os.path.join(HERE, "换班名单.xls"), ROWS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
