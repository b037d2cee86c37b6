// The Simple MAPI library as the mail tests see it. Every call appends one line to the file that
// LK_MAPI_LOG names; a line breaks in the recorded texts is written as "\n". Each attachment is
// copied to the log's path followed by ".1", ".2" and so on, since its sender deletes it. The
// library answers every call with success.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <string>

namespace {

int g_attachments = 0;

std::string Env(const char* name) {
    char value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

std::string Escaped(const char* text) {
    if (!text) return "(null)";
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            out += "\\n";
        } else if (*c == '\r') {
            out += "\\r";
        } else {
            out += *c;
        }
    }
    return out;
}

void Log(const std::string& line) {
    const std::string path = Env("LK_MAPI_LOG");
    if (path.empty()) return;
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" {

ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR profile, LPSTR password, FLAGS flags, ULONG, LPLHANDLE session) {
    Log("logon flags=" + std::to_string(flags) + " profile=" + Escaped(profile) +
        " password=" + Escaped(password));
    if (session) *session = 0x5E55;
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS flags, ULONG) {
    Log("logoff session=" + std::to_string(session) + " flags=" + std::to_string(flags));
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPIFreeBuffer(LPVOID) {
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage message, FLAGS flags, ULONG) {
    Log("send session=" + std::to_string(session) + " flags=" + std::to_string(flags) + " recipients=" +
        std::to_string(message->nRecipCount) + " files=" + std::to_string(message->nFileCount));
    Log("subject=" + Escaped(message->lpszSubject));
    Log("text=" + Escaped(message->lpszNoteText));
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const MapiFileDesc& file = message->lpFiles[i];
        const std::string copy = Env("LK_MAPI_LOG") + "." + std::to_string(++g_attachments);
        const bool copied = ::CopyFileA(file.lpszPathName, copy.c_str(), FALSE) != FALSE;
        Log("file name=" + Escaped(file.lpszFileName) +
            " position=" + std::to_string(static_cast<LONG>(file.nPosition)) +
            " copied=" + (copied ? "1" : "0") + " path=" + Escaped(file.lpszPathName));
    }
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPIAddress(LHANDLE, ULONG_PTR, LPSTR, ULONG, LPSTR, ULONG, lpMapiRecipDesc, FLAGS, ULONG,
                         LPULONG count, lpMapiRecipDesc*) {
    if (count) *count = 0;
    return SUCCESS_SUCCESS;
}

}  // extern "C"
