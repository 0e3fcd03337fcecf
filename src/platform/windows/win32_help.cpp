// CHM help through the HTML Help control, loaded at the first request.
// The wide forms of the control's records.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <htmlhelp.h>

#include "platform/windows/win32_private.h"

using namespace win32_private;

namespace {
typedef HWND(WINAPI* THTMLHELPW)(HWND, LPCWSTR, UINT, DWORD_PTR);
// Set even when loading fails, so later requests do not try again until shut-down clears it.
bool g_tried = false;
HMODULE g_library = nullptr;
THTMLHELPW g_htmlhelp = nullptr;
}  // namespace

void SUBHELPHTMLHELPOPEN(const std::string& help_file, const std::string& keyword) {
    if (!g_tried) {
        g_tried = true;
        g_library = LoadLibraryW(L"hhctrl.ocx");
        if (g_library) g_htmlhelp = (THTMLHELPW)(void*)GetProcAddress(g_library, "HtmlHelpW");
    }
    // Also reached when the library loaded but lacks the export. The message is logged at each
    // request.
    if (!g_htmlhelp) {
        if (hooks().LOG)
            hooks().LOG(FNWINTEXTFMT1("LOG_HELP_HHCTRL_ERR", "Error: failed to load hhctrl.ocx for CHM help.", ""));
        return;
    }
    g_htmlhelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    Sleep(80);
    std::wstring file = FNWINWIDE(help_file);
    if (keyword.empty()) {
        g_htmlhelp(nullptr, file.c_str(), HH_DISPLAY_TOPIC, 0);
        return;
    }
    std::wstring word = FNWINWIDE(keyword);
    HH_AKLINK link;
    // Members not set below stay null, so a failed lookup brings no message text, address or
    // window of its own.
    ZeroMemory(&link, sizeof link);
    link.cbStruct = sizeof link;
    link.fReserved = FALSE;
    link.pszKeywords = word.c_str();
    // A keyword that is not found opens the index instead.
    link.fIndexOnFail = TRUE;
    // The viewer is opened first because a keyword lookup needs an existing help window.
    g_htmlhelp(nullptr, file.c_str(), HH_DISPLAY_TOC, (DWORD_PTR)word.c_str());
    g_htmlhelp(nullptr, file.c_str(), HH_KEYWORD_LOOKUP, (DWORD_PTR)&link);
}

void SUBHELPHTMLHELPSHUTDOWN() {
    if (!g_tried) return;
    if (g_htmlhelp) {
        // Help windows run code from the library, so they are closed before it is freed.
        g_htmlhelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
        Sleep(40);
    }
    if (g_library) FreeLibrary(g_library);
    g_library = nullptr;
    g_htmlhelp = nullptr;
    // Lets a later request load the control again.
    g_tried = false;
}
