// Clipboard format numbers: the predefined formats and names registered at
// run time.
//
// RegisterClipboardFormat gives the same 16-bit format word for the same name
// (ASCII case-blind, as the platform compares them) everywhere in the
// process: the table lives once, in this shared library. Registered words run
// from 0xC000 up to 0xFFFF; the first spelling of a name is the one
// GetClipboardFormatName gives back. Costs: a linear search of the names
// registered so far (tens in practice).
#pragma once

#include "base/types.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT CF_DIBV5 = 17;
inline constexpr UINT CF_OWNERDISPLAY = 0x0080;
inline constexpr UINT CF_DSPTEXT = 0x0081;
inline constexpr UINT CF_PRIVATEFIRST = 0x0200;
inline constexpr UINT CF_PRIVATELAST = 0x02FF;
inline constexpr UINT CF_GDIOBJFIRST = 0x0300;
inline constexpr UINT CF_GDIOBJLAST = 0x03FF;

// 0 with ERROR_INVALID_PARAMETER for a null or empty name, or once all
// 16384 words are taken (ERROR_NOT_ENOUGH_MEMORY).
UINT RegisterClipboardFormat(LPCSTR lpszFormat);
// Copies the registered name of format, cut at cchMaxCount - 1 characters;
// answers the characters copied, 0 for a predefined or unknown format.
int GetClipboardFormatName(UINT format, LPSTR lpszFormatName, int cchMaxCount);

inline UINT RegisterClipboardFormatA(LPCSTR n) { return RegisterClipboardFormat(n); }
inline int GetClipboardFormatNameA(UINT f, LPSTR n, int c) { return GetClipboardFormatName(f, n, c); }
