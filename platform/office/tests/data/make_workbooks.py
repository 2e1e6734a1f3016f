#!/usr/bin/env python3
# Remakes the spreadsheet-program fixtures of the Excel readers from their flat sources with
# LibreOffice Calc (soffice on the path); the tests only read the committed results.
# A conversion without a window keeps the first sheet active, so the first conversion's workbook
# is told which sheet was active and converted once more: both final files are Calc's own.
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = {"students.fods": 1}  # source -> index of the sheet active when saved


def convert(source, kind, outdir):
    subprocess.run(["soffice", "--headless", "--convert-to", kind, "--outdir", outdir, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + "." + kind)


def main():
    for source, active in SOURCES.items():
        with tempfile.TemporaryDirectory() as tmp:
            first = convert(os.path.join(HERE, source), "xlsx", tmp)
            stem = os.path.splitext(source)[0]
            patched = os.path.join(tmp, "patched", stem + ".xlsx")
            os.makedirs(os.path.dirname(patched))
            with zipfile.ZipFile(first) as src, zipfile.ZipFile(patched, "w", zipfile.ZIP_DEFLATED) as dst:
                for item in src.infolist():
                    data = src.read(item.filename)
                    if item.filename == "xl/workbook.xml":
                        data = data.replace(b'activeTab="0"', b'activeTab="%d"' % active)
                    dst.writestr(item, data)
            final = os.path.join(tmp, "final")
            for kind in ("xlsx", "xls"):
                shutil.copy(convert(patched, kind, final), os.path.join(HERE, stem + "." + kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())
