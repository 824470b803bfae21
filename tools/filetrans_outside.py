#!/usr/bin/python3
"""Checks STATRN32.so against outside readers and writers.

1. Writes a known 4 x 3 matrix (and a complex one for MAT) in every served
   format through the library's own entry points (ctypes), then reads each
   file with a reader of that field: numpy (text), scipy (MAT), pandas
   (Stata, SAS), R's foreign (SPSS), R's haven (SAS, SPSS, Stata; built on
   ReadStat, as our library is), GNU PSPP (SPSS), dbfread
   (dBase), gnumeric's ssconvert and LibreOffice Calc (Excel, Lotus, Quattro). Prints one line per format with the largest difference.
2. Writes fixtures with outside writers (numpy, scipy, pandas) into
   components/dataio/filters/tests/data/, which the filter tests read.

Usage: /usr/bin/python3 tools/filetrans_outside.py BUILD_BIN_DIR > tools/data/filetrans_outside.txt
"""
import ctypes, os, subprocess, sys, tempfile
import numpy as np

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "components", "dataio", "filters", "tests", "data")

lib = ctypes.CDLL(os.path.join(BIN, "STATRN32.so"))
lib.ST_OpenEnvironment.restype = ctypes.c_void_p
for name in ["ST_CloseEnvironment", "ST_InitUserDict", "ST_AddUserVar", "ST_OpenOutFile",
             "ST_SetVarData", "ST_WriteRecord", "ST_CloseFiles", "ST_TxtDelimiter",
             "ST_TxtWritePrecision", "ST_ComplexFileSet"]:
    getattr(lib, name).argtypes = None
lib.ST_GetErrorMsg.restype = ctypes.c_char_p

M = np.array([[1.5, -2.0, 3.25], [4.0, 5.125, -6.0], [7.0, 8.0, 9.5], [1e-3, 2.5e6, -0.75]])
IM = -2 * M


def write(code, path, delimiter=None, complex_=False):
    env = ctypes.c_void_p(lib.ST_OpenEnvironment())
    if delimiter is not None:
        lib.ST_TxtDelimiter(env, ctypes.c_int32(ord(delimiter)))
    lib.ST_InitUserDict(env, ctypes.c_int32(M.shape[1]))
    if complex_:
        lib.ST_ComplexFileSet(env, ctypes.c_int32(1))
    for j in range(M.shape[1]):
        lib.ST_AddUserVar(env, ctypes.c_int32(j), b"", ctypes.c_int32(1), ctypes.c_int32(7), ctypes.c_int32(4))
    lib.ST_TxtWritePrecision(env, ctypes.c_int32(15))
    assert lib.ST_OpenOutFile(env, ctypes.c_int32(code), path.encode()) >= 0, lib.ST_GetErrorMsg(env)
    for i in range(M.shape[0]):
        for j in range(M.shape[1]):
            pair = (ctypes.c_double * 2)(M[i, j], IM[i, j])
            lib.ST_SetVarData(env, ctypes.c_int32(j), pair)
        lib.ST_WriteRecord(env)
    assert lib.ST_CloseFiles(env) >= 0, lib.ST_GetErrorMsg(env)
    lib.ST_CloseEnvironment(env)


def r_table(path, fn):
    out = subprocess.run(["Rscript", "-e",
                          f"suppressWarnings(library(foreign)); d <- {fn}('{path}', to.data.frame=TRUE); "
                          "write.table(d, stdout(), row.names=FALSE, col.names=FALSE)"],
                         check=True, capture_output=True, text=True).stdout
    return np.loadtxt(out.splitlines())


def haven(path, fn):
    out = subprocess.run(["Rscript", "-e",
                          f"suppressMessages(library(haven)); d <- as.data.frame({fn}('{path}')); "
                          "write.table(d, stdout(), row.names=FALSE, col.names=FALSE)"],
                         check=True, capture_output=True, text=True).stdout
    return np.loadtxt(out.splitlines())


def ssconvert(path):
    csv = path + ".csv"
    subprocess.run(["ssconvert", path, csv], check=True, capture_output=True)
    return np.loadtxt(csv, delimiter=",")


def pspp(path):
    csv = path + ".csv"
    subprocess.run(["pspp-convert", path, csv], check=True, capture_output=True)
    return np.loadtxt(csv, delimiter=",", skiprows=1)


def libreoffice(path):
    out = tempfile.mkdtemp()
    subprocess.run(["soffice", "--headless", "--convert-to", "csv", "--outdir", out, path], check=True,
                   capture_output=True, timeout=300)
    return np.loadtxt(os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv"), delimiter=",")


def main():
    import pandas as pd
    import scipy.io
    d = tempfile.mkdtemp()
    p = lambda n: os.path.join(d, n)
    checks = []
    write(18, p("a.prn"), " ")
    checks.append(("text space (numpy.loadtxt)", lambda: np.loadtxt(p("a.prn")), M))
    write(18, p("a.dat"), "\t")
    checks.append(("text tab (numpy.loadtxt)", lambda: np.loadtxt(p("a.dat"), delimiter="\t"), M))
    write(18, p("a.csv"), ",")
    checks.append(("text comma (numpy.loadtxt)", lambda: np.loadtxt(p("a.csv"), delimiter=","), M))
    write(29, p("a.mat"))
    checks.append(("MAT real (scipy.io.loadmat)", lambda: scipy.io.loadmat(p("a.mat"))["x"], M))
    write(29, p("c.mat"), complex_=True)
    checks.append(("MAT complex (scipy.io.loadmat)", lambda: scipy.io.loadmat(p("c.mat"))["x"], M + 1j * IM))
    write(14, p("a.dta"))
    checks.append(("Stata (pandas.read_stata)", lambda: pd.read_stata(p("a.dta")).to_numpy(float), M))
    write(12, p("a.xpt"))
    checks.append(("SAS export (pandas.read_sas)", lambda: pd.read_sas(p("a.xpt"), format="xport").to_numpy(float), M))
    write(20, p("a.sas7bdat"))
    checks.append(("SAS data (pandas.read_sas)", lambda: pd.read_sas(p("a.sas7bdat"), format="sas7bdat").to_numpy(float), M))
    checks.append(("SAS data (R haven::read_sas)", lambda: haven(p("a.sas7bdat"), "read_sas"), M))
    checks.append(("SAS export (R haven::read_xpt)", lambda: haven(p("a.xpt"), "read_xpt"), M))
    checks.append(("Stata (R haven::read_dta)", lambda: haven(p("a.dta"), "read_dta"), M))
    write(22, p("a.sav"))
    checks.append(("SPSS data (R foreign::read.spss)", lambda: r_table(p("a.sav"), "read.spss"), M))
    write(13, p("a.por"))
    checks.append(("SPSS portable (R foreign::read.spss)", lambda: r_table(p("a.por"), "read.spss"), M))
    checks.append(("SPSS portable (R haven::read_por)", lambda: haven(p("a.por"), "read_por"), M))
    checks.append(("SPSS data (R haven::read_sav)", lambda: haven(p("a.sav"), "read_sav"), M))
    checks.append(("SPSS portable (GNU PSPP pspp-convert)", lambda: pspp(p("a.por")), M))
    checks.append(("SPSS data (GNU PSPP pspp-convert)", lambda: pspp(p("a.sav")), M))
    write(6, p("a.dbf"))
    def dbf():
        import dbfread
        return np.array([list(r.values()) for r in dbfread.DBF(p("a.dbf"))], dtype=float)
    checks.append(("dBase (dbfread)", dbf, M))
    write(7, p("a.xlsx"))
    checks.append(("MS Excel .xlsx (gnumeric ssconvert)", lambda: ssconvert(p("a.xlsx")), M))
    write(0, p("a.wk1"))
    checks.append(("Lotus 1-2-3 (gnumeric ssconvert)", lambda: ssconvert(p("a.wk1")), M))
    write(11, p("a.wq1"))
    checks.append(("Quattro Pro (gnumeric ssconvert)", lambda: ssconvert(p("a.wq1")), M))
    checks.append(("Quattro Pro (LibreOffice Calc)", lambda: libreoffice(p("a.wq1")), M))
    checks.append(("Lotus 1-2-3 (LibreOffice Calc)", lambda: libreoffice(p("a.wk1")), M))
    checks.append(("MS Excel .xlsx (LibreOffice Calc)", lambda: libreoffice(p("a.xlsx")), M))
    for name, read, want in checks:
        try:
            got = np.asarray(read())
            err = float(np.max(np.abs(got - want))) if got.shape == want.shape else float("nan")
            print(f"{name}: shape {got.shape[0]}x{got.shape[1]} max difference {err:.3g}")
        except Exception as e:  # a reader that is not installed
            print(f"{name}: not checked ({type(e).__name__}: {str(e).splitlines()[0][:60]})")

    # Fixtures from outside writers, read back by the filter tests.
    os.makedirs(FIXTURES, exist_ok=True)
    np.savetxt(os.path.join(FIXTURES, "numpy.csv"), M, delimiter=",")
    scipy.io.savemat(os.path.join(FIXTURES, "scipy_complex.mat"), {"z": M + 1j * IM})
    pd.DataFrame(M, columns=["a", "b", "c"]).to_stata(os.path.join(FIXTURES, "pandas.dta"), write_index=False)
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff8", os.path.join(FIXTURES, "numpy.csv"),
                    os.path.join(FIXTURES, "gnumeric.xls")], check=True, capture_output=True)
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:xlsx2", os.path.join(FIXTURES, "numpy.csv"),
                    os.path.join(FIXTURES, "gnumeric.xlsx")], check=True, capture_output=True)
    openpyxl_book(os.path.join(FIXTURES, "openpyxl.xlsx"))
    openpyxl_book(os.path.join(FIXTURES, "openpyxl_texts.xlsx"), texts=True)


def openpyxl_book(path, texts=False):
    """M as a sheet written by openpyxl; with texts: two empty rows first,
    a row of column names and a text cell in the last row's middle column."""
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    wb.create_sheet("second").append([99.0])  # only the first sheet is read
    rows = [list(map(float, r)) for r in M]
    if texts:
        for _ in range(2):
            ws.append([])
        ws.append(["a", "b", "c"])
        rows[-1][1] = "text"
    for r in rows:
        ws.append(r)
    wb.save(path)


main()
