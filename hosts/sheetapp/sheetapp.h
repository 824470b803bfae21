// The worksheet application's automation object, as its clients see it.
// A worksheet document is a text file of worksheet lines (definitions,
// assignments, expressions) that the document evaluates, top to bottom,
// with the worksheet engine and every function library beside this module.
//
// The document runs once started (IRunnableObject::Run, or OleRun); until
// then it hands out no IDispatch. Its dispatch methods, each answering a
// VT_I4:
//   SetVariable(name, real, imag)    defines the variable from a number or
//                                    a 1- or 2-dimensional array of numbers
//                                    (imag VT_EMPTY: a real value); 1, or 0
//                                    when the VARIANTs hold no such value or
//                                    the name is no variable name.
//   Recalculate()                    runs every line; 1, or an exception
//                                    (DISP_E_EXCEPTION) whose description
//                                    names the line and its failure.
//   GetVariable(name, &real, &imag)  a scalar as VT_R8, an array as a
//                                    rows x columns SAFEARRAY of VT_R8; imag
//                                    stays VT_EMPTY for a real value; 1, or
//                                    0 when the name holds no number or array.
//   Open(path)                       reads the worksheet's lines from a file;
//                                    1, or 0 when it cannot be read.
#pragma once
#include "platform/com/guid.h"
#include "platform/com/oleauto.h"

namespace sheetapp {

// {7A3C5E10-4B2D-4F61-9E8A-1C2D3E4F5A01}
constexpr CLSID kDocumentClsid = {0x7A3C5E10, 0x4B2D, 0x4F61, {0x9E, 0x8A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x01}};
constexpr const char* kDocumentProgId = "Tabulon.Worksheet";

constexpr DISPID kDispSetVariable = 1;
constexpr DISPID kDispRecalculate = 2;
constexpr DISPID kDispGetVariable = 3;
constexpr DISPID kDispOpen = 4;

}  // namespace sheetapp
