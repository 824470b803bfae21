// Fixed-width stand-ins for the platform's basic types. Never `long`: it is
// 64-bit here and 32-bit on the platform the protocols were laid out for.
#pragma once
#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using HRESULT = int32_t;
using HANDLE = void*;
using HMODULE = void*;   // a module's load base
using HINSTANCE = void*;
using HGLOBAL = void*;
using HRSRC = const void*;
using HWND = void*;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LRESULT = intptr_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Exports of a module keep default visibility; everything else is hidden.
#define PARVANE_EXPORT extern "C" __attribute__((visibility("default")))
