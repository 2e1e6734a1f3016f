#!/usr/bin/env python3
# Remakes the status-change documents of this folder (all but xxsp.docx, made by hand): the
# approval forms of a withdrawal and of the two transfers, and the three certificates, each a
# counterfoil and the certificate on one page. Placeholders are field names between number signs;
# the fillers replace the first occurrence of each, so a form holds each placeholder once and a
# certificate twice (counterfoil first), with "#jsn2#"/"#jsy2#" twice on the suspension
# certificate and "#zwxx#" once on the transfer certificate. The program and its tests only read
# the committed results; the files are the same on every run.
import os
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = (2024, 1, 1, 0, 0, 0)

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>'
)
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/></Relationships>'
)
DOC_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
    'Target="styles.xml"/></Relationships>'
)
STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr>'
    '<w:rFonts w:ascii="SimSun" w:eastAsia="SimSun" w:hAnsi="SimSun" w:cs="SimSun"/><w:sz w:val="24"/><w:szCs w:val="24"/>'
    '<w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>'
    '<w:spacing w:before="0" w:after="0" w:line="360" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>'
)
SECTION = (
    '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1200" w:right="1300" w:bottom="1200" '
    'w:left="1300" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>'
)


def run(text, bold=False, size=None, underline=False):
    props = ""
    if bold:
        props += "<w:b/>"
    if underline:
        props += '<w:u w:val="single"/>'
    if size:
        props += '<w:sz w:val="%d"/><w:szCs w:val="%d"/>' % (size, size)
    props = "<w:rPr>%s</w:rPr>" % props if props else ""
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (props, escape(text))


def para(parts, align=None, before=0, after=0, indent=False):
    """A paragraph of runs: a plain string is one run; a placeholder "#..#" is underlined."""
    props = '<w:spacing w:before="%d" w:after="%d"/>' % (before, after)
    if indent:
        props += '<w:ind w:firstLine="480"/>'
    if align:
        props += '<w:jc w:val="%s"/>' % align
    body = ""
    for p in parts if isinstance(parts, list) else [parts]:
        if isinstance(p, tuple):
            body += run(*p)
        elif p.startswith("#") and p.endswith("#") and len(p) > 2:
            body += run(p, underline=True)
        else:
            body += run(p)
    return "<w:p><w:pPr>%s</w:pPr>%s</w:p>" % (props, body)


def title(text, size=40, after=300):
    return para([(text, True, size)], align="center", after=after)


BORDER = '<w:%s w:val="single" w:sz="6" w:space="0" w:color="000000"/>'


def table(widths, rows):
    """rows: (height, [cell, ...]); a cell is (text or [paragraph xml], span, label?)."""
    grid = "".join('<w:gridCol w:w="%d"/>' % w for w in widths)
    borders = "".join(BORDER % side for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    out = (
        '<w:tbl><w:tblPr><w:tblW w:w="%d" w:type="dxa"/><w:jc w:val="center"/><w:tblBorders>%s</w:tblBorders>'
        '<w:tblLayout w:type="fixed"/><w:tblCellMar><w:left w:w="100" w:type="dxa"/><w:right w:w="100" w:type="dxa"/>'
        "</w:tblCellMar></w:tblPr><w:tblGrid>%s</w:tblGrid>" % (sum(widths), borders, grid)
    )
    for height, cells in rows:
        out += '<w:tr><w:trPr><w:trHeight w:val="%d"/></w:trPr>' % height
        col = 0
        for content, span, label in cells:
            width = sum(widths[col:col + span])
            col += span
            props = '<w:tcW w:w="%d" w:type="dxa"/>' % width
            if span > 1:
                props += '<w:gridSpan w:val="%d"/>' % span
            props += '<w:vAlign w:val="center"/>'
            if isinstance(content, list):
                body = "".join(content)
            elif label:
                body = para([(content, True)], align="center")
            else:
                body = para(content)
            out += "<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>" % (props, body)
        out += "</w:tr>"
    return out + "</w:tbl>"


def L(text, span=1):
    return (text, span, True)


def V(text, span=1):
    return (text, span, False)


def opinion(signer):
    """An opinion row's cell: empty lines and the signature line on the right."""
    return [para(""), para(""), para("%s            年    月    日" % signer, align="right")]


def opinion_row(who, signer="（盖章）"):
    return (1500, [L(who), (opinion(signer), 3, False)])


def document(body):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
        + "".join(body)
        + SECTION
        + "</w:body></w:document>"
    )


def write(name, body):
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", ROOT_RELS),
        ("word/_rels/document.xml.rels", DOC_RELS),
        ("word/document.xml", document(body)),
        ("word/styles.xml", STYLES),
    ]
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            info = zipfile.ZipInfo(part, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o600 << 16
            z.writestr(info, text.encode("utf-8"))


WIDTHS = [1700, 3000, 1700, 3000]


def withdrawal_form():
    rows = [
        (600, [L("姓名"), V("#xm#"), L("性别"), V("#xb#")]),
        (600, [L("出生年月"), V("#csny#"), L("身份证号"), V("#xh#")]),
        (600, [L("就读学校"), V("#yxx#"), L("所在班级"), V("#ybj#")]),
        (1800, [L("退学原因"), V("#yy#", 3)]),
        opinion_row("家长意见", "家长签字："),
        opinion_row("学校意见"),
        opinion_row("教育局意见"),
    ]
    return [
        title("学生退学审批表"),
        table(WIDTHS, rows),
        para([("说明：本表一式三份，学校、教育局、学生家长各存一份。", False, 21)], before=200),
    ]


def transfer_form(heading, bureaus, note):
    rows = [
        (600, [L("姓名"), V("#xm#"), L("性别"), V("#xb#")]),
        (600, [L("出生年月"), V("#csny#"), L("身份证号"), V("#xh#")]),
        (600, [L("原就读学校"), V("#yxx#"), L("原就读班级"), V("#ybj#")]),
        (600, [L("户籍所在地"), V("#hksx#"), L("监护人"), V("#jhr#")]),
        (600, [L("家庭住址"), V("#jtdz#", 3)]),
        (600, [L("监护人工作单位"), V("#jhrgzdw#", 3)]),
        (1200, [L("转学原因"), V("#zxyy#", 3)]),
        opinion_row("家长申请", "家长签字："),
        opinion_row("转出学校意见"),
        opinion_row("转入学校意见"),
    ] + [opinion_row(b) for b in bureaus]
    return [
        title(heading),
        table(WIDTHS, rows),
        para([(note, False, 21)], before=200),
    ]


def certificate_part(heading, counterfoil, sentences):
    """One copy: its heading, its number, the sentences, and the school's signature."""
    out = [
        title(heading + ("（存根）" if counterfoil else ""), size=36 if counterfoil else 44, after=120),
        para(["编号：", "#id#"], align="right", after=120),
    ]
    for s in sentences:
        out.append(para(s, indent=True))
    out.append(para("#yxx#", align="right", before=240))
    out.append(para("年    月    日", align="right"))
    return out


CUT = para([("------------------------------------ 骑缝线（盖章） ------------------------------------", False, 18)],
           align="center", before=360, after=360)


def certificate(heading, sentences):
    return certificate_part(heading, True, sentences) + [CUT] + certificate_part(heading, False, sentences)


# The student as both copies name him.
PERSON = ["学生", "#xm#", "，", "#xb#", "，", "#csn#", "年", "#csy#", "月生，户籍", "#sx#", "，身份证号", "#xh#", "，"]
ENTERED = ["于", "#ksn#", "年", "#ksy#", "月在我校", "#ksnj#", "#ksbj#", "就读，"]


def suspension_certificate():
    s = [PERSON + ENTERED + ["因", "#yy#", "，经批准于", "#jsn#", "年", "#jsy#", "月（", "#jsnj#", "#jsxq#",
                             "学期）起休学，保留学籍。"],
         ["休学期满，凭本证于", "#jsn2#", "年", "#jsy2#", "月起一年内到校办理复学手续。"]]
    return certificate("休学证书", s)


def leaving_certificate():
    s = [PERSON + ENTERED + ["因", "#yy#", "，于", "#jsn#", "年", "#jsy#", "月（", "#jsnj#", "#jsxq#",
                             "学期）离校，学业未完成，准予肄业。"],
         ["特发此证。"]]
    return certificate("肄业证书", s)


def transfer_certificate():
    first = [PERSON + ENTERED + ["因", "#yy#", "，于", "#jsn#", "年", "#jsy#", "月（", "#jsnj#", "#jsxq#",
                                 "学期）办理转学手续。"]]
    second = [PERSON + ENTERED + ["因", "#yy#", "，于", "#jsn#", "年", "#jsy#", "月（", "#jsnj#", "#jsxq#",
                                  "学期）转往", "#zwxx#", "，请予接收。"]]
    return (certificate_part("转学证书", True, first) + [CUT] + certificate_part("转学证书", False, second))


def main():
    write("txsp.docx", withdrawal_form())
    write("zxsp.docx", transfer_form("学生转学审批表（县内）", ["教育局意见"],
                                     "说明：本表一式四份，转出学校、转入学校、教育局、学生家长各存一份。"))
    write("zxspxqw.docx", transfer_form("学生转学审批表（县区外）", ["转出地教育局意见", "转入地教育局意见"],
                                        "说明：本表一式五份，转出学校、转入学校、转出地和转入地教育局、学生家长各存一份。"))
    write("txzs.docx", leaving_certificate())
    write("xxzs.docx", suspension_certificate())
    write("zxzs.docx", transfer_certificate())


if __name__ == "__main__":
    main()
